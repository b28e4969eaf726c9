// Copied into an installed tree's bin/ by the install test: prints where the
// files an installed copy needs are looked up from there.
#include <cstdio>

#include "core/config.h"

int main() {
    std::printf("rus.lng=%s\n", vx::dataFilePath("rus.lng").c_str());
    std::printf("kaz.lng=%s\n", vx::dataFilePath("kaz.lng").c_str());
    std::printf("hlp_rus.pdf=%s\n", vx::dataFilePath("hlp_rus.pdf").c_str());
    std::printf("hlp_kaz.pdf=%s\n", vx::dataFilePath("hlp_kaz.pdf").c_str());
    std::printf("config=%s\n", vx::configFilePath().c_str());
    std::printf("server=%s\n", vx::databaseServer().c_str());
    return 0;
}
