// The text of an .rtf rewritten piece by piece: a piece is a stretch of text
// tokens (characters, \'hh, \uN with its fallback, \\ \{ \}) with no control
// word between them, so it has one formatting. Only pieces whose text changes
// are written again, in the piece's own \uc state; every other byte stays.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/lang.h"
#include "docgen/error.h"
#include "docgen/native/doctext.h"
#include "docgen/native/rtfword.h"
#include "docgen/text.h"

namespace vx::docgen::native {

namespace {

constexpr size_t kMaxDepth = 1000;

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char h) {
    // Returns -1 for a non-hex character, which ends a \'hh escape early.
    return isDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
}

// A linear search, so the cost grows with the list.
bool oneOf(std::string_view w, std::initializer_list<std::string_view> list) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

// Groups whose content is not the document's text (tables of fonts, styles,
// pictures, field codes, bookmark names, a comment's author...).
bool isSkipped(std::string_view w) {
    // Consulted only for the first control word of a group that was not preceded by \*; starred
    // groups are judged by isEnteredStar instead.
    return oneOf(w, {"fonttbl",
                     "colortbl",
                     "stylesheet",
                     "info",
                     "pict",
                     "listtable",
                     "listoverridetable",
                     "rsidtbl",
                     "generator",
                     "xmlnstbl",
                     "themedata",
                     "colorschememapping",
                     "datastore",
                     "latentstyles",
                     "fldinst",
                     "object",
                     "objdata",
                     "nonshppict",
                     "shppict",
                     "pgdsctbl",
                     "filetbl",
                     "revtbl",
                     "private",
                     "mmathPr",
                     "pn",
                     "sp",
                     "sn",
                     "sv",
                     "listtext",
                     "pntext",
                     "pntxta",
                     "pntxtb",
                     "atnid",
                     "atnauthor",
                     "atndate",
                     "atnref",
                     "atrfstart",
                     "atrfend",
                     "bkmkstart",
                     "bkmkend",
                     "ftnsep",
                     "ftnsepc",
                     "aftnsep",
                     "aftnsepc",
                     "falt",
                     "panose",
                     "userprops",
                     "docvar",
                     "template",
                     "xe",
                     "tc",
                     "objclass",
                     "objname",
                     "blipuid",
                     "fontemb",
                     "fontfile",
                     "leveltext",
                     "levelnumbers",
                     "listname",
                     "listlevel",
                     "styrsid",
                     "oldcprops",
                     "oldpprops",
                     "oldtprops",
                     "oldsprops"});
}
// Stories of their own: their paragraphs are not the surrounding one's.
bool isStory(std::string_view w) {
    // Opening one of these pushes a fresh paragraph list, so the enclosing paragraph's pieces are
    // neither flushed nor mixed with the story's.
    return oneOf(w, {"header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote",
                     "annotation", "shptxt"});
}
// "\*" destinations that are entered rather than skipped.
bool isEnteredStar(std::string_view w) { return oneOf(w, {"footnote", "annotation", "shpinst", "shptxt"}); }
// Each of these flushes the current story's paragraph to the converter.
bool endsParagraph(std::string_view w) {
    return oneOf(w, {"par", "cell", "row", "nestcell", "nestrow", "sect", "page", "column"});
}
// Control words that stand for a character.
const char* characterOf(std::string_view w) {
    // These become separator pieces: the converter sees them as context, but they are never
    // rewritten because they came from a control word.
    if (w == "tab") return "\t";
    if (w == "line") return "\n";
    if (w == "emdash") return "\xE2\x80\x94";
    if (w == "endash") return "\xE2\x80\x93";
    if (w == "emspace" || w == "enspace" || w == "qmspace") return " ";
    if (w == "bullet") return "\xE2\x80\xA2";
    if (w == "lquote") return "\xE2\x80\x98";
    if (w == "rquote") return "\xE2\x80\x99";
    if (w == "ldblquote") return "\xE2\x80\x9C";
    if (w == "rdblquote") return "\xE2\x80\x9D";
    return nullptr;
}

// Bytes 0x80..0xFF of a code page as UTF-8 (through iconv, built once per page).
const std::array<std::string, 128>& codePage(int page) {
    // The cache is shared across calls and threads; a returned reference stays valid because
    // std::map never moves its nodes. The lock is held while a new page is built.
    static std::mutex m;
    static std::map<int, std::array<std::string, 128>> pages;
    std::lock_guard lock(m);
    auto [it, added] = pages.try_emplace(page);
    if (!added) return it->second;
    // For example, page 1251 opens "CP1251". If that fails it falls back to CP1252, and if that
    // fails too every byte maps to U+FFFD.
    iconv_t cd = iconv_open("UTF-8", ("CP" + std::to_string(page)).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
    for (int b = 0x80; b < 0x100; ++b) {
        char in = static_cast<char>(b), out[8];
        char *ip = &in, *op = out;
        size_t il = 1, ol = sizeof out;
        std::string& s = it->second[b - 0x80];
        // Each byte is converted alone; a byte with no mapping in the page becomes U+FFFD.
        if (cd != reinterpret_cast<iconv_t>(-1) && iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1))
            s.assign(out, static_cast<size_t>(op - out));
        else s = "\xEF\xBF\xBD";
        // Resets the converter's shift state so one byte's result cannot affect the next.
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return it->second;
}

// The code page of a font's \fcharset, or 0 for "the document's".
int charsetPage(int charset) {
    // A result of 0 makes byteChar use the \ansicpg page instead, because it ignores zero entries
    // in fontPage.
    switch (charset) {
    case 0: return 1252;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 238: return 1250;
    default: return 0;
    }
}

std::string encodePiece(std::string_view utf8, int uc, bool afterWord) {
    std::string out;
    // The control word before the piece took no delimiter: a space gives it one.
    if (afterWord) out += ' ';
    const std::u16string u = utf8ToUtf16(utf8);
    for (char16_t c : u) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Control characters the converter returns, such as a tab or line break, are dropped
            // rather than written as literal bytes.
            continue;
        } else {
            out += "\\u" + std::to_string(static_cast<int16_t>(c));
            if (uc > 0) out.append(static_cast<size_t>(uc), '?');
            else out += ' ';
        }
    }
    return out;
}

}  // namespace

// Throws unless the input starts with "{\rtf". Progress runs up to 0.95 during the scan and
// reaches 1.0 at the end.
std::string convertRtfText(const std::string& s, const TextConverter& convert, const TextProgress& progress) {
    if (s.compare(0, 5, "{\\rtf") != 0)
        throw Error(LangStr("Файл повреждён: это не RTF", "Файл бүлінген: бұл RTF емес"));
    struct Piece {
        size_t b, e;
        std::string text;
        bool separator = false;
        int uc = 1;
        bool afterWord = false;
    };
    // One entry per open group, copied from the parent at '{'. fonttbl marks the font table, which
    // is skipped as text but still parsed. A font of -1 means none was set. story indexes stories.
    struct State {
        bool skip = false, fonttbl = false;
        int uc = 1, font = -1;
        size_t story = 0;
    };
    std::vector<std::vector<Piece>> stories(1);  // a stack: the innermost open story last
    std::vector<State> st{State{}};
    std::vector<TextEdit> edits;
    // Maps a font number to the code page of its \fcharset. fontDef is the last \f seen inside the
    // font table.
    std::map<int, int> fontPage;
    int ansiPage = 1252, defFont = -1, fontDef = -1;
    bool open = false;          // the last piece of the current story may grow
    size_t wordEnd = SIZE_MAX;  // where a control word without a delimiter ended
    int pendingSkip = 0;
    char16_t highSurrogate = 0;
    const size_t n = s.size();
    // Views into the current paragraph's piece texts; valid only until flush clears it.
    std::vector<std::string_view> texts;

    auto flush = [&](std::vector<Piece>& para) {
        open = false;
        bool any = false;
        // A paragraph made only of separators is not sent to the converter.
        for (const Piece& p : para) any = any || !p.separator;
        if (any) {
            texts.clear();
            for (const Piece& p : para) texts.push_back(p.text);
            std::vector<std::string> out = convert(texts);
            // The converter must return exactly one string per piece, separators included.
            if (out.size() != para.size()) throw std::logic_error("text converter: wrong number of pieces");
            for (size_t k = 0; k < para.size(); ++k)
                if (!para[k].separator && out[k] != para[k].text)
                    edits.push_back({para[k].b, para[k].e, encodePiece(out[k], para[k].uc, para[k].afterWord)});
        }
        para.clear();
    };
    // Source bytes [b, e) making text (empty for a \u fallback).
    auto text = [&](size_t b, size_t e, std::string_view produced) {
        const State& cur = st.back();
        if (cur.skip) return;
        std::vector<Piece>& para = stories[cur.story];
        // A token that starts exactly where the open piece ends joins it. For example, "ab" at
        // bytes 10..12 followed by \'e9 at 12..16 becomes one piece covering 10..16.
        if (open && !para.empty() && !para.back().separator && para.back().e == b) {
            para.back().e = e;
            para.back().text += produced;
            return;
        }
        Piece p{b, e, std::string(produced)};
        p.uc = cur.uc;
        // The piece starts right after a control word that had no delimiting space, so encodePiece
        // must add one.
        p.afterWord = wordEnd == b;
        para.push_back(std::move(p));
        open = true;
    };
    auto separator = [&](const char* c) {
        if (st.back().skip) return;
        // Closing the piece makes the next text start a new one after the separator.
        stories[st.back().story].push_back({0, 0, c, true});
        open = false;
    };
    auto codePoint = [&](size_t b, size_t e, char32_t cp) {
        std::u16string u;
        // Code points above U+FFFF become a surrogate pair. For example, U+1F600 becomes D83D DE00
        // before the conversion to UTF-8.
        if (cp >= 0x10000)
            u = {static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                 static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))};
        else u = std::u16string(1, static_cast<char16_t>(cp));
        text(b, e, utf16ToUtf8(u));
    };
    auto byteChar = [&](size_t b, size_t e, unsigned char v) {
        // ASCII bytes are the same in every code page.
        if (v < 0x80) return codePoint(b, e, v);
        const State& cur = st.back();
        int page = ansiPage;
        // Uses the group's font if set, otherwise \deff; a missing or zero entry falls back to
        // \ansicpg.
        if (auto it = fontPage.find(cur.font >= 0 ? cur.font : defFont); it != fontPage.end() && it->second)
            page = it->second;
        text(b, e, codePage(page)[v - 0x80]);
    };
    // The word after "\*" (line breaks in the source are not tokens).
    auto wordAt = [&](size_t j) {
        while (j < n && (s[j] == '\r' || s[j] == '\n')) ++j;
        // Anything other than a control word gives an empty word, which isEnteredStar rejects, so
        // the group is skipped.
        if (j + 1 >= n || s[j] != '\\' || !isAlpha(s[j + 1])) return std::string_view();
        size_t w = ++j;
        while (j < n && isAlpha(s[j]) && j - w < 32) ++j;
        return std::string_view(s).substr(w, j - w);
    };
    bool groupStart = false, afterStar = false;
    // Progress is reported every 65536 bytes.
    size_t nextReport = 1 << 16;

    size_t i = 0;
    while (i < n) {
        if (progress && i >= nextReport) {
            progress(static_cast<double>(i) / static_cast<double>(n) * 0.95);
            nextReport = i + (1 << 16);
        }
        // Skipped groups (pictures above all) are passed over in one scan.
        if (st.back().skip && !st.back().fonttbl) {
            size_t j = i;
            while (j < n && s[j] != '{' && s[j] != '}' && s[j] != '\\') ++j;
            if (j > i) {
                i = j;
                pendingSkip = 0;
                groupStart = afterStar = false;
                continue;
            }
        }
        const size_t b = i;
        const char c = s[i];
        // The group-start and after-\* flags hold only for the next token; line breaks and \* pass
        // them on.
        const bool atGroupStart = groupStart, starred = afterStar;
        groupStart = afterStar = false;
        if (c == '{') {
            // Nesting deeper than kMaxDepth groups is rejected rather than growing the state stack
            // without limit.
            if (st.size() >= kMaxDepth)
                throw Error(LangStr("Файл повреждён: слишком глубокая вложенность RTF",
                                    "Файл бүлінген: RTF тым терең енгізілген"));
            // The child inherits everything, including the story, so nested formatting groups
            // inside a footnote still feed the footnote.
            st.push_back(st.back());
            pendingSkip = 0;
            open = false;
            ++i;
            groupStart = true;
            continue;
        }
        if (c == '}') {
            pendingSkip = 0;
            open = false;
            ++i;
            // An unmatched '}' at the outermost level is ignored.
            if (st.size() <= 1) continue;
            const State closed = st.back();
            st.pop_back();
            // Only a group that opened a story has a different story index from its parent. Since
            // stories are pushed in nesting order, the back entry is the one being closed.
            if (closed.story != st.back().story) {
                flush(stories.back());
                stories.pop_back();
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;  // line breaks in the source are not text; a piece may run over them
            if (open && !st.back().skip) {
                auto& para = stories[st.back().story];
                // The piece is stretched over the line break, so a rewrite also replaces it.
                if (!para.empty() && para.back().e == b) para.back().e = i;
            }
            groupStart = atGroupStart;
            afterStar = starred;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (pendingSkip > 0) {
                --pendingSkip;
                text(b, i, {});
            } else {
                byteChar(b, i, static_cast<unsigned char>(c));
            }
            continue;
        }
        ++i;
        // A backslash at the very end of the input ends the scan.
        if (i >= n) break;
        if (s[i] == '\'') {
            ++i;
            int v = 0;
            // Reads at most two hex digits; the value comes from the digits read before a non-hex
            // one.
            for (int k = 0; k < 2 && i < n; ++k, ++i) {
                const int h = hexValue(s[i]);
                if (h < 0) break;
                v = v * 16 + h;
            }
            if (pendingSkip > 0) {
                --pendingSkip;
                text(b, i, {});
            } else {
                byteChar(b, i, static_cast<unsigned char>(v));
            }
            continue;
        }
        if (!isAlpha(s[i])) {
            const char sym = s[i++];
            if (pendingSkip > 0) {
                --pendingSkip;
                text(b, i, {});
                continue;
            }
            if (sym == '*') {
                const std::string_view w = wordAt(i);
                // The \* belongs to the group just opened, so a destination that is not entered
                // makes that whole group skipped.
                if (!isEnteredStar(w)) st.back().skip = true;
                groupStart = atGroupStart;
                afterStar = true;
                continue;
            }
            // Escaped braces and backslash are text. \~ and \_ become no-break space and
            // non-breaking hyphen separators, and any other control symbol just closes the piece.
            if (sym == '\\' || sym == '{' || sym == '}') codePoint(b, i, static_cast<unsigned char>(sym));
            else if (sym == '~') separator("\xC2\xA0");
            else if (sym == '_') separator("\xE2\x80\x91");
            else open = false;
            continue;
        }
        // A control word with an optional parameter and one delimiting space.
        const RtfWord cw = readRtfWord(s, i);
        const std::string_view w = cw.word;
        const int param = cw.param;
        const bool hasParam = cw.hasParam;
        // A following space is the word's delimiter and is consumed; otherwise the end is
        // remembered for afterWord.
        if (i < n && s[i] == ' ') ++i;
        else wordEnd = i;
        State& cur = st.back();
        if (w == "bin" && hasParam && param > 0) {
            // Raw bytes follow: never text, never braces.
            i += std::min(static_cast<size_t>(param), n - i);
            pendingSkip = 0;
            open = false;
            continue;
        }
        if (w == "u" && hasParam) {
            const auto v = static_cast<char16_t>(param < 0 ? param + 65536 : param);
            if (v >= 0xD800 && v <= 0xDBFF) {
                // The first half of a pair: the text comes with the second.
                highSurrogate = v;
                // The high half's bytes still join the piece as empty text. A low surrogate
                // without a preceding high one is passed on as a lone unit.
                text(b, i, {});
            } else if (v >= 0xDC00 && v <= 0xDFFF && highSurrogate) {
                codePoint(b, i, 0x10000 + ((static_cast<char32_t>(highSurrogate) - 0xD800) << 10) + (v - 0xDC00));
                highSurrogate = 0;
            } else {
                codePoint(b, i, v);
            }
            pendingSkip = cur.uc;
            continue;
        }
        // Any other control word cancels pending fallbacks and surrogates and closes the piece, so
        // every formatting change starts a new piece.
        pendingSkip = 0;
        highSurrogate = 0;
        open = false;
        if (cur.fonttbl) {
            // Inside the font table only which font has which character set matters.
            if (w == "f" && hasParam) fontDef = param;
            else if (w == "fcharset" && hasParam && fontDef >= 0) fontPage[fontDef] = charsetPage(param);
            continue;
        }
        // \fonttbl counts only as the first word of a group.
        if (atGroupStart && w == "fonttbl") {
            cur.skip = cur.fonttbl = true;
        } else if (atGroupStart && isStory(w) && !cur.skip) {
            stories.emplace_back();
            cur.story = stories.size() - 1;
        } else if (atGroupStart && !starred && isSkipped(w)) {
            cur.skip = true;
        } else if (w == "ansicpg" && hasParam) {
            ansiPage = param;
        } else if (w == "deff" && hasParam) {
            defFont = param;
        } else if (w == "f" && hasParam) {
            cur.font = param;
        } else if (w == "plain") {
            cur.font = -1;
        } else if (w == "uc") {
            cur.uc = hasParam ? std::clamp(param, 0, 10) : 1;
        } else if (endsParagraph(w)) {
            if (!cur.skip) flush(stories[cur.story]);
        } else if (const char* ch = characterOf(w)) {
            separator(ch);
        }
    }
    // Whatever is still open is flushed, innermost story first.
    while (!stories.empty()) {
        flush(stories.back());
        stories.pop_back();
    }
    if (progress) progress(1.0);
    // With no edits the input is returned unchanged.
    if (edits.empty()) return s;
    return applyTextEdits(s, std::move(edits));
}

}  // namespace vx::docgen::native
