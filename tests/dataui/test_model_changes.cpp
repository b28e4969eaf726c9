// The models follow every change of their datasets' rows as it is announced:
// each model under QAbstractItemModelTester, behind a proxy and in views,
// through one table of row changes per model.
#include <QPersistentModelIndex>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "dataui/cataloguemodel.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/datasettreemodel.h"
#include "dataui/qtvalue.h"
#include "fixture.h"

using namespace vx;
using namespace vx::data;
using namespace vx::dataui;
using db::Value;
using vxtest::exec;

namespace {

struct Step {
    const char* name;
    std::function<void(Dataset&)> run;
};

// Reads the ID field of a dataset row through keyOf, so keys from different rows and datasets
// compare as plain values in EXPECT_EQ; the row must lie within the dataset's rows.
Value keyAt(const Dataset& ds, int row) { return keyOf(ds.value(row, ds.fieldIndex("ID"))); }

// Walks column 0 depth-first, visiting each parent before its children and recursing through
// rowCount of every index it visits; the row counts in runSteps rely on it reaching each row under
// the root once.
void each(const QAbstractItemModel& m, const QModelIndex& parent, const std::function<void(const QModelIndex&)>& f) {
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        f(i);
        each(m, i, f);
    }
}

// Every row of a model, remembered with the key of the dataset row it showed.
struct Remembered {
    // Persistent, so the index follows the row through the model's announced moves and turns
    // invalid when the model announces its removal.
    QPersistentModelIndex index;
    // Kept per row because one model can map rows of several datasets: the document list maps
    // catalogue rows and document rows.
    const Dataset* ds;
    // The ID the row showed before the change, compared again after it.
    Value key;
};

// Keeps only indexes that map to a real dataset row: a null dataset or a negative row is skipped,
// so those rows are never checked by expectKept.
std::vector<Remembered> remember(const QAbstractItemModel& m, const DatasetRowMap& map) {
    std::vector<Remembered> out;
    each(m, {}, [&](const QModelIndex& i) {
        const Dataset* ds = map.datasetAt(i);
        const int r = map.datasetRow(i);
        if (ds && r >= 0) out.push_back({QPersistentModelIndex(i), ds, keyAt(*ds, r)});
    });
    return out;
}

// A row the model kept through a change still shows the same dataset row.
void expectKept(const std::vector<Remembered>& before, const DatasetRowMap& map) {
    for (const Remembered& k : before) {
        // Rows the model announced as removed have invalid persistent indexes and are not checked;
        // only the survivors must still show their old key.
        if (!k.index.isValid()) continue;
        const int r = map.datasetRow(k.index);
        ASSERT_GE(r, 0) << "a kept index shows no row";
        EXPECT_EQ(keyAt(*k.ds, r), k.key) << "a kept index moved to another row";
    }
}

// Runs the steps in order with the model in two views (one linked to the
// dataset's current row, one behind a sorting proxy), checked by the tester.
void runSteps(QAbstractItemModel& model, Dataset& ds, const std::vector<Step>& steps,
              const std::function<void(const char* step)>& expectMatches) {
    // A reference dynamic_cast throws std::bad_cast on failure, so every model given here must
    // also be a DatasetRowMap.
    auto& map = dynamic_cast<DatasetRowMap&>(model);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // Sorting on column 0 makes the proxy remap every row the model inserts or removes, so a wrong
    // announcement shows up as a wrong proxy count.
    proxy.sort(0);
    vxtest::ModelCheck checkModel(&model);
    vxtest::ModelCheck checkProxy(&proxy);
    QTreeView linked, sorted;
    linked.setModel(&model);
    sorted.setModel(&proxy);
    // Ties the first view's current index to the dataset's current row; the check after each step
    // relies on this link.
    new DatasetCursorLink(&linked);
    linked.resize(400, 300);
    sorted.resize(400, 300);
    // Shown and expanded views ask the models for rows and children as a user's views would, so
    // lazy reading happens during the steps as in the program.
    linked.show();
    sorted.show();
    linked.expandAll();
    sorted.expandAll();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Taken before the step so that expectKept compares against the mapping the model had
        // before the change.
        const auto before = remember(model, map);
        // An ASSERT inside a step only returns from its lambda; a thrown exception, by contrast,
        // fails here and ends the test at that step.
        ASSERT_NO_THROW(s.run(ds));
        expectMatches(s.name);
        expectKept(before, map);
        int shown = 0;
        each(proxy, {}, [&](const QModelIndex&) { ++shown; });
        int inModel = 0;
        each(model, {}, [&](const QModelIndex&) { ++inModel; });
        // The proxy has no filter, so at every level it must show exactly as many rows as the
        // model.
        EXPECT_EQ(shown, inModel) << "the proxy lost count";
        // Only checked when the dataset is open, has a current row and the model shows that row;
        // after close, for example, there is nothing to follow.
        if (ds.active() && ds.currentRow() >= 0 && map.indexOfRow(ds, ds.currentRow()).isValid()) {
            EXPECT_EQ(map.datasetRow(linked.currentIndex()), ds.currentRow()) << "the view left the dataset's row";
        }
        // Re-expanded after each step because rows inserted by the step arrive collapsed, and
        // their children would otherwise never be asked for.
        linked.expandAll();
        sorted.expandAll();
        linked.grab();  // paints every row it shows
        sorted.grab();
    }
}

// Sets one field in the edit buffer and posts it; the fill lambdas set their other fields first
// and end with this call.
void post(Dataset& ds, const char* field, const Value& v) {
    ds.setValue(field, v);
    ds.post();
}

// Row changes every dataset takes; `fill` gives a new row what it needs.
std::vector<Step> rowChanges(const std::function<void(Dataset&, const std::string&)>& fill) {
    // The steps run in this order and each starts from the state the earlier ones left, so the
    // order matters: the reopen steps bring the dataset back to its first packet before the steps
    // that delete at the end of what was read or append.
    return {
        {"fetch a packet", [](Dataset& ds) { ds.fetchMore(ds.fetchPacket); }},
        {"insert in the middle and cancel",
         [](Dataset& ds) {
             // An insert that is cancelled: the model must announce a row appearing at row 2 and
             // then vanishing.
             ds.setCurrentRow(2);
             ds.insert();
             ds.cancel();
         }},
        {"insert in the middle and move away",
         [](Dataset& ds) {
             // Moving away while inserting leaves the dataset to decide what happens to the
             // pending row; the model must follow whatever the dataset announces.
             ds.setCurrentRow(2);
             ds.insert();
             ds.setCurrentRow(5);
         }},
        {"insert in the middle and post",
         [fill](Dataset& ds) {
             ds.setCurrentRow(1);
             ds.insert();
             fill(ds, "Вставленная");
         }},
        {"delete a row in the middle",
         [](Dataset& ds) {
             ds.setCurrentRow(3);
             ds.remove();
         }},
        {"reopen", [](Dataset& ds) { ds.reopen(); }},
        {"delete the last row read (the dataset reads on unless the views read further)",
         [](Dataset& ds) {
             // Reopening first means only the first packet is read, so the row at rowCount() - 1
             // is the last one read, not the last one in the table.
             ds.reopen();
             ds.setCurrentRow(ds.rowCount() - 1);
             ds.remove();
         }},
        {"append and post (reads every row first)",
         [fill](Dataset& ds) {
             // Appending makes the dataset read every remaining row before the new one goes at the
             // end, so the model sees a large read and an insert in a single step.
             ds.append();
             fill(ds, "Добавленная");
         }},
        {"append and cancel",
         [](Dataset& ds) {
             ds.append();
             ds.cancel();
         }},
        {"delete the first row",
         [](Dataset& ds) {
             ds.setCurrentRow(0);
             ds.remove();
         }},
        {"sort", [](Dataset& ds) { ds.sort("ID", false); }},
        {"close", [](Dataset& ds) { ds.close(); }},
        {"open", [](Dataset& ds) { ds.open(); }},
    };
}

// Gives the tests the database connection c(), the data module dm() and the helpers that add rows.
class ModelChanges : public vxtest::DataUi {};

}  // namespace

TEST_F(ModelChanges, TableFollowsEveryRowChange) {
    // Adds 30 fields with IDs 101 to 130 and SORT 1 to 30; LPAD makes the texts of the fields
    // differ from one another.
    exec(c(),
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 30) DO BEGIN "
         "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES "
         "(100 + :I, 'F' || :I, 'Поле ' || LPAD(:I, 2, '0'), :I); I = I + 1; END END");  // keys above the generator's
    Dataset& ds = *dm().RST_REF_FIELD;
    // With 8 rows per packet the 30 added rows take four packets (8, 16, 24, 30), so the fetch
    // steps have rows left to read.
    ds.fetchPacket = 8;
    ds.open();
    DatasetTableModel m(ds);
    const int text = ds.fieldIndex("FIELD_NAME_TEXT");
    // FIELD_NAME is built from the row count at posting time, so the two posted rows get a
    // generated name each.
    auto fill = [](Dataset& d, const std::string& name) {
        d.setValue("FIELD_NAME", std::string("NEW") + std::to_string(d.rowCount()));
        post(d, "FIELD_NAME_TEXT", name);
    };
    std::vector<Step> steps = rowChanges(fill);
    // After a reopen only the first packet is read, so the model must report more to fetch, and
    // fetchMore on the root reads on as a scrolling view would.
    steps.push_back({"fetch as a view scrolling down", [&](Dataset& d) {
                         d.reopen();
                         ASSERT_TRUE(m.canFetchMore({}));
                         m.fetchMore({});
                     }});
    // The table model refuses setData until setEditable(true); the edit goes through the model
    // into the dataset.
    steps.push_back({"edit a cell", [&](Dataset&) {
                         m.setEditable(true);
                         ASSERT_TRUE(m.setData(m.index(2, m.columnOfField("FIELD_NAME_TEXT")), "Изменённое"))
                             << m.lastError().toStdString();
                     }});
    // A flat table must match the dataset row for row: same count and the same FIELD_NAME_TEXT
    // text in each row.
    runSteps(m, ds, steps, [&](const char*) {
        ASSERT_EQ(m.rowCount(), ds.rowCount());
        for (int r = 0; r < m.rowCount(); ++r)
            ASSERT_EQ(m.index(r, m.columnOfField("FIELD_NAME_TEXT")).data().toString().toStdString(), ds.text(r, text))
                << "row " << r;
    });
}

TEST_F(ModelChanges, TreeFollowsEveryRowChange) {
    // Root type 500; every added type hangs under it or under another added type.
    exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (500, NULL, 'Корень')");
    exec(c(),
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20) DO BEGIN "
         "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES "
         "(500 + :I, IIF(MOD(:I, 3) = 0, 500 + :I - 1, 500), 'Тип ' || LPAD(:I, 2, '0')); I = I + 1; END END");
    Dataset& ds = *dm().RST_DOC_TYPE;
    ds.fetchPacket = 4;  // the tree reads the rest itself
    ds.open();
    DatasetTreeModel m(ds, "ID", "ID_PARENT");
    const int text = ds.fieldIndex("DOC_TYPE"), parentField = ds.fieldIndex("ID_PARENT");
    auto fill = [](Dataset& d, const std::string& name) {
        // Each new type hangs under the root 500.
        d.setValue("ID_PARENT", std::int64_t{500});
        post(d, "DOC_TYPE", name);
    };
    std::vector<Step> steps = rowChanges(fill);
    // Drops the step that deletes the last row read and expects the dataset to read on: the tree
    // reads every row, so there is no unread rest for that step to test.
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [](const Step& s) { return std::string(s.name).find("reads on") != std::string::npos; }),
                steps.end());  // a tree holds every row
    // 'Тип 02' is type 502, the parent of 503, so its removal leaves a child whose parent is gone;
    // the checks only ask that every shown row hang under the row its ID_PARENT names.
    steps.push_back({"delete a type with types under it", [](Dataset& d) {
                         ASSERT_TRUE(d.locate("DOC_TYPE", std::string("Тип 02")));
                         d.remove();
                     }});
    runSteps(m, ds, steps, [&](const char*) {
        int shown = 0;
        // Each shown row must show its own DOC_TYPE, and a row with a parent must have as parent
        // the row whose ID equals its ID_PARENT.
        each(m, {}, [&](const QModelIndex& i) {
            ++shown;
            const int r = m.datasetRow(i);
            ASSERT_GE(r, 0);
            EXPECT_EQ(i.data().toString().toStdString(), ds.text(r, text));
            if (i.parent().isValid()) {
                EXPECT_EQ(keyAt(ds, m.datasetRow(i.parent())), keyOf(ds.value(r, parentField))) << ds.text(r, text);
            }
        });
        // Every dataset row is shown exactly once while open; a closed dataset shows no rows.
        EXPECT_EQ(shown, ds.active() ? ds.rowCount() : 0);
    });
    // Holds after all steps because the tree reads the whole dataset.
    EXPECT_TRUE(ds.allFetched());
}

TEST_F(ModelChanges, DocumentListFollowsEveryRowChange) {
    // Documents 101 to 130 go to folder 10 when i is not a multiple of 3 (20 documents) and to
    // folder 20 otherwise (10 documents); document 131 is first put in folder 30 and then given a
    // NULL folder, so 'Пустой каталог' stays empty.
    exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (900, 'Договоры')");
    exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME) VALUES (900, 900, 'Договор')");
    addFolder(10, "Аренда");
    addFolder(20, "Кадры");
    addFolder(30, "Пустой каталог");
    for (int i = 1; i <= 30; ++i) addDoc(100 + i, 900, "Документ " + std::to_string(i), i % 3 ? 10 : 20);
    addDoc(131, 900, "Без каталога", 30);
    exec(c(), "UPDATE TBL_DOC SET ID_FOLDER = NULL WHERE ID = 131");
    Dataset& cats = *dm().RST_REF_FOLDER_VIEW;
    Dataset& docs = *dm().RST_DOC;
    // 6 rows per packet, so the 31 documents take six packets and most steps work on a partly read
    // list.
    docs.fetchPacket = 6;
    cats.open();
    docs.open();
    // Catalogue rows come from cats at the top level, and each catalogue's documents from docs
    // under it.
    CatalogueDocumentModel m(cats, docs);
    m.setColumns({"DOC_NAME", "DATE_CREATE"});
    const int name = docs.fieldIndex("DOC_NAME"), folder = docs.fieldIndex("ID_FOLDER");
    auto fill = [](Dataset& d, const std::string& text) {
        d.setValue("ID_DOC", std::int64_t{900});
        d.setValue("ID_FOLDER", std::int64_t{20});
        post(d, "DOC_NAME", text);
    };
    std::vector<Step> steps = rowChanges(fill);
    steps.push_back({"fetch as a view expanding a catalogue", [&](Dataset& d) {
                         d.reopen();
                         // Catalogue 0 of the model, the first one listed; fetchMore on it reads
                         // on as a view expanding it would.
                         ASSERT_TRUE(m.canFetchMore(m.index(0, 0)));
                         m.fetchMore(m.index(0, 0));
                     }});
    steps.push_back({"reopen the catalogues", [&](Dataset&) { cats.reopen(); }});
    // The end read first, then the middle from both sides into the catalogues' midst.
    steps.push_back({"read the end", [](Dataset& d) {
                         d.reopen();
                         d.last();
                         ASSERT_GE(d.gapAt(), 0);
                     }});
    // Reads one packet backwards from the end side of the gap.
    steps.push_back({"read the middle back from the end", [](Dataset& d) { d.fetchBefore(d.fetchPacket); }});
    steps.push_back({"delete the last row", [](Dataset& d) {
                         d.last();
                         d.remove();
                     }});
    steps.push_back({"insert before the middle and post", [fill](Dataset& d) {
                         // The row just before the gap, so the insert lands at the edge of the
                         // unread stretch.
                         d.setCurrentRow(d.gapAt() - 1);
                         d.insert();
                         fill(d, "Перед пропуском");
                     }});
    steps.push_back({"read the middle on from the top", [](Dataset& d) { d.fetchMore(d.fetchPacket); }});
    steps.push_back({"read the rest", [](Dataset& d) {
                         // After everything is read the gap is gone and gapAt() turns negative.
                         d.fetchAllRows();
                         ASSERT_LT(d.gapAt(), 0);
                     }});
    runSteps(m, docs, steps, [&](const char*) {
        int shown = 0, listed = 0;
        // Each document under a catalogue must carry that catalogue's ID as its ID_FOLDER and show
        // its own DOC_NAME.
        for (int c = 0; c < m.rowCount(); ++c) {
            const QModelIndex cat = m.index(c, 0);
            const Value id = keyAt(cats, m.datasetRow(cat));
            for (int d = 0; d < m.rowCount(cat); ++d) {
                ++shown;
                const int r = m.datasetRow(m.index(d, 0, cat));
                ASSERT_GE(r, 0);
                EXPECT_EQ(keyOf(docs.value(r, folder)), id);
                EXPECT_EQ(m.index(d, 0, cat).data().toString().toStdString(), docs.text(r, name));
            }
        }
        // Documents whose folder is NULL are not shown under any catalogue, so only rows with a
        // folder count; with document 131 that is 30 of 31 once all are read.
        for (int r = 0; r < (docs.active() ? docs.rowCount() : 0); ++r)
            listed += !db::isNull(keyOf(docs.value(r, folder)));
        EXPECT_EQ(shown, listed);
    });
}
