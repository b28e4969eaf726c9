// A new database comes with sample templates ready to make documents from.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "../data/dbtest.h"
#include "data/firstrun/samples.h"

using namespace vx::db;

namespace {
// True when s ends with tail. The size check comes first, so s.size() - tail.size() cannot wrap
// round when tail is longer than s; an empty tail always matches.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// Builds a fresh database and loads the samples into it. It then checks the templates, the field
// descriptions in both languages, and that a document made on a sample gets one row for each
// template field.
TEST(Samples, NewDatabaseHoldsTheSamplesWithTextAndDescribedFields) {
    vxtest::FreshDb db("samples");
    vx::firstrun::loadSampleTemplates(db.conn);
    auto& c = db.conn;

    Transaction t(c, tpbRead());
    // Ordered by name, so names is filled in a stable order and a failure message points at one
    // sample.
    Statement s(t, "SELECT DOC_NAME, DOC_TYPE_NAME, DOC_LANG, DOC_TEXT, DOC_DATA FROM VIEW_REF_DOC ORDER BY DOC_NAME");
    s.execute();
    std::vector<std::string> names;
    while (s.fetch()) {
        const std::string name = s.getString("DOC_NAME");
        names.push_back(name);
        EXPECT_FALSE(s.isNull("DOC_TYPE_NAME")) << name;
        // The length is counted in bytes of the UTF-8 string, so more than 200 bytes is fewer than
        // 200 Cyrillic letters.
        EXPECT_GT(s.getString("DOC_TEXT").size(), 200u) << name;
        // The stored template data must begin with "PK", the signature of a ZIP archive, so each
        // sample carries a packed document.
        EXPECT_EQ(s.getBytes("DOC_DATA").data.substr(0, 2), "PK") << name;
        const bool kaz = endsWith(name, "(КАЗ)");
        // The language code follows the name's suffix: "(КАЗ)" gives 2, and any other name gives
        // 1.
        EXPECT_EQ(s.getInt("DOC_LANG"), kaz ? 2 : 1) << name;
    }
    // Stops here when there are fewer than six samples, because the pairing check below would then
    // prove little.
    ASSERT_GE(names.size(), 6u);
    // Every Russian sample has its Kazakh companion: the last five characters replaced by "(КАЗ)".
    for (const auto& n : names) {
        if (!endsWith(n, "(РУС)")) continue;
        // The suffix is cut by its byte length in the same encoding, so the two-byte letters do no
        // harm: "Доверенность (РУС)" becomes "Доверенность (КАЗ)".
        const std::string kaz = n.substr(0, n.size() - std::string("(РУС)").size()) + "(КАЗ)";
        EXPECT_NE(std::find(names.begin(), names.end(), kaz), names.end()) << n;
    }

    // Joins the template-field view to REF_FIELD to reach the description, example and language of
    // one field of one template. The statement is run again below with new parameters.
    Statement f(t,
                "SELECT F.FIELD_NAME_TEXT, F.FIELD_TEXT_PRIMER, F.FIELD_LANG FROM VIEW_REF_DOC_FIELD L "
                "JOIN REF_FIELD F ON F.ID = L.ID_FIELD WHERE L.DOC_NAME = :N AND L.FIELD_NAME = :F");
    f.setParam("N", std::string("Доверенность (РУС)"));
    f.setParam("F", std::string("PRINCIPAL"));
    f.execute();
    ASSERT_TRUE(f.fetch());
    EXPECT_EQ(f.getString("FIELD_NAME_TEXT"), "ФИО доверителя");
    EXPECT_EQ(f.getString("FIELD_TEXT_PRIMER"), "Иванов Иван Иванович");
    EXPECT_EQ(f.getInt("FIELD_LANG"), 1);
    // Closed so that the same statement can be executed again with the Kazakh template's name.
    f.close();
    // No field in the whole table may lack a description.
    EXPECT_EQ(std::get<std::int64_t>(vxtest::scalar(c, "SELECT COUNT(*) FROM REF_FIELD WHERE FIELD_NAME_TEXT IS NULL")),
              0);
    // Fields of Kazakh samples are described and exemplified in Kazakh: no description is the Russian one.
    f.setParam("N", std::string("Доверенность (КАЗ)"));
    f.setParam("F", std::string("PRINCIPAL"));
    f.execute();
    ASSERT_TRUE(f.fetch());
    EXPECT_EQ(f.getString("FIELD_NAME_TEXT"), "Сенім білдірушінің аты-жөні");
    EXPECT_EQ(f.getString("FIELD_TEXT_PRIMER"), "Сәрсенбаев Ерлан Болатұлы");
    EXPECT_EQ(f.getInt("FIELD_LANG"), 2);
    f.close();
    // Counts Kazakh fields whose description equals that of the Russian field with the same
    // FIELD_NAME; zero means none is a copy.
    EXPECT_EQ(std::get<std::int64_t>(
                  vxtest::scalar(c,
                                 "SELECT COUNT(*) FROM REF_FIELD K JOIN REF_FIELD R ON R.FIELD_NAME = K.FIELD_NAME AND "
                                 "R.FIELD_LANG = 1 WHERE K.FIELD_LANG = 2 AND K.FIELD_NAME_TEXT = R.FIELD_NAME_TEXT")),
              0);

    // A document on a sample gets a row for every field of the template.
    vxtest::exec(c,
                 "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (1, (SELECT ID FROM REF_DOC WHERE DOC_NAME = "
                 "'Доверенность (РУС)'), 'Доверенность Петрову')");
    // The procedure creates the field rows of document 1, inserted just above, from its template.
    vxtest::exec(c, "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(1)");
    EXPECT_EQ(vxtest::scalar(c, "SELECT COUNT(*) FROM TBL_DOC_FIELD WHERE ID_DOC = 1"),
              vxtest::scalar(c, "SELECT COUNT(*) FROM VIEW_REF_DOC_FIELD WHERE DOC_NAME = 'Доверенность (РУС)'"));
    // At least six rows, so the equality above cannot pass on two empty counts.
    EXPECT_GE(std::get<std::int64_t>(vxtest::scalar(c, "SELECT COUNT(*) FROM TBL_DOC_FIELD WHERE ID_DOC = 1")), 6);
}

// Every populate step that throws must make tryConnect fail with a message and no connection, and
// must leave no database file. A normal run on the same path must then succeed.
TEST(Samples, AnyFailureOfTheFirstRunLeavesNoFileAndTheNextStartMakesAWholeOne) {
    const std::string file = (vxtest::testRoot() / "halfmade" / "BASE.FDB").string();
    // The first step fails after the samples are already loaded; the second fails before anything
    // is written.
    const std::function<void(Connection&)> failing[] = {
        [](Connection& c) {
            vx::firstrun::loadSampleTemplates(c);
            throw std::runtime_error("Шаблон не прочитан");  // a document error, not the engine's
        },
        [](Connection&) { throw std::invalid_argument("bad argument"); },
    };
    for (const auto& populate : failing) {
        Connection c;
        std::string err;
        EXPECT_FALSE(tryConnect(c, file, "SYSDBA", "quillbark", err, populate));
        EXPECT_FALSE(err.empty());
        EXPECT_FALSE(c.connected());
        // err is streamed so that a leftover file shows the reason the run failed.
        EXPECT_FALSE(std::filesystem::exists(file)) << err;
    }
    Connection c;
    std::string err;
    // Same path as the failed runs, so this only passes if nothing they left blocks the creation.
    ASSERT_TRUE(tryConnect(c, file, "SYSDBA", "quillbark", err, vx::firstrun::loadSampleTemplates)) << err;
    EXPECT_GE(std::get<std::int64_t>(vxtest::scalar(c, "SELECT COUNT(*) FROM REF_DOC")), 6);
    // Drops the database so the next run of the test again starts with no file.
    c.dropDatabase();
}
