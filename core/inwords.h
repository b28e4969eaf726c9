#pragma once
// Numbers, amounts and dates in words, Russian and Kazakh: the words of the
// numbers come from ICU's spell-out rules; currency, fractions, the Kazakh
// "бір" before a lone scale word and the date phrases are added here.
#include <optional>
#include <string>
#include <string_view>

namespace vx::inwords {

enum class Lang { Ru, Kk };

// What a place in a template asks for through its bookmark's name.
enum class Kind { Copy, Words, Money, Date };

// The part of the name after the first "_": WORDS, MONEY or DATE in any
// letter case, optionally followed by digits (SUM_MONEY2); anything else
// (no suffix, SUM_1, SUM_x) is a copy of the value.
Kind kindOfBookmark(std::string_view bookmarkName);

// Language 2 (a template's DOC_LANG) is Kazakh; everything else Russian.
inline Lang langOfDoc(long long docLang) { return docLang == 2 ? Lang::Kk : Lang::Ru; }

// Figures with blanks, no-break blanks or narrow no-break blanks between
// groups of three, "," or "." before the fraction, an optional leading minus.
// nullopt when the value is not such a number (or has over 15 whole digits).
std::optional<std::string> numberWords(std::string_view value, Lang lang);
// The whole part in words, the currency, the fraction as two digits and the
// minor unit; at most two digits after the separator.
std::optional<std::string> moneyWords(std::string_view value, Lang lang);
// dd.mm.yyyy (one-digit day and month taken too) as "«13» декабря 2026 г." /
// "2026 жылғы 13 желтоқсан"; nullopt for anything else or a day the
// calendar does not have.
std::optional<std::string> dateWords(std::string_view value, Lang lang);

// The text a place of kind gets for value. An empty (or blank) value stays
// empty; nullopt when the kind needs a number or a date and value is none.
std::optional<std::string> render(Kind kind, std::string_view value, Lang lang);

}  // namespace vx::inwords
