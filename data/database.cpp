#include "data/database.h"

#include "core/config.h"
#include "core/embedded.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#include <clocale>
#include <langinfo.h>
#endif

namespace fs = std::filesystem;

namespace vx::db {

const std::vector<EmbeddedFile>& embeddedScripts();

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

void createNewDatabase(Connection& c, const ConnectParams& p, const Populate& populate) {
    fs::path file = vx::utf8ToPath(p.database);
    if (isLocalDatabase(p.database) && file.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) throw Error("Не удалось создать папку " + vx::pathToUtf8(file.parent_path()) + ": " + ec.message());
    }
    c.create(p);
    try {
        c.executeScript(schemaScript());
        c.executeScript(seedScript());
        if (populate) populate(c);
    } catch (...) {
        // Whatever failed (the engine, a sample document, an argument), the
        // next start must not find a database without its first-run data.
        try {
            c.dropDatabase();
        } catch (const Error&) {
            c.detach();
            std::error_code ec;
            if (isLocalDatabase(p.database)) fs::remove(file, ec);
        }
        throw;
    }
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
    }
    c.attach(p);
}

}  // namespace vx::db

namespace vx::db {
bool tryConnect(Connection& c, const std::string& path, const std::string& user, const std::string& password,
                std::string& errorText, const Populate& populate) {
    try {
        if (c.connected()) c.detach();
        openOrCreate(c, ConnectParams{path, user, password, {}}, populate);
        return true;
    } catch (const std::exception& e) {
        errorText = e.what();
        return false;
    }
}
}  // namespace vx::db
