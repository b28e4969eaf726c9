// Where the database lives, the configuration file, and the first run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/config.h"
#include "dbtest.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::db;
using vxtest::testRoot;

TEST(Location, BuiltFromTheLocalAppDataFolder) {
    EXPECT_EQ(databasePath("/home/u/.local/share"), "/home/u/.local/share/VornexDoc/BASEVORNEX.FDB");
    EXPECT_EQ(databasePath("/home/u/.local/share/"), "/home/u/.local/share/VornexDoc/BASEVORNEX.FDB");
    EXPECT_EQ(databasePath(""), "");
}

TEST(Location, LocalAppDataFolderFollowsXdgAndHomeNotTheWorkingDirectory) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string saveXdg = oldXdg ? oldXdg : "", saveHome = oldHome ? oldHome : "";
    auto cwd = fs::current_path();

    setenv("HOME", "/home/клерк", 1);
    unsetenv("XDG_DATA_HOME");
    fs::current_path(testRoot());
    EXPECT_EQ(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA), "/home/клерк/.local/share");
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA), "/data/xdg");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);  // the XDG rule: relative values are invalid
    EXPECT_EQ(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA), "/home/клерк/.local/share");
    EXPECT_EQ(GetSpecialFolderPath(nullptr, 5), "");

    fs::current_path(cwd);
    if (oldXdg) setenv("XDG_DATA_HOME", saveXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
    if (oldHome) setenv("HOME", saveHome.c_str(), 1); else unsetenv("HOME");
}

TEST(Config, IniValuesWithDefaults) {
    fs::path f = testRoot() / "VornexDoc.cfg";
    {
        std::ofstream o(f);
        o << "\xEF\xBB\xBF; comment\n[Redaction]\nr_name = Казахстан\n\n[database]\nPassword=s3cret\n";
    }
    EXPECT_EQ(readIniValue(f.string(), "Redaction", "r_name", "x"), "Казахстан");
    EXPECT_EQ(readIniValue(f.string(), "Database", "password", "x"), "s3cret");
    EXPECT_EQ(readIniValue(f.string(), "Redaction", "r_desc", "def"), "def");
    EXPECT_EQ(readIniValue(f.string(), "Missing", "r_name", ""), "");
    EXPECT_EQ(readIniValue((testRoot() / "none.cfg").string(), "Redaction", "r_name", "d"), "d");
    // The test binary has no configuration file beside it: the built-in password.
    EXPECT_EQ(databasePassword(), "quillbark");
}

TEST(FirstRun, CreatesFolderAndDatabaseThenAttachesTheSameFile) {
    fs::path file = testRoot() / "Документы №1" / "VornexDoc" / "BASEVORNEX.FDB";
    Connection c;
    std::string err;
    ASSERT_TRUE(tryConnect(c, file.string(), "SYSDBA", "quillbark", err)) << err;
    ASSERT_TRUE(fs::exists(file));
    vxtest::exec(c, "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (77, 'Мой каталог')");
    ASSERT_TRUE(tryConnect(c, file.string(), "SYSDBA", "quillbark", err)) << err;  // second start
    EXPECT_EQ(vxtest::scalar(c, "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 77"), Value{"Мой каталог"});
    EXPECT_EQ(vxtest::scalar(c, "SELECT FULL_NAME FROM SYS_USERS WHERE LOGIN_USER = 'SYSDBA'"), Value{"Администратор"});
    EXPECT_EQ(vxtest::scalar(c, "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 0"), Value{"Документы без каталога"});
    EXPECT_EQ(vxtest::scalar(c, "SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID_PARENT IS NULL"), Value{std::int64_t{5}});
    c.dropDatabase();
}

TEST(FirstRun, AnUnreadableFileIsReportedAndNeverReplaced) {
    fs::path file = testRoot() / "broken" / "BASEVORNEX.FDB";
    fs::create_directories(file.parent_path());
    const std::string junk(40000, 'x');
    {
        std::ofstream o(file, std::ios::binary);
        o << junk;
    }
    Connection c;
    std::string err;
    EXPECT_FALSE(tryConnect(c, file.string(), "SYSDBA", "quillbark", err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(c.connected());
    std::ifstream in(file, std::ios::binary);
    std::string back((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(back, junk);
}

TEST(FirstRun, FolderThatCannotBeCreatedGivesTheReason) {
    fs::path blocker = testRoot() / "plainfile";
    { std::ofstream o(blocker); o << "x"; }
    Connection c;
    std::string err;
    EXPECT_FALSE(tryConnect(c, (blocker / "VornexDoc" / "BASEVORNEX.FDB").string(), "SYSDBA", "quillbark", err));
    EXPECT_NE(err.find("VornexDoc"), std::string::npos) << err;
}
