#pragma once
// The start-up sequence: application state, main window, splash, data module,
// connection.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "data/dm/appstate.h"

namespace vx::app {
class TFrmMain;

// The engine set up and the database attached (made with the sample templates
// on a first run) on a thread of its own, so that it runs while the windows
// are built. The state's connection belongs to that thread until wait() returns.
class EngineStart {
public:
    // Made before the application object, the attach is held until attach() is
    // called once the object exists: while Qt connects to the display and loads
    // its plugins, an attach beside it (loading the engine and its libraries
    // under the same loader lock) only slowed both down.
    enum class Attach { Now, Later };
    explicit EngineStart(Attach when = Attach::Now);  // a failure to set up is kept for wait()
    ~EngineStart();
    EngineStart(const EngineStart&) = delete;
    EngineStart& operator=(const EngineStart&) = delete;

    // Hands over the state the attach works on; empty when setting up failed.
    std::unique_ptr<data::AppState> takeState() { return std::move(state_); }
    // Waits for the attach: true when attached, else false with the engine's
    // text. A failure to set up the engine is thrown. Any number of times.
    bool wait(std::string& error);
    // Begins the attach held back by Attach::Later; later calls do nothing.
    void attach();
    // Only waits for the thread to end.
    void join();
    // True once the attach has ended (wait() then returns at once), false
    // when it has not within the time given.
    bool waitFor(std::chrono::milliseconds time);

private:
    std::unique_ptr<data::AppState> state_;
    std::function<void()> attachWork_;  // run on thread_ by attach()
    std::thread thread_;
    std::thread fonts_;  // the font configuration read meanwhile (see the constructor)
    bool attached_ = false;
    std::string error_;
    std::exception_ptr failure_;
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    void setDone();
};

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
    friend std::unique_ptr<Session> startApplication(EngineStart* ahead);
    std::unique_ptr<data::AppState> state_;
    std::unique_ptr<TFrmMain> main_;
};

// Runs every step up to the message loop; the window is not shown yet.
// Database errors after the connection message propagate. Without an engine
// start begun ahead, one begins here.
std::unique_ptr<Session> startApplication(EngineStart* ahead = nullptr);

// The whole run inside an existing application object: start-up, the main
// window shown, the message loop, the orderly end (also on SIGTERM/SIGINT).
// onShown runs once the main window is shown (a test driver's hook).
int runApplication(const std::function<void(TFrmMain&)>& onShown = {}, EngineStart* ahead = nullptr);
}  // namespace vx::app
