// Many documents from one CSV table: the naming and file rules, and
// vornexdoc-fill --rows end to end (native engine, and LibreOffice for PDF).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "core/error.h"
#include "docgen/batch.h"
#include "docgen/fill.h"
#include "support.h"

using namespace vx::docgen;
namespace fs = std::filesystem;
using vxtest::readAll;
using vxtest::TempDir;
using vxtest::writeAll;

namespace {

struct FillRun {
    int rc = -1;
    std::string out, err;
};

// vornexdoc-fill with the arguments as given (no shell in between).
FillRun fill(const std::vector<std::string>& args) {
    TempDir io("fill-io");
    const fs::path out = io.path() / "out", err = io.path() / "err";
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(VX_FILL)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
        execv(VX_FILL, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    FillRun r;
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
}

std::string csvField(const std::string& v) {
    if (v.find_first_of(",\"\n;") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

struct Person {
    std::string fio, fioKaz, city, addr, num;
};

// Cyrillic and Kazakh values, commas, quotes and line breaks inside values.
std::vector<Person> people(int n) {
    const char* cities[] = {"Алматы", "Өскемен", "Шымкент, Түркістан обл.", "Қызылорда \"центр\""};
    std::vector<Person> v;
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        v.push_back({"Сәтбаев Қаныш №" + k, "Әлия Нұрланқызы, " + k, cities[i % 4], "ул. Абая, д. " + k + "\nкв. " + k,
                     k});
    }
    return v;
}

std::string table(const std::vector<Person>& rows, char sep = ',') {
    std::string s = std::string("FIO") + sep + "ФИО" + sep + "CITY" + sep + "ADDR" + sep + "NUM\r\n";
    for (const auto& p : rows)
        s += csvField(p.fio) + sep + csvField(p.fioKaz) + sep + csvField(p.city) + sep + csvField(p.addr) + sep +
             csvField(p.num) + "\r\n";
    return s;
}

// What edge.docx reads after filling with the person.
std::vector<std::string> expectedText(const Person& p) {
    return {"Доверитель: " + p.fio + ", копия: " + p.fio + ".", "и " + p.fioKaz + ".", "Город: " + p.city + p.num,
            p.addr + "\n"};
}

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

std::string pdfText(const fs::path& pdf) {
    TempDir t("pdftext");
    const fs::path txt = t.path() / "t.txt";
    std::string cmd = "pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return readAll(txt);
}

}  // namespace

TEST(BatchNames, PatternsOverRowValues) {
    const std::vector<std::string> header{"ФИО", "Город", "#"}, values{"Иванов И.И.", "Алматы", "x"};
    struct Case {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"{ФИО} — заявление", "Иванов И.И. — заявление"},
        {"{Город}/{ФИО}", "Алматы_Иванов И.И"},  // a path separator never survives
        {"{{{Город}}}", "{Алматы}"},
        {"{#}", "x"},  // a column named "#" wins over the row number
    };
    for (const auto& c : cases) EXPECT_EQ(batchName(c.pattern, header, values, 7), c.name) << c.pattern;
    EXPECT_EQ(batchName("заявление {#}", {"A"}, {"a"}, 7), "заявление 7");
    EXPECT_EQ(expandPattern("{A}/{A}", {"A"}, {"17/24"}, 1), "17/24/17/24");  // a document's name keeps it
    for (const char* bad : {"{Нет}", "{ФИО"}) EXPECT_THROW(checkBatchPattern(bad, header), vx::Error) << bad;
    // Hostile values end up as one plain name.
    for (const char* v : {"../../x", "..", "/etc/passwd", "a\x01\nb", ""}) {
        std::string n = batchName("{A}", {"A"}, {v}, 1);
        EXPECT_EQ(n.find('/'), std::string::npos) << v;
        EXPECT_EQ(n.find(".."), std::string::npos) << v;
        EXPECT_FALSE(n.empty());
    }
}

TEST(BatchNames, ReservedFilesNeverReplaceWhatExists) {
    TempDir dir("reserve");
    writeAll(dir.path() / "Акт.docx", "old");
    fs::create_symlink("/nonexistent-target", dir.path() / "Акт (2).pdf");
    auto got = reserveFiles(dir.path(), "Акт", {".docx", ".pdf"});
    // Both names free at once: the same number for the document and its PDF.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].filename(), "Акт (3).docx");
    EXPECT_EQ(got[1].filename(), "Акт (3).pdf");
    EXPECT_EQ(readAll(dir.path() / "Акт.docx"), "old");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "Акт (2).pdf"));
    EXPECT_FALSE(fs::exists(dir.path() / "Акт (2).docx"));  // taken back when its PDF name was taken
    EXPECT_THROW(reserveFiles(dir.path() / "missing", "x", {".docx"}), vx::Error);
}

TEST(BatchNames, ColumnsMatchBookmarksByTheFillRule) {
    std::vector<BookmarkInfo> marks{{"FIO", ""}, {"fio_2", ""}, {"ФИО_1", ""}, {"CITY", ""}, {"SUM", ""}};
    auto m = matchColumns({"fio", "ФИО", "Город", "City"}, marks);
    EXPECT_EQ(m.unmatchedColumns, (std::vector<std::string>{"Город"}));
    EXPECT_EQ(m.unfilledFields, (std::vector<std::string>{"SUM"}));
}

TEST(BatchFill, FiftyRowsGiveFiftyDocumentsWithTheirValues) {
    TempDir dir("rows");
    const auto rows = people(50);
    writeAll(dir.path() / "t.csv", "\xEF\xBB\xBF" + table(rows));
    const fs::path out = dir.path() / "out";
    FillRun r = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(),
                  vxtest::fixture("edge.docx").string(), out.string(), "--name", "{FIO} — {CITY}"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress when standard error is not a terminal
    ASSERT_EQ(names(out).size(), 50u);
    OfficeSlots slots;
    for (const auto& p : rows) {
        const fs::path file = out / (safeFileName(p.fio + " — " + p.city) + ".docx");
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_NE(r.out.find(file.string() + "\n"), std::string::npos);
        const std::string text = LoadDocText(slots, file.string());
        for (const auto& want : expectedText(p)) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }
}

TEST(BatchFill, RaggedRowIsReportedByItsLineAndTheOthersAreMade) {
    TempDir dir("ragged");
    // Line 2 holds a value spanning two lines, so the short row starts on line 4.
    writeAll(dir.path() / "t.csv", "FIO;CITY;NUM\n\"Ким\nАнна\";Алматы;1\nБолат;Астана\nДана;Тараз;3\n");
    const fs::path out = dir.path() / "out";
    FillRun r = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(), vxtest::fixture("edge.docx").string(),
                  out.string(), "--name", "{NUM}"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("Строка 4: полей 2, а в заголовке 3."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 of 3 rows failed"), std::string::npos) << r.err;
    EXPECT_EQ(names(out), (std::set<std::string>{"1.docx", "3.docx"}));
}

TEST(BatchFill, HostileNamesStayInsideTheFolderAndNothingIsOverwritten) {
    TempDir dir("hostile");
    writeAll(dir.path() / "t.csv", "FIO\n../../escape\n..\n/tmp/abs\nsub/dir\nИмя\nИмя\n");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    writeAll(out / "Имя.docx", "keep me");
    const auto before = names(dir.path());
    FillRun r = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(), vxtest::fixture("edge.docx").string(),
                  out.string(), "--name", "{FIO}"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(names(dir.path()), before);  // nothing beside the output folder
    for (const auto& e : fs::recursive_directory_iterator(out)) EXPECT_TRUE(e.is_regular_file()) << e.path();
    EXPECT_EQ(names(out).size(), 7u);
    EXPECT_EQ(readAll(out / "Имя.docx"), "keep me");
    EXPECT_TRUE(fs::exists(out / "Имя (2).docx"));
    EXPECT_TRUE(fs::exists(out / "Имя (3).docx"));
    // The same batch again adds files beside the first ones.
    FillRun again = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(),
                      vxtest::fixture("edge.docx").string(), out.string(), "--name", "{FIO}"});
    ASSERT_EQ(again.rc, 0) << again.err;
    EXPECT_EQ(names(out).size(), 13u);
    EXPECT_EQ(readAll(out / "Имя.docx"), "keep me");
}

TEST(BatchFill, BadPatternOrTableStopsBeforeAnyFile) {
    TempDir dir("bad");
    writeAll(dir.path() / "t.csv", "FIO\nА\n");
    writeAll(dir.path() / "open.csv", "FIO\n\"А\n");
    const std::string tpl = vxtest::fixture("edge.docx").string();
    const fs::path out = dir.path() / "out";
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--rows", (dir.path() / "t.csv").string(), tpl, out.string(), "--name", "{Нет}"},
         "В шаблоне имени столбец «Нет», которого нет в таблице."},
        {{"--rows", (dir.path() / "open.csv").string(), tpl, out.string()}, "Кавычка в строке 2 таблицы не закрыта."},
        {{"--rows", (dir.path() / "t.csv").string(), (dir.path() / "none.docx").string(), out.string()},
         "Не найден файл шаблона!"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--engine", "native"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        FillRun r = fill(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
    EXPECT_EQ(fill({"--rows", "t.csv", tpl}).rc, 2);
    EXPECT_EQ(fill({"--rows", "t.csv", tpl, out.string(), "--keep"}).rc, 2);  // --keep goes with --pdf
}

TEST(BatchFill, PdfThroughOneOfficeCarriesTheValues) {
    for (const char* engine : {"native", "office"}) {
        SCOPED_TRACE(engine);
        TempDir dir("pdf");
        const auto rows = people(6);
        writeAll(dir.path() / "t.csv", table(rows, ';'));
        const fs::path out = dir.path() / "out";
        std::vector<std::string> args{"--engine", engine, "--rows", (dir.path() / "t.csv").string(),
                                      vxtest::fixture("edge.docx").string(), out.string(), "--name", "{NUM}", "--pdf"};
        if (std::string(engine) == "office") args.push_back("--keep");
        FillRun r = fill(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(names(out).size(), std::string(engine) == "office" ? 12u : 6u);
        for (const auto& p : rows) {
            const fs::path pdf = out / (p.num + ".pdf");
            ASSERT_TRUE(fs::exists(pdf)) << pdf;
            EXPECT_EQ(readAll(pdf).substr(0, 5), "%PDF-");
            const std::string text = pdfText(pdf);
            for (const auto& want : {p.fio, p.fioKaz, p.city, std::string("кв. ") + p.num})
                EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        }
    }
}
