#pragma once
// Cached, scrollable datasets over Firebird: reads in the read transaction,
// writes through explicit statements in the write transaction committed at
// once, keys from generators, master-detail links and named conditions.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/fb/client.h"

namespace vx::data {

using db::Value;

class Dataset;

// A lookup field shows, for the key in keyField of its own row, the
// listResultField of the row of `list` whose listKeyField equals that key.
struct Lookup {
    Dataset* list = nullptr;
    std::string keyField, listKeyField, listResultField;
};

enum class FieldKind { Integer, Float, String, Date, DateTime, Boolean, TextBlob, Blob };

struct FieldDef {
    std::string name;  // column name as the select returns it
    FieldKind kind = FieldKind::String;
    int size = 0;          // characters, for strings
    std::string label;     // shown in grid headers and editors
    int displayWidth = 0;  // characters; 0 = as wide as it needs
    bool visible = true;
    int tag = 0;                           // read by the generated record editor
    Value defaultValue;                    // given to a new record
    bool defaultNow = false;               // a new record takes the current timestamp
    std::string displayFormat;             // "dd.mm.yyyy hh:mm", "0.00" ...
    std::optional<std::int64_t> maxValue;  // larger values are refused before writing
    bool readOnly = false;
    std::string component;         // the field component's name, e.g. RST_DOCDOC_NAME
    std::optional<Lookup> lookup;  // set for a lookup field
};

struct Condition {
    std::string name;
    std::string text;
    bool enabled = false;
    // What the statement holds in place of text when set (by beforeOpen):
    // the text stays what parameters are looked up in.
    std::string resolved = {};
};

enum class DataState { Inactive, Browse, Edit, Insert };

// Every change of the row set is announced before it is made and reported
// after, in pairs, so that item models can follow it as Qt's begin/end calls
// expect: AboutToReset .. Opened or Closed, RowsAboutToBeFetched .. RowsFetched,
// RowAboutToBeInserted .. RowInserted, RowAboutToBeRemoved .. RowRemoved. No
// other change of the row set starts while a pair is delivered: rows asked
// for meanwhile are fetched right after it, and moving to another row is
// refused while a change is announced.
enum class DsEvent {
    AboutToReset,  // every row is about to be replaced (open, close, sort)
    Opened,        // rows replaced (open, reopen, sort)
    Closed,
    Destroyed,             // the dataset is going away; no event follows
    RowsAboutToBeFetched,  // rows rowCount() .. row are about to be appended by fetch on demand
    RowsFetched,           // rows appended at the end by fetch on demand; row = first new row
    CurrentChanged,        // row = new current row (-1 when none)
    StateChanged,
    RowChanged,             // values of row changed (edit, post, refresh)
    RowAboutToBeInserted,   // row = index the new row will have
    RowInserted,            // row = index of the new row
    RowAboutToBeRemoved,    // row = index of the row about to go
    RowRemoved,             // row = index the row had
    RowsAboutToBeInserted,  // insertingCount() rows are about to go in at row, filling the unread middle
    RowsInserted,           // row = index of the first row put in
};

// The first half of a pair: the row set has not changed yet.
inline bool isAnnouncement(DsEvent e) {
    return e == DsEvent::AboutToReset || e == DsEvent::RowsAboutToBeFetched || e == DsEvent::RowAboutToBeInserted ||
           e == DsEvent::RowAboutToBeRemoved || e == DsEvent::RowsAboutToBeInserted;
}

using Listener = std::function<void(DsEvent, int row)>;

// The listeners of one dataset; it lives as long as the dataset.
struct ListenerHub {
    std::map<int, Listener> listeners;
    int next = 1;
};

// One listener registration, owned: unregisters when destroyed or reset, and
// is inert once the dataset is gone.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<ListenerHub> hub, int id) : hub_(std::move(hub)), id_(id) {}
    ~Subscription() { reset(); }
    Subscription(Subscription&& o) noexcept : hub_(std::move(o.hub_)), id_(o.id_) { o.id_ = 0; }
    Subscription& operator=(Subscription&& o) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    void reset();
    // The dataset lives and still calls the listener.
    bool attached() const;

private:
    std::weak_ptr<ListenerHub> hub_;
    int id_ = 0;
};

class Dataset {
public:
    using Listener = data::Listener;

    Dataset(std::string name, db::Transaction& read, db::Transaction& write);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // ---- definition (set before opening)
    std::string name;
    std::string selectSql;   // the base statement; conditions are added to it
    std::string insertSql;   // :FIELD for new values
    std::string updateSql;   // :FIELD for new values, :OLD_<KEY> for the key before the change
    std::string deleteSql;   // :OLD_<KEY>
    std::string refreshSql;  // re-reads one row by :<KEY>
    std::string keyField;    // e.g. "ID"
    std::string generator;   // fills keyField when a record starts
    std::vector<FieldDef> fields;
    std::vector<Condition> conditions;
    bool fetchAll = false;  // read every row on open (trees)
    int fetchPacket = 100;  // rows read at a time otherwise
    // last() on a list not read to its end reads its last rows through the
    // order reversed instead of every row before them. The rows between stay
    // unread (the gap, before gapAt()) until fetchMore reads on from the top
    // or fetchBefore back from the bottom. Needs an ORDER BY of plain
    // non-text fields that includes the key.
    bool readsEndFirst = false;
    // Parameters computed on open: name -> a select whose first value is bound
    // to that name; it takes its own parameters from this dataset's values.
    std::map<std::string, std::string> derivedParams;
    // Called on open before the statement is prepared and its parameters are
    // bound, to give values the database cannot compute itself
    // (setParamValue) or a condition's resolved text.
    std::function<void(Dataset&)> beforeOpen;

    // Master-detail: each statement parameter named here takes the master's
    // current value of the given field; the detail re-reads when the master
    // moves, reopens or closes. A new row takes that value in linkField(param).
    void setMaster(Dataset* master, std::map<std::string, std::string> paramToMasterField);
    Dataset* master() const { return master_; }
    // The field a link parameter fills in a new row: the column the select
    // compares with ?param (empty when none, or when that is the key).
    std::string linkField(const std::string& param) const;

    // A copy of the definition (statements, conditions with their values,
    // transactions, key generation, fields), closed and without a master.
    std::unique_ptr<Dataset> clone() const;

    // ---- statement and parameters
    std::string currentSql() const;    // the base statement with the enabled conditions
    std::string statementSql() const;  // the same with their resolved texts, as prepared
    Condition* condition(const std::string& name);
    void setConditionEnabled(const std::string& name, bool enabled);
    // Closes the dataset and prepares the statement for the enabled conditions
    // (with beforeOpen, which may resolve them, on the next open instead).
    void prepare();
    // Parameter names of the prepared statement (upper case).
    std::vector<std::string> paramNames() const;
    // Sets a parameter value kept across rebuilds; false (nothing set) when the
    // prepared statement has no such parameter.
    bool setParamValue(const std::string& name, const Value& v);
    void setParamAlways(const std::string& name, const Value& v) { params_[name] = v; }
    std::optional<Value> paramValue(const std::string& name) const;

    // ---- open / close
    void open();
    void close();
    void reopen();  // keeps the current row's key where it can
    bool active() const { return state_ != DataState::Inactive; }
    DataState state() const { return state_; }

    // ---- rows
    int rowCount() const { return static_cast<int>(rows_.size()); }
    bool allFetched() const { return gap_ < 0 && (!stmt_ || !stmt_->open()); }
    int fetchMore(int count);  // returns rows added (into the gap while there is one)
    // The row after the unread middle, -1 when nothing is missing before the rows read last.
    int gapAt() const { return gap_; }
    // Reads up to count rows backwards into the gap, just before gapAt(); returns rows added.
    int fetchBefore(int count);
    // The number of rows announced by RowsAboutToBeInserted, until RowsInserted.
    int insertingCount() const { return inserting_; }
    void fetchAllRows();
    int currentRow() const { return cur_; }
    bool setCurrentRow(int row);
    bool first() { return setCurrentRow(0); }
    bool next();
    bool prior();
    bool last();
    bool isEmpty() const { return rows_.empty(); }
    bool locate(const std::string& field, const Value& v);  // moves to the first row with that value

    int fieldIndex(const std::string& name) const;  // -1 when absent (case-insensitive)
    const FieldDef* field(const std::string& name) const;
    FieldDef* field(const std::string& name);
    Value value(const std::string& field) const;  // current row (edit buffer while editing)
    Value value(int row, int fieldIdx) const;
    std::string text(const std::string& field) const;  // display text with the field's format
    std::string text(int row, int fieldIdx) const;
    std::int64_t asInt(const std::string& field) const;

    // ---- editing
    void append();  // new record at the end, key from the generator, defaults
    void insert();  // new record before the current one
    void edit();
    void setValue(const std::string& field, const Value& v);  // puts a browsed row into edit state
    // Writes and commits; on failure the state stays and the error propagates.
    // A row another connection changed or deleted since it was read is not
    // overwritten: the error says so, the typed values stay in the edit buffer
    // and the row's read values are renewed, so a second post writes over.
    void post();
    void cancel();
    void remove();  // deletes the current row and commits
    bool modified() const { return modified_; }
    void refreshRow();  // re-reads the current row by key

    // In-memory sort by one field; no new query.
    void sort(const std::string& field, bool ascending);

    // ---- listeners (models, controls, details)
    [[nodiscard]] Subscription subscribe(Listener l);

    db::Transaction& readTransaction() const { return read_; }
    db::Transaction& writeTransaction() const { return write_; }

private:
    struct Cell {
        Value v;
        bool blobPending = false;  // blob not read yet
        unsigned char blobId[8] = {};
        std::uint32_t attachment = 0;  // the connection's generation the blob id belongs to
    };
    using Row = std::vector<Cell>;

    void notify(DsEvent e, int row = -1);
    void readRows(int count, std::vector<Row>& out);  // from the open statement; what was read stays on failure
    void appendRows(std::vector<Row>&& more);         // announced
    // Announces a change of the row set, makes it, reports it; fetches asked for meanwhile follow.
    void changeRows(DsEvent before, int beforeRow, const std::function<void()>& change, DsEvent after, int afterRow);
    void readCell(const db::Statement& s, int col, Cell& c) const;
    void readRow(const db::Statement& s, Row& r) const;
    const Value& load(Cell& c, int col) const;  // reads a pending blob into the cell
    void ensureBlob(int row, int col) const;
    Value derivedValue(const std::string& sql) const;
    void bindMaster();
    void onMasterEvent(DsEvent e);
    void checkBounds() const;
    void runWrite(const std::string& sql, Row& values, Row* old, bool checkOld = false);
    void checkUnchanged(db::Statement& update, Row& old);
    int resolveIndex(const std::string& name) const;
    void startNew(int at);
    void prepareStatement();
    // The write, refresh and check statements, prepared once and run again in
    // later transactions: a save costs the server no parsing, nor a round trip for it.
    db::Statement& statementFor(db::Transaction& t, const std::string& sql) const;
    // The ORDER BY of the prepared statement as field indexes and directions; false when unusable.
    bool orderOf(std::vector<std::pair<int, bool>>& out, std::string& reversed) const;
    int compareOrder(const Row& a, const Row& b) const;  // by the list's order
    bool readEnd();  // the last packet through the reversed order; false when the order does not allow it
    void insertIntoGap(std::vector<Row>&& rows, bool atTop);
    // Reads up to count rows (all when negative) from s into out until a row the
    // other side already holds: at or past `other` in the list's order, reading
    // down (direction 1) or up (-1). True when the two sides met or s ran out.
    bool readTowards(db::Statement& s, int count, const Row& other, int direction, std::vector<Row>& out);
    void closeGap();

    db::Transaction& read_;
    db::Transaction& write_;
    std::unique_ptr<db::Statement> stmt_;
    std::string preparedSql_;
    std::uint64_t preparedGen_ = 0;  // the attachment the statement was prepared on
    std::map<std::string, Value> params_;
    std::map<std::string, Value> openParams_;  // bound on the last open
    mutable std::map<std::pair<const db::Transaction*, std::string>, std::unique_ptr<db::Statement>> statements_;
    std::unique_ptr<db::Statement> tail_;      // the reversed order, while it has rows to give
    std::vector<std::pair<int, bool>> order_;  // field, descending
    int gap_ = -1;
    int inserting_ = 0;
    Row headEnd_, tailStart_;      // the last rows each cursor read: where the gap begins and ends
    std::vector<int> colOfField_;  // statement column per field (-1 when the select lacks it)
    mutable std::vector<Row> rows_;
    mutable Row buffer_;  // edit / insert buffer
    int cur_ = -1;
    int insertAt_ = -1;
    enum class Phase { Idle, Announced, Ending };
    Phase phase_ = Phase::Idle;  // of a change of the row set being delivered
    int deferredFetch_ = 0;      // rows asked for meanwhile (-1 all)
    DataState state_ = DataState::Inactive;
    bool modified_ = false;
    Dataset* master_ = nullptr;
    Subscription masterSub_;
    std::map<std::string, std::string> masterLinks_;
    std::shared_ptr<ListenerHub> hub_ = std::make_shared<ListenerHub>();
};

// Display text of a value with a field's format ("dd.mm.yyyy hh:mm", "0.00", ...).
std::string formatValue(const Value& v, const FieldDef& f);

// The named-condition rule: the enabled conditions with text, each
// "(" + text + ")" + "\n", joined by "\n and ", appended after "\nand " to the
// main WHERE clause or becoming it.
std::string applyConditions(const std::string& baseSql, const std::vector<Condition>& conditions);

}  // namespace vx::data
