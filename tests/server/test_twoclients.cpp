// Two desks on one database at once, each with its own connection and data
// module, as two running copies of the application on a team's server.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "dbtest.h"

using namespace vx;
using namespace vx::data;
using db::Value;
using vxtest::exec;
using vxtest::scalar;

namespace {

// Full text a save must throw when another desk changed the row in the meantime. Tests compare
// e.what() with it exactly, under the Russian LangScope of the fixture, so any change in wording
// breaks them.
const std::string kChanged =
    "Запись изменил другой пользователь, пока вы её редактировали. Ваши изменения не сохранены, но не потеряны: "
    "сохраните ещё раз, чтобы записать их поверх, или отмените правку, чтобы увидеть сохранённое.";
// Full text expected when another desk deleted the document before this desk's save.
const std::string kDeleted =
    "Запись удалил другой пользователь, пока вы её редактировали. Ваши изменения не сохранены.";

// One running client: its own connection, a read and a write transaction on that connection, and a
// TDM built over all three.
struct Desk {
    // Members are built before this body runs, so the transactions and dm already exist when conn
    // is attached. Only trRead is started here; trWrite stays unstarted until a test starts it.
    explicit Desk(const std::string& path) {
        conn.attach(vxtest::paramsFor(path));
        trRead.start();
    }
    db::Connection conn;
    db::Transaction trRead{conn, db::tpbRead()}, trWrite{conn, db::tpbWrite()};
    TDM dm{conn, trRead, trWrite};
    // The value row of field FIO of document 1, being typed into.
    Dataset& fioRow() {
        // Document 1 is located before the value row. ID_FIELD_REF 1000 is the REF_DOC_FIELD link
        // that SetUp inserts.
        dm.RST_DOC->open();
        dm.RST_DOC_FIELD_EDIT->open();
        // EXPECT rather than ASSERT, because the function must still return a reference; a failed
        // locate is recorded and the row is returned anyway.
        EXPECT_TRUE(dm.RST_DOC->locate("ID", std::int64_t{1}));
        EXPECT_TRUE(dm.RST_DOC_FIELD_EDIT->locate("ID_FIELD_REF", std::int64_t{1000}));
        return *dm.RST_DOC_FIELD_EDIT;
    }
};

// Each test gets a freshly seeded database and two desks attached to it after seeding.
class TwoDesks : public ::testing::Test {
protected:
    // Keeps messages in Russian so they match kChanged and kDeleted.
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override {
        // The database is named after the running test, so every test starts from its own empty
        // database.
        db_ = std::make_unique<vxtest::FreshDb>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Seed data: one document type, template 1000 of that type, field FIO 1000, and the link
        // between them.
        exec(db_->conn, "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (1000, 'Договоры')");
        exec(db_->conn,
             "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (1000, 1000, 'Договор аренды', 1)");
        exec(db_->conn,
             "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES (1000, 'FIO', 'ФИО', 1)");
        exec(db_->conn, "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1000, 1000, 1000)");
        exec(db_->conn, "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (1, 1000, 'Аренда офиса', 0)");
        // stored() and fioRow() both depend on the TBL_DOC_FIELD row for document 1 and link 1000,
        // which the tests expect this procedure to create.
        exec(db_->conn, "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(1)");
        // Both desks attach after the seed inserts, each with a separate connection.
        a_ = std::make_unique<Desk>(db_->path);
        b_ = std::make_unique<Desk>(db_->path);
    }
    // The desks detach first and the database is released last.
    void TearDown() override {
        a_.reset();
        b_.reset();
        db_.reset();
    }
    // Reads through the fixture's own connection, which is separate from both desks, to show what
    // ended up stored.
    std::string stored() {
        return db::toDisplayString(
            scalar(db_->conn, "SELECT FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID_DOC = 1 AND ID_FIELD_REF = 1000"));
    }
    std::unique_ptr<vxtest::FreshDb> db_;
    std::unique_ptr<Desk> a_, b_;
    // ui_ is declared before scope_, so it exists when UiScope takes it. Messages the code shows
    // land in ui_.messages.
    ScriptedUi ui_;
    UiScope scope_{ui_};
};

}  // namespace

// Skipped in embedded runs. Otherwise desk a's own attachment must report the TCPv4 protocol.
TEST_F(TwoDesks, RunAgainstTheServerWhenOneIsGiven) {
    if (vxtest::serverPrefix().empty()) GTEST_SKIP() << "embedded run";
    EXPECT_EQ(db::toDisplayString(scalar(a_->conn,
                                         "SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                         "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")),
              "TCPv4");
}

// Desk a holds an unposted edit in document 1 while desk b tries to delete template 1000, which
// that document uses. The delete must throw, REF_DOC must keep the row, and a's save must still go
// through.
TEST_F(TwoDesks, TemplateInUseStaysWhileTheOtherTypesAValue) {
    Dataset& value = a_->fioRow();
    value.setValue("FIELD_VALUE", std::string("Иванов"));

    Dataset& types = *b_->dm.RST_DOC_TYPE;
    types.open();
    ASSERT_TRUE(types.locate("ID", std::int64_t{1000}));
    b_->dm.RST_REF_DOC->open();
    ASSERT_TRUE(b_->dm.RST_REF_DOC->locate("ID", std::int64_t{1000}));
    EXPECT_THROW(b_->dm.DeleteRecord(b_->dm.RST_REF_DOC.get()), db::Error);
    EXPECT_EQ(db::toDisplayString(scalar(db_->conn, "SELECT COUNT(*) FROM REF_DOC WHERE ID = 1000")), "1");

    value.post();
    EXPECT_EQ(stored(), "Иванов");
}

// Desk b removes document 1 while desk a is typing. a's post must throw kDeleted, stay in Edit and
// keep the typed value.
TEST_F(TwoDesks, ValueOfADocumentTheOtherDeletedIsNotReportedSaved) {
    Dataset& value = a_->fioRow();
    value.setValue("FIELD_VALUE", std::string("Иванов"));
    b_->dm.RST_DOC->open();
    ASSERT_TRUE(b_->dm.RST_DOC->locate("ID", std::int64_t{1}));
    b_->dm.RST_DOC->remove();
    try {
        value.post();
        ADD_FAILURE() << "post reported success";
    } catch (const db::Error& e) { EXPECT_EQ(std::string(e.what()), kDeleted); }
    EXPECT_EQ(value.state(), DataState::Edit);
    EXPECT_EQ(value.value("FIELD_VALUE"), Value{std::string("Иванов")});  // still on screen
}

// Both desks type into the same value; the second save meets the first one's.
// With the write transaction begun before the other's commit (as after start-up)
// the engine itself refuses; begun after, the comparison does.
TEST_F(TwoDesks, SavingOverAValueTheOtherSavedMeanwhileAsksFirst) {
    // Each pass resets the value to 'Начало' and replaces both desks, so the second pass carries
    // nothing over from the first.
    for (bool writeBegunEarly : {false, true}) {
        SCOPED_TRACE(writeBegunEarly ? "write transaction begun before" : "write transaction begun at the save");
        exec(db_->conn, "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Начало' WHERE ID_DOC = 1");
        a_ = std::make_unique<Desk>(db_->path);
        b_ = std::make_unique<Desk>(db_->path);
        // Starting a's write transaction here, before b commits, is what separates the two cases
        // described above the test.
        if (writeBegunEarly) a_->trWrite.start();
        Dataset& mine = a_->fioRow();
        mine.setValue("FIELD_VALUE", std::string("Петров"));
        Dataset& theirs = b_->fioRow();
        theirs.setValue("FIELD_VALUE", std::string("Сидоров"));
        // b's value is committed before a saves.
        theirs.post();

        try {
            mine.post();
            ADD_FAILURE() << "the other's value was overwritten silently";
        } catch (const db::Error& e) { EXPECT_EQ(std::string(e.what()), kChanged); }
        EXPECT_EQ(stored(), "Сидоров");
        EXPECT_EQ(mine.state(), DataState::Edit);
        EXPECT_EQ(mine.value("FIELD_VALUE"), Value{std::string("Петров")});
        // Only the early case cancels; the late case posts a second time and overwrites.
        if (writeBegunEarly) {
            // Giving up the edit shows what the other desk stored.
            mine.cancel();
            EXPECT_EQ(mine.value("FIELD_VALUE"), Value{std::string("Сидоров")});
            EXPECT_EQ(stored(), "Сидоров");
        } else {
            // Saving again is a choice made knowingly: it writes.
            mine.post();
            EXPECT_EQ(stored(), "Петров");
        }
    }
}

// The Kazakh scope overrides the fixture's Russian one. rfind(text, 0) == 0 only checks that the
// message begins with the Kazakh sentence.
TEST_F(TwoDesks, ConflictIsToldInKazakh) {
    const LangScope kazakh(Lang::Kaz);
    Dataset& mine = a_->fioRow();
    mine.setValue("FIELD_VALUE", std::string("Петров"));
    Dataset& theirs = b_->fioRow();
    theirs.setValue("FIELD_VALUE", std::string("Сидоров"));
    theirs.post();
    try {
        mine.post();
        ADD_FAILURE() << "no conflict";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Сіз өңдеп жатқанда жазбаны басқа пайдаланушы өзгертті.", 0), 0u)
            << e.what();
    }
}
