// Templates read through the word processor: .doc files, and the native
// reader checked against the word processor on the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/lang.h"
#include "docgen/native/native.h"
#include "docgen/office.h"
#include "templates/templatecore.h"
#include "tplfixture.h"

using namespace vx;
using namespace vx::templates;
using vxtest::exec;

namespace {

// The sample .doc used by both tests below; its file name is also the key matched against the
// first column of fields.tsv.
const char* kDoc = "Заявление на ежегодный отпуск (РУС).doc";

// Each test runs with the Russian language and the word-processor engine; both scopes are members,
// so they take effect before the test body and are undone with the fixture.
class OfficeTemplates : public vxtest::TemplateTest {
protected:
    vx::LangScope russian_{vx::Lang::Rus};
    docgen::EngineScope officeEngine_{docgen::Engine::Office};
};

TEST_F(OfficeTemplates, ImportTakesDocThenDocxThenRtf) {
    // One file of each format under new names, so the expected template names and languages come
    // from these names and not from the samples' own.
    vxtest::Folder f;
    const std::string doc = vxtest::readFile(vxtest::samplesDir() / kDoc);
    std::filesystem::copy_file(vxtest::samplesDir() / kDoc, f / "Справка (каз).doc");
    std::filesystem::copy_file(vxtest::samplesDir() / "Доверенность (КАЗ).docx", f / "Справка КАЗ.docx");
    std::filesystem::copy_file(vxtest::samplesDir() / "Договор возмездного оказания услуг (РУС).rtf", f / "a.b.rtf");
    openOn(1);
    // Three files in, three templates back, and exactly one summary message for the whole folder.
    EXPECT_EQ(importFolder(dm(), f.str(), nullptr), 3);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Загружено шаблонов: 3. Не загружено: 0.");
    db::Transaction t(c(), db::tpbRead());
    db::Statement s(t, "SELECT DOC_NAME, DOC_LANG, DOC_TEXT, DOC_DATA FROM REF_DOC ORDER BY ID");
    s.execute();
    // Rows come in ID order; the first is the .doc, expected with its name minus the extension,
    // language 1, its bytes stored unchanged and a text containing EMPLOYEE.
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("DOC_NAME"), "Справка (каз)");
    EXPECT_EQ(s.getInt("DOC_LANG"), 1);
    EXPECT_EQ(s.getBytes("DOC_DATA").data, doc);
    EXPECT_NE(s.getString("DOC_TEXT").find("EMPLOYEE"), std::string::npos) << s.getString("DOC_TEXT");
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("DOC_NAME"), "Справка КАЗ");
    EXPECT_EQ(s.getInt("DOC_LANG"), 2);
    ASSERT_TRUE(s.fetch());
    // From "a.b.rtf" the expected name is "ab": the extension goes and so does the remaining dot.
    EXPECT_EQ(s.getString("DOC_NAME"), "ab");
}

TEST_F(OfficeTemplates, DetectionOnADocRegistersExactlyItsFields) {
    // The field dictionary is emptied first, so linkedFields reports only what this detection
    // registers.
    exec(c(), "DELETE FROM REF_FIELD");
    addTemplate(10, 1, "Заявление", 1, vxtest::readFile(vxtest::samplesDir() / kDoc));
    openOn(1, 10);
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    std::vector<std::string> expected;
    std::istringstream tsv(vxtest::readFile(vxtest::samplesDir() / "fields.tsv"));
    // fields.tsv is split on tabs; rows whose first column is this sample and that have at least
    // four columns give their fourth column as an expected field.
    for (std::string line; std::getline(tsv, line);) {
        std::vector<std::string> cols;
        std::istringstream r(line);
        for (std::string col; std::getline(r, col, '\t');) cols.push_back(col);
        if (cols.size() > 3 && cols[0] == kDoc) expected.push_back(cols[3]);
    }
    // Sorted to compare with linkedFields, which returns its names sorted.
    std::sort(expected.begin(), expected.end());
    // Without this, an empty expectation would let an empty result pass.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(linkedFields(10), expected);
    // Detection is expected to leave no working file in the temp folder and to show no message.
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
    EXPECT_TRUE(ui_.messages.empty());
}

// What the native reader takes from .docx/.rtf is what the word processor sees.
TEST_F(OfficeTemplates, NativeReadingMatchesTheWordProcessor) {
    // The test stops here when no word-processor instance can be created.
    auto app = docgen::CreateOfficeApp("Word.Application");
    ASSERT_TRUE(app);
    for (const auto& e : std::filesystem::directory_iterator(vxtest::samplesDir())) {
        const std::string ext = e.path().extension().string();
        if (ext != ".docx" && ext != ".rtf") continue;
        SCOPED_TRACE(e.path().filename().string());
        const std::string bytes = vxtest::readFile(e.path());
        std::vector<docgen::BookmarkInfo> read;
        // Both readers' bookmarks become "name<TAB>text" strings and are sorted before comparing,
        // so enumeration order does not matter.
        readBookmarks(dm(), temp_.str(), bytes, "x", read);
        std::vector<std::string> native, office;
        for (const auto& b : read) native.push_back(b.name + "\t" + b.text);
        docgen::Document doc = app->documents().add(e.path().string());
        docgen::Bookmarks marks = doc.bookmarks();
        // The word processor's bookmark collection is numbered from 1, hence 1 to count inclusive.
        for (int i = 1; i <= marks.count(); ++i)
            office.push_back(marks.item(i).name() + "\t" + marks.item(i).range().text());
        const std::string officeText = doc.range().text();
        // The whole-document text is taken before closing and later compared with the native
        // loader's text for the same bytes.
        doc.close();
        std::sort(native.begin(), native.end());
        std::sort(office.begin(), office.end());
        EXPECT_EQ(native, office);
        EXPECT_EQ(docgen::native::loadDocument(bytes)->text(), officeText);
    }
}

}  // namespace
