// Opens a library by its bare name from inside a library whose run path names
// the only folder that holds it.
#include <dlfcn.h>

// Not a tail call: dlopen must see this library as its caller.
extern "C" __attribute__((visibility("default"), optimize("no-optimize-sibling-calls"))) void* vxOpenFromCaller(
    const char* name) {
    void* volatile h = dlopen(name, RTLD_NOW);
    return h;
}
