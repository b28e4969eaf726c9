// The reference windows driven as the user drives them, on a real database.
#include <QAbstractItemView>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "core/lang.h"
#include "dataui/datasettablemodel.h"
#include "dataui/datasettreemodel.h"
#include "references/gridref.h"
#include "references/mainactions.h"
#include "references/refedit.h"
#include "references/treeref.h"
#include "docgen/native/native.h"
#include "docgen/office.h"
#include "data/firstrun/samples.h"
#include "reffixture.h"

using namespace vx;
using namespace vx::refs;
using vxtest::exec;
using vxtest::scalar;

namespace {

// Builds the reference windows with the same kind of arguments the main actions pass, then drives
// them through their models, keys and actions.
class References : public vxtest::RefTest {
protected:
    // Start-up sets Russian before any window exists; texts picked by LangStr are empty before that.
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override { vxtest::RefTest::SetUp(); }
    // The arguments are the dataset, chooser mode, caption, then the key, parent and shown field
    // names. A tree passes ID_PARENT as the parent.
    std::unique_ptr<TfrmTreeRef> typeTree(bool chooser) {
        return std::unique_ptr<TfrmTreeRef>(TfrmReference::CreateParam<TfrmTreeRef>(
            nullptr, *dm().RST_DOC_TYPE, chooser, "Типы документов", "ID", "ID_PARENT", "DOC_TYPE"));
    }
    std::unique_ptr<TfrmGridRef> fieldGrid(bool chooser) {
        // A grid has no parent field, so an empty name is passed for it.
        return std::unique_ptr<TfrmGridRef>(TfrmReference::CreateParam<TfrmGridRef>(
            nullptr, *dm().RST_REF_FIELD, chooser, "Поля документов", "ID", "", "FIELD_NAME"));
    }
    // The SORT values 3, 1 and 2 differ from the ID order 11, 12 and 13. Ordering by SORT (ADDR,
    // DATE, FIO) can therefore be told apart from insertion order.
    void knownFields() {
        exec(c(), "DELETE FROM REF_DOC_FIELD");
        exec(c(), "DELETE FROM TBL_DOC_FIELD");
        exec(c(), "DELETE FROM REF_FIELD");
        addField(11, "FIO", "Фамилия", "Иванов", 3, 1);
        addField(12, "ADDR", "Адрес", "Алматы", 1, 0);
        addField(13, "DATE", "Дата", "01.01.2026", 2, 2);
    }
    void addField(int id, const char* name, const char* text, const char* sample, int sort, int lang) {
        exec(c(),
             "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, FIELD_TEXT_PRIMER, \"SORT\", FIELD_LANG) "
             "VALUES (:I, :N, :T, :P, :S, :L)",
             {{"I", std::int64_t{id}},
              {"N", std::string(name)},
              {"T", std::string(text)},
              {"P", std::string(sample)},
              {"S", std::int64_t{sort}},
              {"L", std::int64_t{lang}}});
    }
    // The tree node showing `text` in column 1.
    static QModelIndex node(TfrmTreeRef& w, const QString& text) {
        // The search starts at the first top-level row in column 1, the shown column, and goes
        // recursively through every level. The first exact match is taken; an invalid index means
        // there is no such node.
        const auto hits =
            w.model()->match(w.model()->index(0, 1), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    }
    // As a click does: the row becomes current and the only selected one.
    static void focus(QAbstractItemView* v, const QModelIndex& i) {
        v->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Pending events are handled so that the window's reaction to the new current row runs
        // before the next step.
        QCoreApplication::processEvents();
    }
    // The modal record editor: types `text` into its first control and saves.
    static void typeAndSave(const QString& text) {
        // This must be called before the action that opens the editor. The action only returns
        // once the modal editor closes, and the timer set here is what closes it.
        onModal([text](QWidget* w) {
            auto* e = dynamic_cast<TfrmRefEdit*>(w);
            ASSERT_NE(e, nullptr);
            // value(0) gives null when no control exists. The assertion then fails instead of the
            // code dereferencing nothing.
            auto* edit = qobject_cast<QLineEdit*>(e->controls().value(0));
            ASSERT_NE(edit, nullptr);
            // The existing text is cleared so the saved value is exactly `text`.
            edit->clear();
            QTest::keyClicks(edit, text);
            e->btnOK->click();
        });
    }
};

TEST_F(References, ModesShowEitherTheSelectActionOrTheMaintenanceActions) {
    // Each mode builds both kinds of window, so the same checks cover the tree and the grid.
    for (bool chooser : {false, true}) {
        auto tree = typeTree(chooser);
        auto grid = fieldGrid(chooser);
        for (TfrmReference* w : {static_cast<TfrmReference*>(tree.get()), static_cast<TfrmReference*>(grid.get())}) {
            SCOPED_TRACE(chooser ? "chooser" : "maintenance");
            EXPECT_EQ(w->actSelect->isVisible(), chooser);
            // isVisibleTo(w) judges visibility relative to the window, so it gives an answer
            // although the window is never shown.
            EXPECT_EQ(w->Button4->isVisibleTo(w), chooser);
            for (QAction* a : {w->actAppend, w->actEdit, w->actDelete}) {
                EXPECT_EQ(a->isVisible(), !chooser) << a->objectName().toStdString();
                // In chooser mode the maintenance actions are disabled as well as hidden, so their
                // shortcuts cannot fire either.
                EXPECT_EQ(a->isEnabled(), !chooser) << a->objectName().toStdString();
            }
            EXPECT_EQ(w->Button1->isVisibleTo(w), !chooser);
        }
        EXPECT_EQ(tree->actAppendFirstLevel->isVisible(), !chooser);
        EXPECT_EQ(tree->windowTitle(), QStringLiteral("Типы документов"));
        EXPECT_EQ(grid->ReferenceCaption(), QStringLiteral("Поля документов"));
    }
}

TEST_F(References, TreeShowsTypesUnderTheirParentAndFocusesTheFirstTopNode) {
    knownTypes();
    auto w = typeTree(true);
    auto* m = w->model();
    // There are two top nodes, Акты and Договоры. Аренда and Услуги sit under Договоры.
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, 1).data().toString(), QStringLiteral("Акты"));
    const QModelIndex contracts = m->index(1, 0);
    ASSERT_EQ(m->rowCount(contracts), 2);
    EXPECT_EQ(m->index(0, 1, contracts).data().toString(), QStringLiteral("Аренда"));
    // Column 0 holds the hidden key and column 1 the shown DOC_TYPE.
    EXPECT_TRUE(w->cxTree->isColumnHidden(0));
    EXPECT_FALSE(w->cxTree->isColumnHidden(1));
    EXPECT_EQ(w->cxTree->treePosition(), 1);  // the branches stay in the shown column
    EXPECT_EQ(m->columnCount(), 2);           // ID_PARENT is neither shown nor key nor value
    // The current index is row 0 at the top level, Акты, without any click.
    EXPECT_EQ(w->cxTree->currentIndex().row(), 0);
    EXPECT_FALSE(w->cxTree->currentIndex().parent().isValid());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(References, TreeChooserReturnsMarkedNodesInTreeOrderAndKeepsIdField) {
    knownTypes();
    auto w = typeTree(true);
    w->show();
    w->cxTree->expandAll();
    // Marked bottom-up; handed back in tree order.
    focus(w->cxTree, node(*w, QStringLiteral("Услуги")));
    QTest::keyClick(w->cxTree, Qt::Key_Insert);
    focus(w->cxTree, node(*w, QStringLiteral("Акты")));
    QTest::keyClick(w->cxTree, Qt::Key_Insert);
    focus(w->cxTree, node(*w, QStringLiteral("Аренда")));
    QTest::keyClick(w->cxTree, Qt::Key_Insert);
    QTest::keyClick(w->cxTree, Qt::Key_Insert);  // unmarked again
    EXPECT_FALSE(w->isMarked(w->model()->datasetRow(node(*w, QStringLiteral("Аренда")))));
    // Ctrl+Return accepts the chooser. The marked keys come back in tree order, 1 then 4, whatever
    // order they were marked in.
    QTest::keyClick(w->cxTree, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->FListKeys, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(w->FListValue, (std::vector<std::string>{"Акты", "Услуги"}));
    // When marks decide the result, FIdField stays -1.
    EXPECT_EQ(w->FIdField, -1);
    // Current row "Аренда": ID, ID_PARENT... in field order of the dataset.
    EXPECT_EQ(w->FListData, (std::vector<std::string>{"3", "Аренда", "2"}));
}

// With nothing marked, the focused node alone is returned. FIdField then carries its key, 3.
TEST_F(References, TreeChooserWithoutMarksReturnsTheFocusedNode) {
    knownTypes();
    auto w = typeTree(true);
    w->show();
    w->cxTree->expandAll();
    focus(w->cxTree, node(*w, QStringLiteral("Аренда")));
    w->actSelect->trigger();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->FListKeys, std::vector<std::int32_t>{3});
    EXPECT_EQ(w->FListValue, std::vector<std::string>{"Аренда"});
    EXPECT_EQ(w->FIdField, 3);
}

// Return expands a closed node that has children and collapses it again, without choosing it. On a
// leaf, Return does nothing. A result() of 0 means the chooser has not been accepted yet.
TEST_F(References, EnterTogglesANodeWithChildrenAndDoubleClickChoosesOnlyLeaves) {
    knownTypes();
    auto w = typeTree(true);
    w->show();
    const QModelIndex contracts = node(*w, QStringLiteral("Договоры"));
    focus(w->cxTree, contracts);
    QTest::keyClick(w->cxTree, Qt::Key_Return);
    EXPECT_TRUE(w->cxTree->isExpanded(contracts.siblingAtColumn(0)));
    QTest::keyClick(w->cxTree, Qt::Key_Return);
    EXPECT_FALSE(w->cxTree->isExpanded(contracts.siblingAtColumn(0)));
    EXPECT_EQ(w->result(), 0);
    emit w->cxTree->doubleClicked(contracts);
    EXPECT_EQ(w->result(), 0);  // a node with children is not chosen by double-click
    focus(w->cxTree, node(*w, QStringLiteral("Акты")));
    QTest::keyClick(w->cxTree, Qt::Key_Return);  // a leaf: nothing
    EXPECT_EQ(w->result(), 0);
    // Double-clicking the leaf Акты accepts with its key, 1.
    emit w->cxTree->doubleClicked(w->cxTree->currentIndex());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->FListKeys, std::vector<std::int32_t>{1});
}

TEST_F(References, TemplateTreeShowsTemplatesAsLeavesAndACategoryGivesIdZero) {
    knownTypes();
    // Template 70 belongs to type 3, Аренда, so it must appear as a leaf under that node.
    exec(c(),
         "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, R_NAME, DOC_LANG) VALUES (70, 3, 'Договор аренды', 0, 1)");
    // ID_TYPE is the key and DOC_NAME the shown text. The view mixes types and templates in one
    // tree.
    std::unique_ptr<TfrmTreeRef> w(TfrmReference::CreateParam<TfrmTreeRef>(
        nullptr, *dm().RST_REF_DOC_VIEW_ALL, true, "Шаблоны", "ID_TYPE", "ID_PARENT", "DOC_NAME"));
    w->show();
    w->cxTree->expandAll();
    // Columns 0 ID (hidden), 1 DOC_NAME, 2 ID_TYPE (hidden, the key).
    ASSERT_EQ(w->model()->columnCount(), 3);
    EXPECT_TRUE(w->cxTree->isColumnHidden(0));
    EXPECT_TRUE(w->cxTree->isColumnHidden(2));
    const QModelIndex tpl = node(*w, QStringLiteral("Договор аренды"));
    ASSERT_TRUE(tpl.isValid());
    EXPECT_EQ(tpl.parent().siblingAtColumn(1).data().toString(), QStringLiteral("Аренда"));
    EXPECT_FALSE(w->model()->hasChildren(tpl.siblingAtColumn(0)));

    // Choosing a type node rather than a template gives FIdField 0 and the type's name.
    focus(w->cxTree, node(*w, QStringLiteral("Аренда")));
    w->actSelect->trigger();
    EXPECT_EQ(w->FIdField, 0);
    EXPECT_EQ(w->FListValue, std::vector<std::string>{"Аренда"});

    // A window serves one showing: the template is chosen in a second one.
    w = TfrmReference::CreateParam<TfrmTreeRef>(nullptr, *dm().RST_REF_DOC_VIEW_ALL, true, "Шаблоны", "ID_TYPE",
                                                "ID_PARENT", "DOC_NAME");
    w->show();
    w->cxTree->expandAll();
    const QModelIndex tpl2 = node(*w, QStringLiteral("Договор аренды"));
    focus(w->cxTree, tpl2);
    // Double-clicking the template gives FIdField 70, its own ID, while the key list holds 3, its
    // type.
    emit w->cxTree->doubleClicked(tpl2);
    EXPECT_EQ(w->FIdField, 70);
    EXPECT_EQ(w->FListKeys, std::vector<std::int32_t>{3});
    EXPECT_EQ(w->FListValue, std::vector<std::string>{"Договор аренды"});
}

// Deleting a node with children first shows the cascade warning, and No stops there. Yes leads on
// to the ordinary delete question.
TEST_F(References, TreeDeleteAsksTwiceForANodeWithChildrenAndOnceForALeaf) {
    knownTypes();
    auto w = typeTree(false);
    w->show();
    const char* kids =
        "Выбранная позиция имеет дочерние элементы. Удаление позиции приведёт к каскадному удалению всех дочерних "
        "элементов\rПродолжить удаление?";
    const char* del = "Удалить выбранную позицию из каталога?";

    focus(w->cxTree, node(*w, QStringLiteral("Договоры")));
    ui_.answers = {MsgResult::No};
    w->actDelete->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, kids);
    EXPECT_EQ(ui_.messages[0].caption, "Подтверждение");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Question);
    // Answers are used in order: Yes to the warning, then No to the delete question. All four rows
    // stay, in the table and in the window's dataset.
    ui_.answers = {MsgResult::Yes, MsgResult::No};
    w->actDelete->trigger();
    ASSERT_EQ(ui_.messages.size(), 3u);
    EXPECT_EQ(ui_.messages[2].text, del);
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_DOC_TYPE")), 4);
    EXPECT_EQ(w->dataset()->rowCount(), 4);

    // The messages are cleared so that the leaf's single question sits at index 0.
    ui_.messages.clear();
    focus(w->cxTree, node(*w, QStringLiteral("Акты")));
    ui_.answers = {MsgResult::Yes};
    w->actDelete->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, del);
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID = 1")), 0);
    // The deleted node is gone from the shown tree as well as from the table.
    EXPECT_FALSE(node(*w, QStringLiteral("Акты")).isValid());
}

// Append stores the focused node's key as ID_PARENT: focusing Договоры (2) gives 2. The top-level
// append stores 0 whichever node has the focus.
TEST_F(References, AppendChildStoresTheFocusedKeyAndTopLevelStoresZero) {
    knownTypes();
    auto w = typeTree(false);
    w->show();
    focus(w->cxTree, node(*w, QStringLiteral("Договоры")));
    typeAndSave(QStringLiteral("Podryad"));
    w->actAppend->trigger();
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT ID_PARENT FROM REF_DOC_TYPE WHERE DOC_TYPE = 'Podryad'")), 2);
    typeAndSave(QStringLiteral("Pisma"));
    w->actAppendFirstLevel->trigger();
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT ID_PARENT FROM REF_DOC_TYPE WHERE DOC_TYPE = 'Pisma'")), 0);
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(References, EmptyTreeOpensQuietlyAndOnlyTopLevelAppendWorks) {
    knownTypes();
    exec(c(), "DELETE FROM REF_DOC_TYPE");
    auto w = typeTree(false);
    w->show();
    EXPECT_FALSE(w->cxTree->currentIndex().isValid());
    // With no current row, append and delete do nothing and show nothing. Only the top-level
    // append still adds a row, with parent 0.
    w->actAppend->trigger();  // no current row: nothing, no editor
    w->actDelete->trigger();
    EXPECT_TRUE(ui_.messages.empty());
    typeAndSave(QStringLiteral("Pervy"));
    w->actAppendFirstLevel->trigger();
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID_PARENT = 0")), 1);
}

// Rows are ordered by SORT, so row 2 is FIO with SORT 3.
TEST_F(References, FieldChooserHandsBackTheFocusedRowWithAllFieldsAsText) {
    knownFields();
    auto w = fieldGrid(true);
    w->show();
    // Ordered by SORT: ADDR (12), DATE (13), FIO (11); columns 0 hidden ID ... 5 FIELD_LANG.
    ASSERT_EQ(w->model()->columnCount(), 6);
    EXPECT_TRUE(w->cxGridDBTableView1->isColumnHidden(0));
    focus(w->cxGridDBTableView1, w->model()->index(2, 1));
    w->actSelect->trigger();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->FListKeys, std::vector<std::int32_t>{11});
    EXPECT_EQ(w->FListValue, std::vector<std::string>{"FIO"});
    EXPECT_EQ(w->FIdField, 11);
    // FListData holds every field of the focused row as text, in dataset field order: ID, name,
    // text, sample, SORT and FIELD_LANG.
    EXPECT_EQ(w->FListData, (std::vector<std::string>{"11", "FIO", "Фамилия", "Иванов", "3", "1"}));
}

// FIO is selected by the focus. Ctrl+Up moves the current row to DATE without selecting it. Insert
// adds DATE, and a Ctrl-click adds ADDR.
TEST_F(References, GridChooserReturnsSelectedRowsInSelectionOrder) {
    knownFields();
    auto w = fieldGrid(true);
    w->show();
    auto* v = w->cxGridDBTableView1;
    focus(v, w->model()->index(2, 1));  // FIO, selected by the focus
    v->selectionModel()->setCurrentIndex(w->model()->index(1, 1), QItemSelectionModel::NoUpdate);  // Ctrl+Up
    QTest::keyClick(v, Qt::Key_Insert);                                                            // DATE, added
    v->selectionModel()->select(w->model()->index(0, 1),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);  // ADDR, Ctrl+click
    QTest::keyClick(v, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // Keys come back in selection order, 11, 13, 12. FIdField is 12, ADDR, the last row added to
    // the selection, not DATE, the current row.
    EXPECT_EQ(w->FListKeys, (std::vector<std::int32_t>{11, 13, 12}));
    EXPECT_EQ(w->FListValue, (std::vector<std::string>{"FIO", "DATE", "ADDR"}));
    EXPECT_EQ(w->FIdField, 12);
}

TEST_F(References, GridChooserWithNothingSelectedTakesTheFocusedRow) {
    knownFields();
    auto w = fieldGrid(true);
    w->show();
    auto* v = w->cxGridDBTableView1;
    focus(v, w->model()->index(1, 1));
    v->selectionModel()->clearSelection();
    // With the selection cleared, the focused row DATE is the only result.
    ASSERT_TRUE(w->selectionOrder().empty());
    w->actSelect->trigger();
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->FListKeys, std::vector<std::int32_t>{13});
    EXPECT_EQ(w->FListValue, std::vector<std::string>{"DATE"});
}

TEST_F(References, ChooserOverAnEmptyTableReturnsNothing) {
    knownFields();
    exec(c(), "DELETE FROM REF_FIELD");
    auto w = fieldGrid(true);
    w->show();
    // Over an empty table the select action does nothing: the result stays 0 and no keys are set.
    w->actSelect->trigger();
    EXPECT_EQ(w->result(), 0);
    EXPECT_TRUE(w->FListKeys.empty());
}

TEST_F(References, ChooserClosedWithEscReturnsNoOk) {
    knownTypes();
    auto w = typeTree(true);
    // exec() blocks, so the Esc is sent from the onModal timer once the window is showing.
    onModal([](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
    EXPECT_NE(w->exec(), QDialog::Accepted);
    EXPECT_TRUE(w->FListKeys.empty());
    // An Esc close leaves the outputs at their starting values, an empty list and -1.
    EXPECT_EQ(w->FIdField, -1);
}

TEST_F(References, HeaderClicksSortAscendingDescendingAscending) {
    knownFields();
    auto w = fieldGrid(false);
    w->show();
    auto* m = w->model();
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 1).data().toString();
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"ADDR", "DATE", "FIO"}));  // by SORT
    const QStringList asc{"Адрес", "Дата", "Фамилия"}, desc{"Фамилия", "Дата", "Адрес"};
    auto texts = [&] {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 2).data().toString();
        return out;
    };
    // Calling the handler directly sorts by FIELD_NAME, which here gives the same order as SORT.
    // The following clicks on column 2 then start on a newly chosen column.
    w->cxGridDBTableView1ColumnHeaderClick(1);  // FIELD_NAME first, then the description column three times
    EXPECT_EQ(names(), (QStringList{"ADDR", "DATE", "FIO"}));
    for (const QStringList& expected : {asc, desc, asc}) {
        // Each click lands 5 pixels inside section 2 of the header viewport, the description
        // column.
        QTest::mouseClick(w->cxGridDBTableView1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(w->cxGridDBTableView1->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
        EXPECT_EQ(texts(), expected);
    }
}

TEST_F(References, GridDeletesWithF8AfterTheQuestionAndNotWithDelete) {
    knownFields();
    auto w = fieldGrid(false);
    w->show();
    w->activateWindow();
    // Row 0 is ADDR, ID 12, under SORT order. It is the row deleted once Yes is answered.
    focus(w->cxGridDBTableView1, w->model()->index(0, 1));
    // Delete is bound to F8, not to the Delete key.
    EXPECT_EQ(w->actDelete->shortcut(), QKeySequence(Qt::Key_F8));
    ui_.answers = {MsgResult::No};
    w->actDelete->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Удалить выбранную позицию из каталога?");
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_FIELD")), 3);
    ui_.answers = {MsgResult::Yes};
    w->actDelete->trigger();
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_FIELD WHERE ID = 12")), 0);
    EXPECT_EQ(w->dataset()->rowCount(), 2);
}

TEST_F(References, GridAppendSavesTheRowAndLeavesTheCursorOnTheFirstRow) {
    // Only catalogue 0 is kept, so one append brings the dataset to two rows.
    exec(c(), "DELETE FROM REF_FOLDER_DOC WHERE ID <> 0");
    std::unique_ptr<TfrmGridRef> w(createCatalog(nullptr, dm()));
    w->show();
    focus(w->cxGridDBTableView1, w->model()->index(0, 1));
    typeAndSave(QStringLiteral("Arhiv"));
    w->actAppend->trigger();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_FOLDER_DOC WHERE FOLDER_NAME = 'Arhiv'")),
              1);
    EXPECT_EQ(w->dataset()->rowCount(), 2);
    // After the save the cursor returns to row 0 instead of staying on the new row.
    EXPECT_EQ(w->dataset()->currentRow(), 0);
}

TEST_F(References, CatalogueWindowSaysWhyTheBuiltInCatalogueAndAFullOneStay) {
    exec(c(), "DELETE FROM REF_FOLDER_DOC WHERE ID <> 0");
    // Catalogue 7 holds document 70, so deleting it is refused by the database.
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (7, 'Архив')");
    exec(c(), "INSERT INTO REF_DOC (ID, DOC_NAME, DOC_LANG) VALUES (70, 'Шаблон', 1)");
    exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (70, 70, 'Письмо', 7)");
    struct Case {
        Lang lang;
        const char* builtin;
        const char* full;
    } cases[] = {
        {Lang::Rus, "Каталог «Документы без каталога» встроен в программу", "В каталоге есть документы"},
        {Lang::Kaz, "«Каталогсыз құжаттар» каталогы бағдарламаға кірістірілген", "Каталогта құжаттар бар"},
    };
    for (const Case& k : cases) {
        LangScope scope(k.lang);
        // Messages are cleared for each language so their indexes restart at 0: the built-in
        // notice is first, then the question, then the refusal.
        ui_.messages.clear();
        std::unique_ptr<TfrmGridRef> w(createCatalog(nullptr, dm()));
        w->show();
        ASSERT_TRUE(w->dataset()->locate("ID", std::int64_t{0}));
        w->actDelete->trigger();  // no question: nothing to confirm
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].text.rfind(k.builtin, 0), 0u) << ui_.messages[0].text;

        ASSERT_TRUE(w->dataset()->locate("ID", std::int64_t{7}));
        ui_.answers = {MsgResult::Yes};
        w->actDelete->trigger();
        ASSERT_EQ(ui_.messages.size(), 3u);
        const std::string& refused = ui_.messages[2].text;
        EXPECT_EQ(refused.rfind(k.full, 0), 0u) << refused;
        EXPECT_NE(refused.find("\n\nviolation of FOREIGN KEY constraint \"FK_TBL_DOC_FOLDER\""), std::string::npos)
            << refused;  // the engine's own text stays as the detail
    }
    // Both catalogues survive the runs in both languages.
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_FOLDER_DOC WHERE ID IN (0, 7)")), 2);
}

TEST_F(References, FailedAppendIsReportedAsAWarning) {
    knownFields();
    auto w = fieldGrid(false);
    w->show();
    // An unknown generator makes the new key unobtainable. Append then reports a warning: a fixed
    // prefix followed by the reason text.
    w->dataset()->generator = "NO_SUCH_GENERATOR";
    w->actAppend->trigger();
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text.rfind("Позиция не добавлена по причине ", 0), 0u) << ui_.messages[0].text;
    EXPECT_GT(ui_.messages[0].text.size(), std::string("Позиция не добавлена по причине ").size());
    EXPECT_EQ(ui_.messages[0].caption, "Сообщение");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Warning);
}

// The window works on its own copy of RST_DOC_TYPE. Closing it releases the copy and leaves the
// module dataset open, with its 4 rows and current row 2 untouched.
TEST_F(References, ClosingAMaintenanceWindowReleasesItsCopyAndLeavesTheModuleDataset) {
    knownTypes();
    data::Dataset& g = *dm().RST_DOC_TYPE;
    g.open();
    g.setCurrentRow(2);
    auto w = typeTree(false);
    w->show();
    EXPECT_NE(w->dataset(), &g);
    w->close();
    EXPECT_EQ(w->dataset(), nullptr);
    EXPECT_TRUE(g.active());
    EXPECT_EQ(g.rowCount(), 4);
    EXPECT_EQ(g.currentRow(), 2);
}

TEST_F(References, OpenFailureIsReportedAndTheWindowStaysEmpty) {
    auto broken = dm().RST_REF_FOLDER->clone();
    // A missing table makes the open fail while CreateParam runs, before any show(). The error is
    // therefore recorded already, and the window is still built with an empty model.
    broken->selectSql = "SELECT ID, FOLDER_NAME FROM NO_SUCH_TABLE";
    std::unique_ptr<TfrmGridRef> w(
        TfrmReference::CreateParam<TfrmGridRef>(nullptr, *broken, false, "Каталоги", "ID", "", "FOLDER_NAME"));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text.rfind("При открытии набора данных возникла ошибка.\r\rТекст ошибки: ", 0), 0u);
    EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(w->model()->rowCount(), 0);
}

TEST_F(References, MainActionsCaptionTheWindowsInTheCurrentLanguage) {
    struct Case {
        Lang lang;
        const char *types, *typeCol, *fields, *col1, *col4;
    };
    for (const Case& k :
         {Case{Lang::Rus, "Типы документов", "Тип документа", "Поля документов", "Имя поля в документе", "Сортировка"},
          Case{Lang::Kaz, "Құжаттардың үлгілері", "Құжаттың үлгісі", "Құжаттың аялары", "Құжаттағы аяның аталуы",
               "Сұрыптау"}}) {
        // Each window is built inside the scope, so it takes the scope's language. Column 5's
        // caption is the same text in both languages.
        LangScope scope(k.lang);
        std::unique_ptr<TfrmTreeRef> t(createDocTypes(nullptr, dm()));
        EXPECT_EQ(t->windowTitle().toStdString(), k.types);
        EXPECT_EQ(t->ReferenceCaption().toStdString(), k.types);
        EXPECT_EQ(t->columnCaption(1).toStdString(), k.typeCol);
        EXPECT_FALSE(t->isChooser());
        std::unique_ptr<TfrmGridRef> f(createFieldRef(nullptr, dm()));
        EXPECT_EQ(f->windowTitle().toStdString(), k.fields);
        EXPECT_EQ(f->columnCaption(1).toStdString(), k.col1);
        EXPECT_EQ(f->columnCaption(4).toStdString(), k.col4);
        EXPECT_EQ(f->columnCaption(5), QStringLiteral("Язык(0-для всех, 1-рус, 2-каз)"));
        std::unique_ptr<TfrmGridRef> cat(createCatalog(nullptr, dm()));
        EXPECT_EQ(cat->windowTitle(), k.lang == Lang::Kaz ? QStringLiteral("Каталогтар") : QStringLiteral("Каталоги"));
    }
}

}  // namespace

TEST_F(References, F3PreviewsTheFocusedTemplateUnfilled) {
    // The scope makes the preview use the native engine, whose output is read back below.
    const docgen::EngineScope nativeEngine(docgen::Engine::Native);
    std::string bytes;
    // The template's bytes come from the sample files that a new database is given.
    for (const auto& f : firstrun::sampleFiles())
        if (f.name == "Доверенность (РУС).docx") bytes = f.bytes;
    ASSERT_FALSE(bytes.empty());
    exec(c(),
         "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, DOC_LANG) VALUES (71, 7, 'Доверенность', :D, 1)",
         {{"D", db::Bytes{bytes}}});
    // Previews are written under a folder of the test tree. The empty last component gives the
    // path a trailing separator.
    dm().FTemp = (vxtest::testRoot() / "preview" / "").string();
    std::unique_ptr<TfrmTreeRef> w(TfrmReference::CreateParam<TfrmTreeRef>(
        nullptr, *dm().RST_REF_DOC_VIEW_ALL, true, "Шаблоны", "ID_TYPE", "ID_PARENT", "DOC_NAME"));
    // With FindDoc set and a preview module given, actViewDoc is expected to be enabled.
    w->FindDoc = true;
    w->setPreviewModule(&dm());
    w->show();
    w->cxTree->expandAll();
    EXPECT_TRUE(w->actViewDoc->isEnabled());
    focus(w->cxTree, node(*w, QStringLiteral("Доверенность")));
    QTest::keyClick(w->cxTree, Qt::Key_F3);
    // ui_.opened records the files the window asked to have opened; exactly one is expected. On
    // failure, the first message is printed instead.
    ASSERT_EQ(ui_.opened.size(), 1u) << (ui_.messages.empty() ? "" : ui_.messages[0].text);
    auto doc = docgen::native::loadDocument(docgen::native::readFileBytes(ui_.opened[0]));
    EXPECT_NE(doc->text().find("PRINCIPALID"),
              std::string::npos);  // the template's own text: its bookmarks show field names
    // The dataset used to fetch the template is left closed after the preview.
    EXPECT_FALSE(dm().RST_REF_DOC_VIEW->active());
}
