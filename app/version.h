#pragma once
// The application's version text from its fixed version block.
#include <cstdint>
#include <span>
#include <string>

namespace vx::app {

inline constexpr const char* kVersionUnknown = "<не определена>";

// Reads the product version a.b.c.d from a version-information block (the
// layout of a Windows RT_VERSION resource): the first 16-bit field is the
// block's length; the fixed part is the first 32-bit word 0xFEEF04BD found
// within it; the 4th and 5th words after it are the product version. Gives
// kVersionUnknown when the block is malformed; "; " and the edition are
// appended when the edition is not empty.
std::string parseVersionBlock(std::span<const std::uint8_t> block, const std::string& edition);

// The block compiled into this executable (the Windows build reads its resource).
std::span<const std::uint8_t> ownVersionBlock();

// Version text with the configured edition ("r_name" of "Redaction").
std::string GetAppVersion();

}  // namespace vx::app
