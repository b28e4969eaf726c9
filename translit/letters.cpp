/*
 * Holds the letter table and the text conversions built on it. LetterTable keeps two maps, letter
 * to Latin spelling and Latin letter to original spelling. Each map has a flat slot array for low
 * code points and a hash map above them, and only rows whose key side is one character enter a
 * map. latinOf replaces character by character; cyrillicWalk also turns Ch, Sh, Ia and ch, sh, ıa
 * into single letters, and the piece overloads let split document text be converted with digraphs
 * spanning pieces. Every conversion decodes through decode, so malformed UTF-8 throws InvalidUtf8
 * with its byte offset.
 */
#include "translit/letters.h"

#include "core/utf8.h"

#include <algorithm>
#include <cstring>

#include "data/db/dataset.h"

namespace vx::translit {

namespace {

// Decodes one code point at s[i] and advances i; throws on anything that is
// not shortest-form UTF-8 of a scalar value.
inline char32_t decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int n;
    char32_t c, min;
    // The lead byte gives the continuation count n, its payload bits and the least value that
    // needs this length. A continuation byte, or any byte from 0xF8 up, is refused as a lead.
    if ((b0 & 0xE0) == 0xC0) n = 1, c = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) n = 2, c = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) n = 3, c = b0 & 0x07, min = 0x10000;
    else throw InvalidUtf8(i);
    if (i + n >= s.size()) throw InvalidUtf8(i);
    for (int k = 1; k <= n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) throw InvalidUtf8(i);
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogates are refused. Example: D3 98 gives 0x13
    // << 6 | 0x18 = U+04D8, while C0 80 gives 0, below 0x80, and throws at i.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) throw InvalidUtf8(i);
    i += n + 1;
    return c;
}

// Output written straight into a buffer grown by doubling.
class Sink {
public:
    // The 64 spare bytes keep the buffer non-empty, so put8's doubling always gains at least eight
    // bytes.
    explicit Sink(std::size_t hint) { buf_.resize(hint + 64); }
    void put(const char* p, std::size_t k) {
        // Grows to twice the size plus k, so even one long piece always fits.
        if (n_ + k > buf_.size()) buf_.resize((buf_.size() + k) * 2);
        std::memcpy(buf_.data() + n_, p, k);
        n_ += k;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    // Eight bytes copied, n of them kept: one fixed-size copy per letter.
    void put8(const char* p, std::size_t n) {
        if (n_ + 8 > buf_.size()) buf_.resize(buf_.size() * 2);
        std::memcpy(buf_.data() + n_, p, 8);
        // Only n bytes are counted; the extra copied bytes are overwritten by the next put.
        n_ += n;
    }
    std::string take() {
        buf_.resize(n_);
        return std::move(buf_);
    }

private:
    std::string buf_;
    std::size_t n_ = 0;
};

// The code point of a one-character spelling; false for any other spelling.
bool single(const std::string& s, char32_t& c) {
    // Example: "Ә" gives U+04D8 and true; "sh" decodes one character but stops at byte 1 of 2, so
    // false. Malformed text gives false rather than an error.
    if (s.empty()) return false;
    try {
        std::size_t i = 0;
        c = decode(s, i);
        return i == s.size();
    } catch (const InvalidUtf8&) { return false; }
}

std::string text(const db::Value& v) {
    // Strings pass as stored, null becomes empty, and any other value becomes its display form.
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return db::isNull(v) ? std::string() : db::toDisplayString(v);
}

}  // namespace

InvalidUtf8::InvalidUtf8(std::size_t off) : vx::Error("invalid UTF-8 at byte " + std::to_string(off)), offset(off) {}

void LetterTable::Map::add(char32_t c, const std::string& s) {
    // The slot array is allocated on the first low code point. Every kept spelling is appended to
    // out, so find always reads from out.
    if (c < kLow) {
        if (low.empty()) low.resize(kLow);
        Slot& slot = low[c];
        if (slot.len != -1) return;  // an earlier row has it
        slot.index = static_cast<std::int32_t>(out.size());
        // Short spellings are copied inline for the fast path. A longer one is marked -2, so the
        // fast path skips it while find still reaches it through index.
        if (s.size() <= sizeof slot.bytes) {
            std::memcpy(slot.bytes, s.data(), s.size());
            slot.len = static_cast<std::int8_t>(s.size());
        } else {
            slot.len = -2;
        }
    } else if (!high.emplace(c, static_cast<std::int32_t>(out.size())).second) {
        return;
    }
    out.push_back(s);
}

const std::string* LetterTable::Map::find(char32_t c) const {
    if (c < kLow) {
        if (low.empty() || low[c].len == -1) return nullptr;
        return &out[low[c].index];
    }
    auto it = high.find(c);
    return it == high.end() ? nullptr : &out[it->second];
}

LetterTable::LetterTable(std::vector<Letter> rows) : rows_(std::move(rows)) {
    // With a stable sort by ID, the lowest ID wins when two rows share a letter.
    std::stable_sort(rows_.begin(), rows_.end(), [](const Letter& a, const Letter& b) { return a.id < b.id; });
    for (const Letter& r : rows_) {
        char32_t c;
        // A row whose Latin side is "Sh" adds nothing to toCyrillic_; cyrillicWalk's digraphs
        // handle it instead.
        if (single(r.original, c)) toLatin_.add(c, r.latin);
        if (single(r.latin, c)) toCyrillic_.add(c, r.original);
    }
}

std::string LetterTable::latinOf(std::string_view s) const {
    Sink out(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = decode(s, i);
        if (c < kLow && !toLatin_.low.empty()) {
            const Map::Slot& slot = toLatin_.low[c];
            if (slot.len >= 0) {
                out.put8(slot.bytes, static_cast<std::size_t>(slot.len));
                continue;
            }
        }
        // Long spellings and high code points come from find; characters without a row are copied
        // as their original bytes.
        if (const std::string* r = toLatin_.find(c)) out.put(*r);
        else out.put(s.data() + at, i - at);
    }
    return out.take();
}

template <class Put>
void LetterTable::cyrillicWalk(std::string_view s, Put&& put) const {
    // put(offset of the input character, bytes, length). No digraph ends with
    // a character another one starts with, so one pass gives what replacing
    // them one after another over the whole text gives.
    char letter[4];
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        char32_t c = decode(s, i);
        // Only these six characters can start a digraph, and only if a byte follows them.
        if (i < s.size() && (c == U'C' || c == U'S' || c == U's' || c == U'c' || c == U'I' || c == U'ı')) {
            const char next = s[i];
            char32_t d = 0;
            // The second byte must be a lowercase h or a: "Sh" becomes Ш, while "SH" stays two
            // letters.
            if (next == 'h') d = c == U'C' ? U'Ч' : c == U'S' ? U'Ш' : c == U's' ? U'ш' : c == U'c' ? U'ч' : 0;
            else if (next == 'a') d = c == U'I' ? U'Я' : c == U'ı' ? U'я' : 0;
            if (d) {
                ++i;
                // A row whose Latin spelling is that Cyrillic letter decides the output; otherwise
                // the letter is written directly.
                if (const std::string* r = toCyrillic_.find(d)) {
                    put(at, r->data(), r->size());
                } else {
                    // Ч Ш ш ч Я я: two bytes each.
                    letter[0] = static_cast<char>(0xC0 | (d >> 6));
                    letter[1] = static_cast<char>(0x80 | (d & 0x3F));
                    put(at, letter, 2);
                }
                continue;
            }
        }
        if (c < kLow && !toCyrillic_.low.empty()) {
            const Map::Slot& slot = toCyrillic_.low[c];
            if (slot.len >= 0) {
                put(at, slot.bytes, static_cast<std::size_t>(slot.len));
                continue;
            }
        }
        if (const std::string* r = toCyrillic_.find(c)) put(at, r->data(), r->size());
        else put(at, s.data() + at, i - at);
    }
}

std::string LetterTable::cyrillicOf(std::string_view s) const {
    // Cyrillic letters take two UTF-8 bytes where ASCII Latin takes one, hence double the input
    // size.
    Sink out(s.size() * 2);
    cyrillicWalk(s, [&](std::size_t, const char* p, std::size_t k) { out.put(p, k); });
    return out.take();
}

std::vector<std::string> LetterTable::latinOf(const std::vector<std::string_view>& pieces) const {
    // One character at a time: nothing reaches from one piece into the next.
    std::vector<std::string> out;
    out.reserve(pieces.size());
    for (std::string_view p : pieces) out.push_back(latinOf(p));
    return out;
}

std::vector<std::string> LetterTable::cyrillicOf(const std::vector<std::string_view>& pieces) const {
    std::vector<std::string> out(pieces.size());
    if (pieces.size() == 1) {
        out[0] = cyrillicOf(pieces[0]);
        return out;
    }
    // Joined so that a digraph split across a piece boundary still converts; an InvalidUtf8 offset
    // then counts from the start of the joined text.
    std::string whole;
    std::vector<std::size_t> ends;  // where each piece ends in whole
    for (std::string_view p : pieces) {
        whole += p;
        ends.push_back(whole.size());
    }
    std::size_t k = 0;
    cyrillicWalk(whole, [&](std::size_t at, const char* p, std::size_t len) {
        while (at >= ends[k]) ++k;
        out[k].append(p, len);
    });
    return out;
}

std::string wholeText(std::string_view s) {
    std::string out;
    // Empty text stays empty, with no line end added.
    if (s.empty()) return out;
    out.reserve(s.size() + s.size() / 32 + 2);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t end = i;
        while (end < s.size() && s[end] != '\r' && s[end] != '\n') ++end;
        out.append(s.data() + i, end - i);
        if (end == s.size()) break;
        out += "\r\n";
        // CR LF counts as one line end, and a lone CR or LF as one each. Example: "a\r\r\nb"
        // becomes "a\r\n\r\nb\r\n".
        i = end + (s[end] == '\r' && end + 1 < s.size() && s[end + 1] == '\n' ? 2 : 1);
    }
    // Added only when the last line had no line end of its own.
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
    return out;
}

std::string_view trimControls(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::string toLatinShown(const LetterTable& t, std::string_view editorText) {
    // The view points into the temporary result, which lives until the copy is made. The trim also
    // drops the CR LF that wholeText appended.
    return std::string(trimControls(t.latinOf(wholeText(editorText))));
}

std::string toCyrillicShown(const LetterTable& t, std::string_view editorText) {
    return std::string(trimControls(t.cyrillicOf(wholeText(editorText))));
}

LetterTable readLetters(data::Dataset& ds) {
    // Closing and reopening fetches the rows again rather than reusing an earlier fetch.
    ds.close();
    ds.open();
    ds.fetchAllRows();
    const int id = ds.fieldIndex("ID"), orig = ds.fieldIndex("ORIGINAL_SPELLING"), lat = ds.fieldIndex("LAT_SOUND");
    std::vector<Letter> rows;
    rows.reserve(ds.rowCount());
    for (int r = 0; r < ds.rowCount(); ++r) {
        const db::Value v = ds.value(r, id);
        // A non-integer ID becomes 0, which sorts before all positive IDs.
        rows.push_back(Letter{std::holds_alternative<std::int64_t>(v) ? std::get<std::int64_t>(v) : 0,
                              text(ds.value(r, orig)), text(ds.value(r, lat))});
    }
    ds.close();
    return LetterTable(std::move(rows));
}

std::vector<Letter> lettersFromScript(std::string_view sql) {
    // Statements of the form INSERT INTO REF_ABC (ID, ORIGINAL_SPELLING,
    // LAT_SOUND) VALUES (n, '...', '...'); in that column order.
    static constexpr std::string_view head =
        "INSERT INTO REF_ABC (ID, ORIGINAL_SPELLING, LAT_SOUND) VALUES (";  // check-layers: not run
    std::vector<Letter> rows;
    // Reads one quoted literal after optional spaces, with '' standing for one quote. It returns
    // false when no quote opens it or the text ends first.
    auto literal = [&](std::size_t& i, std::string& out) {
        while (i < sql.size() && sql[i] == ' ') ++i;
        if (i >= sql.size() || sql[i] != '\'') return false;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] == '\'') {
                if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                    out += '\'';
                    ++i;
                } else {
                    ++i;
                    return true;
                }
            } else {
                out += sql[i];
            }
        }
        return false;
    };
    // The search resumes one byte after each match, so a malformed statement is skipped and the
    // next one is still found.
    for (std::size_t at = sql.find(head); at != std::string_view::npos; at = sql.find(head, at + 1)) {
        std::size_t i = at + head.size();
        Letter l;
        std::size_t digits = 0;
        while (i < sql.size() && sql[i] >= '0' && sql[i] <= '9') l.id = l.id * 10 + (sql[i++] - '0'), ++digits;
        // No space may come before the first comma, though the literal reader skips spaces before
        // each quote.
        if (!digits || i >= sql.size() || sql[i++] != ',') continue;
        if (!literal(i, l.original)) continue;
        while (i < sql.size() && sql[i] == ' ') ++i;
        if (i >= sql.size() || sql[i++] != ',') continue;
        if (!literal(i, l.latin)) continue;
        rows.push_back(std::move(l));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Letter& a, const Letter& b) { return a.id < b.id; });
    return rows;
}

}  // namespace vx::translit
