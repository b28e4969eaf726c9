// The native engine on the hand-made fixtures: the same template as .docx,
// .odt and .rtf must read and fill alike.
#include <gtest/gtest.h>

#include <sstream>

#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "support.h"

using namespace vx::docgen;

namespace {

const std::map<std::string, std::string> kEdgeMarks = {
    {"FIO", "Иванов"},       {"FIO_2", "Иванов"}, {"fio_copy", "И. Иванов"}, {"FIOX", "чужое"},
    {"ФИО_1", "кириллица"},  {"CITY", "Алматы"},  {"DATE", ""},              {"NUM", "12"},
    {"ADDR", "ул. Абая,\nд. 1"}, {"SUM", "100"}};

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
    FillBookmarks(Document(d), "FIO", "a\xFF" "b\xED\xA0\x80" "c\x01<&>{\\}\r\nd\te  f");
    auto marks = vxtest::bookmarkMap(roundTrip(d));
    EXPECT_EQ(marks["FIO"], "a\uFFFDb\uFFFDc<&>{\\}\nd\te  f");
}

TEST_P(NativeFormat, FieldRowTwiceWritesTheSameValueTwice) {
    auto d = load("edge" + GetParam());
    for (int i = 0; i < 2; ++i) FillBookmarks(Document(d), "SUM", "200");
    EXPECT_EQ(vxtest::bookmarkMap(roundTrip(d))["SUM"], "200");
}

INSTANTIATE_TEST_SUITE_P(Formats, NativeFormat, ::testing::Values(".docx", ".odt", ".rtf"),
                         [](const auto& info) { return info.param.substr(1); });

TEST(Native, ReplacementTakesTheFirstReplacedRunsFormatting) {
    auto d = load("edge.docx");
    FillBookmarks(Document(d), "fio", "Жанна");
    std::string xml = native::ZipArchive::read(d->serialize()).data("word/document.xml");
    EXPECT_NE(xml.find("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Жанна</w:t></w:r>"), std::string::npos) << xml;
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
    std::filesystem::path samples = std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / ".." / ".." / "data" / "firstrun" / "samples";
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
