// The client layer against the real embedded engine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <iterator>

#include "dbtest.h"

using namespace vx::db;
using vxtest::exec;
using vxtest::scalar;

namespace {

// One database serves the whole suite, so rows stay between tests; each test keeps to keys of its
// own range (1, 10, 100, 200, 300, 400, 500, 600, 700) to stay clear of the others.
class Client : public ::testing::Test {
protected:
    // Runs once before the first test; the database is held through a static pointer so it
    // outlives each test, and it is dropped in TearDownTestSuite.
    static void SetUpTestSuite() {
        db_ = new vxtest::FreshDb("client");
        db_->conn.executeScript(
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, I BIGINT, S VARCHAR(40), D DATE, TS TIMESTAMP, "
            "N NUMERIC(15,2), B BOOLEAN, TX BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY, C CHAR(5));");
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    Connection& c() { return db_->conn; }
    static vxtest::FreshDb* db_;
};
vxtest::FreshDb* Client::db_ = nullptr;

}  // namespace

TEST_F(Client, TypedValuesRoundTrip) {
    std::string big;  // several segments: the engine takes at most 65,535 bytes at a time
    // 200,000 bytes is more than three segments of 65,535 (196,605), so the blob goes in as four;
    // i * 7 cut to a char cycles through every byte value, zero included.
    for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>(i * 7));
    std::string text;
    // Each repeat is 20 bytes of UTF-8 (nine two-byte letters and two spaces), so the text is
    // 180,000 bytes and also spans several segments.
    for (int i = 0; i < 9000; ++i) text += "Қазақ тілі ";
    const Timestamp ts{{2026, 12, 12}, {23, 59, 58, 1234}};
    exec(c(), "INSERT INTO T (ID, I, S, D, TS, N, B, TX, BIN, C) VALUES (:ID, :I, :S, :D, :TS, :N, :B, :TX, :BIN, :C)",
         {{"ID", std::int64_t{1}},
          {"I", std::int64_t{-9000000000LL}},
          {"S", std::string("Әлия «№5»")},
          {"D", Date{1999, 2, 28}},
          {"TS", ts},
          {"N", 12.34},
          {"B", true},
          {"TX", text},
          {"BIN", Bytes{big}},
          {"C", std::string("ab")}});
    // Value{} binds NULL, which gives row 2 for the null checks below.
    exec(c(), "INSERT INTO T (ID, S, TX) VALUES (:ID, :S, :TX)",
         {{"ID", std::int64_t{2}}, {"S", Value{}}, {"TX", Value{}}});

    Transaction t(c(), tpbRead());
    Statement s(t, "SELECT * FROM T WHERE ID = :ID");
    s.setParam("ID", std::int64_t{1});
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getInt("I"), -9000000000LL);
    EXPECT_EQ(s.getString("S"), "Әлия «№5»");
    EXPECT_EQ(s.getDate("D"), (Date{1999, 2, 28}));
    EXPECT_EQ(s.getTimestamp("TS"), ts);
    EXPECT_DOUBLE_EQ(s.getDouble("N"), 12.34);
    EXPECT_EQ(s.value("B"), Value{true});
    EXPECT_EQ(s.value("TX"), Value{text});
    EXPECT_EQ(s.getBytes("BIN").data, big);
    // C is CHAR(5), so the engine pads "ab"; the check expects that padding not to come back.
    EXPECT_EQ(s.getString("C"), "ab");
    EXPECT_EQ(s.column(s.columnIndex("TX")).kind, ColumnKind::TextBlob);
    // Looked up as "bin": the check expects column names to match regardless of case.
    EXPECT_EQ(s.column(s.columnIndex("bin")).kind, ColumnKind::BinaryBlob);
    EXPECT_FALSE(s.fetch());

    s.setParam("ID", std::int64_t{2});
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_TRUE(s.isNull("S"));
    EXPECT_TRUE(s.isNull("TX"));
    EXPECT_EQ(s.getString("S"), "");
    EXPECT_THROW(s.value("NO_SUCH_COLUMN"), Error);
    s.close();
    // After close, setParam with an unknown name throws, while trySetParam reports 0 and does not
    // throw.
    EXPECT_THROW(s.setParam("NOPE", std::int64_t{1}), Error);
    EXPECT_EQ(s.trySetParam("NOPE", std::int64_t{1}), 0);
}

TEST_F(Client, EngineErrorsCarryTheEngineText) {
    Transaction t(c(), tpbRead());
    try {
        // The error comes from preparing the statement, so the Statement constructor throws and
        // the FAIL is never reached.
        Statement s(t, "SELECT * FROM NO_SUCH_TABLE");
        FAIL() << "prepared a statement over a missing table";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Table unknown"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    }
    exec(c(), "INSERT INTO T (ID) VALUES (10)");
    try {
        // Key 10 was committed by the line before, so this insert breaks the primary key.
        exec(c(), "INSERT INTO T (ID) VALUES (10)");
        FAIL() << "duplicate key accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("PRIMARY or UNIQUE KEY"), std::string::npos) << e.what();
        // Besides the text, the Error carries a nonzero numeric code.
        EXPECT_NE(e.gdsCode(), 0);
    }
}

TEST_F(Client, ExecuteProcedureReturnsItsOutputs) {
    // SET TERM switches the terminator to ^ so that the ; inside the body does not end the
    // statement early, then switches it back.
    c().executeScript(
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE SQUARE_OF (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = :X * :X; END^\n"
        "SET TERM ; ^\n");
    Transaction t(c(), tpbWrite());
    Statement s(t, "EXECUTE PROCEDURE SQUARE_OF(:X)");
    s.setParam("X", std::int64_t{12});
    s.execute();
    // The outputs can be read right after execute, with no fetch: 12 squared gives 144.
    EXPECT_EQ(s.getInt("Y"), 144);
    t.commit();
}

TEST_F(Client, ReadCommittedReadSeesWhatTheWriteTransactionCommitted) {
    // Both transactions share one connection; the read one is started now and stays open across
    // the write's commit.
    Transaction trRead(c(), tpbRead()), trWrite(c(), tpbWrite());
    trRead.start();
    Statement count(trRead, "SELECT COUNT(*) FROM T WHERE ID >= 100");
    count.execute();
    ASSERT_TRUE(count.fetch());
    const auto before = count.getInt("COUNT");
    count.close();

    Statement ins(trWrite, "INSERT INTO T (ID, S) VALUES (:ID, 'x')");
    ins.setParam("ID", std::int64_t{100});
    ins.execute();
    EXPECT_EQ(ins.rowsAffected(), 1u);
    trWrite.commit();

    // With no commit or restart in between, the count is one higher, so this read transaction sees
    // rows committed after it began.
    count.execute();  // same read transaction, re-queried
    ASSERT_TRUE(count.fetch());
    EXPECT_EQ(count.getInt("COUNT"), before + 1);
    count.close();
}

TEST_F(Client, NowaitConflictFailsAtOnceAndLosesNothingCommitted) {
    exec(c(), "INSERT INTO T (ID, S) VALUES (200, 'start')");
    Connection other;
    other.attach(vxtest::paramsFor(db_->path));

    Transaction first(c(), tpbWrite()), second(other, tpbWrite());
    Statement u1(first, "UPDATE T SET S = :S WHERE ID = 200");
    u1.setParam("S", std::string("first"));
    u1.execute();

    Statement u2(second, "UPDATE T SET S = :S WHERE ID = 200");
    u2.setParam("S", std::string("second"));
    try {
        // first holds its update of row 200 uncommitted, so this update is refused at once instead
        // of waiting.
        u2.execute();
        FAIL() << "the second writer was not refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"), std::string::npos) << e.what();
    }
    // Rolling back the refused transaction before committing the first leaves 'first' as the value
    // the other connection reads.
    second.rollback();
    first.commit();
    EXPECT_EQ(scalar(other, "SELECT S FROM T WHERE ID = 200"), Value{"first"});
}

TEST_F(Client, WriteGuardRollsBackUnlessCommitted) {
    Transaction t(c(), tpbWrite());
    try {
        WriteGuard g(t);
        Statement s(t, "INSERT INTO T (ID) VALUES (300)");
        s.execute();
        // The exception leaves the block with nothing committed, so the guard's destruction has to
        // roll back t.
        throw std::runtime_error("user action failed");
    } catch (const std::runtime_error&) {}
    EXPECT_FALSE(t.active());
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM T WHERE ID = 300"), Value{std::int64_t{0}});
}

TEST_F(Client, CommitRetainingKeepsTheTransactionOpen) {
    Transaction t(c(), tpbWrite());
    t.start();
    Statement s(t, "INSERT INTO T (ID) VALUES (:ID)");
    s.setParam("ID", std::int64_t{400});
    s.execute();
    // Row 400 is committed here and t stays open; the rollback below undoes only 401, so the count
    // is 1.
    t.commitRetaining();
    EXPECT_TRUE(t.active());
    s.setParam("ID", std::int64_t{401});
    s.execute();
    t.rollback();
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM T WHERE ID IN (400, 401)"), Value{std::int64_t{1}});
}

TEST_F(Client, GeneratorsAdvanceByOne) {
    for (const char* g : {"GEN_REF_DOC_TYPE", "GEN_REF_DOC", "REF_FIELD", "GEN_REF_DOC_FIELD", "GEN_TBL_DOC",
                          "GEN_TBL_DOC_FIELD", "GEN_ATT"}) {
        // Each name is read twice, and the second value must be the first plus one.
        auto a = c().nextValue(g);
        EXPECT_EQ(c().nextValue(g), a + 1) << g;
    }
    // Both a name carrying SQL and a name with no generator behind it throw.
    EXPECT_THROW(c().nextValue("X; DROP TABLE T"), Error);
    EXPECT_THROW(c().nextValue("NO_SUCH_GEN"), Error);
}

TEST(Engine, TheEmbeddedEngineHasItsModulesAndMessagesBesideOurConfiguration) {
    // The text goes through WIN1251 and back to UTF-8, and it comes back equal only if the engine
    // can do that conversion.
    vxtest::FreshDb db("intl");
    // Character sets other than UTF-8 live in the international module.
    EXPECT_EQ(std::get<std::string>(vxtest::scalar(
                  db.conn,
                  "SELECT CAST(CAST('Жара' AS VARCHAR(10) CHARACTER SET WIN1251) AS VARCHAR(10)) FROM RDB$DATABASE")),
              "Жара");
    // The engine's files sit under the process's test folder: its configuration must choose
    // SuperClassic, and its message file must exist.
    const auto root = vxtest::testRoot() / "VornexDoc" / "engine";
    std::ifstream conf(root / "firebird.conf");
    std::string text((std::istreambuf_iterator<char>(conf)), {});
    EXPECT_NE(text.find("ServerMode = SuperClassic"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root / "firebird.msg"));
}

namespace {
// A server that takes connections (the system completes them) and never says a word.
class SilentServer {
public:
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in a is left at 0, so bind takes any free loopback port and getsockname reads
        // back the one chosen.
        socklen_t len = sizeof a;
        // With a backlog of 16, the system completes the handshake for a waiting client even
        // though accept is never called, so the client gets a connection that never replies.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
}  // namespace

// Not the engine's three minutes: the time set, then the address in words.
TEST(Connect, ASilentServerIsGivenUpOnAfterTheTimeSetAndNamed) {
    SilentServer silent;
    const std::string db = "127.0.0.1/" + std::to_string(silent.port()) + ":/srv/vornexdoc/team.fdb";
    Connection c;
    try {
        // The last field, 1, is the time set for connecting, so the attach gives up after it
        // rather than after the engine's three minutes.
        c.attach(ConnectParams{db, "SYSDBA", "quillbark", {}, 1});
        ADD_FAILURE() << "attached to a server that never answered";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(connectionLost(e)) << text;
        // rfind from position 0 can match only at the start, so this checks that the text begins
        // with the message naming db.
        EXPECT_EQ(text.rfind("Сервер базы данных «" + db + "» не отвечает или недоступен.\nПодробности: ", 0), 0u)
            << text;
    }
    EXPECT_FALSE(c.connected());
}

TEST_F(Client, TheAffectedCountIsTheLastRunsUntilTheStatementRunsAgain) {
    exec(c(), "INSERT INTO T (ID, S) VALUES (500, 'a')");
    exec(c(), "INSERT INTO T (ID, S) VALUES (501, 'a')");
    exec(c(), "INSERT INTO T (ID, S) VALUES (502, 'a')");
    Transaction t(c(), tpbWrite());
    Statement three(t, "UPDATE T SET S = 'b' WHERE ID BETWEEN 500 AND 502");
    Statement one(t, "UPDATE T SET S = 'c' WHERE ID = :ID");
    Statement none(t, "DELETE FROM T WHERE ID = 599");
    Statement read(t, "SELECT ID FROM T WHERE ID >= 500");
    // three sets 500 to 502 to 'b'; one then sets 501 to 'c' and next, with 599, matches nothing.
    three.execute();
    one.setParam("ID", std::int64_t{501});
    one.execute();
    EXPECT_EQ(one.rowsAffected(), 1u);
    one.setParam("ID", std::int64_t{599});
    one.execute();  // its earlier count is not given again
    none.execute();
    read.execute();
    while (read.fetch()) {}
    t.commit();
    // Asked first after other statements ran and the transaction ended.
    EXPECT_EQ(three.rowsAffected(), 3u);
    // Each count belongs to the statement's last run: one's run with 599 found no row, so 0, not
    // the 1 of its first run; a SELECT reports 0.
    EXPECT_EQ(one.rowsAffected(), 0u);
    EXPECT_EQ(none.rowsAffected(), 0u);
    EXPECT_EQ(read.rowsAffected(), 0u);
    // 501 was set to 'c' after all three were set to 'b', which leaves 500 and 502: 2.
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM T WHERE ID BETWEEN 500 AND 502 AND S = 'b'"), Value{std::int64_t{2}});
}

TEST_F(Client, BlobValuesOfEveryLengthAndKindReadBackAsWritten) {
    std::string cyrillic;  // two bytes a letter, up to the longest string a message carries
    while (cyrillic.size() + 2 <= 32765) cyrillic += "Ә";
    // The loop stops once two more bytes would pass 32,765, so cyrillic ends at 32,764 bytes,
    // 16,382 letters.
    const struct {
        const char* what;
        std::string text;
        std::string bytes;
    } cases[] = {
        {"empty", "", ""},
        {"short", "Нұр-Сұлтан «№5»", std::string("\0\x01\xFF\0", 4)},
        {"the longest string", std::string(32765, 'x'), std::string(32765, '\xFE')},
        {"one byte past it", std::string(32766, 'y'), std::string(32766, '\0')},
        {"letters up to it", cyrillic, cyrillic},
    };
    std::int64_t id = 600;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case takes the next key from 600 and is read back at once; an empty string must
        // come back empty, not NULL.
        exec(c(), "INSERT INTO T (ID, TX, BIN) VALUES (:ID, :TX, :BIN)",
             {{"ID", id}, {"TX", k.text}, {"BIN", Bytes{k.bytes}}});
        Transaction t(c(), tpbRead());
        Statement s(t, "SELECT TX, BIN FROM T WHERE ID = :ID");
        s.setParam("ID", id);
        s.execute();
        ASSERT_TRUE(s.fetch());
        EXPECT_FALSE(s.isNull("TX"));
        EXPECT_FALSE(s.isNull("BIN"));
        EXPECT_EQ(s.getString("TX"), k.text);
        EXPECT_EQ(s.getBytes("BIN").data, k.bytes);
        s.close();
        ++id;
    }
    // A blob parameter inside an expression, not only a column's new value.
    for (const std::string& text : {std::string("|7|12|"), std::string(40000, '|') + "12|"}) {
        Transaction t(c(), tpbRead());
        // The second text is 40,003 bytes with |12| only at its end, so the blob parameter must
        // carry all of it; RDB$DATABASE has one row, so a match counts 1.
        Statement s(t, "SELECT COUNT(*) FROM RDB$DATABASE WHERE CAST(:P AS BLOB SUB_TYPE TEXT) CONTAINING '|12|'");
        s.setParam("P", text);
        s.execute();
        ASSERT_TRUE(s.fetch());
        EXPECT_EQ(s.getInt("COUNT"), 1) << text.size();
        s.close();
    }
    // Text that is not UTF-8 is refused, short or long, and nothing is written.
    for (const std::string& bad : {std::string("abc\xC3(\xFF end"), std::string("Ә\xD3"), std::string(40000, '\xFF')}) {
        // id is 605 for all three attempts, so each count also shows that no earlier refused
        // attempt left a row.
        EXPECT_THROW(exec(c(), "INSERT INTO T (ID, TX) VALUES (:ID, :TX)", {{"ID", id}, {"TX", bad}}), Error);
        EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM T WHERE ID = " + std::to_string(id)), Value{std::int64_t{0}});
    }
}

TEST_F(Client, ExecuteRowGivesTheOneRowNoneOrTheFirstOfMany) {
    exec(c(), "INSERT INTO T (ID, S, TX) VALUES (700, 'a', 'первый')");
    exec(c(), "INSERT INTO T (ID, S) VALUES (701, 'b')");
    exec(c(), "INSERT INTO T (ID, S) VALUES (702, 'c')");
    Transaction t(c(), tpbWrite());
    Statement byKey(t, "SELECT ID, S, TX FROM T WHERE ID = :ID");
    byKey.setParam("ID", std::int64_t{700});
    ASSERT_TRUE(byKey.executeRow());
    EXPECT_EQ(byKey.getString("S"), "a");
    EXPECT_EQ(byKey.getString("TX"), "первый");
    byKey.setParam("ID", std::int64_t{799});
    // There is no row for 799, so executeRow returns false and the values of 700 can no longer be
    // read.
    EXPECT_FALSE(byKey.executeRow());
    EXPECT_THROW(byKey.getInt("ID"), Error);  // nothing of the row before
    byKey.setParam("ID", std::int64_t{701});
    ASSERT_TRUE(byKey.executeRow());
    EXPECT_EQ(byKey.getString("S"), "b");

    Statement many(t, "SELECT ID FROM T WHERE ID BETWEEN 700 AND 702 ORDER BY ID DESC");
    ASSERT_TRUE(many.executeRow());
    // Three rows match; in descending order the first is 702, and the other two are left unread.
    EXPECT_EQ(many.getInt("ID"), 702);

    // The transaction goes on after a run that found nothing or too much.
    Statement ins(t, "INSERT INTO T (ID) VALUES (703)");
    ins.execute();
    t.commit();
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM T WHERE ID = 703"), Value{std::int64_t{1}});
}
