/*
 * Gives the tests their databases: either files in a private temporary folder, made on first use
 * with the embedded engine prepared in it and removed at exit, or, when VX_TEST_SERVER_FILE names
 * a file, files under the server prefix on its first line. FreshDb creates such a file and drops
 * it when destroyed, and exec and scalar each run one statement in a transaction of their own.
 * DataModuleTest makes one database per test, named after the test, and binds the data module to
 * its connection and to a read and a write transaction.
 */
#include "dbtest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vx::db;

namespace vxtest {

const fs::path& testRoot() {
    static const fs::path root = [] {
        std::string tmpl = (fs::temp_directory_path() / "vxdb-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, through the string's own buffer; without the
        // folder no test can run, so failure aborts.
        if (!mkdtemp(tmpl.data())) std::abort();
        fs::path r = tmpl;
        prepareEmbeddedEngine((r / "VornexDoc" / "BASEVORNEX.FDB").string());
        // Registered while `root` is still being made, so this runs after it is
        // gone: the handler keeps a copy of its own that is never destroyed.
        static const fs::path* const doomed = new fs::path(r);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*doomed, ec);
        });
        return r;
    }();
    return root;
}

ConnectParams paramsFor(const std::string& file) { return ConnectParams{file, "SYSDBA", "quillbark", {}}; }

const std::string& serverPrefix() {
    static const std::string prefix = [] {
        const char* file = std::getenv("VX_TEST_SERVER_FILE");
        // An unset or empty variable gives the empty prefix, which selects the embedded engine.
        if (!file || !*file) return std::string();
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        if (line.empty()) {
            // Never fall back to the embedded engine in a run meant for the server.
            std::fprintf(stderr, "no server address in %s\n", file);
            std::abort();
        }
        return line;
    }();
    return prefix;
}

namespace {
std::string freshPath(const std::string& name) {
    if (serverPrefix().empty()) return (testRoot() / "VornexDoc" / (name + ".fdb")).string();
    // Suites run side by side on one server: the process id keeps their files apart.
    return serverPrefix() + name + "-" + std::to_string(getpid()) + ".fdb";
}
}  // namespace

FreshDb::FreshDb(const std::string& name) : path(freshPath(name)) {
    if (serverPrefix().empty()) {
        std::error_code ec;
        // Clears a file of the same name left from before; the error code absorbs a missing file.
        fs::remove(path, ec);
    }
    createNewDatabase(conn, paramsFor(path));
}

FreshDb::~FreshDb() {
    try {
        // A failed drop is reported as a test failure instead of thrown, since this runs in a
        // destructor.
        conn.dropDatabase();
    } catch (const Error& e) { ADD_FAILURE() << "drop failed: " << e.what(); }
}

void exec(Connection& c, const std::string& sql, std::initializer_list<std::pair<const char*, Value>> params) {
    Transaction t(c, tpbWrite());
    WriteGuard g(t);
    Statement s(t, sql);
    for (auto& [n, v] : params) s.setParam(n, v);
    s.execute();
    g.commit();
}

Value scalar(Connection& c, const std::string& sql, std::initializer_list<std::pair<const char*, Value>> params) {
    Transaction t(c, tpbRead());
    Statement s(t, sql);
    for (auto& [n, v] : params) s.setParam(n, v);
    s.execute();
    // No row gives an empty Value, the NULL the header promises.
    Value v = s.fetch() ? s.value(0) : Value{};
    s.close();
    t.commit();
    return v;
}

void DataModuleTest::SetUp() {
    db_ = std::make_unique<FreshDb>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    trRead_ = std::make_unique<Transaction>(db_->conn, tpbRead());
    trWrite_ = std::make_unique<Transaction>(db_->conn, tpbWrite());
    trRead_->start();
    dm_ = std::make_unique<vx::data::TDM>(db_->conn, *trRead_, *trWrite_);
}

void DataModuleTest::TearDown() {
    // The module holds the transactions and the connection, and the transactions hold the
    // connection, so each goes before what it uses.
    dm_.reset();
    trRead_.reset();
    trWrite_.reset();
    db_.reset();
}

}  // namespace vxtest
