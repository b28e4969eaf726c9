#include "support.h"

#include <fstream>
#include <random>
#include <sstream>

namespace vxtest {

std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(VX_DOCGEN_FIXTURES) / name; }

TempDir::TempDir(const std::string& hint) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / (hint + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::map<std::string, std::string> bookmarkMap(const vx::docgen::Document& doc) {
    std::map<std::string, std::string> out;
    auto marks = doc.bookmarks();
    for (int i = 1; i <= marks.count(); ++i) out[marks.item(i).name()] = marks.item(i).range().text();
    return out;
}

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

}  // namespace vxtest
