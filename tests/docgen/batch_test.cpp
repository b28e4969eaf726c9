// Many documents from one CSV table: the naming and file rules, and
// vornexdoc-fill --rows end to end (native engine, and LibreOffice for PDF).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "core/csv.h"
#include "core/error.h"
#include "core/lang.h"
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
    // The child's standard output and error go to files in this temporary folder and are read back
    // after the child ends; the folder lives until the function returns, so both reads happen
    // before it is removed.
    TempDir io("fill-io");
    const fs::path out = io.path() / "out", err = io.path() / "err";
    // fork and execv rather than a shell, so arguments with spaces, quotes or Cyrillic reach the
    // tool exactly as given, with no quoting rules in between.
    pid_t pid = fork();
    if (pid == 0) {
        // argv[0] is the tool path itself; the const_cast is needed only because execv takes
        // char*, and the child's copy of args keeps the strings alive until exec.
        std::vector<char*> argv{const_cast<char*>(VX_FILL)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // _exit rather than exit, so the child does not run the test framework's exit handlers or
        // flush stdio buffers it copied from the parent; 127 is the usual "could not run" status.
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
        // The tool speaks the locale's language: these tests read its Russian unless one sets another.
        if (!std::getenv("LC_ALL")) setenv("LC_ALL", "ru_RU.UTF-8", 1);
        // execv returns only when it fails, which is why 127 follows it.
        execv(VX_FILL, argv.data());
        _exit(127);
    }
    int status = 0;
    // Blocks until the child ends. A normal exit yields its code, and a death by signal yields -1,
    // so callers can tell the two cases apart.
    waitpid(pid, &status, 0);
    FillRun r;
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(out);
    r.err = readAll(err);
    return r;
}

// Quotes a value only if it holds a comma, quote, line break or semicolon, and doubles each inner
// quote. For example, Қызылорда "центр" becomes "Қызылорда ""центр""". The semicolon is in the set
// so the same rows also work in a ';'-separated table.
std::string csvField(const std::string& v) {
    if (v.find_first_of(",\"\n;") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

struct Person {
    // In the order of the table's columns: FIO, ФИО, CITY, ADDR, NUM.
    std::string fio, fioKaz, city, addr, num;
};

// Cyrillic and Kazakh values, commas, quotes and line breaks inside values.
std::vector<Person> people(int n) {
    // Picked by i % 4, so row 1 gets Өскемен, row 2 the city with a comma, row 3 the one with
    // quotes, and row 4 Алматы.
    const char* cities[] = {"Алматы", "Өскемен", "Шымкент, Түркістан обл.", "Қызылорда \"центр\""};
    std::vector<Person> v;
    for (int i = 1; i <= n; ++i) {
        // The row number goes into the name, the Kazakh name, the address and NUM, so every row's
        // values and file name differ from every other row's.
        std::string k = std::to_string(i);
        v.push_back(
            {"Сәтбаев Қаныш №" + k, "Әлия Нұрланқызы, " + k, cities[i % 4], "ул. Абая, д. " + k + "\nкв. " + k, k});
    }
    return v;
}

std::string table(const std::vector<Person>& rows, char sep = ',') {
    // Both the Latin FIO and the Cyrillic ФИО are separate columns. Every line ends in CRLF, so
    // the tool's reader must handle those endings as well as the quoted line breaks inside ADDR.
    std::string s = std::string("FIO") + sep + "ФИО" + sep + "CITY" + sep + "ADDR" + sep + "NUM\r\n";
    for (const auto& p : rows)
        s += csvField(p.fio) + sep + csvField(p.fioKaz) + sep + csvField(p.city) + sep + csvField(p.addr) + sep +
             csvField(p.num) + "\r\n";
    return s;
}

// What edge.docx reads after filling with the person.
std::vector<std::string> expectedText(const Person& p) {
    // The number follows the city with nothing between them. For person 3 the line reads Город:
    // Қызылорда "центр"3. The address keeps its inner line break.
    return {"Доверитель: " + p.fio + ", копия: " + p.fio + ".", "и " + p.fioKaz + ".", "Город: " + p.city + p.num,
            p.addr + "\n"};
}

// The documents in a folder: its hidden record of written rows aside.
std::set<std::string> names(const fs::path& dir) {
    // Looks at the top level only. Hidden work entries other than .vornexdoc-rows are still
    // counted, which the signal test relies on.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != ".vornexdoc-rows") out.insert(e.path().filename().string());
    return out;
}

// vornexdoc-fill started and left running; its output goes to files in io.
pid_t startFill(const std::vector<std::string>& args, const fs::path& io) {
    // Same child setup as fill, but it returns the pid at once and the caller must waitpid. LC_ALL
    // is not set here, so the tool inherits the test's locale.
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(VX_FILL)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen((io / "out").c_str(), "w", stdout) || !std::freopen((io / "err").c_str(), "w", stderr))
            _exit(127);
        execv(VX_FILL, argv.data());
        _exit(127);
    }
    return pid;
}

// Text after the last line break is dropped. For example, "a\nb\nc" gives {"a","b"}, so a path
// still being printed is not counted.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(text.substr(at, nl - at));
    return out;
}

// A small file system of its own, for a full disk; unmounted by the destructor.
class SmallDisk {
public:
    // Mounting is tried only when running as root, and mount's errors are silenced. When mounted()
    // is false, the caller is expected to skip.
    explicit SmallDisk(const char* size) : dir_("small-disk") {
        const std::string cmd =
            std::string("mount -t tmpfs -o size=") + size + " vxtest '" + dir_.path().string() + "' 2>/dev/null";
        mounted_ = geteuid() == 0 && std::system(cmd.c_str()) == 0;
    }
    // Runs before dir_ is destroyed, since members outlive the destructor body, so the mount point
    // is unmounted before TempDir removes it.
    ~SmallDisk() {
        if (mounted_) std::system(("umount '" + dir_.path().string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }
    const fs::path& path() const { return dir_.path(); }

private:
    // Declared before mounted_, so it is built first; the constructor's mount command needs its
    // path.
    TempDir dir_;
    bool mounted_ = false;
};

std::string pdfText(const fs::path& pdf) {
    TempDir t("pdftext");
    const fs::path txt = t.path() / "t.txt";
    // -layout keeps each line's words together, so a value like "кв. 1" is found as one run of
    // text.
    std::string cmd = "pdftotext -layout '" + pdf.string() + "' '" + txt.string() + "'";
    // A failed conversion is recorded but not fatal; readAll still runs and the later find checks
    // report what is missing.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return readAll(txt);
}

}  // namespace

TEST(BatchNames, PatternsOverRowValues) {
    // The third column is literally named "#", the same text the pattern uses for the row number.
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
    // Row number 7 is passed for every case. The expected names show that a slash becomes "_", the
    // trailing dot of "И.И." is dropped, doubled braces give literal braces, and a "#" column
    // takes precedence over the row number.
    for (const auto& c : cases) EXPECT_EQ(batchName(c.pattern, header, values, 7), c.name) << c.pattern;
    // With no "#" column, {#} gives the row number passed in, here 7.
    EXPECT_EQ(batchName("заявление {#}", {"A"}, {"a"}, 7), "заявление 7");
    // expandPattern does not make a file name, so the slashes inside the value stay.
    EXPECT_EQ(expandPattern("{A}/{A}", {"A"}, {"17/24"}, 1), "17/24/17/24");  // a document's name keeps it
    // One case is a column the header lacks, the other a brace never closed; both are refused
    // before any row is used.
    for (const char* bad : {"{Нет}", "{ФИО"}) EXPECT_THROW(checkBatchPattern(bad, header), vx::Error) << bad;
    // Hostile values end up as one plain name.
    for (const char* v : {"../../x", "..", "/etc/passwd", "a\x01\nb", ""}) {
        // Each value must come out non-empty, with no "/" and no "..", including the empty value.
        std::string n = batchName("{A}", {"A"}, {v}, 1);
        EXPECT_EQ(n.find('/'), std::string::npos) << v;
        EXPECT_EQ(n.find(".."), std::string::npos) << v;
        EXPECT_FALSE(n.empty());
    }
}

TEST(BatchNames, ReservedFilesNeverReplaceWhatExists) {
    TempDir dir("reserve");
    writeAll(dir.path() / "Акт.docx", "old");
    // A dangling link: fs::exists reports false for it, yet the name still counts as taken.
    fs::create_symlink("/nonexistent-target", dir.path() / "Акт (2).pdf");
    // The plain name is taken by the .docx and number (2) by the link on the .pdf, so (3) is the
    // first number free for both extensions.
    auto got = reserveFiles(dir.path(), "Акт", {".docx", ".pdf"});
    // Both names free at once: the same number for the document and its PDF.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].filename(), "Акт (3).docx");
    EXPECT_EQ(got[1].filename(), "Акт (3).pdf");
    EXPECT_EQ(readAll(dir.path() / "Акт.docx"), "old");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "Акт (2).pdf"));
    EXPECT_FALSE(fs::exists(dir.path() / "Акт (2).docx"));  // taken back when its PDF name was taken
    // A missing folder is an error, not something to create.
    EXPECT_THROW(reserveFiles(dir.path() / "missing", "x", {".docx"}), vx::Error);
}

TEST(BatchNames, ColumnsMatchBookmarksByTheFillRule) {
    // "_GoBack" is the editor's own mark, no field.
    std::vector<BookmarkInfo> marks{{"FIO", ""},     {"fio_2", ""}, {"ФИО_1", ""},
                                    {"_GoBack", ""}, {"CITY", ""},  {"SUM", ""}};
    // By the expected result, "fio" covers both FIO and fio_2, ФИО covers ФИО_1, and City covers
    // CITY, so case and a trailing _N do not matter. Only Город finds no field, and SUM is the one
    // field with no column.
    auto m = matchColumns({"fio", "ФИО", "Город", "City"}, marks);
    EXPECT_EQ(m.unmatchedColumns, (std::vector<std::string>{"Город"}));
    EXPECT_EQ(m.unfilledFields, (std::vector<std::string>{"SUM"}));
}

TEST(BatchFill, FiftyRowsGiveFiftyDocumentsWithTheirValues) {
    TempDir dir("rows");
    const auto rows = people(50);
    // The table starts with the UTF-8 byte order mark, which must not become part of the first
    // header, FIO.
    writeAll(dir.path() / "t.csv", "\xEF\xBB\xBF" + table(rows));
    const fs::path out = dir.path() / "out";
    FillRun r = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(),
                      vxtest::fixture("edge.docx").string(), out.string(), "--name", "{FIO} — {CITY}"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The fields the table leaves alone are told once, and no progress when standard error is not a terminal.
    EXPECT_EQ(r.err, "vornexdoc-fill: поля шаблона, которые таблица не заполняет: FIOX, DATE, SUM\n");
    // Each person has a different number, so all 50 names differ and no "(2)" suffix appears.
    ASSERT_EQ(names(out).size(), 50u);
    // One OfficeSlots object is shared by every LoadDocText call in the loop.
    OfficeSlots slots;
    for (const auto& p : rows) {
        const fs::path file = out / (safeFileName(p.fio + " — " + p.city) + ".docx");
        ASSERT_TRUE(fs::exists(file)) << file;
        // Each written file's full path is printed on a line of its own on standard output.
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
    // Files are named by NUM, so the good rows give 1.docx and 3.docx.
    FillRun r = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(),
                      vxtest::fixture("edge.docx").string(), out.string(), "--name", "{NUM}"});
    // Exit code 1 means some rows failed while the rest were still made.
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("Строка 4: полей 2, а в заголовке 3."), std::string::npos) << r.err;
    // One failing row out of three data rows; the value spanning two lines counts as one row.
    EXPECT_NE(r.err.find("строк с ошибкой: 1 из 3\n"), std::string::npos) << r.err;
    EXPECT_EQ(names(out), (std::set<std::string>{"1.docx", "3.docx"}));
}

TEST(BatchFill, HostileNamesStayInsideTheFolderAndNothingIsOverwritten) {
    TempDir dir("hostile");
    // Four path-like values, sub/dir, and Имя twice. Имя.docx already exists in the output folder.
    writeAll(dir.path() / "t.csv", "FIO\n../../escape\n..\n/tmp/abs\nsub/dir\nИмя\nИмя\n");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    writeAll(out / "Имя.docx", "keep me");
    // Taken after out exists, so any file written next to the output folder would show up as a
    // difference.
    const auto before = names(dir.path());
    FillRun r = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(),
                      vxtest::fixture("edge.docx").string(), out.string(), "--name", "{FIO}"});
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(names(dir.path()), before);  // nothing beside the output folder
    // Only regular files are allowed, so sub/dir must not have made a folder and nothing may be a
    // link.
    for (const auto& e : fs::recursive_directory_iterator(out)) EXPECT_TRUE(e.is_regular_file()) << e.path();
    // 7 is the kept file plus one file per row. The two Имя rows take (2) and (3).
    EXPECT_EQ(names(out).size(), 7u);
    EXPECT_EQ(readAll(out / "Имя.docx"), "keep me");
    EXPECT_TRUE(fs::exists(out / "Имя (2).docx"));
    EXPECT_TRUE(fs::exists(out / "Имя (3).docx"));
    // The same batch again adds files beside the first ones.
    FillRun again = fill({"--engine", "native", "--rows", (dir.path() / "t.csv").string(),
                          vxtest::fixture("edge.docx").string(), out.string(), "--name", "{FIO}"});
    ASSERT_EQ(again.rc, 0) << again.err;
    // 7 + 6: the second run numbers past what is there instead of replacing it.
    EXPECT_EQ(names(out).size(), 13u);
    EXPECT_EQ(readAll(out / "Имя.docx"), "keep me");
}

TEST(BatchFill, MisspeltColumnIsToldBeforeTheFirstRowAndStrictRefusesIt) {
    TempDir dir("misspelt");
    // "CTY" was meant to be CITY: the documents would keep the template's city.
    writeAll(dir.path() / "t.csv", "FIO,ФИО,CTY,ADDR,NUM,DATE,SUM,FIOX\nБолат,Болат,Астана,ул. 1,1,2024,5,x\nА\n");
    const std::string table = (dir.path() / "t.csv").string(), tpl = vxtest::fixture("edge.docx").string();
    const fs::path out = dir.path() / "out";

    // A field with no column under --strict: exit code 2, both reports printed, and the output
    // folder is never created.
    FillRun r = fill({"--engine", "native", "--rows", table, tpl, out.string(), "--strict"});
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err,
              "vornexdoc-fill: поля шаблона, которые таблица не заполняет: CITY\n"
              "vornexdoc-fill: столбцы, которых нет среди полей шаблона: CTY\n");
    EXPECT_FALSE(fs::exists(out));

    // Without --strict the rows are made; the report comes first, then the rows' own faults.
    r = fill({"--engine", "native", "--rows", table, tpl, out.string(), "--name", "{NUM}"});
    // Code 1 comes from the ragged third line "А", which has 1 field against 8.
    EXPECT_EQ(r.rc, 1);
    // rfind with position 0 only matches at the very start, so this checks that stderr begins with
    // the report.
    EXPECT_EQ(r.err.rfind("vornexdoc-fill: поля шаблона, которые таблица не заполняет: CITY\n", 0), 0u) << r.err;
    EXPECT_LT(r.err.find("CTY"), r.err.find("Строка 3"));
    // Only the first row is whole; the ragged row makes no file.
    EXPECT_EQ(names(out), (std::set<std::string>{"1.docx"}));

    // A table that feeds every field passes --strict; an extra column is only told.
    writeAll(dir.path() / "all.csv",
             "FIO,ФИО,CITY,ADDR,NUM,DATE,SUM,FIOX,Примечание\nБолат,Б,Астана,ул. 1,2,2024,5,x,-\n");
    // Every field has a column here, so --strict lets the run go on with exit code 0.
    r = fill({"--engine", "native", "--rows", (dir.path() / "all.csv").string(), tpl, out.string(), "--name", "{NUM}",
              "--strict"});
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.err, "vornexdoc-fill: столбцы, которых нет среди полей шаблона: Примечание\n");

    // Under a Kazakh locale the report and the closing count are Kazakh.
    setenv("LC_ALL", "kk_KZ.UTF-8", 1);
    // fill only sets LC_ALL when it is unset, so the Kazakh locale set just above reaches the
    // tool. The separate kk folder avoids "(2)" names next to the earlier output.
    r = fill({"--engine", "native", "--rows", table, tpl, (dir.path() / "kk").string(), "--name", "{NUM}"});
    // Unset at once, so later fill calls in this process go back to their Russian default.
    unsetenv("LC_ALL");
    EXPECT_NE(r.err.find("кесте толтырмайтын үлгі өрістері: CITY\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("үлгі өрістерінде жоқ бағандар: CTY\n"), std::string::npos) << r.err;
    // One failing row of two, as in the run without --strict.
    EXPECT_NE(r.err.find("қатесі бар жолдар: 1 / 2\n"), std::string::npos) << r.err;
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
        // A folder that cannot be made: the reason in words, not the library's English.
        {{"--rows", (dir.path() / "t.csv").string(), tpl, (dir.path() / "t.csv" / "out").string()},
         "Не удалось создать папку "},
    };
    // Each case must give exit code 1, its message in words, no text from std::filesystem's
    // exceptions, and no document in out.
    for (const auto& c : cases) {
        std::vector<std::string> args{"--engine", "native"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        FillRun r = fill(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("filesystem error"), std::string::npos) << r.err;
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
    // The output folder argument is missing, which is a usage error with code 2.
    EXPECT_EQ(fill({"--rows", "t.csv", tpl}).rc, 2);
    // --keep without --pdf is also refused with code 2.
    EXPECT_EQ(fill({"--rows", "t.csv", tpl, out.string(), "--keep"}).rc, 2);  // --keep goes with --pdf
}

TEST(BatchFill, PdfThroughOneOfficeCarriesTheValues) {
    for (const char* engine : {"native", "office"}) {
        SCOPED_TRACE(engine);
        TempDir dir("pdf");
        const auto rows = people(6);
        // ';' separates the columns this time, exercising the other delimiter.
        writeAll(dir.path() / "t.csv", table(rows, ';'));
        const fs::path out = dir.path() / "out";
        std::vector<std::string> args{"--engine",
                                      engine,
                                      "--rows",
                                      (dir.path() / "t.csv").string(),
                                      vxtest::fixture("edge.docx").string(),
                                      out.string(),
                                      "--name",
                                      "{NUM}",
                                      "--pdf"};
        // With --keep the office engine leaves each .docx next to its PDF, 12 files in all; the
        // native run without it leaves the 6 PDFs only.
        if (std::string(engine) == "office") args.push_back("--keep");
        FillRun r = fill(args);
        ASSERT_EQ(r.rc, 0) << r.err;
        EXPECT_EQ(names(out).size(), std::string(engine) == "office" ? 12u : 6u);
        for (const auto& p : rows) {
            const fs::path pdf = out / (p.num + ".pdf");
            ASSERT_TRUE(fs::exists(pdf)) << pdf;
            // Each PDF must start with the PDF header.
            EXPECT_EQ(readAll(pdf).substr(0, 5), "%PDF-");
            const std::string text = pdfText(pdf);
            // "кв. N" comes from the second line of the address, so the inner line break must
            // survive into the PDF.
            for (const auto& want : {p.fio, p.fioKaz, p.city, std::string("кв. ") + p.num})
                EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        }
    }
}

TEST(BatchOutput, FilesAppearOnlyWholeUnderTheNextFreeName) {
    TempDir dir("output");
    writeAll(dir.path() / "Акт.docx", "old");
    writeAll(dir.path() / "Акт (3).pdf", "someone else's");
    const std::string docx = readAll(vxtest::fixture("edge.docx"));
    // Checks that each part path lies in a work folder rather than the final one, then writes a
    // whole docx and a short PDF ending in %%EOF.
    auto writeBoth = [&](const std::vector<fs::path>& parts) {
        // Nothing is under a final name while the row is written.
        for (const auto& p : parts) EXPECT_NE(p.parent_path(), dir.path()) << p;
        writeAll(parts[0], docx);
        writeAll(parts[1], "%PDF-1.7\n...\n%%EOF\n");
    };
    {
        BatchOutput out(dir.path());
        std::vector<std::string> got;
        // 300 rows share the base name Акт; every write returns the final names of its files.
        for (int i = 0; i < 300; ++i)
            for (const auto& f : out.write("Акт", {".docx", ".pdf"}, writeBoth)) got.push_back(f.filename().string());
        // The document and its PDF share a number; a taken name of either is passed over.
        EXPECT_EQ(got[0], "Акт (2).docx");
        EXPECT_EQ(got[1], "Акт (2).pdf");
        EXPECT_EQ(got[2], "Акт (4).docx");
        EXPECT_EQ(got[3], "Акт (4).pdf");
        EXPECT_EQ(got.back(), "Акт (302).pdf");
        // A row whose writer fails or leaves a cut file leaves nothing and says why.
        EXPECT_THROW(out.write("Сбой", {".docx"}, [](const auto&) { throw vx::Error("нет шаблона"); }), vx::Error);
        try {
            // Half of a docx is not whole, so the write fails with a reason instead of giving a
            // final name.
            out.write("Сбой", {".docx"},
                      [&](const auto& parts) { writeAll(parts[0], docx.substr(0, docx.size() / 2)); });
            ADD_FAILURE() << "a cut file was taken";
        } catch (const vx::Error& e) {
            EXPECT_NE(std::string(e.what()).find("файл записан не полностью"), std::string::npos) << e.what();
        }
    }
    // The BatchOutput object is gone by here, and the existing files are unchanged.
    EXPECT_EQ(readAll(dir.path() / "Акт.docx"), "old");
    EXPECT_EQ(readAll(dir.path() / "Акт (3).pdf"), "someone else's");
    size_t docs = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_EQ(n.find("Сбой"), std::string::npos) << n;
        EXPECT_NE(n[0], '.') << n;  // the work folder went with the object
        ++docs;
    }
    // 602 is 2 existing files plus 300 rows times 2. No Сбой file is present and no dot-named work
    // folder is left.
    EXPECT_EQ(docs, 602u);
}

TEST(BatchOutput, CutFilesAreToldFromWholeOnes) {
    TempDir dir("whole");
    const std::string docx = readAll(vxtest::fixture("edge.docx")), odt = readAll(vxtest::fixture("edge.odt")),
                      rtf = readAll(vxtest::fixture("edge.rtf")), doc = readAll(vxtest::fixture("edge.doc"));
    struct Case {
        const char* name;
        std::string bytes;
        bool whole;
    } cases[] = {
        {"a.docx", docx, true},
        {"b.odt", odt, true},
        {"c.rtf", rtf, true},
        {"d.doc", doc, true},
        {"e.pdf", "%PDF-1.4\n1 0 obj\n%%EOF\n", true},
        {"f.docx", docx.substr(0, docx.size() - 10), false},
        {"g.docx", docx.substr(0, 1024), false},
        {"h.odt", odt.substr(0, odt.size() - 30), false},  // its end record cut
        {"i.rtf", rtf.substr(0, rtf.size() / 2), false},
        {"j.doc", doc.substr(0, 4096 + 100), false},
        {"k.pdf", "%PDF-1.4\n1 0 obj\n", false},
        {"l.docx", "", false},
    };
    for (const auto& c : cases) {
        writeAll(dir.path() / c.name, c.bytes);
        // An empty reason means whole. The cases cover a file cut at its end, a file cut early,
        // and an empty file.
        EXPECT_EQ(incompleteReason(dir.path() / c.name).empty(), c.whole) << c.name;
    }
}

TEST(BatchFill, FullDiskFailsRowsInWordsAndKeepsOnlyWholeFiles) {
    for (const char* engine : {"native", "office"}) {
        SCOPED_TRACE(engine);
        // 96 KiB cannot hold 60 filled documents, so some rows must fail for lack of space.
        SmallDisk disk("96k");
        // GTEST_SKIP returns from the whole test, so neither engine runs without the mount.
        if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root and mount rights)";
        TempDir dir("full");
        std::string csv = "FIO,NUM\n";
        for (int i = 1; i <= 60; ++i) csv += "Сәтбаев " + std::to_string(i) + "," + std::to_string(i) + "\n";
        writeAll(dir.path() / "t.csv", csv);
        const fs::path out = disk.path() / "out";
        FillRun r = fill({"--engine", engine, "--rows", (dir.path() / "t.csv").string(),
                          vxtest::fixture("edge.docx").string(), out.string(), "--name", "{NUM}"});
        EXPECT_EQ(r.rc, 1) << r.err;
        // The disk error is told in words.
        EXPECT_NE(r.err.find("нет места на диске"), std::string::npos) << r.err;
        // No engine class names, no library's English error text and no hex codes may show.
        for (const char* internals : {"SfxBaseModel", "Error Area", "No space left", "0x"})
            EXPECT_EQ(r.err.find(internals), std::string::npos) << internals << "\n" << r.err;
        // What is listed is there and whole; nothing else is there.
        std::set<std::string> listed;
        for (const auto& l : lines(r.out)) listed.insert(fs::path(l).filename().string());
        EXPECT_FALSE(listed.empty());
        // The documents present must be exactly the ones listed on standard output. A leftover
        // hidden work entry would also show here and fail.
        EXPECT_EQ(names(out), listed);
        for (const auto& n : listed) EXPECT_EQ(incompleteReason(out / n), "") << n;
    }
}

TEST(BatchFill, SignalsStopBetweenRowsAndResumeWritesOnlyTheRest) {
    // Exit codes 143 and 130 are 128 plus the signal number for SIGTERM (15) and SIGINT (2).
    // SIGKILL cannot be handled, so no exit status is expected for it.
    struct Case {
        int sig;
        int rc;  // -1: killed, no status
    } cases[] = {{SIGTERM, 143}, {SIGINT, 130}, {SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        TempDir dir("signals");
        std::string csv = "FIO,NUM\n";
        const int rows = 40;
        for (int i = 1; i <= rows; ++i) csv += "Сәтбаев " + std::to_string(i) + "," + std::to_string(i) + "\n";
        writeAll(dir.path() / "t.csv", csv);
        const fs::path out = dir.path() / "out";
        const std::vector<std::string> args{
            "--engine",   "office", "--rows", (dir.path() / "t.csv").string(), vxtest::fixture("edge.docx").string(),
            out.string(), "--name", "{NUM}"};
        const fs::path io = dir.path() / "io";
        fs::create_directories(io);
        // Runs in the background so the test can send a signal part way through the rows.
        const pid_t pid = startFill(args, io);
        // Some rows written, then the signal.
        while (lines(readAll(io / "out")).size() < 5) {
            int st = 0;
            // WNOHANG returns 0 while the child still runs. If the child ends before 5 rows are
            // listed, the test fails with its stderr instead of looping forever.
            ASSERT_EQ(waitpid(pid, &st, WNOHANG), 0) << readAll(io / "err");
            usleep(20000);
        }
        // Sent once at least 5 files have been listed.
        kill(pid, c.sig);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string err = readAll(io / "err");
        if (c.rc < 0) {
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << err;
            EXPECT_EQ(WEXITSTATUS(status), c.rc) << err;
        }
        std::set<std::string> listed;
        for (const auto& l : lines(readAll(io / "out"))) listed.insert(fs::path(l).filename().string());
        const auto present = names(out);
        // Fewer than 40 files means the run did stop before the end.
        EXPECT_LT(present.size(), static_cast<size_t>(rows));
        for (const auto& n : present) {
            // Hidden work entries start with a dot and are allowed only after SIGKILL.
            if (n[0] == '.') {
                // Only a killed run leaves its hidden work behind.
                EXPECT_EQ(c.rc, -1) << n;
                continue;
            }
            EXPECT_EQ(incompleteReason(out / n), "") << n;
            // Listed the moment it was made (a killed run may miss the last one).
            if (c.rc >= 0) { EXPECT_TRUE(listed.count(n)) << n; }
        }
        // For handled signals, what is on disk equals what was listed, with nothing extra and
        // nothing missing.
        if (c.rc >= 0) { EXPECT_EQ(present, listed); }

        // args is const, so the lambda copies it, adds --resume, and returns the new list.
        FillRun again = fill([&] {
            auto a = args;
            a.push_back("--resume");
            return a;
        }());
        ASSERT_EQ(again.rc, 0) << again.err;
        const auto after = names(out);
        // Exactly 40 files, with no "(2)" name and no work entry left, even after a kill.
        EXPECT_EQ(after.size(), static_cast<size_t>(rows)) << again.err;  // no "(2)", no work left over
        for (int i = 1; i <= rows; ++i) EXPECT_TRUE(after.count(std::to_string(i) + ".docx")) << i;
        // No file printed by the resume run may have been listed by the first run.
        for (const auto& l : lines(again.out))
            EXPECT_FALSE(listed.count(fs::path(l).filename().string())) << l << " written twice";
    }
}

// The row loop both front ends share: the hook sees each good row before its
// files; a ragged row and the hook's failure are listed with their lines; a
// stop ends the run between rows; the working copy of the template goes with it.
TEST(BatchRun, HookFailuresAndAStopBetweenRows) {
    // Sets the message language and engine for this test only; both are restored at the end of the
    // scope.
    const vx::LangScope russian(vx::Lang::Rus);
    const EngineScope native(Engine::Native);
    TempDir dir("run");
    const fs::path tpl = dir.path() / "copy.docx";
    writeAll(tpl, readAll(vxtest::fixture("edge.docx")));
    const vx::csv::Table t = vx::csv::parse("FIO;CITY\nАнна;Алматы\nБолат\nВера;Астана\nГалым;Тараз\nДана;Орал\n");
    std::vector<std::string> seen, written;
    {
        // Every header column is used as a field; names come from the FIO column.
        BatchRun run(t, BatchRun::everyColumn(t.header), "{FIO}");
        run.writeFiles(dir.path() / "out", tpl.string(), vx::inwords::Lang::Ru, BatchFormat::Document, true);
        // The suffix shows up both in the name passed to onRow and in the file names.
        run.tidyName = [](const std::string& n) { return n + " — письмо"; };
        run.onRow = [&](const BatchRow& r) {
            seen.push_back(std::to_string(r.number) + " " + r.name + " " + r.values.at(1).value.value_or("?"));
            // The throw turns Вера's row into a Failed entry and leaves no file.
            if (r.name.starts_with("Вера")) throw vx::Error("не сохранён");
        };
        run.onWritten = [&](const std::vector<fs::path>& files) {
            for (const auto& f : files) written.push_back(f.filename().string());
        };
        int asked = 0;
        // Returns true from the fifth call on. By the expected results, Дана is never passed to
        // onRow, so the run stops between rows.
        run.stopRequested = [&] { return ++asked > 4; };
        run.run();
        EXPECT_TRUE(run.stopped());
        // Анна and Галым, one .docx each.
        EXPECT_EQ(run.written(), 2);
        EXPECT_EQ(run.failedRows(), 2);
        ASSERT_EQ(run.failures().size(), 2u);
        EXPECT_EQ(run.failures()[0].kind, BatchFailure::Kind::Ragged);
        // The ragged row is reported with its table line and its field counts.
        EXPECT_EQ(run.failures()[0].text, "Строка 3: полей 1, а в заголовке 2.");
        EXPECT_EQ(run.failures()[1].kind, BatchFailure::Kind::Failed);
        EXPECT_EQ(run.failures()[1].line, 4);
        EXPECT_EQ(run.failures()[1].text, "не сохранён");
        EXPECT_FALSE(run.failures()[1].stored);
        EXPECT_TRUE(fs::exists(tpl));  // in use while the run lasts
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1 Анна — письмо Алматы", "3 Вера — письмо Астана", "4 Галым — письмо Тараз"}));
    EXPECT_EQ(written, (std::vector<std::string>{"Анна — письмо.docx", "Галым — письмо.docx"}));
    // Once the run object is gone, the template copy it used is removed as well.
    EXPECT_FALSE(fs::exists(tpl));
}
