#pragma once
// Libraries a program opens on first use rather than loading them with itself.
#include <string>

namespace vx {

// Opens a library by its run-time name; it stays loaded for the rest of the
// process. Raises Error naming `what` when it cannot be opened.
void* openLibrary(const char* name, const std::string& what);

// The address of `symbol` in lib; raises Error naming `what` when it lacks it.
void* librarySymbol(void* lib, const char* symbol, const std::string& what);

template <class F>
F librarySymbolAs(void* lib, const char* symbol, const std::string& what) {
    return reinterpret_cast<F>(librarySymbol(lib, symbol, what));
}

}  // namespace vx
