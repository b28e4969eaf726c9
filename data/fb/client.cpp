/*
 * Wraps the Firebird object-oriented client API. Connection owns an attachment, Transaction owns a
 * transaction on it, and Statement owns a prepared statement with named parameters and its cursor;
 * free functions read and write blobs. Every engine call goes through guarded, which supplies a
 * throwing status and turns FbException into vx::Error, in the interface's language for common
 * user-facing codes and for lost servers. Each attach and each transaction start bumps a
 * generation counter. A Statement re-prepares when its attachment generation is stale and treats a
 * cursor from an earlier transaction generation as already freed. The client library itself is
 * loaded on first use.
 */
#include "data/fb/client.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>
#include <utility>

#include "core/lang.h"
#include "core/library.h"
#include "data/fb/iculookup.h"
#include "data/fb/sqlparams.h"

using namespace Firebird;

namespace vx::db {
namespace {

// Brings the quick ICU lookup into every program that attaches a database.
[[gnu::used]] const bool* const kKeepIcuLookup = &kIcuLookupLinked;

constexpr unsigned kSegment = 65535;  // a larger read buffer makes the engine loop forever
// Firebird character-set ids used in message metadata and in the blob parameter buffer: 4 is UTF8,
// 1 is OCTETS.
constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;
// String and byte parameters longer than this are refused. Blob parameters longer than this are
// written as real blobs instead of being passed inline.
constexpr size_t kMaxString = 32765;  // the longest string a message carries

// What a blob column is given: text and bytes as they are, anything else as shown.
std::string blobContent(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* by = std::get_if<Bytes>(&v)) return by->data;
    return toDisplayString(v);
}

// The client library is opened by the first call, not with the program: the
// start-up attaches on a thread of its own while the window is built.
struct ClientLibrary {
    // Entry points resolved by name from the client library; everything else is reached through
    // the master interface.
    decltype(&::fb_get_master_interface) getMaster = nullptr;
    decltype(&::isc_sqlcode) sqlcode = nullptr;
};

const ClientLibrary& clientLibrary() {
    // A function-local static, so the first caller on any thread loads the library once while
    // other callers wait for it. If loading throws, the next call tries again.
    static const ClientLibrary lib = [] {
        const std::string what = LangStr("клиент Firebird ", "Firebird клиенті ") + VX_FBCLIENT_SONAME;
        void* h = openLibrary(VX_FBCLIENT_SONAME, what);  // stays loaded: the engine's plugins use it
        return ClientLibrary{librarySymbolAs<decltype(&::fb_get_master_interface)>(h, "fb_get_master_interface", what),
                             librarySymbolAs<decltype(&::isc_sqlcode)>(h, "isc_sqlcode", what)};
    }();
    return lib;
}

IMaster* master() {
    // The master interface is fetched once and reused for the life of the process.
    static IMaster* m = clientLibrary().getMaster();
    return m;
}
IUtil* util() { return master()->getUtilInterface(); }

// A sentence for the engine's errors a user meets (not the network's:
// lostConnectionText); "" for the others, whose own text stands.
std::string engineSays(long gds, int osError, const std::string& database) {
    // OS error codes are tested before the engine code, so a full disk or a refused file access is
    // named even when the engine reports a more general code with it.
    const bool kaz = CurrentLang == Lang::Kaz;
    const std::string db = "«" + database + "»";
    if (osError == ENOSPC || osError == EDQUOT)
        return kaz ? "Дерекқор " + db + " жазылмады: дискіде орын жоқ."
                   : "База данных " + db + " не записана: нет места на диске.";
    if (osError == EACCES || osError == EPERM)
        return kaz ? "Дерекқор файлына " + db + " қол жеткізу құқығы жоқ."
                   : "Нет прав доступа к файлу базы данных " + db + ".";
    if (osError == EROFS)
        return kaz ? "Дерекқор " + db + " тек оқуға арналған дискіде."
                   : "База данных " + db + " лежит на диске только для чтения.";
    // Only these engine codes get their own sentence; an empty result tells raise to keep the
    // engine's text.
    switch (gds) {
    case isc_login:
    case isc_login_error:
        return kaz ? "Дерекқор " + db +
                         " пайдаланушы атын немесе құпия сөзді қабылдамады (баптау файлының [Database] бөліміндегі password кілті)."
                   : "База данных " + db +
                         " не приняла имя пользователя или пароль (ключ password раздела [Database] файла настроек).";
    case isc_bad_db_format:
        return kaz ? db + " файлы дерекқор емес немесе бүлінген."
                   : "Файл " + db + " не является базой данных или повреждён.";
    case isc_lock_conflict:
        return kaz ? "Деректерді басқа пайдаланушы дәл қазір өзгертіп жатыр; кейінірек қайталаңыз."
                   : "Эти данные сейчас изменяет другой пользователь; повторите позже.";
    case isc_read_only_database:
    case isc_read_only:
        return kaz ? "Дерекқор " + db + " тек оқуға ашылған." : "База данных " + db + " открыта только для чтения.";
    case isc_shutdown:
        return kaz ? "Дерекқор " + db + " әкімші тарапынан жабылған."
                   : "База данных " + db + " закрыта администратором.";
    default: return {};
    }
}

// Errors that said a server went away, counted over the process: an
// attachment opened before the last one is suspect.
std::atomic<std::uint64_t> gLosses{0};

[[noreturn]] void raise(const FbException& e, const std::string& database, bool connecting) {
    IStatus* st = e.getStatus();
    char buf[4096];
    // The whole status vector as the engine's text, cut to the 4096-byte buffer.
    util()->formatStatus(buf, sizeof buf, st);
    const intptr_t* v = st->getErrors();
    // The engine code is the first argument when the vector starts with isc_arg_gds; otherwise 0,
    // which matches none of the cases below.
    long gds = (v && v[0] == isc_arg_gds) ? static_cast<long>(v[1]) : 0;
    // The SQL code is derived by the legacy isc_sqlcode from the same vector.
    int sqlcode = v ? static_cast<int>(clientLibrary().sqlcode(reinterpret_cast<const ISC_STATUS*>(v))) : 0;
    Error err(buf, gds, sqlcode);
    if (!connectionLost(err)) {
        // The codes a user meets: said in the interface's language, the engine's words kept below.
        int osError = 0;
        // The vector is a series of tag-value pairs, except isc_arg_cstring, which takes three
        // slots (tag, length, pointer); hence the step of 3 or 2. The last isc_arg_unix entry
        // gives the OS error.
        for (const intptr_t* a = v; a && *a != isc_arg_end; a += *a == isc_arg_cstring ? 3 : 2)
            if (*a == isc_arg_unix) osError = static_cast<int>(a[1]);
        std::string said = engineSays(gds, osError, database);
        // Codes with no sentence of their own are thrown with the engine's text alone.
        if (said.empty()) throw err;
        throw Error(said + LangStr("\nПодробности: ", "\nТолығырақ: ") + buf, gds, sqlcode);
    }
    // A failed connect is not counted, so it never makes other open attachments look suspect
    // through mayBeLost.
    if (!connecting) ++gLosses;  // an attachment that was there is gone
    // The engine's English says neither what happened in the user's words nor which server.
    const std::string said =
        connecting
            ? (CurrentLang == Lang::Kaz ? "Дерекқор сервері «" + database + "» жауап бермейді немесе қолжетімсіз."
                                        : "Сервер базы данных «" + database + "» не отвечает или недоступен.")
            : lostConnectionText(database);
    throw Error(said + LangStr("\nПодробности: ", "\nТолығырақ: ") + buf, gds, sqlcode);
}

// Runs f with a throwing status wrapper and turns engine errors into Error.
template <class F>
auto guarded(F&& f, const std::string& database, bool connecting = false)
    -> decltype(f(std::declval<ThrowStatusWrapper&>())) {
    // A fresh status for each call. The Disposer frees it on every way out, including the rethrow
    // done by raise.
    ThrowStatusWrapper st(master()->getStatus());
    struct Disposer {
        ThrowStatusWrapper& s;
        ~Disposer() { s.dispose(); }
    } d{st};
    try {
        // The lambda's return value passes through unchanged. raise never returns, so the catch
        // needs no return.
        return f(st);
    } catch (const FbException& e) { raise(e, database, connecting); }
}

// Releases a reference-counted interface at scope end; a null pointer is skipped.
template <class T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->release();
    }
};
// XPB builders are freed with dispose, not release, so they have their own holder.
struct Disposed {
    IXpbBuilder* p = nullptr;
    ~Disposed() {
        if (p) p->dispose();
    }
};

// The low bit of a Firebird SQL type code is the nullable flag; clearing it gives the base type,
// so 449 becomes SQL_VARYING 448.
unsigned baseType(unsigned t) { return t & ~1u; }

ColumnKind kindOf(unsigned type, int subType, int scale) {
    switch (baseType(type)) {
    case SQL_SHORT:
    case SQL_LONG:
    // Integers with a non-zero scale are NUMERIC or DECIMAL values and are reported as Float,
    // matching value(), which converts them to double.
    case SQL_INT64: return scale == 0 ? ColumnKind::Integer : ColumnKind::Float;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ColumnKind::Float;
    case SQL_TEXT:
    case SQL_VARYING: return ColumnKind::Text;
    case SQL_TYPE_DATE: return ColumnKind::Date;
    case SQL_TYPE_TIME: return ColumnKind::Time;
    case SQL_TIMESTAMP: return ColumnKind::Timestamp;
    case SQL_BOOLEAN: return ColumnKind::Boolean;
    // Blob subtype 1 is text; every other subtype is binary.
    case SQL_BLOB: return subType == 1 ? ColumnKind::TextBlob : ColumnKind::BinaryBlob;
    default: return ColumnKind::Other;
    }
}

double scaled(std::int64_t v, int scale) {
    double d = static_cast<double>(v);
    // Each negative scale step divides by ten: 12345 with scale -2 gives 123.45. A scale of 0 or
    // above leaves the value as it is.
    for (int i = 0; i < -scale; ++i) d /= 10.0;
    return d;
}

}  // namespace

bool isLocalDatabase(std::string_view db) {
    if (db.rfind("inet://", 0) == 0 || db.rfind("xnet://", 0) == 0 || db.rfind("wnet://", 0) == 0) return false;
    if (db.size() >= 2 && db[0] == '\\' && db[1] == '\\') return false;  // \\host\path
    size_t colon = db.find(':');
    if (colon == std::string_view::npos) return true;
    // "C:\..." is a drive letter, anything else before ':' is a host.
    return colon == 1 && std::isalpha(static_cast<unsigned char>(db[0]));
}

std::string lostConnectionText(const std::string& database) {
    if (CurrentLang == Lang::Kaz)
        return "Дерекқор серверімен байланыс жоқ: «" + database +
               "». Енгізілгендер экранда қалады; сервер қайта іске қосылғанда әрекетті қайталаңыз.";
    return "Нет связи с сервером базы данных «" + database +
           "». Введённое остаётся на экране; когда сервер снова заработает, повторите действие.";
}

bool connectionLost(const std::exception& e) {
    // Only a vx::Error can carry an engine code; any other exception counts as not lost.
    const auto* err = dynamic_cast<const Error*>(&e);
    if (!err) return false;
    switch (err->gdsCode()) {
    case isc_network_error:
    case isc_connect_reject:  // what a server that never answered the connection gives
    case isc_net_connect_err:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_conn_lost:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_net_server_shutdown:
    case isc_net_event_connect_timeout: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- Connection

Connection::Connection() = default;

// If detaching fails, the interface is still released and cleared without telling the server, so
// the destructor never throws.
Connection::~Connection() {
    if (!att_) return;
    try {
        detach();
    } catch (const Error&) {
        // Nothing to tell anyone from a destructor; the engine frees the attachment.
        if (att_) att_->release();
        att_ = nullptr;
    }
}

IAttachment* Connection::handle() const {
    if (!att_) throw Error("Нет соединения с базой данных");
    return att_;
}

void Connection::open(const ConnectParams& p, bool create) {
    // A connection that is already attached is detached first. If that fails, the error propagates
    // and the new attach is not tried.
    if (att_) detach();
    guarded(
        [&](ThrowStatusWrapper& st) {
            Disposed dpb{util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0)};
            dpb.p->insertString(&st, isc_dpb_user_name, p.user.c_str());
            dpb.p->insertString(&st, isc_dpb_password, p.password.c_str());
            // The connection character set is UTF8, matching the UTF8 character sets that run()
            // declares for strings.
            dpb.p->insertString(&st, isc_dpb_lc_ctype, "UTF8");
            dpb.p->insertString(&st, isc_dpb_sql_role_name, p.role.c_str());
            dpb.p->insertInt(&st, isc_dpb_sql_dialect, 3);
            // Local paths are forced onto the embedded engine provider. The connect timeout
            // applies only to remote databases, and only when it is positive.
            if (isLocalDatabase(p.database)) dpb.p->insertString(&st, isc_dpb_config, "Providers=Engine12");
            else if (p.connectTimeout > 0) dpb.p->insertInt(&st, isc_dpb_connect_timeout, p.connectTimeout);
            if (create) {
                // Page size and default character set are set only when creating a database.
                dpb.p->insertInt(&st, isc_dpb_page_size, 16384);
                dpb.p->insertString(&st, isc_dpb_set_db_charset, "UTF8");
            }
            // The dispatcher is released when the lambda ends; the attachment it returned stays
            // with att_.
            Released<IProvider> prov{master()->getDispatcher()};
            const unsigned len = dpb.p->getBufferLength(&st);
            const unsigned char* buf = dpb.p->getBuffer(&st);
            att_ = create ? prov.p->createDatabase(&st, p.database.c_str(), len, buf)
                          : prov.p->attachDatabase(&st, p.database.c_str(), len, buf);
        },
        p.database, true);
    // Reached only after a successful attach, because guarded throws otherwise. The new generation
    // makes statements prepared on an older attachment re-prepare on their next run.
    params_ = p;
    lossesAtAttach_ = gLosses.load();
    ++generation_;
    // The hook runs after every successful attach or create, on this connection's thread.
    if (afterAttach()) afterAttach()();
}

std::function<void()>& afterAttach() {
    // Process-wide and empty by default. Whatever is assigned here applies to all later attaches
    // of every Connection.
    static std::function<void()> f;
    return f;
}

void Connection::attach(const ConnectParams& p) { open(p, false); }
void Connection::create(const ConnectParams& p) { open(p, true); }

void Connection::detach() {
    if (!att_) return;
    // att_ is cleared only when the detach succeeds. After a failure it stays, and the destructor
    // then releases it.
    guarded([&](ThrowStatusWrapper& st) { att_->detach(&st); }, params_.database);
    att_ = nullptr;  // a successful detach releases the interface
}

bool Connection::mayBeLost() const {
    // True only for a remote attachment when some connection in the process has seen a lost server
    // since this one was opened.
    return att_ && !isLocalDatabase(params_.database) && gLosses.load() != lossesAtAttach_;
}

void Connection::abandon() {
    if (!att_) return;
    IAttachment* a = att_;
    att_ = nullptr;
    // No call reaches the server; this only drops the local interface.
    a->release();  // the client frees its side; the server side died with the server
}

void Connection::dropDatabase() {
    guarded([&](ThrowStatusWrapper& st) { handle()->dropDatabase(&st); }, params_.database);
    // A successful drop ends the attachment, so att_ is cleared without a detach.
    att_ = nullptr;
}

void Connection::executeScript(std::string_view script) {
    for (const std::string& stmt : splitScript(script)) {
        std::string up = asciiUpper(stmt.substr(0, 12));
        // COMMIT statements in the script are skipped. Only the first 12 characters are
        // upper-cased for this test, which is enough for "COMMIT WORK".
        if (up == "COMMIT" || up.rfind("COMMIT WORK", 0) == 0) continue;  // each statement commits anyway
        // Each statement runs in its own write transaction and is committed before the next. When
        // one fails, the statements before it stay committed, the failing one is rolled back by
        // t's destructor, and the error carries the first 300 characters of its text.
        Transaction t(*this, tpbWrite());
        t.start();
        try {
            guarded(
                [&](ThrowStatusWrapper& st) {
                    handle()->execute(&st, t.handle(), 0, stmt.c_str(), 3, nullptr, nullptr, nullptr, nullptr);
                },
                params_.database);
        } catch (const Error& e) {
            throw Error(std::string(e.what()) + "\n" + stmt.substr(0, 300), e.gdsCode(), e.sqlCode());
        }
        t.commit();
    }
}

std::int64_t Connection::nextValue(std::string_view generator) {
    // The name is spliced into the SQL text, so only upper-case ASCII letters, digits, '_' and '$'
    // are accepted.
    for (char c : generator)
        if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' ||
              c == '$'))
            throw Error("Недопустимое имя генератора: " + std::string(generator));
    // A transaction of its own, committed before returning, so the caller's transactions are left
    // untouched.
    Transaction t(*this, tpbWrite());
    Statement s(t, "SELECT NEXT VALUE FOR " + std::string(generator) + " FROM RDB$DATABASE");
    s.execute();
    s.fetch();
    std::int64_t v = s.getInt("NEXT_VALUE");
    s.close();
    t.commit();
    return v;
}

// ---------------------------------------------------------------- Transactions

Tpb tpbRead() { return {isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait}; }
// Snapshot (concurrency) isolation with nowait: a row locked by another transaction fails at once
// with isc_lock_conflict, which raise turns into the "being changed by another user" message.
Tpb tpbWrite() { return {isc_tpb_write, isc_tpb_concurrency, isc_tpb_nowait}; }
// Writes under read-committed, record-version and nowait; tpbRead has the same visibility but is
// read-only.
Tpb tpbReport() { return {isc_tpb_write, isc_tpb_nowait, isc_tpb_read_committed, isc_tpb_rec_version}; }

// The transaction is not started here; start, or a Statement through startIfNeeded, does that.
Transaction::Transaction(Connection& c, Tpb params) : conn_(c), tpb_(std::move(params)) {}

Transaction::~Transaction() {
    if (!tra_) return;
    try {
        // A transaction still active at destruction is rolled back. If the server is unreachable,
        // the handle is only released.
        rollback();
    } catch (const Error&) {
        // Lost connection: the engine rolls the transaction back itself.
        if (tra_) tra_->release();
        tra_ = nullptr;
    }
}

ITransaction* Transaction::handle() const {
    if (!tra_) throw Error("Транзакция не активна");
    return tra_;
}

void Transaction::start() {
    if (tra_) throw Error("Транзакция уже активна");
    guarded(
        [&](ThrowStatusWrapper& st) {
            Disposed tpb{util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0)};
            for (unsigned char tag : tpb_) tpb.p->insertTag(&st, tag);
            tra_ = conn_.handle()->startTransaction(&st, tpb.p->getBufferLength(&st), tpb.p->getBuffer(&st));
        },
        conn_.params().database);
    // The new generation marks cursors opened in an earlier run of this object as gone (see
    // Statement::live).
    used_ = false;
    ++generation_;
}

void Transaction::renewIfUnused() {
    // Only a started transaction in which no statement has run is renewed, and it is committed
    // rather than rolled back. Under snapshot isolation the restart gives a current view.
    if (!tra_ || used_) return;
    commit();
    start();
}

void Transaction::commit() {
    guarded([&](ThrowStatusWrapper& st) { handle()->commit(&st); }, conn_.params().database);
    // tra_ is cleared only after a successful commit. After a failure the transaction stays
    // active, so rollback or the destructor can still end it.
    tra_ = nullptr;
}

void Transaction::commitRetaining() {
    // The handle and the generation stay the same, so cursors opened before the commit remain live
    // for Statement.
    guarded([&](ThrowStatusWrapper& st) { handle()->commitRetaining(&st); }, conn_.params().database);
}

void Transaction::rollback() {
    if (!tra_) return;
    ITransaction* t = tra_;
    try {
        // If the rollback fails, the handle is released and cleared before rethrowing, so the
        // object is inactive whether or not the rollback succeeded.
        guarded([&](ThrowStatusWrapper& st) { t->rollback(&st); }, conn_.params().database);
    } catch (const Error&) {
        t->release();
        tra_ = nullptr;
        throw;
    }
    tra_ = nullptr;
}

void Transaction::abandon() {
    if (!tra_) return;
    ITransaction* t = tra_;
    tra_ = nullptr;
    // Only the local interface is dropped; the server is not called.
    t->release();
}

WriteGuard::~WriteGuard() {
    // Rolls back only when done_ is unset and the transaction is still active.
    if (done_ || !t_.active()) return;
    try {
        t_.rollback();
    } catch (const Error&) {
        // Already unwinding from the real error; rollback released what it could.
    }
}

// ---------------------------------------------------------------- Blobs

std::string readBlob(Transaction& t, const void* blobId) {
    std::string out;
    guarded(
        [&](ThrowStatusWrapper& st) {
            ISC_QUAD id;
            // The caller passes the blob id as raw bytes, which may sit in a message buffer;
            // copying them into an ISC_QUAD avoids reading it in place.
            std::memcpy(&id, blobId, sizeof id);
            IBlob* blob = t.connection().handle()->openBlob(&st, t.handle(), &id, 0, nullptr);
            try {
                char buf[kSegment];
                for (;;) {
                    unsigned got = 0;
                    // A partial segment still delivers bytes in got and is appended like a full
                    // one; only RESULT_NO_DATA ends the loop.
                    int r = blob->getSegment(&st, kSegment, buf, &got);
                    if (r == IStatus::RESULT_NO_DATA) break;
                    out.append(buf, got);
                }
                // A successful close frees the blob. On an error the interface is released instead
                // and the error goes on to guarded.
                blob->close(&st);
            } catch (...) {
                blob->release();
                throw;
            }
        },
        t.connection().params().database);
    return out;
}

void writeBlob(Transaction& t, void* blobId, std::string_view data, bool text) {
    guarded(
        [&](ThrowStatusWrapper& st) {
            ISC_QUAD id{};
            // Text blobs are declared UTF-8 on both sides so the engine neither
            // converts nor mislabels them; binary blobs go as they are.
            const unsigned char bpbText[] = {isc_bpb_version1,
                                             isc_bpb_source_type,
                                             1,
                                             1,
                                             isc_bpb_target_type,
                                             1,
                                             1,
                                             isc_bpb_source_interp,
                                             1,
                                             kUtf8,
                                             isc_bpb_target_interp,
                                             1,
                                             kUtf8};
            IBlob* blob = t.connection().handle()->createBlob(&st, t.handle(), &id, text ? sizeof bpbText : 0,
                                                              text ? bpbText : nullptr);
            try {
                // The data goes in segments of at most kSegment bytes: 150000 bytes become 65535,
                // 65535 and 18930. Empty data writes no segment and leaves an empty blob.
                for (size_t pos = 0; pos < data.size(); pos += kSegment) {
                    size_t n = std::min<size_t>(kSegment, data.size() - pos);
                    blob->putSegment(&st, static_cast<unsigned>(n), data.data() + pos);
                }
                blob->close(&st);
            } catch (...) {
                blob->release();
                throw;
            }
            // The caller's id, usually a field in the input message, is filled only after the blob
            // closed without error.
            std::memcpy(blobId, &id, sizeof id);
        },
        t.connection().params().database);
}

// ---------------------------------------------------------------- Statements

Statement::Statement(Transaction& t) : tra_(t) {}
// Prepares at once, which also starts the transaction if needed.
Statement::Statement(Transaction& t, std::string_view sql) : tra_(t) { prepare(sql); }

Statement::~Statement() {
    try {
        // Errors from freeing are swallowed, so the destructor never throws.
        freeStatement();
    } catch (const Error&) {
        // Destructor: the engine frees the statement with its attachment.
    }
}

// Each pointer is cleared before its interface is released. names_ and params_ are left as they
// are; prepare reassigns them.
void Statement::freeStatement() {
    if (rs_) {
        IResultSet* r = rs_;
        rs_ = nullptr;
        // Released without a close call; see dropCursor for when the engine has already freed it.
        r->release();  // closing needs the transaction, which may be gone
    }
    if (inMeta_) inMeta_->release();
    if (outMeta_) outMeta_->release();
    inMeta_ = outMeta_ = nullptr;
    if (stmt_) {
        IStatement* s = stmt_;
        stmt_ = nullptr;
        s->release();
    }
    cols_.clear();
    haveRow_ = false;
    affected_ = 0;
    countKnown_ = true;
}

bool Statement::live() const {
    // A cursor is usable only when the attachment, the transaction run and the transaction's
    // activity are all unchanged. After commit and start, the transaction generation differs, so
    // fetch drops the old cursor and returns false.
    return attachment_ == tra_.connection().generation() && cursorTra_ == tra_.generation() && tra_.active();
}

void Statement::dropCursor() {
    IResultSet* r = rs_;
    rs_ = nullptr;
    haveRow_ = false;
    // No close call is sent to the engine, because the transaction or attachment that owned the
    // cursor has ended.
    r->release();  // the engine freed the cursor with its transaction or attachment
}

void Statement::prepare(std::string_view sql) {
    freeStatement();
    // translateNamedParams gives the engine's SQL together with a names list indexed by parameter
    // position.
    TranslatedSql t = translateNamedParams(sql);
    // The original text is kept so that run can prepare it again after a reattach.
    sql_ = std::string(sql);
    tra_.startIfNeeded();
    // Recording the generation lets run detect that the connection was reattached since this
    // prepare.
    attachment_ = tra_.connection().generation();
    guarded(
        [&](ThrowStatusWrapper& st) {
            stmt_ = tra_.connection().handle()->prepare(&st, tra_.handle(), 0, t.sql.c_str(), 3,
                                                        IStatement::PREPARE_PREFETCH_METADATA);
            type_ = stmt_->getType(&st);
            inMeta_ = stmt_->getInputMetadata(&st);
            outMeta_ = stmt_->getOutputMetadata(&st);
            const unsigned nin = inMeta_->getCount(&st);
            names_ = std::move(t.names);
            // The names list is cut or padded with empty names to the engine's parameter count,
            // and every value is reset to NULL.
            names_.resize(nin);
            params_.assign(nin, Value{});
            const unsigned nout = outMeta_->getCount(&st);
            cols_.resize(nout);
            for (unsigned i = 0; i < nout; ++i) {
                ColumnInfo& c = cols_[i];
                c.name = outMeta_->getAlias(&st, i);
                c.relation = outMeta_->getRelation(&st, i);
                c.field = outMeta_->getField(&st, i);
                c.scale = outMeta_->getScale(&st, i);
                c.kind = kindOf(outMeta_->getType(&st, i), outMeta_->getSubType(&st, i), c.scale);
                c.length = outMeta_->getLength(&st, i);
                c.nullable = outMeta_->isNullable(&st, i);
            }
            // The output buffer is sized once for the whole output message; every fetch and
            // singleton execute writes into it.
            outBuf_.assign(outMeta_->getMessageLength(&st), 0);
        },
        tra_.connection().params().database);
}

bool Statement::hasParam(std::string_view name) const {
    for (const auto& n : names_)
        if (n == name) return true;
    return false;
}

// A name used several times in the SQL sets every position it occupies. The result is how many
// positions were set, 0 when the name is unknown.
int Statement::trySetParam(std::string_view name, const Value& v) {
    int count = 0;
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) {
            params_[i] = v;
            ++count;
        }
    return count;
}

void Statement::setParam(std::string_view name, const Value& v) {
    if (trySetParam(name, v) == 0) throw Error("Параметр не найден: " + std::string(name));
}

void Statement::setParam(size_t index, const Value& v) {
    // A positional index bypasses names entirely and is bounded by the engine's parameter count.
    if (index >= params_.size()) throw Error("Номер параметра вне диапазона: " + std::to_string(index));
    params_[index] = v;
}

void Statement::clearParams() {
    for (auto& p : params_) p = Value{};
}

bool Statement::isSelect() const {
    return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

void Statement::execute() { run(false); }

bool Statement::executeRow() {
    // run(true) returns true only when a singleton select found more than one row. Otherwise
    // haveRow_ already says whether a row came back.
    if (!run(true)) return haveRow_;
    // More rows than one after all: the first of them, through a cursor.
    run(false);
    return fetch();
}

bool Statement::run(bool oneRow) {
    if (!stmt_) throw Error("Запрос не подготовлен");
    // An earlier cursor is closed before every run.
    close();
    // Values are carried over only when the new prepare has the same parameter count; otherwise
    // they stay NULL.
    if (attachment_ != tra_.connection().generation()) {
        // Prepared on an earlier attachment: the same text again, the values kept.
        std::vector<Value> keep = params_;
        prepare(sql_);
        if (keep.size() == params_.size()) params_ = std::move(keep);
    }
    tra_.startIfNeeded();
    // Marking the transaction used keeps renewIfUnused from committing under this statement.
    tra_.markUsed();
    bool many = false;
    guarded(
        [&](ThrowStatusWrapper& st) {
            Released<IMessageMetadata> meta;
            std::vector<unsigned char> in;
            const unsigned nin = static_cast<unsigned>(params_.size());
            if (nin > 0) {
                // A metadata builder based on the engine's input metadata; each non-null parameter
                // is re-typed to match its value, and the engine converts to the declared type.
                Released<IMetadataBuilder> b{inMeta_->getBuilder(&st)};
                std::vector<bool> blobParam(nin);
                // A blob's content that goes in the message as a string: the
                // engine makes the blob itself, which spares the two round
                // trips of creating and closing it here.
                std::vector<std::optional<std::string>> blobInline(nin);
                for (unsigned i = 0; i < nin; ++i) {
                    const Value& v = params_[i];
                    const unsigned orig = baseType(inMeta_->getType(&st, i));
                    blobParam[i] = orig == SQL_BLOB && !vx::db::isNull(v);
                    // Subtype and scale are zeroed for every re-typed parameter; a character set
                    // is set only when given.
                    auto set = [&](unsigned type, unsigned len, unsigned cs = 0) {
                        b.p->setType(&st, i, type);
                        b.p->setSubType(&st, i, 0);
                        b.p->setScale(&st, i, 0);
                        b.p->setLength(&st, i, len);
                        if (cs) b.p->setCharSet(&st, i, cs);
                    };
                    if (blobParam[i]) {
                        const bool text = inMeta_->getSubType(&st, i) == 1;
                        std::string data = blobContent(v);
                        // A blob value up to kMaxString bytes goes inline as a VARYING, text or
                        // octets by subtype. A longer one keeps blobParam and is written as a real
                        // blob below.
                        if (data.size() <= kMaxString) {
                            set(SQL_VARYING, static_cast<unsigned>(std::max<size_t>(data.size(), 1)),
                                text ? kUtf8 : kOctets);
                            blobInline[i] = std::move(data);
                            blobParam[i] = false;
                        }
                        continue;
                    }
                    // A NULL keeps the engine's declared type; only its null indicator is set
                    // later.
                    if (vx::db::isNull(v)) continue;  // engine's own type
                    if (auto* s = std::get_if<std::string>(&v))
                        set(SQL_VARYING, static_cast<unsigned>(std::max<size_t>(s->size(), 1)), kUtf8);
                    else if (auto* by = std::get_if<Bytes>(&v))
                        set(SQL_VARYING, static_cast<unsigned>(std::max<size_t>(by->data.size(), 1)), kOctets);
                    else if (std::holds_alternative<std::int64_t>(v)) set(SQL_INT64, 8);
                    else if (std::holds_alternative<bool>(v)) set(SQL_BOOLEAN, 1);
                    else if (std::holds_alternative<double>(v)) set(SQL_DOUBLE, 8);
                    else if (std::holds_alternative<Date>(v)) set(SQL_TYPE_DATE, 4);
                    else if (std::holds_alternative<Time>(v)) set(SQL_TYPE_TIME, 4);
                    else if (std::holds_alternative<Timestamp>(v)) set(SQL_TIMESTAMP, 8);
                }
                meta.p = b.p->getMetadata(&st);
                // The buffer is zero-filled, so any bytes not written below stay zero.
                in.assign(meta.p->getMessageLength(&st), 0);
                for (unsigned i = 0; i < nin; ++i) {
                    const Value& v = params_[i];
                    unsigned char* field = in.data() + meta.p->getOffset(&st, i);
                    auto* nullInd = reinterpret_cast<short*>(in.data() + meta.p->getNullOffset(&st, i));
                    *nullInd = vx::db::isNull(v) ? -1 : 0;
                    if (vx::db::isNull(v)) continue;
                    if (blobInline[i]) {
                        const std::string& data = *blobInline[i];
                        // A VARYING field is a two-byte length followed by that many bytes.
                        auto len = static_cast<unsigned short>(data.size());
                        std::memcpy(field, &len, 2);
                        std::memcpy(field + 2, data.data(), data.size());
                    } else if (blobParam[i]) {
                        // The blob is created in this transaction, and its id is written straight
                        // into the parameter's field.
                        writeBlob(tra_, field, blobContent(v), inMeta_->getSubType(&st, i) == 1);
                    } else if (auto* s = std::get_if<std::string>(&v)) {
                        auto len = static_cast<unsigned short>(s->size());
                        // Strings longer than kMaxString are refused.
                        if (s->size() > kMaxString) throw Error("Строковое значение слишком длинное");
                        std::memcpy(field, &len, 2);
                        std::memcpy(field + 2, s->data(), s->size());
                    } else if (auto* by = std::get_if<Bytes>(&v)) {
                        if (by->data.size() > kMaxString) throw Error("Двоичное значение слишком длинное");
                        auto len = static_cast<unsigned short>(by->data.size());
                        std::memcpy(field, &len, 2);
                        std::memcpy(field + 2, by->data.data(), by->data.size());
                    } else if (auto* iv = std::get_if<std::int64_t>(&v)) {
                        std::memcpy(field, iv, 8);
                    } else if (auto* bv = std::get_if<bool>(&v)) {
                        *field = *bv ? 1 : 0;
                    } else if (auto* dv = std::get_if<double>(&v)) {
                        std::memcpy(field, dv, 8);
                    } else if (auto* d = std::get_if<Date>(&v)) {
                        // Dates and times are encoded by the client's util interface into the
                        // engine's format.
                        ISC_DATE x = util()->encodeDate(d->year, d->month, d->day);
                        std::memcpy(field, &x, 4);
                    } else if (auto* tm = std::get_if<Time>(&v)) {
                        ISC_TIME x = util()->encodeTime(tm->hour, tm->minute, tm->second, tm->fraction);
                        std::memcpy(field, &x, 4);
                    } else if (auto* ts = std::get_if<Timestamp>(&v)) {
                        ISC_TIMESTAMP x;
                        x.timestamp_date = util()->encodeDate(ts->date.year, ts->date.month, ts->date.day);
                        x.timestamp_time =
                            util()->encodeTime(ts->time.hour, ts->time.minute, ts->time.second, ts->time.fraction);
                        std::memcpy(field, &x, 8);
                    }
                }
            }
            // With no parameters the engine's own input metadata and a null buffer are passed.
            IMessageMetadata* im = meta.p ? meta.p : inMeta_;
            void* inBuf = in.empty() ? nullptr : in.data();
            haveRow_ = false;
            affected_ = 0;
            countKnown_ = true;
            if (isSelect() && oneRow) {
                // A singleton select: the row comes back with the answer to the run.
                try {
                    // A singleton select returns its row straight into outBuf_ with no cursor.
                    stmt_->execute(&st, tra_.handle(), im, inBuf, outMeta_, outBuf_.data());
                    haveRow_ = true;
                } catch (const FbException& e) {
                    // Slot 1 of the status vector holds the engine code. More than one row sets
                    // many; end-of-stream means no row; any other code propagates.
                    const intptr_t code = e.getStatus()->getErrors()[1];
                    if (code == isc_sing_select_err) many = true;
                    else if (code != isc_stream_eof) throw;  // else no row
                }
            } else if (isSelect()) {
                rs_ = stmt_->openCursor(&st, tra_.handle(), im, inBuf, outMeta_, 0);
                // The transaction generation at opening is recorded so that live() can tell a
                // cursor from an earlier run.
                cursorTra_ = tra_.generation();
            } else {
                // A non-select statement with outputs, such as a procedure call or a RETURNING
                // clause, leaves its single row in outBuf_. The affected count is left for
                // rowsAffected to fetch on demand.
                const bool outputs = !cols_.empty();
                stmt_->execute(&st, tra_.handle(), im, inBuf, outputs ? outMeta_ : nullptr,
                               outputs ? outBuf_.data() : nullptr);
                haveRow_ = outputs;
                countKnown_ = false;
            }
        },
        tra_.connection().params().database);
    return many;
}

// The count is fetched from the engine only on first request after a non-select execute. Selects
// and freshly prepared statements report 0.
std::uint64_t Statement::rowsAffected() const {
    if (!countKnown_) {
        affected_ = guarded([&](ThrowStatusWrapper& st) { return stmt_->getAffectedRecords(&st); },
                            tra_.connection().params().database);
        countKnown_ = true;
    }
    return affected_;
}

bool Statement::fetch() {
    if (!rs_) return false;
    // A cursor whose transaction or attachment has ended is dropped, and fetch reports no more
    // rows.
    if (!live()) {
        dropCursor();
        return false;
    }
    int r = guarded([&](ThrowStatusWrapper& st) { return rs_->fetchNext(&st, outBuf_.data()); },
                    tra_.connection().params().database);
    if (r == IStatus::RESULT_OK) {
        haveRow_ = true;
        return true;
    }
    haveRow_ = false;
    // Reaching the end closes the cursor, so later fetches return false at once.
    close();
    return false;
}

void Statement::close() {
    if (!rs_) return;
    // A stale cursor is only released, never closed through the engine.
    if (!live()) {
        dropCursor();
        return;
    }
    IResultSet* r = rs_;
    rs_ = nullptr;
    try {
        // On a failed close the interface is still released before the error propagates; rs_ is
        // already cleared either way.
        guarded([&](ThrowStatusWrapper& st) { r->close(&st); }, tra_.connection().params().database);
    } catch (const Error&) {
        r->release();
        throw;
    }
}

int Statement::columnIndex(std::string_view name) const {
    // Names compare case-insensitively in ASCII; the first matching column wins, and -1 means
    // none.
    for (size_t i = 0; i < cols_.size(); ++i)
        if (asciiUpper(cols_[i].name) == asciiUpper(name)) return static_cast<int>(i);
    return -1;
}

int Statement::indexOf(std::string_view name) const {
    int i = columnIndex(name);
    if (i < 0) throw Error("Поле не найдено: " + std::string(name));
    return i;
}

bool Statement::isNull(int i) const {
    // Requires a current row from a fetch, a singleton execute or a non-select with outputs.
    if (!haveRow_) throw Error("Нет текущей записи");
    return guarded(
        [&](ThrowStatusWrapper& st) {
            short ind;
            std::memcpy(&ind, outBuf_.data() + outMeta_->getNullOffset(&st, static_cast<unsigned>(i)), 2);
            return ind != 0;
        },
        tra_.connection().params().database);
}

Value Statement::value(int i) const {
    if (i < 0 || i >= columnCount()) throw Error("Номер поля вне диапазона: " + std::to_string(i));
    if (isNull(i)) return Value{};
    ISC_QUAD blob{};
    bool isBlob = false, textBlob = false;
    Value v = guarded(
        [&](ThrowStatusWrapper& st) -> Value {
            const unsigned u = static_cast<unsigned>(i);
            const unsigned char* f = outBuf_.data() + outMeta_->getOffset(&st, u);
            const int scale = outMeta_->getScale(&st, u);
            switch (baseType(outMeta_->getType(&st, u))) {
            case SQL_TEXT: {
                std::string s(reinterpret_cast<const char*>(f), outMeta_->getLength(&st, u));
                // CHAR padding is trimmed from the right. An all-space value gives npos+1, which
                // is 0, so the whole string is erased.
                s.erase(s.find_last_not_of(' ') + 1);
                return s;
            }
            case SQL_VARYING: {
                unsigned short len;
                std::memcpy(&len, f, 2);
                return std::string(reinterpret_cast<const char*>(f + 2), len);
            }
            case SQL_SHORT: {
                short x;
                std::memcpy(&x, f, 2);
                // Scaled integers become doubles through scaled(); plain integers widen to int64.
                return scale ? Value{scaled(x, scale)} : Value{std::int64_t{x}};
            }
            case SQL_LONG: {
                ISC_LONG x;
                std::memcpy(&x, f, 4);
                return scale ? Value{scaled(x, scale)} : Value{std::int64_t{x}};
            }
            case SQL_INT64: {
                ISC_INT64 x;
                std::memcpy(&x, f, 8);
                return scale ? Value{scaled(x, scale)} : Value{std::int64_t{x}};
            }
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, f, 4);
                return double{x};
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, f, 8);
                return x;
            }
            case SQL_BOOLEAN: return *f != 0;
            case SQL_TYPE_DATE: {
                ISC_DATE x;
                std::memcpy(&x, f, 4);
                unsigned y, m, d;
                util()->decodeDate(x, &y, &m, &d);
                return Date{int(y), int(m), int(d)};
            }
            case SQL_TYPE_TIME: {
                ISC_TIME x;
                std::memcpy(&x, f, 4);
                unsigned h, mi, s, fr;
                util()->decodeTime(x, &h, &mi, &s, &fr);
                return Time{int(h), int(mi), int(s), int(fr)};
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP x;
                std::memcpy(&x, f, 8);
                unsigned y, m, d, h, mi, s, fr;
                util()->decodeDate(x.timestamp_date, &y, &m, &d);
                util()->decodeTime(x.timestamp_time, &h, &mi, &s, &fr);
                return Timestamp{{int(y), int(m), int(d)}, {int(h), int(mi), int(s), int(fr)}};
            }
            // Only the blob id is taken here; the blob is read after the lambda, because readBlob
            // runs its own guarded call.
            case SQL_BLOB:
                std::memcpy(&blob, f, sizeof blob);
                isBlob = true;
                textBlob = outMeta_->getSubType(&st, u) == 1;
                return Value{};
            default: throw Error("Неподдерживаемый тип поля " + cols_[static_cast<size_t>(i)].name);
            }
        },
        tra_.connection().params().database);
    if (isBlob) {
        std::string data = readBlob(tra_, &blob);
        // Text blobs come back as strings, all other subtypes as Bytes.
        if (textBlob) return data;
        return Bytes{std::move(data)};
    }
    return v;
}

bool Statement::blobId(int i, unsigned char out[8]) const {
    // False for an index out of range, for NULL, and, below, for a column that is not a blob.
    if (i < 0 || i >= columnCount() || isNull(i)) return false;
    return guarded(
        [&](ThrowStatusWrapper& st) {
            const unsigned u = static_cast<unsigned>(i);
            if (baseType(outMeta_->getType(&st, u)) != SQL_BLOB) return false;
            std::memcpy(out, outBuf_.data() + outMeta_->getOffset(&st, u), sizeof(ISC_QUAD));
            return true;
        },
        tra_.connection().params().database);
}

std::int64_t Statement::getInt(std::string_view name) const {
    Value v = value(name);
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    // A double is truncated toward zero and a bool gives 0 or 1. A string is parsed with stoll, so
    // "12abc" gives 12 and "abc" raises Error.
    if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* s = std::get_if<std::string>(&v)) {
        try {
            return std::stoll(*s);
        } catch (const std::exception&) {
            throw Error("Значение поля " + std::string(name) + " не является целым числом: " + *s);
        }
    }
    // NULL reads as 0.
    if (vx::db::isNull(v)) return 0;
    throw Error("Значение поля " + std::string(name) + " не является целым числом");
}

double Statement::getDouble(std::string_view name) const {
    Value v = value(name);
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    // NULL reads as 0. Strings, dates and other types are refused.
    if (vx::db::isNull(v)) return 0;
    throw Error("Значение поля " + std::string(name) + " не является числом");
}

std::string Statement::getString(std::string_view name) const {
    Value v = value(name);
    // Bytes come back as raw content; every other type goes through toDisplayString.
    if (auto* b = std::get_if<Bytes>(&v)) return b->data;
    return toDisplayString(v);
}

Timestamp Statement::getTimestamp(std::string_view name) const {
    Value v = value(name);
    if (auto* t = std::get_if<Timestamp>(&v)) return *t;
    // A plain Date becomes a Timestamp with a default Time. NULL gives a default Timestamp.
    if (auto* d = std::get_if<Date>(&v)) return Timestamp{*d, {}};
    if (vx::db::isNull(v)) return {};
    throw Error("Значение поля " + std::string(name) + " не является датой");
}

// Built on getTimestamp, so both DATE and TIMESTAMP columns are accepted.
Date Statement::getDate(std::string_view name) const { return getTimestamp(name).date; }

Bytes Statement::getBytes(std::string_view name) const {
    Value v = value(name);
    if (auto* b = std::get_if<Bytes>(&v)) return *b;
    // A string is copied into Bytes; NULL and every other type give empty Bytes.
    if (auto* s = std::get_if<std::string>(&v)) return Bytes{*s};
    return {};
}

}  // namespace vx::db
