// The transliteration window over a real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/error.h"
#include "core/lang.h"
#include "data/firstrun/samples.h"
#include "dbtest.h"
#include "docgen/office.h"
#include "docgen/native/doctext.h"
#include "translit/frmtransliteration.h"

using namespace vx;
using translit::TFrmTransliteration;

namespace {

// Opens the window over the base fixture's data module. The Russian LangScope member is built
// before SetUp runs, so headers and messages are Russian.
class TranslitWindow : public vxtest::DataModuleTest {
protected:
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override {
        DataModuleTest::SetUp();
        w = std::make_unique<TFrmTransliteration>(nullptr, *dm_);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override {
        // The window was built over *dm_, so it is released before the base fixture's teardown
        // runs.
        w.reset();
        DataModuleTest::TearDown();
    }
    QString result() const { return w->rcTranslite->toPlainText(); }
    std::unique_ptr<TFrmTransliteration> w;
};

// A file that cannot be read gives a marker text instead of its bytes, so a comparison fails with
// a visible value.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

}  // namespace

// The list has one empty row before the table's rows, which run in id order, so the last row holds
// the highest id.
TEST_F(TranslitWindow, ListShowsTheTableAfterAnEmptyRow) {
    QTableWidget* l = w->ValueListEditor;
    const auto rows = std::get<std::int64_t>(vxtest::scalar(c(), "SELECT COUNT(*) FROM REF_ABC"));
    ASSERT_EQ(l->rowCount(), 1 + rows);
    EXPECT_EQ(l->item(0, 0), nullptr);
    EXPECT_EQ(l->item(1, 0)->text(), QStringLiteral("А"));
    EXPECT_EQ(l->item(1, 1)->text(), QStringLiteral("A"));
    EXPECT_EQ(l->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Написание (старое)"));
    EXPECT_EQ(l->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Написание (новое)"));
    // The last row is the last id.
    const int last = l->rowCount() - 1;
    EXPECT_EQ(
        l->item(last, 0)->text().toStdString(),
        std::get<std::string>(vxtest::scalar(c(), "SELECT FIRST 1 ORIGINAL_SPELLING FROM REF_ABC ORDER BY ID DESC")));
}

// cxButton4 converts to Latin and cxButton2 to Cyrillic. The source text is left untouched. The
// shown result loses leading and trailing blanks but keeps the blank line inside.
TEST_F(TranslitWindow, ButtonsConvertTheWholeTextByTheStoredTable) {
    w->rcOriginal->setPlainText(QStringLiteral("\n\n  Шал баяндама\n\nЯсауи  \n"));
    QTest::mouseClick(w->cxButton4, Qt::LeftButton);
    EXPECT_EQ(result(), QStringLiteral("Şal baıandama\n\nIasaui"));
    EXPECT_EQ(w->rcOriginal->toPlainText(), QStringLiteral("\n\n  Шал баяндама\n\nЯсауи  \n"));

    w->rcOriginal->setPlainText(QStringLiteral("Shal SHAL shal ıa"));
    QTest::mouseClick(w->cxButton2, Qt::LeftButton);
    EXPECT_EQ(result(), QStringLiteral("Шал СХАЛ шал я"));  // SH is no digraph

    // Each conversion reads the table: a row added now decides at once.
    vxtest::exec(c(), "INSERT INTO REF_ABC (ID, ORIGINAL_SPELLING, LAT_SOUND) VALUES (0, 'Ш', 'SH')");
    w->rcOriginal->setPlainText(QStringLiteral("Шал"));
    w->actGetTransliteLatExecute();
    EXPECT_EQ(result(), QStringLiteral("SHal"));

    // An empty source gives an empty result.
    w->rcOriginal->clear();
    w->actGetTransliteLatExecute();
    EXPECT_EQ(result(), QString());
}

TEST_F(TranslitWindow, CopyAndSaveGiveTheResultWithCrLfInUtf8) {
    w->rcOriginal->setPlainText(QStringLiteral("Өнер\nҰя"));
    w->actGetTransliteLatExecute();
    // Copy and save end every line, the last included, with CR LF, which the shown text lacks. The
    // bytes are UTF-8.
    const std::string expected = "Öner\r\nŪıa\r\n";
    w->actCopyTextExecute();
    EXPECT_EQ(ui_.clipboard, expected);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("қазақ.txt"));
    // ui_.fileAnswers queues answers for the file dialog. The save uses this one, and the next
    // save finds none, which acts as cancel.
    ui_.fileAnswers.push_back(file.toStdString());
    QTest::mouseClick(w->cxButton3, Qt::LeftButton);
    EXPECT_EQ(fileBytes(file), QByteArray::fromStdString(expected));  // no byte-order mark, letters kept

    // Cancelled: nothing written.
    QFile::remove(file);
    w->actSaveAsExecute();
    EXPECT_FALSE(QFile::exists(file));

    // A folder that does not exist: the error goes to the caller with the file's name.
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/x.txt"));
    ui_.fileAnswers.push_back(bad.toStdString());
    try {
        w->actSaveAsExecute();
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const vx::Error& e) {  // what a user action catches
        EXPECT_NE(std::string(e.what()).find(bad.toStdString()), std::string::npos) << e.what();
    }
}

// The document actions convert a copy of the corpus by the stored table and open the new file. A
// second conversion of the same input gets " (2)" instead of overwriting the first, and both files
// hold the same bytes.
TEST_F(TranslitWindow, DocumentButtonWritesANewFileBesideTheChosenOneAndOpensIt) {
    EXPECT_EQ(w->btnDocument->text(), QStringLiteral("Документ…"));
    ASSERT_EQ(w->btnDocument->menu(), w->mnuDocument);
    // The stored table decides, as for pasted text.
    vxtest::exec(c(), "UPDATE REF_ABC SET LAT_SOUND = 'Sch' WHERE ORIGINAL_SPELLING = 'Ш'");
    QTemporaryDir dir;
    const std::filesystem::path in = std::filesystem::path(dir.path().toStdString()) / "шарт.docx";
    std::filesystem::copy_file(std::filesystem::path(VX_TRANSLIT_CORPUS) / "corpus.docx", in);

    ui_.fileAnswers = {in.string(), in.string()};
    w->actDocumentLat->trigger();
    w->actDocumentLat->trigger();
    const auto first = in.parent_path() / "шарт (latin).docx", second = in.parent_path() / "шарт (latin) (2).docx";
    EXPECT_EQ(ui_.opened, (std::vector<std::string>{first.string(), second.string()}));
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages.front().text;
    std::string all;
    for (const auto& p :
         docgen::native::documentParagraphs(fileBytes(QString::fromStdString(first.string())).toStdString()))
        all += p + "\n";
    EXPECT_NE(all.find("Schymkent"), std::string::npos) << all;
    EXPECT_EQ(fileBytes(QString::fromStdString(first.string())), fileBytes(QString::fromStdString(second.string())));

    // Back to Cyrillic: " (кирилл)"; a cancelled dialog writes nothing.
    ui_.fileAnswers = {first.string(), ""};
    // An empty answer cancels, and convertDocument then returns an empty path. The folder holds
    // the input, two Latin copies and one Cyrillic copy: four entries.
    EXPECT_EQ(w->convertDocument(translit::Direction::ToCyrillic), in.parent_path() / "шарт (latin) (кирилл).docx");
    EXPECT_EQ(w->convertDocument(translit::Direction::ToCyrillic), std::filesystem::path());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(in.parent_path()), {}), 4);
}

// convertDocument puts the input's path before the message. After both languages the folder still
// holds only the input, and nothing was opened.
TEST_F(TranslitWindow, ABrokenDocumentIsReportedInTheUsersLanguageAndLeavesNoFile) {
    QTemporaryDir dir;
    const std::filesystem::path in = std::filesystem::path(dir.path().toStdString()) / "бүлінген.docx";
    std::ofstream(in, std::ios::binary) << "PK\x03\x04 broken";
    for (Lang lang : {Lang::Rus, Lang::Kaz}) {
        const LangScope scope(lang);
        ui_.fileAnswers = {in.string()};
        try {
            w->convertDocument(translit::Direction::ToLatin);
            ADD_FAILURE() << "no error";
        } catch (const vx::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      in.string() + (lang == Lang::Rus ? ": Файл повреждён: его части не читаются"
                                                       : ": Файл бүлінген: оның бөліктері оқылмайды"));
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(in.parent_path()), {}), 1);
    EXPECT_TRUE(ui_.opened.empty());
}

// A document is made from the sample "Доверенность (РУС)" template. SP_INSERT_DOC_FIELD creates
// its fields, and CITY is set to "Шымкент". showDocumentInLatin must then fill it, convert it and
// open the result with the native engine.
TEST_F(TranslitWindow, MainWindowViewInLatinFillsTheCurrentDocumentAndConvertsIt) {
    firstrun::loadSampleTemplates(c());
    QTemporaryDir tmp;
    dm_->FTemp = tmp.path().toStdString() + "/";
    const auto id = std::get<std::int64_t>(vxtest::scalar(c(), "SELECT NEXT VALUE FOR GEN_TBL_DOC FROM RDB$DATABASE"));
    vxtest::exec(c(),
                 "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER) SELECT :I, ID, 'Сенімхат', "
                 "CURRENT_TIMESTAMP, 0 FROM REF_DOC WHERE DOC_NAME = 'Доверенность (РУС)'",
                 {{"I", id}});
    vxtest::exec(c(), "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:I)", {{"I", id}});
    vxtest::exec(c(),
                 "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Шымкент' WHERE ID_DOC = :I AND ID_FIELD_REF IN "
                 "(SELECT ID FROM REF_FIELD WHERE FIELD_NAME = 'CITY')",
                 {{"I", id}});
    dm_->RST_DOC->open();
    dm_->RST_DOC->fetchAllRows();
    // RST_DOC must hold exactly this one row, so it is the current document that gets shown.
    ASSERT_EQ(dm_->RST_DOC->rowCount(), 1);

    const docgen::EngineScope nativeEngine(docgen::Engine::Native);  // it writes the file and hands it to the desktop
    translit::showDocumentInLatin(nullptr, *dm_);
    ASSERT_EQ(ui_.opened.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
    std::string all;
    for (const auto& p :
         docgen::native::documentParagraphs(fileBytes(QString::fromStdString(ui_.opened[0])).toStdString()))
        all += p + "\n";
    EXPECT_NE(all.find("Şymkent"), std::string::npos) << all;
    // The Russian template had every letter in the table: none is left.
    for (const char* lead : {"\xD0", "\xD1", "\xD2", "\xD3"}) EXPECT_EQ(all.find(lead), std::string::npos) << all;
    // The action must not leave an override cursor set when it returns.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
