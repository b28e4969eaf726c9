/*
 * Wraps the dynamic loader so callers get a library handle or a symbol address, or an Error in the
 * user's language naming what failed.
 */
#include "core/library.h"

#include <dlfcn.h>

#include "core/error.h"
#include "core/lang.h"

namespace vx {
void* openLibrary(const char* name, const std::string& what) {
    void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!lib) throw Error(LangStr("Не удалось загрузить ", "Жүктеу мүмкін болмады: ") + what + ": " + dlerror());
    return lib;
}

void* librarySymbol(void* lib, const char* symbol, const std::string& what) {
    // Clears any stale loader error before the lookup.
    dlerror();
    void* p = dlsym(lib, symbol);
    if (!p) throw Error(what + LangStr(": нет функции ", ": функция жоқ: ") + symbol);
    return p;
}

}  // namespace vx
