#pragma once
// The start-up sequence: main window, splash, data module, connection.
#include <functional>
#include <memory>

namespace vx::app {
class TFrmMain;

// Runs every step up to the message loop; the window is not shown yet.
// Database errors after the connection message propagate.
std::unique_ptr<TFrmMain> startApplication();

// The whole run inside an existing application object: start-up, the main
// window shown, the message loop, the orderly end (also on SIGTERM/SIGINT).
// onShown runs once the main window is shown (a test driver's hook).
int runApplication(const std::function<void(TFrmMain&)>& onShown = {});
}  // namespace vx::app
