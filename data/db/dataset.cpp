/*
 * Keeps the rows of one select statement in memory for browsing and editing. Enabled conditions
 * are merged into the statement's WHERE clause, and rows are fetched in packets. Blobs are read
 * only when a cell is looked at. When the ORDER BY can be reversed, the end can be read first
 * through a second, reversed cursor; the unread middle is then a gap that is filled from either
 * side until the two cursors meet. Edits go into a buffer and are written through cached insert,
 * update and delete statements in the write transaction, with a check for changes made by others.
 * Every change is announced to subscribed listeners, and detail datasets re-open when their
 * master's linked values change.
 */
#include "data/db/dataset.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <regex>

#include "core/lang.h"
#include "data/fb/sqlparams.h"

namespace vx::data {

using db::Error;

namespace {

// Names are compared case-insensitively through ASCII uppercasing of both sides.
bool iequal(const std::string& a, const std::string& b) { return db::asciiUpper(a) == db::asciiUpper(b); }

// A word found at parenthesis depth 0, kept uppercased together with its byte offset in the
// statement; the offsets are where applyConditions and orderOf cut the text.
struct Word {
    std::string upper;
    size_t pos;
};

// Keywords at parenthesis depth 0, outside literals, quoted names and comments.
std::vector<Word> topLevelWords(const std::string& s) {
    // Every top-level identifier is collected, not only keywords, so callers match the words they
    // want themselves.
    std::vector<Word> out;
    int depth = 0;
    size_t i = 0, n = s.size();
    while (i < n) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            // A doubled quote inside a literal or quoted name is an escaped quote and is skipped
            // two at a time. For 'it''s' the scan stops only at the last quote. An unterminated
            // literal runs to the end, because i ends past n.
            size_t j = i + 1;
            while (j < n && !(s[j] == c && (j + 1 >= n || s[j + 1] != c))) j += (s[j] == c) ? 2 : 1;
            i = j + 1;
        } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            // A line comment runs to the newline; without one it runs to the end of the text.
            size_t j = s.find('\n', i);
            i = j == std::string::npos ? n : j + 1;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            size_t j = s.find("*/", i + 2);
            i = j == std::string::npos ? n : j + 2;
        } else if (c == '(') {
            // Depth keeps keywords inside subqueries and function calls, such as a nested WHERE,
            // out of the result; only depth 0 is recorded.
            ++depth, ++i;
        } else if (c == ')') {
            --depth, ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // An identifier starts with a letter or '_' and may go on with digits, '_' and '$'.
            // Digits that start a number fall to the last branch one character at a time.
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '$')) ++j;
            if (depth == 0) out.push_back({db::asciiUpper(s.substr(i, j - i)), i});
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

using db::compareValues;

}  // namespace

// Joins enabled, non-empty conditions with "and", each in parentheses so that an OR inside one
// keeps its meaning. They are then placed after an existing top-level WHERE, or as a new WHERE
// after the FROM part, before the first clause keyword that follows. Example: "SELECT * FROM T
// ORDER BY N" with condition "A=1" gives "SELECT * FROM T\nWHERE (A=1)\nORDER BY N".
std::string applyConditions(const std::string& base, const std::vector<Condition>& conditions) {
    std::string joined;
    for (const auto& c : conditions) {
        if (!c.enabled || c.text.empty()) continue;
        if (!joined.empty()) joined += "\n and ";
        joined += "(" + c.text + ")\n";
    }
    // With nothing enabled, the statement is returned unchanged.
    if (joined.empty()) return base;

    auto words = topLevelWords(base);
    size_t where = std::string::npos, from = std::string::npos;
    for (const auto& w : words) {
        // The first top-level FROM is kept as the fallback start. The first WHERE ends the scan.
        if (w.upper == "FROM" && from == std::string::npos) from = w.pos;
        if (w.upper == "WHERE") {
            where = w.pos;
            break;
        }
    }
    // With neither WHERE nor FROM found, start stays npos; the loop below then skips every word,
    // so the conditions go at the very end.
    const size_t start = where != std::string::npos ? where : from;
    size_t end = base.size();
    static const char* enders[] = {"GROUP", "HAVING", "ORDER", "ROWS", "PLAN", "UNION", "FOR", "FETCH", "OFFSET"};
    for (const auto& w : words) {
        // Only keywords after WHERE or FROM end the clause. An ORDER before them, as in a select
        // list, is ignored.
        if (start == std::string::npos || w.pos <= start) continue;
        if (std::any_of(std::begin(enders), std::end(enders), [&](const char* e) { return w.upper == e; })) {
            end = w.pos;
            break;
        }
    }
    std::string before = base.substr(0, end);
    // Trailing blanks are trimmed so the added text starts on its own line. A head made only of
    // blanks is cleared completely.
    before.erase(before.find_last_not_of(" \t\r\n") + 1);
    std::string after = base.substr(end);
    return before + (where != std::string::npos ? "\nand " : "\nWHERE ") + joined + after;
}

// Null gives "". A date or timestamp with a display format replaces tokens case-insensitively and
// copies every other character literally. A Date gets a zero time. "yyyy" is tried before "yy" so
// four y's are not read as two years. "mm" is minutes once an "hh" has appeared and the month
// before that; "nn" is always minutes. Example: "hh:mm" with hour 9 and minute 5 gives "09:05".
std::string formatValue(const Value& v, const FieldDef& f) {
    if (db::isNull(v)) return {};
    const std::string& fmt = f.displayFormat;
    if (!fmt.empty() && (std::holds_alternative<db::Timestamp>(v) || std::holds_alternative<db::Date>(v))) {
        db::Timestamp t = std::holds_alternative<db::Timestamp>(v) ? std::get<db::Timestamp>(v)
                                                                   : db::Timestamp{std::get<db::Date>(v), {}};
        std::string out;
        bool afterHour = false;
        char buf[16];
        for (size_t i = 0; i < fmt.size();) {
            auto take = [&](const char* tok) {
                size_t n = std::strlen(tok);
                // The exact comparison is tried first; the uppercased one lets "YYYY" or "Dd"
                // match too. Near the end of the format, substr yields a shorter text, which
                // cannot match.
                if (fmt.compare(i, n, tok) == 0 || db::asciiUpper(fmt.substr(i, n)) == db::asciiUpper(tok)) {
                    i += n;
                    return true;
                }
                return false;
            };
            if (take("yyyy")) std::snprintf(buf, sizeof buf, "%04d", t.date.year), out += buf;
            else if (take("yy")) std::snprintf(buf, sizeof buf, "%02d", t.date.year % 100), out += buf;
            else if (take("dd")) std::snprintf(buf, sizeof buf, "%02d", t.date.day), out += buf;
            else if (take("hh")) std::snprintf(buf, sizeof buf, "%02d", t.time.hour), out += buf, afterHour = true;
            else if (take("nn")) std::snprintf(buf, sizeof buf, "%02d", t.time.minute), out += buf;
            else if (take("mm")) {
                std::snprintf(buf, sizeof buf, "%02d", afterHour ? t.time.minute : t.date.month);
                out += buf;
            } else if (take("ss")) std::snprintf(buf, sizeof buf, "%02d", t.time.second), out += buf;
            else out += fmt[i++];
        }
        return out;
    }
    // A number with a format gets as many decimals as the format has characters after its first
    // '.'. "0.00" with 3.14159 gives "3.14"; without a dot the number is rounded to a whole one.
    // Integers are printed through double.
    if (!fmt.empty() && (std::holds_alternative<double>(v) || std::holds_alternative<std::int64_t>(v))) {
        size_t dot = fmt.find('.');
        int decimals = dot == std::string::npos ? 0 : static_cast<int>(fmt.size() - dot - 1);
        double d =
            std::holds_alternative<double>(v) ? std::get<double>(v) : static_cast<double>(std::get<std::int64_t>(v));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
        return buf;
    }
    // Without a format, timestamps use the shared timestamp text and every other value its display
    // string.
    if (std::holds_alternative<db::Timestamp>(v)) return db::formatTimestamp(std::get<db::Timestamp>(v));
    return db::toDisplayString(v);
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(std::string n, db::Transaction& read, db::Transaction& write)
    : name(std::move(n)), read_(read), write_(write) {}

// Destroyed is announced first so that detail datasets drop their pointer to this master. Clearing
// the listeners leaves any Subscription still held detached, and a later reset of it finds nothing
// to remove.
Dataset::~Dataset() {
    notify(DsEvent::Destroyed);
    hub_->listeners.clear();
}

// The old master's subscription is dropped before the new one is made, so only one master ever
// calls onMasterEvent. links maps a parameter name to the master field that supplies it; a null m
// detaches.
void Dataset::setMaster(Dataset* m, std::map<std::string, std::string> links) {
    masterSub_.reset();
    master_ = m;
    masterLinks_ = std::move(links);
    if (master_) masterSub_ = master_->subscribe([this](DsEvent e, int) { onMasterEvent(e); });
}

// Copies the definition and stored parameter values only. The copy shares both transactions but is
// closed and unprepared, with no rows, no listeners and no master or master links.
std::unique_ptr<Dataset> Dataset::clone() const {
    auto d = std::make_unique<Dataset>(name, read_, write_);
    d->selectSql = selectSql;
    d->insertSql = insertSql;
    d->updateSql = updateSql;
    d->deleteSql = deleteSql;
    d->refreshSql = refreshSql;
    d->keyField = keyField;
    d->generator = generator;
    d->fields = fields;
    d->conditions = conditions;
    d->fetchAll = fetchAll;
    d->fetchPacket = fetchPacket;
    d->readsEndFirst = readsEndFirst;
    d->params_ = params_;
    d->derivedParams = derivedParams;
    d->beforeOpen = beforeOpen;
    return d;
}

// The lookahead stops ?ID from also matching ?ID2. The column may be alias-qualified and
// double-quoted, and group 1 is its bare name. The "column = ?param" form is tried first. Example:
// "WHERE D.OWNER_ID = ?ID" gives "OWNER_ID".
std::string Dataset::linkField(const std::string& param) const {
    // The column compared with the parameter: "[alias.]COLUMN = ?PARAM" or "?PARAM = [alias.]COLUMN".
    const std::string p = "\\?" + param + "(?![A-Za-z0-9_$])";
    const std::string col = "(?:[A-Za-z_][A-Za-z0-9_$]*\\.)?\"?([A-Za-z_][A-Za-z0-9_$]*)\"?";
    const std::regex before(col + "\\s*=\\s*" + p, std::regex::icase);
    const std::regex after(p + "\\s*=\\s*" + col, std::regex::icase);
    std::smatch m;
    std::string found;
    if (std::regex_search(selectSql, m, before) || std::regex_search(selectSql, m, after)) found = m[1].str();
    // The key is the generator's: a detail compared by its own key takes nothing from the master.
    if (found.empty() || iequal(found, keyField)) return {};
    return found;
}

// Uses the conditions' texts as written; statementSql below substitutes their resolved texts.
// Parameter names are read from this text.
std::string Dataset::currentSql() const { return applyConditions(selectSql, conditions); }

std::string Dataset::statementSql() const {
    std::vector<Condition> resolved = conditions;
    for (auto& c : resolved)
        if (!c.resolved.empty()) c.text = c.resolved;
    return applyConditions(selectSql, resolved);
}

// Matched by exact, case-sensitive name; the first match wins. The pointer is into conditions and
// lives only as long as that vector is not changed.
Condition* Dataset::condition(const std::string& n) {
    for (auto& c : conditions)
        if (c.name == n) return &c;
    return nullptr;
}

void Dataset::setConditionEnabled(const std::string& n, bool enabled) {
    Condition* c = condition(n);
    // An unknown name raises instead of being ignored.
    if (!c) throw Error("Условие не найдено: " + n);
    c->enabled = enabled;
}

// With a beforeOpen hook, the statement is dropped here, because the hook may still change
// conditions; open prepares it after the hook has run.
void Dataset::prepare() {
    close();
    if (beforeOpen) {  // its conditions are resolved on open: prepared then, once
        stmt_.reset();
        preparedSql_.clear();
        return;
    }
    prepareStatement();
}

// The prepared text and the connection's generation are remembered; open prepares again when
// either differs, that is after conditions changed or after a reconnect.
void Dataset::prepareStatement() {
    const std::string sql = statementSql();
    auto s = std::make_unique<db::Statement>(read_);
    s->prepare(sql);
    stmt_ = std::move(s);
    preparedSql_ = sql;
    preparedGen_ = read_.connection().generation();
}

// Only parameters of enabled conditions appear, because the names come from the text with
// conditions applied.
std::vector<std::string> Dataset::paramNames() const { return db::translateNamedParams(currentSql()).names; }

// A name the current text does not use is refused and nothing is stored; it returns false.
bool Dataset::setParamValue(const std::string& n, const Value& v) {
    auto names = paramNames();
    if (std::find(names.begin(), names.end(), n) == names.end()) return false;
    params_[n] = v;
    return true;
}

std::optional<Value> Dataset::paramValue(const std::string& n) const {
    auto it = params_.find(n);
    if (it == params_.end()) return std::nullopt;
    return it->second;
}

// Order matters: the read transaction runs before the hook, and the hook may change conditions and
// parameters before the statement is checked. Each named parameter takes its value from the master
// link first, then from a derived query, then from the stored values; otherwise it is null.
// openParams_ keeps what was bound so readEnd binds the same values to the reversed statement.
void Dataset::open() {
    if (active()) return;
    read_.startIfNeeded();
    if (beforeOpen) beforeOpen(*this);
    if (!stmt_ || preparedSql_ != statementSql() || preparedGen_ != read_.connection().generation()) prepareStatement();
    openParams_.clear();
    for (const std::string& p : stmt_->paramNames()) {
        if (p.empty()) continue;
        Value v;
        auto link = masterLinks_.find(p);
        // A linked parameter takes null while the master is closed.
        if (master_ && link != masterLinks_.end()) v = master_->active() ? master_->value(link->second) : Value{};
        else if (auto dp = derivedParams.find(p); dp != derivedParams.end()) v = derivedValue(dp->second);
        else if (auto it = params_.find(p); it != params_.end()) v = it->second;
        stmt_->trySetParam(p, v);
        openParams_[p] = std::move(v);
    }
    // The master values used for this open are stored under "\x01" plus the parameter name;
    // onMasterEvent compares them with the master's current values to decide whether to re-read.
    for (const auto& [p, mf] : masterLinks_)
        params_["\x01" + p] = master_ && master_->active() ? master_->value(mf) : Value{};
    stmt_->execute();
    // Only on the first open without defined fields are they made from the columns, labelled with
    // the column name; unmapped kinds become String. Later opens keep them.
    if (fields.empty()) {  // fields as the statement returns them
        for (int i = 0; i < stmt_->columnCount(); ++i) {
            const auto& c = stmt_->column(i);
            FieldDef f;
            f.name = c.name;
            f.label = c.name;
            switch (c.kind) {
            case db::ColumnKind::Integer: f.kind = FieldKind::Integer; break;
            case db::ColumnKind::Float: f.kind = FieldKind::Float; break;
            case db::ColumnKind::Date: f.kind = FieldKind::Date; break;
            case db::ColumnKind::Timestamp: f.kind = FieldKind::DateTime; break;
            case db::ColumnKind::Boolean: f.kind = FieldKind::Boolean; break;
            case db::ColumnKind::TextBlob: f.kind = FieldKind::TextBlob; break;
            case db::ColumnKind::BinaryBlob: f.kind = FieldKind::Blob; break;
            default: f.kind = FieldKind::String; break;
            }
            fields.push_back(f);
        }
    }
    // A field without a matching column keeps -1 and reads as an empty cell. orderOf and
    // checkUnchanged skip such fields.
    colOfField_.assign(fields.size(), -1);
    for (size_t f = 0; f < fields.size(); ++f) colOfField_[f] = stmt_->columnIndex(fields[f].name);
    // The first packet is read before the reset is announced: a failure leaves the dataset closed.
    std::vector<Row> fresh;
    try {
        // fetchAll reads to the end (-1); otherwise one packet of fetchPacket rows.
        readRows(fetchAll ? -1 : fetchPacket, fresh);
    } catch (const std::exception&) {
        stmt_->close();
        throw;
    }
    // A fresh open has no gap. headEnd_ is the last row read from the top, where a reversed read
    // from the end would have to stop.
    tail_.reset();
    gap_ = -1;
    tailStart_.clear();
    headEnd_ = fresh.empty() ? Row{} : fresh.back();
    // The swap happens between AboutToReset and Opened, so listeners see the old rows on the first
    // event and the new ones, with the first row current, on the second.
    changeRows(
        DsEvent::AboutToReset, -1,
        [&] {
            rows_ = std::move(fresh);
            state_ = DataState::Browse;
            modified_ = false;
            cur_ = rows_.empty() ? -1 : 0;
        },
        DsEvent::Opened, -1);
    notify(DsEvent::StateChanged);
    notify(DsEvent::CurrentChanged, cur_);
}

// Runs a one-off query with stored parameter values bound (not master links or other derived
// values) and takes the first column of the first row, or null when there is no row.
Value Dataset::derivedValue(const std::string& sql) const {
    db::Statement s(read_, sql);
    for (const std::string& p : s.paramNames())
        if (auto it = params_.find(p); it != params_.end()) s.trySetParam(p, it->second);
    s.execute();
    Value v = s.fetch() ? s.value(0) : Value{};
    s.close();
    return v;
}

// Even when inactive, an open cursor is closed. The prepared statement itself is kept so the next
// open can reuse it.
void Dataset::close() {
    if (!active()) {
        if (stmt_) stmt_->close();
        return;
    }
    if (stmt_) stmt_->close();
    tail_.reset();
    gap_ = -1;
    changeRows(
        DsEvent::AboutToReset, -1,
        [&] {
            rows_.clear();
            buffer_.clear();
            cur_ = -1;
            state_ = DataState::Inactive;
            modified_ = false;
        },
        DsEvent::Closed, -1);
    notify(DsEvent::StateChanged);
    notify(DsEvent::CurrentChanged, -1);
}

// The current key and whether the current row lay in the part read from the end are noted before
// closing. After opening again, last() reads the end once more, and locate then moves to the same
// key. Without a key field or a current row, the first row becomes current.
void Dataset::reopen() {
    Value key;
    if (!keyField.empty() && cur_ >= 0 && active()) key = value(keyField);
    // A row of the end is looked for at the end again, not after every row before it.
    const bool atEnd = gap_ >= 0 && cur_ >= gap_;
    close();
    open();
    if (atEnd) last();
    if (!db::isNull(key)) locate(keyField, key);
}

// A column of -1 leaves an empty cell. For a blob only its id and the connection generation are
// stored; a null blob leaves the cell empty and not pending.
void Dataset::readCell(const db::Statement& s, int col, Cell& c) const {
    c = Cell{};
    if (col < 0) return;
    auto kind = s.column(col).kind;
    if (kind == db::ColumnKind::TextBlob || kind == db::ColumnKind::BinaryBlob) {
        // Files and texts are read when somebody looks at them, not with the list.
        if (s.blobId(col, c.blobId)) {
            c.blobPending = true;
            c.attachment = static_cast<std::uint32_t>(read_.connection().generation());
        }
    } else {
        c.v = s.value(col);
    }
}

void Dataset::readRow(const db::Statement& s, Row& r) const {
    r.assign(fields.size(), Cell{});
    for (size_t f = 0; f < fields.size(); ++f) readCell(s, colOfField_[f], r[f]);
}

// A pending blob is read through the read transaction on first access and cached in the cell. Blob
// fields become Bytes, text blobs strings. A cell whose generation differs from the connection's
// raises an error instead.
const Value& Dataset::load(Cell& c, int col) const {
    if (!c.blobPending) return c.v;
    if (c.attachment != static_cast<std::uint32_t>(read_.connection().generation()))
        // The id belongs to an earlier connection: never read through it.
        throw Error(LangStr("Данные устарели после переподключения к базе данных, обновите список",
                            "Деректер дерекқорға қайта қосылғаннан кейін ескірді, тізімді жаңартыңыз"));
    std::string data = db::readBlob(read_, c.blobId);
    if (fields[static_cast<size_t>(col)].kind == FieldKind::Blob) c.v = db::Bytes{std::move(data)};
    else c.v = std::move(data);
    c.blobPending = false;
    return c.v;
}

// Loads the blob of one cell of rows_ if it is still pending.
void Dataset::ensureBlob(int row, int col) const {
    load(rows_[static_cast<size_t>(row)][static_cast<size_t>(col)], col);
}

// Appends up to count rows (a negative count reads until the cursor ends; 0 reads none). Rows
// pushed before a failing fetch stay in out for the caller.
void Dataset::readRows(int count, std::vector<Row>& out) {
    const size_t start = out.size();
    while ((count < 0 || out.size() - start < static_cast<size_t>(count)) && stmt_->fetch()) {
        Row r;
        readRow(*stmt_, r);
        out.push_back(std::move(r));
    }
}

// RowsAboutToBeFetched carries the index of the last new row and RowsFetched that of the first.
// For 10 rows plus 5, these are 14 and 10.
void Dataset::appendRows(std::vector<Row>&& more) {
    if (more.empty()) return;
    const int first = rowCount();
    changeRows(
        DsEvent::RowsAboutToBeFetched, first + static_cast<int>(more.size()) - 1,
        [&] { rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end())); },
        DsEvent::RowsFetched, first);
}

// phase_ is Announced from the first event through the change, and Ending during the closing
// event. Restore puts back the previous phase even when a listener or the change throws. A fetch
// asked for meanwhile is run only once the outermost change is back to Idle.
void Dataset::changeRows(DsEvent before, int beforeRow, const std::function<void()>& change, DsEvent after,
                         int afterRow) {
    struct Restore {
        Phase& p;
        Phase was;
        ~Restore() { p = was; }
    } restore{phase_, phase_};
    phase_ = Phase::Announced;
    notify(before, beforeRow);
    change();
    phase_ = Phase::Ending;
    notify(after, afterRow);
    // The phase is restored before the deferred fetch so that fetchMore sees Idle and reads
    // instead of deferring again.
    phase_ = restore.was;
    if (phase_ == Phase::Idle && deferredFetch_ != 0) {
        const int n = deferredFetch_;
        deferredFetch_ = 0;
        fetchMore(n);
    }
}

// Returns the number of rows added. It is 0 with no open cursor, when closed, or when the request
// was deferred.
int Dataset::fetchMore(int count) {
    if (!stmt_ || !stmt_->open() || !active()) return 0;
    if (phase_ != Phase::Idle) {
        // Asked by a listener while a change is delivered: every listener hears
        // the end of one change before the next begins, so the rows come right after.
        deferredFetch_ = count < 0 || deferredFetch_ < 0 ? -1 : std::max(deferredFetch_, count);
        return 0;
    }
    if (gap_ >= 0) {
        // Into the gap, until a row the end already holds.
        std::vector<Row> more;
        bool met = false;
        try {
            // Reads from the top cursor until a row orders at or after tailStart_, the first row
            // already read from the end.
            met = readTowards(*stmt_, count, tailStart_, 1, more);
        } catch (const std::exception&) {
            // Rows read before the failure are still put into the list so they are not lost from
            // the cursor.
            if (!more.empty()) headEnd_ = more.back();
            insertIntoGap(std::move(more), true);
            throw;
        }
        if (!more.empty()) headEnd_ = more.back();
        const int added = static_cast<int>(more.size());
        insertIntoGap(std::move(more), true);
        // Meeting the end means every row is in the list, so both cursors can go.
        if (met) closeGap();
        return added;
    }
    std::vector<Row> more;
    try {
        readRows(count, more);
    } catch (const std::exception&) {
        appendRows(std::move(more));  // the rows read before the failure are the cursor's no more
        throw;
    }
    const int added = static_cast<int>(more.size());
    if (!more.empty()) headEnd_ = more.back();
    appendRows(std::move(more));
    return added;
}

// Rows are read into out until count is reached. Returns true when a fetched row orders at or past
// other in the given direction; that row is not kept, because the list already holds it. After the
// loop, it returns true if the cursor is no longer open, and false when the loop stopped on count.
bool Dataset::readTowards(db::Statement& s, int count, const Row& other, int direction, std::vector<Row>& out) {
    Row r;
    while ((count < 0 || static_cast<int>(out.size()) < count) && s.fetch()) {
        readRow(s, r);
        if (direction * compareOrder(r, other) >= 0) return true;
        out.push_back(r);
    }
    return !s.open();
}

// Reads into the gap, or to the end without one. When the read ran to the end without meeting a
// stored row, the gap is closed here; a deferred read leaves it open.
void Dataset::fetchAllRows() {
    fetchMore(-1);
    if (gap_ >= 0 && phase_ == Phase::Idle) closeGap();  // the top read to its end met the rows read from the end
}

// The reversed cursor returns rows nearest the end first and stops at headEnd_. tailStart_ becomes
// the earliest end row read. After reversal the rows go in at gap_ with the gap left before them,
// so they sit just ahead of the end rows read earlier. Unlike fetchMore, it returns 0 instead of
// deferring while a change is delivered.
int Dataset::fetchBefore(int count) {
    if (gap_ < 0 || !tail_ || !active() || phase_ != Phase::Idle) return 0;
    std::vector<Row> more;  // nearest the end first
    bool met = false;
    try {
        met = readTowards(*tail_, count, headEnd_, -1, more);
    } catch (const std::exception&) {
        if (!more.empty()) tailStart_ = more.back();
        std::reverse(more.begin(), more.end());
        insertIntoGap(std::move(more), false);
        throw;
    }
    if (!more.empty()) tailStart_ = more.back();
    const int added = static_cast<int>(more.size());
    std::reverse(more.begin(), more.end());
    insertIntoGap(std::move(more), false);
    if (met) closeGap();
    return added;
}

// atTop rows come from the top and move the gap after them; rows from the end leave the gap before
// them. cur_ and insertAt_ shift when at or after the gap, so they keep pointing at the same rows.
// Example: gap 100, current 105, 20 rows from the top give current 125 and gap 120.
void Dataset::insertIntoGap(std::vector<Row>&& more, bool atTop) {
    if (more.empty()) return;
    const int at = gap_;
    const int n = static_cast<int>(more.size());
    const int was = cur_;
    inserting_ = n;
    changeRows(
        DsEvent::RowsAboutToBeInserted, at,
        [&] {
            rows_.insert(rows_.begin() + at, std::make_move_iterator(more.begin()),
                         std::make_move_iterator(more.end()));
            if (cur_ >= at) cur_ += n;
            if (insertAt_ >= at) insertAt_ += n;
            if (atTop) gap_ += n;
        },
        DsEvent::RowsInserted, at);
    inserting_ = 0;
    if (cur_ != was) notify(DsEvent::CurrentChanged, cur_);
}

// Both cursors are closed and the meeting rows forgotten.
void Dataset::closeGap() {
    gap_ = -1;
    tail_.reset();
    if (stmt_) stmt_->close();
    headEnd_.clear();
    tailStart_.clear();
}

// Compares by the ORDER BY fields in turn, with the sign flipped for descending ones; 0 when all
// are equal or order_ is empty. Only loaded values are compared, since orderOf admits no blob
// fields.
int Dataset::compareOrder(const Row& a, const Row& b) const {
    for (const auto& [f, desc] : order_) {
        const int c = compareValues(a[static_cast<size_t>(f)].v, b[static_cast<size_t>(f)].v);
        if (c != 0) return desc ? -c : c;
    }
    return 0;
}

// Reads the prepared statement's top-level ORDER BY into field indexes with descending flags and
// builds the same statement with every direction flipped. It refuses when there is no ORDER BY,
// when the clause has parentheses or quotes, when an item is more than a column and a direction,
// or when a field is unknown, unread or of another kind. It also refuses without a
// row-distinguishing key. Example: "ORDER BY D.DT DESC, ID" with ID as key becomes "ORDER BY D.DT,
// ID DESC".
bool Dataset::orderOf(std::vector<std::pair<int, bool>>& out, std::string& reversed) const {
    out.clear();
    const std::string& sql = preparedSql_;
    const auto words = topLevelWords(sql);
    size_t by = std::string::npos, end = sql.size();
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].upper == "ORDER" && words[i + 1].upper == "BY") by = words[i + 1].pos + 2;
    if (by == std::string::npos) return false;
    // The clause ends at the first top-level ROWS, PLAN, FOR, FETCH, OFFSET or UNION after it;
    // that tail is kept after a newline in the reversed text.
    for (const auto& w : words)
        if (w.pos > by && (w.upper == "ROWS" || w.upper == "PLAN" || w.upper == "FOR" || w.upper == "FETCH" ||
                           w.upper == "OFFSET" || w.upper == "UNION")) {
            end = w.pos;
            break;
        }
    std::string clause = sql.substr(by, end - by);
    if (clause.find_first_of("()'") != std::string::npos) return false;
    std::string rev;
    bool key = false;
    size_t start = 0;
    // Items are split at commas. A trailing comma yields an empty item, which refuses.
    while (start <= clause.size()) {
        size_t comma = clause.find(',', start);
        if (comma == std::string::npos) comma = clause.size();
        std::vector<std::string> tokens;
        std::string item = clause.substr(start, comma - start), tok;
        for (char c : item + " ") {
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!tok.empty()) tokens.push_back(tok);
                tok.clear();
            } else {
                tok += c;
            }
        }
        if (tokens.empty() || tokens.size() > 2) return false;
        bool desc = false;
        if (tokens.size() == 2) {
            const std::string dir = db::asciiUpper(tokens[1]);
            if (dir == "DESC" || dir == "DESCENDING") desc = true;
            else if (dir != "ASC" && dir != "ASCENDING") return false;
        }
        std::string col = tokens[0];
        // An alias prefix and surrounding double quotes are removed before the name is matched to
        // a field.
        if (size_t dot = col.rfind('.'); dot != std::string::npos) col = col.substr(dot + 1);
        if (col.size() >= 2 && col.front() == '"' && col.back() == '"') col = col.substr(1, col.size() - 2);
        const int f = fieldIndex(col);
        if (f < 0 || static_cast<size_t>(f) >= colOfField_.size() || colOfField_[static_cast<size_t>(f)] < 0)
            return false;
        // Text of a table is ordered by its column's collation, which is not
        // compared here; text the statement computes has its character set's
        // binary order, the order of its UTF-8 bytes. Such a key is taken as
        // telling every row apart.
        const FieldKind k = fields[static_cast<size_t>(f)].kind;
        const bool computedText =
            k == FieldKind::String && stmt_->column(colOfField_[static_cast<size_t>(f)]).relation.empty();
        if (k != FieldKind::Integer && k != FieldKind::Float && k != FieldKind::Date && k != FieldKind::DateTime &&
            !computedText)
            return false;
        key = key || iequal(col, keyField) || computedText;
        out.emplace_back(f, desc);
        // The original token, alias included, is reused. An ascending item gets DESC, and a
        // descending one gets nothing, so it sorts ascending.
        rev += (rev.empty() ? "" : ", ") + tokens[0] + (desc ? "" : " DESC");
        start = comma + 1;
    }
    if (!key) return false;  // without the key rows of equal order could not be told apart
    reversed = sql.substr(0, by) + " " + rev + (end < sql.size() ? "\n" + sql.substr(end) : "");
    return true;
}

// Returns false only when the order cannot be reversed; the caller then reads everything. The
// reversed statement gets the parameter values the open used. The gap starts after the rows
// already read, and one packet is read from the end (100 when fetchPacket is not positive).
bool Dataset::readEnd() {
    std::string rev;
    if (!orderOf(order_, rev)) return false;
    auto t = std::make_unique<db::Statement>(read_);
    t->prepare(rev);
    for (const std::string& p : t->paramNames())
        if (auto it = openParams_.find(p); !p.empty() && it != openParams_.end()) t->trySetParam(p, it->second);
    t->execute();
    tail_ = std::move(t);
    gap_ = rowCount();
    tailStart_.clear();
    // headEnd_ is the last row read from the top: the end stops there.
    int added = 0;
    try {
        added = fetchBefore(fetchPacket > 0 ? fetchPacket : 100);
    } catch (const std::exception&) {
        // Only a failure before any end row was read undoes the gap; end rows already inserted
        // keep it.
        if (tailStart_.empty()) {  // nothing of the end read: the list stays as it was
            gap_ = -1;
            tail_.reset();
        }
        throw;
    }
    // No end rows means the top already reached the end, so the reversed cursor is not needed.
    if (gap_ >= 0 && added == 0) closeGap();
    return true;
}

// A row beyond the loaded ones, with no gap, fetches enough to reach it plus one packet: row 120
// with 100 loaded and packets of 50 asks for 70. Leaving a modified row posts it, and a failing
// post raises with the current row unchanged. An unmodified one is cancelled.
bool Dataset::setCurrentRow(int row) {
    // A view moving its current row while a change is announced follows the dataset afterwards.
    if (!active() || phase_ == Phase::Announced) return false;
    if (row >= rowCount() && gap_ < 0 && !allFetched()) fetchMore(row - rowCount() + fetchPacket);
    if (row < 0 || row >= rowCount()) return false;
    if (row == cur_) return true;
    if (state_ == DataState::Edit || state_ == DataState::Insert) {
        if (modified_) {
            post();
        } else {
            // Cancelling removes the empty new row; a target below it moves up one. With the new
            // row at 3, target 7 becomes 6.
            if (state_ == DataState::Insert && insertAt_ < row) --row;  // the empty new row goes away
            cancel();
        }
        // Posting or cancelling may have shortened the list, so the target is clamped again.
        if (row >= rowCount()) row = rowCount() - 1;
        if (row < 0) return false;
    }
    cur_ = row;
    notify(DsEvent::CurrentChanged, cur_);
    return true;
}

bool Dataset::next() {
    // When the next row is past the loaded ones, or is the first row read from the end, a packet
    // is read first so the true next row sits at cur_ + 1.
    if ((cur_ + 1 >= rowCount() || cur_ + 1 == gap_) && !allFetched()) fetchMore(fetchPacket);
    return setCurrentRow(cur_ + 1);
}

bool Dataset::prior() {
    // On the first row read from the end, the rows before it are read; they are inserted ahead of
    // it and shift cur_ up, so cur_ - 1 is then the true previous row.
    if (gap_ >= 0 && cur_ == gap_) fetchBefore(fetchPacket);
    return cur_ > 0 && setCurrentRow(cur_ - 1);
}

bool Dataset::last() {
    // With a gap the end is read already.
    if (gap_ < 0 && !allFetched() && (!readsEndFirst || phase_ != Phase::Idle || !readEnd())) fetchAllRows();
    return setCurrentRow(rowCount() - 1);
}

// Finds the first row whose field value compares equal, loading blobs as it goes, and makes it
// current. With a gap, the loaded rows are searched first and everything is read only when they
// lack it. Without one, packets are fetched as needed; it returns false once all rows are read
// with no match.
bool Dataset::locate(const std::string& f, const Value& v) {
    int idx = resolveIndex(f);
    if (gap_ >= 0) {
        // The rows read first; the gap only when they lack it.
        for (int r = 0; r < rowCount(); ++r)
            if (compareValues(value(r, idx), v) == 0) return setCurrentRow(r);
        fetchAllRows();
    }
    for (int r = 0;; ++r) {
        if (r >= rowCount() && (allFetched() || fetchMore(fetchPacket) == 0)) return false;
        if (compareValues(value(r, idx), v) == 0) return setCurrentRow(r);
    }
}

// Matched case-insensitively; the first match, or -1.
int Dataset::fieldIndex(const std::string& n) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (iequal(fields[i].name, n)) return static_cast<int>(i);
    return -1;
}

int Dataset::resolveIndex(const std::string& n) const {
    int i = fieldIndex(n);
    if (i < 0) throw Error("Поле " + n + " не найдено в наборе данных " + name);
    return i;
}

const FieldDef* Dataset::field(const std::string& n) const {
    int i = fieldIndex(n);
    // The pointer is into fields and is valid only until fields changes.
    return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
}
FieldDef* Dataset::field(const std::string& n) {
    int i = fieldIndex(n);
    return i < 0 ? nullptr : &fields[static_cast<size_t>(i)];
}

// While editing or inserting, the current row is served from the edit buffer so views show typed
// values. Another row past the list gives null; a field index out of range raises.
Value Dataset::value(int row, int idx) const {
    if (idx < 0 || idx >= static_cast<int>(fields.size())) throw Error("Номер поля вне диапазона");
    if (row == cur_ && (state_ == DataState::Edit || state_ == DataState::Insert)) {
        return load(buffer_[static_cast<size_t>(idx)], idx);
    }
    if (row < 0 || row >= rowCount()) return Value{};
    ensureBlob(row, idx);
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(idx)].v;
}

Value Dataset::value(const std::string& f) const { return value(cur_, resolveIndex(f)); }

std::string Dataset::text(int row, int idx) const {
    return formatValue(value(row, idx), fields.at(static_cast<size_t>(idx)));
}
std::string Dataset::text(const std::string& f) const { return text(cur_, resolveIndex(f)); }

// Doubles are truncated toward zero. Strings are parsed with stoll, so "12abc" gives 12 and
// unparseable text gives 0. Null and other kinds give 0.
std::int64_t Dataset::asInt(const std::string& f) const {
    Value v = value(f);
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v)) {
        try {
            return std::stoll(*s);
        } catch (const std::exception&) { return 0; }
    }
    return 0;
}

// ---------------------------------------------------------------- editing

void Dataset::startNew(int at) {
    // Creates a row at position at: pending edits are posted if modified and cancelled if not,
    // defaults are filled in, the generator supplies the key, and master links supply linked
    // columns. The row goes into rows_ as a placeholder while buffer_ takes the typed values.
    if (!active()) throw Error("Набор данных " + name + " закрыт");
    if (state_ == DataState::Edit || state_ == DataState::Insert) {
        if (modified_) post();
        else cancel();
    }
    Row r(fields.size());
    for (size_t f = 0; f < fields.size(); ++f) {
        // defaultNow takes the current timestamp; other fields take their default value.
        if (fields[f].defaultNow) r[f].v = db::currentTimestamp();
        else r[f].v = fields[f].defaultValue;
    }
    if (!generator.empty() && !keyField.empty()) {
        // Through the read transaction already running: a generator is outside
        // transactions, and a transaction of its own would cost the server a
        // start and a commit, each written through to the disk.
        db::Statement g(read_, "SELECT NEXT VALUE FOR " + generator + " FROM RDB$DATABASE");
        if (!g.executeRow()) throw Error("Генератор " + generator + " не дал значения");
        r[static_cast<size_t>(resolveIndex(keyField))].v = g.value(0);
    }
    for (const auto& [p, mf] : masterLinks_) {  // a detail row belongs to the master's current row
        // Parameters compared with the key field give no column in linkField, so the key keeps the
        // generator's value.
        int i = fieldIndex(linkField(p));
        if (i >= 0 && master_ && master_->active()) r[static_cast<size_t>(i)].v = master_->value(mf);
    }
    // A position past the end appends; a negative one inserts first.
    at = std::clamp(at, 0, rowCount());
    changeRows(
        DsEvent::RowAboutToBeInserted, at,
        [&] {
            rows_.insert(rows_.begin() + at, r);
            // A new row ahead of the gap shifts the gap by one.
            if (gap_ >= 0 && at < gap_) ++gap_;
            buffer_ = r;
            insertAt_ = at;
            cur_ = at;
            state_ = DataState::Insert;
            modified_ = false;
        },
        DsEvent::RowInserted, at);
    notify(DsEvent::StateChanged);
    notify(DsEvent::CurrentChanged, cur_);
}

void Dataset::append() {
    // After every row read; with the end read already, the gap stays unread.
    if (active() && gap_ < 0) fetchAllRows();
    startNew(rowCount());
}

// Inserts at the current row, or at 0 when there is none.
void Dataset::insert() { startNew(cur_ < 0 ? 0 : cur_); }

// Already editing or inserting is a no-op. The edit buffer starts as a copy of the current row;
// modified_ stays false until setValue.
void Dataset::edit() {
    if (!active()) throw Error("Набор данных " + name + " закрыт");
    if (state_ == DataState::Edit || state_ == DataState::Insert) return;
    if (cur_ < 0) throw Error("Нет записи для изменения");
    write_.renewIfUnused();
    buffer_ = rows_[static_cast<size_t>(cur_)];
    state_ = DataState::Edit;
    modified_ = false;
    notify(DsEvent::StateChanged);
}

// Setting a value in Browse starts an edit. An empty string is stored as null except in Blob
// fields. Clearing the pending flag makes load return the new value instead of reading the old
// blob.
void Dataset::setValue(const std::string& f, const Value& v) {
    int i = resolveIndex(f);
    if (state_ == DataState::Browse) edit();
    if (state_ != DataState::Edit && state_ != DataState::Insert) throw Error("Набор данных " + name + " закрыт");
    Value nv = v;
    const FieldDef& fd = fields[static_cast<size_t>(i)];
    if (auto* s = std::get_if<std::string>(&nv); s && s->empty() && fd.kind != FieldKind::Blob) nv = Value{};
    buffer_[static_cast<size_t>(i)].v = nv;
    buffer_[static_cast<size_t>(i)].blobPending = false;
    modified_ = true;
    notify(DsEvent::RowChanged, cur_);
}

void Dataset::checkBounds() const {
    for (size_t f = 0; f < fields.size(); ++f) {
        if (!fields[f].maxValue) continue;
        const Value& v = buffer_[f].v;
        std::int64_t x = 0;
        if (auto* i = std::get_if<std::int64_t>(&v)) x = *i;
        else if (auto* d = std::get_if<double>(&v)) x = static_cast<std::int64_t>(*d);
        else continue;
        if (x > *fields[f].maxValue) {
            const std::string& label = fields[f].label.empty() ? fields[f].name : fields[f].label;
            throw Error("Значение поля \"" + label + "\" должно быть не больше " + std::to_string(*fields[f].maxValue));
        }
    }
}

// Each statement is prepared once per transaction and text and then reused from the cache.
db::Statement& Dataset::statementFor(db::Transaction& t, const std::string& sql) const {
    auto& s = statements_[{&t, sql}];
    if (!s) s = std::make_unique<db::Statement>(t, sql);
    s->clearParams();  // nothing of the last run is written again
    return *s;
}

// The optimistic check runs before anything is bound, in the same write transaction. The commit is
// reached only when every step succeeded. An OLD_X parameter takes field X from the old row (the
// new values when there is none), a field name takes the new value, and any other name a stored
// parameter. Names matching none stay cleared.
void Dataset::runWrite(const std::string& sql, Row& values, Row* old, bool checkOld) {
    if (sql.empty()) throw Error("Набор данных " + name + " не допускает изменений");
    db::WriteGuard g(write_);
    db::Statement& s = statementFor(write_, sql);
    if (checkOld && old) checkUnchanged(s, *old);
    // Only the blobs the statement takes are read (a delete needs none).
    for (const std::string& p : s.paramNames()) {
        if (p.empty()) continue;
        if (p.rfind("OLD_", 0) == 0 && fieldIndex(p.substr(4)) >= 0) {
            int i = fieldIndex(p.substr(4));
            s.trySetParam(p, load((old ? *old : values)[static_cast<size_t>(i)], i));
        } else if (int i = fieldIndex(p); i >= 0) {
            s.trySetParam(p, load(values[static_cast<size_t>(i)], i));
        } else if (auto it = params_.find(p); it != params_.end()) {
            s.trySetParam(p, it->second);
        }
    }
    s.execute();
    g.commit();
}

namespace {
// Blob ids are compared byte by byte over their eight bytes.
bool sameBlob(const unsigned char a[8], const unsigned char b[8]) { return std::memcmp(a, b, 8) == 0; }

bool updateConflict(const Error& e) {
    // isc_deadlock and isc_update_conflict: another transaction wrote the row first.
    return e.gdsCode() == 335544336L || e.gdsCode() == 335544451L;
}

// The message keeps both texts, chosen by LangStr; it is raised both from the optimistic check and
// after an update conflict.
std::string changedByOtherText() {
    return LangStr(
        "Запись изменил другой пользователь, пока вы её редактировали. Ваши изменения не сохранены, но не потеряны: "
        "сохраните ещё раз, чтобы записать их поверх, или отмените правку, чтобы увидеть сохранённое.",
        "Сіз өңдеп жатқанда жазбаны басқа пайдаланушы өзгертті. Сіздің өзгерістеріңіз сақталмады, бірақ жоғалған жоқ: "
        "оларды үстінен жазу үшін қайта сақтаңыз немесе сақталғанын көру үшін түзетуден бас тартыңыз.");
}
}  // namespace

// Compares the columns the update writes with what the database holds now, in
// the write transaction that then writes them; blobs by their ids, which change
// with every write. On a difference the read values are renewed and the write refused.
void Dataset::checkUnchanged(db::Statement& update, Row& old) {
    // Without refresh SQL or a key field, nothing is checked. The refresh statement runs in the
    // write transaction with the old row's values, and no row means the record was deleted.
    if (refreshSql.empty() || keyField.empty()) return;
    db::Statement& s = statementFor(write_, refreshSql);
    for (const std::string& p : s.paramNames())
        if (int i = fieldIndex(p); i >= 0) s.trySetParam(p, old[static_cast<size_t>(i)].v);
    if (!s.executeRow())
        throw Error(LangStr("Запись удалил другой пользователь, пока вы её редактировали. Ваши изменения не сохранены.",
                            "Сіз өңдеп жатқанда жазбаны басқа пайдаланушы жойды. Сіздің өзгерістеріңіз сақталмады."));
    bool changed = false;
    // Only the update's new-value parameters are compared, that is the columns it writes; OLD_
    // parameters are only lookups.
    for (const std::string& p : update.paramNames()) {
        if (p.rfind("OLD_", 0) == 0) continue;
        const int i = fieldIndex(p);
        // Only what the list read can be compared: lookups and absent columns are not.
        if (i < 0 || static_cast<size_t>(i) >= colOfField_.size() || colOfField_[static_cast<size_t>(i)] < 0) continue;
        const int col = s.columnIndex(fields[static_cast<size_t>(i)].name);
        if (col < 0) continue;
        const Cell& was = old[static_cast<size_t>(i)];
        const auto kind = s.column(col).kind;
        if (kind == db::ColumnKind::TextBlob || kind == db::ColumnKind::BinaryBlob) {
            unsigned char now[8] = {};
            const bool has = s.blobId(col, now);
            // A cell had a blob when its stored id differs from that of a default Cell. A
            // difference in presence or in id counts as a change.
            const bool had = !sameBlob(was.blobId, Cell{}.blobId);
            if (has != had || (has && !sameBlob(now, was.blobId))) changed = true;
        } else if (s.value(col) != was.v) {
            changed = true;
        }
    }
    // The stored row is re-read so a second post compares with what is now in the database; the
    // edit buffer is kept.
    if (changed) {
        for (size_t f = 0; f < fields.size(); ++f)
            if (int col = s.columnIndex(fields[f].name); col >= 0) readCell(s, col, old[f]);
        s.close();
        notify(DsEvent::RowChanged, cur_);
        throw Error(changedByOtherText());
    }
    s.close();
}

// Nothing happens outside Edit or Insert. Bounds are checked before any write. On success the
// buffer becomes the stored row and refreshRow re-reads it, so columns set by the database appear.
// Another write error propagates with the edit kept.
void Dataset::post() {
    if (state_ != DataState::Edit && state_ != DataState::Insert) return;
    checkBounds();
    if (state_ == DataState::Insert) runWrite(insertSql, buffer_, nullptr);
    else {
        try {
            runWrite(updateSql, buffer_, &rows_[static_cast<size_t>(cur_)], true);
        } catch (const Error& e) {
            // Written and committed by another transaction after ours began.
            if (!updateConflict(e)) throw;
            // The typed values stay; the read ones are renewed for a second post.
            try {
                refreshRow();
            } catch (const Error&) {
                // The message below is the one that matters.
            }
            // The message is replaced and the engine's codes are kept, so callers can still tell
            // the error apart.
            throw Error(changedByOtherText(), e.gdsCode(), e.sqlCode());
        }
    }
    rows_[static_cast<size_t>(cur_)] = buffer_;
    state_ = DataState::Browse;
    modified_ = false;
    buffer_.clear();
    insertAt_ = -1;
    refreshRow();
    notify(DsEvent::StateChanged);
}

// Cancelling an insert removes the placeholder row, shifts the gap back, and keeps the current
// index, or the last row when the removed one was last. Cancelling an edit drops the buffer and
// announces RowChanged so views show the stored values again.
void Dataset::cancel() {
    if (state_ == DataState::Insert) {
        const int at = cur_;
        changeRows(
            DsEvent::RowAboutToBeRemoved, at,
            [&] {
                rows_.erase(rows_.begin() + at);
                if (gap_ > at) --gap_;
                state_ = DataState::Browse;
                buffer_.clear();
                insertAt_ = -1;
                cur_ = std::min(at, rowCount() - 1);
            },
            DsEvent::RowRemoved, at);
        notify(DsEvent::StateChanged);
        notify(DsEvent::CurrentChanged, cur_);
    } else if (state_ == DataState::Edit) {
        state_ = DataState::Browse;
        buffer_.clear();
        notify(DsEvent::RowChanged, cur_);
        notify(DsEvent::StateChanged);
    }
    modified_ = false;
}

// An unsaved new row is simply dropped, and a pending edit is cancelled before deleting. The
// delete binds the current row as both new and old values. When the removed row was the last one
// loaded and more are unread, a packet is fetched so the current row stays at the same position.
void Dataset::remove() {
    if (state_ == DataState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataState::Edit) cancel();
    if (cur_ < 0) throw Error("Нет записи для удаления");
    write_.renewIfUnused();
    Row& r = rows_[static_cast<size_t>(cur_)];
    runWrite(deleteSql, r, &r);
    const int at = cur_;
    changeRows(
        DsEvent::RowAboutToBeRemoved, at,
        [&] {
            rows_.erase(rows_.begin() + at);
            if (gap_ > at) --gap_;
            cur_ = std::min(at, rowCount() - 1);
        },
        DsEvent::RowRemoved, at);
    if (at >= rowCount() && gap_ < 0 && !allFetched()) {
        fetchMore(fetchPacket);
        cur_ = std::min(at, rowCount() - 1);
    }
    notify(DsEvent::CurrentChanged, cur_);
}

// Re-reads the current row by its key fields through the read transaction; the values come from
// the buffer while editing. When the query returns no row, the stored row stays as it was.
// RowChanged is announced in every case.
void Dataset::refreshRow() {
    if (cur_ < 0 || refreshSql.empty() || keyField.empty()) {
        notify(DsEvent::RowChanged, cur_);
        return;
    }
    db::Statement& s = statementFor(read_, refreshSql);
    for (const std::string& p : s.paramNames())
        if (int i = fieldIndex(p); i >= 0) s.trySetParam(p, value(cur_, i));
    if (s.executeRow()) {
        Row& r = rows_[static_cast<size_t>(cur_)];
        for (size_t f = 0; f < fields.size(); ++f)
            if (int col = s.columnIndex(fields[f].name); col >= 0) readCell(s, col, r[f]);
        s.close();
    }
    notify(DsEvent::RowChanged, cur_);
}

// Sorts in memory: a pending edit is posted, every row is read and the field's blobs loaded. Equal
// values are ordered by the key. With a key field, the current row is followed to its new
// position; without one, cur_ keeps its index.
void Dataset::sort(const std::string& f, bool ascending) {
    if (!active()) return;
    if (state_ != DataState::Browse) post();
    int idx = resolveIndex(f);
    fetchAllRows();
    for (int r = 0; r < rowCount(); ++r) ensureBlob(r, idx);
    const Row* current = cur_ >= 0 ? &rows_[static_cast<size_t>(cur_)] : nullptr;
    Row keep = current ? *current : Row{};
    const int k = keyField.empty() ? -1 : fieldIndex(keyField);
    changeRows(
        DsEvent::AboutToReset, -1,
        [&] {
            std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
                int c = compareValues(a[static_cast<size_t>(idx)].v, b[static_cast<size_t>(idx)].v);
                // Equal values by key: one order whatever the rows' order before (a re-read, another sort).
                if (c == 0 && k >= 0) c = compareValues(a[static_cast<size_t>(k)].v, b[static_cast<size_t>(k)].v);
                return ascending ? c < 0 : c > 0;
            });
            if (current && k >= 0) {
                for (int r = 0; r < rowCount(); ++r)
                    if (compareValues(rows_[static_cast<size_t>(r)][static_cast<size_t>(k)].v,
                                      keep[static_cast<size_t>(k)].v) == 0) {
                        cur_ = r;
                        break;
                    }
            }
        },
        DsEvent::Opened, -1);
    notify(DsEvent::CurrentChanged, cur_);
}

// ---------------------------------------------------------------- events

Subscription& Subscription::operator=(Subscription&& o) noexcept {
    // The own registration is dropped before taking the other's, and the source is emptied so its
    // reset removes nothing.
    if (this != &o) {
        reset();
        hub_ = std::move(o.hub_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

// The hub is held weakly; once the dataset is gone, there is nothing to remove.
void Subscription::reset() {
    if (auto h = hub_.lock()) h->listeners.erase(id_);
    hub_.reset();
    id_ = 0;
}

// False after reset, after the listener was removed elsewhere, or once the dataset is destroyed.
bool Subscription::attached() const {
    auto h = hub_.lock();
    return h && h->listeners.count(id_) > 0;
}

Subscription Dataset::subscribe(Listener l) {
    // Ids count upward and are not reused, so a stale Subscription cannot remove a newer listener.
    const int id = hub_->next++;
    hub_->listeners[id] = std::move(l);
    return Subscription(hub_, id);
}

void Dataset::notify(DsEvent e, int row) {
    // A listener may unsubscribe itself or others while notified.
    std::vector<int> ids;
    // Listeners are called from a snapshot of ids: one removed during the round is skipped, and
    // one added during it is not called until the next event.
    ids.reserve(hub_->listeners.size());
    for (const auto& [id, l] : hub_->listeners) ids.push_back(id);
    for (int id : ids) {
        auto it = hub_->listeners.find(id);
        if (it == hub_->listeners.end()) continue;
        Listener l = it->second;  // the listener may drop its own registration while running
        l(e, row);
    }
}

// Destroyed detaches the master. Opened and Closed always re-read the detail. CurrentChanged and a
// return to Browse re-read only when a linked value differs from those stored under "\x01". A
// master post that keeps the key, for example, reads nothing again. A pending detail edit is
// cancelled before the re-read.
void Dataset::onMasterEvent(DsEvent e) {
    if (e == DsEvent::Destroyed) {  // a detail outliving its master reads nothing from it any more
        master_ = nullptr;
        masterSub_ = Subscription();
        return;
    }
    if (!active()) return;
    if (e == DsEvent::Opened || e == DsEvent::Closed || e == DsEvent::CurrentChanged ||
        (e == DsEvent::StateChanged && master_->state() == DataState::Browse)) {
        // Re-read only when the linked values really changed.
        bool same = e != DsEvent::Opened && e != DsEvent::Closed;
        if (same)
            for (const auto& [p, mf] : masterLinks_) {
                auto it = params_.find("\x01" + p);
                Value now = master_->active() ? master_->value(mf) : Value{};
                if (it == params_.end() || it->second != now) same = false;
            }
        if (same) return;
        // The new linked values are stored before closing, so events raised while reopening
        // compare against them.
        for (const auto& [p, mf] : masterLinks_) params_["\x01" + p] = master_->active() ? master_->value(mf) : Value{};
        if (state_ != DataState::Browse) cancel();
        close();
        open();
    }
}

}  // namespace vx::data
