/*
 * Tests the version-block parser against hand-built byte blocks and against the program's own
 * block, then tests picking a string by language. The helper fills a 92-byte buffer: a
 * little-endian length in the first two bytes, and six little-endian 32-bit words from byte 40. It
 * then cuts the buffer to the requested size. Each parser case expects either the dotted four-part
 * product version, with any edition appended after "; ", or the single fallback text. The language
 * test relies on nested scope guards restoring the previous language as they end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/lang.h"
#include "dataui/report.h"
#include "app/version.h"

using vx::app::parseVersionBlock;

namespace {
// A version block: 92-byte layout, fixed part at byte 40, product version in
// the 4th and 5th words after the signature.
std::vector<std::uint8_t> block(std::uint32_t ms, std::uint32_t ls, std::uint32_t sig = 0xFEEF04BD,
                                std::size_t size = 92, std::size_t lengthField = 92) {
    // The buffer always starts at 92 bytes, so every word written below (up to byte 40+4*5+3 = 63)
    // is in range; a smaller size is applied only afterwards.
    std::vector<std::uint8_t> b(92, 0);
    // The length is stored low byte first. For 92 the bytes are 0x5C, 0x00, and for 0xFFFF both
    // bytes are 0xFF.
    b[0] = lengthField & 0xFF;
    b[1] = lengthField >> 8;
    auto put = [&](std::size_t word, std::uint32_t v) {
        // Word w fills bytes 40+4w to 43+4w, least significant byte first. For example, ms (word
        // 4) lands at bytes 56..59 and ls (word 5) at bytes 60..63.
        for (int k = 0; k < 4; ++k) b[40 + 4 * word + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(0, sig);
    put(2, 0x11112222);  // file version differs from the product version
    put(3, 0x33334444);
    put(4, ms);
    put(5, ls);
    // A size of 60 keeps the ms word but drops ls entirely; a size of 62 keeps only half of ls.
    b.resize(size);
    return b;
}
}  // namespace

// Each word splits into its high and low 16-bit halves, high first: 0x000C0003 gives 12.3 and
// 0xFFFF0001 gives 65535.1. A failing block gives the fallback text even when an edition is
// passed.
TEST(Version, ParserCases) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::string edition, expected;
    } cases[] = {
        {"this build", block(0x00000007, 0x00020009), "", "0.7.2.9"},
        {"part above 9", block(0x00000007, 0x000C0003), "", "0.7.12.3"},
        {"with edition", block(0x00000007, 0x00020009), "Юрист", "0.7.2.9; Юрист"},
        {"big parts", block(0xFFFF0001, 0x00100000), "", "65535.1.16.0"},
        {"bad signature", block(0x00000007, 0x00020009, 0xFEEF04BE), "Юрист", "<не определена>"},
        {"length field stops before the signature", block(7, 0x00020009, 0xFEEF04BD, 92, 40), "", "<не определена>"},
        {"block cut before the product version", block(7, 0x00020009, 0xFEEF04BD, 60, 92), "", "<не определена>"},
        {"length field beyond the block", block(7, 0x00020009, 0xFEEF04BD, 62, 0xFFFF), "", "<не определена>"},
        {"empty", {}, "x", "<не определена>"},
        {"one byte", {0x5C}, "", "<не определена>"},
    };
    for (const auto& c : cases) EXPECT_EQ(parseVersionBlock(c.data, c.edition), c.expected) << c.what;
}

TEST(Version, OwnBlockIsTheProjectVersion) { EXPECT_EQ(parseVersionBlock(vx::app::ownVersionBlock(), ""), "0.7.2.9"); }

// The explicit third argument overrides the current language; the calls without it follow
// whichever LangScope is innermost.
TEST(LangStr, PicksByLanguage) {
    EXPECT_EQ(vx::LangStr("Все", "Барлығы", vx::Lang::Rus), "Все");
    EXPECT_EQ(vx::LangStr("Все", "Барлығы", vx::Lang::Kaz), "Барлығы");
    // Without a language named, the current one; the guard puts the previous one back.
    const vx::LangScope russian(vx::Lang::Rus);
    {
        const vx::LangScope kazakh(vx::Lang::Kaz);
        EXPECT_EQ(vx::LangStr("Все", "Барлығы"), "Барлығы");
        EXPECT_EQ(vx::L("Все", "Барлығы"), QStringLiteral("Барлығы"));
    }
    // The inner guard has ended here, so the outer Russian scope is current again.
    EXPECT_EQ(vx::CurrentLang, vx::Lang::Rus);
    EXPECT_EQ(vx::L("Все", "Барлығы"), QStringLiteral("Все"));
}
