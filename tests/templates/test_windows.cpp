// The catalogue and its editors driven as the user drives them.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/lang.h"
#include "dataui/dbcontrols.h"
#include "docgen/native/native.h"
#include "references/gridref.h"
#include "templates/dialogparts.h"
#include "templates/frmedttemplate.h"
#include "templates/frmedttemplatefield.h"
#include "templates/frmtemplate.h"
#include "tplfixture.h"

using namespace vx;
using namespace vx::templates;
using vxtest::exec;

namespace {

// Runs `act` on the first modal window of type T once it is on screen.
template <class T>
void whenModal(std::function<void(T*)> act) {
    // Polls every 5 ms; the modal window only appears once its own event loop runs inside the
    // triggering call, and the poll keeps running from that nested loop. The timer has no parent,
    // so deleteLater is what frees it; if no matching window appears it keeps polling.
    auto* t = new QTimer;
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            // Stopped before act runs, so act is called once even when it opens another modal
            // window and the loop goes on.
            t->stop();
            t->deleteLater();
            act(w);
        }
    });
    t->start();
}

// Opens the catalogue window over the fixture database, with a generated one-bookmark .docx as
// template content.
class Catalogue : public vxtest::TemplateTest {
protected:
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override {
        TemplateTest::SetUp();
        // A single bookmark CITY; the Fields fixture registers CITY as a field, so this content
        // matches its linked field.
        docx_ = vxtest::docxWithBookmarks({"CITY"});
    }
    void TearDown() override {
        // The window's destructor works on the data module's datasets (see the condition check
        // after w_.reset() below), so it is destroyed before the base teardown.
        w_.reset();
        TemplateTest::TearDown();
    }
    // Creates the window, then moves the document-type dataset to `type`; EXPECT is used because
    // ASSERT cannot sit in a function returning a value.
    TFrmTemplate& open(std::int64_t type = 1) {
        w_ = createTemplates(nullptr, dm(), temp_.str());
        EXPECT_TRUE(dm().RST_DOC_TYPE->locate("ID", db::Value{type}));
        return *w_;
    }
    void tab(int i) {
        // Both the current tab and its click handler are set, as a user's click would; the list
        // filtering is checked through the handler.
        w_->TabSetting->setCurrentIndex(i);
        w_->TabSettingClick(i);
    }
    // Joins DOC_NAME over the loaded rows with commas: rows A, B, C give "A,B,C", no rows give "".
    std::string docNames() {
        std::string out;
        for (int r = 0; r < dm().RST_REF_DOC->rowCount(); ++r)
            out += (out.empty() ? "" : ",") + dm().RST_REF_DOC->text(r, dm().RST_REF_DOC->fieldIndex("DOC_NAME"));
        return out;
    }
    std::string docx_;
    std::unique_ptr<TFrmTemplate> w_;
};

TEST_F(Catalogue, OpensWithItsCaptionsAndTheLanguageTabsFilterTheList) {
    // Languages 0, 1 and 2, so tab 1 should list only B, tab 2 only C, and tab 0 all three.
    addTemplate(10, 1, "A", 0, docx_);
    addTemplate(11, 1, "B", 1, docx_);
    addTemplate(12, 1, "C", 2, docx_);
    // Set after the fixture's Russian scope and before the window exists, so the captions are
    // expected in Kazakh.
    const LangScope kazakh(Lang::Kaz);
    auto& w = open();
    EXPECT_EQ(w.TabSetting->tabText(0), "Барлығы");
    EXPECT_EQ(w.TabSetting->tabText(2), "қазақ тілінде");
    EXPECT_EQ(w.cxGrid1DBTableView1->model()->headerData(0, Qt::Horizontal).toString(), "Құжаттың аталуы");
    EXPECT_EQ(w.cxGrid2DBTableView1->model()->headerData(1, Qt::Horizontal).toString(), "Құжаттағы аяның аталуы");
    // The longer Kazakh headings are whole at the window's own size.
    w.show();
    // Lets the shown window lay out, so the header sections have their real sizes before they are
    // measured.
    QApplication::processEvents();
    for (int c : {0, 1}) {
        const QHeaderView* h = w.cxGrid2DBTableView1->horizontalHeader();
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << c;
    }
    EXPECT_EQ(docNames(), "A,B,C");
    tab(1);
    EXPECT_EQ(docNames(), "B");
    tab(2);
    EXPECT_EQ(docNames(), "C");
    // The count label follows the filtered list, one row on this tab.
    EXPECT_EQ(w.lblDocCount->text(), "1");
    tab(0);
    EXPECT_EQ(docNames(), "A,B,C");
    // The condition does not outlive the window.
    w_.reset();
    EXPECT_FALSE(dm().RST_REF_DOC->condition("kaz")->enabled);
}

TEST_F(Catalogue, NewTemplateTakesTheTabsLanguageAndTheChosenFile) {
    // Opened on document type 2; the new template below is expected to carry that type.
    auto& w = open(2);
    std::map<int, QString> shown;
    // On tabs 0 and 1 the editor is opened and cancelled, recording what its language box shows:
    // nothing on the all-languages tab, the Russian language on tab 1.
    for (int t : {0, 1}) {
        tab(t);
        w.onTemplateEditor = [&, t](TFrmEdtTemplate* ed) {
            // Deferred into the dialog's own event loop so it acts on the running dialog; with
            // `ed` as context the call is dropped if the editor is gone first.
            QTimer::singleShot(0, ed, [&, t, ed] {
                shown[t] = ed->cmbLang->currentText();
                ed->reject();
            });
        };
        w.actAddExecute();
    }
    EXPECT_EQ(shown[0], "");
    EXPECT_EQ(shown[1], "РУС");
    // Cancelled editors store nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 0);

    const std::filesystem::path file = temp_ / "Акт (каз) образец.docx";
    vxtest::writeFile(file, docx_);
    tab(2);
    QString name, type;
    w.onTemplateEditor = [&](TFrmEdtTemplate* ed) {
        QTimer::singleShot(0, ed, [&, ed] {
            // Queues the path the file chooser will answer with.
            ui_.fileAnswers.push_back(file.string());
            ed->btnFileChooseClick();
            // Expected name is the file name cut after its language marker, "Акт (каз)
            // образец.docx" giving "Акт (каз)"; the language comes from tab 2.
            name = ed->edtDocName->text();
            type = ed->edtDocType->lineEdit()->text();
            QTest::keyClick(ed->edtDocName, Qt::Key_Return);  // Enter anywhere is OK
        });
    };
    w.actAddExecute();
    EXPECT_EQ(name, "Акт (каз)");
    EXPECT_EQ(type, "Договоры");
    db::Transaction t(c(), db::tpbRead());
    db::Statement s(t, "SELECT DOC_NAME, DOC_LANG, ID_DOC_TYPE, DOC_DATA, DOC_TEXT FROM REF_DOC");
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("DOC_NAME"), "Акт (каз)");
    EXPECT_EQ(s.getInt("DOC_LANG"), 2);
    EXPECT_EQ(s.getInt("ID_DOC_TYPE"), 2);
    EXPECT_EQ(s.getBytes("DOC_DATA").data, docx_);
    // The stored text equals what the native loader reads from the same bytes.
    EXPECT_EQ(s.getString("DOC_TEXT"), docgen::native::loadDocument(docx_)->text());
    EXPECT_FALSE(s.fetch());
}

TEST_F(Catalogue, ANonDocumentChosenAsTheFileIsRefusedAndNothingIsStored) {
    auto& w = open();
    const std::filesystem::path file = temp_ / "notes.doc";
    // A .doc name over plain-text content.
    vxtest::writeFile(file, "just text");
    bool stayed = false;
    w.onTemplateEditor = [&](TFrmEdtTemplate* ed) {
        QTimer::singleShot(0, ed, [&, ed] {
            ed->edtFile->setText(QString::fromStdString(file.string()));
            ed->accept();
            stayed = ed->isVisible();  // refused: still open for another file
            ed->reject();
        });
    };
    w.actEditExecute();  // nothing listed: nothing to edit
    EXPECT_TRUE(ui_.messages.empty());
    // Triggered through the action, as the toolbar or menu would.
    w.actAdd->trigger();
    EXPECT_TRUE(stayed);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
    EXPECT_NE(ui_.messages[0].text.find("не является документом"), std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 0);
    // After the refusal the template dataset is back in browse state, not left inserting.
    EXPECT_EQ(dm().RST_REF_DOC->state(), data::DataState::Browse);
}

// Enter with the file box empty or naming a vanished file: the dialog says what is
// missing in the user's language and keeps the name, language and description typed.
TEST_F(Catalogue, ConfirmingWithoutAFileKeepsTheDialogAndWhatWasTyped) {
    const LangScope kazakh(Lang::Kaz);
    auto& w = open();
    const std::filesystem::path file = temp_ / "Өтініш.docx";
    // Visibility after each Enter: empty file box, a path not yet written, then the written file.
    std::vector<bool> open;
    w.onTemplateEditor = [&](TFrmEdtTemplate* ed) {
        QTimer::singleShot(0, ed, [&, ed] {
            // Typed as keys carrying Kazakh letters (QTest::keyClicks takes ASCII only).
            auto type = [](QWidget* w, const QString& text) {
                for (QChar ch : text)
                    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            };
            ed->edtDocName->setFocus();
            type(ed->edtDocName, QStringLiteral("Өтініш"));
            // Down is pressed at most three times until КАЗ shows, so a missing item cannot loop
            // forever.
            for (int i = 0; i < 3 && ed->cmbLang->currentText() != QStringLiteral("КАЗ"); ++i)
                QTest::keyClick(ed->cmbLang, Qt::Key_Down);  // picked as the user picks
            type(ed->memDesc, QStringLiteral("Демалыс туралы"));
            for (const QString& typed : {QString(), QString::fromStdString(file.string())}) {
                ed->edtFile->setText(typed);
                QTest::keyClick(ed->edtDocName, Qt::Key_Return);
                open.push_back(ed->isVisible());
            }
            // Written only now, so the previous Enter saw a vanished file.
            vxtest::writeFile(file, docx_);
            QTest::keyClick(ed->edtDocName, Qt::Key_Return);
            open.push_back(ed->isVisible());
        });
    };
    w.actAdd->trigger();
    // Two refusals keep the dialog, the third Enter closes it.
    EXPECT_EQ(open, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].caption, "Қате");
    EXPECT_EQ(ui_.messages[0].text, "Қате. Сипаттамасы: Үлгі файлы таңдалмаған.");
    EXPECT_EQ(ui_.messages[1].text, "Қате. Сипаттамасы: Үлгі файлы табылмады!");
    db::Transaction t(c(), db::tpbRead());
    db::Statement s(t, "SELECT DOC_NAME, DOC_LANG, \"DESC\", DOC_DATA FROM REF_DOC");
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("DOC_NAME"), "Өтініш");
    EXPECT_EQ(s.getInt("DOC_LANG"), 2);
    EXPECT_EQ(s.getString("DESC"), "Демалыс туралы");
    EXPECT_EQ(s.getBytes("DOC_DATA").data, docx_);
}

TEST_F(Catalogue, EditingWorksOnASafeWorkingCopyAndReadsItBack) {
    // The name holds path separators, a colon and quotes; the working copy is still expected
    // directly in temp_.
    addTemplate(10, 1, "../../Договор: \"№1\"", 1, docx_);
    auto& w = open();
    const std::string changed = vxtest::docxWithBookmarks({"CITY", "DATE"});
    std::string copy;
    w.onTemplateEditor = [&](TFrmEdtTemplate* ed) {
        QTimer::singleShot(0, ed, [&, ed] {
            // The file box holds the working copy's path, filled with the stored bytes.
            copy = ed->edtFile->text().toStdString();
            EXPECT_EQ(vxtest::readFile(copy), docx_);
            vxtest::writeFile(copy, changed);  // the user saves the copy in the word processor
            // Opening the copy is expected to go through the UI opener, which records the path in
            // ui_.opened.
            ed->btnFileOpenClick();
            ed->accept();
        });
    };
    w.actEdit->trigger();
    EXPECT_EQ(std::filesystem::path(copy).parent_path(), temp_.path());
    EXPECT_EQ(ui_.opened, std::vector<std::string>{copy});
    // After accepting, the copy is gone and its changed bytes are stored.
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(std::get<db::Bytes>(vxtest::scalar(c(), "SELECT DOC_DATA FROM REF_DOC WHERE ID = 10")).data, changed);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Catalogue, AttachmentsAreStoredAtOnceUnderTheirNamesAndStayWhenEditingIsCancelled) {
    addTemplate(10, 1, "A", 1, docx_);
    vxtest::writeFile(temp_ / "Приложение (1).pdf", "%PDF-1.4");
    vxtest::writeFile(temp_ / "Схема.png", "PNG");
    auto& w = open();
    w.onTemplateEditor = [&](TFrmEdtTemplate* ed) {
        QTimer::singleShot(0, ed, [&, ed] {
            // An existing template is expected to open on the attachments page.
            EXPECT_EQ(ed->pcInfo->currentWidget(), ed->tsAttachments);
            // The two answers are taken one per add, in this order.
            ui_.fileAnswers = {(temp_ / "Приложение (1).pdf").string(), (temp_ / "Схема.png").string()};
            ed->actAtAddExecute();
            ed->actAtAddExecute();
            EXPECT_EQ(ed->lblCount->text(), "2");
            ed->reject();
        });
    };
    // The editor is cancelled, yet both attachments are already in the database under template 10.
    w.actEditExecute();
    db::Transaction t(c(), db::tpbRead());
    db::Statement s(t, "SELECT ID_DOC, AT_NAME, AT_DATA FROM ATTACHMENT ORDER BY AT_NAME");
    s.execute();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("AT_NAME"), "Приложение (1).pdf");
    EXPECT_EQ(s.getBytes("AT_DATA").data, "%PDF-1.4");
    EXPECT_EQ(s.getInt("ID_DOC"), 10);
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("AT_NAME"), "Схема.png");
    EXPECT_EQ(s.getInt("ID_DOC"), 10);
    // The read transaction is ended before the next edit writes to the same table.
    s.close();
    t.commit();

    // Deleting asks with the attachment's name.
    ui_.answers = {MsgResult::Yes};
    w.onTemplateEditor = [&](TFrmEdtTemplate* ed) {
        QTimer::singleShot(0, ed, [&, ed] {
            // Makes Схема.png the current attachment, the one the delete acts on.
            dm().RST_ATT->locate("AT_NAME", db::Value{std::string("Схема.png")});
            ed->actAtDelExecute();
            ed->reject();
        });
    };
    w.actEditExecute();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Вы действительно хотите удалить: Схема.png ?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM ATTACHMENT"), 1);
}

TEST_F(Catalogue, AttachmentsOfANewTemplateCarryItsNewKey) {
    vxtest::writeFile(temp_ / "a.pdf", "1");
    vxtest::writeFile(temp_ / "b.pdf", "2");
    vxtest::writeFile(temp_ / "t.docx", docx_);
    auto& w = open(2);
    // The first pass cancels and the second confirms; each adds two attachments and names a valid
    // file.
    for (bool confirm : {false, true}) {
        w.onTemplateEditor = [&, confirm](TFrmEdtTemplate* ed) {
            QTimer::singleShot(0, ed, [&, confirm, ed] {
                ui_.fileAnswers = {(temp_ / "a.pdf").string(), (temp_ / "b.pdf").string()};
                ed->actAtAddExecute();
                ed->actAtAddExecute();
                ed->edtFile->setText(QString::fromStdString((temp_ / "t.docx").string()));
                confirm ? ed->accept() : ed->reject();
            });
        };
        w.actAddExecute();
        EXPECT_TRUE(ui_.messages.empty());
    }
    // The cancelled template went with its attachments; the kept one has both.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 1);
    // The join counts only attachments whose template still exists; equal to the total of 2, the
    // cancelled template's attachments went too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ATTACHMENT A JOIN REF_DOC D ON D.ID = A.ID_DOC"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ATTACHMENT"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC WHERE DOC_DATA IS NOT NULL AND ID_DOC_TYPE = 2"), 1);
}

TEST_F(Catalogue, DeleteTakesTheFocusedRowOnlyAndRefusesATemplateInUse) {
    addTemplate(10, 1, "A", 1, docx_);
    addTemplate(11, 1, "B", 1, docx_);
    addTemplate(12, 1, "C", 1, docx_);
    // A document row referencing template 12 makes C in use.
    exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (1, 12, 'Справка')");
    auto& w = open();
    QTableView* g = w.cxGrid1DBTableView1;
    // Everything is selected but the current row is B (row 1), set without touching the selection;
    // only B is expected to go.
    g->selectAll();
    g->selectionModel()->setCurrentIndex(g->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    ui_.answers = {MsgResult::Yes};
    w.btnDel->click();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Вы действительно хотите удалить: B ?");
    EXPECT_EQ(docNames(), "A,C");
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 2);

    // C becomes current for the second delete.
    ASSERT_TRUE(dm().RST_REF_DOC->locate("ID", db::Value{std::int64_t{12}}));
    ui_.answers = {MsgResult::Yes};
    w.actDel->trigger();
    // The question for B, the question for C, then the refusal.
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[2].text,
              "Шаблон «C» нельзя удалить: по нему созданы документы. Удалите сначала эти документы.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC WHERE ID = 12"), 1);
}

// Dictionary reset to CITY (901) and DATE (902), and template 10 linked to CITY through link row
// 100.
class Fields : public Catalogue {
protected:
    void SetUp() override {
        Catalogue::SetUp();
        exec(c(), "DELETE FROM REF_FIELD");
        exec(
            c(),
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\", FIELD_LANG) VALUES (901, 'CITY', 'Город', 1, 0)");
        exec(
            c(),
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\", FIELD_LANG) VALUES (902, 'DATE', 'Дата', 2, 0)");
        addTemplate(10, 1, "A", 1, docx_);
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (100, 10, 901)");
    }
};

TEST_F(Fields, CancelledChooserHandsKeyZeroWhichTheDatabaseRefuses) {
    auto& w = open();
    bool chooserFirst = false;
    std::int32_t key = -1;
    // The chooser is expected first; cancelling it still opens the field editor, with key 0 and an
    // empty field, and saving that is refused by the database.
    whenModal<refs::TfrmGridRef>([&](refs::TfrmGridRef* ch) {
        chooserFirst = true;
        ch->reject();
        // Registered inside the first callback, so polling for the editor starts only once the
        // chooser is dismissed.
        whenModal<TFrmEdtTemplateField>([&](TFrmEdtTemplateField* ed) {
            key = ed->FIdField;
            EXPECT_TRUE(ed->edtField->text().isEmpty());
            ed->actSave->trigger();
        });
    });
    w.actAddFields->trigger();
    EXPECT_TRUE(chooserFirst);
    EXPECT_EQ(key, 0);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text.rfind("Ошибка. Описание: ", 0), 0u);
    EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
    // After the failed save the link dataset is back in browse state and the links are unchanged.
    EXPECT_EQ(dm().RST_REF_DOC_FIELD->state(), data::DataState::Browse);
    EXPECT_EQ(linkedFields(10), std::vector<std::string>{"CITY"});
}

TEST_F(Fields, ChosenFieldIsLinkedAndChangingWithoutTheChooserKeepsTheRowsKey) {
    auto& w = open();
    whenModal<refs::TfrmGridRef>([&](refs::TfrmGridRef* ch) {
        // DATE is chosen, so the editor should open with key 902 and its name and description
        // filled.
        ASSERT_TRUE(ch->dataset()->locate("ID", db::Value{std::int64_t{902}}));
        ch->actSelect->trigger();
        whenModal<TFrmEdtTemplateField>([&](TFrmEdtTemplateField* ed) {
            EXPECT_EQ(ed->FIdField, 902);
            EXPECT_EQ(ed->edtField->text(), "DATE");
            EXPECT_EQ(ed->edtFieldText->text(), "Дата");
            ed->accept();
        });
    });
    w.actAddFields->trigger();
    EXPECT_EQ(linkedFields(10), (std::vector<std::string>{"CITY", "DATE"}));
    EXPECT_EQ(w.lblFieldCount->text(), "2");

    // Link row 100 is current; editing opens the field editor directly, with the row's key 901,
    // and Enter confirms it unchanged.
    ASSERT_TRUE(dm().RST_REF_DOC_FIELD->locate("ID", db::Value{std::int64_t{100}}));
    whenModal<TFrmEdtTemplateField>([&](TFrmEdtTemplateField* ed) {
        EXPECT_EQ(ed->FIdField, 901);
        EXPECT_EQ(ed->edtField->text(), "CITY");
        QTest::keyClick(ed->edtField, Qt::Key_Enter);
    });
    w.actEdtFields->trigger();
    EXPECT_EQ(std::get<std::int64_t>(vxtest::scalar(c(), "SELECT ID_FIELD FROM REF_DOC_FIELD WHERE ID = 100")), 901);
    EXPECT_TRUE(ui_.messages.empty());

    // Deleting a field unlinks it; the dictionary keeps it.
    ASSERT_TRUE(dm().RST_REF_DOC_FIELD->locate("ID", db::Value{std::int64_t{100}}));
    ui_.answers = {MsgResult::Yes};
    w.actDelFields->trigger();
    // The question names the field's description, not its name.
    EXPECT_EQ(ui_.messages.at(0).text, "Вы действительно хотите удалить: Город ?");
    EXPECT_EQ(linkedFields(10), std::vector<std::string>{"DATE"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_FIELD WHERE ID = 901"), 1);
}

TEST_F(Fields, DetectionFromTheMenuReadsTheCurrentTemplate) {
    // Template 11 carries DATE and NEW_ONE.
    addTemplate(11, 1, "B", 1, vxtest::docxWithBookmarks({"DATE", "NEW_ONE"}));
    auto& w = open();
    ASSERT_TRUE(dm().RST_REF_DOC->locate("ID", db::Value{std::int64_t{11}}));
    // Detection from this action reads only the current template, 11.
    w.actAutoField->trigger();
    // The field is the bookmark's name up to its first "_", as filling reads it.
    EXPECT_EQ(linkedFields(11), (std::vector<std::string>{"DATE", "NEW"}));
    // A field without a description shows its name in the list, never a blank row.
    auto* m = w.cxGrid2DBTableView1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        if (m->data(m->index(r, 1)).toString() == QStringLiteral("NEW")) {
            EXPECT_EQ(m->data(m->index(r, 0)).toString(), QStringLiteral("NEW"));
        }
    }
    EXPECT_EQ(linkedFields(10), std::vector<std::string>{"CITY"});
    w.actAutoAllFields->trigger();
    EXPECT_EQ(linkedFields(10), std::vector<std::string>{"CITY"});
    // Detection over all templates leaves template 10 as it was, since CITY is already linked, and
    // the current row ends at 0.
    EXPECT_EQ(dm().RST_REF_DOC->currentRow(), 0);
    EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
