#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "docgen/office.h"

namespace vxtest {

std::filesystem::path fixture(const std::string& name);
// A fresh folder under the system temporary folder, removed by the destructor.
class TempDir {
public:
    explicit TempDir(const std::string& hint = "docgen");
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};
std::map<std::string, std::string> bookmarkMap(const vx::docgen::Document& doc);
std::string readAll(const std::filesystem::path& p);
void writeAll(const std::filesystem::path& p, const std::string& bytes);

}  // namespace vxtest
