#pragma once
// Reading and writing the zip containers of .docx and .odt, with limits so a
// hostile file cannot exhaust memory. Entries are unpacked only when asked
// for; an entry that was not replaced is written back as it was packed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vx::docgen::native {

struct ZipEntry {
    std::string name;
    std::string data;     // the unpacked bytes, once unpacked or replaced
    bool stored = false;  // written uncompressed (the ODF mimetype must be)
    bool unpacked = false;
    bool changed = false;  // replaced: packed again on writing
    // As packed in the archive read; copied unchanged while the entry is not replaced.
    std::string packed;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    uint16_t dosTime = 0, dosDate = 0;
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
    // As read, and every entry unpacked and checked, nothing kept.
    static void check(std::string_view bytes, const ZipLimits& limits = {});
    bool has(std::string_view name) const;
    // Unpacked on first use; throws Error when missing or broken.
    const std::string& data(std::string_view name) const;
    // The unpacked bytes handed over (the entry must not be read again unless replaced).
    std::string take(std::string_view name);
    void replace(std::string_view name, std::string data);
    // Entries keep their order; the ODF "mimetype" entry is written first and stored.
    std::string serialize() const;
    const std::vector<ZipEntry>& entries() const { return entries_; }

private:
    ZipEntry& find(std::string_view name) const;
    void unpack(ZipEntry& e) const;
    mutable std::vector<ZipEntry> entries_;
    ZipLimits limits_;
    mutable size_t unpackedTotal_ = 0;
};

}  // namespace vx::docgen::native
