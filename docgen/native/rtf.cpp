/*
 * Loads an RTF template so that its bookmarks and legacy form fields can be listed, read and
 * filled, and the edited bytes written back. parse() scans the source once with a stack of
 * per-group states and builds three indexes: runs_ (source byte ranges and the plain text they
 * make), marks_ (bookmark start and end groups matched by name) and fields_ (field groups, with
 * readInstruction supplying each instruction's form data). textAt turns a source offset into a
 * text offset through runs_, so bookmark and field text is cut from text_ without reparsing.
 * setBookmarkText splices the encoded value into src_ and text_ and shifts runs_ and marks_ in
 * place, while writeForm edits src_ and then calls parse() again. Every lookup relies on runs_
 * staying sorted by source offset.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "docgen/error.h"
#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/rtfword.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

// Group nesting limit: parse() throws an Error at this depth, and readInstruction stops reading
// there.
constexpr int kMaxDepth = 1000;

// Windows-1251, 0x80..0xFF: the code page Russian RTF files use for \'hh.
const char16_t kCp1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// A group opening with one of these words, as "{\word" or "{\*\word", is marked skip, which its
// nested groups inherit: it makes no text or runs, and bookmarks inside it are not recorded.
const char* kSkipDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "listtable", "listoverridetable", "rsidtbl", "generator",
    "xmlnstbl", "themedata", "colorschememapping", "datastore", "latentstyles", "fldinst", "object", "objdata",
    "shppict", "nonshppict", "annotation", "pgdsctbl", "filetbl", "revtbl", "private", "mmathPr", "pn", "sp", "sv",
    // A list label as last rendered: the word processor numbers anew.
    "listtext", "pntext"};

// Stories apart from the body: their bookmarks count, their text is not the document's.
const char* kStoryDestinations[] = {"header",  "footer",  "headerl", "headerr", "headerf",
                                    "footerl", "footerr", "footerf", "footnote"};

// Linear, case-sensitive comparison with each listed word; an empty view matches none.
bool isStoryDestination(std::string_view w) {
    for (const char* d : kStoryDestinations)
        if (w == d) return true;
    return false;
}

// Same exact, case-sensitive scan over the skipped destinations.
bool isSkipDestination(std::string_view w) {
    for (const char* d : kSkipDestinations)
        if (w == d) return true;
    return false;
}

// ASCII-only tests, so the result does not depend on the C locale.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Any non-hex character counts as 0, so a malformed \'hh still yields a byte instead of failing.
int hexValue(char h) {
    return isDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : 0;
}

// The file is read once into runs (source bytes that make text) and
// bookmarks (source offsets of their groups); a value is spliced into the
// bytes and every offset after it moved, so nothing is parsed twice and
// pictures pass through untouched.
class RtfDocument : public NativeDocument {
public:
    // Parsing happens here, so a bad file throws an Error from the constructor: no "{\rtf" prefix,
    // nesting too deep, or an offset past 32 bits.
    explicit RtfDocument(std::string bytes) : src_(std::move(bytes)) { parse(); }
    Format format() const override { return Format::Rtf; }
    // Bookmark indices are 1-based throughout; index i picks marks_[i - 1].
    int bookmarkCount() override {
        checkOpen();
        return static_cast<int>(marks_.size());
    }
    std::string bookmarkName(int i) override {
        checkIndex(i, bookmarkCount());
        return marks_[i - 1].name;
    }
    // The text runs from the text offset just after the start group to the offset of the end
    // group's '{'; it includes header, footer and note text, because text_ holds every story.
    std::string bookmarkText(int i) override {
        checkIndex(i, bookmarkCount());
        const Mark& m = marks_[i - 1];
        // A start with no matching end has no extent, so it reads empty.
        if (m.endAt == kNone) return {};
        size_t from = textAt(m.startAfter), to = textAt(m.endAt);
        // An end group lying before its start in the source gives an inverted range, which also
        // reads empty.
        if (to < from) return {};
        return text_.substr(from, to - from);
    }
    // Replaces the source between the end of the start group (A) and the '{' of the end group (B)
    // with the encoded value, keeping every non-text byte and moving other bookmarks' groups. It
    // then updates text_, runs_ and marks_ by the length changes, with no reparse.
    void setBookmarkText(int i, std::string_view value) override {
        checkIndex(i, bookmarkCount());
        size_t idx = static_cast<size_t>(i - 1);
        // An empty bookmark first has the groups at its point reordered, so its own start and end
        // become adjacent after any other empty ones and before bookmarks that start there; the
        // value then lands inside this bookmark only.
        if (empty(marks_[idx])) orderPoint(marks_[idx].startOpen, idx);
        // A copy, because marks_[idx] is rewritten and entries are erased below while the old end
        // offsets are still needed.
        const Mark m = marks_[idx];
        const size_t A = m.startAfter;
        // With no end, or an end before the start, nothing is replaced and the value is inserted
        // at A.
        const size_t B = m.endAt != kNone && m.endAt > A ? m.endAt : A;
        const std::string clean = fieldValueText(value);
        const std::string enc = encode(clean);
        const size_t from = textAt(A), to = textAt(B);

        // Runs never straddle a group brace, since the brace byte breaks their contiguity; so [r0,
        // r1) are exactly the runs inside [A, B).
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
        // gone marks bookmarks whose groups are dropped with the replaced text; atStart marks
        // empty ones at the very start of that text, which stay before the value.
        std::vector<char> gone(marks_.size(), 0), atStart(marks_.size(), 0);
        for (size_t k = 0; k < marks_.size(); ++k) {
            if (k == idx) continue;
            const Mark& o = marks_[k];
            // A group counts as inside when it lies wholly within [A, B], including groups
            // touching either edge.
            bool sIn = o.startOpen >= A && o.startAfter <= B;
            bool eIn = o.endAt != kNone && o.endAt >= A && o.endClose <= B;
            if (sIn) groups.push_back({o.startOpen, o.startAfter, k, true});
            if (eIn) groups.push_back({o.endAt, o.endClose, k, false});
            // Only bookmarks whose start lies inside, and whose end also lies inside or is
            // missing, are judged further; every other group found inside defaults to the suffix.
            if (!sIn || !(eIn || o.endAt == kNone)) continue;
            size_t f = textAt(o.startAfter), t = o.endAt == kNone ? f : textAt(o.endAt);
            // Example with the replaced text at [10, 20): an empty bookmark at 10 goes to atStart,
            // one at 15 is gone, one at 20 follows the value; [12, 18) is gone, but [10, 20)
            // itself is kept and its groups follow the value.
            if (f == t) {
                if (f == from) atStart[k] = 1;
                else if (f > from && f < to) gone[k] = 1;
            } else if (f >= from && t <= to && (f > from || t < to)) {
                gone[k] = 1;
            }
        }
        // Sorted by source offset so that the single walk below meets them in order.
        std::sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) { return x.b < y.b; });
        std::string prefix, suffix;
        std::vector<std::pair<size_t, size_t>> placed;  // group -> (0 prefix / 1 suffix, offset)
        placed.resize(groups.size());
        // The walk from A to B drops the run bytes (their text is replaced) and copies everything
        // else, so the braces of any formatting inside stay balanced once moved after the value.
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
            // Plain non-text bytes are copied up to the nearest of B, the next run and the next
            // group.
            size_t next = B;
            if (r < r1) next = std::min(next, static_cast<size_t>(runs_[r].sb));
            if (g < groups.size()) next = std::min(next, groups[g].b);
            suffix.append(src_, pos, next - pos);
            pos = next;
        }
        const std::string mid = prefix + enc + suffix;
        // Example: if 12 source bytes become a 20-byte mid, dsrc is +8, and every offset at or
        // after B moves by 8.
        const long long dsrc = static_cast<long long>(mid.size()) - static_cast<long long>(B - A);
        const long long dtxt = static_cast<long long>(clean.size()) - static_cast<long long>(to - from);

        // Offsets before B stay put; groups that lay inside [A, B) are given their new places just
        // below, overriding this shift.
        auto shift = [&](size_t p) {
            return p == kNone || p < B ? p : static_cast<size_t>(static_cast<long long>(p) + dsrc);
        };
        for (size_t k = 0; k < marks_.size(); ++k) {
            if (k == idx) continue;
            Mark& o = marks_[k];
            o.startOpen = shift(o.startOpen), o.startAfter = shift(o.startAfter);
            o.endAt = shift(o.endAt), o.endClose = shift(o.endClose);
        }
        for (size_t q = 0; q < groups.size(); ++q) {
            const Group& gr = groups[q];
            if (gone[gr.mark]) continue;
            // Prefix groups sit at A plus their offset; suffix groups sit after the prefix and the
            // encoded value.
            size_t at = A + (placed[q].first == 0 ? placed[q].second : prefix.size() + enc.size() + placed[q].second);
            Mark& o = marks_[gr.mark];
            if (gr.start) o.startOpen = at, o.startAfter = at + (gr.e - gr.b);
            else o.endAt = at, o.endClose = at + (gr.e - gr.b);
        }
        // The bookmark's own end group now directly follows the spliced bytes, keeping its former
        // length.
        if (m.endAt != kNone && m.endAt >= A) {
            marks_[idx].endAt = A + mid.size();
            marks_[idx].endClose = marks_[idx].endAt + (m.endClose - m.endAt);
        }

        // Grown by exactly what is needed: doubling a large file's buffer would triple the memory.
        if (src_.size() + mid.size() > src_.capacity() + (B - A))
            src_.reserve(src_.size() + mid.size() + src_.size() / 16);
        // mid replaces [A, B) in the source and clean replaces [from, to) in the text, so the runs
        // after r1 only need shifting.
        src_.replace(A, B - A, mid);
        text_.replace(from, to - from, clean);

        // The new run takes the body flag of the run at A, else of the run before it, else counts
        // as body when there are no runs.
        const bool body = r0 < runs_.size() ? runs_[r0].body : (r0 > 0 ? runs_[r0 - 1].body : true);
        // The replaced runs go, and every later run moves by the source and text deltas.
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
        // Erasing from the back keeps earlier indices valid, and idx is lowered for each removed
        // mark before it so that it still names the filled bookmark.
        for (size_t k = marks_.size(); k-- > 0;)
            if (gone[k]) {
                marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(k));
                if (k < idx) --idx;
            }
        // Groups at the value's end point are put in order too, so that this bookmark's end
        // precedes starts of bookmarks beginning there.
        if (marks_[idx].endAt != kNone) orderPoint(marks_[idx].endAt, kNone);
    }
    // Form fields are written first, then every matching bookmark that no form field owns gets its
    // text from the value words for the bookmark's kind.
    void fillField(std::string_view field, std::string_view value, ValueWords* words = nullptr) override {
        checkOpen();
        // Form fields first: their own bookmarks are no places of their own.
        size_t ordinal = 0;
        // Form fields are identified by their ordinal among form fields, because each writeForm
        // reparses and rebuilds fields_, and the ordinal still points at the same field
        // afterwards.
        for (size_t k = 0; k < fields_.size(); ++k) {
            if (!isForm(fields_[k])) continue;
            if (BookmarkMatchesField(fields_[k].name, field)) writeForm(ordinal, value);
            ++ordinal;
        }
        ValueWords russian;
        // Without caller-supplied words a local default instance is used.
        ValueWords& w = words ? *words : russian;
        // Walking from the last index down means that bookmarks removed by a fill, which start
        // inside the replaced text and so come later, never shift an index still to be visited.
        for (int k = bookmarkCount(); k >= 1; --k) {
            const std::string name = marks_[static_cast<size_t>(k - 1)].name;
            // A form field's own bookmark was already served through the field.
            if (!BookmarkMatchesField(name, field) || formOwns(name)) continue;
            setBookmarkText(k, w.text(inwords::kindOfBookmark(name), field, value));
        }
    }
    // Form fields with no bookmark of the same name (compared case-insensitively); fields that do
    // have one are reached through that bookmark.
    std::vector<Place> formPlaces() override {
        checkOpen();
        std::vector<Place> out;
        for (const Field& f : fields_)
            if (isForm(f) && !hasBookmarkNamed(f.name)) out.push_back({f.name, formText(f)});
        return out;
    }
    // In document order; a form field in its own bookmark once, with the field's text.
    std::vector<Place> allPlaces() override {
        checkOpen();
        std::vector<Place> out;
        size_t next = 0;
        // Emits the form fields whose '{' precedes pos; next only moves forward, so each field is
        // emitted once, in the order fields_ was built.
        auto formsBefore = [&](size_t pos) {
            for (; next < fields_.size() && fields_[next].open < pos; ++next) {
                const Field& f = fields_[next];
                if (isForm(f) && !hasBookmarkNamed(f.name)) out.push_back({f.name, formText(f)});
            }
        };
        for (int k = 1; k <= bookmarkCount(); ++k) {
            const Mark& m = marks_[static_cast<size_t>(k - 1)];
            formsBefore(m.startOpen);
            const Field* own = nullptr;
            for (const Field& f : fields_)
                if (!own && isForm(f) && (sameName(f.name, m.name) || f.ownBookmark == m.name)) own = &f;
            // A bookmark owned by a field of another name is left out here; that field can still
            // appear through formsBefore.
            if (!own) out.push_back({m.name, bookmarkText(k)});
            else if (sameName(own->name, m.name)) out.push_back({m.name, formText(*own)});
        }
        // kNone is past every offset, so the remaining form fields after the last bookmark follow.
        formsBefore(kNone);
        return out;
    }
    // Joins only body runs; one trailing newline, usually the final paragraph mark, is dropped.
    std::string text() override {
        checkOpen();
        std::string t;
        for (const Run& r : runs_)
            if (r.body) t.append(text_, r.tb, r.te - r.tb);
        if (!t.empty() && t.back() == '\n') t.pop_back();
        return t;
    }
    // Returns the source with all edits made so far spliced in.
    std::string serialize() const override { return src_; }

private:
    // Marks a missing offset; as the largest size_t it also compares after every real position.
    static constexpr size_t kNone = SIZE_MAX;
    // Offsets fit 32 bits (files are at most 64 MiB); a plain-text file has many runs.
    struct Run {
        // runs_ stays in source order, with text offsets rising as well; every lower_bound on sb
        // in this class depends on that.
        uint32_t sb, se;  // source bytes
        uint32_t tb, te;  // the text they make
        bool body;        // not a header, footer or note
    };
    struct Mark {
        std::string name;
        // Marks are appended as their start groups close, so marks_ follows the source order of
        // those groups when parsed.
        size_t startOpen = 0;   // the {\*\bkmkstart} group
        size_t startAfter = 0;  // just after it
        size_t endAt = kNone;   // the '{' of the {\*\bkmkend} group
        size_t endClose = kNone;
    };
    // A field group {\field{\*\fldinst ...}{\fldrslt ...}}; for a legacy form
    // field also what its \formfield group says.
    struct Field {
        size_t open = 0, close = kNone;                // its '{', just after its '}'
        size_t instClose = kNone;                      // the '}' of its instruction group
        size_t resultFrom = kNone, resultEnd = kNone;  // the result's content: after "\fldrslt", its '}'
        bool form = false;
        FormKind kind = FormKind::Text;
        std::string name;  // \ffname, else the bookmark lying exactly over the field
        // The bookmark found lying exactly over the field by nameForms; it supplies the name when
        // \ffname is missing.
        std::string ownBookmark;
        // One string per \ffl entry of a list field, each capped at 1024 bytes while read.
        std::vector<std::string> entries;
        int res = -1, defres = -1;                 // \ffres, \ffdefres
        size_t resAt = kNone, resEnd = kNone;      // the \ffres word, without its delimiter
        size_t typeEnd = kNone;                    // just after the \fftype word
        size_t dataFrom = kNone, dataEnd = kNone;  // the hexadecimal of {\*\datafield ...}
    };

    // Empty means no end group, or no text between start and end.
    bool empty(const Mark& m) const { return m.endAt == kNone || textAt(m.startAfter) == textAt(m.endAt); }

    // Bookmark groups at one point of the text (no text between them) are
    // put in the order the word processor inserts at a point: ends of
    // bookmarks that end there, empty ones (`own` last), starts of bookmarks
    // that start there. The bytes between them keep their order after them;
    // nothing else moves, and no bookmark's text changes.
    void orderPoint(size_t p, size_t own) {
        // lo..hi spans the source between the run before p and the run at or after p; no text is
        // made there, so every group in it sits at the same text point.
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
        // With fewer than two groups there is nothing to reorder.
        if (all.size() < 2) return;
        std::sort(all.begin(), all.end(), [](const Group& x, const Group& y) { return x.b < y.b; });
        for (const Group& g : all) {
            const Mark& o = marks_[g.mark];
            // A bookmark whose start and end both lie in the span is empty at this point.
            bool both = o.endAt != kNone && o.startOpen >= lo && o.endClose <= hi;
            if (g.mark == own) mine.push_back(g);
            else if (both) empties.push_back(g);
            else (g.start ? starts : ends).push_back(g);
        }
        // The bytes from the first group to the end of the last are rebuilt: groups in the new
        // order, then the non-group bytes between them in their old order. The length is
        // unchanged, so runs_ and offsets outside the span stay valid.
        const size_t first = all.front().b, last = all.back().e;
        std::string out, rest;
        // Records each group's new offset; the pointers stay valid because ends, empties, mine and
        // starts are not resized after this.
        std::vector<std::pair<const Group*, size_t>> at;
        for (auto* group : {&ends, &empties, &mine, &starts})
            for (const Group& g : *group) {
                at.push_back({&g, first + out.size()});
                out.append(src_, g.b, g.e - g.b);
            }
        // Example: start of X at [100,112), "\b " at [112,115), end of Y at [115,125) becomes end
        // of Y at 100, start of X at 110 and "\b " at 122, still 25 bytes.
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

    static bool sameName(std::string_view a, std::string_view b) {
        // Compared byte by byte with std::tolower, so only what the current C locale folds is
        // ignored; in the default locale that is ASCII letters.
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    // Only a form field whose group closed and which has a name counts anywhere as a form field.
    static bool isForm(const Field& f) { return f.form && f.close != kNone && !f.name.empty(); }
    bool hasBookmarkNamed(std::string_view name) const {
        for (const Mark& m : marks_)
            if (sameName(m.name, name)) return true;
        return false;
    }
    // Word's own bookmark around a form field: the field takes the value.
    bool formOwns(std::string_view bookmark) const {
        // The field name is compared case-insensitively, the own bookmark exactly.
        for (const Field& f : fields_)
            if (isForm(f) && (sameName(f.name, bookmark) || f.ownBookmark == bookmark)) return true;
        return false;
    }
    // An \ffres of 0 or 1 wins; otherwise an \ffdefres of 1 means checked, and anything else
    // unchecked. For example, res -1 with defres 1 gives 1.
    int checkState(const Field& f) const { return f.res == 0 || f.res == 1 ? f.res : f.defres == 1 ? 1 : 0; }
    // A text field's result; a box's "1"/"0"; a list's entries, " / " between them.
    std::string formText(const Field& f) const {
        // List entries are joined in file order; with no entries the text is empty.
        switch (f.kind) {
        case FormKind::Check: return checkState(f) ? "1" : "0";
        case FormKind::Drop:
        case FormKind::Combo: {
            std::string text;
            for (const auto& e : f.entries) text += (text.empty() ? "" : " / ") + e;
            return text;
        }
        case FormKind::Text: break;
        }
        // A text field with no result group reads as empty.
        if (f.resultFrom == kNone || f.resultEnd == kNone) return {};
        const size_t from = textAt(f.resultFrom), to = textAt(f.resultEnd);
        return to > from ? text_.substr(from, to - from) : std::string();
    }
    // The ordinal-th form field takes the value; the file is read again after.
    void writeForm(size_t ordinal, std::string_view value) {
        // Finds the ordinal-th form field in fields_ order; an ordinal past the last one does
        // nothing.
        size_t k = 0;
        for (size_t seen = 0; k < fields_.size(); ++k)
            if (isForm(fields_[k]) && seen++ == ordinal) break;
        if (k == fields_.size()) return;
        const Field f = fields_[k];
        // The choice decides whether nothing changes, the result text is replaced, or the stored
        // state becomes a check value or an entry index.
        const FormChoice c = chooseFormValue(f.kind, f.name, f.entries, value, problems_);
        switch (c.what) {
        case FormChoice::What::Keep: return;
        case FormChoice::What::Text: setResult(f, c.text); break;
        case FormChoice::What::Check: setState(f, c.checked ? 1 : 0); break;
        case FormChoice::What::Select: setState(f, static_cast<int>(c.entry)); break;
        }
        // The edits move bytes under every later offset, and runs_, marks_ and fields_ are not
        // shifted here, so all indexes are rebuilt.
        parse();
    }
    // The result's text replaced, formatted as its first text was.
    void setResult(const Field& f, const std::string& value) {
        const std::string enc = encode(fieldValueText(value));
        // A field with no result group gets one, inserted just before the field's closing '}'
        // (close is just after it).
        if (f.resultFrom == kNone || f.resultEnd == kNone) {
            src_.insert(f.close - 1, "{\\fldrslt " + enc + "}");
            return;
        }
        auto it =
            std::lower_bound(runs_.begin(), runs_.end(), f.resultFrom, [](const Run& r, size_t q) { return r.sb < q; });
        std::string content;
        // When text starts inside the result, the bytes before it (its formatting) are kept;
        // backslash-escaped bytes are skipped while counting braces, and the value replaces
        // everything from the first text on.
        if (it != runs_.end() && it->sb < f.resultEnd) {
            // What precedes the first text (its formatting) stays; its open groups are closed after the value.
            const std::string prefix = src_.substr(f.resultFrom, it->sb - f.resultFrom);
            int depth = 0;
            for (size_t i = 0; i < prefix.size(); ++i) {
                if (prefix[i] == '\\') ++i;
                else if (prefix[i] == '{') ++depth;
                else if (prefix[i] == '}') --depth;
            }
            // Example: a prefix "{\b {\i " has depth 2, giving "{\b {\i " + enc + "}}"; a prefix
            // that closes more than it opens is dropped, leaving the value alone.
            content = depth >= 0 ? prefix + enc + std::string(static_cast<size_t>(depth), '}') : enc;
        } else {
            // No text: a result that is one group of formatting keeps it.
            std::string old = src_.substr(f.resultFrom, f.resultEnd - f.resultFrom);
            while (!old.empty() && (old.back() == ' ' || old.back() == '\r' || old.back() == '\n')) old.pop_back();
            // With no text, trailing whitespace is trimmed, and a result that is exactly one
            // brace-free "{...}" group keeps it: "{\b }" becomes "{\b " + enc + "}".
            const size_t open = old.find_first_not_of(" \r\n");
            const bool oneGroup = open != std::string::npos && old[open] == '{' && old.back() == '}' &&
                                  old.find_first_of("{}", open + 1) == old.size() - 1;
            content = oneGroup ? old.substr(0, old.size() - 1) + enc + "}" : enc;
        }
        src_.replace(f.resultFrom, f.resultEnd - f.resultFrom, content);
    }
    // A box's state or a list's choice: \ffres, and Word's binary copy of it.
    void setState(const Field& f, int v) {
        // The first four hex digits of the data field are read as a low byte and a high byte; the
        // state is written only when v is below 25 and the low two bits match the kind (1 box, 2
        // list).
        if (f.dataFrom != kNone && f.dataEnd != kNone && v < 25) {
            std::vector<size_t> at;
            for (size_t i = f.dataFrom; i < f.dataEnd && at.size() < 4; ++i)
                if (std::isxdigit(static_cast<unsigned char>(src_[i]))) at.push_back(i);
            if (at.size() == 4) {
                unsigned bits = static_cast<unsigned>(hexValue(src_[at[0]]) << 4 | hexValue(src_[at[1]])) |
                                static_cast<unsigned>(hexValue(src_[at[2]]) << 4 | hexValue(src_[at[3]])) << 8;
                const unsigned type = f.kind == FormKind::Check ? 1 : 2;
                if ((bits & 3) == type) {
                    // Bits 2 to 6 take v: bits 0x0001 with v 1 become 0x0005, and the digits are
                    // written back as "05" and "00".
                    bits = (bits & ~0x7Cu) | (static_cast<unsigned>(v) << 2);
                    const char* hex = "0123456789abcdef";
                    src_[at[0]] = hex[(bits >> 4) & 15], src_[at[1]] = hex[bits & 15];
                    src_[at[2]] = hex[(bits >> 12) & 15], src_[at[3]] = hex[(bits >> 8) & 15];
                }
            }
        }
        // An existing \ffres word is replaced; otherwise the word goes right after \fftype,
        // otherwise a new \formfield group is put before the instruction's '}'. With none of
        // these, only the binary copy may have changed.
        const std::string word = "\\ffres" + std::to_string(v);
        if (f.resAt != kNone) src_.replace(f.resAt, f.resEnd - f.resAt, word);
        else if (f.typeEnd != kNone) src_.insert(f.typeEnd, word);
        else if (f.instClose != kNone)
            src_.insert(f.instClose,
                        "{\\*\\formfield{\\fftype" + std::string(f.kind == FormKind::Check ? "1" : "2") + word + "}}");
    }

    static uint32_t u32(size_t v) {
        // Run offsets are 32-bit, so a position beyond that throws an Error instead of wrapping.
        if (v > UINT32_MAX) throw Error("Файл шаблона слишком велик");
        return static_cast<uint32_t>(v);
    }
    // Text offset of a source position between tokens.
    size_t textAt(size_t p) const {
        // Gives the text offset of the first run starting at or after p, or the end of the text
        // when none does. With runs at sb 10 (tb 0) and sb 30 (tb 5), p = 20 gives 5.
        auto it = std::lower_bound(runs_.begin(), runs_.end(), p, [](const Run& r, size_t q) { return r.sb < q; });
        return it == runs_.end() ? text_.size() : it->tb;
    }

    static std::string encode(const std::string& utf8) {
        std::u16string u = utf8ToUtf16(utf8);
        std::string out = "{\\uc1 ";
        for (char16_t c : u) {
            if (c == '\n') out += "\\line ";
            else if (c == '\t') out += "\\tab ";
            else if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c >= 0x20 && c < 0x80) out += static_cast<char>(c);
            else if (c < 0x20) continue;
            else out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
        }
        out += "}";
        return out;
    }

    char32_t byteChar(int v) const {
        // Bytes from 0x80 go through the code-page table only after \ansicpg1251; otherwise the
        // byte value is taken as the code point.
        v &= 0xFF;
        return v < 0x80 ? static_cast<char32_t>(v) : cp1251_ ? kCp1251[v - 0x80] : static_cast<char32_t>(v);
    }

    // The instruction group of a field from its '{': the instruction's words
    // and, for a legacy form field, its \formfield data (name, type, state,
    // list entries, Word's binary copy of them).
    void readInstruction(Field& f, size_t open) const {
        // dest is a stack parallel to the group nesting, starting with Instr for the instruction
        // group itself; a nested group inherits its parent's destination until a control word at
        // its start changes it.
        enum Dest { Instr, FormData, Name, Entry, Data, Other };
        const std::string& s = src_;
        const size_t n = s.size();
        std::vector<Dest> dest{Instr};
        std::vector<int> ucs{1};
        std::string instr, name;
        bool named = false;
        int skip = 0;
        // groupStart and starred track "{\word" and "{\*\word", the only places where a
        // destination word counts.
        bool groupStart = false, starred = false;
        // Adds a BMP code point as UTF-8 to the instruction, the name or the last list entry;
        // names and entries stop growing at 1024 bytes, and text in other destinations is dropped.
        auto add = [&](char32_t cp) {
            std::string u8 = utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
            if (dest.back() == Instr) instr += u8;
            else if (dest.back() == Name && name.size() < 1024) name += u8;
            else if (dest.back() == Entry && !f.entries.empty() && f.entries.back().size() < 1024)
                f.entries.back() += u8;
        };
        // Reading starts just after the instruction group's '{'.
        size_t i = open + 1;
        while (i < n && !dest.empty()) {
            const char c = s[i];
            if (c == '{') {
                if (dest.size() >= kMaxDepth) break;  // the main reading refuses such a file
                dest.push_back(dest.back());
                ucs.push_back(ucs.back());
                ++i;
                groupStart = true;
                starred = false;
                skip = 0;
                continue;
            }
            if (c == '}') {
                // The closing brace of the instruction group itself ends the reading and records
                // its position.
                if (dest.size() == 1) {
                    f.instClose = i;
                    break;
                }
                // Only the first data field's end is recorded, at its '}'.
                if (dest.back() == Data && f.dataEnd == kNone) f.dataEnd = i;
                dest.pop_back();
                ucs.pop_back();
                ++i;
                groupStart = starred = false;
                skip = 0;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                ++i;
                if (skip > 0) --skip;
                else add(byteChar(static_cast<unsigned char>(c)));
                groupStart = false;
                continue;
            }
            const size_t b = i++;
            if (i >= n) break;
            if (s[i] == '\'') {
                ++i;
                int v = 0;
                for (int k = 0; k < 2 && i < n; ++k, ++i) v = v * 16 + hexValue(s[i]);
                if (skip > 0) --skip;
                else add(byteChar(v));
                groupStart = false;
                continue;
            }
            if (!isAlpha(s[i])) {
                const char sym = s[i++];
                // "\*" at a group's start marks the group optional; its word is then matched at
                // the next control word.
                if (sym == '*' && groupStart) {
                    starred = true;
                    continue;
                }
                if (skip > 0) --skip;
                else if (sym == '\\' || sym == '{' || sym == '}') add(static_cast<unsigned char>(sym));
                else if (sym == '~') add(0x00A0);
                groupStart = false;
                continue;
            }
            const RtfWord cw = readRtfWord(s, i);
            const std::string_view w = cw.word;
            const int param = cw.param;
            const bool hasParam = cw.hasParam;
            const size_t wordEnd = i;
            if (i < n && s[i] == ' ') ++i;
            const bool atStart = groupStart;
            groupStart = false;
            Dest& d = dest.back();
            // \bin is followed by raw bytes, which are passed over without reading, clamped to the
            // end of the file.
            if (w == "bin" && hasParam && param > 0) {
                i += std::min(static_cast<size_t>(param), n - i);
                continue;
            }
            if (atStart && w == "formfield") {
                // Assigning through d changes the current group's destination, which its nested
                // groups then inherit.
                d = FormData;
            } else if (atStart && w == "ffname" && d == FormData) {
                d = Name;
                named = true;
                name.clear();
            } else if (atStart && w == "ffl" && d == FormData) {
                d = Entry;
                f.entries.emplace_back();
            } else if (atStart && w == "datafield") {
                d = Data;
                // The hexadecimal starts after the word and its delimiting space.
                f.dataFrom = i;
            } else if (atStart && (starred || w == "ffdeftext" || w == "ffformat" || w == "ffhelptext" ||
                                   w == "ffstattext" || w == "ffentrymcr" || w == "ffexitmcr")) {
                // Optional groups and the other form-data parts are read into nothing, so their
                // text cannot leak into the name or the entries.
                d = Other;
            } else if (w == "uc") {
                ucs.back() = hasParam ? std::clamp(param, 0, 10) : 1;
            } else if (w == "u" && hasParam) {
                // Negative parameters are UTF-16 units written as signed; the continue keeps the
                // new skip count from being reset below.
                add(static_cast<char16_t>(param < 0 ? param + 65536 : param));
                skip = ucs.back();
                continue;
            } else if (d == FormData && w == "ffres" && hasParam) {
                // The \ffres word is recorded from its backslash to the end of its number, without
                // the delimiting space.
                f.res = param, f.resAt = b, f.resEnd = wordEnd;
            } else if (d == FormData && w == "ffdefres" && hasParam) {
                f.defres = param;
            } else if (d == FormData && w == "fftype") {
                f.typeEnd = wordEnd;
            } else if (w == "tab") {
                add('\t');
            }
            // Any other control word ends a pending fallback.
            skip = 0;
        }
        // The first word of the instruction names the field.
        size_t a = 0;
        while (a < instr.size() && (instr[a] == ' ' || instr[a] == '\t')) ++a;
        // The first space- or tab-delimited word of the instruction decides whether the field is a
        // form field, case-insensitively.
        size_t z = a;
        while (z < instr.size() && instr[z] != ' ' && instr[z] != '\t') ++z;
        std::string word = instr.substr(a, z - a);
        for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        f.form = word == "FORMTEXT" || word == "FORMCHECKBOX" || word == "FORMDROPDOWN";
        // Drop-downs map to Drop; no instruction word here yields Combo.
        f.kind = word == "FORMCHECKBOX" ? FormKind::Check : word == "FORMDROPDOWN" ? FormKind::Drop : FormKind::Text;
        // The name is set only when \ffname appeared; otherwise nameForms may name the field.
        if (named) f.name = sanitizeUtf8(name);
        for (auto& e : f.entries) e = sanitizeUtf8(e);
    }

    void parse() {
        // Only a source beginning with "{\rtf" is accepted.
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
            int field = -1;   // this group is the field fields_[field]
            int result = -1;  // this group is the result of fields_[result]
        };
        std::vector<State> st{State{}};
        cp1251_ = false;
        bool& cp1251 = cp1251_;
        fields_.clear();
        int pendingSkip = 0;
        // A pending high surrogate waiting for its low half.
        char16_t highSurrogate = 0;
        // The bookmark name being collected, capped at 1024 bytes.
        std::string name;
        bool bodyLineOpen = false;  // the body's last paragraph has text after its start
        const std::string& s = src_;
        const size_t n = s.size();

        // Source bytes [b, e) that make text (possibly none, for a skipped \u fallback).
        auto textual = [&](size_t b, size_t e, std::string_view produced) {
            // Extends the last run when its bytes and text are contiguous with these and it has
            // the same body flag; otherwise a new run starts. A run making no text still records
            // its bytes, so fallbacks and surrogate halves are removed along with the text they
            // belong to.
            const bool body = !st.back().story;
            if (!runs_.empty() && runs_.back().se == b && runs_.back().te == text_.size() &&
                runs_.back().body == body) {
                runs_.back().se = u32(e);
            } else {
                runs_.push_back({u32(b), u32(e), u32(text_.size()), u32(text_.size()), body});
            }
            text_ += produced;
            runs_.back().te = u32(text_.size());
            if (body && !produced.empty()) bodyLineOpen = produced.back() != '\n';
        };
        auto emit = [&](size_t b, size_t e, char32_t cp) {
            // Inside a bookmark's name group every character, even a skipped one, goes to the
            // name.
            State& cur = st.back();
            std::string u8 = utf16ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
            // Code points above 0xFFFF are split into a surrogate pair before conversion to UTF-8.
            if (cp >= 0x10000)
                u8 = utf16ToUtf8(std::u16string{static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)),
                                                static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF))});
            if (cur.kind) {
                if (name.size() < 1024) name += u8;
                return;
            }
            if (cur.skip) return;
            // A control character given as a character (\u13, \'0d) is no text; \tab and \par are.
            if (cp < 0x20 && cp != '\t' && cp != '\n') u8.clear();
            textual(b, e, u8);
        };
        // The word after "\*" (line breaks in the source are not tokens).
        auto wordAt = [&](size_t j) {
            while (j < n && (s[j] == '\r' || s[j] == '\n')) ++j;
            // Returns up to 32 letters of the control word at j, or an empty view if none starts
            // there.
            if (j + 1 >= n || s[j] != '\\' || !isAlpha(s[j + 1])) return std::string_view();
            size_t w = ++j;
            while (j < n && isAlpha(s[j]) && j - w < 32) ++j;
            return std::string_view(s).substr(w, j - w);
        };
        // Kinds of the two tokens before the current one, for "{\word" and "{\*\word".
        enum Prev { Other, OpenBrace, Star };
        // Only the kinds of the last two tokens matter, to recognise words at a group's start.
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
            // A new group copies its parent's state; field and result are reset because they mark
            // only the group they were set on.
            if (c == '{') {
                // Deep nesting is refused, which also bounds st and the later scans.
                if (st.size() >= kMaxDepth) throw Error("Файл шаблона повреждён: слишком глубокая вложенность RTF");
                State ns = st.back();
                ns.openPos = b;
                ns.field = ns.result = -1;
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
                // A surplus '}' at the top level is ignored.
                if (st.size() <= 1) continue;
                State closed = st.back();
                st.pop_back();
                if (closed.field >= 0) fields_[static_cast<size_t>(closed.field)].close = i;
                if (closed.result >= 0) fields_[static_cast<size_t>(closed.result)].resultEnd = i - 1;
                // A start is recorded once its name group closes. The name map keeps the latest
                // unclosed start of a name, so a repeated start leaves the earlier one without an
                // end.
                if (closed.kind == 1) {
                    open[name] = marks.size();
                    marks.push_back(Mark{name, closed.openPos, i, kNone, kNone});
                } else if (closed.kind == 2) {
                    // An end with no open start of that name is ignored.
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
                // "\*" skips the current group unless its word is a bookmark or story destination:
                // "{\*\bkmkstart x}" is read, "{\*\foo ...}" is not.
                if (sym == '*') {
                    // An unknown destination is skipped unless it is a bookmark.
                    std::string_view w = wordAt(i);
                    if (w != "bkmkstart" && w != "bkmkend" && !isStoryDestination(w)) cur.skip = true;
                    advance(Star);
                    continue;
                }
                // Escaped braces and backslash are text; '~', '_' and '-' become no-break space,
                // non-breaking hyphen and soft hyphen.
                if (sym == '\\' || sym == '{' || sym == '}') emit(b, i, static_cast<unsigned char>(sym));
                else if (sym == '~') emit(b, i, 0x00A0);
                else if (sym == '_') emit(b, i, 0x2011);
                else if (sym == '-') emit(b, i, 0x00AD);
                advance(Other);
                continue;
            }
            // A control word with an optional parameter and one delimiting space.
            const RtfWord cw = readRtfWord(s, i);
            const std::string_view w = cw.word;
            const int param = cw.param;
            const bool hasParam = cw.hasParam;
            // One space after a control word is its delimiter, not text.
            if (i < n && s[i] == ' ') ++i;
            const bool groupStart = prev1 == OpenBrace || (prev1 == Star && prev2 == OpenBrace);
            advance(Other);
            State& cur = st.back();
            // The raw bytes after \bin may hold any value, so they are jumped over, clamped to the
            // end of the file.
            if (w == "bin" && hasParam && param > 0) {
                // Raw bytes follow: never text, never braces.
                i += std::min(static_cast<size_t>(param), n - i);
                pendingSkip = 0;
                continue;
            }
            if (w != "u") pendingSkip = 0;
            // The Field's open is the '{' of the group that holds \field.
            if (groupStart && w == "field" && !cur.skip && !cur.kind) {
                Field f;
                f.open = cur.openPos;
                cur.field = static_cast<int>(fields_.size());
                fields_.push_back(std::move(f));
            } else if (groupStart && (w == "fldinst" || w == "fldrslt") && !cur.kind && st.size() >= 2 &&
                       !st[st.size() - 2].skip && st[st.size() - 2].field >= 0) {
                Field& f = fields_[static_cast<size_t>(st[st.size() - 2].field)];
                if (w == "fldinst") {
                    // The instruction is read by its own pass, and the main scan then skips its
                    // group so it makes no text.
                    readInstruction(f, cur.openPos);
                    cur.skip = true;
                } else {
                    // The result content starts after "\fldrslt" and its delimiter.
                    f.resultFrom = i;
                    cur.result = st[st.size() - 2].field;
                }
            } else if (groupStart && (w == "bkmkstart" || w == "bkmkend") && !cur.skip) {
                // The bookmark's name is the text of this group, collected by emit.
                cur.kind = w == "bkmkstart" ? 1 : 2;
                name.clear();
            } else if (groupStart && isStoryDestination(w) && !cur.skip) {
                cur.story = true;
            } else if (groupStart && isSkipDestination(w)) {
                cur.skip = true;
            } else if (w == "ansicpg") {
                // Only code page 1251 switches the byte mapping; any other \ansicpg turns it off.
                cp1251 = param == 1251;
            } else if (w == "uc") {
                cur.uc = hasParam ? std::clamp(param, 0, 10) : 1;
            } else if (w == "u" && hasParam) {
                auto v = static_cast<char16_t>(param < 0 ? param + 65536 : param);
                // A high half makes no text yet; its bytes are recorded so they join the run that
                // the pair's character starts.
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
            } else if (w == "sect" && !cur.story && !bodyLineOpen) {
                // A section break after a paragraph's end ends no paragraph of its own.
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
        // Marks are published before nameForms, which reads them through marks_ and textAt.
        marks_ = std::move(marks);
        // After a full parse the buffers are trimmed, since a plain-text file can have many runs.
        runs_.shrink_to_fit();
        text_.shrink_to_fit();
        nameForms();
    }

    // The bookmark lying exactly over a form field is the word processor's
    // own (Word names it as the field); it names a field the file left
    // unnamed (LibreOffice writes no \ffname) and is no place of its own.
    void nameForms() {
        // For each closed form field, the first bookmark found whose groups enclose the field and
        // whose text range equals the field's becomes its own bookmark.
        for (Field& f : fields_) {
            if (!f.form || f.close == kNone) continue;
            const size_t from = textAt(f.open), to = textAt(f.close);
            for (const Mark& m : marks_) {
                // Bookmarks without an end, with an empty name or with a name starting with '_'
                // are not considered.
                if (m.endAt == kNone || m.name.empty() || m.name[0] == '_') continue;
                if (m.startAfter <= f.open && m.endAt >= f.close && textAt(m.startAfter) == from &&
                    textAt(m.endAt) == to) {
                    f.ownBookmark = m.name;
                    if (f.name.empty()) f.name = m.name;
                    break;
                }
            }
        }
    }

    // The current bytes; every edit is spliced in here, and serialize returns them.
    std::string src_;
    // Text of every story, body or not; runs_ tell which parts are body.
    std::string text_;
    std::vector<Run> runs_;
    std::vector<Mark> marks_;
    // Fields in the order their \field words appear, so in order of their opening braces.
    std::vector<Field> fields_;
    // Set by \ansicpg1251 and read by byteChar.
    bool cp1251_ = false;
};

}  // namespace

// The returned document has already been parsed, so a malformed file throws here.
std::unique_ptr<NativeDocument> loadRtf(std::string bytes) { return std::make_unique<RtfDocument>(std::move(bytes)); }

}  // namespace vx::docgen::native
