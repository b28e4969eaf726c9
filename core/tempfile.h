#pragma once
// A temporary file removed however the step that uses it ends.
#include <filesystem>
#include <string>
#include <utility>

namespace vx {

class TempFile {
public:
    TempFile() = default;
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() { remove(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    // Takes charge of path (the one held before is removed).
    void reset(std::string path) {
        remove();
        path_ = std::move(path);
    }

private:
    void remove() {
        std::error_code ec;
        // A file still locked stays; nothing to tell the user.
        if (!path_.empty()) std::filesystem::remove(std::filesystem::path(path_), ec);
    }
    std::string path_;
};

}  // namespace vx
