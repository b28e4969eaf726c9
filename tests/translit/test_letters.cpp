// The conversion by a letter table: the rules, the first-run table and its
// round trip over Kazakh words.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "data/db/database.h"
#include "dbtest.h"
#include "translit/letters.h"

using namespace vx;
using translit::Letter;
using translit::LetterTable;

namespace {

const LetterTable& seedTable() {
    static const LetterTable t(translit::lettersFromScript(db::seedScript()));
    return t;
}

// Converts to Latin and back with the first-run table. A result equal to the input means nothing
// was lost.
std::string roundTrip(const std::string& s) { return seedTable().cyrillicOf(seedTable().latinOf(s)); }

}  // namespace

// Rows are {id, original, latin}. "Ааш" keeps "А" because only the small а has a row. ш has rows 5
// and 9, and row 5 wins, giving "sh". "y" belongs to both и (6) and ы (7), and и wins. "SH" stays,
// since neither capital has a row and only "Sh" is a digraph. ь has an empty spelling, so "сь"
// gives "s".
TEST(Letters, ConversionRulesOnSmallTables) {
    // Rows out of id order: the smaller id decides, whatever the order given.
    const LetterTable t({{5, "ш", "sh"},
                         {1, "а", "a"},
                         {9, "ш", "X"},
                         {2, "Ш", "Ş"},
                         {3, "с", "s"},
                         {4, "х", "h"},
                         {7, "ы", "y"},
                         {6, "и", "y"},
                         {8, "Я", "Ia"},
                         {10, "ь", ""}});
    // A table with no rows still trims the shown text and still reads digraphs back, as the last
    // two cases show.
    const LetterTable empty;
    struct Case {
        const char* what;
        const LetterTable& table;
        bool latin;
        std::string in, out;
    };
    const Case cases[] = {
        {"empty text", t, true, "", ""},
        {"empty text back", t, false, "", ""},
        {"capital with no row stays", t, true, "Ааш", "Аash"},
        {"duplicate original: smaller id", t, true, "ш", "sh"},
        {"duplicate latin: smaller id", t, false, "y", "и"},
        {"Sh is a digraph", t, false, "Sh", "Ш"},
        {"SH is two letters", t, false, "SH", "SH"},
        {"sh small", t, false, "ash", "аш"},
        {"ıa reads as я before lookup", t, false, "ıa", "я"},
        {"Ia reads as Я", t, false, "Ia", "Я"},
        {"multi-letter spelling never matches back", t, false, "ş", "ş"},
        {"empty spelling drops the letter", t, true, "сь", "s"},
        {"leading blanks go, inner breaks stay as CR LF", t, true, "\n\n  аш\nша \n", "ash\r\nsha"},
        {"trailing controls go", t, true, "а\t\x01\n", "a"},
        {"empty table: trimmed text", empty, true, "  Әлем\nSh ", "Әлем\r\nSh"},
        {"empty table back: digraphs still read", empty, false, " Shah ", "Шah"},
    };
    for (const Case& c : cases) {
        const std::string got =
            c.latin ? translit::toLatinShown(c.table, c.in) : translit::toCyrillicShown(c.table, c.in);
        EXPECT_EQ(got, c.out) << c.what;
    }
}

// The offset points at the first byte of the first bad sequence. "а" takes two bytes, so the cut
// lead byte sits at 2. The others are a stray byte, an overlong form at 0, an encoded surrogate
// after "x" at 1 and a code point past U+10FFFF at 0.
TEST(Letters, InvalidUtf8IsRefusedWithItsOffset) {
    const struct {
        std::string text;
        std::size_t at;
    } cases[] = {{"ab\xff", 2}, {"а\xd0", 2}, {"\xc0\xaf", 0}, {"x\xed\xa0\x80", 1}, {"\xf4\x90\x80\x80", 0}};
    for (const auto& c : cases) {
        try {
            (void)seedTable().latinOf(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const translit::InvalidUtf8& e) { EXPECT_EQ(e.offset, c.at) << c.text; }
    }
}

// Rows read through the data module must match the seed script row for row, in id, original and
// latin. Reading must leave RST_TRANSLITE closed afterwards.
TEST(Letters, ScriptRowsAreTheRowsANewDatabaseHolds) {
    vxtest::FreshDb db("letters");
    db::Transaction r(db.conn, db::tpbRead()), w(db.conn, db::tpbWrite());
    r.start();
    data::TDM dm(db.conn, r, w);
    const LetterTable fromDb = translit::readLetters(*dm.RST_TRANSLITE);
    const auto& a = fromDb.rows();
    const auto& b = seedTable().rows();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].original, b[i].original) << a[i].id;
        EXPECT_EQ(a[i].latin, b[i].latin) << a[i].id;
    }
    EXPECT_FALSE(dm.RST_TRANSLITE->active());
}

TEST(Letters, KazakhParagraphSurvivesTheRoundTrip) {
    const std::string p =
        "Қазақстан Республикасы – тәуелсіз мемлекет.\r\n"
        "Баяндама ертең сағат онда басталады; ЯСАУИ кесенесі Түркістан қаласында.\r\n"
        "Шешім, Чемпионат, өтініш: 2026 жылғы 13 желтоқсан, «Ұлттық» банк — ғылым мен өнер.";
    // "я" and "Я" become "ıa" and "Ia", and ш becomes ş, which is what lets these words come back
    // unchanged.
    EXPECT_EQ(seedTable().latinOf("Баяндама Шешім Ясауи"), "Baıandama Şeşım Iasaui");
    // The three-line paragraph, with its CR LF breaks, capitals and punctuation, must come back
    // byte for byte.
    EXPECT_EQ(roundTrip(p), p);
}

// The set of lost words must match exactly, so a word that is newly lost or newly kept both fail
// the test.
TEST(Letters, KazakhWordsThatDoNotSurviveTheRoundTrip) {
    std::ifstream in(VX_WORDS);
    ASSERT_TRUE(in) << VX_WORDS;
    std::set<std::string> lost;
    std::size_t words = 0;
    for (std::string w; std::getline(in, w);) {
        // Blank lines and lines starting with '#' are skipped and not counted.
        if (w.empty() || w[0] == '#') continue;
        ++words;
        if (roundTrip(w) != w) lost.insert(w);
    }
    // Fewer than 301 words would mean the list was not read in full, and the set comparison would
    // prove little.
    ASSERT_GT(words, 300u);
    // Й and И are both i, Э and Е both e, Х and Һ both h; ю, щ and ь have no
    // one-letter Latin spelling; с before х reads back as ш, і before а as я.
    const std::set<std::string> expected{
        "Абай",    "Айгүл", "Асхат", "Семей",         "ай",        "айту", "асхана", "ащы",      "аю",     "байланыс",
        "бұйрық",  "жиһаз", "жою",   "зейнетақы",     "компьютер", "күй",  "май",    "мекенжай", "ой",     "ойлау",
        "ойын",    "сайт",  "сүю",   "сәйкестендіру", "сөйлем",    "той",  "тіазол", "түйе",     "шай",    "эконом",
        "энергия", "қайда", "қайғы", "қалай",         "қой",       "қою",  "үй",     "ұйым",     "ұйықтау"};
    EXPECT_EQ(lost, expected);
    // What the old table lost and the new one keeps.
    for (const char* w : {"баяндама", "дария", "ия", "Ясауи", "аялдама"}) EXPECT_EQ(roundTrip(w), w);
}
