// Generating a document from the data module, with the native engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/uiservice.h"
#include "data/dm/dm.h"
#include "dbtest.h"
#include "docgen/native/native.h"
#include "docgen/office.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::data;
using db::Value;
using vxtest::exec;

namespace {

// Fixture holding one template built from the sample .docx, two fields linked to it and one
// document whose value rows exist with only PRINCIPAL filled, so each test can call the data
// module's generation directly.
class Generation : public vxtest::DataModuleTest {
protected:
    // Constructed with the fixture and destroyed with it, so whatever it selects covers SetUp and
    // the whole test body.
    docgen::EngineScope nativeEngine_{docgen::Engine::Native};
    void SetUp() override {
        DataModuleTest::SetUp();
        // The trailing empty component leaves a separator at the end, e.g. "<root>/tmp-gen.fdb/",
        // so fs::path(FTemp).parent_path() is the temporary folder itself, which the first test
        // compares the shown file's folder against.
        dm_->FTemp = (vxtest::testRoot() / ("tmp-" + db_->path.substr(db_->path.rfind('/') + 1)) / "").string();
        const std::string bytes = docgen::native::readFileBytes(fs::path(VX_SAMPLES_DIR) / "Доверенность (РУС).docx");
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (900, 'Доверенности')");
        exec(
            c(),
            "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, DOC_LANG) VALUES (900, 900, 'Доверенность', :D, 1)",
            {{"D", db::Bytes{bytes}}});
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, \"SORT\") VALUES (901, 'PRINCIPAL', 1)");
        // Stored in lower case while the template's bookmark is AGENT, so generation must match
        // Latin field names without regard to case.
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, \"SORT\") VALUES (902, 'agent', 2)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (901, 900, 901)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (902, 900, 902)");
        // The "../" and ':' in the name check that the shown file's name cannot climb out of the
        // temporary folder.
        exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (1, 900, :N)",
             {{"N", std::string("../Доверенность: Петрову")}});
        // Creates one value row per field linked to template 900, so both fields get rows for
        // document 1.
        exec(c(), "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(1)");
        exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Сейітқали Әлия' WHERE ID_FIELD_REF = 901");
    }
    // Bookmarks are numbered from 1 to bookmarkCount() inclusive; a repeated name keeps the text
    // of the later one.
    std::map<std::string, std::string> bookmarksOf(const std::string& file) {
        auto doc = docgen::native::loadDocument(docgen::native::readFileBytes(file));
        std::map<std::string, std::string> m;
        for (int i = 1; i <= doc->bookmarkCount(); ++i) m[doc->bookmarkName(i)] = doc->bookmarkText(i);
        return m;
    }
};

}  // namespace

TEST_F(Generation, ShowDocStoresWhatIsBeingTypedAndFillsEveryPlaceOfEachField) {
    dm_->RST_DOC->open();
    dm_->RST_DOC_FIELD->open();
    Dataset& edit = *dm_->RST_DOC_FIELD_EDIT;
    edit.open();
    ASSERT_TRUE(edit.locate("ID_FIELD_REF", std::int64_t{902}));
    // Left unposted so that ShowDoc has to post the pending edit itself, which the Browse state
    // checked next confirms.
    edit.setValue("FIELD_VALUE", std::string("Петров П.П."));  // still being typed

    dm_->ShowDoc();
    EXPECT_EQ(edit.state(), DataState::Browse);
    // On failure, prints the first message the UI service received, if any.
    ASSERT_EQ(ui_.opened.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
    const fs::path shown = ui_.opened[0];
    EXPECT_EQ(shown.parent_path(), fs::path(dm_->FTemp).parent_path());  // a name, never a path out of FTemp
    auto marks = bookmarksOf(shown.string());
    EXPECT_EQ(marks["PRINCIPAL"], "Сейітқали Әлия");
    // A second place of the same field, with the _1 suffix, must get the same value.
    EXPECT_EQ(marks["PRINCIPAL_1"], "Сейітқали Әлия");
    EXPECT_EQ(marks["AGENT"], "Петров П.П.");  // field "agent": Latin letters without case
    EXPECT_EQ(marks["AGENT_1"], "Петров П.П.");
    EXPECT_EQ(marks["CITY"], "CITY");  // no such field: the template's own text (the field's name) stays
    for (const auto& e : fs::directory_iterator(dm_->FTemp))
        EXPECT_NE(e.path().extension(), ".dot") << e.path();  // the working copy is gone

    dm_->ShowDoc();  // a second generation leaves the first document alone
    ASSERT_EQ(ui_.opened.size(), 2u);
    EXPECT_NE(ui_.opened[0], ui_.opened[1]);
    EXPECT_TRUE(fs::exists(ui_.opened[0]));
}

// With R_NAME set to 1 on every template, ShowDoc must neither open a file nor show a message.
TEST_F(Generation, SpreadsheetTemplatesProduceNothing) {
    exec(c(), "UPDATE REF_DOC SET R_NAME = 1");
    dm_->RST_DOC->open();
    dm_->RST_DOC_FIELD->open();
    dm_->ShowDoc();
    EXPECT_TRUE(ui_.opened.empty());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Generation, PreviewOpensTheTemplateUnfilled) {
    Dataset& v = *dm_->RST_REF_DOC_VIEW;
    // The view is narrowed to template 900 through its ID parameter before opening.
    v.setParamAlways("ID", std::int64_t{900});
    v.open();
    dm_->PrintPreview(&v, v.text("DOC_NAME"));
    ASSERT_EQ(ui_.opened.size(), 1u);
    EXPECT_EQ(bookmarksOf(ui_.opened[0])["PRINCIPAL"], "PRINCIPAL");  // a sample's bookmark shows its field's name
}
