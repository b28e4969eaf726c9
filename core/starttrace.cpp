/*
 * Prints start-up milestones in milliseconds since the launcher's timestamp, but only when one was
 * passed in.
 */
#include "core/starttrace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vx {

namespace {
long long launchNs() {
    // Read once on first use; a missing or unparsable value gives 0, which turns every mark off.
    static const long long t0 = [] {
        const char* s = std::getenv("VORNEXDOC_STARTUP_T0");
        return s ? std::atoll(s) : 0LL;
    }();
    return t0;
}
}  // namespace

void startupMark(const char* what) {
    const long long t0 = launchNs();
    if (t0 <= 0) return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long now = ts.tv_sec * 1000000000LL + ts.tv_nsec;
    std::fprintf(stderr, "startup %.2f %s\n", (now - t0) / 1e6, what);
    std::fflush(stderr);
}

}  // namespace vx
