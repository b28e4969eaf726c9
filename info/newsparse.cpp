/*
 * Turns the raw news page into heading and body lines, and finds the links a reader may follow.
 * ParseNews decodes the bytes to code points and cuts the text at the menu marker. It then walks
 * the text with Finder objects whose positions only move forward, so each tag is searched for
 * once. Headings and bodies go back to UTF-8 through encode. findLinks works on those UTF-8 texts
 * byte by byte, and it keeps only the addresses that isWebAddress accepts.
 */
#include "info/newsparse.h"

#include "core/utf8.h"

#include <algorithm>

namespace vx::info {

namespace {

using U = std::u32string;
using UV = std::u32string_view;

constexpr std::size_t kMaxItems = 500;  // far more than a news page holds

// A malformed sequence costs one byte and yields one U+FFFD, and decoding goes on at the next
// byte. Example: C3 A9 gives n=1 and c=0x03, then (0x03<<6)|0x29 = 0xE9. The overlong C0 80 gives
// 0, which is below min 0x80, so it becomes U+FFFD.
U decode(std::string_view s) {
    U out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += b0;
            ++i;
            continue;
        }
        int n = 0;
        char32_t c = 0, min = 0;
        if ((b0 & 0xE0) == 0xC0) n = 1, c = b0 & 0x1F, min = 0x80;
        else if ((b0 & 0xF0) == 0xE0) n = 2, c = b0 & 0x0F, min = 0x800;
        else if ((b0 & 0xF8) == 0xF0) n = 3, c = b0 & 0x07, min = 0x10000;
        // i + n is the index of the sequence's last byte, so a lead byte too near the end is
        // replaced rather than read past.
        bool ok = n > 0 && i + n < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            ok = (b & 0xC0) == 0x80;
            c = (c << 6) | (b & 0x3F);
        }
        if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        out += ok ? c : U'\uFFFD';
        i += ok ? n + 1 : 1;
    }
    return out;
}

void encode(char32_t c, std::string& out) { appendUtf8(c, out); }

std::string encode(UV s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) encode(c, out);
    return out;
}

// The next occurrence of a needle at or after a position that only grows:
// remembered, so the text is searched through once per needle.
class Finder {
public:
    Finder(UV text, UV needle) : text_(text), needle_(needle) {}
    // Precondition: pos never drops below an earlier call's pos, or a match lying between could be
    // missed. A remembered match at or after pos is returned without a search, and one before pos
    // is searched for again from pos.
    std::size_t from(std::size_t pos) {
        if (known_ != UV::npos && known_ >= pos) return known_;
        if (searched_ && known_ == UV::npos) return UV::npos;  // none further on
        known_ = text_.find(needle_, pos);
        searched_ = true;
        return known_;
    }

private:
    UV text_, needle_;
    std::size_t known_ = UV::npos;
    bool searched_ = false;
};

char32_t lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// tag must be lowercase, since only s is folded, and at must not exceed s.size().
bool startsNoCase(UV s, std::size_t at, UV tag) {
    if (s.size() - at < tag.size()) return false;
    for (std::size_t k = 0; k < tag.size(); ++k)
        if (lower(s[at + k]) != tag[k]) return false;
    return true;
}

// Example: "<p>Hi\r\n<BR>there\t!" becomes "Hi  there!". Characters up to 32 at either end are
// trimmed, including the blanks made from breaks.
std::string cleanBody(UV body) {
    U out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] == U'<' && startsNoCase(body, i, U"<p>")) {
            i += 3;
        } else if (body[i] == U'<' && startsNoCase(body, i, U"<br>")) {
            // A break tag is a line break too: a blank, so the words keep apart.
            i += 4;
            out += U' ';
        } else if (body[i] == U'\r' || body[i] == U'\n') {
            // One break, whatever its ends, is one blank.
            i += body[i] == U'\r' && i + 1 < body.size() && body[i + 1] == U'\n' ? 2 : 1;
            out += U' ';
        } else if (body[i] == U'\t') {
            ++i;
        } else {
            out += body[i++];
        }
    }
    std::size_t b = 0, e = out.size();
    while (b < e && out[b] <= 32) ++b;
    while (e > b && out[e - 1] <= 32) --e;
    return encode(UV(out).substr(b, e - b));
}

// Each CR and each LF becomes its own blank, so CR LF gives two.
std::string oneLine(UV s) {
    U out(s);
    for (char32_t& c : out)
        if (c == U'\r' || c == U'\n') c = U' ';
    return encode(out);
}

}  // namespace

// A lone CR, a lone LF or CR LF counts as one break, and an empty line stays empty. Example:
// "a\n\nb" gives "a\r\n\r\nb\r\n", and "" stays "".
std::string normaliseLineBreaks(std::string_view page) {
    std::string out;
    out.reserve(page.size() + page.size() / 16 + 2);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= page.size(); ++i) {
        if (i == page.size() || page[i] == '\r' || page[i] == '\n') {
            if (i == page.size() && start == i) break;  // no text after the last break
            out.append(page.data() + start, i - start);
            out += "\r\n";
            if (i < page.size() && page[i] == '\r' && i + 1 < page.size() && page[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return out;
}

std::vector<NewsLine> ParseNews(std::string_view page) {
    const U all = decode(page);
    UV t(all);
    if (auto m = t.find(U"<h4>Меню:</h4>"); m != UV::npos) t = t.substr(0, m);
    Finder h3(t, U"<h3>"), gt(t, U">"), close(t, U"</"), endH3(t, U"</h3>"), endP(t, U"</p>");
    std::vector<NewsLine> lines;
    std::size_t pos = 0;
    const std::size_t n = t.size();
    // The loop stops at 2 * kMaxItems lines, one heading and one body per item. pos grows on every
    // path below, which the Finders need and which ends the loop.
    for (std::size_t p; lines.size() < 2 * kMaxItems && (p = h3.from(pos)) != UV::npos;) {
        // The tag, and the two characters after it.
        pos = std::min(p + 6, n);
        if (std::size_t g = gt.from(pos); g != UV::npos) pos = g + 1;
        // No text of one item runs into the next one: that keeps a page
        // without end tags from being shown again under every heading.
        const std::size_t next = h3.from(pos);
        const std::size_t c = close.from(pos);
        // With no "</" left the heading is empty; otherwise it ends at the earlier of "</" and the
        // next "<h3>".
        const std::size_t headEnd = c == UV::npos ? pos : std::min(c, next);
        lines.push_back({true, oneLine(t.substr(pos, headEnd - pos))});
        const std::size_t q = endH3.from(pos);
        // Steps past "</h3>" and one character more, or five characters when it is missing, never
        // past the text.
        pos = std::min(q == UV::npos ? pos + 5 : q + 6, n);
        const std::size_t e = endP.from(pos);
        const std::size_t bodyEnd = std::min({e, h3.from(pos), n});
        lines.push_back({false, cleanBody(t.substr(pos, bodyEnd - pos))});
        // Without a "</p>", pos stays where it is and the next heading is looked for from here.
        if (e != UV::npos) pos = e + 1;
    }
    return lines;
}

namespace {
// Bytes from 0x80 up count, so UTF-8 letters stay inside a link.
bool linkChar(unsigned char c) {
    return c > 32 && c != '<' && c != '>' && c != '"' && c != '\'' && c != '`' && c != 0x7F;
}
bool startsNoCase(std::string_view s, std::size_t at, std::string_view w) {
    if (s.size() - at < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
        char c = s[at + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != w[k]) return false;
    }
    return true;
}
bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

std::vector<LinkSpan> findLinks(std::string_view text) {
    std::vector<LinkSpan> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t prefix = 0;
        bool www = false;
        if (i == 0 || !alnum(text[i - 1])) {
            if (startsNoCase(text, i, "https://")) prefix = 8;
            else if (startsNoCase(text, i, "http://")) prefix = 7;
            else if (startsNoCase(text, i, "www.")) prefix = 4, www = true;
        }
        if (!prefix) {
            ++i;
            continue;
        }
        std::size_t e = i + prefix;
        while (e < text.size() && linkChar(static_cast<unsigned char>(text[e]))) ++e;
        while (e > i + prefix && std::string_view(".,;:!?)]}").find(text[e - 1]) != std::string_view::npos) --e;
        if (e == i + prefix) {
            i = e;
            continue;
        }
        std::string url(text.substr(i, e - i));
        if (www) url = "http://" + url;
        if (isWebAddress(url)) out.push_back({i, e, url});
        i = e;
    }
    return out;
}

bool isWebAddress(std::string_view url) {
    std::size_t rest;
    if (startsNoCase(url, 0, "https://")) rest = 8;
    else if (startsNoCase(url, 0, "http://")) rest = 7;
    else return false;
    // A host of at least one character before any path, query or fragment.
    if (rest >= url.size()) return false;
    const char h = url[rest];
    if (h == '/' || h == '?' || h == '#' || h == '@' || h == ':') return false;
    for (char c : url.substr(rest))
        if (static_cast<unsigned char>(c) <= 32) return false;
    return true;
}

}  // namespace vx::info
