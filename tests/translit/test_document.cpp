// Whole documents in the other alphabet, read back without an office: the
// corpus in corpus/ is made by LibreOffice's own filters (make-corpus.sh).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <regex>

#include "core/lang.h"
#include "core/uiservice.h"
#include "data/db/database.h"
#include "docgen/fillconvert.h"
#include "docgen/native/doctext.h"
#include "docgen/native/zipio.h"
#include "translit/document.h"
#include "translit/letters.h"

using namespace vx;
using translit::Direction;
using translit::LetterTable;
namespace native = vx::docgen::native;

namespace {

// Letter table built from the seed script's rows and shared by every test in this file. As a
// function-local static it is built once, on first use.
const LetterTable& seedTable() {
    static const LetterTable t(translit::lettersFromScript(db::seedScript()));
    return t;
}

// Reads a corpus file whole, in binary. A missing file is reported, and the test goes on with an
// empty string.
std::string corpus(const std::string& ext) {
    std::ifstream in(std::string(VX_TRANSLIT_CORPUS) + "/corpus" + ext, std::ios::binary);
    EXPECT_TRUE(in) << ext;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Converts a document's bytes with the first-run table.
std::string convert(const std::string& bytes, Direction d) {
    return translit::convertSource(seedTable(), d, translit::Source{"corpus", bytes, "x"});
}

// Every paragraph as its pieces, in walk order.
std::vector<std::vector<std::string>> pieces(const std::string& bytes) {
    std::vector<std::vector<std::string>> out;
    // The converter records each paragraph's pieces and returns them unchanged. The walk therefore
    // only collects them, and the rewritten document is discarded.
    native::convertDocumentText(bytes, [&](const std::vector<std::string_view>& p) {
        out.emplace_back(p.begin(), p.end());
        return std::vector<std::string>(p.begin(), p.end());
    });
    return out;
}

// Returns the first paragraph whose pieces, joined, start with head, or nullptr. The pointer
// points into all and is valid only while all lives.
const std::vector<std::string>* paragraphStarting(const std::vector<std::vector<std::string>>& all,
                                                  const std::string& head) {
    for (const auto& p : all) {
        std::string joined;
        for (const auto& s : p) joined += s;
        // rfind starting at position 0 can only match at the start, so this is a prefix test.
        if (joined.rfind(head, 0) == 0) return &p;
    }
    return nullptr;
}

// The XML with every text node emptied: what must not change.
std::string withoutText(const std::string& xml) {
    // Each run of text between '>' and '<' becomes empty, e.g. "<w:t>Шал</w:t>" gives
    // "<w:t></w:t>", so only the markup is compared. The regex is compiled once.
    static const std::regex text(">[^<]*<");
    return std::regex_replace(xml, text, "><");
}

}  // namespace

// Each input piece yields exactly one output piece, so a run never appears or disappears. A letter
// group read across pieces is written into the piece where it starts, and its letters are taken
// out of the later pieces. E.g. "ı","a","ndama": я goes to the first piece, and the second is left
// empty. An empty piece does not stop a group, but a tab piece does.
TEST(Letters, PiecesConvertAsTheTextTheyMake) {
    const struct {
        const char* what;
        bool latin;
        std::vector<std::string_view> in;
        std::vector<std::string> out;
    } cases[] = {
        {"letters stay in their pieces", true, {"Қаз", "ақ", "стан"}, {"Qaz", "aq", "stan"}},
        {"a many-letter spelling stays whole", true, {"щ", "ёлка"}, {"şç", "iolka"}},
        {"digraph across pieces goes to the first", false, {"S", "hahar"}, {"Ш", "ахар"}},
        {"the whole second piece taken", false, {"ı", "a", "ndama"}, {"я", "", "ндама"}},
        {"an empty piece between", false, {"C", "", "h"}, {"Ч", "", ""}},
        {"no digraph across a tab piece", false, {"S", "\t", "h"}, {"С", "\t", "х"}},
        {"capital H is no digraph", false, {"S", "H"}, {"С", "Х"}},
        {"no pieces", true, {}, {}},
    };
    for (const auto& c : cases) {
        const auto got = c.latin ? seedTable().latinOf(c.in) : seedTable().cyrillicOf(c.in);
        EXPECT_EQ(got, c.out) << c.what;
    }
}

// For each format and both directions, the paragraph count must not change. Each converted
// paragraph must equal the table's conversion of the paragraph it came from.
TEST(Document, EveryParagraphIsThePlainConversion) {
    for (const char* ext : {".docx", ".odt", ".rtf"}) {
        SCOPED_TRACE(ext);
        const std::string in = corpus(ext);
        for (Direction d : {Direction::ToLatin, Direction::ToCyrillic}) {
            const auto before = native::documentParagraphs(in), after = native::documentParagraphs(convert(in, d));
            ASSERT_EQ(before.size(), after.size());
            for (std::size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(after[i],
                          d == Direction::ToLatin ? seedTable().latinOf(before[i]) : seedTable().cyrillicOf(before[i]));
        }
        // Body, header, footer, footnote, table cells, the text box and the comment were all reached.
        std::string all;
        for (const auto& p : native::documentParagraphs(convert(in, Direction::ToLatin))) all += p + "\n";
        for (const char* expected :
             {"Qazaqstan Respublikasy", "Jük tasymaldau şarty № 5", "Eskertu: şeşım küşıne", "Atauy",
              "Ūn, qant jäne jügerı", "Ötınış qabyldandy", "Tekseru kerek", "Sätbaev Qanyş", "Şymkent"})
            EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
        // No Cyrillic "Қаз" may remain once the document is in Latin.
        EXPECT_EQ(all.find("Қаз"), std::string::npos) << all;
    }
}

TEST(Document, EachCharacterKeepsItsRun) {
    for (const char* ext : {".docx", ".odt", ".rtf"}) {
        SCOPED_TRACE(ext);
        const std::string in = corpus(ext);
        const auto back = pieces(convert(in, Direction::ToCyrillic));
        // "S" plain, "h" bold: the letter group lands in the run of its first
        // letter, and the emptied run is read as no piece at all.
        const auto* p = paragraphStarting(back, "Латин: ");
        ASSERT_NE(p, nullptr);
        std::vector<std::string> expected{
            "Латин: Ш", "ахар, Ч", "емпион, ақ Я", "ссы, я", "ндама, СХ е с х, Ш ш Ч ч Я я, ", "Ба", "яндама."};
        EXPECT_EQ(*p, expected);
        // Converting to Latin keeps the pieces one to one with the runs. A word split across runs
        // therefore stays split at the same place, as "Sät" / "baev Q" shows.
        const auto latin = pieces(convert(in, Direction::ToLatin));
        p = paragraphStarting(latin, "Jauapty: ");
        ASSERT_NE(p, nullptr);
        expected = {
            "Jauapty: ", "Şymkent", ", ", "Sät", "baev Q", "anyş", "; şçetka, iolka, iurta, Iassy, sezd, cirk, häm."};
        EXPECT_EQ(*p, expected);
    }
}

// The zipped formats' entries are compared in order. An entry with equal packed and crc counts as
// untouched. Any other entry must differ from the source only in its text nodes and must be one of
// the expected text parts.
TEST(Document, NothingButTheTextChanges) {
    for (const char* ext : {".docx", ".odt"}) {
        SCOPED_TRACE(ext);
        const std::string in = corpus(ext), out = convert(in, Direction::ToLatin);
        const auto a = native::ZipArchive::read(in), b = native::ZipArchive::read(out);
        ASSERT_EQ(a.entries().size(), b.entries().size());
        std::vector<std::string> rewritten;
        for (std::size_t i = 0; i < a.entries().size(); ++i) {
            const auto &x = a.entries()[i], &y = b.entries()[i];
            ASSERT_EQ(x.name, y.name);
            if (x.packed == y.packed && x.crc == y.crc) continue;
            rewritten.push_back(x.name);
            EXPECT_EQ(withoutText(a.data(x.name)), withoutText(b.data(y.name))) << x.name;
        }
        // Only the parts that hold text: body, header, footer, notes, comments.
        const std::vector<std::string> expected =
            std::string(ext) == ".docx"
                ? std::vector<std::string>{"word/document.xml", "word/header1.xml", "word/footer1.xml",
                                           "word/footnotes.xml", "word/comments.xml"}
                : std::vector<std::string>{"styles.xml", "content.xml"};
        // ODF keeps page headers and footers in styles.xml, which is why that part is rewritten
        // alongside content.xml.
        EXPECT_EQ(rewritten, expected);
    }
    // RTF: the field code, bookmark names, fonts and the comment's author keep their bytes.
    const std::string rtf = convert(corpus(".rtf"), Direction::ToLatin);
    // These exact byte strings must survive conversion, so field instructions, bookmark names, the
    // comment's author and the font table are not converted.
    for (const char* kept :
         {"{\\*\\fldinst  PAGE }", "{\\*\\bkmkstart \\u1178\\'3f\\u1040\\'3f\\u1051\\'3f\\u1040\\'3f_1}",
          "{\\*\\atnauthor ?????}", "{\\fonttbl"})
        EXPECT_NE(rtf.find(kept), std::string::npos) << kept;
}

// documentParagraphs must throw vx::Error for an empty file, the case labelled a .doc, the first
// half of the corpus .docx and plain words.
TEST(Document, BrokenAndUnsupportedFilesAreRefused) {
    const std::string docx = corpus(".docx");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a .doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0')},
        {"a cut zip", docx.substr(0, docx.size() / 2)},
        {"not a document", "plain words"},
    };
    for (const auto& c : cases) EXPECT_THROW(native::documentParagraphs(c.bytes), vx::Error) << c.what;
    // An RTF cut short still gives the text it has.
    EXPECT_EQ(convert("{\\rtf1\\ansi\\ansicpg1251 {\\b \\'d8\\'e0\\par}{\\b0 \\'d8", Direction::ToLatin),
              "{\\rtf1\\ansi\\ansicpg1251 {\\b \\u350?a\\par}{\\b0 \\u350?");
}

// With the native engine and a scripted UI, each fill records the path it opened in desk.opened.
// That file is read back and must hold the filled field in Latin.
TEST(Document, AFilledDocumentOpensConverted) {
    // The native engine shows a document by writing it and opening the file.
    const docgen::EngineScope native(docgen::Engine::Native);
    const LangScope russian(Lang::Rus);
    ScriptedUi desk;
    UiScope scope(desk);
    QTemporaryDir dir;
    docgen::OfficeSlots office;
    const native::TextConverter latin = [](const std::vector<std::string_view>& p) { return seedTable().latinOf(p); };
    // One field has a value and one has std::nullopt, so both kinds are filled in the same run.
    const std::vector<docgen::FieldValue> values{{"FIO", "Иванов Иван"}, {"ҚАЛА", std::nullopt}};
    for (const char* ext : {".docx", ".odt", ".rtf"}) {
        SCOPED_TRACE(ext);
        docgen::FillTemplateConverted(office, dir.path().toStdString(), "шарт", corpus(ext), values, latin);
        ASSERT_FALSE(desk.opened.empty());
        std::ifstream in(desk.opened.back(), std::ios::binary);
        const auto shown = native::documentParagraphs(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_NE(std::find(shown.begin(), shown.end(),
                            "Jauapty: , İvanov İvan; şçetka, iolka, iurta, Iassy, sezd, cirk, häm."),
                  shown.end());
    }
    // One file is opened per format, three in all.
    EXPECT_EQ(desk.opened.size(), 3u);
    // A template given as the .doc bytes must raise vx::Error before anything is shown. The
    // message is Russian because of the LangScope above.
    try {
        docgen::FillTemplateConverted(office, dir.path().toStdString(), "шарт",
                                      std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'),
                                      values, latin);
        ADD_FAILURE() << "a .doc template was shown";
    } catch (const vx::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "В другом алфавите можно показать только документ из шаблона .docx, .odt или .rtf");
    }
    office = {};
}

TEST(Document, RtfTextIsWrittenInTheStateItStandsIn) {
    const struct {
        const char* what;
        Direction d;
        std::string in, out;
    } cases[] = {
        {"no fallback under \\uc0", Direction::ToLatin, "{\\rtf1\\uc0 \\u1064 a1}", "{\\rtf1\\uc0 \\u350 a1}"},
        {"two fallback bytes under \\uc2", Direction::ToLatin, "{\\rtf1\\uc2 \\u1064\\'d0\\'a8!}",
         "{\\rtf1\\uc2 \\u350?\?!}"},
        {"a control word without a delimiter gets one", Direction::ToLatin, "{\\rtf1\\ansi\\ansicpg1251 \\b\\'d8}",
         "{\\rtf1\\ansi\\ansicpg1251 \\b \\u350?}"},
        {"a font's Western character set keeps its bytes", Direction::ToLatin,
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f1\\fcharset0 Arial;}}\\f1\\'d8}",
         "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f1\\fcharset0 Arial;}}\\f1\\'d8}"},
        {"bookmark names, field codes and pictures stay", Direction::ToLatin,
         "{\\rtf1 {\\*\\bkmkstart \\u1064?}{\\field{\\*\\fldinst \\u1064?}{\\fldrslt \\u1064?}}{\\pict\\bin2 \\'}}",
         "{\\rtf1 {\\*\\bkmkstart \\u1064?}{\\field{\\*\\fldinst \\u1064?}{\\fldrslt \\u350?}}{\\pict\\bin2 \\'}}"},
        {"a letter group across groups", Direction::ToCyrillic, "{\\rtf1 S{\\b h}ahar}",
         "{\\rtf1 \\u1064?{\\b }\\u1072?\\u1093?\\u1072?\\u1088?}"},
        {"no letter group across a tab", Direction::ToCyrillic, "{\\rtf1 S\\tab h}", "{\\rtf1 \\u1057?\\tab \\u1093?}"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.in, c.d), c.out) << c.what;
}
