#pragma once
// The start-up sequence: application state, main window, splash, data module,
// connection.
#include <functional>
#include <memory>

#include "data/dm/appstate.h"

namespace vx::app {
class TFrmMain;

// A started application: its state and the main window over it. The window,
// and every window it owns, ends before the state.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    data::AppState& state() { return *state_; }
    TFrmMain& main() { return *main_; }
    // Ends the main window (and the windows it owns) and keeps the state.
    void closeWindows();

private:
    friend std::unique_ptr<Session> startApplication();
    std::unique_ptr<data::AppState> state_;
    std::unique_ptr<TFrmMain> main_;
};

// Runs every step up to the message loop; the window is not shown yet.
// Database errors after the connection message propagate.
std::unique_ptr<Session> startApplication();

// The whole run inside an existing application object: start-up, the main
// window shown, the message loop, the orderly end (also on SIGTERM/SIGINT).
// onShown runs once the main window is shown (a test driver's hook).
int runApplication(const std::function<void(TFrmMain&)>& onShown = {});
}  // namespace vx::app
