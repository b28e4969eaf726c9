#pragma once
// Text between the Cyrillic Kazakh alphabet and a Latin one by a letter table.
// Knows no window: the window, the command and the benchmark share it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"

namespace vx::data {
class Dataset;
}

namespace vx::translit {

struct Letter {
    std::int64_t id = 0;
    std::string original;  // Cyrillic spelling, UTF-8
    std::string latin;     // Latin spelling, UTF-8
};

// Input that is not UTF-8; offset is the first bad byte.
class InvalidUtf8 : public vx::Error {
public:
    explicit InvalidUtf8(std::size_t offset);
    std::size_t offset;
};

// The rows of one conversion. Only one-character spellings can match, and of
// rows with the same spelling the one with the smaller id wins.
class LetterTable {
public:
    LetterTable() = default;
    explicit LetterTable(std::vector<Letter> rows);
    const std::vector<Letter>& rows() const { return rows_; }

    // Each character replaced by its row's Latin spelling; the rest kept.
    std::string latinOf(std::string_view text) const;
    // The digraphs "Ch" "Sh" "sh" "ch" "Ia" "ıa" read as Ч Ш ш ч Я я, then each
    // character replaced by the row whose Latin spelling it is.
    std::string cyrillicOf(std::string_view text) const;
    // A text held in pieces (a paragraph's differently formatted runs),
    // converted as the one text they make: each piece gets what its own
    // characters give, and a letter group that starts in one piece and ends
    // in the next goes whole to the piece it starts in.
    std::vector<std::string> latinOf(const std::vector<std::string_view>& pieces) const;
    std::vector<std::string> cyrillicOf(const std::vector<std::string_view>& pieces) const;

private:
    template <class Put>
    void cyrillicWalk(std::string_view s, Put&& put) const;
    struct Map {
        // Code points below kLow with a spelling of up to 8 bytes sit inline,
        // copied whole and cut by their length; the rest go through `out`.
        struct Slot {
            char bytes[8] = {};
            std::int8_t len = -1;  // -1 none, -2 in `out` at index
            std::int32_t index = -1;
        };
        std::vector<Slot> low;
        std::unordered_map<char32_t, std::int32_t> high;  // the rest
        std::vector<std::string> out;
        void add(char32_t c, const std::string& s);
        const std::string* find(char32_t c) const;
    };
    static constexpr char32_t kLow = 0x800;
    std::vector<Letter> rows_;
    Map toLatin_, toCyrillic_;
};

// The text as an editor gives it whole: lines joined by CR LF, with a CR LF
// after the last line (nothing for an empty text).
std::string wholeText(std::string_view text);
// Without leading and trailing characters of code 32 or less.
std::string_view trimControls(std::string_view text);

// What the window shows for the "Latin" and "Cyrillic" buttons.
std::string toLatinShown(const LetterTable& t, std::string_view editorText);
std::string toCyrillicShown(const LetterTable& t, std::string_view editorText);

// The table as the data module's dataset reads it (reopened, read, closed).
LetterTable readLetters(data::Dataset& RST_TRANSLITE);
// The REF_ABC rows a first-run script inserts, in id order.
std::vector<Letter> lettersFromScript(std::string_view sql);

}  // namespace vx::translit
