#pragma once
// Start-up timing: when VORNEXDOC_STARTUP_T0 holds the launcher's CLOCK_MONOTONIC
// time in nanoseconds, each mark prints "startup <ms since launch> <what>" on
// standard error. Without it a mark costs one branch.
namespace vx {
void startupMark(const char* what);
}
