// LibreOffice through UNO: one headless office shared by the whole executable.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/lang.h"
#include "core/uiservice.h"
#include "docgen/fill.h"
#include "docgen/filldoc.h"
#include "docgen/officestart.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "docgen/uno/uno_office.h"
#include "support.h"

using namespace vx::docgen;

namespace {

class Office : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setEngine(Engine::Office); }
    static void TearDownTestSuite() { shutdownOffices(); }

    static std::shared_ptr<OfficeApp> app() {
        auto a = CreateOfficeApp("Word.Application");
        if (!a) throw Error("no office");
        return a;
    }
    static std::map<std::string, std::string> nativeMarks(const std::filesystem::path& p) {
        return vxtest::bookmarkMap(
            Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(vxtest::readAll(p)))));
    }
};

TEST_F(Office, ReadsTheSameBookmarksAsTheNativeEngine) {
    auto a = app();
    EXPECT_EQ(a->backendName(), "office");
    auto reference = nativeMarks(vxtest::fixture("edge.docx"));
    for (const char* f : {"edge.docx", "edge.odt", "edge.rtf", "edge.doc"}) {
        SCOPED_TRACE(f);
        Document doc = a->documents().add(vxtest::fixture(f).string());
        EXPECT_EQ(vxtest::bookmarkMap(doc), reference);
        if (std::string_view(f) != "edge.doc") {
            EXPECT_EQ(doc.range().text(), Document(std::shared_ptr<native::NativeDocument>(
                                                       native::loadDocument(vxtest::readAll(vxtest::fixture(f)))))
                                              .range()
                                              .text());
        }
        doc.close();
    }
    a->quit();
}

TEST_F(Office, FillsEdgeCasesInEveryFormat) {
    vxtest::TempDir dir;
    auto a = app();
    for (const char* f : {"edge.docx", "edge.odt", "edge.rtf", "edge.doc"}) {
        SCOPED_TRACE(f);
        Document doc = a->documents().add(vxtest::fixture(f).string());
        FillBookmarks(doc, "FIO", "Сәтбаев Қ.");
        FillBookmarks(doc, "фио", "не должно попасть");
        FillBookmarks(doc, "SUM", "");
        FillBookmarks(doc, "ADDR", "Қонаев к-сі, 2");
        auto out = dir.path() / "out.odt";
        doc.saveAs(out);
        doc.close();
        auto marks = nativeMarks(out);
        EXPECT_EQ(marks["FIO"], "Сәтбаев Қ.");
        EXPECT_EQ(marks["FIO_2"], "Сәтбаев Қ.");
        EXPECT_EQ(marks["fio_copy"], "Сәтбаев Қ.");
        EXPECT_EQ(marks["FIOX"], "чужое");
        EXPECT_EQ(marks["ФИО_1"], "кириллица");
        EXPECT_EQ(marks["SUM"], "");
        EXPECT_EQ(marks["ADDR"], "Қонаев к-сі, 2");
    }
    a->quit();
}

TEST_F(Office, TouchingAndCollapsedBookmarksInAnyFieldOrder) {
    vxtest::TempDir dir;
    auto a = app();
    const std::vector<std::vector<std::pair<std::string, std::string>>> orders = {
        {{"CITY", "Астана"}, {"DATE", "2024"}, {"NUM", "77"}},
        {{"NUM", "77"}, {"DATE", "2024"}, {"CITY", "Астана"}},
        {{"DATE", "2024"}, {"CITY", "Астана"}, {"NUM", "77"}},
        {{"NUM", "77"}, {"CITY", "Астана"}, {"DATE", "2024"}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order[0].first);
        Document doc = a->documents().add(vxtest::fixture("edge.docx").string());
        for (const auto& [f, v] : order) FillBookmarks(doc, f, v);
        auto out = dir.path() / "touch.odt";
        doc.saveAs(out);
        doc.close();
        auto back = native::loadDocument(vxtest::readAll(out));
        EXPECT_NE(back->text().find("Город: Астана202477 год."), std::string::npos) << back->text();
        auto marks = nativeMarks(out);
        EXPECT_EQ(marks["CITY"], "Астана");
        EXPECT_EQ(marks["DATE"], "2024");
        EXPECT_EQ(marks["NUM"], "77");
    }
    a->quit();
}

TEST_F(Office, GenerationFromACyrillicFolderTwiceInARow) {
    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir("Шаблоны №1 с пробелом");
    std::string ftemp = (dir.path() / "Временные").string() + "/";
    std::string bytes = vxtest::readAll(vxtest::fixture("edge.docx"));
    OfficeSlots slots;
    for (int round = 0; round < 2; ++round) {
        FillTemplate(slots, ftemp, "Доверенность № 7", bytes, {{"FIO", "Ким"}, {"FIO", "Ким"}, {"CITY", {}}});
        ASSERT_NE(slots.FWord, nullptr);
        EXPECT_TRUE(slots.FWord->visible());
        // The natively filled copy the office opened is gone too.
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(ftemp)));
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.opened.empty());  // the office shows its own window
}

// Words come out the same whether the office walks the bookmarks (.doc) or
// opens what the native engine filled (.docx, .odt).
TEST_F(Office, WordsAreTheSameThroughTheOffice) {
    vxtest::TempDir dir;
    vxtest::TempDir temp;
    auto a = app();
    std::vector<FieldValue> values;
    for (const auto& [name, value] : vxtest::kWordsValues) values.push_back({name, value});
    for (const char* f : {"words.doc", "words.docx", "words.odt"})
        for (bool kazakh : {false, true}) {
            SCOPED_TRACE(std::string(f) + (kazakh ? " kk" : " ru"));
            ValueWords words{kazakh ? vx::inwords::Lang::Kk : vx::inwords::Lang::Ru, {}};
            Document doc = FillDocument(*a, temp.path().string(), "Шарт", vxtest::readAll(vxtest::fixture(f)), values,
                                        nullptr, &words);
            auto out = dir.path() / "words-out.odt";
            doc.saveAs(out);
            doc.close();
            EXPECT_EQ(nativeMarks(out), vxtest::wordsExpected(kazakh));
            EXPECT_TRUE(words.unreadable.empty());
        }
    a->quit();
}

// The office started ahead of the first use is the one that use connects to;
// the window hears Begin, End around a start; nothing stays behind at the end.
TEST_F(Office, StartedAheadIsUsedAndEndsWithTheProgram) {
    shutdownOffices();
    std::vector<OfficeStartPhase> heard;
    setOfficeStartListener([&](OfficeStartPhase p) {
        if (heard.empty() || heard.back() != p) heard.push_back(p);
    });
    // Office processes this program started and that still run.
    auto offices = [] {
        std::set<pid_t> out;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(e.path() / "stat");
            std::string stat;
            if (!std::getline(in, stat)) continue;
            auto close = stat.rfind(')');
            if (close == std::string::npos || stat.find("(soffice.bin)") == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state;
            pid_t ppid;
            rest >> state >> ppid;
            if (ppid == ::getpid() && state != 'Z') out.insert(std::stoi(e.path().filename().string()));
        }
        return out;
    };
    auto t0 = std::chrono::steady_clock::now();
    startOfficeAhead();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));  // it does not wait
    ASSERT_GT(uno::officePid(), 0);
    EXPECT_TRUE(heard.empty());  // nor tell the window
    for (int i = 0; i < 20; ++i) {
        startOfficeAhead();  // as the window's timer does
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(offices().size(), 1u);
    const pid_t ahead = uno::officePid();
    {
        auto a = app();
        EXPECT_EQ(offices(), std::set<pid_t>{uno::officePid()});  // the use connected to it, no second office
        Document d = a->documents().add(vxtest::fixture("edge.docx").string());
        EXPECT_EQ(vxtest::bookmarkMap(d)["CITY"], "Алматы");
        d.close();
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), OfficeStartPhase::Begin);
    EXPECT_EQ(heard.back(), OfficeStartPhase::End);
    // A later use of the running office tells the window nothing.
    heard.clear();
    app();
    EXPECT_TRUE(heard.empty());
    shutdownOffices();
    EXPECT_EQ(uno::officePid(), 0);
    EXPECT_TRUE(offices().empty());  // ended and reaped, not left running
    (void)ahead;

    // Started ahead and never used: the end of the program ends it too.
    startOfficeAhead();
    ASSERT_GT(uno::officePid(), 0);
    shutdownOffices();
    EXPECT_TRUE(offices().empty());
    setOfficeStartListener(nullptr);
}

// The office's menus speak the interface language; after a switch an office
// holding a document the user has open keeps it, an empty one is restarted.
TEST_F(Office, MenusSpeakTheInterfaceLanguageAndFollowASwitch) {
    std::optional<vx::LangScope> lang;
    auto saveLabel = [] {
        std::string l = uno::officeCommandLabel(".uno:Save");
        std::erase(l, '~');
        return l;
    };
    shutdownOffices();
    lang.emplace(vx::Lang::Kaz);
    EXPECT_EQ(saveLabel(), "Сақтау");
    const pid_t kazakh = uno::officePid();
    {
        auto a = app();
        Document d = a->documents().add(vxtest::fixture("edge.docx").string());
        lang.emplace(vx::Lang::Rus);
        // A document still open in it: the office is not touched.
        EXPECT_EQ(saveLabel(), "Сақтау");
        EXPECT_EQ(uno::officePid(), kazakh);
        d.close();
    }
    EXPECT_EQ(saveLabel(), "Сохранить");
    EXPECT_NE(uno::officePid(), kazakh);
    shutdownOffices();
}

TEST_F(Office, NonDocumentsAreErrorsNotEmptyDocuments) {
    vxtest::TempDir dir;
    auto noise = dir.path() / "шум.dot";
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 251);
    vxtest::writeAll(noise, bytes);
    auto a = app();
    EXPECT_THROW(a->documents().add(noise.string()), Error);
    EXPECT_THROW(a->documents().add((dir.path() / "нет.dot").string()), Error);
}

TEST_F(Office, LoneSurrogatesDoNotKillTheBridge) {
    auto a = app();
    Document doc = a->documents().add(vxtest::fixture("edge.odt").string());
    FillBookmarks(doc, "FIO", "a\xED\xA0\x80z");  // an encoded lone surrogate
    EXPECT_EQ(vxtest::bookmarkMap(doc)["FIO"], "a\uFFFDz");
    FillBookmarks(doc, "CITY", "жив");
    EXPECT_EQ(vxtest::bookmarkMap(doc)["CITY"], "жив");
    doc.close();
}

TEST_F(Office, KilledOfficeIsAnErrorThenTheNextGenerationWorks) {
    auto a = app();
    Document doc = a->documents().add(vxtest::fixture("edge.docx").string());
    pid_t pid = uno::officePid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGKILL);
    try {
        FillBookmarks(doc, "FIO", "x");
        ADD_FAILURE() << "filled in a dead office";
    } catch (const Error& e) {
        // What happened in the user's words, the bridge's own text only as a detail.
        std::string what = e.what();
        EXPECT_EQ(what.rfind("LibreOffice прекратил работу. Повторите действие: он будет запущен заново.\n"
                             "Подробности: ",
                             0),
                  0u)
            << what;
    }
    a.reset();

    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir;
    OfficeSlots slots;
    EXPECT_NO_THROW(
        FillTemplate(slots, dir.str(), "после", vxtest::readAll(vxtest::fixture("edge.rtf")), {{"FIO", "y"}}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(uno::officePid(), pid);
}

// Text copied from a word processor carries 0x0B, 0x1E, 0x1F; the editor gives CR LF.
TEST_F(Office, ControlCharactersAndLineBreaksFollowTheNativeRule) {
    vxtest::TempDir dir;
    auto a = app();
    for (const char* f : {"edge.docx", "edge.odt", "edge.doc"}) {
        SCOPED_TRACE(f);
        Document doc = a->documents().add(vxtest::fixture(f).string());
        FillBookmarks(doc, "FIO", "Иван\x0bов");
        FillBookmarks(doc, "ADDR",
                      "\x01"
                      "a\r\nb\x1e"
                      "c\x1f\n");
        auto marks = vxtest::bookmarkMap(doc);
        EXPECT_EQ(marks["FIO"], "Иван\nов");
        EXPECT_EQ(marks["FIO_2"], "Иван\nов");
        EXPECT_EQ(marks["fio_copy"], "Иван\nов");
        EXPECT_EQ(marks["ADDR"], "a\nb\u2011c\n");
        EXPECT_EQ(doc.range().text().rfind("Доверитель: Иван\nов, копия: Иван\nов.\n", 0), 0u) << doc.range().text();
        auto out = dir.path() / "out.odt";
        doc.saveAs(out);
        doc.close();
        // Line breaks inside the paragraph, inside the bookmark.
        std::string xml = native::ZipArchive::read(vxtest::readAll(out)).data("content.xml");
        EXPECT_NE(xml.find("Доверитель: <text:bookmark-start text:name=\"FIO\"/>Иван<text:line-break/>ов"
                           "<text:bookmark-end text:name=\"FIO\"/>, копия: "),
                  std::string::npos)
            << xml;
        // A line ending in a typed break is not stretched across a justified paragraph.
        std::string settings = native::ZipArchive::read(vxtest::readAll(out)).data("settings.xml");
        EXPECT_NE(settings.find("\"DoNotJustifyLinesWithManualBreak\" config:type=\"boolean\">true<"),
                  std::string::npos);
    }
    a->quit();
}

// The native engine's checks run before a file reaches the office, and the
// office reports what the native engine reports.
TEST_F(Office, RefusesWhatTheNativeEngineRefuses) {
    vxtest::TempDir dir;
    auto a = app();
    auto empty = dir.path() / "пусто.dot";
    vxtest::writeAll(empty, "");
    auto bomb = dir.path() / "bomb.docx";
    native::ZipArchive z = native::ZipArchive::read(vxtest::readAll(vxtest::fixture("plain.docx")));
    z.replace("word/document.xml", std::string(80u << 20, ' '));
    vxtest::writeAll(bomb, z.serialize());
    struct Case {
        std::filesystem::path file;
        const char* says;
    };
    for (const Case& c : {Case{empty, "Файл шаблона пуст"}, Case{bomb, "распакованный размер превышает допустимый"}}) {
        SCOPED_TRACE(c.file.filename().string());
        try {
            a->documents().add(c.file.string());
            ADD_FAILURE() << "opened";
        } catch (const Error& e) { EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what(); }
    }
    // An output folder that does not exist is an error; the office would create it.
    Document doc = a->documents().add(vxtest::fixture("edge.docx").string());
    try {
        doc.saveAs(dir.path() / "нет" / "x.docx");
        ADD_FAILURE() << "saved";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Не удалось записать файл: папка не существует.\nПодробности: ", 0), 0u)
            << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "нет"));
    // A write the office refuses: the user reads what failed, the office's text is the detail.
    std::filesystem::create_directory(dir.path() / "папка.docx");
    try {
        doc.saveAs(dir.path() / "папка.docx");
        ADD_FAILURE() << "saved over a folder";
    } catch (const Error& e) {
        std::string what = e.what();
        EXPECT_EQ(what.rfind("Не удалось записать файл.\nПодробности: ", 0), 0u) << what;
        EXPECT_GT(what.size(), std::string("Не удалось записать файл.\nПодробности: ").size());
    }
    doc.close();
}

TEST_F(Office, LoadDocTextOfADocGoesThroughTheOffice) {
    OfficeSlots slots;
    std::string text = LoadDocText(slots, vxtest::fixture("edge.doc").string());
    EXPECT_EQ(text.rfind("Доверитель: Иванов, копия: Иванов.\n", 0), 0u) << text;
    ASSERT_NE(slots.FWord, nullptr);
}

}  // namespace

namespace {

// The shipped samples, including the .doc and .rtf that LibreOffice wrote:
// the office and the native reader must see the same bookmarks.
TEST_F(Office, SamplesReadAlikeInBothEngines) {
    auto a = app();
    std::filesystem::path samples =
        std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / ".." / ".." / "data" / "firstrun" / "samples";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(samples)) {
        if (!e.is_regular_file() || e.path().extension() == ".tsv") continue;
        SCOPED_TRACE(e.path().filename().string());
        Document doc = a->documents().add(e.path().string());
        auto office = vxtest::bookmarkMap(doc);
        doc.close();
        EXPECT_GE(office.size(), 6u);
        EXPECT_LE(office.size(), 20u);
        if (e.path().extension() != ".doc") { EXPECT_EQ(nativeMarks(e.path()), office); }
        ++files;
    }
    EXPECT_GE(files, 8);
}

}  // namespace

namespace {

// Offices started with a profile under `folder` (the tool puts it in TMPDIR).
std::vector<pid_t> officesUnder(const std::filesystem::path& folder) {
    std::vector<pid_t> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmd = vxtest::readAll(e.path() / "cmdline");
        if (cmd.find("soffice.bin") != std::string::npos && cmd.find(folder.string()) != std::string::npos)
            out.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    return out;
}

// A display for an office that is not headless: the session's own, or a private Xvfb.
class Display {
public:
    Display() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            name_ = d;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[16] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        close(fds[0]);
        if (n > 0) name_ = ":" + std::string(buf, static_cast<size_t>(n)).substr(0, std::string(buf).find('\n'));
    }
    ~Display() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = 0;
};

// The command-line tool killed while the office holds its hidden document:
// nothing of that office may stay behind.
TEST(OfficeProcess, KilledCommandLeavesNoOfficeBehind) {
    Display display;
    if (display.name().empty()) GTEST_SKIP() << "no display and no Xvfb";
    vxtest::TempDir tmp("vornexdoc-killed");
    // More text than a pipe holds: the tool blocks writing it, office and document open.
    std::string rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 8000; ++i) rtf += "line of text that fills the pipe\\par\n";
    rtf += "}";
    auto file = tmp.path() / "big.rtf";
    vxtest::writeAll(file, rtf);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t tool = fork();
    if (tool == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("TMPDIR", tmp.path().c_str(), 1);
        setenv("DISPLAY", display.name().c_str(), 1);
        unsetenv("VORNEXDOC_OFFICE_HEADLESS");
        execl(VX_FILL, VX_FILL, "--engine", "office", "--text", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    int waiting = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        ioctl(out[0], FIONREAD, &waiting);
        if (waiting >= 65536 || waitpid(tool, nullptr, WNOHANG) == tool) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_GE(waiting, 65536) << "the tool did not get to writing the text";
    ASSERT_FALSE(officesUnder(tmp.path()).empty());

    kill(tool, SIGKILL);
    waitpid(tool, nullptr, 0);
    close(out[0]);
    // The office and its profile go a moment later.
    auto profiles = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            n += e.path().filename().string().rfind("vornexdoc-office-", 0) == 0;
        return n;
    };
    std::vector<pid_t> left;
    for (int i = 0; i < 150; ++i) {
        left = officesUnder(tmp.path());
        if (left.empty() && profiles() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (pid_t p : left) kill(p, SIGKILL);  // do not leave it to the next test either
    EXPECT_TRUE(left.empty()) << "soffice.bin still running";
    EXPECT_EQ(profiles(), 0) << "its profile is still in the temporary folder";
}

}  // namespace
