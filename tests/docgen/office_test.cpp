// LibreOffice through UNO: one headless office shared by the whole executable.
#include <gtest/gtest.h>

#include <signal.h>

#include "core/uiservice.h"
#include "docgen/fill.h"
#include "docgen/native/native.h"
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
            EXPECT_EQ(doc.range().text(), Document(std::shared_ptr<native::NativeDocument>(native::loadDocument(
                                                       vxtest::readAll(vxtest::fixture(f)))))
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
        ASSERT_TRUE(FillTemplate(slots, ftemp, "Доверенность № 7", bytes, {{"FIO", "Ким"}, {"FIO", "Ким"}, {"CITY", {}}}));
        ASSERT_NE(slots.FWord, nullptr);
        EXPECT_TRUE(slots.FWord->visible());
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(ftemp) / "Доверенность № 7.dot"));
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.opened.empty());  // the office shows its own window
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
    EXPECT_THROW(FillBookmarks(doc, "FIO", "x"), Error);
    a.reset();

    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir;
    OfficeSlots slots;
    EXPECT_TRUE(FillTemplate(slots, dir.str(), "после", vxtest::readAll(vxtest::fixture("edge.rtf")), {{"FIO", "y"}}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_NE(uno::officePid(), pid);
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
    std::filesystem::path samples = std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / ".." / ".." / "data" / "firstrun" / "samples";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(samples)) {
        if (!e.is_regular_file() || e.path().extension() == ".tsv") continue;
        SCOPED_TRACE(e.path().filename().string());
        Document doc = a->documents().add(e.path().string());
        auto office = vxtest::bookmarkMap(doc);
        doc.close();
        EXPECT_GE(office.size(), 6u);
        EXPECT_LE(office.size(), 20u);
        if (e.path().extension() != ".doc") {
            EXPECT_EQ(nativeMarks(e.path()), office);
        }
        ++files;
    }
    EXPECT_GE(files, 8);
}

}  // namespace
