// Where the database lives, the configuration file, and the first run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "core/config.h"
#include "dbtest.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::db;
using vxtest::testRoot;

// The folder and file name are appended with one separator whether or not the input ends in one;
// an empty folder yields an empty path rather than a relative one.
TEST(Location, BuiltFromTheLocalAppDataFolder) {
    EXPECT_EQ(databasePath("/home/u/.local/share"), "/home/u/.local/share/VornexDoc/BASEVORNEX.FDB");
    EXPECT_EQ(databasePath("/home/u/.local/share/"), "/home/u/.local/share/VornexDoc/BASEVORNEX.FDB");
    EXPECT_EQ(databasePath(""), "");
}

TEST(Location, LocalAppDataFolderFollowsXdgAndHomeNotTheWorkingDirectory) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copies are taken because the pointers getenv returns may be invalidated by the setenv calls
    // that follow.
    std::string saveXdg = oldXdg ? oldXdg : "", saveHome = oldHome ? oldHome : "";
    auto cwd = fs::current_path();

    setenv("HOME", "/home/клерк", 1);
    unsetenv("XDG_DATA_HOME");
    // Moving to another working directory shows the result does not depend on it.
    fs::current_path(testRoot());
    EXPECT_EQ(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA), "/home/клерк/.local/share");
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA), "/data/xdg");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);  // the XDG rule: relative values are invalid
    EXPECT_EQ(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA), "/home/клерк/.local/share");
    // A folder id other than CSIDL_LOCAL_APPDATA, here 5, gives an empty string.
    EXPECT_EQ(GetSpecialFolderPath(nullptr, 5), "");

    fs::current_path(cwd);
    // A variable that was absent before is removed again rather than set to an empty value.
    if (oldXdg) setenv("XDG_DATA_HOME", saveXdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    if (oldHome) setenv("HOME", saveHome.c_str(), 1);
    else unsetenv("HOME");
}

TEST(Config, IniValuesWithDefaults) {
    fs::path f = testRoot() / "VornexDoc.cfg";
    {
        std::ofstream o(f);
        // The file starts with a UTF-8 byte order mark and a ';' comment, one value has spaces
        // around '=', and some section and key names differ in case from the lookups that follow,
        // so the reader must skip the mark and compare names without regard to case.
        o << "\xEF\xBB\xBF; comment\n[Redaction]\nr_name = Казахстан\n\n[database]\nPassword=s3cret\n";
    }
    EXPECT_EQ(readIniValue(f.string(), "Redaction", "r_name", "x"), "Казахстан");
    EXPECT_EQ(readIniValue(f.string(), "Database", "password", "x"), "s3cret");
    // A missing key, a missing section and a missing file all give back the default passed in.
    EXPECT_EQ(readIniValue(f.string(), "Redaction", "r_desc", "def"), "def");
    EXPECT_EQ(readIniValue(f.string(), "Missing", "r_name", ""), "");
    EXPECT_EQ(readIniValue((testRoot() / "none.cfg").string(), "Redaction", "r_name", "d"), "d");
    // The test binary has no configuration file beside it: the built-in password.
    EXPECT_EQ(databasePassword(), "quillbark");
}

TEST(FirstRun, CreatesFolderAndDatabaseThenAttachesTheSameFile) {
    // The path has a space, Cyrillic letters and '№', and none of its folders exist yet, so
    // tryConnect must create them along with the database.
    fs::path file = testRoot() / "Документы №1" / "VornexDoc" / "BASEVORNEX.FDB";
    Connection c;
    std::string err;
    ASSERT_TRUE(tryConnect(c, file.string(), "SYSDBA", "quillbark", err)) << err;
    ASSERT_TRUE(fs::exists(file));
    vxtest::exec(c, "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (77, 'Мой каталог')");
    // Reconnecting to the now existing file must attach it, keeping the row just inserted; the
    // seed rows checked next come from the first creation.
    ASSERT_TRUE(tryConnect(c, file.string(), "SYSDBA", "quillbark", err)) << err;  // second start
    EXPECT_EQ(vxtest::scalar(c, "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 77"), Value{"Мой каталог"});
    EXPECT_EQ(vxtest::scalar(c, "SELECT FULL_NAME FROM SYS_USERS WHERE LOGIN_USER = 'SYSDBA'"), Value{"Администратор"});
    EXPECT_EQ(vxtest::scalar(c, "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 0"),
              Value{"Документы без каталога"});
    EXPECT_EQ(vxtest::scalar(c, "SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID_PARENT IS NULL"), Value{std::int64_t{5}});
    // Drops the database so the file does not outlive the test.
    c.dropDatabase();
}

TEST(FirstRun, AnUnreadableFileIsReportedAndNeverReplaced) {
    fs::path file = testRoot() / "broken" / "BASEVORNEX.FDB";
    fs::create_directories(file.parent_path());
    // 40000 bytes of 'x', not a database; after the failed connect the file must read back byte
    // for byte.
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
    // A plain file where a folder is expected, so creating the folder beneath it fails and the
    // error has to name that folder.
    fs::path blocker = testRoot() / "plainfile";
    {
        std::ofstream o(blocker);
        o << "x";
    }
    Connection c;
    std::string err;
    EXPECT_FALSE(tryConnect(c, (blocker / "VornexDoc" / "BASEVORNEX.FDB").string(), "SYSDBA", "quillbark", err));
    EXPECT_NE(err.find("VornexDoc"), std::string::npos) << err;
}

namespace {
// A small file system of its own, unmounted again; not mounted where this
// process may not mount one (the test is skipped then).
class SmallDisk {
public:
    // Mounts only when running as root and the mount command exits 0; its error output is
    // discarded, and mounted_ records whether the destructor has to unmount.
    SmallDisk(const fs::path& at, const char* size) : at_(at) {
        fs::create_directories(at_);
        const std::string cmd =
            "mount -t tmpfs -o size=" + std::string(size) + " vxtest '" + at_.string() + "' 2>/dev/null";
        mounted_ = ::geteuid() == 0 && std::system(cmd.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) std::system(("umount '" + at_.string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// The error_code overload makes a missing folder give an empty list instead of throwing, which the
// half-way check relies on.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    return out;
}
}  // namespace

// A first start on a nearly full disk: refused before anything is made, with
// the room there is and the room needed; a half-made file of a killed start
// is cleared away, and a start that fails half-way leaves nothing behind.
TEST(FirstRun, NoHalfMadeDatabaseIsLeftAndAFullDiskIsSaidBeforeStarting) {
    SmallDisk disk(testRoot() / "small-disk", "3m");
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root and mount rights)";
    const fs::path file = testRoot() / "small-disk" / "VornexDoc" / "BASEVORNEX.FDB";
    fs::create_directories(file.parent_path());
    {
        // A leftover part file whose suffix names a process id that does not exist; the empty
        // folder expected afterwards requires tryConnect to delete it.
        std::ofstream o(file.parent_path() / ".BASEVORNEX.FDB.part-999999999");
        o << "half";
    }  // no such process
    const std::string said = "Недостаточно места на диске для новой базы данных: свободно ";
    Connection c;
    std::string err;
    EXPECT_FALSE(tryConnect(c, file.string(), "SYSDBA", "quillbark", err));
    // On the 3 MB disk the message must report 3 МБ free against the 10 МБ required.
    EXPECT_NE(err.find(said + "3 МБ, нужно не меньше 10 МБ"), std::string::npos) << err;
    EXPECT_EQ(entries(file.parent_path()), std::vector<std::string>{});

    // The command that makes a team's database says the same.
    const std::string cmd =
        std::string(VX_CREATEDB) + " '" + file.string() + "' 2>'" + (testRoot() / "createdb.err").string() + "'";
    // The creation tool runs with its error output sent to a file; it must exit non-zero and leave
    // no database file.
    EXPECT_NE(std::system(cmd.c_str()), 0);
    std::ifstream in(testRoot() / "createdb.err");
    const std::string out((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_NE(out.find("нужно не меньше 10 МБ"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(file));

    // Failing half-way (here the sample templates) on a disk with room: nothing under either name.
    const fs::path roomy = testRoot() / "halfway" / "BASEVORNEX.FDB";
    // The extra argument is a step run on the new connection during creation; its exception makes
    // creation fail half-way, err must be exactly its message, and the folder must hold neither
    // the final file nor a part file.
    EXPECT_FALSE(tryConnect(c, roomy.string(), "SYSDBA", "quillbark", err,
                            [](Connection&) { throw vx::Error("образец не загружен"); }));
    EXPECT_EQ(err, "образец не загружен");
    EXPECT_EQ(entries(roomy.parent_path()), std::vector<std::string>{});
}
