/*
 * Builds a version-information block at compile time from VX_VERSION_A to VX_VERSION_D, then reads
 * the product version back out of it with the same parser used for any such block. GetAppVersion
 * adds the configured edition.
 */
#include "app/version.h"

#include <array>

#include "core/config.h"

namespace vx::app {

namespace {
constexpr std::uint32_t kSignature = 0xFEEF04BD;

std::uint32_t wordAt(std::span<const std::uint8_t> b, std::size_t i) {
    const std::size_t o = i * 4;
    return std::uint32_t(b[o]) | std::uint32_t(b[o + 1]) << 8 | std::uint32_t(b[o + 2]) << 16 |
           std::uint32_t(b[o + 3]) << 24;
}

// VS_VERSIONINFO header, "VS_VERSION_INFO" key, padding, then VS_FIXEDFILEINFO.
constexpr std::uint32_t kMs = (VX_VERSION_A << 16) | VX_VERSION_B;
constexpr std::uint32_t kLs = (VX_VERSION_C << 16) | VX_VERSION_D;

// Offsets: the length in bytes 0 and 1, the key written one byte per UTF-16 unit from byte 6, and
// 13 words of the fixed part from byte 40, ending exactly at byte 92.
constexpr std::array<std::uint8_t, 92> makeBlock() {
    std::array<std::uint8_t, 92> b{};
    b[0] = 92;
    b[2] = 52;
    const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key; ++i) b[6 + 2 * i] = static_cast<std::uint8_t>(key[i]);
    // Counting from the signature as word 0, words 4 and 5 (kMs and kLs) are what
    // parseVersionBlock reads back.
    const std::uint32_t fixed[13] = {kSignature, 0x00010000, kMs, kLs, kMs, kLs, 0x3F, 0, 0x40004, 1, 0, 0, 0};
    for (std::size_t w = 0; w < 13; ++w)
        for (std::size_t k = 0; k < 4; ++k) b[40 + 4 * w + k] = static_cast<std::uint8_t>(fixed[w] >> (8 * k));
    return b;
}
constexpr std::array<std::uint8_t, 92> kBlock = makeBlock();
}  // namespace

std::string parseVersionBlock(std::span<const std::uint8_t> block, const std::string& edition) {
    if (block.size() < 2) return kVersionUnknown;
    const std::size_t length = std::size_t(block[0]) | std::size_t(block[1]) << 8;
    // A length field larger than the block must not make us read past it.
    const std::size_t have = block.size() / 4;
    // A length of 1000 on a 92-byte block still scans only 23 words.
    const std::size_t words = std::min(length / 4, have);
    for (std::size_t i = 0; i < words; ++i) {
        if (wordAt(block, i) != kSignature) continue;
        // A signature found too near the end gives kVersionUnknown instead of a read past the
        // block.
        if (i + 5 >= have) return kVersionUnknown;
        const std::uint32_t ms = wordAt(block, i + 4), ls = wordAt(block, i + 5);
        std::string v = std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) +
                        "." + std::to_string(ls & 0xFFFF);
        if (!edition.empty()) v += "; " + edition;
        return v;
    }
    return kVersionUnknown;
}

std::span<const std::uint8_t> ownVersionBlock() { return kBlock; }

std::string GetAppVersion() { return parseVersionBlock(ownVersionBlock(), ReadConfigValue("Redaction", "r_name", "")); }

}  // namespace vx::app
