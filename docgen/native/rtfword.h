#pragma once
// One RTF control word as the reader and the text walk both read it: at most
// 32 letters, then an optional signed parameter of at most 10 digits. The
// delimiting space is left to the caller (they treat it differently).
#include <cstddef>
#include <string_view>

namespace vx::docgen::native {

struct RtfWord {
    std::string_view word;
    int param = 0;
    bool hasParam = false;
};

// s[i] is the word's first letter; i ends after the parameter.
inline RtfWord readRtfWord(std::string_view s, std::size_t& i) {
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::size_t n = s.size(), w0 = i;
    while (i < n && alpha(s[i]) && i - w0 < 32) ++i;
    RtfWord out{s.substr(w0, i - w0)};
    if (i < n && (s[i] == '-' || digit(s[i]))) {
        const bool neg = s[i] == '-';
        if (neg) ++i;
        long v = 0;
        const std::size_t d = i;
        while (i < n && digit(s[i]) && i - d < 10) v = v * 10 + (s[i++] - '0');
        out.param = static_cast<int>(neg ? -v : v);
        out.hasParam = true;
    }
    return out;
}

}  // namespace vx::docgen::native
