#pragma once
// Reading and writing the zip containers of .docx and .odt, with limits so a
// hostile file cannot exhaust memory.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx::docgen::native {

struct ZipEntry {
    std::string name;
    std::string data;
    bool stored = false;  // written uncompressed (the ODF mimetype must be)
};

struct ZipLimits {
    size_t maxEntries = 20000;
    size_t maxEntrySize = 64u << 20;
    size_t maxTotalSize = 256u << 20;
};

class ZipArchive {
public:
    // Throws Error when the bytes are not a readable zip or break the limits.
    static ZipArchive read(std::string_view bytes, const ZipLimits& limits = {});
    // The same checks as read without keeping anything.
    static void check(std::string_view bytes, const ZipLimits& limits = {});
    bool has(std::string_view name) const;
    // Throws Error when missing.
    const std::string& data(std::string_view name) const;
    void replace(std::string_view name, std::string data);
    // Entries keep their order; the ODF "mimetype" entry is written first and stored.
    std::string serialize() const;
    const std::vector<ZipEntry>& entries() const { return entries_; }

private:
    static ZipArchive readOrCheck(std::string_view bytes, const ZipLimits& limits, bool keep);
    std::vector<ZipEntry> entries_;
};

}  // namespace vx::docgen::native
