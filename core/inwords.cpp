/*
 * Turns a template value into Russian or Kazakh words according to the kind its bookmark names:
 * numbers with fractions, amounts with minor units, and dd.mm.yyyy dates. Values are first parsed
 * here, accepting blanks between thousand groups and a comma or dot before the fraction. Whole
 * parts are split into thousand groups, and each group's term is spelled by ICU's spell-out rules
 * and cached per thread, per language and per Russian gender. Kazakh terms get the word for one
 * before a bare scale word, Russian fractions use feminine agreement with endings chosen by
 * ruForm, and month names come from ICU's date symbols. render dispatches by kind, copying Copy
 * values verbatim and keeping blank values empty.
 */
#include "core/inwords.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/lang.h"

namespace vx::inwords {

namespace {

// ICU's formatters are costly to make and not shared between threads.
struct Spellers {
    // One formatter and twelve lower-cased month names per language, built together for each
    // thread on first use.
    std::unique_ptr<icu::RuleBasedNumberFormat> ru, kk;
    std::array<std::string, 12> ruMonths, kkMonths;
};

std::unique_ptr<icu::RuleBasedNumberFormat> speller(const char* locale) {
    UErrorCode st = U_ZERO_ERROR;
    auto f = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale(locale), st);
    if (U_FAILURE(st))
        throw Error(LangStr("Не удалось подготовить запись чисел словами (ICU).",
                            "Сандарды сөзбен жазуды дайындау мүмкін болмады (ICU)."));
    return f;
}

std::array<std::string, 12> months(const char* locale) {
    UErrorCode st = U_ZERO_ERROR;
    icu::DateFormatSymbols sym{icu::Locale(locale), st};
    int32_t n = 0;
    // The format context: Russian months in the genitive ("декабря").
    const icu::UnicodeString* m = sym.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    // Fewer than twelve names also counts as failure, since the twelve slots are filled by index.
    if (U_FAILURE(st) || n < 12)
        throw Error(LangStr("Не удалось подготовить запись дат словами (ICU).",
                            "Күндерді сөзбен жазуды дайындау мүмкін болмады (ICU)."));
    std::array<std::string, 12> out;
    for (int i = 0; i < 12; ++i)
        icu::UnicodeString(m[i]).toLower(icu::Locale(locale)).toUTF8String(out[static_cast<size_t>(i)]);
    return out;
}

Spellers& spellers() {
    // Each thread builds its own set on its first call. If a formatter throws, initialization is
    // not complete, so the next call on that thread tries again.
    thread_local Spellers s = [] {
        Spellers x;
        x.ru = speller("ru");
        x.kk = speller("kk");
        x.ruMonths = months("ru");
        x.kkMonths = months("kk");
        return x;
    }();
    return s;
}

// A blank, tab, no-break blank (U+00A0), narrow no-break blank (U+202F) or
// thin blank (U+2009) at i; len gets its length in bytes.
bool isSpace(std::string_view v, size_t i, size_t& len) {
    // Bytes past the end read as 0, so a multibyte blank cut off at the end never matches.
    const auto at = [&](size_t k) { return i + k < v.size() ? static_cast<unsigned char>(v[i + k]) : 0u; };
    const unsigned c = at(0);
    if (c == ' ' || c == '\t') return len = 1, true;
    if (c == 0xC2 && at(1) == 0xA0) return len = 2, true;
    if (c == 0xE2 && at(1) == 0x80 && (at(2) == 0xAF || at(2) == 0x89)) return len = 3, true;
    return false;
}

std::string_view trimmed(std::string_view v) {
    size_t len = 0;
    while (!v.empty() && isSpace(v, 0, len)) v.remove_prefix(len);
    // Trailing blanks are found by testing the last 1, 2 and 3 bytes. len == k makes the match end
    // exactly at the end, and the loop repeats until no blank remains.
    for (bool cut = true; cut && !v.empty();) {
        cut = false;
        for (size_t k : {1, 2, 3})
            if (v.size() >= k && isSpace(v, v.size() - k, len) && len == k) {
                v.remove_suffix(k);
                cut = true;
                break;
            }
    }
    return v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Number {
    bool negative = false;
    std::int64_t whole = 0;
    std::string fraction;  // digits as typed, may be empty
};

std::optional<Number> parseNumber(std::string_view v) {
    v = trimmed(v);
    Number n;
    size_t i = 0;
    // Either the ASCII hyphen or the three-byte minus sign marks a negative value.
    if (i < v.size() && v[i] == '-') {
        n.negative = true;
        ++i;
    } else if (v.substr(i, 3) == "\xE2\x88\x92") {  // the minus sign
        n.negative = true;
        i += 3;
    }
    std::string digits;
    std::vector<size_t> groups;  // digits per blank-separated group
    size_t group = 0;
    while (i < v.size()) {
        size_t len = 0;
        if (isDigit(v[i])) {
            digits += v[i++];
            ++group;
        } else if (group > 0 && isSpace(v, i, len) && i + len < v.size() && isDigit(v[i + len])) {
            groups.push_back(group);
            group = 0;
            i += len;
        } else {
            break;
        }
    }
    if (group == 0) return std::nullopt;
    groups.push_back(group);
    // With blanks, the first group holds 1 to 3 digits and every later one exactly 3: "1 234 567"
    // passes, while "1234 567" and "1 23" fail. Without blanks any length is allowed.
    if (groups.size() > 1) {
        if (groups.front() > 3) return std::nullopt;
        for (size_t k = 1; k < groups.size(); ++k)
            if (groups[k] != 3) return std::nullopt;
    }
    if (i < v.size()) {
        if (v[i] != ',' && v[i] != '.') return std::nullopt;
        ++i;
        while (i < v.size() && isDigit(v[i])) n.fraction += v[i++];
        // The separator needs at least one digit after it and nothing else: "12," and "12,5x" both
        // fail.
        if (n.fraction.empty() || i != v.size()) return std::nullopt;
    }
    size_t lead = digits.find_first_not_of('0');
    // Leading zeros are dropped before the limit; 15 digits is the most that spell's
    // trillion-based grouping covers, and it keeps stoll in range.
    digits = lead == std::string::npos ? "0" : digits.substr(lead);
    if (digits.size() > 15) return std::nullopt;
    n.whole = std::stoll(digits);
    // Negative zero, such as "-0,00", loses its sign.
    if (n.whole == 0 && n.fraction.find_first_not_of('0') == std::string::npos) n.negative = false;
    return n;
}

// Russian forms after a number: 1 тиын, 2 тиына, 5 тиынов (11-14 take the last).
const char* ruForm(std::int64_t n, const char* one, const char* few, const char* many) {
    // E.g. 21 gives one, 23 gives few, 112 gives many because t is 12, and 105 gives many.
    const std::int64_t t = n % 100, u = n % 10;
    if (t >= 11 && t <= 14) return many;
    if (u == 1) return one;
    if (u >= 2 && u <= 4) return few;
    return many;
}

bool isKkScale(const std::string& w) { return w == "мың" || w == "миллион" || w == "миллиард" || w == "триллион"; }

std::string spellTerm(std::int64_t n, Lang lang, bool feminine) {
    Spellers& s = spellers();
    icu::UnicodeString out;
    UErrorCode st = U_ZERO_ERROR;
    icu::FieldPosition pos;
    if (lang == Lang::Ru)
        s.ru->format(n, icu::UnicodeString(feminine ? u"%spellout-cardinal-feminine" : u"%spellout-cardinal-masculine"),
                     out, pos, st);
    else s.kk->format(n, icu::UnicodeString(u"%spellout-cardinal"), out, pos, st);
    if (U_FAILURE(st)) throw Error(LangStr("Не удалось записать число словами.", "Санды сөзбен жазу мүмкін болмады."));
    std::string text;
    out.toUTF8String(text);
    // Russian terms are returned as ICU spells them.
    if (lang == Lang::Ru) return text;
    // ICU says "миллион", "мың" for one of a scale; documents write "бір миллион".
    std::vector<std::string> words;
    size_t from = 0;
    for (size_t sp; (sp = text.find(' ', from)) != std::string::npos; from = sp + 1)
        words.push_back(text.substr(from, sp - from));
    words.push_back(text.substr(from));
    std::string fixed;
    std::string prev;
    for (const auto& w : words) {
        if (w.empty()) continue;
        // A scale word at the start or right after another scale word had no count before it, so
        // one is inserted; the words are rejoined with single spaces.
        if (isKkScale(w) && (prev.empty() || isKkScale(prev))) fixed += fixed.empty() ? "бір" : " бір";
        if (!fixed.empty()) fixed += ' ';
        fixed += w;
        prev = w;
    }
    return fixed;
}

// ICU's rules pick the form of "тысяча", "миллион" through plural rules at
// several microseconds a call. Cardinals are the sum of their groups' terms
// (185 000 000, 123 000, 456): each term is spelled by ICU once and kept, and
// there are at most 999 of them per scale.
std::string spell(std::int64_t n, Lang lang, bool feminine = false) {
    // Three caches: Russian masculine, Russian feminine, and Kazakh, which has no gender.
    thread_local std::unordered_map<std::int64_t, std::string> kept[3];
    auto& cache = kept[lang == Lang::Kk ? 2 : feminine ? 1 : 0];
    auto term = [&](std::int64_t t) -> const std::string& {
        auto it = cache.find(t);
        if (it == cache.end()) it = cache.emplace(t, spellTerm(t, lang, feminine)).first;
        return it->second;
    };
    if (n < 1000) return term(n);
    std::string out;
    // Walks from trillions down to units and spells each non-zero group times its scale as one
    // cached term: 185 123 456 becomes the terms for 185 000 000, 123 000 and 456. Zero itself is
    // handled by the direct case above.
    for (std::int64_t scale = 1'000'000'000'000; scale >= 1; scale /= 1000) {
        const std::int64_t group = (n / scale) % 1000;
        if (group == 0) continue;
        if (!out.empty()) out += ' ';
        out += term(group * scale);
    }
    return out;
}

std::string ruFractionDenominator(size_t digits, bool one) {
    static const char* stems[] = {"десят", "сот", "тысячн", "десятитысячн", "стотысячн", "миллионн"};
    // The index is the count of fraction digits, 1 to 6 as numberWords allows; one selects the
    // singular ending, otherwise the plural one.
    return std::string(stems[digits - 1]) + (one ? "ая" : "ых");
}

const char* kkFractionDenominator(size_t digits) {
    static const char* words[] = {"оннан", "жүзден", "мыңнан", "он мыңнан", "жүз мыңнан", "миллионнан"};
    // Indexed the same way as the Russian stems, but with no agreement with the numerator.
    return words[digits - 1];
}

}  // namespace

Kind kindOfBookmark(std::string_view name) {
    // Only the text after the first underscore counts, with trailing digits cut and ASCII letters
    // upper-cased: "sum_money2" gives Money, "SUM_1" leaves an empty word and copies, and
    // "A_B_DATE" leaves "B_DATE" and copies.
    auto us = name.find('_');
    if (us == std::string_view::npos) return Kind::Copy;
    std::string_view rest = name.substr(us + 1);
    size_t end = rest.size();
    while (end > 0 && isDigit(rest[end - 1])) --end;
    std::string word;
    for (char c : rest.substr(0, end)) word += static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    if (word == "WORDS") return Kind::Words;
    if (word == "MONEY") return Kind::Money;
    if (word == "DATE") return Kind::Date;
    return Kind::Copy;
}

std::optional<std::string> numberWords(std::string_view value, Lang lang) {
    auto n = parseNumber(value);
    // More than six fraction digits fail, because the denominator tables reach only millionths.
    if (!n || n->fraction.size() > 6) return std::nullopt;
    std::string out = n->negative ? "минус " : "";
    if (n->fraction.empty()) return out + spell(n->whole, lang);
    // stoll drops leading zeros: "3,05" spells five over a two-place denominator.
    const std::int64_t num = std::stoll(n->fraction);
    const size_t places = n->fraction.size();
    if (lang == Lang::Ru) {
        // "одна целая пять десятых": the whole and the numerator agree with
        // the feminine "часть"; ICU's own decimals get "одна целый" wrong.
        out += spell(n->whole, lang, true) + ' ' + ruForm(n->whole, "целая", "целых", "целых") + ' ';
        // The singular denominator is used when the numerator ends in 1 but not in 11, so 1 and 21
        // take it while 11 and 5 do not.
        const bool one = num % 10 == 1 && num % 100 != 11;
        out += spell(num, lang, true) + ' ' + ruFractionDenominator(places, one);
    } else {
        // The Kazakh order is the whole part, the word for whole, the denominator and then the
        // numerator.
        out += spell(n->whole, lang) + " бүтін " + kkFractionDenominator(places) + ' ' + spell(num, lang);
    }
    return out;
}

std::optional<std::string> moneyWords(std::string_view value, Lang lang) {
    auto n = parseNumber(value);
    // At most two fraction digits. One digit is padded, so "12,5" gives 50 minor units and "12"
    // gives 00.
    if (!n || n->fraction.size() > 2) return std::nullopt;
    std::string minor = n->fraction;
    while (minor.size() < 2) minor += '0';
    const std::int64_t cents = std::stoll(minor);
    std::string out = n->negative ? "минус " : "";
    out += spell(n->whole, lang);
    // The Russian minor-unit form follows the numeric value through ruForm, while Kazakh uses a
    // single form.
    if (lang == Lang::Ru) return out + " тенге " + minor + ' ' + ruForm(cents, "тиын", "тиына", "тиынов");
    return out + " теңге " + minor + " тиын";
}

std::optional<std::string> dateWords(std::string_view value, Lang lang) {
    value = trimmed(value);
    int part[3] = {0, 0, 0};
    size_t len[3] = {0, 0, 0};
    size_t k = 0;
    // Splits on dots into day, month and year, rejecting any other character, an empty part, a
    // third dot or a part longer than four digits.
    for (char c : value) {
        if (isDigit(c)) {
            if (++len[k] > 4) return std::nullopt;
            part[k] = part[k] * 10 + (c - '0');
        } else if (c == '.' && k < 2 && len[k] > 0) {
            ++k;
        } else {
            return std::nullopt;
        }
    }
    if (k != 2 || len[0] > 2 || len[1] > 2 || len[2] != 4) return std::nullopt;
    const int day = part[0], month = part[1], year = part[2];
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year and 1900 is not, so 29.02.1900 fails.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    Spellers& s = spellers();
    const std::string d = std::to_string(day), y = std::to_string(year);
    if (lang == Lang::Ru) return "«" + d + "» " + s.ruMonths[static_cast<size_t>(month - 1)] + ' ' + y + " г.";
    return y + " жылғы " + d + ' ' + s.kkMonths[static_cast<size_t>(month - 1)];
}

std::optional<std::string> render(Kind kind, std::string_view value, Lang lang) {
    if (kind == Kind::Copy) return std::string(value);
    // Blank values become empty before any parsing, so a place with an empty cell renders nothing
    // instead of failing.
    if (trimmed(value).empty()) return std::string();
    switch (kind) {
    case Kind::Words: return numberWords(value, lang);
    case Kind::Money: return moneyWords(value, lang);
    case Kind::Date: return dateWords(value, lang);
    case Kind::Copy: break;
    }
    // Reached only for a Kind value outside its enumerators.
    return std::string(value);
}

}  // namespace vx::inwords
