// A bound grid lets go of its link, the view's hold on the model and the
// model in that order, whichever of the view and the grid goes first.
#include <QPointer>
#include <QTableView>

#include "dataui/boundgrid.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/emptylist.h"
#include "fixture.h"

using namespace vx;
using namespace vx::dataui;
using vxtest::exec;

namespace {

// Two folders are added and the folder dataset is opened and fully fetched, so every model built
// on it sees all rows.
class BoundGrids : public vxtest::DataUi {
protected:
    void SetUp() override {
        DataUi::SetUp();
        addFolder(10, "Аренда");
        addFolder(20, "Кадры");
        folders().open();
        folders().fetchAllRows();
    }
    data::Dataset& folders() { return *dm().RST_REF_FOLDER; }
    std::unique_ptr<DatasetTableModel> model() { return std::make_unique<DatasetTableModel>(folders()); }
};

}  // namespace

TEST_F(BoundGrids, ReleasedGridLeavesTheViewEmptyAndNothingListening) {
    QTableView view;
    BoundGrid<DatasetTableModel> grid;
    // QPointer turns null when the model is deleted, which is how the test sees the grid free the
    // first model on rebinding.
    QPointer<DatasetTableModel> first = grid.bind(&view, model());
    grid.linkCursor();
    grid.showEmptyText();
    folders().last();
    // With the cursor link in place, moving the dataset to its last row moves the view's current
    // index to the same row.
    EXPECT_EQ(view.currentIndex().row(), folders().currentRow());

    // Bound again: the first model and its link go before the second is shown.
    QPointer<DatasetTableModel> second = grid.bind(&view, model());
    EXPECT_TRUE(first.isNull());
    // Links are looked for among the view's children; none may remain after rebinding until
    // linkCursor is called again.
    EXPECT_TRUE(view.findChildren<DatasetCursorLink*>().isEmpty());
    EXPECT_EQ(view.model(), second.data());
    grid.linkCursor();
    grid.showEmptyText();
    // Exactly one empty-list text: the one from the first binding did not stay behind.
    EXPECT_EQ(view.findChildren<EmptyListText*>().size(), 1);

    // After release the view holds no model, the model is deleted, the grid tests false and no
    // link is left.
    grid.release();
    EXPECT_EQ(view.model(), nullptr);
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(grid);
    EXPECT_TRUE(view.findChildren<DatasetCursorLink*>().isEmpty());
    // Moving the dataset after release must not reach the deleted model or link; the row check
    // shows the move still took place.
    folders().first();  // the dataset moves on with no one left to tell
    EXPECT_EQ(folders().currentRow(), 0);
}

// First the grid goes out of scope while the view lives, then the view is destroyed while the grid
// still holds its model.
TEST_F(BoundGrids, GridOutlivedByItsViewOrOutlivingIt) {
    auto view = std::make_unique<QTableView>();
    {
        BoundGrid<DatasetTableModel> grid;
        grid.bind(view.get(), model());
        grid.linkCursor();
    }
    EXPECT_EQ(view->model(), nullptr);
    EXPECT_TRUE(view->findChildren<DatasetCursorLink*>().isEmpty());

    BoundGrid<DatasetTableModel> grid;
    QPointer<DatasetTableModel> m = grid.bind(view.get(), model());
    grid.linkCursor();
    view.reset();  // the link goes with the view; the model stays the grid's
    // Moving the dataset with the view gone checks that no destroyed link is told of the move.
    folders().last();
    EXPECT_FALSE(m.isNull());
    grid.release();
    EXPECT_TRUE(m.isNull());
}

// A value grid over one document's value rows: column 0 shows the field caption, 1 the value and 2
// the example. Only the value is editable, and it is empty for a freshly made row.
TEST_F(BoundGrids, ValueGridTypesTheValueOnly) {
    exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (900, 'Договоры')");
    exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME) VALUES (900, 900, 'Договор')");
    exec(
        c(),
        "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, FIELD_TEXT_PRIMER) VALUES (900, 'FIO', 'ФИО', 'Иванов')");
    exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (900, 900, 900)");
    addDoc(900, 900, "Д");
    data::Dataset& docs = *dm().RST_DOC;
    docs.open();
    ASSERT_TRUE(docs.locate("ID", std::int64_t{900}));
    data::Dataset& values = *dm().RST_DOC_FIELD;
    values.open();
    auto m = valueGridModel(values);
    // Made before the asserts, so any tester complaint raised by these reads fails the test when
    // check is destroyed at the end of the scope.
    vxtest::ModelCheck check(m.get());
    ASSERT_EQ(m->rowCount(), 1);
    ASSERT_EQ(m->columnCount(), 3);
    const struct {
        int column;
        const char* shown;
        bool editable;
    } cases[] = {{0, "ФИО", false}, {1, "", true}, {2, "Иванов", false}};
    for (const auto& c : cases) {
        const QModelIndex i = m->index(0, c.column);
        EXPECT_EQ(i.data().toString(), QString::fromUtf8(c.shown)) << c.column;
        EXPECT_EQ(bool(m->flags(i) & Qt::ItemIsEditable), c.editable) << c.column;
    }
}
