#include "data/db/database.h"

#include "core/config.h"
#include "core/embedded.h"
#include "core/lang.h"
#include "core/oserror.h"
#include "data/fb/sqlparams.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#include <clocale>
#include <langinfo.h>
#endif

namespace fs = std::filesystem;

namespace vx::db {

const std::vector<EmbeddedFile>& embeddedScripts();

namespace {
// Room a new database takes with its first-run data and sample templates,
// with the engine's lock tables beside it (measured, with some to spare).
constexpr std::int64_t kNewDatabaseNeeds = std::int64_t(10) << 20;
// Room the engine's lock tables take when a database is opened.
constexpr std::int64_t kEngineNeeds = std::int64_t(4) << 20;
}  // namespace

namespace {

void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// SuperClassic lets a second running copy of the application open the same
// file; the default mode locks it to the first process.
constexpr const char* kEngineConf =
    "# Written by Vornex Doc for its embedded database engine.\n"
    "ServerMode = SuperClassic\n";

// The installed engine's root: where its modules and messages are.
fs::path installedEngineRoot() {
    std::error_code ec;
    for (const char* dir : {
#ifdef VX_FIREBIRD_ROOT
             VX_FIREBIRD_ROOT,
#endif
             "/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/firebird/3.0", "/opt/firebird"})
        if (fs::exists(fs::path(dir) / "plugins.conf", ec)) return dir;
    return {};
}

// The engine takes everything from one root folder: our configuration lives
// in our own root, the installed modules (plugins, international module,
// user functions) and messages are linked into it.
void linkEngineModules(const fs::path& ownRoot) {
#ifndef _WIN32
    const fs::path installed = installedEngineRoot();
    if (installed.empty() || fs::equivalent(installed, ownRoot)) return;
    for (const char* name : {"plugins", "UDF", "plugins.conf", "firebird.msg", "fbtrace.conf"}) {
        std::error_code ec;
        const fs::path target = installed / name, link = ownRoot / name;
        if (!fs::exists(target, ec)) continue;
        if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == target) continue;
        fs::remove(link, ec);
        // Another copy of the application may have made the same link meanwhile.
        fs::create_symlink(target, link, ec);
    }
    // The international module is not loaded through a link: its files are copied
    // (under a temporary name first, so that a second process never sees half a file).
    std::error_code ec;
    if (fs::is_symlink(ownRoot / "intl", ec)) fs::remove(ownRoot / "intl", ec);
    fs::create_directories(ownRoot / "intl", ec);
    for (const char* name : {"libfbintl.so", "fbintl.conf"}) {
        const fs::path from = installed / "intl" / name, to = ownRoot / "intl" / name;
        if (!fs::exists(from, ec)) continue;
        if (fs::exists(to, ec) && fs::file_size(to, ec) == fs::file_size(from, ec) &&
            fs::last_write_time(to, ec) >= fs::last_write_time(from, ec))
            continue;
        const fs::path part = to.string() + "." + std::to_string(::getpid());
        if (fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec)) fs::rename(part, to, ec);
        fs::remove(part, ec);
    }
#else
    (void)ownRoot;
#endif
}

}  // namespace

std::string databasePath(const std::string& folder) {
    if (folder.empty()) return {};
    std::string p = folder;
    if (p.back() != '/' && p.back() != '\\') p += fs::path::preferred_separator;
#ifdef _WIN32
    return p + "VornexDoc\\BASEVORNEX.FDB";
#else
    return p + "VornexDoc/BASEVORNEX.FDB";
#endif
}

bool looksLikeDatabase(const std::string& databaseFile) {
    std::ifstream in(vx::utf8ToPath(databaseFile), std::ios::binary);
    unsigned char h[20] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    // The header page: page type 1, the page size, and an on-disk structure
    // version carrying the Firebird flag.
    const unsigned pageSize = h[16] | (h[17] << 8);
    const unsigned ods = h[18] | (h[19] << 8);
    return h[0] == 1 && (ods & 0x8000) != 0 && pageSize >= 1024 && pageSize <= 65536 &&
           (pageSize & (pageSize - 1)) == 0;
}

void prepareEmbeddedEngine(const std::string& databaseFile) {
    fs::path dir = vx::utf8ToPath(databaseFile).parent_path();
    fs::path lock = dir / "lock";
    fs::path conf = dir / "engine";
    std::error_code ec;
    fs::create_directories(lock, ec);
    fs::create_directories(conf, ec);
    fs::path confFile = conf / "firebird.conf";
    std::string current;
    {
        std::ifstream in(confFile);
        std::stringstream ss;
        ss << in.rdbuf();
        current = ss.str();
    }
    if (current != kEngineConf) {
        std::ofstream out(confFile, std::ios::trunc);
        out << kEngineConf;
    }
    linkEngineModules(conf);
    // The engine reads these once, when the client library starts.
    setEnv("FIREBIRD_LOCK", lock.string());
    setEnv("FIREBIRD", conf.string());
#ifndef _WIN32
    // A file name with non-ASCII letters needs a UTF-8 codeset.
    setlocale(LC_CTYPE, "");
    std::string cs = nl_langinfo(CODESET);
    if (cs != "UTF-8" && cs != "utf8") {
        setEnv("LC_CTYPE", "C.UTF-8");
        setlocale(LC_CTYPE, "C.UTF-8");
    }
#endif
}

namespace {
const std::string& script(const char* name) {
    for (const auto& f : embeddedScripts())
        if (f.name == name) return f.bytes;
    throw Error(std::string("В программе нет сценария ") + name);
}
}  // namespace

const std::string& schemaScript() { return script("schema.sql"); }
const std::string& seedScript() { return script("seed.sql"); }

namespace {

std::string megabytes(std::int64_t bytes) {
    return std::to_string((std::max<std::int64_t>(bytes, 0) + (1 << 19)) >> 20);
}

// Where a new local database is made before it is complete: beside its final
// name, hidden, named after the process making it.
fs::path partPath(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".part-" + std::to_string(::getpid()));
}

// Half-made databases of runs that were killed or lost power.
void removeAbandonedParts(const fs::path& file) {
    const std::string prefix = "." + file.filename().string() + ".part-";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
#ifndef _WIN32
        if (pid > 0 && pid != ::getpid() && !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) continue;
#endif
        fs::remove(e.path(), ec);
    }
}

bool moveNoReplace(const fs::path& from, const fs::path& to) {
#ifndef _WIN32
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
#else
    std::error_code ec;
    if (fs::exists(to, ec)) return false;
    fs::rename(from, to, ec);
    return !ec;
#endif
}

// The engine's lock tables are mapped files: on a disk without room for
// them the engine dies of SIGBUS instead of reporting anything.
void checkRoomForEngine(const fs::path& folder) {
    const std::int64_t free = freeSpace(vx::pathToUtf8(folder));
    if (free >= 0 && free < kEngineNeeds)
        throw Error(LangStr("Нет места на диске для работы с базой данных: свободно ",
                            "Дерекқормен жұмыс істеуге дискіде орын жоқ: бос орын ") +
                    megabytes(free) + LangStr(" МБ, нужно не меньше ", " МБ, кемінде ") + megabytes(kEngineNeeds) +
                    LangStr(" МБ (папка ", " МБ керек (қалта ") + vx::pathToUtf8(folder) + ").");
}

}  // namespace

void createNewDatabase(Connection& c, const ConnectParams& p, const Populate& populate) {
    if (!isLocalDatabase(p.database)) {
        // On a server: nothing to rename there; a failed one is dropped.
        c.create(p);
        try {
            c.executeScript(schemaScript());
            c.executeScript(seedScript());
            if (populate) populate(c);
        } catch (...) {
            try {
                c.dropDatabase();
            } catch (const Error&) { c.detach(); }
            throw;
        }
        return;
    }
    const fs::path file = vx::utf8ToPath(p.database);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            throw Error(LangStr("Не удалось создать папку ", "Қалтаны жасау мүмкін болмады: ") +
                        vx::pathToUtf8(folder) + ": " + osErrorText(ec.value()));
    }
    removeAbandonedParts(file);
    const std::int64_t free = freeSpace(vx::pathToUtf8(folder));
    if (free >= 0 && free < kNewDatabaseNeeds)
        throw Error(LangStr("Недостаточно места на диске для новой базы данных: свободно ",
                            "Жаңа дерекқор үшін дискіде орын жетіспейді: бос орын ") +
                    megabytes(free) + LangStr(" МБ, нужно не меньше ", " МБ, кемінде ") + megabytes(kNewDatabaseNeeds) +
                    LangStr(" МБ (папка ", " МБ керек (қалта ") + vx::pathToUtf8(folder) + ").");
    // Made under a hidden name and moved into place only complete: a start
    // that fails half-way (a full disk, a kill) leaves no file that looks like
    // a database under the real name.
    const fs::path part = partPath(file);
    ConnectParams q = p;
    q.database = vx::pathToUtf8(part);
    auto dropPart = [&] {
        try {
            if (c.connected()) c.detach();
        } catch (const Error&) {
            // The file goes anyway.
        }
        std::error_code ec;
        fs::remove(part, ec);
    };
    try {
        c.create(q);
        c.executeScript(schemaScript());
        c.executeScript(seedScript());
        if (populate) populate(c);
        c.detach();
    } catch (const std::exception& e) {
        dropPart();
        const std::int64_t left = freeSpace(vx::pathToUtf8(folder));
        if (left >= 0 && left < kNewDatabaseNeeds)
            throw Error(LangStr("Не удалось создать базу данных: нет места на диске (свободно ",
                                "Дерекқорды жасау мүмкін болмады: дискіде орын жоқ (бос орын ") +
                        megabytes(left) + LangStr(" МБ, нужно не меньше ", " МБ, кемінде ") +
                        megabytes(kNewDatabaseNeeds) + LangStr(" МБ).", " МБ керек).") +
                        LangStr("\nПодробности: ", "\nТолығырақ: ") + e.what());
        throw;
    } catch (...) {
        dropPart();
        throw;
    }
    if (!moveNoReplace(part, file)) {
        const int err = errno;
        std::error_code ec;
        fs::remove(part, ec);
        // Another copy of the application made it meanwhile: that one is used.
        if (err != EEXIST)
            throw Error(LangStr("Не удалось создать базу данных ", "Дерекқорды жасау мүмкін болмады: ") +
                        vx::pathToUtf8(file) + ": " + osErrorText(err));
    }
    c.attach(p);
}

std::vector<std::string> addMissingIndexes(Connection& c) {
    static const std::regex createIndex(
        R"(^\s*(/\*[\s\S]*?\*/\s*)*CREATE\s+((ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+([A-Z0-9_$]+))",
        std::regex::icase);
    std::vector<std::pair<std::string, std::string>> wanted;  // name, statement
    for (const std::string& stmt : splitScript(schemaScript())) {
        std::smatch m;
        if (std::regex_search(stmt, m, createIndex)) wanted.emplace_back(asciiUpper(m[4].str()), stmt);
    }
    std::vector<std::string> made;
    // Read committed: what another desk commits meanwhile is seen.
    Transaction t(c, tpbRead());
    t.start();
    Statement present(t, "SELECT TRIM(RDB$INDEX_NAME) AS I FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG IS DISTINCT FROM 1");
    auto names = [&] {
        std::vector<std::string> v;
        present.execute();
        while (present.fetch()) v.push_back(present.getString("I"));
        present.close();
        return v;
    };
    const std::vector<std::string> there = names();
    for (const auto& [name, stmt] : wanted) {
        if (std::find(there.begin(), there.end(), name) != there.end()) continue;
        try {
            c.executeScript(stmt);
            made.push_back(name);
        } catch (const Error&) {
            const auto now = names();
            if (std::find(now.begin(), now.end(), name) == now.end()) throw;  // else another desk made it meanwhile
        }
    }
    t.commit();
    return made;
}

void openOrCreate(Connection& c, const ConnectParams& p, const Populate& populate) {
    if (isLocalDatabase(p.database)) {
        std::error_code ec;
        if (!fs::exists(vx::utf8ToPath(p.database), ec) && !ec) {
            try {
                createNewDatabase(c, p, populate);
                return;
            } catch (const Error&) {
                // Another copy of the application may have just created it.
                if (!fs::exists(vx::utf8ToPath(p.database), ec)) throw;
            }
        }
        const fs::path file = vx::utf8ToPath(p.database);
        checkRoomForEngine(file.has_parent_path() ? file.parent_path() : fs::path("."));
    }
    c.attach(p);
    // A database made by an earlier version gets the indexes added since,
    // once; until one is there the lists it serves read more rows, not other ones.
    try {
        addMissingIndexes(c);
    } catch (const Error& e) {
        std::fprintf(stderr, "vornexdoc: an index of the schema could not be added now: %s\n", e.what());
    }
}

}  // namespace vx::db

namespace vx::db {
bool tryConnect(Connection& c, const std::string& path, const std::string& user, const std::string& password,
                std::string& errorText, const Populate& populate) {
    try {
        if (c.connected()) c.detach();
        openOrCreate(c, ConnectParams{path, user, password, {}, databaseConnectTimeout()}, populate);
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}
}  // namespace vx::db
