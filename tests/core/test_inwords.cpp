// Expected words are written from Russian and Kazakh grammar, not taken from
// the library's output.
#include <gtest/gtest.h>

#include "core/inwords.h"

using vx::inwords::Kind;
using vx::inwords::Lang;

namespace {

// One input with its expected Russian and Kazakh words.
struct Case {
    const char* value;
    const char* ru;
    const char* kk;
};

}  // namespace

// Russian thousands are feminine ("одна", "две"), millions and billions masculine. The noun form
// follows the last digits: 1 gives the singular, 2 to 4 give "тысячи"/"миллиона", and 5 and up or
// teens give the genitive plural. Kazakh scale words never change. A lone scale is still counted
// ("одна тысяча", "бір мың"), leading zeros are ignored, and a minus becomes "минус".
TEST(InWords, WholeNumbers) {
    const Case cases[] = {
        {"0", "ноль", "нөл"},
        {"1", "один", "бір"},
        {"2", "два", "екі"},
        {"5", "пять", "бес"},
        {"11", "одиннадцать", "он бір"},
        {"12", "двенадцать", "он екі"},
        {"19", "девятнадцать", "он тоғыз"},
        {"20", "двадцать", "жиырма"},
        {"21", "двадцать один", "жиырма бір"},
        {"22", "двадцать два", "жиырма екі"},
        {"100", "сто", "жүз"},
        {"101", "сто один", "жүз бір"},
        {"111", "сто одиннадцать", "жүз он бір"},
        {"1000", "одна тысяча", "бір мың"},
        {"1001", "одна тысяча один", "бір мың бір"},
        {"2000", "две тысячи", "екі мың"},
        {"5000", "пять тысяч", "бес мың"},
        {"21000", "двадцать одна тысяча", "жиырма бір мың"},
        {"1 000 000", "один миллион", "бір миллион"},
        {"2 000 000", "два миллиона", "екі миллион"},
        {"5 000 000", "пять миллионов", "бес миллион"},
        {"1 000 000 000", "один миллиард", "бір миллиард"},
        // A lone scale after another: "бір" before each.
        {"1 001 000", "один миллион одна тысяча", "бір миллион бір мың"},
        {"101 000", "сто одна тысяча", "жүз бір мың"},
        {"1 250 000", "один миллион двести пятьдесят тысяч", "бір миллион екі жүз елу мың"},
        {"-5", "минус пять", "минус бес"},
        {"007", "семь", "жеті"},
    };
    // value_or("(none)") turns a refused input into a visible mismatch instead of an empty
    // optional.
    for (const auto& c : cases) {
        EXPECT_EQ(vx::inwords::numberWords(c.value, Lang::Ru).value_or("(none)"), c.ru) << c.value;
        EXPECT_EQ(vx::inwords::numberWords(c.value, Lang::Kk).value_or("(none)"), c.kk) << c.value;
    }
}

// Digits after the separator are read as a whole number and named by how many there are: 1 gives
// tenths, 2 hundredths, 3 thousandths. Trailing zeros count, so "0.10" reads as ten hundredths. In
// Russian, 1 takes "целая" and other integer parts take "целых", and the fraction noun agrees with
// its last digit (21 gives "одна сотая"). Kazakh puts the denominator first ("жүзден бір").
TEST(InWords, Fractions) {
    const Case cases[] = {
        {"0,01", "ноль целых одна сотая", "нөл бүтін жүзден бір"},
        {"0.10", "ноль целых десять сотых", "нөл бүтін жүзден он"},
        {"0,99", "ноль целых девяносто девять сотых", "нөл бүтін жүзден тоқсан тоғыз"},
        {"1,5", "одна целая пять десятых", "бір бүтін оннан бес"},
        {"2.11", "две целых одиннадцать сотых", "екі бүтін жүзден он бір"},
        {"21,001", "двадцать одна целая одна тысячная", "жиырма бір бүтін мыңнан бір"},
        {"11,21", "одиннадцать целых двадцать одна сотая", "он бір бүтін жүзден жиырма бір"},
        {"-3.5", "минус три целых пять десятых", "минус үш бүтін оннан бес"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::inwords::numberWords(c.value, Lang::Ru).value_or("(none)"), c.ru) << c.value;
        EXPECT_EQ(vx::inwords::numberWords(c.value, Lang::Kk).value_or("(none)"), c.kk) << c.value;
    }
}

// The fraction always becomes two tiyn digits, so "5,5" gives 50 and a whole amount gives 00. The
// Russian tiyn word follows the last digits: 01 and 21 give "тиын", 02 to 04 give "тиына", and 10,
// 11, 50, 99 and 00 give "тиынов". Kazakh always uses "тиын". The integer part here is masculine
// ("двадцать один тенге").
TEST(InWords, Money) {
    const Case cases[] = {
        {"1 250 000,50", "один миллион двести пятьдесят тысяч тенге 50 тиынов",
         "бір миллион екі жүз елу мың теңге 50 тиын"},
        {"0,01", "ноль тенге 01 тиын", "нөл теңге 01 тиын"},
        {"0.10", "ноль тенге 10 тиынов", "нөл теңге 10 тиын"},
        {"0.99", "ноль тенге 99 тиынов", "нөл теңге 99 тиын"},
        {"2,02", "два тенге 02 тиына", "екі теңге 02 тиын"},
        {"11.11", "одиннадцать тенге 11 тиынов", "он бір теңге 11 тиын"},
        {"21.21", "двадцать один тенге 21 тиын", "жиырма бір теңге 21 тиын"},
        {"3,04", "три тенге 04 тиына", "үш теңге 04 тиын"},
        {"5,5", "пять тенге 50 тиынов", "бес теңге 50 тиын"},
        {"1000", "одна тысяча тенге 00 тиынов", "бір мың теңге 00 тиын"},
        {"1 000 000", "один миллион тенге 00 тиынов", "бір миллион теңге 00 тиын"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::inwords::moneyWords(c.value, Lang::Ru).value_or("(none)"), c.ru) << c.value;
        EXPECT_EQ(vx::inwords::moneyWords(c.value, Lang::Kk).value_or("(none)"), c.kk) << c.value;
    }
}

TEST(InWords, HowFiguresAreTyped) {
    // Groups split by a blank, a no-break blank or a narrow no-break blank;
    // blanks around the value are not part of it.
    for (const char* v : {"1250000.5", "1 250 000,5",
                          "1\xC2\xA0"
                          "250\xC2\xA0"
                          "000.5",
                          "1\xE2\x80\xAF"
                          "250\xE2\x80\xAF"
                          "000,5",
                          "  1 250 000,50\xC2\xA0"})
        EXPECT_EQ(vx::inwords::moneyWords(v, Lang::Ru).value_or("(none)"),
                  "один миллион двести пятьдесят тысяч тенге 50 тиынов")
            << v;
    // Not numbers, or not the way an amount is written: never guessed at.
    for (const char* v : {"abc", "12 руб", "1e5", "--5", "12,5,6", "1.250.000", "1,250,000", "1 25 000", "12 3456",
                          "12,", ",5", "1 000 000 000 000 000", "1234567890123456"}) {
        // Refused forms include uneven digit groups, dots or commas used as thousand separators,
        // exponents, doubled signs, more than one decimal separator, a separator with no digits on
        // one side, and the two oversized values. Each function is checked in one language only.
        EXPECT_FALSE(vx::inwords::numberWords(v, Lang::Ru)) << v;
        EXPECT_FALSE(vx::inwords::moneyWords(v, Lang::Kk)) << v;
    }
    // Money has two digits of tiyn at most.
    EXPECT_FALSE(vx::inwords::moneyWords("12,345", Lang::Ru));
    // The same three decimal digits are accepted as a plain number, so the two-digit limit applies
    // to money only.
    EXPECT_TRUE(vx::inwords::numberWords("12,345", Lang::Ru));
}

// Russian writes the day in guillemets without a leading zero, the month in the genitive, and "г."
// after the year. Kazakh writes the year with "жылғы", then the day and the month. A one-digit day
// or month is accepted. 29 February is accepted in 2024 and 2000.
TEST(InWords, Dates) {
    const Case cases[] = {
        {"01.01.2026", "«1» января 2026 г.", "2026 жылғы 1 қаңтар"},
        {"2.02.2026", "«2» февраля 2026 г.", "2026 жылғы 2 ақпан"},
        {"03.03.2026", "«3» марта 2026 г.", "2026 жылғы 3 наурыз"},
        {"22.06.2026", "«22» июня 2026 г.", "2026 жылғы 22 маусым"},
        {"31.05.2025", "«31» мая 2025 г.", "2025 жылғы 31 мамыр"},
        {"1.9.2026", "«1» сентября 2026 г.", "2026 жылғы 1 қыркүйек"},
        {"22.10.2026", "«22» октября 2026 г.", "2026 жылғы 22 қазан"},
        {"13.12.2026", "«13» декабря 2026 г.", "2026 жылғы 13 желтоқсан"},
        {"31.12.2026", "«31» декабря 2026 г.", "2026 жылғы 31 желтоқсан"},
        {"29.02.2024", "«29» февраля 2024 г.", "2024 жылғы 29 ақпан"},
        {"29.02.2000", "«29» февраля 2000 г.", "2000 жылғы 29 ақпан"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::inwords::dateWords(c.value, Lang::Ru).value_or("(none)"), c.ru) << c.value;
        EXPECT_EQ(vx::inwords::dateWords(c.value, Lang::Kk).value_or("(none)"), c.kk) << c.value;
    }
    // Refused: 29 February in 2026 and 1900, a day beyond its month, zero or out-of-range parts,
    // other separators, two-digit years, a trailing time, and words.
    for (const char* v :
         {"29.02.2026", "29.02.1900", "31.04.2026", "00.01.2026", "32.01.2026", "01.13.2026", "01.00.2026",
          "2026-12-13", "13.12.26", "13/12/2026", "13.12.2026 10:00", "завтра", "1..2026"}) {
        EXPECT_FALSE(vx::inwords::dateWords(v, Lang::Ru)) << v;
        EXPECT_FALSE(vx::inwords::dateWords(v, Lang::Kk)) << v;
    }
}

// In these cases the keyword is matched case-insensitively after the underscore and may be
// followed only by digits. Extra letters, digits before the keyword, or a second underscore (even
// with DATE last, as in SUM_x_DATE) leave the kind as Copy. A non-Latin prefix is allowed.
TEST(InWords, KindFromBookmarkName) {
    const struct {
        const char* name;
        Kind kind;
    } cases[] = {
        {"SUM", Kind::Copy},         {"SUM_1", Kind::Copy},      {"SUM_MONEY", Kind::Money},
        {"sum_money2", Kind::Money}, {"SUM_Words", Kind::Words}, {"DATE_DATE12", Kind::Date},
        {"SUM_MONEYX", Kind::Copy},  {"SUM_2MONEY", Kind::Copy}, {"SUM_MONEY_2", Kind::Copy},
        {"SUM_x_DATE", Kind::Copy},  {"ДАТА_DATE", Kind::Date},  {"SUM_", Kind::Copy},
    };
    for (const auto& c : cases) EXPECT_EQ(vx::inwords::kindOfBookmark(c.name), c.kind) << c.name;
}

// render gives text for Copy and for readable values, and no value for unreadable ones. Input made
// only of blanks, including no-break ones, gives an empty string rather than a refusal.
TEST(InWords, RenderKeepsEmptyAndReportsUnreadable) {
    // A copy is the value as typed, whatever it is.
    EXPECT_EQ(vx::inwords::render(Kind::Copy, " 12 руб ", Lang::Ru), " 12 руб ");
    // Nothing typed yet is nothing to read.
    for (Kind k : {Kind::Words, Kind::Money, Kind::Date}) {
        EXPECT_EQ(vx::inwords::render(k, "", Lang::Kk), "");
        EXPECT_EQ(vx::inwords::render(k, " \xC2\xA0", Lang::Ru), "");
    }
    EXPECT_FALSE(vx::inwords::render(Kind::Money, "сто", Lang::Ru));
    // A bare number is not a date, so the Date kind refuses it while the Words kind below reads
    // it.
    EXPECT_FALSE(vx::inwords::render(Kind::Date, "12", Lang::Ru));
    EXPECT_EQ(vx::inwords::render(Kind::Words, "12", Lang::Ru), "двенадцать");
}
