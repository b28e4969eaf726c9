#pragma once
// The office process takes seconds to start on a cold disk: the window is
// told when that begins and ends, and may start it ahead of the first use.
#include <functional>

namespace vx::docgen {

enum class OfficeStartPhase { Begin, Waiting, End };

// Called on the thread that starts the office: Begin, then Waiting every few
// tens of milliseconds while it is not yet ready, then End (also on failure).
void setOfficeStartListener(std::function<void(OfficeStartPhase)> listener);
// For the backend: tells the listener, when there is one.
void noteOfficeStart(OfficeStartPhase phase);

// Starts the office process without waiting for it, so the first document
// opens as fast as later ones; the first use connects to it. Nothing happens
// when the office is not the engine or already runs. Errors are left to that use.
// Called again (a timer) before the first use, it restarts the office when the
// office asks for that once on a fresh profile, so the first use finds it ready.
void startOfficeAhead();

}  // namespace vx::docgen
