// Documents made from a CSV table in the application: the preview, the stored
// documents with their values, Cancel half way, files beside, and one document as PDF.
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "docgen/fill.h"
#include "docgen/office.h"
#include "documents/frmbatchdoc.h"
#include "docfixture.h"

using namespace vx;
using namespace vx::docs;
using vxtest::exec;
using vxtest::scalar;
using vxtest::testRoot;
namespace fs = std::filesystem;

namespace {

// Name of the sample Russian power-of-attorney template that loadSampleTemplates puts in the
// database.
const char* kRus = "Доверенность (РУС)";

struct Row {
    std::string principal, agent, city, powers;
};

// Row i carries i in every name. AGENT contains a comma, POWERS a quote and a newline, and cities
// alternate, with odd i giving Өскемен.
std::vector<Row> rows(int n) {
    std::vector<Row> v;
    for (int i = 1; i <= n; ++i) {
        const std::string k = std::to_string(i);
        v.push_back({"Сәтбаев Қаныш " + k, "Петров, Пётр " + k, i % 2 ? "Өскемен" : "Алматы",
                     "представлять \"мои\" интересы,\nполучать документы " + k});
    }
    return v;
}

// Wraps in quotes and doubles inner quotes, CSV style: представлять "мои" becomes "представлять
// ""мои""".
std::string quoted(const std::string& v) {
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

class BatchDocs : public vxtest::DocTest {
protected:
    // Adds folder 77 and writes the table with CRLF line ends. The header has a lowercase "agent"
    // and a Примечание column that matches no template field. CITY is the only column written
    // unquoted.
    void SetUp() override {
        DocTest::SetUp();
        exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (77, 'Отдел кадров')");
        table_ = testRoot() / "люди.csv";
        std::ofstream out(table_, std::ios::binary);
        out << "PRINCIPAL;agent;CITY;POWERS;Примечание\r\n";
        for (const auto& r : data_)
            out << quoted(r.principal) << ';' << quoted(r.agent) << ';' << r.city << ';' << quoted(r.powers)
                << ";—\r\n";
    }
    // The window, ready to run: template, table, folder 77, and a name pattern giving "<PRINCIPAL>
    // — доверенность" for each row.
    std::unique_ptr<TFrmBatchDoc> ready() {
        auto w = std::make_unique<TFrmBatchDoc>(nullptr, dm());
        w->setTemplate(templateId(kRus), kRus);
        w->setTable(table_.string());
        w->setFolder(77, "Отдел кадров");
        w->edtPattern->setText(QStringLiteral("{PRINCIPAL} — доверенность"));
        return w;
    }
    std::string valueOf(std::int64_t doc, const std::string& field) {
        return db::toDisplayString(scalar(c(),
                                          "SELECT V.FIELD_VALUE FROM TBL_DOC_FIELD V JOIN REF_FIELD F ON F.ID = "
                                          "V.ID_FIELD_REF WHERE V.ID_DOC = :D AND F.FIELD_NAME = :F",
                                          {{"D", doc}, {"F", field}}));
    }
    // Returns 0 when no document of that name is in folder 77.
    std::int64_t docNamed(const std::string& name) {
        auto v = scalar(c(), "SELECT ID FROM TBL_DOC WHERE DOC_NAME = :N AND ID_FOLDER = 77", {{"N", name}});
        auto* id = std::get_if<std::int64_t>(&v);
        return id ? *id : 0;
    }
    // Each of the first n rows is a stored document with its values.
    void expectStored(size_t n) {
        for (size_t k = 0; k < n; ++k) {
            const Row& r = data_[k];
            const std::int64_t id = docNamed(r.principal + " — доверенность");
            ASSERT_NE(id, 0) << r.principal;
            EXPECT_EQ(valueOf(id, "PRINCIPAL"), r.principal);
            EXPECT_EQ(valueOf(id, "AGENT"), r.agent);
            EXPECT_EQ(valueOf(id, "CITY"), r.city);
            EXPECT_EQ(valueOf(id, "POWERS"), r.powers);
            EXPECT_EQ(scalar(c(), "SELECT ID_DOC FROM TBL_DOC WHERE ID = :I", {{"I", id}}),
                      db::Value{templateId(kRus)});
        }
    }
    // Member initialisers run before SetUp, so SetUp can write these 50 rows to the table.
    std::vector<Row> data_ = rows(50);
    fs::path table_;
};

TEST_F(BatchDocs, PreviewShowsFirstRowsAndWhatDoesNotMatch) {
    auto w = ready();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Создать документы по таблице"));
    // The preview holds only the first 10 of the 50 rows, one column per table column.
    EXPECT_EQ(w->grdPreview->rowCount(), 10);
    EXPECT_EQ(w->grdPreview->columnCount(), 5);
    EXPECT_EQ(w->grdPreview->item(0, 0)->text(), QStringLiteral("Сәтбаев Қаныш 1"));
    // Row numbers are the file's lines: each value of POWERS spans two.
    EXPECT_EQ(w->grdPreview->verticalHeaderItem(1)->text(), QStringLiteral("4"));
    // Struck-out headers mark columns that fill no field; column 4 is Примечание.
    EXPECT_TRUE(w->grdPreview->horizontalHeaderItem(4)->font().strikeOut());
    EXPECT_FALSE(w->grdPreview->horizontalHeaderItem(1)->font().strikeOut());  // "agent" fills AGENT
    EXPECT_EQ(w->lblSummary->text(), QStringLiteral("Строк в таблице: 50."));
    EXPECT_EQ(w->lblUnmatched->text(), QStringLiteral("Столбцы, которых нет среди полей шаблона: Примечание"));
    // Template fields that no column fills are listed as unfilled. The check with a trailing space
    // confirms that AGENT is not among them.
    for (const char* f : {"DOCDATE", "PRINCIPALID", "AGENTID", "VALIDUNTIL"})
        EXPECT_TRUE(w->lblUnfilled->text().contains(QLatin1String(f))) << w->lblUnfilled->text().toStdString();
    EXPECT_FALSE(w->lblUnfilled->text().contains(QLatin1String("AGENT ")));
    // Kazakh, live.
    const LangScope kazakh(Lang::Kaz);
    // Switching the language alone does not retranslate an open window; the LanguageChange event
    // does, as in the running application.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(w.get(), &change);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Кесте бойынша құжаттар жасау"));
    EXPECT_EQ(w->lblSummary->text(), QStringLiteral("Кестедегі жолдар саны: 50."));
    EXPECT_EQ(w->btnCreate->text(), QStringLiteral("Жасау"));
}

TEST_F(BatchDocs, CreateStoresEveryRowWithItsValuesInTheCatalogue) {
    auto w = ready();
    w->actCreate->trigger();
    // A single summary message is shown, with no message per document.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Создано документов: 50 из 50.");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC WHERE ID_FOLDER = 77"), 50);
    expectStored(50);
    // The main window's list shows them.
    const auto listed = listedNames();
    EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                            [](const std::string& n) { return n.find(" — доверенность") != std::string::npos; }),
              50);
    // The folder tree in the main window can find folder 77 after the run.
    EXPECT_TRUE(dm().RST_REF_FOLDER_VIEW->locate("ID", std::int64_t{77}));
}

TEST_F(BatchDocs, CancelHalfWayKeepsTheDocumentsMade) {
    auto w = ready();
    // documentStored fires after each document. Cancelling the progress dialog at the 25th stops
    // the run, and the documents already stored remain.
    QObject::connect(w.get(), &TFrmBatchDoc::documentStored, w.get(), [&](int done, int total) {
        EXPECT_EQ(total, 50);
        ASSERT_NE(w->progressDialog(), nullptr);
        if (done == 25) w->progressDialog()->cancel();
    });
    w->actCreate->trigger();
    EXPECT_EQ(w->createdCount(), 25);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC WHERE ID_FOLDER = 77"), 25);
    expectStored(25);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Создано документов: 25 из 50.\nСоздание прервано.");
}

TEST_F(BatchDocs, RaggedRowIsReportedAndFilesAreWrittenBesideTheOthers) {
    {
        std::ofstream out(table_, std::ios::binary);
        out << "PRINCIPAL,CITY\nАнна,Алматы\nБолат\nДана,Тараз\n";
    }
    // The native engine writes the .docx files without an office program.
    const docgen::EngineScope nativeEngine(docgen::Engine::Native);
    auto w = ready();
    w->edtPattern->setText(QStringLiteral("{PRINCIPAL}"));
    const fs::path outDir = testRoot() / "файлы";
    w->setOutputFolder(outDir.string());
    w->actCreate->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              "Создано документов: 2 из 3.\nНе созданы или созданы не полностью:\nСтрока 3: полей 1, а в заголовке 2.");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Warning);
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(outDir)) files.insert(e.path().filename().string());
    // Each file takes its name from the pattern, so only the two complete rows have files.
    EXPECT_EQ(files, (std::set<std::string>{"Анна.docx", "Дана.docx"}));
    docgen::OfficeSlots office;
    EXPECT_NE(docgen::LoadDocText(office, (outDir / "Дана.docx").string()).find("Тараз"), std::string::npos);
}

TEST_F(BatchDocs, WordsInTheTemplatesLanguageAndUnreadableValuesNamedByRow) {
    const std::int64_t tpl = addWordsTemplate();
    {
        std::ofstream out(table_, std::ios::binary);
        // "5" with the leap day 29.02.2024 parses. "пять" does not, so it is inserted as typed,
        // while its date on the same row is still written out in words.
        out << "SUM;D\n5;29.02.2024\nпять;01.03.2026\n";
    }
    const docgen::EngineScope nativeEngine(docgen::Engine::Native);
    TFrmBatchDoc w(nullptr, dm());
    w.setTemplate(tpl, "Шарт");
    w.setTable(table_.string());
    w.edtPattern->setText(QStringLiteral("{SUM}"));
    const fs::path outDir = testRoot() / "шарттар";
    w.setOutputFolder(outDir.string());
    w.actCreate->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              "Создано документов: 2 из 2.\nНе созданы или созданы не полностью:\nСтрока 3: Значения этих полей не "
              "прочитаны как число или дата (дд.мм.гггг) и вставлены как введены: SUM");
    std::map<std::string, std::string> five, word;
    for (const auto& b : docgen::ReadBookmarks((outDir / "5.docx").string())) five[b.name] = b.text;
    for (const auto& b : docgen::ReadBookmarks((outDir / "пять.docx").string())) word[b.name] = b.text;
    // The template was stored with DOC_LANG 2 by addWordsTemplate, so money and dates come out in
    // Kazakh.
    EXPECT_EQ(five["SUM_MONEY"], "бес теңге 00 тиын");
    EXPECT_EQ(five["D_DATE"], "2024 жылғы 29 ақпан");
    EXPECT_EQ(word["SUM_MONEY"], "пять");
    EXPECT_EQ(word["D_DATE"], "2026 жылғы 1 наурыз");
}

TEST_F(BatchDocs, MissingChoicesAreNamed) {
    TFrmBatchDoc w(nullptr, dm());
    // Each trigger without a template, and then without a table, gives its own message and creates
    // nothing. setTable on a missing file reports the failure at once.
    w.actCreate->trigger();
    w.setTemplate(templateId(kRus), kRus);
    w.actCreate->trigger();
    w.setTable((testRoot() / "нет.csv").string());
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[0].text, "Выберите шаблон документа.");
    EXPECT_EQ(ui_.messages[1].text, "Выберите файл таблицы.");
    EXPECT_EQ(ui_.messages[2].text, "Не удалось открыть файл таблицы " + (testRoot() / "нет.csv").string());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 0);
}

TEST_F(BatchDocs, OneDocumentSavedAsPdfWhereTheUserChooses) {
    // Converting to PDF needs LibreOffice; without it, the test is skipped.
    if (!docgen::officeAvailable()) GTEST_SKIP() << "LibreOffice is not installed";
    const std::int64_t id =
        storeDocument(kRus, "Доверенность Сәтбаеву", {{"CITY", "Өскемен"}, {"AGENT", "Петров Пётр"}});
    reopenDocuments();
    ASSERT_TRUE(dm().RST_DOC->locate("ID", id));
    // The chosen name has no extension; the action appends ".pdf" to it.
    const fs::path pdf = testRoot() / "выбор" / "доверенность";
    fs::create_directories(pdf.parent_path());
    // Queued answer for the save dialog that the action opens.
    ui_.fileAnswers.push_back(pdf.string());
    actSaveDocPdfExecute(nullptr, dm());
    EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text;
    ASSERT_FALSE(ui_.dialogTitles.empty());
    EXPECT_EQ(ui_.dialogTitles.back(), "Сохранить как PDF");
    const fs::path file = pdf.string() + ".pdf";
    ASSERT_TRUE(fs::exists(file));
    const std::string txt = (testRoot() / "pdf.txt").string();
    // Reading the PDF's text needs the pdftotext tool on the path.
    ASSERT_EQ(std::system(("pdftotext '" + file.string() + "' '" + txt + "'").c_str()), 0);
    std::ifstream in(txt);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Өскемен"), std::string::npos) << text;
    EXPECT_NE(text.find("Петров Пётр"), std::string::npos) << text;
}

}  // namespace
