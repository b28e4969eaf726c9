#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

constexpr int kMaxDepth = 1000;

// Windows-1251, 0x80..0xFF: the code page Russian RTF files use for \'hh.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F};

const char* kSkipDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
    "themedata", "colorschememapping", "datastore", "latentstyles", "fldinst", "object", "objdata", "shppict",
    "nonshppict", "annotation", "pgdsctbl", "filetbl", "revtbl", "private", "mmathPr", "pn", "sp", "sv"};

// Stories apart from the body: their bookmarks count, their text is not the document's.
const char* kStoryDestinations[] = {"header", "footer", "headerl", "headerr", "headerf", "footerl",
                                    "footerr", "footerf", "footnote"};

bool isStoryDestination(std::string_view w) {
    for (const char* d : kStoryDestinations)
        if (w == d) return true;
    return false;
}

bool isSkipDestination(std::string_view w) {
    for (const char* d : kSkipDestinations)
        if (w == d) return true;
    return false;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char h) {
    return isDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : 0;
}

// The file is read once into runs (source bytes that make text) and
// bookmarks (source offsets of their groups); a value is spliced into the
// bytes and every offset after it moved, so nothing is parsed twice and
// pictures pass through untouched.
class RtfDocument : public NativeDocument {
public:
    explicit RtfDocument(std::string bytes) : src_(std::move(bytes)) { parse(); }
    Format format() const override { return Format::Rtf; }
    int bookmarkCount() override { checkOpen(); return static_cast<int>(marks_.size()); }
    std::string bookmarkName(int i) override {
        checkIndex(i, bookmarkCount());
        return marks_[i - 1].name;
    }
    std::string bookmarkText(int i) override {
        checkIndex(i, bookmarkCount());
        const Mark& m = marks_[i - 1];
        if (m.endAt == kNone) return {};
        size_t from = textAt(m.startAfter), to = textAt(m.endAt);
        if (to < from) return {};
        return text_.substr(from, to - from);
    }
    void setBookmarkText(int i, std::string_view value) override {
        checkIndex(i, bookmarkCount());
        size_t idx = static_cast<size_t>(i - 1);
        if (empty(marks_[idx])) orderPoint(marks_[idx].startOpen, idx);
        const Mark m = marks_[idx];
        const size_t A = m.startAfter;
        const size_t B = m.endAt != kNone && m.endAt > A ? m.endAt : A;
        const std::string clean = fieldValueText(value);
        const std::string enc = encode(clean);
        const size_t from = textAt(A), to = textAt(B);

        auto bySource = [](const Run& r, size_t p) { return r.sb < p; };
        size_t r0 = static_cast<size_t>(std::lower_bound(runs_.begin(), runs_.end(), A, bySource) - runs_.begin());
        size_t r1 = static_cast<size_t>(std::lower_bound(runs_.begin(), runs_.end(), B, bySource) - runs_.begin());

        // Other bookmarks' groups inside: those wholly inside the replaced text
        // go with it, empty ones at its start stay before the value, the rest
        // (and all formatting) follow it, as in the word processor.
        struct Group {
            size_t b, e, mark;
            bool start;
        };
        std::vector<Group> groups;
        std::vector<char> gone(marks_.size(), 0), atStart(marks_.size(), 0);
        for (size_t k = 0; k < marks_.size(); ++k) {
            if (k == idx) continue;
            const Mark& o = marks_[k];
            bool sIn = o.startOpen >= A && o.startAfter <= B;
            bool eIn = o.endAt != kNone && o.endAt >= A && o.endClose <= B;
            if (sIn) groups.push_back({o.startOpen, o.startAfter, k, true});
            if (eIn) groups.push_back({o.endAt, o.endClose, k, false});
            if (!sIn || !(eIn || o.endAt == kNone)) continue;
            size_t f = textAt(o.startAfter), t = o.endAt == kNone ? f : textAt(o.endAt);
            if (f == t) {
                if (f == from) atStart[k] = 1;
                else if (f > from && f < to) gone[k] = 1;
            } else if (f >= from && t <= to && (f > from || t < to)) {
                gone[k] = 1;
            }
        }
        std::sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) { return x.b < y.b; });
        std::string prefix, suffix;
        std::vector<std::pair<size_t, size_t>> placed;  // group -> (0 prefix / 1 suffix, offset)
        placed.resize(groups.size());
        size_t pos = A, r = r0, g = 0;
        while (pos < B) {
            if (r < r1 && runs_[r].sb == pos) {
                pos = runs_[r++].se;
                continue;
            }
            if (g < groups.size() && groups[g].b == pos) {
                const Group& gr = groups[g];
                if (!gone[gr.mark]) {
                    std::string& to2 = atStart[gr.mark] ? prefix : suffix;
                    placed[g] = {atStart[gr.mark] ? 0 : 1, to2.size()};
                    to2.append(src_, gr.b, gr.e - gr.b);
                }
                pos = gr.e;
                ++g;
                continue;
            }
            size_t next = B;
            if (r < r1) next = std::min(next, static_cast<size_t>(runs_[r].sb));
            if (g < groups.size()) next = std::min(next, groups[g].b);
            suffix.append(src_, pos, next - pos);
            pos = next;
        }
        const std::string mid = prefix + enc + suffix;
        const long long dsrc = static_cast<long long>(mid.size()) - static_cast<long long>(B - A);
        const long long dtxt = static_cast<long long>(clean.size()) - static_cast<long long>(to - from);

        auto shift = [&](size_t p) { return p == kNone || p < B ? p : static_cast<size_t>(static_cast<long long>(p) + dsrc); };
        for (size_t k = 0; k < marks_.size(); ++k) {
            if (k == idx) continue;
            Mark& o = marks_[k];
            o.startOpen = shift(o.startOpen), o.startAfter = shift(o.startAfter);
            o.endAt = shift(o.endAt), o.endClose = shift(o.endClose);
        }
        for (size_t q = 0; q < groups.size(); ++q) {
            const Group& gr = groups[q];
            if (gone[gr.mark]) continue;
            size_t at = A + (placed[q].first == 0 ? placed[q].second : prefix.size() + enc.size() + placed[q].second);
            Mark& o = marks_[gr.mark];
            if (gr.start) o.startOpen = at, o.startAfter = at + (gr.e - gr.b);
            else o.endAt = at, o.endClose = at + (gr.e - gr.b);
        }
        if (m.endAt != kNone && m.endAt >= A) {
            marks_[idx].endAt = A + mid.size();
            marks_[idx].endClose = marks_[idx].endAt + (m.endClose - m.endAt);
        }

        // Grown by exactly what is needed: doubling a large file's buffer would triple the memory.
        if (src_.size() + mid.size() > src_.capacity() + (B - A))
            src_.reserve(src_.size() + mid.size() + src_.size() / 16);
        src_.replace(A, B - A, mid);
        text_.replace(from, to - from, clean);

        const bool body = r0 < runs_.size() ? runs_[r0].body : (r0 > 0 ? runs_[r0 - 1].body : true);
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(r0), runs_.begin() + static_cast<std::ptrdiff_t>(r1));
        for (size_t q = r0; q < runs_.size(); ++q) {
            runs_[q].sb = static_cast<uint32_t>(runs_[q].sb + dsrc);
            runs_[q].se = static_cast<uint32_t>(runs_[q].se + dsrc);
            runs_[q].tb = static_cast<uint32_t>(runs_[q].tb + dtxt);
            runs_[q].te = static_cast<uint32_t>(runs_[q].te + dtxt);
        }
        // enc is "{\uc1 " + the value + "}".
        if (enc.size() > 7) {
            size_t eb = A + prefix.size();
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(r0),
                         Run{u32(eb + 6), u32(eb + enc.size() - 1), u32(from), u32(from + clean.size()), body});
        }
        for (size_t k = marks_.size(); k-- > 0;)
            if (gone[k]) {
                marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(k));
                if (k < idx) --idx;
            }
        if (marks_[idx].endAt != kNone) orderPoint(marks_[idx].endAt, kNone);
    }
    std::string text() override {
        checkOpen();
        std::string t;
        for (const Run& r : runs_)
            if (r.body) t.append(text_, r.tb, r.te - r.tb);
        if (!t.empty() && t.back() == '\n') t.pop_back();
        return t;
    }
    std::string serialize() const override { return src_; }

private:
    static constexpr size_t kNone = SIZE_MAX;
    // Offsets fit 32 bits (files are at most 64 MiB); a plain-text file has many runs.
    struct Run {
        uint32_t sb, se;  // source bytes
        uint32_t tb, te;  // the text they make
        bool body;        // not a header, footer or note
    };
    struct Mark {
        std::string name;
        size_t startOpen = 0;   // the {\*\bkmkstart} group
        size_t startAfter = 0;  // just after it
        size_t endAt = kNone;   // the '{' of the {\*\bkmkend} group
        size_t endClose = kNone;
    };

    bool empty(const Mark& m) const { return m.endAt == kNone || textAt(m.startAfter) == textAt(m.endAt); }

    // Bookmark groups at one point of the text (no text between them) are
    // put in the order the word processor inserts at a point: ends of
    // bookmarks that end there, empty ones (`own` last), starts of bookmarks
    // that start there. The bytes between them keep their order after them;
    // nothing else moves, and no bookmark's text changes.
    void orderPoint(size_t p, size_t own) {
        auto bySource = [](const Run& r, size_t q) { return r.sb < q; };
        auto it = std::lower_bound(runs_.begin(), runs_.end(), p, bySource);
        size_t hi = it == runs_.end() ? src_.size() : it->sb;
        size_t lo = it == runs_.begin() ? 0 : std::prev(it)->se;
        struct Group {
            size_t b, e, mark;
            bool start;
        };
        std::vector<Group> ends, empties, mine, starts, all;
        for (size_t k = 0; k < marks_.size(); ++k) {
            const Mark& o = marks_[k];
            bool sIn = o.startOpen >= lo && o.startAfter <= hi;
            bool eIn = o.endAt != kNone && o.endAt >= lo && o.endClose <= hi;
            if (sIn) all.push_back({o.startOpen, o.startAfter, k, true});
            if (eIn) all.push_back({o.endAt, o.endClose, k, false});
        }
        if (all.size() < 2) return;
        std::sort(all.begin(), all.end(), [](const Group& x, const Group& y) { return x.b < y.b; });
        for (const Group& g : all) {
            const Mark& o = marks_[g.mark];
            bool both = o.endAt != kNone && o.startOpen >= lo && o.endClose <= hi;
            if (g.mark == own) mine.push_back(g);
            else if (both) empties.push_back(g);
            else (g.start ? starts : ends).push_back(g);
        }
        const size_t first = all.front().b, last = all.back().e;
        std::string out, rest;
        std::vector<std::pair<const Group*, size_t>> at;
        for (auto* group : {&ends, &empties, &mine, &starts})
            for (const Group& g : *group) {
                at.push_back({&g, first + out.size()});
                out.append(src_, g.b, g.e - g.b);
            }
        size_t pos = first;
        for (const Group& g : all) {
            rest.append(src_, pos, g.b - pos);
            pos = g.e;
        }
        out += rest;
        src_.replace(first, last - first, out);
        for (auto [g, b] : at) {
            Mark& o = marks_[g->mark];
            if (g->start) o.startOpen = b, o.startAfter = b + (g->e - g->b);
            else o.endAt = b, o.endClose = b + (g->e - g->b);
        }
    }

    static uint32_t u32(size_t v) {
        if (v > UINT32_MAX) throw Error("Файл шаблона слишком велик");
        return static_cast<uint32_t>(v);
    }
    // Text offset of a source position between tokens.
    size_t textAt(size_t p) const {
        auto it = std::lower_bound(runs_.begin(), runs_.end(), p, [](const Run& r, size_t q) { return r.sb < q; });
        return it == runs_.end() ? text_.size() : it->tb;
    }

    static std::string encode(const std::string& utf8) {
        std::u16string u = utf8ToUtf16(utf8);
        std::string out = "{\\uc1 ";
        for (char16_t c : u) {
            if (c == '\n') out += "\\line ";
            else if (c == '\t') out += "\\tab ";
            else if (c == '\\' || c == '{' || c == '}') { out += '\\'; out += static_cast<char>(c); }
            else if (c >= 0x20 && c < 0x80) out += static_cast<char>(c);
            else if (c < 0x20) continue;
            else out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
        }
        out += "}";
        return out;
    }

    void parse() {
        if (src_.compare(0, 5, "{\\rtf") != 0) throw Error("Файл шаблона повреждён: это не RTF");
        text_.clear();
        runs_.clear();
        std::vector<Mark> marks;
        std::unordered_map<std::string, size_t> open;
        struct State {
            bool skip = false;
            bool story = false;
            int uc = 1;
            int kind = 0;  // 0 text, 1 bookmark start name, 2 bookmark end name, 3 a group inside a name
            size_t openPos = 0;
        };
        std::vector<State> st{State{}};
        bool cp1251 = false;
        int pendingSkip = 0;
        char16_t highSurrogate = 0;
        std::string name;
        const std::string& s = src_;
        const size_t n = s.size();

        // Source bytes [b, e) that make text (possibly none, for a skipped \u fallback).
        auto textual = [&](size_t b, size_t e, std::string_view produced) {
            const bool body = !st.back().story;
            if (!runs_.empty() && runs_.back().se == b && runs_.back().te == text_.size() && runs_.back().body == body) {
                runs_.back().se = u32(e);
            } else {
                runs_.push_back({u32(b), u32(e), u32(text_.size()), u32(text_.size()), body});
            }
            text_ += produced;
            runs_.back().te = u32(text_.size());
        };
        auto emit = [&](size_t b, size_t e, char32_t cp) {
            State& cur = st.back();
            std::string u8 = utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
            if (cp >= 0x10000) u8 = utf16ToUtf8(std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                                                static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))});
            if (cur.kind) {
                if (name.size() < 1024) name += u8;
                return;
            }
            if (cur.skip) return;
            textual(b, e, u8);
        };
        auto byteChar = [&](int v) -> char32_t {
            v &= 0xFF;
            return v < 0x80 ? static_cast<char32_t>(v) : cp1251 ? kCp1251[v - 0x80] : static_cast<char32_t>(v);
        };
        // The word after "\*" (line breaks in the source are not tokens).
        auto wordAt = [&](size_t j) {
            while (j < n && (s[j] == '\r' || s[j] == '\n')) ++j;
            if (j + 1 >= n || s[j] != '\\' || !isAlpha(s[j + 1])) return std::string_view();
            size_t w = ++j;
            while (j < n && isAlpha(s[j]) && j - w < 32) ++j;
            return std::string_view(s).substr(w, j - w);
        };
        // Kinds of the two tokens before the current one, for "{\word" and "{\*\word".
        enum Prev { Other, OpenBrace, Star };
        Prev prev1 = Other, prev2 = Other;
        auto advance = [&](Prev p) {
            prev2 = prev1;
            prev1 = p;
        };

        size_t i = 0;
        while (i < n) {
            // Inside a skipped destination only groups, escapes and \bin matter:
            // picture data is passed over in one scan.
            if (st.back().skip && !st.back().kind) {
                size_t j = i;
                while (j < n && s[j] != '{' && s[j] != '}' && s[j] != '\\') ++j;
                if (j > i) {
                    i = j;
                    pendingSkip = 0;
                    advance(Other);
                    continue;
                }
            }
            const size_t b = i;
            const char c = s[i];
            if (c == '{') {
                if (st.size() >= kMaxDepth) throw Error("Файл шаблона повреждён: слишком глубокая вложенность RTF");
                State ns = st.back();
                ns.openPos = b;
                if (ns.kind) ns.kind = 3;  // groups inside a bookmark's name add to the name
                st.push_back(ns);
                pendingSkip = 0;
                ++i;
                advance(OpenBrace);
                continue;
            }
            if (c == '}') {
                pendingSkip = 0;
                ++i;
                advance(Other);
                if (st.size() <= 1) continue;
                State closed = st.back();
                st.pop_back();
                if (closed.kind == 1) {
                    open[name] = marks.size();
                    marks.push_back(Mark{name, closed.openPos, i, kNone, kNone});
                } else if (closed.kind == 2) {
                    if (auto it = open.find(name); it != open.end()) {
                        marks[it->second].endAt = closed.openPos;
                        marks[it->second].endClose = i;
                        open.erase(it);
                    }
                }
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;  // line breaks in the source are not text
                continue;
            }
            if (c != '\\') {
                ++i;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    if (!st.back().skip && !st.back().kind) textual(b, i, {});
                } else {
                    emit(b, i, byteChar(static_cast<unsigned char>(c)));
                }
                advance(Other);
                continue;
            }
            ++i;
            if (i >= n) break;
            if (s[i] == '\'') {
                ++i;
                int v = 0;
                for (int k = 0; k < 2 && i < n; ++k, ++i) v = v * 16 + hexValue(s[i]);
                if (pendingSkip > 0) {
                    --pendingSkip;
                    if (!st.back().skip && !st.back().kind) textual(b, i, {});
                } else {
                    emit(b, i, byteChar(v));
                }
                advance(Other);
                continue;
            }
            if (!isAlpha(s[i])) {
                const char sym = s[i++];
                if (pendingSkip > 0) {
                    --pendingSkip;
                    if (!st.back().skip && !st.back().kind) textual(b, i, {});
                    advance(Other);
                    continue;
                }
                State& cur = st.back();
                if (sym == '*') {
                    // An unknown destination is skipped unless it is a bookmark.
                    std::string_view w = wordAt(i);
                    if (w != "bkmkstart" && w != "bkmkend" && !isStoryDestination(w)) cur.skip = true;
                    advance(Star);
                    continue;
                }
                if (sym == '\\' || sym == '{' || sym == '}') emit(b, i, static_cast<unsigned char>(sym));
                else if (sym == '~') emit(b, i, 0x00A0);
                else if (sym == '_') emit(b, i, 0x2011);
                advance(Other);
                continue;
            }
            // A control word with an optional parameter and one delimiting space.
            size_t w0 = i;
            while (i < n && isAlpha(s[i]) && i - w0 < 32) ++i;
            std::string_view w = std::string_view(s).substr(w0, i - w0);
            int param = 0;
            bool hasParam = false;
            if (i < n && (s[i] == '-' || isDigit(s[i]))) {
                bool neg = s[i] == '-';
                if (neg) ++i;
                long v = 0;
                size_t d = i;
                while (i < n && isDigit(s[i]) && i - d < 10) v = v * 10 + (s[i++] - '0');
                param = static_cast<int>(neg ? -v : v);
                hasParam = true;
            }
            if (i < n && s[i] == ' ') ++i;
            const bool groupStart = prev1 == OpenBrace || (prev1 == Star && prev2 == OpenBrace);
            advance(Other);
            State& cur = st.back();
            if (w == "bin" && hasParam && param > 0) {
                // Raw bytes follow: never text, never braces.
                i += std::min(static_cast<size_t>(param), n - i);
                pendingSkip = 0;
                continue;
            }
            if (w != "u") pendingSkip = 0;
            if (groupStart && (w == "bkmkstart" || w == "bkmkend") && !cur.skip) {
                cur.kind = w == "bkmkstart" ? 1 : 2;
                name.clear();
            } else if (groupStart && isStoryDestination(w) && !cur.skip) {
                cur.story = true;
            } else if (groupStart && isSkipDestination(w)) {
                cur.skip = true;
            } else if (w == "ansicpg") {
                cp1251 = param == 1251;
            } else if (w == "uc") {
                cur.uc = hasParam ? std::clamp(param, 0, 10) : 1;
            } else if (w == "u" && hasParam) {
                auto v = static_cast<char16_t>(param < 0 ? param + 65536 : param);
                if (v >= 0xD800 && v <= 0xDBFF) {
                    // The first half of a pair: the text comes with the second.
                    highSurrogate = v;
                    if (!cur.skip && !cur.kind) textual(b, i, {});
                } else if (v >= 0xDC00 && v <= 0xDFFF && highSurrogate) {
                    emit(b, i, 0x10000 + ((static_cast<char32_t>(highSurrogate) - 0xD800) << 10) + (v - 0xDC00));
                    highSurrogate = 0;
                } else {
                    emit(b, i, v);
                }
                pendingSkip = cur.uc;
                continue;
            } else if (w == "par" || w == "cell" || w == "line" || w == "sect" || w == "page") {
                emit(b, i, '\n');
            } else if (w == "tab") {
                emit(b, i, '\t');
            } else if (w == "emdash") emit(b, i, 0x2014);
            else if (w == "endash") emit(b, i, 0x2013);
            else if (w == "lquote") emit(b, i, 0x2018);
            else if (w == "rquote") emit(b, i, 0x2019);
            else if (w == "ldblquote") emit(b, i, 0x201C);
            else if (w == "rdblquote") emit(b, i, 0x201D);
            else if (w == "bullet") emit(b, i, 0x2022);
            if (w != "u") highSurrogate = 0;
        }
        // A name given in bytes above 0x7F outside \'hh is taken as UTF-8 text.
        for (auto& m : marks) m.name = sanitizeUtf8(m.name);
        marks_ = std::move(marks);
        runs_.shrink_to_fit();
        text_.shrink_to_fit();
    }

    std::string src_;
    std::string text_;
    std::vector<Run> runs_;
    std::vector<Mark> marks_;
};

}  // namespace

std::unique_ptr<NativeDocument> loadRtf(std::string bytes) { return std::make_unique<RtfDocument>(std::move(bytes)); }

}  // namespace vx::docgen::native
