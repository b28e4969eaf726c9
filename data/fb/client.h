#pragma once
// A small client layer over the Firebird OO API: connections, transactions
// from explicit parameter lists, statements with named parameters, blobs.
// Every engine error becomes vx::db::Error with the engine's own message text.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "data/fb/value.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace vx::db {

class Error : public vx::Error {
public:
    explicit Error(const std::string& message, long gdsCode = 0, int sqlCode = 0)
        : vx::Error(message), gdsCode_(gdsCode), sqlCode_(sqlCode) {}
    long gdsCode() const { return gdsCode_; }  // first isc_* code of the status vector
    int sqlCode() const { return sqlCode_; }

private:
    long gdsCode_;
    int sqlCode_;
};

struct ConnectParams {
    // A local file path (embedded engine) or "host[/port]:path" (a server).
    std::string database;
    std::string user;
    std::string password;
    std::string role;  // sent even when empty
    // Seconds a server may take to answer the connection (0: the engine's own
    // 180); a local file has no use for it.
    int connectTimeout = 0;
};

// True when the connection string names a local file (no host part).
bool isLocalDatabase(std::string_view database);

// True for the engine's errors that say the server or the network went away
// (or never answered): the attachment, if there was one, is dead.
bool connectionLost(const std::exception& e);
// Such an error in the interface's language, naming the server's address.
std::string lostConnectionText(const std::string& database);

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void attach(const ConnectParams& p);
    // Creates the file (page size 16384, default character set UTF8) and stays attached.
    void create(const ConnectParams& p);
    void detach();
    // Lets go of an attachment whose server went away, without a word to the
    // server (which is not there to answer); the next attach opens a new one.
    void abandon();
    void dropDatabase();
    bool connected() const { return att_ != nullptr; }
    // True when a server's attachment met an error saying the server or the
    // network went away since it was opened (by whichever call of whichever
    // window); always false for a local file.
    bool mayBeLost() const;
    const ConnectParams& params() const { return params_; }
    Firebird::IAttachment* handle() const;
    // Changes with every attach: statements prepared before belong to a dead attachment.
    std::uint64_t generation() const { return generation_; }

    // Runs a script (SET TERM understood), each statement in a write
    // transaction of its own, committed at once as isql does with AUTODDL.
    void executeScript(std::string_view script);

    // The next value of a generator (advances it by 1).
    std::int64_t nextValue(std::string_view generator);

private:
    void open(const ConnectParams& p, bool create);
    Firebird::IAttachment* att_ = nullptr;
    ConnectParams params_;
    std::uint64_t lossesAtAttach_ = 0;
    std::uint64_t generation_ = 0;
};

// Called after every successful attach or create. The embedded engine sets its
// own process-wide handlers on its first attach; the application puts its own back.
std::function<void()>& afterAttach();

// Transaction parameter tags (isc_tpb_* values) in order.
using Tpb = std::vector<unsigned char>;
Tpb tpbRead();    // read, read_committed, rec_version, nowait
Tpb tpbWrite();   // write, concurrency, nowait
Tpb tpbReport();  // write, nowait, read_committed, rec_version

class Transaction {
public:
    Transaction(Connection& c, Tpb params);
    ~Transaction();  // rolls back what is still open
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    void startIfNeeded() {
        if (!active()) start();
    }
    bool active() const { return tra_ != nullptr; }
    void commit();
    void commitRetaining();
    void rollback();
    // Lets go of a transaction of a lost attachment without a word to the server.
    void abandon();
    // A concurrency transaction sees rows as they were when it started: one
    // that has run nothing yet is ended and started again, so that a write
    // made now does not clash with what other attachments committed meanwhile.
    void renewIfUnused();
    bool used() const { return used_; }
    void markUsed() { used_ = true; }
    Connection& connection() const { return conn_; }
    const Tpb& params() const { return tpb_; }
    Firebird::ITransaction* handle() const;
    // Changes with every start: a cursor opened before belongs to an ended transaction.
    std::uint64_t generation() const { return generation_; }

private:
    Connection& conn_;
    Tpb tpb_;
    Firebird::ITransaction* tra_ = nullptr;
    bool used_ = false;
    std::uint64_t generation_ = 0;
};

// Write path: starts the transaction if needed; rolls it back unless committed.
class WriteGuard {
public:
    explicit WriteGuard(Transaction& t) : t_(t) { t_.startIfNeeded(); }
    ~WriteGuard();
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;
    void commit() {
        t_.commit();
        done_ = true;
    }

private:
    Transaction& t_;
    bool done_ = false;
};

enum class ColumnKind { Integer, Float, Text, Date, Time, Timestamp, Boolean, TextBlob, BinaryBlob, Other };

struct ColumnInfo {
    std::string name;      // alias as the statement names the column
    std::string relation;  // table or view, may be empty
    std::string field;     // column of that relation
    ColumnKind kind = ColumnKind::Other;
    unsigned length = 0;  // bytes in the message (strings: bytes of UTF-8)
    int scale = 0;
    bool nullable = true;
};

class Statement {
public:
    // The transaction is started on first use when it is not active.
    Statement(Transaction& t);
    Statement(Transaction& t, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void prepare(std::string_view sql);
    bool prepared() const { return stmt_ != nullptr; }
    const std::string& sql() const { return sql_; }
    const std::vector<std::string>& paramNames() const { return names_; }
    bool hasParam(std::string_view name) const;
    // Sets every parameter of that name (exact match); returns how many were set.
    int trySetParam(std::string_view name, const Value& v);
    // As trySetParam, but an unknown name is an error.
    void setParam(std::string_view name, const Value& v);
    void setParam(size_t index, const Value& v);
    void clearParams();

    // Runs the statement; a select opens its cursor (read with fetch()).
    void execute();
    // Runs a select of at most one row (a row by its key): the row comes with
    // the run, one round trip to a server instead of a cursor's open and
    // fetch. False when there is none; the values are then read as after
    // fetch(). Should there be more, the first one is read through a cursor.
    bool executeRow();
    bool isSelect() const;
    bool fetch();  // next row; false at the end (the cursor is then closed)
    // Closes an open cursor. A cursor of an ended transaction or an earlier
    // attachment counts as closed everywhere: it is let go, never read.
    void close();
    bool open() const { return rs_ != nullptr && live(); }
    // The rows the last run of an insert, update or delete changed. Asked of
    // the engine only here: over a network that is a round trip of its own,
    // which most callers never need. Holds until the statement runs again.
    std::uint64_t rowsAffected() const;

    int columnCount() const { return static_cast<int>(cols_.size()); }
    const ColumnInfo& column(int i) const { return cols_.at(static_cast<size_t>(i)); }
    int columnIndex(std::string_view name) const;  // -1 when absent (case-insensitive)

    // Values of the current row (after fetch, or after execute of a statement
    // that returns one row such as EXECUTE PROCEDURE with outputs).
    bool isNull(int i) const;
    Value value(int i) const;  // blobs are read here
    Value value(std::string_view name) const { return value(indexOf(name)); }
    bool isNull(std::string_view name) const { return isNull(indexOf(name)); }
    std::int64_t getInt(std::string_view name) const;
    double getDouble(std::string_view name) const;
    std::string getString(std::string_view name) const;  // any type as text; NULL gives ""
    Timestamp getTimestamp(std::string_view name) const;
    Date getDate(std::string_view name) const;
    Bytes getBytes(std::string_view name) const;
    // The 8-byte id of a blob column of the current row, for reading it later
    // with readBlob; false when the value is NULL or not a blob.
    bool blobId(int i, unsigned char out[8]) const;

    Transaction& transaction() const { return tra_; }

private:
    bool run(bool oneRow);  // true: a select of one row found more
    int indexOf(std::string_view name) const;
    void freeStatement();
    bool live() const;
    void dropCursor();
    Transaction& tra_;
    std::string sql_;
    std::vector<std::string> names_;
    std::vector<Value> params_;
    std::vector<ColumnInfo> cols_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IResultSet* rs_ = nullptr;
    Firebird::IMessageMetadata* inMeta_ = nullptr;
    Firebird::IMessageMetadata* outMeta_ = nullptr;
    std::vector<unsigned char> outBuf_;
    bool haveRow_ = false;
    unsigned type_ = 0;
    mutable std::uint64_t affected_ = 0;
    mutable bool countKnown_ = true;  // false while the last run's count is not asked yet
    std::uint64_t attachment_ = 0;    // the connection's generation when prepared
    std::uint64_t cursorTra_ = 0;     // the transaction's generation when the cursor opened
};

// Reads and writes whole blobs in segments the engine accepts (at most 65,535 bytes).
std::string readBlob(Transaction& t, const void* blobId);
void writeBlob(Transaction& t, void* blobId, std::string_view data, bool text);

}  // namespace vx::db
