#pragma once
// Configuration file beside the executable, special folders, paths.
#include <filesystem>
#include <string>

namespace vx {

// UTF-8 text <-> file-system path on every platform.
std::filesystem::path utf8ToPath(const std::string& s);
std::string pathToUtf8(const std::filesystem::path& p);

// Reads key in [section] of a Windows-style INI file; default when the file,
// section or key is missing. Section and key compare without ASCII case.
std::string readIniValue(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def);

// Full path of the running executable ("" when unknown).
std::string executablePath();
// The configuration file: the executable's path with its extension replaced by
// ".cfg". An installed copy (PREFIX/bin) without one there reads the same name in
// the system configuration folder: /etc/vornexdoc/ for PREFIX /usr, else
// PREFIX/etc/vornexdoc/.
std::string configFilePath();
// Makes this process read `path` as its configuration file instead, before any
// other thread starts: copies of one program running at once (the tests), each
// with a file of its own.
void useConfigFile(const std::string& path);
// A file the application ships (language files, help): beside the executable,
// else in PREFIX/share/vornexdoc/ of an installed copy; the path beside the
// executable when it is in neither.
std::string dataFilePath(const std::string& name);
// Reads the configuration file beside the executable; never writes it.
std::string ReadConfigValue(const std::string& section, const std::string& key, const std::string& def);

// The database password: key "password" of section "Database", else the built-in one.
std::string databasePassword();
// Seconds a database server may take to answer a connection: key
// "connect_timeout" of section "Database", 10 when missing or not a number above 0.
int databaseConnectTimeout();
// A team's database on a Firebird server: key "server" of section "Database",
// "host/port:path" or "host:path"; "" means the local file.
std::string databaseServer();

constexpr int CSIDL_LOCAL_APPDATA = 28;
// The file-system path of a special folder; "" when it cannot be resolved.
// Only the local application-data folder is known off Windows: $XDG_DATA_HOME,
// else ~/.local/share.
std::string GetSpecialFolderPath(void* ownerWindow, int folder);

}  // namespace vx
