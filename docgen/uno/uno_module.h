#pragma once
// The office backend is a module of its own (vornexdoc-uno.so), opened on the
// first office use: the UNO libraries are not loaded when the program starts.
// Built by the same compiler in the same tree, so C++ types cross freely.
#include <memory>
#include <string>
#include <sys/types.h>

#include "docgen/uno/uno_office.h"

namespace vx::docgen::uno {

struct ModuleApi {
    bool (*available)();
    std::unique_ptr<detail::AppImpl> (*createApp)(Kind kind);
    void (*startAhead)();
    void (*shutdown)();
    pid_t (*officePid)();
    std::string (*officeCommandLabel)(const std::string& command);
};

}  // namespace vx::docgen::uno

// The module's one exported symbol.
extern "C" const vx::docgen::uno::ModuleApi* vx_uno_module();
