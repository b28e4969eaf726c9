// Item models over the real datasets, checked by QAbstractItemModelTester.
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>
#include <functional>

#include "core/lang.h"
#include "dataui/cataloguemodel.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/datasettreemodel.h"
#include "dataui/emptylist.h"
#include "dataui/qtvalue.h"
#include "fixture.h"

using namespace vx;
using namespace vx::data;
using namespace vx::dataui;
using db::Value;
using vxtest::exec;
using vxtest::scalar;

namespace {

using Model = QAbstractItemModel;

// Depth-first over column 0, each parent before its children; the counts in these tests rely on it
// reaching every row once.
void walk(const Model& m, const QModelIndex& parent, const std::function<void(const QModelIndex&)>& f) {
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        f(i);
        walk(m, i, f);
    }
}

// A NULL key becomes -1, so it never equals a real key; any other value must hold an int64, or
// std::get throws.
std::int64_t intAt(const Dataset& ds, int row, const char* field) {
    const Value v = keyOf(ds.value(row, ds.fieldIndex(field)));
    return db::isNull(v) ? -1 : std::get<std::int64_t>(v);
}

class Trees : public vxtest::DataUi {
protected:
    // Type 502 names parent 0, which no type has, so it belongs at the top; templates 500 and 501
    // reuse the keys of types 500 and 501 but name other types as their parents.
    void SetUp() override {
        DataUi::SetUp();
        // Type and template keys overlap on purpose: template 500 and type 500.
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (500, NULL, 'Договоры')");
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (501, 500, 'Аренда')");
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (502, 0, 'Без родителя')");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME) VALUES (500, 501, 'Шаблон аренды')");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME) VALUES (501, 500, 'Общий договор')");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME) VALUES (502, 502, 'Третий')");
    }
};

// Every template is a leaf under the type whose ID_TYPE is its ID_PARENT; a type
// hangs under the type whose ID_TYPE is its ID_PARENT, or at the top when none.
void expectTemplateTree(const DatasetTreeModel& m, const Dataset& ds) {
    // In this view a row with a non-zero ID is a template and a row with ID 0 is a type, whose key
    // is in ID_TYPE.
    int seen = 0;
    walk(m, {}, [&](const QModelIndex& i) {
        ++seen;
        const int r = m.datasetRow(i);
        const QModelIndex p = i.parent();
        const std::int64_t parentKey = intAt(ds, r, "ID_PARENT");
        const std::string name = ds.text(r, ds.fieldIndex("DOC_NAME"));
        // A template must be a leaf with a type as its parent, the one whose ID_TYPE equals the
        // template's ID_PARENT.
        if (intAt(ds, r, "ID") != 0) {
            EXPECT_EQ(m.rowCount(i), 0) << name;
            ASSERT_TRUE(p.isValid()) << name;
            EXPECT_EQ(intAt(ds, m.datasetRow(p), "ID"), 0) << name << " hangs under a template";
            EXPECT_EQ(intAt(ds, m.datasetRow(p), "ID_TYPE"), parentKey) << name;
            return;
        }
        // A linear scan for a type with ID_TYPE equal to the row's ID_PARENT; such a type exists
        // exactly when the row must have a parent.
        bool parentTypeExists = false;
        for (int q = 0; q < ds.rowCount(); ++q)
            if (intAt(ds, q, "ID") == 0 && intAt(ds, q, "ID_TYPE") == parentKey) parentTypeExists = true;
        EXPECT_EQ(p.isValid(), parentTypeExists) << name;
        if (p.isValid()) {
            EXPECT_EQ(intAt(ds, m.datasetRow(p), "ID"), 0) << name << " hangs under a template";
            EXPECT_EQ(intAt(ds, m.datasetRow(p), "ID_TYPE"), parentKey) << name;
        }
    });
    // Every dataset row is reached once, so no row is lost or shown twice.
    EXPECT_EQ(seen, ds.rowCount());
}

// Returns the last index in walk order whose text matches, or an invalid index when none does; the
// tests give texts that are unique.
QModelIndex find(const Model& m, const QString& text) {
    QModelIndex found;
    walk(m, {}, [&](const QModelIndex& i) {
        if (i.data().toString() == text) found = i;
    });
    return found;
}

}  // namespace

TEST_F(Trees, TemplatesAreLeavesUnderTheirOwnTypeEvenWhenKeysRepeat) {
    Dataset& ds = *dm().RST_REF_DOC_VIEW_ALL;
    ds.open();
    // typesAndTemplates returns a model the caller owns, kept here in a unique_ptr.
    std::unique_ptr<DatasetTreeModel> m(DatasetTreeModel::typesAndTemplates(ds));
    vxtest::ModelCheck check(m.get());
    expectTemplateTree(*m, ds);
    // From the setup: template 500 names type 501 and template 501 names type 500, although each
    // shares its key with the other type.
    EXPECT_EQ(find(*m, "Шаблон аренды").parent(), find(*m, "Аренда"));
    EXPECT_EQ(find(*m, "Аренда").parent(), find(*m, "Договоры"));
    EXPECT_EQ(find(*m, "Общий договор").parent(), find(*m, "Договоры"));
    EXPECT_FALSE(find(*m, "Без родителя").parent().isValid());
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Документ");
    // The one column shows DOC_NAME, with the header checked just above.
    EXPECT_EQ(m->columnCount(), 1);  // only DOC_NAME is visible

    // Templates first in the rows: a template's key must still not adopt the
    // type that shares it.
    ds.sort("ID", false);
    // After sorting by ID in descending order, row 0 is a template, so templates are read before
    // the types whose keys they repeat.
    ASSERT_NE(intAt(ds, 0, "ID"), 0);
    expectTemplateTree(*m, ds);
    EXPECT_EQ(find(*m, "Аренда").parent(), find(*m, "Договоры"));
}

// 700 and 701 name each other as parent and 702 names itself, so a tree that only follows parents
// would never reach them from the top.
TEST_F(Trees, TypeTreeByIdAndParentKeepsRowsOfParentLoopsVisible) {
    exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (700, 701, 'Петля А')");
    exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (701, 700, 'Петля Б')");
    exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (702, 702, 'Сам себе родитель')");
    Dataset& ds = *dm().RST_DOC_TYPE;
    ds.fetchPacket = 3;  // the tree reads every row itself
    ds.open();
    DatasetTreeModel m(ds, "ID", "ID_PARENT");
    vxtest::ModelCheck check(&m);
    int seen = 0;
    walk(m, {}, [&](const QModelIndex&) { ++seen; });
    // Every row is shown despite the loops, so the model must place at least one row of each loop
    // at the top, which the check on a and b asks for.
    EXPECT_EQ(seen, ds.rowCount());
    EXPECT_EQ(find(m, "Аренда").parent(), find(m, "Договоры"));
    EXPECT_EQ(find(m, "Договоры оказания услуг").parent().data().toString(), "Договоры");
    EXPECT_FALSE(find(m, "Сам себе родитель").parent().isValid());
    const QModelIndex a = find(m, "Петля А"), b = find(m, "Петля Б");
    ASSERT_TRUE(a.isValid() && b.isValid());
    EXPECT_TRUE(!a.parent().isValid() || !b.parent().isValid());

    // Moving a type under another in the edit buffer re-hangs it; cancel puts it back.
    ASSERT_TRUE(ds.locate("ID", std::int64_t{502}));
    // Changed only in the edit buffer, not posted, yet the model already moves 'Без родителя'
    // under 'Аренда'.
    ds.setValue("ID_PARENT", std::int64_t{501});
    EXPECT_EQ(find(m, "Без родителя").parent(), find(m, "Аренда"));
    // Cancel returns ID_PARENT to 0, and the row goes back to the top.
    ds.cancel();
    EXPECT_FALSE(find(m, "Без родителя").parent().isValid());

    // A new type appears at once, and the leafless tree keeps working after close.
    ds.append();
    ds.setValue("DOC_TYPE", std::string("Новый тип"));
    ds.setValue("ID_PARENT", std::int64_t{500});
    // Posted with parent 500, the new type appears under 'Договоры'.
    ds.post();
    EXPECT_EQ(find(m, "Новый тип").parent(), find(m, "Договоры"));
    // After close the tree shows no rows, while the tester still checks the signals.
    ds.close();
    EXPECT_EQ(m.rowCount(), 0);
}

// ---------------------------------------------------------------- the document list

namespace {

class DocumentList : public vxtest::DataUi {
protected:
    // One document type and template (900) and three folders; each test adds its own documents.
    void SetUp() override {
        DataUi::SetUp();
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (900, 'Договоры')");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME) VALUES (900, 900, 'Договор')");
        addFolder(10, "Аренда");
        addFolder(20, "Кадры");
        addFolder(30, "Пустой каталог");
    }
    // Counts the documents of a folder straight from the database, independently of the models.
    std::int64_t countIn(std::int64_t folder) {
        return std::get<std::int64_t>(
            scalar(c(), "SELECT COUNT(*) FROM TBL_DOC WHERE ID_FOLDER = :F", {{"F", folder}}));
    }
};

}  // namespace

TEST_F(DocumentList, CataloguesHoldTheirDocumentsReadOnDemand) {
    // i % 3 picks the folder: 0 gives 10, 1 gives 20, 2 gives 0; for i = 1 to 40 that is 13, 14
    // and 13 documents, and document 41 has no folder.
    const std::int64_t folders[] = {10, 20, 0};
    for (int i = 1; i <= 40; ++i) addDoc(i, 900, "Документ " + std::to_string(i), folders[i % 3]);
    exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (41, 900, 'Без каталога', NULL)");
    Dataset& cats = *dm().RST_REF_FOLDER_VIEW;
    Dataset& docs = *dm().RST_DOC;
    docs.fetchPacket = 7;
    cats.open();
    docs.open();
    // With 7 rows per packet only the first packet is read on open.
    ASSERT_EQ(docs.rowCount(), 7);

    {
        // Scoped so this first model is destroyed before the second one is built over the same
        // datasets.
        CatalogueDocumentModel first(cats, docs);
        ASSERT_EQ(first.rowCount(), 3);  // the empty catalogue is not listed
        int shown = 0, inCatalogues = 0;
        for (int f = 0; f < 3; ++f) shown += first.rowCount(first.index(f, 0));
        // Counts read rows with a folder: intAt gives -1 for a NULL folder.
        for (int r = 0; r < docs.rowCount(); ++r) inCatalogues += intAt(docs, r, "ID_FOLDER") >= 0;
        EXPECT_EQ(inCatalogues, 6);  // NULL sorts first: the document of no catalogue is in the first packet
        EXPECT_EQ(shown, inCatalogues);
        // The first catalogue still has unread documents, so the model offers to read more under
        // it.
        EXPECT_TRUE(first.canFetchMore(first.index(0, 0)));
    }

    CatalogueDocumentModel m(cats, docs);
    m.setColumns({"DOC_NAME", "DATE_CREATE"});
    vxtest::ModelCheck check(&m);
    while (m.canFetchMore(m.index(0, 0))) m.fetchMore(m.index(0, 0));  // as a view scrolling down
    ASSERT_TRUE(docs.allFetched());
    EXPECT_EQ(docs.rowCount(), 41);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Имя документа");
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Дата создания");
    int shown = 0;
    for (int f = 0; f < m.rowCount(); ++f) {
        const QModelIndex folder = m.index(f, 0);
        const std::int64_t id = intAt(cats, m.datasetRow(folder), "ID");
        // Each catalogue holds as many documents as the database has in that folder.
        EXPECT_EQ(m.rowCount(folder), countIn(id)) << folder.data().toString().toStdString();
        for (int d = 0; d < m.rowCount(folder); ++d) {
            EXPECT_EQ(intAt(docs, m.datasetRow(m.index(d, 0, folder)), "ID_FOLDER"), id);
            EXPECT_EQ(m.index(d, 1, folder).data().toString(), "05.01.2026 07:04");
        }
        shown += m.rowCount(folder);
    }
    EXPECT_EQ(shown, 40);  // the document of no catalogue is not shown

    // Picking a document in the view moves the documents and their values.
    QTreeView view;
    view.setModel(&m);
    new DatasetCursorLink(&view);
    const QModelIndex arenda = find(m, "Аренда");
    const QModelIndex doc = m.index(2, 0, arenda);
    view.setCurrentIndex(doc);
    // Setting the view's current index moves the dataset to the document's row through the link.
    EXPECT_EQ(docs.currentRow(), m.datasetRow(doc));
    dm().RST_DOC_FIELD->open();
    const std::int64_t docId = intAt(docs, docs.currentRow(), "ID");
    docs.next();
    // Moving the dataset with next() moves the view's current index to the same row.
    EXPECT_EQ(view.currentIndex(), m.indexOfRow(docs, docs.currentRow()));

    // Deleting a document takes it out of its catalogue only.
    ASSERT_TRUE(docs.locate("ID", docId));
    const int before = m.rowCount(arenda);
    // The document after the one to remove; after the removal it must take index 2.
    const QString next = m.index(3, 0, arenda).data().toString();
    docs.remove();
    EXPECT_EQ(m.rowCount(arenda), before - 1);
    EXPECT_EQ(m.index(2, 0, arenda).data().toString(), next);
    // The removal reached the database: folder 10, the folder of 'Аренда', has one document fewer.
    EXPECT_EQ(countIn(10), before - 1);

    // Catalogues are what the statement lists: a reopen drops an emptied one.
    exec(c(), "DELETE FROM TBL_DOC WHERE ID_FOLDER = 20");
    cats.reopen();
    docs.reopen();
    EXPECT_FALSE(find(m, "Кадры").isValid());
    EXPECT_TRUE(find(m, "Аренда").isValid());
}

// A document and its companion share their creation time: sorted by it, they
// keep their places whatever the order before, also after a re-read.
TEST_F(DocumentList, EqualValuesKeepOneOrderAfterAnotherSortAndAReRead) {
    // Four documents in folder 10, named Б1, А2, Б3, А4, so sorting by name changes their order
    // while sorting by date has only ties.
    for (int i = 1; i <= 4; ++i) addDoc(i, 900, std::string(i % 2 ? "Б" : "А") + std::to_string(i), 10);
    Dataset& cats = *dm().RST_REF_FOLDER_VIEW;
    Dataset& docs = *dm().RST_DOC;
    cats.open();
    docs.open();
    CatalogueDocumentModel m(cats, docs);
    m.setColumns({"DOC_NAME", "DATE_CREATE"});
    auto names = [&] {
        std::vector<std::string> out;
        const QModelIndex folder = find(m, "Аренда");
        for (int d = 0; d < m.rowCount(folder); ++d)
            out.push_back(m.index(d, 0, folder).data().toString().toStdString());
        return out;
    };
    m.sort(1, Qt::AscendingOrder);
    const std::vector<std::string> byDate = names();
    ASSERT_EQ(byDate.size(), 4u);
    // Sorting by name and then by date again must give the same order as the first date sort, so
    // equal dates do not keep the order left by the earlier sort.
    m.sort(0, Qt::AscendingOrder);
    m.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(names(), byDate);
    // A re-read from the database must also keep that order.
    docs.reopen();
    EXPECT_EQ(names(), byDate);
}

// ---------------------------------------------------------------- flat tables

TEST_F(DocumentList, TableShowsFirstPacketThenFetchesOnDemand) {
    // 300 documents with one timestamp; LPAD pads the numbers to three digits, so text order
    // equals number order and a descending name sort starts with 'Документ 300'.
    exec(c(),
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 300) DO BEGIN "
         "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER, DATE_CREATE) VALUES "
         "(:I, 900, 'Документ ' || LPAD(:I, 3, '0'), 10, TIMESTAMP '2026-01-05 07:04:09'); I = I + 1; END END");
    Dataset& docs = *dm().RST_DOC;
    docs.fetchPacket = 25;
    docs.open();
    DatasetTableModel m(docs);
    // Only the first packet of 25 rows is read, and more can be fetched.
    EXPECT_EQ(m.rowCount(), 25);
    EXPECT_TRUE(m.canFetchMore({}));
    // Visible fields in order, labels as headers, hidden ones left out.
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "Дата создания");
    // ID is hidden, so it has no column until hidden fields are included.
    EXPECT_EQ(m.columnOfField("ID"), -1);
    EXPECT_EQ(m.headerData(m.columnOfField("DOC_NAME"), Qt::Horizontal).toString(), "Имя документа");
    EXPECT_EQ(m.index(0, 0).data().toString(), "05.01.2026 07:04");
    // The edit role gives the full date and time with seconds; the display text above shows
    // minutes only.
    EXPECT_EQ(m.index(0, 0).data(Qt::EditRole).toDateTime().toString("yyyy-MM-dd hh:mm:ss"), "2026-01-05 07:04:09");

    {
        vxtest::ModelCheck check(&m);  // reads on, packet by packet
        while (m.canFetchMore({})) m.fetchMore({});
        EXPECT_EQ(m.rowCount(), 300);

        const int nameCol = m.columnOfField("DOC_NAME");
        // Sorting needs every row read, which the loop above ensures.
        m.sort(nameCol, Qt::DescendingOrder);
        EXPECT_EQ(m.index(0, nameCol).data().toString(), "Документ 300");
        EXPECT_EQ(m.index(299, nameCol).data().toString(), "Документ 001");
    }

    // A delete at the end of what was read reads on right after the removal;
    // the model must still match the dataset row for row. (No tester here: it
    // would read every row at once.)
    docs.reopen();
    ASSERT_EQ(m.rowCount(), 25);
    // Row 24 is the last row read; allFetched() being false shows that unread rows remain behind
    // it.
    ASSERT_TRUE(docs.setCurrentRow(24));
    ASSERT_FALSE(docs.allFetched());
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    docs.remove();
    // The removal is announced as a single rowsRemoved, even though the dataset reads on right
    // after it.
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(m.rowCount(), docs.rowCount());
    // The read-on after the removal brought more rows, so the model has more than the 24 left.
    EXPECT_GT(m.rowCount(), 24);
    const int nameCol = m.columnOfField("DOC_NAME");
    for (int r = 0; r < m.rowCount(); ++r)
        ASSERT_EQ(m.index(r, nameCol).data().toString().toStdString(), docs.text(r, docs.fieldIndex("DOC_NAME")));

    vxtest::ModelCheck check(&m);
    // Including hidden fields adds ID as a column with its name as header.
    m.setIncludeHidden(true);
    EXPECT_EQ(m.headerData(m.columnOfField("ID"), Qt::Horizontal).toString(), "ID");
    docs.close();
    // A closed dataset shows no rows and offers nothing more to fetch.
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_FALSE(m.canFetchMore({}));
}

TEST_F(DocumentList, EditingACellPostsAndAReopenShowsIt) {
    exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES (1, 'FIO', 'ФИО', 1)");
    exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES (2, 'CITY', 'Город', 2)");
    Dataset& ds = *dm().RST_REF_FIELD;
    ds.open();
    DatasetTableModel m(ds);
    vxtest::ModelCheck check(&m);
    const int text = m.columnOfField("FIELD_NAME_TEXT");
    // setData refuses while the model is read-only.
    EXPECT_FALSE(m.setData(m.index(1, text), "Не даёт"));  // read-only until asked
    m.setEditable(true);
    ASSERT_TRUE(m.flags(m.index(1, text)) & Qt::ItemIsEditable);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    // A successful edit posts at once: the dataset ends in Browse with its current row on the
    // edited row.
    ASSERT_TRUE(m.setData(m.index(1, text), "Город проживания")) << m.lastError().toStdString();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(ds.state(), DataState::Browse);
    EXPECT_EQ(ds.currentRow(), 1);
    // Row 0 gets SORT 7; after the reopen it is shown last, behind the row with SORT 2.
    ASSERT_TRUE(m.setData(m.index(0, m.columnOfField("SORT")), "7"));
    ds.reopen();
    ASSERT_EQ(std::get<std::string>(scalar(c(), "SELECT FIELD_NAME_TEXT FROM REF_FIELD WHERE ID = 2")),
              "Город проживания");
    EXPECT_EQ(m.index(ds.rowCount() - 1, m.columnOfField("SORT")).data().toString(), "7");
    bool shown = false;
    for (int r = 0; r < m.rowCount(); ++r) shown |= m.index(r, text).data().toString() == "Город проживания";
    EXPECT_TRUE(shown);

    // A field marked read-only loses its editable flag even while the model is editable.
    m.setFieldReadOnly("FIELD_NAME", true);
    EXPECT_FALSE(m.flags(m.index(0, m.columnOfField("FIELD_NAME"))) & Qt::ItemIsEditable);
}

TEST_F(DocumentList, RefusedEditKeepsTheStoredValueAndReportsTheReason) {
    exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_LANG) VALUES (1, 'FIO', 1)");
    addDoc(1, 900, "Документ", 10);
    // Each case pairs a refused value with the text the cell must keep and part of the message the
    // refusal must carry.
    struct Case {
        Dataset* ds;
        const char* field;
        QVariant value;
        const char* storedText;
        const char* reason;  // a part of the message
    } cases[] = {
        {dm().RST_DOC.get(), "ID_FOLDER", 9999, "10", "FK_TBL_DOC_FOLDER"},           // the engine refuses
        {dm().RST_REF_FIELD.get(), "FIELD_LANG", 4, "1", "не больше 3"},              // refused before writing
        {dm().RST_REF_FIELD.get(), "SORT", "пять", "0", "не является целым числом"},  // not a number at all
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field);
        k.ds->open();
        DatasetTableModel m(*k.ds);
        vxtest::ModelCheck check(&m);
        m.setEditable(true);
        QSignalSpy failed(&m, &DatasetTableModel::operationFailed);
        const QModelIndex cell = m.index(0, m.columnOfField(k.field));
        // A refused edit returns false, emits operationFailed once with the reason, keeps it in
        // lastError, leaves the stored value shown and returns the dataset to Browse with no
        // pending change.
        EXPECT_FALSE(m.setData(cell, k.value));
        ASSERT_EQ(failed.count(), 1);
        EXPECT_TRUE(failed[0][0].toString().contains(k.reason)) << failed[0][0].toString().toStdString();
        EXPECT_EQ(m.lastError(), failed[0][0].toString());
        EXPECT_EQ(cell.data().toString(), k.storedText);
        EXPECT_EQ(k.ds->state(), DataState::Browse);
        EXPECT_FALSE(k.ds->modified());

        // The window shows it through the user-interface service.
        reportFailuresThroughUi(&m);
        ui_.messages.clear();
        m.setData(cell, k.value);
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].caption, "Ошибка");
        EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Error);
        // Closed so the next case opens its dataset afresh.
        k.ds->close();
    }
    // The refused folder change never reached the database.
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT ID_FOLDER FROM TBL_DOC WHERE ID = 1")), 10);
}

// ---------------------------------------------------------------- the empty-list text

TEST_F(DocumentList, EmptyListTextIsPaintedOnlyWhileTheListIsEmpty) {
    // No documents exist, so the view shows an empty list.
    Dataset& docs = *dm().RST_DOC;
    docs.open();
    DatasetTableModel m(docs);
    QTableView view;
    view.resize(400, 200);
    view.setModel(&m);
    const QImage bare = view.grab().toImage();
    EmptyListText* text = installEmptyListText(&view);
    EXPECT_EQ(text->text(), "Нет данных для показа");
    const QImage withText = view.grab().toImage();
    // The installed text changes the painted image of the empty list.
    EXPECT_NE(bare, withText);
    // A grid without a text of its own speaks the language of the moment; one
    // given its text keeps it.
    QTableView given;
    {
        // Inside this scope the language is Kazakh; a text with no own wording follows it, and
        // leaving the scope restores the earlier language.
        const LangScope kazakh(Lang::Kaz);
        EXPECT_EQ(text->text(), "Көрсететін деректер жоқ");
        EXPECT_NE(view.grab().toImage(), withText);
        given.setModel(&m);
        EXPECT_EQ(installEmptyListText(&given, QStringLiteral("Нет данных для отображения"))->text(),
                  "Нет данных для отображения");
    }
    EXPECT_EQ(text->text(), "Нет данных для показа");

    addDoc(1, 900, "Документ", 10);
    docs.reopen();
    ASSERT_EQ(m.rowCount(), 1);
    // The first grab after the reopen lays the new row out, so the next grab shows the row.
    view.grab();  // lets the view lay the new row out
    const QImage rowsWithText = view.grab().toImage();
    delete text;
    // With a row shown, removing the text changes nothing painted: the text is drawn only while
    // the list is empty.
    EXPECT_EQ(rowsWithText, view.grab().toImage());
}

// Not a check: with VX_RENDER_DIR set, draws the document list the way the
// main window shows it, to look at by eye.
TEST_F(DocumentList, RenderForALook) {
    const QByteArray dir = qgetenv("VX_RENDER_DIR");
    // Skipped unless the variable names a folder to write the pictures to.
    if (dir.isEmpty()) GTEST_SKIP() << "set VX_RENDER_DIR to draw the pictures";
    Dataset& cats = *dm().RST_REF_FOLDER_VIEW;
    Dataset& docs = *dm().RST_DOC;
    // Each call builds a fresh model and view, so each picture shows the datasets as they are at
    // that call.
    auto draw = [&](const char* file) {
        CatalogueDocumentModel m(cats, docs);
        m.setColumns({"DOC_NAME", "DATE_CREATE"});
        QTreeView view;
        view.setModel(&m);
        installEmptyListText(&view);
        new DatasetCursorLink(&view);
        view.resize(560, 260);
        view.setColumnWidth(0, 300);
        view.expandAll();
        view.show();
        ASSERT_TRUE(view.grab().save(QString::fromUtf8(dir) + "/" + file));
    };
    cats.open();
    docs.open();
    draw("document-list-empty.png");
    addDoc(1, 900, "Договор аренды офиса", 10, "2026-01-05 07:04:09");
    addDoc(2, 900, "Договор аренды склада", 10, "2026-02-11 16:30:00");
    addDoc(3, 900, "Заявление на отпуск", 20, "2025-12-31 23:59:00");
    // Both datasets are reopened so that the new documents appear in the second picture.
    cats.reopen();
    docs.reopen();
    draw("document-list.png");
}
