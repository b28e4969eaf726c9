// The document actions and the editor driven as a clerk drives them, on a real database.
#include <QAbstractItemView>
#include <QBuffer>
#include <QImage>
#include <QCalendarWidget>
#include <QLabel>
#include <QToolButton>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/config.h"
#include "dataui/datasettablemodel.h"
#include "docgen/fill.h"
#include "docgen/office.h"
#include "data/dm/documents.h"
#include "documents/frmfinddoc.h"
#include "documents/valuegrid.h"
#include "docfixture.h"

using namespace vx;
using namespace vx::docs;
using vxtest::exec;
using vxtest::scalar;
namespace fs = std::filesystem;

namespace {

// The Russian and Kazakh variants of one template, matched by DOC_NAME in REF_DOC through
// templateId and pickInTree. CompanionDocumentByThePairRule shows that each is offered as the
// other's companion. kOther is a third template, used where a second, unrelated choice is needed.
const char* kRus = "Доверенность (РУС)";
const char* kKaz = "Доверенность (КАЗ)";
const char* kOther = "Заявление на ежегодный отпуск (КАЗ)";

// Tests built on vxtest::DocTest, whose c(), count, create, pickInTree, typeText and ui_ recorder
// the helpers below use; ui_.answers feeds the message boxes in order and ui_.messages records
// each one shown.
class Documents : public vxtest::DocTest {
protected:
    // Types `text` into the value cell of the grid row for field `fieldText` and leaves the editor open.
    static TValueEditor* typeValue(TFrmEdtDoc* f, const QString& fieldText, const QString& text) {
        // Scans column 0 of the value model for the label, makes column 1 of that row current and
        // asks the view to edit it. It returns nullptr when no label matches or when the delegate
        // reports no open editor, which callers check with ASSERT_NE.
        auto* m = f->valueModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            // The match is exact on the displayed label, so it depends on the template's language:
            // the same CITY field reads "Город" in a Russian template and "Қала" in a Kazakh one.
            if (m->index(r, 0).data().toString() != fieldText) continue;
            const QModelIndex cell = m->index(r, 1);
            f->cxGrid1->setCurrentIndex(cell);
            f->cxGrid1->edit(cell);
            // The editor is taken from the delegate rather than the view, so tests can later
            // compare the delegate's notion of an open editor with what the view did.
            auto* e = f->valueDelegate()->openEditor();
            if (!e) return nullptr;
            e->setFocus();
            typeText(e, text);
            return e;
        }
        return nullptr;
    }
    static void pressEsc(QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }
    std::string valueOf(std::int64_t doc, const std::string& field) {
        // Looks up by FIELD_NAME such as CITY, not by the grid's label, and joins through
        // REF_FIELD, so one call works for either language's template.
        return db::toDisplayString(scalar(c(),
                                          "SELECT V.FIELD_VALUE FROM TBL_DOC_FIELD V JOIN REF_FIELD F ON F.ID = "
                                          "V.ID_FIELD_REF WHERE V.ID_DOC = :D AND F.FIELD_NAME = :F",
                                          {{"D", doc}, {"F", field}}));
    }
    std::int64_t onlyDocument() {
        // A failing count here does not stop the test; the largest ID is still returned, so later
        // checks still run against the newest row.
        EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 1);
        return std::get<std::int64_t>(scalar(c(), "SELECT MAX(ID) FROM TBL_DOC"));
    }
};

// Choosing kOther and then kRus must leave one document of kRus, not one of each, with the kRus
// field rows and the name typed over the one the choice filled in.
TEST_F(Documents, TemplateFromTreeThenAnotherGivesOneRowOfTheSecondWithItsFieldsAndTheTypedName) {
    create([&](TFrmEdtDoc* f) {
        EXPECT_TRUE(f->DBEditEh1->isEnabled());
        EXPECT_EQ(f->windowTitle(), QStringLiteral("СОЗДАТЬ ДОКУМЕНТ"));
        // pickInTree only selects the tree node; the edit button's click handler is what takes the
        // selection into the template field and reloads the value grid.
        pickInTree(QString::fromUtf8(kOther));
        f->DBEditEh1EditButtons0Click();
        pickInTree(QString::fromUtf8(kRus));
        f->DBEditEh1EditButtons0Click();
        EXPECT_EQ(f->DBEditEh1->lineEdit()->text(), QString::fromUtf8(kRus));
        // 8 is the kRus sample template's field count; TBL_DOC_FIELD must end with the same 8
        // rows, one per field, whether typed or not.
        EXPECT_EQ(f->valueModel()->rowCount(), 8);
        f->EdtName->clear();
        typeText(f->EdtName, QStringLiteral("Доверенность Петрову"));
        ASSERT_NE(typeValue(f, QStringLiteral("Город"), QStringLiteral("Астана")), nullptr);
        pressEsc(f->valueDelegate()->openEditor());  // Esc: save and close, the open cell included
    });
    const std::int64_t id = onlyDocument();
    // ID_DOC in TBL_DOC holds the template's ID, so this proves the second choice replaced the
    // first.
    EXPECT_EQ(scalar(c(), "SELECT ID_DOC FROM TBL_DOC"), db::Value{templateId(kRus)});
    EXPECT_EQ(scalar(c(), "SELECT DOC_NAME FROM TBL_DOC"), db::Value{std::string("Доверенность Петрову")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC_FIELD"), 8);
    EXPECT_EQ(valueOf(id, "CITY"), "Астана");
    // The list shows the new document as the current one.
    EXPECT_EQ(dm().RST_DOC->asInt("ID"), id);
    EXPECT_TRUE(ui_.messages.empty());
}

// A type (folder) node is not a template: the choice is refused with one error message and the
// field stays empty.
TEST_F(Documents, TypeRowInTheTreeIsRefusedAndTheCloseBoxLeavesNothing) {
    create([&](TFrmEdtDoc* f) {
        pickInTree(QStringLiteral("Доверенности"));
        f->DBEditEh1EditButtons0Click();
        EXPECT_TRUE(f->DBEditEh1->lineEdit()->text().isEmpty());
        f->close();  // the window's close box
    });
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text,
              "Вы выбрали категорию, а не документ. Пожалуйста, выберите шаблон документа для создания.");
    EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 0);
    // Browse rather than an insert state shows the pending new row was cancelled when the window
    // was closed, not left open on the list.
    EXPECT_EQ(dm().RST_DOC->state(), data::DataState::Browse);
}

TEST_F(Documents, CloseBoxWithHeaderChangesAsksWhetherToSaveThem) {
    struct Case {
        MsgResult answer;
        const char* stored;  // the document's name afterwards
        bool stillOpen;      // after the close box
    } cases[] = {
        {MsgResult::Yes, "Другое имя", false},
        {MsgResult::No, kRus, false},
        {MsgResult::Cancel, "Другое имя", true},  // then "Сохранить и закрыть"
    };
    // Each case starts from an empty TBL_DOC, a re-read list, no recorded messages and exactly one
    // queued answer.
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.answer));
        exec(c(), "DELETE FROM TBL_DOC");
        reopenDocuments();
        ui_.messages.clear();
        ui_.answers = {k.answer};
        // With No the document still exists under the name choosing the template gave it, so only
        // the typed rename is dropped; Cancel keeps the window open with the typed name, and
        // actClose then saves that name.
        create(
            [&](TFrmEdtDoc* f) {
                pickInTree(QString::fromUtf8(kRus));
                f->DBEditEh1EditButtons0Click();
                f->EdtName->setFocus();
                f->EdtName->selectAll();
                typeText(f->EdtName, QStringLiteral("Другое имя"));
                f->close();  // the window's close box
                EXPECT_EQ(f->isVisible(), k.stillOpen);
                // Only the Cancel case reaches here; actClose saves without asking again, which is
                // why a single message is expected in every case.
                if (f->isVisible()) {
                    EXPECT_EQ(f->EdtName->text(), QStringLiteral("Другое имя"));
                    f->actClose->trigger();
                }
            },
            /*bothLanguages=*/k.answer != MsgResult::Cancel);
        ASSERT_EQ(ui_.messages.size(), 1u);  // the question only: no companion offered after a cancel
        EXPECT_EQ(ui_.messages[0].text, "Сохранить изменения?");
        EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::YesNoCancel);
        onlyDocument();
        EXPECT_EQ(scalar(c(), "SELECT DOC_NAME FROM TBL_DOC"), db::Value{std::string(k.stored)});
    }
    // Nothing changed in the header: closed without a question.
    ui_.messages.clear();
    // The list's current row is the document left by the last case; closing it unchanged must ask
    // nothing.
    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) { f->close(); });
    actEdtDocExecute(nullptr, dm());
    EXPECT_TRUE(ui_.messages.empty());
    // In Kazakh.
    {
        // LangScope switches the interface language for this block only; typing "!" changes the
        // name so the question is asked, now in Kazakh.
        const LangScope kazakh(Lang::Kaz);
        ui_.answers = {MsgResult::No};
        onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
            f->EdtName->setFocus();
            typeText(f->EdtName, QStringLiteral("!"));
            f->close();
        });
        actEdtDocExecute(nullptr, dm());
    }
    // Messages were cleared before the unchanged close, which added none, so the single message
    // left is the Kazakh question.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Өзгерістерді сақтау керек пе?");
    EXPECT_EQ(ui_.messages[0].caption, "Растамасы");
}

TEST_F(Documents, TemplateFoundBySearchIsChosen) {
    create([&](TFrmEdtDoc* f) {
        // The handler is registered before BtnFindClick because the search window is modal and
        // runs only while that call is in progress.
        onModalOf<TFrmFindDoc>([](TFrmFindDoc* w) {
            EXPECT_EQ(w->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Наименование документа"));
            w->edtFind->setFocus();
            // "отпуск (к" matches kOther's "(КАЗ)", so the search ignores case; Return applies the
            // filter, leaving exactly one row.
            typeText(w->edtFind, QStringLiteral("отпуск (к"));
            QTest::keyClick(w->edtFind, Qt::Key_Return);
            ASSERT_EQ(w->model()->rowCount(), 1);
            w->cxGrid1->setCurrentIndex(w->model()->index(0, 0));
            w->actSelect->trigger();
        });
        f->BtnFindClick();
        f->actClose->trigger();
    });
    onlyDocument();
    EXPECT_EQ(scalar(c(), "SELECT ID_DOC FROM TBL_DOC"), db::Value{templateId(kOther)});
}

// In edit mode the template cannot be changed, so both the template field and the search button
// are disabled.
TEST_F(Documents, EditingLocksTheTemplateAndKeepsAValueStillBeingTyped) {
    const std::int64_t id = storeDocument(kRus, "Доверенность", {{"CITY", "Алматы"}});
    reopenDocuments();
    ASSERT_TRUE(dm().RST_DOC->locate("ID", id));
    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Редактирование документа"));
        EXPECT_FALSE(f->DBEditEh1->isEnabled());
        EXPECT_FALSE(f->BtnFind->isEnabled());
        EXPECT_EQ(f->valueModel()->rowCount(), 8);
        ASSERT_NE(typeValue(f, QStringLiteral("ФИО представителя"), QStringLiteral("Петров П.П.")), nullptr);
        // The value is still in an open editor when actClose fires; it must be saved along with
        // the untouched CITY value.
        f->actClose->trigger();
    });
    actEdtDocExecute(nullptr, dm());
    EXPECT_EQ(valueOf(id, "AGENT"), "Петров П.П.");
    EXPECT_EQ(valueOf(id, "CITY"), "Алматы");
}

// On quit every open grid is committed through its view; the editor's own
// saving that follows must not hand the closed editor to the grid again.
namespace {
// Kept at file scope so the plain function handler can reach them; Qt message handlers take no
// user data.
QtMessageHandler previousHandler = nullptr;
std::vector<std::string> qtWarnings;
// Warnings are recorded and every message is still passed to the handler that was installed
// before, so normal output continues.
void keepWarnings(QtMsgType t, const QMessageLogContext& c, const QString& m) {
    if (t == QtWarningMsg) qtWarnings.push_back(m.toStdString());
    if (previousHandler) previousHandler(t, c, m);
}
}  // namespace

// Invoking the view's commitData and closeEditor slots by name does what the view does to every
// open editor on quit.
TEST_F(Documents, AValueCommittedByItsGridIsNotHandedOverAgainByTheEditor) {
    const std::int64_t id = storeDocument(kRus, "Доверенность", {{"CITY", "Алматы"}});
    reopenDocuments();
    ASSERT_TRUE(dm().RST_DOC->locate("ID", id));
    qtWarnings.clear();
    previousHandler = qInstallMessageHandler(keepWarnings);
    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
        TValueEditor* e = typeValue(f, QStringLiteral("ФИО представителя"), QStringLiteral("Петров П.П."));
        ASSERT_NE(e, nullptr);
        QAbstractItemView* grid = f->cxGrid1;
        QMetaObject::invokeMethod(grid, "commitData", Q_ARG(QWidget*, e));
        QMetaObject::invokeMethod(grid, "closeEditor", Q_ARG(QWidget*, e),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        // After the view has closed it, the delegate must no longer report an editor, so its own
        // commit has nothing to hand back and still succeeds.
        EXPECT_EQ(f->valueDelegate()->openEditor(), nullptr);
        EXPECT_TRUE(f->valueDelegate()->commitOpenEditor());
        f->actClose->trigger();
    });
    actEdtDocExecute(nullptr, dm());
    // The previous handler is restored before checking, so later tests are not captured.
    qInstallMessageHandler(previousHandler);
    EXPECT_EQ(valueOf(id, "AGENT"), "Петров П.П.");
    // "does not belong" is the text of Qt's warning when a view is given an editor it does not
    // own.
    for (const std::string& w : qtWarnings) EXPECT_EQ(w.find("does not belong"), std::string::npos) << w;
}

// The list shows the template's and the catalogue's columns beside the document's
// own; their change meanwhile (the template saved with a new attachment, a type or
// catalogue renamed) is no change of the document, while the document's own is.
TEST_F(Documents, RenamingADocumentIsRefusedOnlyWhenTheDocumentItselfChangedMeanwhile) {
    // Each case commits a change through c() while the editor is open, as another window would.
    // Only a change to the TBL_DOC row itself refuses the rename; changes to the joined template,
    // type or folder rows do not.
    struct Case {
        const char* meanwhile;
        bool refused;
    } cases[] = {
        {"UPDATE REF_DOC SET DOC_DATA = DOC_DATA || '', \"DESC\" = 'Новое описание' WHERE DOC_NAME = :T", false},
        {"UPDATE REF_DOC_TYPE SET DOC_TYPE = DOC_TYPE || ' (новое)' WHERE ID = (SELECT ID_DOC_TYPE FROM REF_DOC WHERE "
         "DOC_NAME = :T)",
         false},
        {"UPDATE REF_FOLDER_DOC SET FOLDER_NAME = 'Без папки' WHERE ID = (SELECT ID_FOLDER FROM TBL_DOC WHERE ID_DOC = "
         "(SELECT ID FROM REF_DOC WHERE DOC_NAME = :T))",
         false},
        {"UPDATE TBL_DOC SET DOC_NAME = 'Переименован другим' WHERE ID_DOC = (SELECT ID FROM REF_DOC WHERE DOC_NAME = :T)",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.meanwhile);
        exec(c(), "DELETE FROM TBL_DOC");
        const std::int64_t id = storeDocument(kRus, "Доверенность", {{"CITY", "Алматы"}});
        reopenDocuments();
        ASSERT_TRUE(dm().RST_DOC->locate("ID", id));
        ui_.messages.clear();
        // Ok answers the refusal notice; No then answers the save question that reject() asks
        // because the typed name is still there.
        ui_.answers = {MsgResult::Ok, MsgResult::No};
        onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
            try {
                exec(c(), k.meanwhile, {{"T", std::string(kRus)}});  // another window or desk commits
            } catch (const std::exception& e) { ADD_FAILURE() << e.what(); }
            f->EdtName->setFocus();
            f->EdtName->selectAll();
            typeText(f->EdtName, QStringLiteral("Доверенность Ким О.П."));
            f->actClose->trigger();
            // On refusal the window stays open with the typed name; when the rename was accepted,
            // actClose has already closed it.
            if (f->isVisible()) f->reject();  // refused: the user gives up his name
        });
        actEdtDocExecute(nullptr, dm());
        if (k.refused) {
            ASSERT_EQ(ui_.messages.size(), 2u);
            EXPECT_NE(ui_.messages[0].text.find("другой пользователь"), std::string::npos) << ui_.messages[0].text;
            EXPECT_EQ(ui_.messages[1].text, "Сохранить изменения?");
            EXPECT_EQ(scalar(c(), "SELECT DOC_NAME FROM TBL_DOC"), db::Value{std::string("Переименован другим")});
        } else {
            EXPECT_TRUE(ui_.messages.empty()) << ui_.messages[0].text;
            EXPECT_EQ(scalar(c(), "SELECT DOC_NAME FROM TBL_DOC"), db::Value{std::string("Доверенность Ким О.П.")});
        }
    }
}

TEST_F(Documents, CompanionDocumentByThePairRule) {
    struct Case {
        const char* tpl;
        bool setting;
        bool sameType;  // the companion stays in the template's type
        MsgResult answer;
        bool asked;
        std::int64_t docs;              // afterwards
        const char* companionTemplate;  // of the second document
    } cases[] = {
        {kRus, true, true, MsgResult::Yes, true, 2, kKaz},
        {kRus, true, true, MsgResult::No, true, 1, nullptr},
        {kRus, true, false, MsgResult::Yes, false, 1, nullptr},
        {kKaz, true, true, MsgResult::Yes, true, 2, kRus},  // the Russian companion, never itself
        {kRus, false, true, MsgResult::Yes, false, 1, nullptr},
    };
    // Read once before the loop, because the cases below move kKaz between this type and type 1.
    const std::int64_t kazType = std::get<std::int64_t>(
        scalar(c(), "SELECT ID_DOC_TYPE FROM REF_DOC WHERE DOC_NAME = :N", {{"N", std::string(kKaz)}}));
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.tpl) + (k.setting ? " on" : " off") + (k.sameType ? " same" : " other"));
        exec(c(), "DELETE FROM TBL_DOC");
        // sameType true puts kKaz back in its original type, so every case starts from a known
        // pairing whatever the previous case did.
        exec(c(), "UPDATE REF_DOC SET ID_DOC_TYPE = :T WHERE DOC_NAME = :N",
             {{"T", k.sameType ? kazType : std::int64_t{1}}, {"N", std::string(kKaz)}});
        // Type 1 may not exist in the sample data; it is created once, the first time a case needs
        // it.
        if (!k.sameType && count("SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID = 1") == 0)
            exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (1, 0, 'Прочее')");
        reopenDocuments();
        ui_.messages.clear();
        ui_.answers = {k.answer};
        create(
            [&](TFrmEdtDoc* f) {
                pickInTree(QString::fromUtf8(k.tpl));
                f->DBEditEh1EditButtons0Click();
                // A Kazakh template's fields are described in Kazakh.
                const bool kazakh = std::string(k.tpl) == kKaz;
                EXPECT_NE(
                    typeValue(f, kazakh ? QStringLiteral("Қала") : QStringLiteral("Город"), QStringLiteral("Шымкент")),
                    nullptr);
                f->actClose->trigger();
            },
            k.setting);
        // The question is asked only with the setting on and both templates in one type; case four
        // shows the pair works both ways, never offering the template itself.
        ASSERT_EQ(ui_.messages.size(), k.asked ? 1u : 0u);
        if (k.asked) {
            EXPECT_EQ(ui_.messages[0].text, "Создать документ для двух языков?");
            EXPECT_EQ(ui_.messages[0].caption, "Подтверждение");
            EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::YesNo);
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), k.docs);
        if (k.companionTemplate) {
            const auto second = scalar(c(), "SELECT MAX(ID) FROM TBL_DOC");
            EXPECT_EQ(scalar(c(), "SELECT ID_DOC FROM TBL_DOC WHERE ID = :I", {{"I", second}}),
                      db::Value{templateId(k.companionTemplate)});
            // "Шымкент" was typed into the first document's CITY, so the companion receives the
            // typed values, not empty ones.
            EXPECT_EQ(valueOf(std::get<std::int64_t>(second), "CITY"), "Шымкент");  // values go along
            EXPECT_EQ(dm().RST_DOC->rowCount(), 2);
        }
    }
}

TEST_F(Documents, EmptyListAndDeleteAnsweredNoChangeNothing) {
    // Empty list: no window, no question, no message.
    bool opened = false;
    // The timer polls every 5 ms for an active modal dialog and rejects it, so a window opened by
    // mistake is noticed instead of blocking the test.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = true;
            d->reject();
        }
    });
    watch.start(5);
    actEdtDocExecute(nullptr, dm());
    actDelDocExecute(nullptr, dm());
    actShowDocExecute(nullptr, dm());
    // The 30 ms wait lets the timer fire several times after the three actions return.
    QTest::qWait(30);
    watch.stop();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(ui_.messages.empty());

    storeDocument(kRus, "Доверенность", {});
    reopenDocuments();
    ui_.answers = {MsgResult::No};
    actDelDocExecute(nullptr, dm());
    ASSERT_EQ(ui_.messages.size(), 1u);
    // The question names the document followed by its date and time.
    EXPECT_EQ(ui_.messages[0].text, "Вы действительно хотите удалить: Доверенность от 01.03.2026 10:00 ?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 1);
    ui_.answers = {MsgResult::Yes};
    actDelDocExecute(nullptr, dm());
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 0);
    // Deleting the document also removes its field rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC_FIELD"), 0);
}

TEST_F(Documents, ViewFailureIsShownAndTheCursorRestored) {
    storeDocument(kRus, "Доверенность", {});
    reopenDocuments();
    // A folder under /proc cannot be created, so writing the working copy fails.
    dm().FTemp = "/proc/no-such-folder/";  // the working copy cannot be written
    actShowDocExecute(nullptr, dm());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
    EXPECT_FALSE(ui_.messages[0].text.empty());
    // Whatever the failure, no override cursor may be left set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Documents, ViewFromTheEditorFillsTheTemplateUnderASafeNameInTheTemporaryFolder) {
    // The native engine writes the filled file and hands it to the desktop.
    const docgen::EngineScope nativeEngine(docgen::Engine::Native);
    create([&](TFrmEdtDoc* f) {
        pickInTree(QString::fromUtf8(kRus));
        f->DBEditEh1EditButtons0Click();
        f->EdtName->clear();
        // "../a/b:c" would climb out of the temporary folder and contain separators if used as a
        // file name; the shown file must sit directly in FTemp with no '/' or ':'.
        typeText(f->EdtName, QStringLiteral("../a/b:c"));
        ASSERT_NE(typeValue(f, QStringLiteral("Город"), QStringLiteral("Караганда")), nullptr);
        f->actShowDoc->trigger();  // the open cell is taken first
        f->actClose->trigger();
    });
    ASSERT_EQ(ui_.opened.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
    const fs::path shown = utf8ToPath(ui_.opened[0]);
    // Both sides are canonicalised, so a relative or symlinked FTemp still compares equal.
    EXPECT_EQ(fs::canonical(shown.parent_path()), fs::canonical(utf8ToPath(dm().FTemp)));
    const std::string name = pathToUtf8(shown.filename());
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(name.find(':'), std::string::npos);
    bool city = false;
    // BookmarkMatchesField is used rather than plain equality because one field can feed several
    // bookmarks whose names carry suffixes, as D_DATE and SUM_MONEY do in the words test.
    for (const auto& b : docgen::ReadBookmarks(ui_.opened[0]))
        if (docgen::BookmarkMatchesField(b.name, "CITY")) {
            EXPECT_EQ(b.text, "Караганда");
            city = true;
        }
    EXPECT_TRUE(city);
    fs::remove(shown);
}

TEST_F(Documents, ViewFillsTheTemplateAsStoredNowNotAsTheListReadIt) {
    const docgen::EngineScope nativeEngine(docgen::Engine::Native);
    storeDocument(kRus, "Доверенность", {{"CITY", "Астана"}});
    reopenDocuments();
    // Shows the current document, collects its bookmark names and deletes the generated file, so
    // each call sees only its own output.
    auto viewedBookmarks = [&] {
        ui_.opened.clear();
        actShowDocExecute(nullptr, dm());
        std::set<std::string> names;
        EXPECT_EQ(ui_.opened.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
        if (ui_.opened.empty()) return names;
        for (const auto& b : docgen::ReadBookmarks(ui_.opened[0])) names.insert(b.name);
        fs::remove(utf8ToPath(ui_.opened[0]));
        return names;
    };
    const std::set<std::string> before = viewedBookmarks();
    // The template's file replaced in the catalogue (another connection's commit); the list is not re-read.
    exec(c(), "UPDATE REF_DOC SET DOC_DATA = (SELECT DOC_DATA FROM REF_DOC WHERE DOC_NAME = :O) WHERE DOC_NAME = :N",
         {{"O", std::string(kOther)}, {"N", std::string(kRus)}});
    // kOther's stored bytes are written to a file, so the expected bookmark set comes from that
    // template itself.
    const fs::path other = vxtest::testRoot() / "other.docx";
    {
        std::ofstream out(other, std::ios::binary);
        const auto v = scalar(c(), "SELECT DOC_DATA FROM REF_DOC WHERE DOC_NAME = :O", {{"O", std::string(kOther)}});
        out << std::get<db::Bytes>(v).data;
    }
    std::set<std::string> expected;
    for (const auto& b : docgen::ReadBookmarks(pathToUtf8(other))) expected.insert(b.name);
    const std::set<std::string> after = viewedBookmarks();
    // The two templates must differ, or matching the expected set would not show that the file was
    // read again.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Documents, AttachmentSavedUnderEachFilterEntry) {
    const std::int64_t tpl = templateId(kRus);
    // The attachment belongs to the template, not the document, yet the document's editor lists
    // it.
    exec(c(), "INSERT INTO ATTACHMENT (ID, ID_DOC, AT_DATA, AT_NAME) VALUES (1, :T, :B, 'Акт.doc')",
         {{"T", tpl}, {"B", db::Bytes{"attachment bytes"}}});
    storeDocument(kRus, "Доверенность", {});
    reopenDocuments();
    const fs::path dir = vxtest::testRoot() / "saved";
    fs::create_directories(dir);
    struct Case {
        const char* typed;
        int filter;
        const char* written;
    } cases[] = {
        {"Акт.doc", 0, "Акт.doc"},  // never "Акт.doc.doc"
        {"Акт", 0, "Акт.doc"},
        {"Акт", 1, "Акт.docx"},
        {"Акт.DOCX", 1, "Акт.DOCX"},
    };
    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
        ASSERT_EQ(f->cxGrid2->model()->rowCount(), 1);
        for (const Case& k : cases) {
            SCOPED_TRACE(k.typed);
            // The folder is emptied for each case, so listing it yields only the file this save
            // wrote.
            fs::remove_all(dir);
            fs::create_directories(dir);
            // Queued answers for the save dialog: the typed path and the chosen filter, 0 being
            // .doc and 1 .docx as the cases show.
            ui_.fileAnswers = {pathToUtf8(dir / utf8ToPath(k.typed))};
            ui_.filterAnswers = {k.filter};
            f->actAtSave->trigger();
            // The dialog is always offered the stored name, whatever is typed.
            EXPECT_EQ(ui_.proposedNames.back(), "Акт.doc");
            std::vector<std::string> files;
            for (const auto& e : fs::directory_iterator(dir)) files.push_back(pathToUtf8(e.path().filename()));
            // An extension is added only when the typed name lacks one, and the check ignores
            // case: "Акт" with filter 1 becomes "Акт.docx", while "Акт.DOCX" is kept as typed.
            ASSERT_EQ(files, std::vector<std::string>{k.written});
            std::ifstream in(dir / utf8ToPath(k.written), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "attachment bytes");
        }
        f->actClose->trigger();
    });
    actEdtDocExecute(nullptr, dm());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(Documents, AnAttachmentOfAnotherKindOpensInTheDesktopsProgramUnderItsOwnExtension) {
    const std::int64_t tpl = templateId(kRus);
    QByteArray png;
    {
        // A real 4×4 PNG is encoded in memory, so the stored bytes are a genuine image.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
    }
    const std::string bytes(png.constData(), static_cast<size_t>(png.size()));
    // One stored with its extension, one stored without it (an older name).
    exec(c(), "INSERT INTO ATTACHMENT (ID, ID_DOC, AT_DATA, AT_NAME) VALUES (1, :T, :B, 'Схема.png')",
         {{"T", tpl}, {"B", db::Bytes{bytes}}});
    exec(c(), "INSERT INTO ATTACHMENT (ID, ID_DOC, AT_DATA, AT_NAME) VALUES (2, :T, :B, 'Схема (2)')",
         {{"T", tpl}, {"B", db::Bytes{bytes}}});
    storeDocument(kRus, "Доверенность", {});
    reopenDocuments();
    const fs::path dir = vxtest::testRoot() / "saved";
    fs::create_directories(dir);
    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
        ASSERT_EQ(f->cxGrid2->model()->rowCount(), 2);
        for (int row : {0, 1}) {
            f->cxGrid2->setCurrentIndex(f->cxGrid2->model()->index(row, 0));
            const std::string name = f->cxGrid2->model()->index(row, 0).data().toString().toStdString();
            SCOPED_TRACE(name);
            ui_.opened.clear();
            f->actAtShow->trigger();
            ASSERT_EQ(ui_.opened.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
            const fs::path shown = utf8ToPath(ui_.opened[0]);
            EXPECT_EQ(shown.extension(), ".png");
            // Both are opened as .png; the stem is the stored name without its extension, and for
            // the one stored without an extension it is the whole stored name.
            EXPECT_EQ(pathToUtf8(shown.stem()), name == "Схема.png" ? "Схема" : "Схема (2)");
            std::ifstream in(shown, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
        }
        // "Сохранить" proposes the stored name and keeps the type.
        f->cxGrid2->setCurrentIndex(f->cxGrid2->model()->index(0, 0));
        ASSERT_EQ(f->cxGrid2->currentIndex().data().toString(), QStringLiteral("Схема.png"));
        // "Схема" is typed without an extension and the file is written as "Схема.png", so the
        // stored name's extension is kept.
        ui_.fileAnswers = {pathToUtf8(dir / "Схема")};
        f->actAtSave->trigger();
        EXPECT_EQ(ui_.proposedNames.back(), "Схема.png");
        EXPECT_TRUE(fs::exists(dir / utf8ToPath("Схема.png")));
        // No program for it: said in the interface's language.
        {
            const LangScope kazakh(Lang::Kaz);
            // shellOpenResult false makes the desktop report that no program opened the file; the
            // only message in this test is the Kazakh notice.
            ui_.shellOpenResult = false;
            f->actAtShow->trigger();
        }
        f->actClose->trigger();
    });
    actEdtDocExecute(nullptr, dm());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, "Қате");
    EXPECT_EQ(ui_.messages[0].text, "«Схема.png» файлын қарайтын бағдарлама жоқ.");
}

TEST_F(Documents, ValuesTypedEarlierAreOfferedNewestFirstWithoutRepeats) {
    storeDocument(kRus, "1", {{"CITY", "Алматы"}});
    storeDocument(kRus, "2", {{"CITY", "Астана"}});
    // Alматы here is stored under kKaz, which uses the same field name.
    storeDocument(kKaz, "3", {{"CITY", "Алматы"}});  // same field name, other template
    // A value of only spaces is stored but must never be offered.
    storeDocument(kRus, "4", {{"CITY", "  "}});
    // Twelve AGENT values, more than the earlier-values list keeps.
    for (int i = 0; i < 12; ++i)
        storeDocument(kRus, "n" + std::to_string(i), {{"AGENT", "Агент " + std::to_string(i)}});
    const std::int64_t mine = storeDocument(kRus, "мой", {{"CITY", "Караганда"}});
    reopenDocuments();
    ASSERT_TRUE(dm().RST_DOC->locate("ID", mine));

    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
        TValueEditor* e = typeValue(f, QStringLiteral("Город"), QString());
        ASSERT_NE(e, nullptr);
        e->selectAll();
        // Lowercase "а" matches values starting with uppercase "А", so matching ignores case; the
        // document's own "Караганда" is left out.
        typeText(e, QStringLiteral("а"));
        // Not its own value; the popup offers, nothing is filled in.
        EXPECT_EQ(e->offered(), (QStringList{QStringLiteral("Алматы"), QStringLiteral("Астана")}));
        EXPECT_TRUE(e->completer()->popup()->isVisible());
        EXPECT_EQ(e->toPlainText(), QStringLiteral("а"));
        // The text is now "аст", which only Астана starts with.
        typeText(e, QStringLiteral("ст"));
        EXPECT_EQ(e->offered(), QStringList{QStringLiteral("Астана")});
        f->reject();
    });
    actEdtDocExecute(nullptr, dm());
    const auto agents = data::earlierValues(
        dm(), std::get<std::int64_t>(scalar(c(), "SELECT MIN(ID) FROM REF_FIELD WHERE FIELD_NAME = 'AGENT'")), mine);
    // Of the twelve AGENT values, the ten newest come back, newest first: Агент 11 down to Агент
    // 2.
    ASSERT_EQ(agents.size(), 10u);
    EXPECT_EQ(agents.front(), "Агент 11");
    EXPECT_EQ(agents.back(), "Агент 2");
}

TEST_F(Documents, EverySampleTemplateGetsItsCompanionInTheOtherLanguage) {
    std::vector<std::pair<std::string, std::int64_t>> templates;
    {
        data::Query q = dm().readQuery();
        q.setSql("SELECT DOC_NAME, DOC_LANG FROM REF_DOC ORDER BY DOC_NAME");
        q.exec();
        for (; !q.eof(); q.next()) templates.emplace_back(q.asString("DOC_NAME"), q.asInt("DOC_LANG"));
        q.close();
    }
    // The sample data holds at least six templates, so this cannot pass vacuously on an empty
    // catalogue.
    ASSERT_GE(templates.size(), 6u);
    for (const auto& [tpl, lang] : templates) {
        SCOPED_TRACE(tpl);
        exec(c(), "DELETE FROM TBL_DOC");
        reopenDocuments();
        ui_.messages.clear();
        ui_.answers = {MsgResult::Yes};
        create(
            [&](TFrmEdtDoc* f) {
                pickInTree(QString::fromStdString(tpl));
                f->DBEditEh1EditButtons0Click();
                f->actClose->trigger();
            },
            true);
        ASSERT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 2);
        // The second document: the same name in the other language, the other language's template.
        const std::string other = std::get<std::string>(scalar(
            c(),
            "SELECT R.DOC_NAME FROM TBL_DOC D JOIN REF_DOC R ON R.ID = D.ID_DOC WHERE D.ID = (SELECT MAX(ID) FROM TBL_DOC)"));
        const std::int64_t otherLang = std::get<std::int64_t>(scalar(
            c(),
            "SELECT R.DOC_LANG FROM TBL_DOC D JOIN REF_DOC R ON R.ID = D.ID_DOC WHERE D.ID = (SELECT MAX(ID) FROM TBL_DOC)"));
        EXPECT_NE(otherLang, lang);
        // The code treats DOC_LANG 2 as the Kazakh side of a pair.
        const bool kaz = lang == 2;
        // "(КАЗ)" and "(РУС)" are both 8 bytes in UTF-8, so cutting 8 bytes leaves the shared
        // stem, with its space, for either language.
        const std::string stem = tpl.substr(0, tpl.size() - std::string("(КАЗ)").size());
        EXPECT_EQ(other, stem + (kaz ? "(РУС)" : "(КАЗ)"));
    }
}

// A Kazakh template whose SUM is written in figures, in words and as money,
// D as typed and in full, NUM in words (tests/docgen/fixtures/words.docx).
TEST_F(Documents, WordsShowBesideTheValueWhileTypingAndADateFieldOffersTheCalendar) {
    addWordsTemplate();
    const std::int64_t doc = storeDocument("Шарт", "шарт", {});
    reopenDocuments();
    ASSERT_TRUE(dm().RST_DOC->locate("ID", doc));

    onModalOf<TFrmEdtDoc>([&](TFrmEdtDoc* f) {
        TValueEditor* e = typeValue(f, QStringLiteral("Поле SUM"), QStringLiteral("1 250 000,5"));
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->hint(), nullptr);
        // The heads in the user's language, the words in the template's.
        EXPECT_EQ(e->hint()->text(), QStringLiteral("Прописью: бір миллион екі жүз елу мың бүтін оннан бес\n"
                                                    "Сумма прописью: бір миллион екі жүз елу мың теңге 50 тиын"));
        EXPECT_TRUE(e->hint()->isVisible());
        EXPECT_EQ(e->calendarButton(), nullptr);
        // With " тг" appended, the text is no longer a number, so both hints switch to saying the
        // value goes in as typed; it is still stored.
        typeText(e, QStringLiteral(" тг"));
        EXPECT_EQ(e->hint()->text(),
                  QStringLiteral("Прописью: не число, в документ попадёт как введено\n"
                                 "Сумма прописью: не сумма (не больше двух знаков после запятой), в документ "
                                 "попадёт как введено"));
        EXPECT_TRUE(f->valueDelegate()->commitOpenEditor());

        // The D field is a date: it gets a calendar button, which the SUM field above did not, and
        // a format hint.
        e = typeValue(f, QStringLiteral("Поле D"), QString());
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->calendarButton(), nullptr);
        EXPECT_EQ(e->hint()->text(), QStringLiteral("Дата: дд.мм.гггг"));
        QCalendarWidget* shown = nullptr;
        // Scheduled before click() because the calendar popup runs its own event loop; the
        // single-shot fires inside it, and the check after click() proves it ran.
        QTimer::singleShot(0, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            shown = popup ? popup->findChild<QCalendarWidget*>(QStringLiteral("Calendar")) : nullptr;
            // If the popup has no calendar, it is closed so click() returns and the test fails
            // instead of hanging.
            if (!shown) {
                if (popup) popup->close();
                return;
            }
            EXPECT_EQ(shown->locale().language(), QLocale::Russian);
            shown->setSelectedDate(QDate(2024, 2, 29));
            // Emitting clicked stands in for a mouse click on the day; the editor then shows
            // dd.mm.yyyy and the hint shows the date in full in the template's language.
            Q_EMIT shown->clicked(QDate(2024, 2, 29));
        });
        e->calendarButton()->click();
        EXPECT_NE(shown, nullptr);
        EXPECT_EQ(e->toPlainText(), QStringLiteral("29.02.2024"));
        EXPECT_EQ(e->hint()->text(), QStringLiteral("Дата полностью: 2024 жылғы 29 ақпан"));
        EXPECT_TRUE(f->valueDelegate()->commitOpenEditor());
        f->accept();
    });
    actEdtDocExecute(nullptr, dm());
    EXPECT_EQ(valueOf(doc, "SUM"), "1 250 000,5 тг");
    EXPECT_EQ(valueOf(doc, "D"), "29.02.2024");

    // Generation writes the template's language and names the field it could not read.
    const docgen::EngineScope nativeEngine(docgen::Engine::Native);
    ASSERT_TRUE(dm().RST_DOC->locate("ID", doc));
    actShowDocExecute(nullptr, dm());
    ASSERT_EQ(ui_.opened.size(), 1u);
    std::map<std::string, std::string> marks;
    for (const auto& b : docgen::ReadBookmarks(ui_.opened[0])) marks[b.name] = b.text;
    EXPECT_EQ(marks["D_DATE"], "2024 жылғы 29 ақпан");
    // SUM could not be read as money, so SUM_MONEY receives the text exactly as typed.
    EXPECT_EQ(marks["SUM_MONEY"], "1 250 000,5 тг");
    ASSERT_EQ(ui_.messages.size(), 1u);
    // One warning lists each field that went in as typed; here only SUM, since D parsed as a date.
    EXPECT_EQ(ui_.messages[0].text,
              "Значения этих полей не прочитаны как число или дата (дд.мм.гггг) и вставлены как введены: SUM");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Warning);
    fs::remove(utf8ToPath(ui_.opened[0]));
}

}  // namespace
