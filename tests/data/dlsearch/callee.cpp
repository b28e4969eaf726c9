// Exported unmangled and visible, so a lookup by its plain name finds it.
extern "C" __attribute__((visibility("default"))) int vxCallee() { return 7; }
