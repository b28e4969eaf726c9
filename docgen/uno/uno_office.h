#pragma once
// LibreOffice driven over UNO: one office process per application, started on
// first use with a private profile and reused while it lives.
#include <memory>
#include <string>
#include <sys/types.h>

#include "docgen/office.h"

namespace vx::docgen::uno {

enum class Kind { Text, Spreadsheet };

// LibreOffice is installed and this build has UNO support.
bool available();
// Starts or reuses the office; raises Error when it cannot be reached.
std::unique_ptr<detail::AppImpl> createApp(Kind kind);
// Starts the office process without connecting to it (the next use does).
void startAhead();
// Ends the office unless the user has documents open in it.
void shutdown();
// The running office's process id, 0 when none (tests kill it to check recovery).
pid_t officePid();
// The label Writer's menus give a command (".uno:Save") in the running office's
// language, starting the office if none runs.
std::string officeCommandLabel(const std::string& command);

}  // namespace vx::docgen::uno
