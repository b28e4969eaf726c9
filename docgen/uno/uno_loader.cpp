// The program's side of the office backend: opens vornexdoc-uno.so on the first
// call that needs the office and forwards to it.
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "core/lang.h"
#include "core/library.h"
#include "docgen/native/native.h"
#include "docgen/officestart.h"
#include "docgen/text.h"
#include "docgen/uno/uno_module.h"

namespace vx::docgen::uno {
namespace {

// The module resolves these in the program (docgen/uno/host-symbols.list):
// referenced here so that every program able to open it has them linked.
[[gnu::used]] const void* const kHostSymbols[] = {
    reinterpret_cast<const void*>(&vx::CurrentLang),
    reinterpret_cast<const void*>(&utf16ToUtf8),
    reinterpret_cast<const void*>(&utf8ToUtf16),
    reinterpret_cast<const void*>(&fieldValueText),
    reinterpret_cast<const void*>(&noteOfficeStart),
    reinterpret_cast<const void*>(&normalizeNewlines),
    reinterpret_cast<const void*>(&native::checkBeforeOffice),
    reinterpret_cast<const void*>(&native::contentControls),
};

constexpr const char* kModuleName = "vornexdoc-uno.so";

// The programs of the build tree open the module built there; an installed
// program the one in PREFIX/lib/vornexdoc (or one beside it).
std::filesystem::path findModule() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string tree = VX_BUILD_TREE "/";
    if (ec || exe.string().rfind(tree, 0) == 0) return VX_UNO_MODULE_BUILT;
    const std::filesystem::path beside = exe.parent_path() / kModuleName;
    if (std::filesystem::exists(beside, ec)) return beside;
    return exe.parent_path().parent_path() / "lib" / "vornexdoc" / kModuleName;
}

struct Loaded {
    const ModuleApi* api = nullptr;
    std::string error;
};

std::mutex loadMutex;
const ModuleApi* loadedApi = nullptr;  // set once, under the mutex

const Loaded& load() {
    static const Loaded loaded = [] {
        Loaded l;
        const std::string path = findModule().string();
        const std::string what = LangStr("модуль LibreOffice ", "LibreOffice модулі ") + path;
        try {
            void* h = openLibrary(path.c_str(), what);  // never closed: its objects live on
            l.api = librarySymbolAs<decltype(&vx_uno_module)>(h, "vx_uno_module", what)();
        } catch (const vx::Error& e) {
            l.error = e.what();  // available() says no; creating the office reports it
            return l;
        }
        std::lock_guard lock(loadMutex);
        loadedApi = l.api;
        return l;
    }();
    return loaded;
}

// Only when something already opened the module: ending or asking never loads it.
const ModuleApi* ifLoaded() {
    std::lock_guard lock(loadMutex);
    return loadedApi;
}

}  // namespace

bool available() {
    const Loaded& l = load();
    return l.api && l.api->available();
}

std::unique_ptr<detail::AppImpl> createApp(Kind kind) {
    const Loaded& l = load();
    if (!l.api) throw Error(l.error);
    return l.api->createApp(kind);
}

void startAhead() {
    const Loaded& l = load();
    if (l.api) l.api->startAhead();
}

void shutdown() {
    if (const ModuleApi* api = ifLoaded()) api->shutdown();
}

pid_t officePid() {
    const ModuleApi* api = ifLoaded();
    return api ? api->officePid() : 0;
}

std::string officeCommandLabel(const std::string& command) {
    const Loaded& l = load();
    if (!l.api) throw Error(l.error);
    return l.api->officeCommandLabel(command);
}

}  // namespace vx::docgen::uno
