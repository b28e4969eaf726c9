#pragma once
// Quick failure of ICU file names the loader cannot find (see iculookup.cpp).
namespace vx::db {
// Referenced by the client layer so that the definition of dlopen comes with it.
extern const bool kIcuLookupLinked;
// False only for an ICU library name (no folder) that no library folder holds.
bool icuNameFindable(const char* file);
}  // namespace vx::db
