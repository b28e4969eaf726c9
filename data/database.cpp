#include "data/database.h"

#include "core/config.h"
#include "core/embedded.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef _WIN32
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
    } catch (const Error&) {
        try {
            c.dropDatabase();
        } catch (const Error&) {
            c.detach();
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
    } catch (const Error& e) {
        errorText = e.what();
        return false;
    }
}
}  // namespace vx::db
