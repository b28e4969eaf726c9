/*
 * Tests the CSV parser: separator detection, quoting, line numbers of rows that span line breaks,
 * messages about ragged rows, refusal of broken input, and reading from a file. fieldsOf strips
 * the per-row line numbers so rows compare as plain string vectors. errorOf turns a thrown
 * vx::Error into its message text. Messages depend on the current language, so tests that check
 * them set a LangScope first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/csv.h"
#include "core/error.h"
#include "core/lang.h"

using vx::csv::parse;

namespace {

std::vector<std::vector<std::string>> fieldsOf(const vx::csv::Table& t) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : t.rows) out.push_back(r.fields);
    return out;
}

// A parse that succeeds yields "(no error)", which shows up as a mismatch against the expected
// message. Only vx::Error is caught; any other exception escapes and fails the test.
std::string errorOf(std::string_view text) {
    try {
        parse(text);
    } catch (const vx::Error& e) { return e.what(); }
    return "(no error)";
}

}  // namespace

// In these cases the separator is decided by unquoted text only. A doubled quote inside quotes
// becomes one quote. A leading UTF-8 byte-order mark is dropped. A file with a single column still
// reports ',' as its separator.
TEST(Csv, QuotingAndSeparators) {
    struct Case {
        const char* text;
        char sep;
        std::vector<std::string> header;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"a,b\n1,2\n", ',', {"a", "b"}, {{"1", "2"}}},
        {"a;b\r\n1;2\r\n", ';', {"a", "b"}, {{"1", "2"}}},
        // A comma inside a value does not make the table comma-separated.
        {"ФИО;\"Адрес, город\"\n\"Иванов, И.\";Алматы\n", ';', {"ФИО", "Адрес, город"}, {{"Иванов, И.", "Алматы"}}},
        {"a,b\n\"x \"\"y\"\"\",\"\"\n", ',', {"a", "b"}, {{"x \"y\"", ""}}},
        {"a,b\n,\n", ',', {"a", "b"}, {{"", ""}}},
        // No line break after the last row; spaces kept in values, trimmed in names.
        {" a , b \n 1 , 2 ", ',', {"a", "b"}, {{" 1 ", " 2 "}}},
        // Quotes inside an unquoted value and text after a closing quote stay as written.
        {"a,b\n5\" disk,\"q\"x\n", ',', {"a", "b"}, {{"5\" disk", "qx"}}},
        {"\xEF\xBB\xBF"
         "a;b\n1;2\n",
         ';',
         {"a", "b"},
         {{"1", "2"}}},
        {"single\nvalue\n", ',', {"single"}, {{"value"}}},
    };
    for (const auto& c : cases) {
        // The input text is attached to any failure inside this iteration.
        SCOPED_TRACE(c.text);
        auto t = parse(c.text);
        EXPECT_EQ(t.separator, c.sep);
        EXPECT_EQ(t.header, c.header);
        EXPECT_EQ(fieldsOf(t), c.rows);
    }
}

TEST(Csv, LineBreaksInsideQuotesKeepLineNumbers) {
    auto t = parse("name,note\n\"Сәтбаев\",\"line one\r\nline two\rthree\"\n\nБек,\"x\n\ny\"\nlast,z\n");
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].fields[1], "line one\nline two\nthree");
    EXPECT_EQ(t.rows[0].line, 2);
    // The blank line between rows is skipped, a blank line inside quotes is kept.
    EXPECT_EQ(t.rows[1].line, 6);
    EXPECT_EQ(t.rows[1].fields[1], "x\n\ny");
    EXPECT_EQ(t.rows[2].line, 9);
}

TEST(Csv, RaggedRowsAreKeptAndNamedByLine) {
    const vx::LangScope russian(vx::Lang::Rus);
    auto t = parse("a;b;c\n1;2;3\n\"multi\nline\";2\n1;2;3;4\n");
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(vx::csv::raggedMessage(t, t.rows[0]), "");
    EXPECT_EQ(vx::csv::raggedMessage(t, t.rows[1]), "Строка 3: полей 2, а в заголовке 3.");
    EXPECT_EQ(vx::csv::raggedMessage(t, t.rows[2]), "Строка 5: полей 4, а в заголовке 3.");
    // This scope is nested inside the Russian one, so the same row's message switches to Kazakh.
    const vx::LangScope kazakh(vx::Lang::Kaz);
    EXPECT_EQ(vx::csv::raggedMessage(t, t.rows[2]), "5-жол: өрістер саны 4, ал тақырыпта 3.");
}

// An unclosed quote is reported at the line where the quoted value opens. The UTF-8 check rejects
// a lone lead byte at end of line and an overlong encoding. A mark-only or blank-only file counts
// as having no header. Header names are trimmed before the duplicate check, so "a " repeats "a".
TEST(Csv, BrokenFilesAreRefusedWithTheReason) {
    const vx::LangScope russian(vx::Lang::Rus);
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"a,b\n1,\"open\n2,3\n", "Кавычка в строке 2 таблицы не закрыта."},
        {"a,b\n1,2\n\xD0\n", "Файл таблицы не в кодировке UTF-8 (строка 3)."},
        {"a,b\n\xC0\xAF,2\n", "Файл таблицы не в кодировке UTF-8 (строка 2)."},  // overlong "/"
        {"", "Таблица пуста: нет строки заголовков."},
        {"\xEF\xBB\xBF\r\n\r\n", "Таблица пуста: нет строки заголовков."},
        {"a,,b\n1,2,3\n", "В строке заголовков таблицы пустое имя столбца."},
        {"a,b,a \n1,2,3\n", "Столбец «a» повторяется в строке заголовков таблицы."},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.text), c.error) << c.text;
}

TEST(Csv, ReadsFilesAndReportsMissingOnes) {
    auto dir = std::filesystem::temp_directory_path() / "vx-csv-test";
    std::filesystem::create_directories(dir);
    auto path = (dir / "таблица.csv").string();
    // Binary mode writes the bytes unchanged, and the temporary stream is closed at the end of
    // this statement, before the read.
    std::ofstream(path, std::ios::binary) << "ФИО;Қала\nӘлия;Шымкент\n";
    auto t = vx::csv::readFile(path);
    EXPECT_EQ(t.header, (std::vector<std::string>{"ФИО", "Қала"}));
    EXPECT_EQ(fieldsOf(t), (std::vector<std::vector<std::string>>{{"Әлия", "Шымкент"}}));
    std::filesystem::remove_all(dir);
    // Once the directory is removed, reading the same path must throw rather than return an empty
    // table.
    EXPECT_THROW(vx::csv::readFile(path), vx::Error);
}
