// Built when the LibreOffice SDK is not installed: every request falls back
// to the native engine or fails with a clear message.
#include "docgen/uno/uno_office.h"

namespace vx::docgen::uno {

bool available() { return false; }
std::unique_ptr<detail::AppImpl> createApp(Kind) { throw Error("Эта сборка не поддерживает LibreOffice"); }
void startAhead() {}
void shutdown() {}
pid_t officePid() { return 0; }
std::string officeCommandLabel(const std::string&) { return {}; }

}  // namespace vx::docgen::uno
