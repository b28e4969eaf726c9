// The embedded engine finds ICU by trying one file name after another
// (versions 4.0 to 7.19, three spellings each): on Debian 12 some 160 tries
// before libicuuc.so.72. A name that exists nowhere still costs the loader a
// look into its cache and every library folder, ~80 µs here: 40 ms of each
// start. This dlopen, found before the C library's by every library of the
// process, fails such an ICU name at once and passes everything else on
// untouched.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "data/fb/iculookup.h"

namespace vx::db {

const bool kIcuLookupLinked = true;

namespace {

using DlopenFn = void* (*)(const char*, int);

std::atomic<DlopenFn> realDlopen{nullptr};

DlopenFn real() {
    DlopenFn f = realDlopen.load(std::memory_order_relaxed);
    if (!f) {
        f = reinterpret_cast<DlopenFn>(dlsym(RTLD_NEXT, "dlopen"));
        realDlopen.store(f, std::memory_order_relaxed);
    }
    return f;
}

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool isIcuName(const char* file) {
    return file && !std::strchr(file, '/') && (startsWith(file, "libicuuc.so.") || startsWith(file, "libicui18n.so."));
}

void addIcuNamesOf(const std::string& dir, std::set<std::string>& names) {
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) return;
    while (dirent* e = readdir(d.get()))
        if (startsWith(e->d_name, "libicu")) names.insert(e->d_name);
}

// Every ICU file name the loader could find: those in its cache (the cache's
// string table holds each entry's name) and those in the folders it searches
// beside the cache (LD_LIBRARY_PATH, the program's run path, the system's).
std::set<std::string> findableIcuNames() {
    std::set<std::string> names;
    std::ifstream in("/etc/ld.so.cache", std::ios::binary);
    const std::string cache((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = cache.find("libicu"); at != std::string::npos; at = cache.find("libicu", at + 1)) {
        if (at > 0 && cache[at - 1] != '\0' && cache[at - 1] != '/') continue;
        names.insert(cache.c_str() + at);  // up to the string's terminating zero
    }
    void* self = real()(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (self && dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::unique_ptr<char[]> buf(new char[size.dls_size]);
        auto* info = reinterpret_cast<Dl_serinfo*>(buf.get());
        *info = size;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0)
            for (unsigned i = 0; i < info->dls_cnt; ++i) addIcuNamesOf(info->dls_serpath[i].dls_name, names);
    }
    if (self) dlclose(self);
    for (const char* dir : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) addIcuNamesOf(dir, names);
    return names;
}

bool findable(const char* file) {
    static const std::set<std::string> names = findableIcuNames();
    return names.count(file) != 0;
}

// A failure with the loader's own message (callers report dlerror()), at the
// price of one failed open: no folder holds a path under /dev/null.
__attribute__((noinline)) void* failAtOnce(const char* file, int mode) {
    char path[256];
    std::snprintf(path, sizeof path, "/dev/null/%s", file);
    return real()(path, mode);
}

}  // namespace

bool icuNameFindable(const char* file) { return !isIcuName(file) || findable(file); }

}  // namespace vx::db

// The tail call (kept at any optimisation level) hands the real dlopen our
// caller's return address, from which it takes the caller's run path and
// namespace: every other name is looked up exactly as without this function.
extern "C" __attribute__((visibility("default"), optimize("O2"))) void* dlopen(const char* file, int mode) {
    if (!vx::db::icuNameFindable(file)) return vx::db::failAtOnce(file, mode);
    return vx::db::real()(file, mode);
}
