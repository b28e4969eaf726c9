#pragma once
// Files compiled into the executable (cmake/EmbedFiles.cmake writes the lists).
#include <string>
#include <vector>

namespace vx {

struct EmbeddedFile {
    std::string name;  // file name without folder
    std::string bytes;
};

}  // namespace vx
