// The generated record editor over real datasets.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "dataui/dbcontrols.h"
#include "references/refedit.h"
#include "reffixture.h"

using namespace vx;
using namespace vx::refs;
using vxtest::exec;
using vxtest::scalar;

namespace {

class RecordEditor : public vxtest::RefTest {
protected:
    // Each test starts with exactly one REF_FIELD row, ID 5 named FIO. The two tables that refer
    // to fields are emptied before REF_FIELD itself.
    void SetUp() override {
        RefTest::SetUp();
        exec(c(), "DELETE FROM REF_DOC_FIELD");
        exec(c(), "DELETE FROM TBL_DOC_FIELD");
        exec(c(), "DELETE FROM REF_FIELD");
        exec(
            c(),
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\", FIELD_LANG) VALUES (5, 'FIO', 'Фамилия', 1, 0)");
        // Each test edits its own clone of the module's field dataset. src is the DataSource the
        // editor is bound to. The clone stays closed until shown() or the test opens it.
        ds = dm().RST_REF_FIELD->clone();
        src.DataSet = ds.get();
    }
    // An editor over `ds`, shown and generated.
    std::unique_ptr<TfrmRefEdit> shown() {
        // It opens only when the dataset is closed. A test that has already opened ds and appended
        // a row therefore keeps that row current in the editor.
        if (!ds->active()) ds->open();
        auto e = std::make_unique<TfrmRefEdit>(nullptr, false);
        e->SetDS(&src);
        e->show();
        return e;
    }
    // This counts rows in the database, not in ds, so it sees only what the editor actually
    // posted.
    std::int64_t count(const char* where) {
        return std::get<std::int64_t>(scalar(c(), std::string("SELECT COUNT(*) FROM REF_FIELD WHERE ") + where));
    }
    std::unique_ptr<data::Dataset> ds;
    data::DataSource src;
};

// The sizes are fixed numbers. The first generated control starts at x 122 and is as wide as
// editorWidth(), and it receives the focus.
TEST_F(RecordEditor, WidthArithmeticAndTitleFromTheDesign) {
    auto e = shown();
    EXPECT_EQ(e->width(), 408);
    EXPECT_EQ(e->editorWidth(), 266);
    EXPECT_EQ(e->labelWidth(), 112);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Редактирование"));
    ASSERT_FALSE(e->controls().isEmpty());
    EXPECT_EQ(e->controls()[0]->x(), 122);
    EXPECT_EQ(e->controls()[0]->width(), 266);
    EXPECT_EQ(e->focusWidget(), e->controls()[0]);
}

// Tag 1 on every field generates no control. The panel then keeps its designed 84 pixels plus a
// 5-pixel margin, and both buttons still show.
TEST_F(RecordEditor, NoEditableFieldGivesTheDesignedPanelPlusFive) {
    for (auto& f : ds->fields) f.tag = 1;
    auto e = shown();
    EXPECT_TRUE(e->controls().isEmpty());
    EXPECT_EQ(e->pnlEditPanel->height(), 84 + 5);
    EXPECT_TRUE(e->btnOK->isVisible());
    EXPECT_TRUE(e->btnCancel->isVisible());
}

TEST_F(RecordEditor, TagsDecideControlsAndReadOnly) {
    // 67 = 64|2|1: editable; 37 = 32|4|1: none; 6 = 4|2: a read-only control.
    for (auto& f : ds->fields) f.tag = 0;
    ds->field("FIELD_NAME")->tag = 67;
    ds->field("FIELD_NAME_TEXT")->tag = 37;
    ds->field("FIELD_TEXT_PRIMER")->tag = 6;
    auto e = shown();
    // Only two controls result, because the field tagged 37 gets none. FIELD_NAME comes first and
    // FIELD_TEXT_PRIMER second, in field order.
    ASSERT_EQ(e->controls().size(), 2);
    auto* name = dynamic_cast<dataui::DataControl*>(e->controls()[0]);
    auto* sample = dynamic_cast<dataui::DataControl*>(e->controls()[1]);
    EXPECT_EQ(name->link().fieldName(), "FIELD_NAME");
    EXPECT_FALSE(name->link().readOnly());
    EXPECT_EQ(sample->link().fieldName(), "FIELD_TEXT_PRIMER");
    EXPECT_TRUE(sample->link().readOnly());
    // Stacked: each next control 5 pixels below the one before.
    EXPECT_EQ(e->controls()[1]->y(), e->controls()[0]->y() + e->controls()[0]->sizeHint().height() + 5);
    // The panel ends 5 pixels below the last control, plus the same 5-pixel margin seen in the
    // empty case.
    EXPECT_EQ(e->pnlEditPanel->height(), e->controls()[1]->y() + e->controls()[1]->sizeHint().height() + 5 + 5);
}

TEST_F(RecordEditor, LabelsGetTheFirstUnusedCharacterAsAccelerator) {
    // One set is carried across all calls, so each label avoids the characters that earlier labels
    // took.
    std::set<QChar> used;
    EXPECT_EQ(markAccelerator(QStringLiteral("Имя"), used), QStringLiteral("&Имя"));
    // "И" is taken by the first label, so the next free character, "м", gets the mark.
    EXPECT_EQ(markAccelerator(QStringLiteral("Имена"), used), QStringLiteral("И&мена"));
    EXPECT_EQ(markAccelerator(QStringLiteral("им"), used), QStringLiteral("&им"));  // case counts
    // "И" is used, so "я" is marked. The space and brackets after it are never reached.
    EXPECT_EQ(markAccelerator(QStringLiteral("Ия (а)"), used), QStringLiteral("И&я (а)"));
    EXPECT_EQ(markAccelerator(QStringLiteral("Им"), used), QStringLiteral("Им"));  // all used

    // The same in a shown editor, and the label leads to its control.
    for (auto& f : ds->fields) f.tag = 0;
    // Tag 2 gives each of the two fields a labelled control. The editor starts a fresh set: "П"
    // goes to "Поле", so "Пример" falls to "р".
    ds->field("FIELD_NAME")->tag = 2;
    ds->field("FIELD_NAME")->label = "Поле";
    ds->field("FIELD_NAME_TEXT")->tag = 2;
    ds->field("FIELD_NAME_TEXT")->label = "Пример";
    auto e = shown();
    ASSERT_EQ(e->labels().size(), 2);
    EXPECT_EQ(e->labels()[0]->text(), QStringLiteral("&Поле"));
    EXPECT_EQ(e->labels()[1]->text(), QStringLiteral("П&ример"));
    // Pressing the second label's accelerator moves focus to FIELD_NAME_TEXT's control.
    EXPECT_EQ(e->labels()[1]->buddy(), e->controls()[1]);
}

TEST_F(RecordEditor, LongLabelsLoseThreeCharactersAtATime) {
    // The application font is used, the same one the shown editor measures with, so the 112-pixel
    // limit matches labelWidth().
    QFontMetrics fm(QApplication::font());
    const QString label = QStringLiteral("Очень длинное описание поля документа");
    const QString s = shortenLabel(label, fm, 112);
    ASSERT_TRUE(s.endsWith(QStringLiteral("...")));
    EXPECT_LE(fm.horizontalAdvance(s), 112);
    const QString kept = s.chopped(3);
    EXPECT_TRUE(label.startsWith(kept));
    // The characters dropped come in whole steps of three. For example, a 37-character label kept
    // at 25 has lost four steps.
    EXPECT_EQ((label.size() - kept.size()) % 3, 0);
    // Three characters more would have fitted too, so it stopped at the first fit.
    EXPECT_GT(fm.horizontalAdvance(label.left(kept.size() + 3) + QStringLiteral("...")), 112);
    EXPECT_EQ(shortenLabel(QStringLiteral("Имя"), fm, 112), QStringLiteral("Имя"));
}

// Decimals are the number of digits after the point in displayFormat. "#,##0.00" gives 2, "0.000"
// gives 3, and "0", which has no point, gives 0.
TEST_F(RecordEditor, FloatDecimalsComeFromTheDisplayFormat) {
    struct Case {
        const char* format;
        int decimals;
    };
    for (const Case& k : {Case{"#,##0.00", 2}, Case{"0.000", 3}, Case{"0", 0}}) {
        SCOPED_TRACE(k.format);
        auto d = dm().RST_REF_FIELD->clone();
        // A computed DOUBLE PRECISION column gives the Float field a value to show without
        // touching the table.
        d->selectSql = "SELECT ID, CAST(1.5 AS DOUBLE PRECISION) AS AMOUNT FROM REF_FIELD";
        data::FieldDef amount;
        amount.name = "AMOUNT";
        amount.kind = data::FieldKind::Float;
        amount.label = "Сумма";
        amount.tag = 2;
        amount.displayFormat = k.format;
        // Only ID, copied from ds and set to tag 0, sits beside AMOUNT. AMOUNT is therefore the
        // single generated control.
        d->fields = {ds->fields[0], amount};
        d->fields[0].tag = 0;
        d->open();
        data::DataSource s{d.get()};
        TfrmRefEdit e(nullptr, false);
        e.SetDS(&s);
        e.show();
        ASSERT_EQ(e.controls().size(), 1);
        auto* spin = qobject_cast<QDoubleSpinBox*>(e.controls()[0]);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->decimals(), k.decimals);
    }
}

// OK on an unchanged record closes the editor as accepted. It writes nothing to the database and
// shows no message.
TEST_F(RecordEditor, OkWithoutChangesPostsNothingAndCloses) {
    auto e = shown();
    const auto before = count("FIELD_NAME = 'FIO'");
    e->btnOK->click();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(e->result(), QDialog::Accepted);
    EXPECT_EQ(ds->state(), data::DataState::Browse);
    EXPECT_EQ(count("FIELD_NAME = 'FIO'"), before);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(RecordEditor, OkSavesAnEditAndCommitsIt) {
    auto e = shown();
    // Here the second control is bound to FIELD_NAME. The typed "2" lands after the existing text,
    // giving FIO2.
    QTest::keyClicks(e->controls()[1], QStringLiteral("2"));
    e->btnOK->click();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(count("ID = 5 AND FIELD_NAME = 'FIO2'"), 1);
    // After the save, ds is no longer modified, so a later close has nothing to ask about.
    EXPECT_FALSE(ds->modified());
}

// The appended row reuses ID 5, the key of the existing row, so the post is refused. OK then keeps
// the window open and ds in Insert. One error is shown: a fixed head followed by the server's own
// text.
TEST_F(RecordEditor, ARefusedSaveKeepsTheWindowOpenWithTheServerText) {
    ds->open();
    ds->append();
    ds->setValue("ID", std::int64_t{5});  // the key of an existing row
    ds->setValue("FIELD_NAME", std::string("DUP"));
    auto e = shown();
    e->btnOK->click();
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(ds->state(), data::DataState::Insert);
    ASSERT_EQ(ui_.messages.size(), 1u);
    const std::string head =
        "Ошибка сохранения.\rОткорректируйте данные или нажмите кнопку \"Отмена\"\r\rСообщение сервера: \r";
    EXPECT_EQ(ui_.messages[0].text.substr(0, head.size()), head);
    EXPECT_GT(ui_.messages[0].text.size(), head.size());
    EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Error);
    // The next close is allowed again; Cancel discards the row.
    e->btnCancel->click();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(ds->state(), data::DataState::Browse);
    EXPECT_EQ(count("FIELD_NAME = 'DUP'"), 0);
}

// A failed Ctrl+S post refuses only the next reject, which keeps the window open. The second
// reject asks the changed-data question. Answering Yes closes the editor and cancels the row.
TEST_F(RecordEditor, CtrlSFailureRefusesTheFirstCloseOnly) {
    ds->open();
    ds->append();
    ds->setValue("ID", std::int64_t{5});
    ds->setValue("FIELD_NAME", std::string("DUP"));
    auto e = shown();
    e->actPost->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    e->reject();
    EXPECT_TRUE(e->isVisible());
    ui_.answers = {MsgResult::Yes};  // "Данные изменены..." on the second attempt
    e->reject();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(ui_.messages.back().text, "Данные изменены. Выйти без сохранения?");
    EXPECT_EQ(ds->state(), data::DataState::Browse);
}

TEST_F(RecordEditor, CancelRemovesAnAppendedRowAndEscCancels) {
    // The comma expression opens ds and records its row count before the append.
    const int rows = (ds->open(), ds->rowCount());
    ds->append();
    auto e = shown();
    QTest::keyClicks(e->controls()[1], QStringLiteral("NEW"));
    // Esc closes the editor as rejected without any question, even though text was typed. The
    // appended row disappears, so the count is back to its earlier value.
    QTest::keyClick(e.get(), Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(e->result(), QDialog::Rejected);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(ds->rowCount(), rows);
    EXPECT_EQ(count("FIELD_NAME = 'NEW'"), 0);
}

// The close box asks before discarding changes. No keeps the window open and ds in Edit.
TEST_F(RecordEditor, CloseBoxWithChangesAsksAndNoKeepsTheEdit) {
    auto e = shown();
    QTest::keyClicks(e->controls()[1], QStringLiteral("X"));
    ui_.answers = {MsgResult::No};
    e->close();
    EXPECT_TRUE(e->isVisible());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].caption, "Подтверждение");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(ds->state(), data::DataState::Edit);
    ui_.answers = {MsgResult::Yes};
    // Yes closes the editor and FIELD_NAME reads FIO again, so the typed X was discarded.
    e->close();
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(ds->text("FIELD_NAME"), "FIO");
}

}  // namespace

TEST_F(RecordEditor, LookupFieldChoosesTheKeyByTheListText) {
    // Folder 5 gives the list a second entry beside the one for ID 0. The document starts in
    // folder 0.
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (5, 'Архив')");
    exec(c(), "INSERT INTO TBL_DOC (ID, DOC_NAME, ID_FOLDER) VALUES (1, 'Письмо', 0)");
    auto docs = dm().RST_DOC->clone();
    data::FieldDef folder;
    folder.name = "FOLDER_LOOKUP";
    folder.label = "Каталог";
    // This binds the documents' ID_FOLDER to the folder list's ID and shows FOLDER_NAME in the
    // combo.
    folder.lookup = data::Lookup{dm().RST_REF_FOLDER.get(), "ID_FOLDER", "ID", "FOLDER_NAME"};
    docs->fields.push_back(folder);
    dm().RST_REF_FOLDER->open();
    docs->open();
    data::DataSource docSrc{docs.get()};
    TfrmRefEdit e(nullptr, false);
    e.SetDS(&docSrc);
    e.show();
    ASSERT_EQ(e.controls().size(), 1);  // no field of the documents is tagged for editing
    auto* combo = qobject_cast<QComboBox*>(e.controls()[0]);
    ASSERT_NE(combo, nullptr);
    // The starting ID_FOLDER of 0 shows as the list text for folder 0.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Документы без каталога"));
    const int archive = combo->findText(QStringLiteral("Архив"));
    ASSERT_GE(archive, 0);
    combo->setCurrentIndex(archive);
    // setCurrentIndex alone does not emit activated, which Qt sends only on a user's choice. The
    // signal is emitted here as a click would emit it.
    emit combo->activated(archive);
    e.btnOK->click();
    // OK posts the key behind the chosen text, 5, not the text itself.
    EXPECT_EQ(scalar(c(), "SELECT ID_FOLDER FROM TBL_DOC WHERE ID = 1"), db::Value{std::int64_t{5}});
}
