// Two running copies of the application on one database file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "dbtest.h"

using namespace vx::db;

namespace {
std::string dbprobePath() {
    const char* env = std::getenv("VX_DBPROBE");
    return env && *env ? env : VX_DBPROBE_DEFAULT;
}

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
    std::string out = run(dbprobePath() + " '" + db.path + "' 501 'Из второго'", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(std::stoll(out), before + 2) << out;  // the other process sees our row

    q.execute();  // and we see its row on re-query
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.getInt("N"), before + 2);
    q.close();
}
