// The native engine on the hand-made fixtures: the same template as .docx,
// .odt and .rtf must read and fill alike.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/xmldoc.h"
#include "docgen/native/zipio.h"
#include "core/lang.h"
#include "docgen/text.h"
#include "support.h"

using namespace vx::docgen;

namespace {

const std::map<std::string, std::string> kEdgeMarks = {
    {"FIO", "Иванов"}, {"FIO_2", "Иванов"},    {"fio_copy", "И. Иванов"},
    {"FIOX", "чужое"}, {"ФИО_1", "кириллица"}, {"CITY", "Алматы"},
    {"DATE", ""},      {"NUM", "12"},          {"ADDR", "ул. Абая,\nд. 1"},
    {"SUM", "100"}};

const char* kEdgeText =
    "Доверитель: Иванов, копия: Иванов.\n"
    "Подпись И. Иванов и чужое и кириллица.\n"
    "Город: Алматы12 год.\n"
    "ул. Абая,\n"
    "д. 1\n"
    "Сумма\n"
    "100\n"
    "Конец.";

std::shared_ptr<native::NativeDocument> load(const std::string& file) {
    return std::shared_ptr<native::NativeDocument>(native::loadDocument(vxtest::readAll(vxtest::fixture(file))));
}

// Saves and loads again, so every check also covers what is written to disk.
Document roundTrip(const std::shared_ptr<native::NativeDocument>& d) {
    return Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(d->serialize())));
}

std::string line(const std::string& text, int n) {
    size_t from = 0;
    for (int i = 0; i < n; ++i) from = text.find('\n', from) + 1;
    return text.substr(from, text.find('\n', from) - from);
}

class NativeFormat : public ::testing::TestWithParam<std::string> {};

TEST_P(NativeFormat, ReadsBookmarksAndTextAsTheWordProcessorGivesThem) {
    auto d = load("edge" + GetParam());
    Document doc(d);
    EXPECT_EQ(vxtest::bookmarkMap(doc), kEdgeMarks);
    EXPECT_EQ(doc.range().text(), kEdgeText);
}

TEST_P(NativeFormat, FillsEveryBookmarkOfTheFieldAndNoOther) {
    auto d = load("edge" + GetParam());
    FillBookmarks(Document(d), "FIO", "Сәтбаев Қ.");
    FillBookmarks(Document(d), "фио", "не должно попасть");
    auto marks = vxtest::bookmarkMap(roundTrip(d));
    EXPECT_EQ(marks["FIO"], "Сәтбаев Қ.");
    EXPECT_EQ(marks["FIO_2"], "Сәтбаев Қ.");
    EXPECT_EQ(marks["fio_copy"], "Сәтбаев Қ.");
    EXPECT_EQ(marks["FIOX"], "чужое");
    EXPECT_EQ(marks["ФИО_1"], "кириллица");
    EXPECT_EQ(marks.size(), kEdgeMarks.size());
}

TEST_P(NativeFormat, EmptyValueEmptiesTheBookmarkAndKeepsIt) {
    auto d = load("edge" + GetParam());
    FillBookmarks(Document(d), "FIO", "");
    Document back = roundTrip(d);
    auto marks = vxtest::bookmarkMap(back);
    EXPECT_EQ(marks["FIO"], "");
    EXPECT_EQ(marks["fio_copy"], "");
    EXPECT_EQ(line(back.range().text(), 0), "Доверитель: , копия: .");
    // Filled again later, the emptied bookmark still takes its value.
    FillBookmarks(back, "FIO", "Ким");
    EXPECT_EQ(vxtest::bookmarkMap(back)["FIO_2"], "Ким");
}

TEST_P(NativeFormat, TouchingAndCollapsedBookmarksInAnyFieldOrder) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> orders = {
        {{"CITY", "Астана"}, {"DATE", "2024"}, {"NUM", "77"}},
        {{"NUM", "77"}, {"DATE", "2024"}, {"CITY", "Астана"}},
        {{"DATE", "2024"}, {"CITY", "Астана"}, {"NUM", "77"}},
        {{"NUM", "77"}, {"CITY", "Астана"}, {"DATE", "2024"}},
    };
    for (const auto& order : orders) {
        auto d = load("edge" + GetParam());
        for (const auto& [f, v] : order) FillBookmarks(Document(d), f, v);
        Document back = roundTrip(d);
        EXPECT_EQ(line(back.range().text(), 2), "Город: Астана202477 год.") << order[0].first;
        auto marks = vxtest::bookmarkMap(back);
        EXPECT_EQ(marks["CITY"], "Астана");
        EXPECT_EQ(marks["DATE"], "2024");
        EXPECT_EQ(marks["NUM"], "77");
    }
}

TEST_P(NativeFormat, BookmarkAcrossParagraphsAndInATableCell) {
    auto d = load("edge" + GetParam());
    FillBookmarks(Document(d), "ADDR", "пр. Абылай хана, 5");
    FillBookmarks(Document(d), "SUM", "1 500");
    Document back = roundTrip(d);
    EXPECT_EQ(back.range().text(),
              "Доверитель: Иванов, копия: Иванов.\n"
              "Подпись И. Иванов и чужое и кириллица.\n"
              "Город: Алматы12 год.\n"
              "пр. Абылай хана, 5\n"
              "Сумма\n"
              "1 500\n"
              "Конец.");
    EXPECT_EQ(vxtest::bookmarkMap(back)["ADDR"], "пр. Абылай хана, 5");
}

TEST_P(NativeFormat, AwkwardValuesStayReadable) {
    auto d = load("edge" + GetParam());
    // Broken UTF-8, an encoded lone surrogate, XML-illegal control characters,
    // markup characters, line breaks and tabs.
    FillBookmarks(Document(d), "FIO",
                  "a\xFF"
                  "b\xED\xA0\x80"
                  "c\x01<&>{\\}\r\nd\te  f");
    auto marks = vxtest::bookmarkMap(roundTrip(d));
    EXPECT_EQ(marks["FIO"], "a\uFFFDb\uFFFDc<&>{\\}\nd\te  f");
}

// One rule for control characters and line breaks, whatever the engine and format.
TEST_P(NativeFormat, ControlCharactersAndLineBreaksFollowOneRule) {
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"Иван\x0bов", "Иван\nов"},      // a word processor's line break
        {"a\r\nb\rc\nd", "a\nb\nc\nd"},  // every kind of line end is one break
        {"x\n", "x\n"},                  // at the end, still inside the bookmark
        {"\n", "\n"},
        {"a\x01\x07\x0c\x1f\x7f\xc2\x85z", "az"},  // other control characters go
        {"Алма\x1e"
         "Ата",
         "Алма\u2011Ата"},  // the non-breaking hyphen stays visible
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto d = load("edge" + GetParam());
        FillBookmarks(Document(d), "FIO", c.value);
        Document back = roundTrip(d);
        auto marks = vxtest::bookmarkMap(back);
        EXPECT_EQ(marks["FIO"], c.expected);
        EXPECT_EQ(marks["fio_copy"], c.expected);
        EXPECT_EQ(marks["FIOX"], "чужое");
        EXPECT_EQ(back.range().text().rfind("Доверитель: " + std::string(c.expected) + ", копия: ", 0), 0u);
    }
    // A break is a line break inside the paragraph, not a new paragraph.
    auto d = load("edge" + GetParam());
    FillBookmarks(Document(d), "FIO", "Иван\r\nов");
    std::string bytes = d->serialize();
    std::string want;
    std::string inside = bytes;
    if (GetParam() == ".docx") {
        inside = native::ZipArchive::read(bytes).data("word/document.xml");
        want = "<w:t xml:space=\"preserve\">Иван</w:t><w:br/><w:t xml:space=\"preserve\">ов</w:t>";
    } else if (GetParam() == ".odt") {
        inside = native::ZipArchive::read(bytes).data("content.xml");
        want = "<text:bookmark-start text:name=\"FIO\"/>Иван<text:line-break/>ов<text:bookmark-end";
    } else {
        want = "{\\*\\bkmkstart FIO}{\\uc1 \\u1048?\\u1074?\\u1072?\\u1085?\\line \\u1086?\\u1074?}";
    }
    EXPECT_NE(inside.find(want), std::string::npos) << inside;
}

TEST_P(NativeFormat, FieldRowTwiceWritesTheSameValueTwice) {
    auto d = load("edge" + GetParam());
    for (int i = 0; i < 2; ++i) FillBookmarks(Document(d), "SUM", "200");
    EXPECT_EQ(vxtest::bookmarkMap(roundTrip(d))["SUM"], "200");
}

INSTANTIATE_TEST_SUITE_P(Formats, NativeFormat, ::testing::Values(".docx", ".odt", ".rtf"),
                         [](const auto& info) { return info.param.substr(1); });

// Two typed lines stay two lines in a justified paragraph: the document says
// so to the word processor once a value with a line break went in.
TEST(Native, ALineBreakKeepsItsLineFromBeingStretched) {
    const std::filesystem::path corpus = std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / "corpus";
    struct Case {
        std::filesystem::path file;
        const char* part;
        const char* flag;
    } cases[] = {
        {vxtest::fixture("edge.docx"), "word/settings.xml", "<w:doNotExpandShiftReturn/>"},  // no settings of its own
        {corpus / "template.docx", "word/settings.xml", "<w:compat><w:doNotExpandShiftReturn/><w:compatSetting"},
        {corpus / "template.odt", "settings.xml", "\"DoNotJustifyLinesWithManualBreak\" config:type=\"boolean\">true<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        for (const char* value : {"первая", "первая\nвторая"}) {
            auto d = std::shared_ptr<native::NativeDocument>(native::loadDocument(vxtest::readAll(c.file)));
            FillBookmarks(Document(d), "FIO", value);
            const std::string bytes = d->serialize();
            native::ZipArchive z = native::ZipArchive::read(bytes);
            const bool broken = std::string(value).find('\n') != std::string::npos;
            const std::string settings = z.has(c.part) ? z.data(c.part) : std::string();
            EXPECT_EQ(settings.find(c.flag) != std::string::npos, broken) << settings;
            if (broken && std::string(c.part) == "word/settings.xml") {
                EXPECT_NE(z.data("[Content_Types].xml").find("/word/settings.xml"), std::string::npos);
                EXPECT_NE(z.data("word/_rels/document.xml.rels").find("Target=\"settings.xml\""), std::string::npos);
            }
            EXPECT_EQ(vxtest::bookmarkMap(roundTrip(d))["FIO"], value);
        }
    }
}

TEST(Native, ReplacementTakesTheFirstReplacedRunsFormatting) {
    auto d = load("edge.docx");
    FillBookmarks(Document(d), "fio", "Жанна");
    std::string xml = native::ZipArchive::read(d->serialize()).data("word/document.xml");
    EXPECT_NE(xml.find("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Жанна</w:t></w:r>"), std::string::npos)
        << xml;
}

TEST(Native, TemplateWithoutBookmarksStaysAsItWas) {
    auto d = load("plain.docx");
    Document doc(d);
    EXPECT_EQ(doc.bookmarks().count(), 0);
    FillBookmarks(doc, "FIO", "x");
    EXPECT_EQ(roundTrip(d).range().text(), "Шаблон без закладок.\nВторая строка.");
}

TEST(Native, OdtKeepsItsMimetypeFirstAndStored) {
    auto d = load("edge.odt");
    FillBookmarks(Document(d), "FIO", "Ким");
    std::string bytes = d->serialize();
    ASSERT_GT(bytes.size(), 80u);
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, 39), "application/vnd.oasis.opendocument.text");
}

// Templates written by LibreOffice: bookmarks in headers, footers and notes
// are read and filled, and a value written next to another bookmark's edge
// stays where the word processor puts it.
class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, HeadersFootersNotesAndEdgesLikeTheWordProcessor) {
    auto d = std::shared_ptr<native::NativeDocument>(native::loadDocument(
        vxtest::readAll(std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / "corpus" / ("template" + GetParam()))));
    Document doc(d);
    auto before = vxtest::bookmarkMap(doc);
    EXPECT_EQ(before["DATE"], "01.01.2024");
    EXPECT_EQ(before["NUM_head"], "12");
    EXPECT_EQ(before["FIO_foot"], "Иванов И. И.");
    EXPECT_EQ(before["NOTE"], "приложение");
    // The collapsed ZIP sits at the start of TOWN; TOWN is filled first, then ZIP.
    for (auto [f, v] : {std::pair{"TOWN", "Алматы"}, std::pair{"ZIP", "050000 "}, std::pair{"DATE", "02.03.2025"},
                        std::pair{"FIO", "Ким"}, std::pair{"NOTE", "указ"}, std::pair{"ADDR", "пр. Абая, 5"},
                        std::pair{"STREET", "не должно попасть"}})
        FillBookmarks(doc, f, v);
    Document back = roundTrip(d);
    auto marks = vxtest::bookmarkMap(back);
    EXPECT_EQ(marks["ZIP"], "050000 ");
    EXPECT_EQ(marks["TOWN"], "Алматы");
    EXPECT_EQ(marks["DATE"], "02.03.2025");
    EXPECT_EQ(marks["FIO_foot"], "Ким");
    EXPECT_EQ(marks["NOTE"], "указ");
    // A bookmark inside a replaced one goes with its text.
    EXPECT_EQ(marks.count("STREET"), 0u);
    std::string text = back.range().text();
    EXPECT_NE(text.find("Адрес: 050000 Алматы, ул. Абая."), std::string::npos) << text;
    EXPECT_NE(text.find("Место: пр. Абая, 5."), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Formats, Corpus, ::testing::Values(".docx", ".odt", ".rtf"),
                         [](const auto& info) { return info.param.substr(1); });

// Text boxes are read and filled as stories of their own; a .docx keeps no
// stale fallback copy of a box that was written.
TEST(Native, TextBoxesAreReadAndFilled) {
    const std::string box =
        "<w:p><w:r><w:t xml:space=\"preserve\">В рамке: </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"BOX\"/>"
        "<w:r><w:t>текст</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>";
    const std::string docxXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body><w:p><w:r><w:t>До</w:t></w:r><w:r>"
        "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>" +
        box + "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>" +
        box +
        "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> после.</w:t></w:r></w:p></w:body></w:document>";
    native::ZipArchive z = native::ZipArchive::read(vxtest::readAll(vxtest::fixture("plain.docx")));
    z.replace("word/document.xml", docxXml);
    const std::string odtXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><office:body><office:text>"
        "<text:p>До<draw:frame draw:name=\"Рамка\"><draw:text-box><text:p>В рамке: "
        "<text:bookmark-start text:name=\"BOX\"/>текст<text:bookmark-end text:name=\"BOX\"/></text:p>"
        "</draw:text-box></draw:frame> после.</text:p></office:text></office:body></office:document-content>";
    native::ZipArchive o = native::ZipArchive::read(vxtest::readAll(vxtest::fixture("edge.odt")));
    o.replace("content.xml", odtXml);
    for (const std::string& bytes : {z.serialize(), o.serialize()}) {
        auto d = std::shared_ptr<native::NativeDocument>(native::loadDocument(bytes));
        SCOPED_TRACE(native::formatExtension(d->format()));
        Document doc(d);
        EXPECT_EQ(vxtest::bookmarkMap(doc), (std::map<std::string, std::string>{{"BOX", "текст"}}));
        EXPECT_EQ(doc.bookmarks().count(), 1);  // the fallback copy is not a second bookmark
        FillBookmarks(doc, "BOX", "Ким");
        Document back = roundTrip(d);
        EXPECT_EQ(vxtest::bookmarkMap(back)["BOX"], "Ким");
        EXPECT_EQ(back.range().text(), "До после.");  // the box is not the body's text
        if (d->format() == native::Format::Docx) {
            std::string xml = native::ZipArchive::read(d->serialize()).data("word/document.xml");
            EXPECT_EQ(xml.find("Fallback"), std::string::npos) << xml;
        }
    }
}

// Picture data, hex or raw (\\bin, which may hold braces), passes through
// byte for byte, and the bookmarks after it are still found and filled.
TEST(Native, RtfPicturesPassThroughUntouched) {
    const std::string hexPict = "{\\pict\\pngblip\\picw2\\pich2 89504e470d0a1a0a0000000d49484452}";
    const std::string binPict = std::string("{\\pict\\wmetafile8\\bin8 ") + "a{b}\\c}{" + "}";
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1251 {\\*\\bkmkstart A}x{\\*\\bkmkend A} " + hexPict +
                            " {\\*\\bkmkstart B}y{\\*\\bkmkend B}" + binPict +
                            "{\\*\\bkmkstart C}\\u55357?\\u56832?{\\*\\bkmkend C}\\par}";
    auto d = std::shared_ptr<native::NativeDocument>(native::loadDocument(rtf));
    Document doc(d);
    EXPECT_EQ(vxtest::bookmarkMap(doc),
              (std::map<std::string, std::string>{{"A", "x"}, {"B", "y"}, {"C", "\U0001F600"}}));
    FillBookmarks(doc, "C", "\U0001F642");
    FillBookmarks(doc, "A", "Әлия");
    FillBookmarks(doc, "B", "Бек\nов");
    std::string out = d->serialize();
    EXPECT_NE(out.find(hexPict), std::string::npos);
    EXPECT_NE(out.find(binPict), std::string::npos);
    Document back = roundTrip(d);
    EXPECT_EQ(vxtest::bookmarkMap(back),
              (std::map<std::string, std::string>{{"A", "Әлия"}, {"B", "Бек\nов"}, {"C", "\U0001F642"}}));
    EXPECT_EQ(back.range().text(), "Әлия  Бек\nов\U0001F642");
}

// The save never opens an existing file or link: a planted "<output>.part"
// link (the old temporary name) must not redirect the write.
TEST(Native, SaveCreatesItsTemporaryFileExclusively) {
    vxtest::TempDir dir;
    auto victim = dir.path() / "victim.txt";
    vxtest::writeAll(victim, "keep me");
    auto out = dir.path() / "out.docx";
    std::filesystem::create_symlink(victim, dir.path() / "out.docx.part");
    auto d = load("edge.docx");
    FillBookmarks(Document(d), "FIO", "Ким");
    d->saveAs(out);
    EXPECT_EQ(vxtest::readAll(victim), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(vxtest::bookmarkMap(roundTrip(
                  std::shared_ptr<native::NativeDocument>(native::loadDocument(vxtest::readAll(out)))))["FIO"],
              "Ким");
    // Nothing else left behind, and the document is readable like any other file.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"victim.txt", "out.docx", "out.docx.part"}));
    auto perms = std::filesystem::status(out).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_read, std::filesystem::perms::none);
    EXPECT_NE(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);
    // A folder that does not exist is an error, not a new folder.
    EXPECT_THROW(d->saveAs(dir.path() / "нет" / "x.docx"), Error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "нет"));
}

TEST(Native, DocNeedsTheOffice) {
    try {
        native::loadDocument(vxtest::readAll(vxtest::fixture("edge.doc")));
        FAIL() << "a .doc loaded natively";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Шаблоны в формате Word 97-2003 (.doc) открываются только через LibreOffice");
    }
}

}  // namespace

namespace {

// Every sample's bookmarks and the field list shipped with them must agree
// under the matching rule: each field fills at least one place, and no place
// is left without a field or filled by a field it was not written for.
TEST(Samples, FieldListMatchesTheBookmarks) {
    std::filesystem::path samples =
        std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / ".." / ".." / "data" / "firstrun" / "samples";
    std::map<std::string, std::vector<std::string>> fields;
    std::istringstream tsv(vxtest::readAll(samples / "fields.tsv"));
    std::string row;
    std::getline(tsv, row);
    while (std::getline(tsv, row)) {
        std::vector<std::string> cols;
        std::istringstream r(row);
        for (std::string c; std::getline(r, c, '\t');) cols.push_back(c);
        ASSERT_EQ(cols.size(), 6u) << row;
        EXPECT_FALSE(cols[4].empty() || cols[5].empty()) << row;
        fields[cols[0]].push_back(cols[3]);
    }
    ASSERT_GE(fields.size(), 8u);
    for (const auto& [file, names] : fields) {
        SCOPED_TRACE(file);
        if (native::detectFormat(vxtest::readAll(samples / file)) == native::Format::Doc) continue;
        auto doc = native::loadDocument(vxtest::readAll(samples / file));
        std::vector<int> hits(names.size(), 0);
        for (int i = 1; i <= doc->bookmarkCount(); ++i) {
            int matched = 0;
            for (size_t f = 0; f < names.size(); ++f)
                if (BookmarkMatchesField(doc->bookmarkName(i), names[f])) ++matched, ++hits[f];
            EXPECT_EQ(matched, 1) << doc->bookmarkName(i);
        }
        for (size_t f = 0; f < names.size(); ++f) EXPECT_GT(hits[f], 0) << names[f];
    }
}

}  // namespace

// Every write in this program also checks the positions the engine keeps
// between writes against a walk over the whole story.
const bool kCheckPositions = (native::XmlBookmarkModel::checkEveryWrite = true);

// Many paragraphs, a table, and bookmarks nested, overlapping, touching,
// collapsed and across paragraphs, filled field by field with values that
// grow, shrink, break lines and empty bookmarks: the kept positions must
// stay those of a fresh walk after every write.
TEST(Native, PositionsKeptBetweenWritesMatchAFreshWalk) {
    ASSERT_TRUE(kCheckPositions);
    std::string body;
    int id = 0;
    auto start = [&](const std::string& n) {
        return "<w:bookmarkStart w:id=\"" + std::to_string(id++) + "\" w:name=\"" + n + "\"/>";
    };
    auto end = [&](int i) { return "<w:bookmarkEnd w:id=\"" + std::to_string(i) + "\"/>"; };
    auto run = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
    for (int k = 0; k < 40; ++k) {
        std::string f = "F" + std::to_string(k % 7) + "_" + std::to_string(k);
        int a = id;
        body += "<w:p>" + run("Пункт " + std::to_string(k) + " ") + start(f) + run("образец");
        if (k % 3 == 0) {
            int b = id;
            body += start("G" + std::to_string(k % 5) + "_" + std::to_string(k)) + run(" внутри") + end(b);
        }
        body += end(a);
        if (k % 4 == 1) body += start("F" + std::to_string((k + 1) % 7) + "_t" + std::to_string(k)) + end(id - 1);
        if (k % 5 == 2) {
            // Across this paragraph and the next one.
            body += start("G" + std::to_string(k % 5) + "_p" + std::to_string(k)) + run(" хвост") + "</w:p><w:p>" +
                    run("начало") + end(id - 1);
        }
        body += run(" конец.") + "</w:p>";
        if (k % 9 == 4) {
            int c = id;
            body += "<w:tbl><w:tr><w:tc><w:p>" + start("F" + std::to_string(k % 7) + "_c" + std::to_string(k)) +
                    run("ячейка") + "</w:p></w:tc><w:tc><w:p>" + run("вторая") + end(c) +
                    "</w:p></w:tc></w:tr></w:tbl>";
        }
    }
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "<w:sectPr/></w:body></w:document>";
    native::ZipArchive z = native::ZipArchive::read(vxtest::readAll(vxtest::fixture("plain.docx")));
    z.replace("word/document.xml", xml);
    const std::string bytes = z.serialize();
    const std::vector<std::pair<std::string, std::string>> values = {{"G0", ""},
                                                                     {"F3", "длинное значение\nс переносом"},
                                                                     {"G2", "x"},
                                                                     {"F0", ""},
                                                                     {"F1", "a\tb"},
                                                                     {"G1", "новый"},
                                                                     {"F5", "  пробелы  "},
                                                                     {"F2", "Қазақстан"},
                                                                     {"G3", ""},
                                                                     {"F4", "4"},
                                                                     {"F6", "\n"},
                                                                     {"G4", "последний"},
                                                                     {"F3", "ещё раз"}};
    std::shared_ptr<native::NativeDocument> d(native::loadDocument(bytes));
    Document doc(d);
    for (const auto& [f, v] : values) {
        SCOPED_TRACE(f);
        EXPECT_NO_THROW(FillBookmarks(doc, f, v));
    }
    // What was written reads back: every F3 bookmark left holds the last value.
    auto marks = vxtest::bookmarkMap(roundTrip(d));
    int f3 = 0;
    for (const auto& [n, t] : marks)
        if (n.rfind("F3_", 0) == 0) {
            ++f3;
            EXPECT_EQ(t, "ещё раз") << n;
        }
    EXPECT_GT(f3, 3);
}

namespace {

// Bookmarks and form places of a filled document, read back from its bytes.
std::map<std::string, std::string> places(const std::string& bytes) {
    auto d = native::loadDocument(bytes);
    std::map<std::string, std::string> out =
        vxtest::bookmarkMap(Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(bytes))));
    for (const auto& p : d->formPlaces()) out[p.name] = p.text;
    return out;
}

size_t occurrences(const std::string& hay, const std::string& needle) {
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}

const std::vector<FieldValue> kFormValues = {
    {"SURNAME", "Петров П.П."},
    {"AGREE", "Да"},
    {"COLOR", "green"},
    {"CITY", "Астана"},
    {"NOTE", "строка 1\nстрока 2"},
    {"DATE", "02.03.2025"},
    {"SIZE", "СРЕДНИЙ"},
    {"KIND", "Иное"},
    {"PAID", "x"},
    {"FIO", "V1"},
    {"TEXT", "Коротко"},
    {"MISSING", "никуда"},
};

// Word's legacy form fields, its content controls and LibreOffice's
// same-named bookmarks take each value once; every other text stays.
TEST(Forms, WordFormFieldsAndContentControlsTakeTheirValues) {
    auto d = load("forms-word.docx");
    for (const auto& v : kFormValues) FillBookmarks(Document(d), v.name, *v.value);
    const std::string out = d->serialize();
    const auto got = places(out);
    const std::map<std::string, std::string> want = {{"SURNAME", "Петров П.П."},
                                                     {"AGREE", ""},
                                                     {"COLOR", ""},
                                                     {"CITY", "Астана"},
                                                     {"NOTE", "строка 1\nстрока 2"},
                                                     {"DATE", "02.03.2025"},
                                                     {"SIZE", "Средний"},
                                                     {"KIND", "Иное"},
                                                     {"PAID", "1"},
                                                     {"FIO", "V1"},
                                                     {"TEXT", "Коротко"},
                                                     {"_Toc1", "Раздел 1"},
                                                     {"_GoBack", ""}};
    EXPECT_EQ(got, want);
    const std::string xml = native::ZipArchive::read(out).data("word/document.xml");
    // The form fields are whole: every field that begins ends, the box is ticked, "Green" is chosen.
    EXPECT_EQ(occurrences(xml, "fldCharType=\"begin\""), 3u);
    EXPECT_EQ(occurrences(xml, "fldCharType=\"end\""), 3u);
    EXPECT_NE(xml.find("<w:checked w:val=\"1\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w:result w:val=\"1\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<w14:checked w14:val=\"1\"/>"), std::string::npos);
    EXPECT_EQ(xml.find("showingPlcHdr"), std::string::npos);
    EXPECT_EQ(xml.find("PlaceholderText"), std::string::npos);
    const std::string text =
        Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(out))).range().text();
    EXPECT_EQ(occurrences(text, "V1"), 1u) << text;
    EXPECT_NE(text.find("Оплачено: \u2612 квитанция."), std::string::npos) << text;
    EXPECT_NE(text.find("Хвост документа один.\nХвост документа два. Конец."), std::string::npos) << text;

    // What found no place, and what a list or a box could not take, is told.
    FillReport r = fillReport(Document(d), kFormValues);
    for (const auto& pr : r.problems) ADD_FAILURE() << pr;
    EXPECT_EQ(r.unplaced, std::vector<std::string>{"MISSING"});
    EXPECT_TRUE(r.problems.empty());
    const vx::LangScope russian(vx::Lang::Rus);
    FillBookmarks(Document(d), "COLOR", "Жёлтый");
    FillBookmarks(Document(d), "SIZE", "Огромный");
    FillBookmarks(Document(d), "AGREE", "может быть");
    FillBookmarks(Document(d), "COLOR", "");  // nothing chosen: nothing to tell
    ASSERT_EQ(d->fillProblems().size(), 3u);
    EXPECT_NE(d->fillProblems()[0].find("«Жёлтый»"), std::string::npos) << d->fillProblems()[0];
    EXPECT_NE(d->fillProblems()[0].find("«Красный», «Green», «Синий»"), std::string::npos);
    const std::string again = native::ZipArchive::read(d->serialize()).data("word/document.xml");
    EXPECT_NE(again.find("<w:result w:val=\"1\"/>"), std::string::npos) << "the choice stays";
    EXPECT_NE(again.find("<w:checked w:val=\"1\"/>"), std::string::npos) << "the box stays";
}

// What LibreOffice makes of the same form: a text field is a fieldmark named
// like the field, a box and a list keep Word's name on a bookmark around them.
TEST(Forms, LibreOfficesFieldmarksInOdtTakeTheirValues) {
    auto d = load("forms-word.odt");
    for (const auto& v : kFormValues) FillBookmarks(Document(d), v.name, *v.value);
    const std::string out = d->serialize();
    const std::string xml = native::ZipArchive::read(out).data("content.xml");
    EXPECT_NE(xml.find("<field:fieldmark-separator/>Петров П.П.<field:fieldmark-end/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("field:name=\"Checkbox_Checked\" field:value=\"true\""), std::string::npos);
    EXPECT_NE(xml.find("field:name=\"Dropdown_Selected\" field:value=\"1\""), std::string::npos);
    const std::string text =
        Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(out))).range().text();
    EXPECT_EQ(occurrences(text, "V1"), 1u) << text;
    EXPECT_NE(text.find("Хвост документа один.\nХвост документа два. Конец."), std::string::npos) << text;
}

TEST(Forms, DetectionListsFormFieldsAndControlsByName) {
    std::vector<std::string> names;
    for (const auto& f : DetectFields(vxtest::fixture("forms-word.docx").string())) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"SURNAME", "AGREE", "COLOR", "CITY", "NOTE", "DATE", "SIZE", "KIND",
                                               "PAID", "FIO", "TEXT"}));
    std::map<std::string, std::string> examples;
    for (const auto& f : DetectFields(vxtest::fixture("forms-word.docx").string())) examples[f.name] = f.example;
    EXPECT_EQ(utf8ToUtf16(examples["TEXT"]).size(), kExampleChars);
    EXPECT_EQ(examples["COLOR"], "Красный / Green / Синий");
    EXPECT_EQ(examples["AGREE"], "0");
    EXPECT_EQ(examples["SURNAME"], "\u2002\u2002\u2002\u2002\u2002");
    EXPECT_EQ(examples["NOTE"], "Первая строка примечания. Вторая строка примечания.");
}

// Word's RTF: form fields keep their names, states and lists in \formfield
// groups, with Word's bookmark around each; one sits in the header.
TEST(Forms, RtfFormFieldsTakeTheirValuesAndStayFormFields) {
    auto d = load("forms-wordrtf.rtf");
    const std::vector<FieldValue> values = {
        {"SURNAME", "Петров {П.П.}"}, {"AGREE", "да"},   {"PAID", "нет"}, {"COLOR", "green"},
        {"ҚАЛА", "Шымкент"},          {"REGNUM", "№ 7"}, {"FIO", "V1"},   {"MISSING", "никуда"}};
    for (const auto& v : values) FillBookmarks(Document(d), v.name, *v.value);
    const std::string out = d->serialize();
    std::map<std::string, std::string> got;
    for (const auto& p : native::loadDocument(out)->allPlaces()) got[p.name] = p.text;
    const std::map<std::string, std::string> want = {
        {"SURNAME", "Петров {П.П.}"}, {"AGREE", "1"},    {"PAID", "0"}, {"COLOR", "Красный / Green / Синий"},
        {"ҚАЛА", "Шымкент"},          {"REGNUM", "№ 7"}, {"FIO", "V1"}};
    EXPECT_EQ(got, want);
    // Every field is still there; the states are in \ffres and in Word's binary copy.
    EXPECT_EQ(occurrences(out, " FORMTEXT "), 3u);
    EXPECT_EQ(occurrences(out, " FORMCHECKBOX "), 2u);
    EXPECT_EQ(occurrences(out, " FORMDROPDOWN "), 1u);
    EXPECT_NE(out.find("{\\*\\datafield 0500000014000000054147524545"), std::string::npos) << "AGREE ticked";
    EXPECT_NE(out.find("{\\fftype1\\ffres1\\fftypetxt0\\ffhps20{\\*\\ffname AGREE}"), std::string::npos);
    EXPECT_NE(out.find("{\\*\\datafield 0100000014000000045041494400"), std::string::npos) << "PAID cleared";
    EXPECT_NE(out.find("{\\fftype1\\ffres0\\fftypetxt0\\ffhps20{\\*\\ffname PAID}"), std::string::npos);
    EXPECT_NE(out.find("{\\*\\datafield 0600000000000000"), std::string::npos) << "Green chosen";
    EXPECT_NE(out.find("{\\fftype2\\ffres1\\fftypetxt0"), std::string::npos);
    // The result keeps its formatting; the rest of the text is as it was.
    EXPECT_NE(out.find("{\\fldrslt {\\lang1024\\langfe1024\\noproof\\insrsid2 {\\uc1 "), std::string::npos) << out;
    const std::string text =
        Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(out))).range().text();
    EXPECT_EQ(text,
              "Заявление\nФамилия: Петров {П.П.} (полностью).\nСогласен:  да; оплачено: .\nЦвет:  выбран.\n"
              "Город\nШымкент\nЗаявитель: V1, страница 1.\nХвост документа.");
    FillReport r = fillReport(Document(d), values);
    EXPECT_EQ(r.unplaced, std::vector<std::string>{"MISSING"});
    EXPECT_TRUE(r.problems.empty()) << r.text();

    // Values a box or a list cannot take are told and change nothing.
    vx::LangScope russian(vx::Lang::Rus);
    FillBookmarks(Document(d), "AGREE", "может быть");
    FillBookmarks(Document(d), "COLOR", "Жёлтый");
    ASSERT_EQ(d->fillProblems().size(), 2u);
    EXPECT_NE(d->fillProblems()[1].find("«Красный», «Green», «Синий»"), std::string::npos) << d->fillProblems()[1];
    EXPECT_EQ(d->serialize(), out);
}

// LibreOffice's RTF names no form field: a box and a list take the name of
// the bookmark lying exactly over them, and a text field the one around it.
TEST(Forms, RtfFormFieldsLibreOfficeWroteAreNamedByTheirBookmarks) {
    auto d = load("forms-word.rtf");
    FillBookmarks(Document(d), "AGREE", "x");
    FillBookmarks(Document(d), "COLOR", "Синий");
    const std::string out = d->serialize();
    EXPECT_NE(out.find("{\\*\\fldinst { FORMCHECKBOX }{\\*\\formfield{\\fftype1\\ffres1}}}"), std::string::npos);
    EXPECT_NE(out.find("{\\fftype2\\ffhaslistbox1\\ffres2{"), std::string::npos);
    std::map<std::string, std::string> got;
    for (const auto& p : native::loadDocument(out)->allPlaces()) got[p.name] = p.text;
    EXPECT_EQ(got["AGREE"], "1");
    EXPECT_EQ(got["COLOR"], "Красный / Green / Синий");
}

// Form fields written other ways than Word's usual: the state or the result
// goes where the field lacks one, and the field stays whole.
TEST(Forms, RtfFormFieldsWithoutStateOrResultTakeThem) {
    struct Case {
        const char* field;  // between "{\\rtf1\\ansi x" and "y\\par}"
        const char* value;
        const char* written;
    };
    const std::vector<Case> cases = {
        {"{\\field{\\*\\fldinst FORMCHECKBOX {\\*\\formfield{\\fftype1\\fftypetxt0{\\*\\ffname B}}}}{\\fldrslt }}",
         "иә", "{\\fftype1\\ffres1\\fftypetxt0{\\*\\ffname B}}"},
        {"{\\field{\\*\\fldinst FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname T}}}}}", "a\nb",
         "}}}{\\fldrslt {\\uc1 a\\line b}}}"},
        {"{\\field{\\*\\fldinst FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname T}}}}{\\fldrslt {\\b }}}", "{v}",
         "{\\fldrslt {\\b {\\uc1 \\{v\\}}}}}"},
        {"{\\field{\\*\\fldinst FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname T}}}}{\\fldrslt {\\i old}{ text}}}",
         "новое", "{\\fldrslt {\\i {\\uc1 \\u1085?\\u1086?\\u1074?\\u1086?\\u1077?}}}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto d = std::shared_ptr<native::NativeDocument>(
            native::loadDocument(std::string("{\\rtf1\\ansi x") + c.field + "y\\par}"));
        const std::string name = d->allPlaces().at(0).name;
        FillBookmarks(Document(d), name, c.value);
        const std::string out = d->serialize();
        EXPECT_NE(out.find(c.written), std::string::npos) << out;
        auto again = native::loadDocument(out);
        ASSERT_EQ(again->allPlaces().size(), 1u) << out;
        EXPECT_EQ(again->allPlaces()[0].text, name == "B" ? std::string("1") : vx::docgen::fieldValueText(c.value));
    }
}

// Each form field once, under its name, wherever it lies (headers and
// footers too); not the bookmark LibreOffice keeps around one renamed.
TEST(Forms, DetectionListsEveryFormFieldOnce) {
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"forms-wordrtf.rtf", {"REGNUM", "SURNAME", "AGREE", "PAID", "COLOR", "ҚАЛА", "FIO"}},
        {"forms-header.docx", {"FIO", "REGNUM", "URGENT", "DEPT", "COPY", "SIGNED"}},
        {"forms-header.odt", {"FIO", "REGNUM", "URGENT", "COPY"}},  // LibreOffice keeps no control's name in .odt
        {"forms-word.odt", {"SURNAME", "AGREE", "COLOR", "FIO", "TEXT"}},
    };
    for (const auto& [file, want] : cases) {
        std::vector<std::string> names;
        for (const auto& f : DetectFields(vxtest::fixture(file).string())) names.push_back(f.name);
        EXPECT_EQ(names, want) << file;
    }
    std::map<std::string, std::string> examples;
    for (const auto& f : DetectFields(vxtest::fixture("forms-wordrtf.rtf").string())) examples[f.name] = f.example;
    EXPECT_EQ(examples["SURNAME"], "\u2002\u2002\u2002\u2002\u2002");
    EXPECT_EQ(examples["AGREE"], "0");
    EXPECT_EQ(examples["PAID"], "1");
    EXPECT_EQ(examples["COLOR"], "Красный / Green / Синий");
    EXPECT_EQ(examples["ҚАЛА"], "Алматы");
}

TEST(Forms, CheckBoxValues) {
    for (const char* yes : {"1", "x", "X", "да", "ДА", "иә", "ИӘ", "true", " True "})
        EXPECT_EQ(checkBoxValue(yes), std::optional<bool>(true)) << yes;
    for (const char* no : {"0", "", "нет", "Нет", "жоқ", "ЖОҚ", "false"})
        EXPECT_EQ(checkBoxValue(no), std::optional<bool>(false)) << no;
    for (const char* neither : {"2", "может быть", "yes!"}) EXPECT_FALSE(checkBoxValue(neither).has_value()) << neither;
}

}  // namespace

// Word files that open only with a password: Word's encrypted .docx and a
// .doc saved by LibreOffice with a password; the same files unprotected are none.
TEST(NativePassword, WordFilesThatNeedAPasswordAreKnown) {
    std::string packaged("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    packaged.resize(1024, '\0');
    for (char c : std::string("EncryptedPackage")) packaged += c, packaged += '\0';
    packaged.resize(2048, '\0');
    const std::vector<std::pair<std::string, bool>> cases = {
        {vxtest::readAll(vxtest::fixture("forms-password.doc")), true},
        {packaged, true},
        {vxtest::readAll(vxtest::fixture("forms-word.doc")), false},
        {vxtest::readAll(vxtest::fixture("edge.doc")), false},
        {vxtest::readAll(vxtest::fixture("forms-word.docx")), false},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), false},  // cut after the signature
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(native::passwordProtected(cases[i].first), cases[i].second) << "case " << i;
}
