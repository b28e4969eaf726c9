/*
 * Converts text between UTF-8 and UTF-16 and cleans user values before they reach a document.
 * nextCodePoint is the single decoder: it turns malformed, overlong, out-of-range and surrogate
 * sequences into U+FFFD, and appendUtf8 encodes code points back to UTF-8. rewriteUtf8 drives the
 * three cleaners. It copies untouched runs in bulk, asks each caller's keep predicate what may
 * stay, and lets its other callback write whatever replaces the rest. foldForCompare and
 * checkBoxValue build on the UTF-16 form for case-blind matching of typed values.
 */
#include "docgen/text.h"

#include "core/lang.h"

namespace vx::docgen {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point at s[i]; advances i past what was consumed.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = 0;
    char32_t cp = 0;
    // The lead byte's pattern fixes the sequence length, and its low bits seed cp.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return kReplacement;
    }
    // On a truncated sequence only the lead byte is consumed, so each remaining byte is decoded
    // again and yields its own U+FFFD.
    if (i + len > s.size()) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is skipped, so the broken byte starts the next read. For example,
        // "\xC3A" gives U+FFFD and then 'A'.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The minimum for each length rejects overlong forms. "\xC0\xAF" decodes to 0x2F, which is
    // below 0x80, so it becomes U+FFFD with both bytes consumed.
    static constexpr char32_t minFor[] = {0, 0, 0x80, 0x800, 0x10000};
    i += len;
    if (cp < minFor[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = nextCodePoint(s, i);
        // A supplementary code point is split into surrogates. U+1F600 minus 0x10000 is 0xF600,
        // which gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Only a high surrogate directly followed by a low one combines. Either half standing
        // alone becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

namespace {

// Copies s, handing each code point `keep` does not take as it stands to
// `other`; stretches that need nothing are copied whole, not decoded and
// encoded again letter by letter. A malformed sequence is never kept: it
// goes to `other` as U+FFFD.
template <class Keep, class Other>
std::string rewriteUtf8(std::string_view s, Keep keep, Other other) {
    std::string out;
    out.reserve(s.size());
    // run is where the span that has not yet been copied to out begins.
    size_t run = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t at = i;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            ++i;
            continue;
        }
        // Two-byte letters (Cyrillic, Kazakh) past the C1 controls: whole and ordinary.
        if (c >= 0xC3 && c <= 0xDF && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 &&
            keep(static_cast<char32_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F)))) {
            i += 2;
            continue;
        }
        const char32_t cp = nextCodePoint(s, i);
        // A decoded U+FFFD that was literally EF BF BD in the input is valid text. Any other
        // U+FFFD marks a malformed sequence, which keep never sees.
        const bool malformed = cp == kReplacement && s.substr(at, i - at) != "\xEF\xBF\xBD";
        if (!malformed && keep(cp)) continue;
        // other may advance i itself (fieldValueText swallows the LF after a CR), so run is set
        // only after it returns.
        out.append(s.data() + run, at - run);
        other(out, cp, s, i);
        run = i;
    }
    // Flushes the span that follows the last replaced code point.
    out.append(s.data() + run, s.size() - run);
    return out;
}

}  // namespace

std::string sanitizeUtf8(std::string_view s) {
    return rewriteUtf8(
        s, [](char32_t) { return true; },
        [](std::string& out, char32_t cp, std::string_view, size_t&) { appendUtf8(out, cp); });
}

std::string xmlSafeText(std::string_view s) {
    return rewriteUtf8(
        s,
        [](char32_t cp) {
            return (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r') && cp != 0xFFFE && cp != 0xFFFF;
        },
        [](std::string& out, char32_t cp, std::string_view, size_t&) {
            // Control characters write nothing, and the noncharacters U+FFFE and U+FFFF become
            // U+FFFD.
            if (cp < 0x20) return;
            appendUtf8(out, cp == 0xFFFE || cp == 0xFFFF ? kReplacement : cp);
        });
}

std::string fieldValueText(std::string_view s) {
    return rewriteUtf8(
        s,
        [](char32_t cp) {
            return cp == '\n' || cp == '\t' || (cp >= 0x20 && cp < 0x7F) ||
                   (cp >= 0xA0 && cp != 0xFFFE && cp != 0xFFFF);
        },
        [](std::string& out, char32_t cp, std::string_view s, size_t& i) {
            if (cp == '\r') {
                // The LF of a CR LF pair is consumed here by advancing i, so that pair yields one
                // "\n".
                if (i < s.size() && s[i] == '\n') ++i;
                out += '\n';
            } else if (cp == 0x0B) {
                out += '\n';
            } else if (cp == 0x1E) {
                appendUtf8(out, 0x2011);
            } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                // dropped
            } else {
                appendUtf8(out, cp == 0xFFFE || cp == 0xFFFF ? kReplacement : cp);
            }
        });
}

// Works byte by byte, since a 0x0D byte never occurs inside a multibyte UTF-8 sequence.
std::string normalizeNewlines(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace vx::docgen

namespace vx::docgen {

std::string foldForCompare(std::string_view s) {
    const std::u16string in = utf8ToUtf16(s);
    std::u16string out;
    for (char16_t c : in) {
        // The capitals U+0410..U+042F map 0x20 up and U+0400..U+040F map 0x50 up. For example, Ё
        // U+0401 becomes ё U+0451.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
        else if (c >= 0x0410 && c <= 0x042F) c = static_cast<char16_t>(c + 0x20);
        else if (c >= 0x0400 && c <= 0x040F) c = static_cast<char16_t>(c + 0x50);
        // Kazakh (Ә Ғ Қ Ң Ө Ұ Ү Һ І) and the other letters there come in pairs, capital first.
        else if (c >= 0x0460 && c <= 0x04FF && c != 0x04C0 && c % 2 == 0 && !(c >= 0x04C1 && c <= 0x04CE)) ++c;
        else if (c >= 0x04C1 && c <= 0x04CE && c % 2 == 1) ++c;
        out += c;
    }
    // Trimming runs after folding and removes spaces, tabs and U+00A0 from both ends.
    size_t a = 0, b = out.size();
    while (a < b && (out[a] == u' ' || out[a] == u'\t' || out[a] == 0xA0)) ++a;
    while (b > a && (out[b - 1] == u' ' || out[b - 1] == u'\t' || out[b - 1] == 0xA0)) --b;
    return utf16ToUtf8(out.substr(a, b - a));
}

std::optional<bool> checkBoxValue(std::string_view value) {
    // The value is folded first, so "X", " Да " and "TRUE" all match. The second "х" in the list
    // is Cyrillic, and a blank-only value folds to "" and gives false.
    const std::string v = foldForCompare(value);
    for (const char* yes : {"1", "x", "х", "да", "иә", "true"})
        if (v == yes) return true;
    for (const char* no : {"0", "", "нет", "жоқ", "false"})
        if (v == no) return false;
    return std::nullopt;
}

}  // namespace vx::docgen
