#pragma once
// Operating-system causes in the user's language (Russian unless Kazakh is
// chosen), for messages that would otherwise carry the C library's English.
#include <cstdint>
#include <string>

namespace vx {

// "нет места на диске", "нет прав доступа"... for an errno value; the
// system's own words for a cause without a text of ours.
std::string osErrorText(int err);

// Free space for files at path (any file or folder on that file system), in
// bytes; -1 when it cannot be asked.
std::int64_t freeSpace(const std::string& path);

// "12 КБ", "3,4 МБ": a size as a user reads it.
std::string sizeText(std::int64_t bytes);

}  // namespace vx
