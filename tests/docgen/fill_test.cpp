// Filling rules and the generation road with the native engine (this test
// executable runs with VORNEXDOC_ENGINE=native).
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/lang.h"
#include "core/uiservice.h"
#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "support.h"

using namespace vx::docgen;

namespace {

// This executable tests the native engine whatever is installed.
class NativeEngine : public ::testing::Environment {
public:
    void SetUp() override { setEngine(Engine::Native); }
};
const auto* const kNativeEngine = ::testing::AddGlobalTestEnvironment(new NativeEngine);

// The cases show the rule: the part of the bookmark name before its first "_" must equal the
// field, with only ASCII letters compared without case. So "FIO_1_2" matches "FIO", "DOG_NUM_1"
// matches "DOG" but not "DOG_NUM", and "Fio" matches "fIO", while "ФИО" does not match "фио" and
// "Ä" does not match "ä". Names starting with "_" and the empty name match nothing.
TEST(BookmarkMatchesField, Cases) {
    struct Case {
        const char* bookmark;
        const char* field;
        bool match;
    };
    const Case cases[] = {
        {"FIO", "FIO", true},
        {"FIO_2", "FIO", true},
        {"fio_copy", "FIO", true},
        {"fio_header", "FIO", true},
        {"FIO_1_2", "FIO", true},
        {"FIOX", "FIO", false},
        {"FIO1", "FIO", false},
        {"FI", "FIO", false},
        {"_FIO", "FIO", false},
        {"ФИО_1", "фио", false},
        {"ФИО_1", "ФИО", true},
        {"ФИО", "фио", false},
        {"Fio", "fIO", true},
        {"DOG_NUM_1", "DOG", true},
        {"DOG_NUM_1", "DOG_NUM", false},
        {"Қала", "Қала", true},
        {"Қала_2", "қала", false},
        {"", "", false},
        // Hidden bookmarks (_GoBack, _Toc..., _Ref...) designate no field, not even an unnamed one.
        {"_x", "", false},
        {"_GoBack", "", false},
        {"Ä", "ä", false},
    };
    // Streaming both names tells which case failed, since the loop body is shared.
    for (const auto& c : cases)
        EXPECT_EQ(BookmarkMatchesField(c.bookmark, c.field), c.match) << c.bookmark << " / " << c.field;
}

// The cases show separators and control characters turned into "_", doubled dots collapsed ("a..b"
// gives "a.b"), trailing dots and spaces dropped, a reserved device name prefixed with "_", and an
// empty or dots-only result replaced by "document".
TEST(SafeFileName, NeverAPathAlwaysAName) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Доверенность № 5", "Доверенность № 5"},
        {"../../etc/passwd", "_._etc_passwd"},
        {"..", "document"},
        {"", "document"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"x\ny\tz\x01", "x_y_z_"},
        {"name. ", "name"},
        {"CON", "_CON"},
        {"a..b", "a.b"},
    };
    for (const auto& c : cases) EXPECT_EQ(safeFileName(c.in), c.out) << c.in;
    std::string longName;
    // Each "ж" is two bytes in UTF-8, so 150 of them give 300 bytes, above the 200-byte limit
    // checked next.
    for (int i = 0; i < 150; ++i) longName += "ж";  // 300 bytes
    std::string cut = safeFileName(longName);
    EXPECT_LE(cut.size(), 200u);
    // An odd size would mean the cut fell between the two bytes of one letter.
    EXPECT_EQ(cut.size() % 2, 0u);  // cut between letters, not inside one
}

TEST(SafeTempPath, StaysInsideTheFolderAndCreatesIt) {
    vxtest::TempDir dir;
    // Both folder levels are missing, and the trailing "/" makes parent_path() of the folder
    // return the folder itself, which is what the file's parent is compared with.
    std::string folder = (dir.path() / "нет" / "ещё").string() + "/";
    for (const char* name : {"../../x", "/etc/passwd", "..\\..\\y", "a/../../z"}) {
        // Each name tries to climb out or to be absolute; the result must still sit directly in
        // the folder with the requested extension.
        std::filesystem::path p = safeTempPath(folder, name, ".dot");
        EXPECT_EQ(p.parent_path(), std::filesystem::path(folder).parent_path()) << name;
        EXPECT_EQ(p.extension(), ".dot");
    }
    // The missing folders exist only because safeTempPath created them.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(CheckTemplateFile, MissingFileRaisesTheFixedText) {
    vxtest::TempDir dir;
    EXPECT_TRUE(CheckTemplateFile(vxtest::fixture("edge.docx").string()));
    // A missing file, an empty path and a directory all raise the same fixed text.
    for (std::string p : {(dir.path() / "нет.dot").string(), std::string(), dir.path().string()}) {
        try {
            CheckTemplateFile(p);
            // FAIL() returns from the test, so it is reached only when no exception was thrown.
            FAIL() << p;
        } catch (const Error& e) { EXPECT_STREQ(e.what(), "Не найден файл шаблона!"); }
    }
}

// The engine shows no box: the window that asked tells the user, once.
TEST(CreateOfficeApp, FailureIsAnErrorWithTheFixedText) {
    // While the scope lives, ScriptedUi records messages and opened files instead of showing them,
    // so the test can check that nothing reached the user.
    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    // Under the native engine neither program id yields an object, and each failure must be an
    // Error carrying the id.
    for (const std::string progId :
         {"Nothing.Application", "Excel.Application"}) {  // no spreadsheet without the office
        try {
            CreateOfficeApp(progId);
            ADD_FAILURE() << progId;
        } catch (const Error& e) { EXPECT_EQ(e.what(), "Ошибка создания объекта " + progId); }
    }
    EXPECT_TRUE(ui.messages.empty());
    // The environment set Engine::Native, so "Word.Application" is served by the native backend.
    auto word = CreateOfficeApp("Word.Application");
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->backendName(), "native");
}

TEST(FillTemplate, NativeGenerationShowsAFilledCopyAndRemovesTheTemporaryFile) {
    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir;
    // The trailing "/" marks a folder, and it does not exist yet.
    std::string ftemp = (dir.path() / "Временные файлы").string() + "/";  // missing: must be created
    std::string bytes = vxtest::readAll(vxtest::fixture("edge.docx"));
    OfficeSlots slots;
    // CITY has no value and must end as empty bookmark text; FIO is given twice.
    std::vector<FieldValue> values = {{"FIO", "Әлиев Б."}, {"CITY", std::nullopt}, {"FIO", "Әлиев Б."}};
    // The same document name twice must still give two shown files, since the first may still be
    // open.
    for (int round = 0; round < 2; ++round) FillTemplate(slots, ftemp, "Доверенность/../№ 1", bytes, values);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ui.opened.size(), 2u);
    EXPECT_NE(ui.opened[0], ui.opened[1]);  // the first one may still be open
    for (const auto& shown : ui.opened) {
        std::filesystem::path p(shown);
        EXPECT_EQ(p.parent_path(), std::filesystem::path(ftemp).parent_path());
        EXPECT_EQ(p.extension(), ".docx");
        OfficeSlots readBack;
        auto app = CreateOfficeApp("Word.Application");
        // FIO_2 receives FIO's value through the suffix rule tested above.
        auto marks = vxtest::bookmarkMap(app->documents().add(shown));
        EXPECT_EQ(marks["FIO_2"], "Әлиев Б.");
        EXPECT_EQ(marks["CITY"], "");
    }
    // The temporary template copy, named from the same raw name, must be gone after both rounds.
    EXPECT_FALSE(std::filesystem::exists(safeTempPath(ftemp, "Доверенность/../№ 1", ".dot")));
}

TEST(FillTemplate, NoWordProcessorIsOneErrorAndNothingOpens) {
    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir;
    // EngineScope switches to the office engine for this test only, and the variable then points
    // the office program at a missing path.
    const EngineScope office(Engine::Office);
    setenv("VORNEXDOC_OFFICE_PROGRAM", "/nonexistent/program", 1);
    OfficeSlots slots;
    std::string error;
    try {
        FillTemplate(slots, dir.str(), "Договор", vxtest::readAll(vxtest::fixture("edge.docx")), {{"FIO", "x"}});
    } catch (const Error& e) { error = e.what(); }
    // The override is removed before the checks so later tests in this executable start the office
    // normally.
    unsetenv("VORNEXDOC_OFFICE_PROGRAM");
    EXPECT_EQ(error, "Не удалось открыть Word и создать среду для создания документа!");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.opened.empty());
    // After the failure no word processor handle stays in the slots.
    EXPECT_FALSE(slots.FWord);
}

TEST(LoadDocText, ReadsNativelyAndRefusesMissingFiles) {
    OfficeSlots slots;
    EXPECT_EQ(LoadDocText(slots, vxtest::fixture("plain.docx").string()), "Шаблон без закладок.\nВторая строка.");
    // Reading .docx text does not start a word processor, so FWord stays null.
    EXPECT_EQ(slots.FWord, nullptr);  // no word processor needed for .docx
    EXPECT_THROW(LoadDocText(slots, "/nonexistent/x.docx"), Error);
    EXPECT_THROW(OpenTemplate(slots, "/nonexistent/x.dot"), Error);
}

TEST(PreviewTemplate, OpensTheTemplateUnfilled) {
    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir;
    OfficeSlots slots;
    PreviewTemplate(slots, dir.str(), "Образец", vxtest::readAll(vxtest::fixture("edge.odt")));
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(ui.opened[0]).extension(), ".odt");

    // rfind with position 0 returns 0 only when the text begins with the given prefix.
    EXPECT_EQ(LoadDocText(slots, ui.opened[0]).rfind("Доверитель: Иванов", 0), 0u);
}

}  // namespace

// ---------------------------------------------------------------- words

TEST(Words, PlacesTakeTheFieldInWordsInBothLanguagesAndEveryFormat) {
    // Three formats times two languages give six runs.
    for (const char* f : {"words.docx", "words.odt", "words.rtf"})
        for (bool kazakh : {false, true}) {
            SCOPED_TRACE(std::string(f) + (kazakh ? " kk" : " ru"));
            const std::string bytes = vxtest::readAll(vxtest::fixture(f));
            // The engine's one-pass fill and the automation object's walk.
            ValueWords w1{kazakh ? vx::inwords::Lang::Kk : vx::inwords::Lang::Ru, {}};
            // quick is filled in one pass by fillField and walked through FillBookmarks; both must
            // give the same bookmark map, so the two routes cannot drift apart.
            std::shared_ptr<native::NativeDocument> quick = native::loadDocument(bytes);
            for (const auto& [name, value] : vxtest::kWordsValues) quick->fillField(name, value, &w1);
            ValueWords w2{w1.lang, {}};
            Document walked(std::shared_ptr<native::NativeDocument>(native::loadDocument(bytes)));
            for (const auto& [name, value] : vxtest::kWordsValues) FillBookmarks(walked, name, value, &w2);
            const auto expected = vxtest::wordsExpected(kazakh);
            EXPECT_EQ(vxtest::bookmarkMap(Document(quick)), expected);
            EXPECT_EQ(vxtest::bookmarkMap(walked), expected);
            // An empty list means every value was read as a number or date.
            EXPECT_TRUE(w1.unreadable.empty());
            EXPECT_TRUE(w2.unreadable.empty());
        }
}

TEST(Words, UnreadableValueKeepsTheTypedTextAndNamesTheFieldOnce) {
    const std::string bytes = vxtest::readAll(vxtest::fixture("words.docx"));
    std::shared_ptr<native::NativeDocument> d = native::loadDocument(bytes);
    ValueWords w;
    // "сто тысяч" is not a number and 31.02 is no date, so each goes as typed into every bookmark
    // derived from its field.
    d->fillField("SUM", "сто тысяч", &w);
    d->fillField("D", "31.02.2026", &w);
    // An empty value is not reported, and the repeated SUM is listed only once, in order of first
    // report.
    d->fillField("NUM", "", &w);  // nothing typed: nothing to tell
    d->fillField("SUM", "сто тысяч", &w);
    auto marks = vxtest::bookmarkMap(Document(d));
    for (const char* m : {"SUM", "SUM_1", "SUM_WORDS", "SUM_MONEY", "sum_money2"})
        EXPECT_EQ(marks[m], "сто тысяч") << m;
    for (const char* m : {"D", "D_DATE", "D_date2"}) EXPECT_EQ(marks[m], "31.02.2026") << m;
    EXPECT_EQ(marks["NUM_Words"], "");
    EXPECT_EQ(w.unreadable, (std::vector<std::string>{"SUM", "D"}));
    {
        // LangScope sets the interface language that unreadableMessage uses, and it is restored
        // when the block ends.
        const vx::LangScope russian(vx::Lang::Rus);
        EXPECT_EQ(unreadableMessage(w.unreadable),
                  "Значения этих полей не прочитаны как число или дата (дд.мм.гггг) и вставлены как введены: SUM, D");
    }
    const vx::LangScope kazakh(vx::Lang::Kaz);
    EXPECT_EQ(unreadableMessage(w.unreadable),
              "Мына өрістердің мәндері сан немесе күн (кк.аа.жжжж) ретінде оқылмады "
              "және енгізілгендей қойылды: SUM, D");
    // No unreadable fields give an empty message, so there is nothing to show.
    EXPECT_EQ(unreadableMessage({}), "");
}

TEST(Words, GenerationWritesTheTemplatesLanguage) {
    vx::ScriptedUi ui;
    vx::UiScope scope(ui);
    vxtest::TempDir dir;
    OfficeSlots slots;
    std::vector<FieldValue> values;
    for (const auto& [name, value] : vxtest::kWordsValues) values.push_back({name, value});
    // Adding NUM last replaces the numeric NUM with words, so it is kept as typed and is the only
    // field reported.
    values.push_back({"NUM", "двадцать"});
    ValueWords words{vx::inwords::Lang::Kk, {}};
    FillTemplate(slots, dir.str(), "Шарт", vxtest::readAll(vxtest::fixture("words.odt")), values, &words);
    ASSERT_EQ(ui.opened.size(), 1u);
    auto marks = vxtest::bookmarkMap(CreateOfficeApp("Word.Application")->documents().add(ui.opened[0]));
    // The template's own language, Kazakh here, decides how the amount is written out in words.
    EXPECT_EQ(marks["SUM_MONEY"], "бір миллион екі жүз елу мың теңге 50 тиын");
    EXPECT_EQ(marks["NUM_Words"], "двадцать");
    EXPECT_EQ(words.unreadable, std::vector<std::string>{"NUM"});
}
