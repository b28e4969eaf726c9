// The quick failure of ICU names the loader cannot find: real names still
// load, the rest fail with the loader's message, and any other library is
// looked up as the calling library would look it up without us.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/fb/client.h"
#include "data/fb/iculookup.h"

extern "C" void* vxOpenFromCaller(const char* name);

namespace {

// The ICU the system has, as the loader's cache lists it ("libicuuc.so.72").
std::string installedIcu() {
    FILE* p = popen("/sbin/ldconfig -p", "r");
    std::string name;
    char line[1024];
    while (p && fgets(line, sizeof line, p)) {
        std::string l(line);
        auto at = l.find("libicuuc.so.");
        if (at == std::string::npos) continue;
        std::string n = l.substr(at, l.find_first_of(" \t(", at) - at);
        if (n.size() > name.size()) name = n;
    }
    if (p) pclose(p);
    return name;
}

TEST(IcuLookup, RealIcuLoadsAndUnfindableNamesFailWithTheLoadersMessage) {
    const std::string icu = installedIcu();
    ASSERT_FALSE(icu.empty()) << "no ICU in the loader's cache";
    EXPECT_TRUE(vx::db::icuNameFindable(icu.c_str()));
    void* h = dlopen(icu.c_str(), RTLD_NOW);
    EXPECT_NE(h, nullptr) << dlerror();
    if (h) dlclose(h);

    for (const char* name : {"libicuuc.so.4_19", "libicui18n.so.719", "libicuuc.so.5"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(vx::db::icuNameFindable(name));
        dlerror();
        EXPECT_EQ(dlopen(name, RTLD_NOW), nullptr);
        const char* err = dlerror();
        ASSERT_NE(err, nullptr);
        EXPECT_NE(std::string(err).find(name), std::string::npos) << err;
    }
    // Not ICU, or with a folder: never judged here.
    for (const char* name : {"libz.so.1", "libnothing.so.1", "/usr/lib/libicuuc.so.4_19", "libicudata.so.1"})
        EXPECT_TRUE(vx::db::icuNameFindable(name)) << name;
}

TEST(IcuLookup, ALibraryFoundOnlyThroughTheCallersRunPathStillLoads) {
    dlerror();
    void* h = vxOpenFromCaller("libvx_dlcallee.so");
    ASSERT_NE(h, nullptr) << dlerror();
    auto f = reinterpret_cast<int (*)()>(dlsym(h, "vxCallee"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(), 7);
    dlclose(h);
    // From the program itself, whose run path lacks that folder, it is not found.
    EXPECT_EQ(dlopen("libvx_dlcallee.so", RTLD_NOW), nullptr);
}

}  // namespace
