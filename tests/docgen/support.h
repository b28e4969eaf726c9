#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// fixtures/words.*: SUM in figures, words and money (one in a table cell), D
// as typed and in full (one in the header), NUM in words. kWordsValues filled
// in gives wordsExpected(kazakh).
extern const std::vector<std::pair<std::string, std::string>> kWordsValues;
std::map<std::string, std::string> wordsExpected(bool kazakh);

}  // namespace vxtest
