#pragma once
// Where the database lives, how the embedded engine is set up, and the first run.
#include <functional>
#include <string>
#include <vector>

#include "data/fb/client.h"

namespace vx::db {

// The location rule: the local application-data folder, a delimiter (added only
// when missing) and "VornexDoc/BASEVORNEX.FDB". "" when the folder is unknown.
std::string databasePath(const std::string& localAppDataFolder);

// True when the local file starts with a database header page (the engine's
// own check comes later; this one is made before anything is put beside it).
bool looksLikeDatabase(const std::string& databaseFile);

// Prepares this process for the embedded engine; must run before the first
// Firebird call. The lock folder and the engine configuration sit beside the
// database so that every process opening the file shares them.
void prepareEmbeddedEngine(const std::string& databaseFile);

// The schema and first-run data compiled into the executable.
const std::string& schemaScript();
const std::string& seedScript();

// Fills a new database beyond the schema's own first-run data (sample templates).
using Populate = std::function<void(Connection&)>;

// Creates the file's folder and the database with schema and first-run data.
// A local file is made under a hidden name beside it and moved into place
// only complete; a disk without room for it is refused before starting.
// A half-made file is dropped again when anything fails.
void createNewDatabase(Connection& c, const ConnectParams& p, const Populate& populate = {});

// Makes the indexes of the schema a database made by an earlier version
// lacks (looked up by name); returns their names. One another attachment
// makes meanwhile counts as there.
std::vector<std::string> addMissingIndexes(Connection& c);

// Attaches; creates the database first when the file does not exist. An
// existing file that cannot be opened is left alone and the error raised.
void openOrCreate(Connection& c, const ConnectParams& p, const Populate& populate = {});

}  // namespace vx::db

namespace vx::db {
// Closes the connection, opens it on path/user/password (creating the
// database on first run). False with the engine's text on any error.
bool tryConnect(Connection& c, const std::string& path, const std::string& user, const std::string& password,
                std::string& errorText, const Populate& populate = {});
}  // namespace vx::db
