/*
 * Locates and reads the program's INI-style configuration and shipped data files, resolves special
 * folders, and converts between UTF-8 strings and file-system paths. configFilePath and
 * dataFilePath both start from executablePath. Each tries the file beside the executable, then a
 * PREFIX location when the executable sits in a bin folder, and otherwise falls back to the path
 * beside the executable. ReadConfigValue reopens and rescans the resolved file with readIniValue
 * on every call, so the database getters see the file as it is at that moment. useConfigFile
 * stores a process-wide override that configFilePath returns before any lookup.
 */
#include "core/config.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace vx {
namespace {

// Strips blanks, tabs, CR and LF from both ends; a string of only those characters yields empty,
// e.g. "  a b \r" gives "a b".
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Casts to unsigned char because tolower is undefined for negative char values, which bytes above
// 127 become where char is signed.
bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

#ifdef _WIN32
std::string toUtf8(const wchar_t* w) {
    // The first call only measures, and the size includes the terminating NUL because the input
    // length is -1; the string is sized one less, so the converted text fills it exactly.
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}
#endif

}  // namespace

std::filesystem::path utf8ToPath(const std::string& s) {
    // Going through u8string makes the bytes read as UTF-8 on Windows too, where a narrow path
    // string would be taken in the ANSI code page.
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

std::string pathToUtf8(const std::filesystem::path& p) {
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

std::string readIniValue(const std::string& file, const std::string& section, const std::string& key,
                         const std::string& def) {
    std::ifstream in(utf8ToPath(file));
    if (!in) return def;
    std::string line, current;
    bool first = true;
    while (std::getline(in, line)) {
        // The byte-order mark is dropped only from the first line, so a file saved with one still
        // matches its first section header.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            current = trim(t.substr(1, t.size() - 2));
            continue;
        }
        size_t eq = t.find('=');
        // Lines without '=' and keys outside the wanted section are skipped. The first matching
        // key wins, and only the first '=' splits, so a value may itself contain '='.
        if (eq == std::string::npos || !iequal(current, section)) continue;
        if (iequal(trim(t.substr(0, eq)), key)) return trim(t.substr(eq + 1));
    }
    return def;
}

std::string executablePath() {
#ifdef _WIN32
    wchar_t buf[32768];
    // GetModuleFileNameW returns 0 on failure, which yields an empty path.
    DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
    return n ? toUtf8(buf) : std::string();
#else
    std::error_code ec;
    // The error_code overload turns a missing /proc link into an empty result instead of an
    // exception.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : pathToUtf8(p);
#endif
}

namespace {
namespace fs = std::filesystem;

// PREFIX of an executable installed as PREFIX/bin/name; empty otherwise.
fs::path installPrefix(const fs::path& exe) {
    fs::path bin = exe.parent_path();
    // E.g. /usr/bin/tool gives /usr, while /opt/tool/tool gives an empty path.
    if (bin.filename() != "bin") return {};
    return bin.parent_path();
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    // The error_code overload makes an unreadable or missing path count as no file instead of
    // throwing.
    return fs::is_regular_file(p, ec);
}
}  // namespace

namespace {
std::string& configFileOverride() {
    // A function-local static shared by the whole process, where empty means no override; nothing
    // guards it, so it must be set before other threads read it.
    static std::string path;
    return path;
}
}  // namespace

void useConfigFile(const std::string& path) { configFileOverride() = path; }

std::string configFilePath() {
    if (!configFileOverride().empty()) return configFileOverride();
    std::string exe = executablePath();
    if (exe.empty()) return {};
    fs::path beside = utf8ToPath(exe);
    // E.g. /usr/bin/tool becomes /usr/bin/tool.cfg, and C:\App\tool.exe becomes C:\App\tool.cfg.
    beside.replace_extension(".cfg");
    if (isFile(beside)) return pathToUtf8(beside);
    if (fs::path prefix = installPrefix(utf8ToPath(exe)); !prefix.empty()) {
        // Prefix /usr maps to /etc and any other prefix, such as /usr/local, to its own etc
        // folder; the file keeps the name derived from the executable.
        fs::path etc = prefix == "/usr" ? fs::path("/etc") : prefix / "etc";
        fs::path installed = etc / "vornexdoc" / beside.filename();
        if (isFile(installed)) return pathToUtf8(installed);
    }
    // When neither file exists, the path beside the executable is still returned, so reads get
    // their defaults.
    return pathToUtf8(beside);
}

std::string dataFilePath(const std::string& name) {
    std::string exe = executablePath();
    // Without an executable path the bare name comes back and resolves against the working
    // directory.
    if (exe.empty()) return name;
    fs::path beside = utf8ToPath(exe).parent_path() / utf8ToPath(name);
    if (isFile(beside)) return pathToUtf8(beside);
    if (fs::path prefix = installPrefix(utf8ToPath(exe)); !prefix.empty()) {
        fs::path shared = prefix / "share" / "vornexdoc" / utf8ToPath(name);
        if (isFile(shared)) return pathToUtf8(shared);
    }
    return pathToUtf8(beside);
}

std::string ReadConfigValue(const std::string& section, const std::string& key, const std::string& def) {
    return readIniValue(configFilePath(), section, key, def);
}

std::string databasePassword() { return ReadConfigValue("Database", "password", "quillbark"); }

int databaseConnectTimeout() {
    const std::string v = ReadConfigValue("Database", "connect_timeout", "");
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // Only a whole decimal string from 1 to 3600 counts; empty, trailing text, zero, negative or
    // larger values give 10. E.g. "30" gives 30, "30s" gives 10, "7200" gives 10.
    return !v.empty() && end && *end == '\0' && n > 0 && n <= 3600 ? static_cast<int>(n) : 10;
}

std::string databaseServer() { return ReadConfigValue("Database", "server", ""); }

std::string GetSpecialFolderPath(void* ownerWindow, int folder) {
#ifdef _WIN32
    wchar_t buf[MAX_PATH];
    if (SHGetFolderPathW(static_cast<HWND>(ownerWindow), folder, nullptr, 0, buf) != S_OK) return {};
    return toUtf8(buf);
#else
    (void)ownerWindow;
    // Off Windows only the local application-data folder resolves. XDG_DATA_HOME is used only when
    // it is absolute; otherwise HOME supplies the home folder, then the password database entry.
    if (folder != CSIDL_LOCAL_APPDATA) return {};
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    if (h.empty()) {
        if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) return {};
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // Trailing slashes were removed first, so HOME=/home/u/ yields /home/u/.local/share.
    return h + "/.local/share";
#endif
}

}  // namespace vx
