#pragma once
// The start-up sequence: main window, splash, data module, connection.
#include <memory>

namespace vx::app {
class TFrmMain;

// Runs every step up to the message loop; the window is not shown yet.
// Database errors after the connection message propagate.
std::unique_ptr<TFrmMain> startApplication();
}  // namespace vx::app
