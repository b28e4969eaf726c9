// Two running copies of the application on one database file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "data/dm/dm.h"
#include "dbtest.h"

using namespace vx::db;

namespace {
// A non-empty VX_DBPROBE overrides the built-in path of the helper program.
std::string dbprobePath() {
    const char* env = std::getenv("VX_DBPROBE");
    return env && *env ? env : VX_DBPROBE_DEFAULT;
}

// Standard error is merged into the returned output; if popen fails, the output is empty and
// status keeps the caller's value, hence the -1 start values. status is pclose's wait status, so 0
// means the child exited with 0.
std::string run(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    status = pclose(p);
    return out;
}
}  // namespace

TEST(Processes, TwoProcessesWorkOnOneFileAtOnce) {
    vxtest::FreshDb db("shared");
    // This process keeps its attachment and an open read transaction meanwhile.
    Transaction r(db.conn, tpbRead());
    Statement q(r, "SELECT COUNT(*) AS N FROM REF_FOLDER_DOC");
    q.execute();
    ASSERT_TRUE(q.fetch());
    const auto before = q.getInt("N");
    q.close();
    vxtest::exec(db.conn, "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (500, 'Из первого')");

    int status = -1;
    // The probe inserts row 501 with the given name and prints the row count; before + 2 means it
    // counted both our row and its own.
    std::string out = run(dbprobePath() + " '" + db.path + "' 501 'Из второго'", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(std::stoll(out), before + 2) << out;  // the other process sees our row

    // Re-executing in the same read transaction must show the other process's row, so tpbRead must
    // see rows committed after it started.
    q.execute();  // and we see its row on re-query
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.getInt("N"), before + 2);
    q.close();
}

TEST(Processes, AnEditAfterAnotherProcessChangedTheRowSavesWithoutConflict) {
    vxtest::FreshDb db("renew");
    vxtest::exec(db.conn, "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (600, 'Исходный')");
    // As at start-up: the write transaction is open before anything is edited.
    Transaction r(db.conn, tpbRead()), w(db.conn, tpbWrite());
    r.start();
    w.start();
    vx::data::TDM dm(db.conn, r, w);
    auto& folders = *dm.RST_REF_FOLDER;
    folders.open();

    int status = -1;
    // With the rename argument the probe changes the name of row 600 instead of inserting.
    std::string out = run(dbprobePath() + " '" + db.path + "' 600 'Из второго' rename", status);
    ASSERT_EQ(status, 0) << out;

    // Reopening picks up the other process's name; posting the edit then has to succeed through
    // the write transaction started earlier.
    folders.reopen();
    ASSERT_TRUE(folders.locate("ID", std::int64_t{600}));
    EXPECT_EQ(folders.text("FOLDER_NAME"), "Из второго");
    folders.setValue("FOLDER_NAME", std::string("Из первого"));
    folders.post();  // no "update conflicts with concurrent update"
    EXPECT_EQ(std::get<std::string>(vxtest::scalar(db.conn, "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 600")),
              "Из первого");
}

TEST(Processes, AnyClientIsRefusedDeletingOrRenumberingTheBuiltInCatalogue) {
    vxtest::FreshDb db("builtin");
    int status = -1;
    const std::string script = db.path + ".sql";
    {
        std::ofstream f(script);
        // Of the three statements, the delete and the renumbering must each fail with
        // E_BUILTIN_CATALOGUE, while the rename and the commit go through.
        f << "DELETE FROM REF_FOLDER_DOC WHERE ID = 0;\n"
             "UPDATE REF_FOLDER_DOC SET ID = 5 WHERE ID = 0;\n"
             "UPDATE REF_FOLDER_DOC SET FOLDER_NAME = 'Общие' WHERE ID = 0;\n"
             "COMMIT;\n";
    }
    const std::string out =
        run("isql-fb -ch UTF8 -user SYSDBA -password quillbark -q -i '" + script + "' '" + db.path + "'", status);
    std::size_t refusals = 0;
    // Counts every occurrence by searching again one character past the last hit.
    for (std::size_t at = out.find("E_BUILTIN_CATALOGUE"); at != std::string::npos;
         at = out.find("E_BUILTIN_CATALOGUE", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << out;
    // Renaming stays allowed.
    EXPECT_EQ(std::get<std::string>(vxtest::scalar(db.conn, "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 0")),
              "Общие");
}
