/*
 * Builds a Qt tree over every row of one dataset by matching each row's parent-field value to the
 * key-field value of another row. build() fetches all rows, stores each row's key, parent key and
 * leaf flag in nodes_ (indexed by dataset row), links each row to the first non-leaf row with its
 * parent key, breaks parent loops, and fills children lists and roots_ in dataset row order. Model
 * indexes carry the dataset row as internal id, and Node::pos gives the row's place among its
 * siblings. onEvent turns dataset announcements and reports into one model reset per change of the
 * row set, and plain value edits into dataChanged.
 */
#include "dataui/datasettreemodel.h"

#include <QtDebug>
#include <map>

#include "dataui/qtvalue.h"

namespace vx::dataui {

using data::DsEvent;

DatasetTreeModel::DatasetTreeModel(data::Dataset& ds, const QString& keyField, const QString& parentField,
                                   QObject* parent)
    : QAbstractItemModel(parent), ds_(ds), keyField_(stdstr(keyField)), parentField_(stdstr(parentField)) {
    // No view can be attached yet, so the first build needs no reset signals.
    build();
    sub_ = ds_.subscribe([this](DsEvent e, int row) { onEvent(e, row); });
}

DatasetTreeModel::~DatasetTreeModel() = default;

// Leaf status decides which rows may take children, so the whole tree is rebuilt under a reset.
void DatasetTreeModel::setLeafPredicate(LeafPredicate isLeaf) {
    isLeaf_ = std::move(isLeaf);
    rebuild();
}

DatasetTreeModel::LeafPredicate DatasetTreeModel::leafWhenNonZero(const QString& field) {
    // The field is looked up by name on each call, so a missing field makes every row a node. For
    // example, ID 0 or empty gives a node and ID 5 gives a leaf.
    return [name = stdstr(field)](const data::Dataset& ds, int row) {
        const int f = ds.fieldIndex(name);
        if (f < 0) return false;
        const db::Value v = keyOf(ds.value(row, f));
        return !db::isNull(v) && v != db::Value{std::int64_t{0}};
    };
}

DatasetTreeModel* DatasetTreeModel::typesAndTemplates(data::Dataset& viewAll, QObject* parent) {
    // Setting the predicate after construction builds the tree a second time, now with leaves
    // marked.
    auto* m = new DatasetTreeModel(viewAll, QStringLiteral("ID_TYPE"), QStringLiteral("ID_PARENT"), parent);
    m->setLeafPredicate(leafWhenNonZero(QStringLiteral("ID")));
    return m;
}

void DatasetTreeModel::setColumns(const QStringList& names) {
    cols_.setNames(names);
    rebuild();
}

int DatasetTreeModel::fieldOfColumn(int column) const { return cols_.field(column); }

bool DatasetTreeModel::isLeafRow(int row) const {
    // A row outside the built nodes counts as no leaf.
    return row >= 0 && row < static_cast<int>(nodes_.size()) && nodes_[static_cast<size_t>(row)].leaf;
}

// Used when no dataset announcement has already begun a reset.
void DatasetTreeModel::rebuild() {
    beginResetModel();
    build();
    endResetModel();
}

void DatasetTreeModel::build() {
    nodes_.clear();
    roots_.clear();
    // After the dataset is destroyed, the model keeps no columns and no rows; an inactive dataset
    // keeps its columns but shows no rows.
    if (gone_) {
        cols_.clear();
        return;
    }
    cols_.rebuild(ds_);
    if (!ds_.active()) return;
    const int kf = ds_.fieldIndex(keyField_), pf = ds_.fieldIndex(parentField_);
    if (kf < 0 || pf < 0) {
        qWarning() << "tree over" << qstr(ds_.name) << ": no field" << qstr(kf < 0 ? keyField_ : parentField_);
        return;
    }
    // Keeps onEvent from reacting to the events of this fetch, so no second reset starts inside
    // build.
    building_ = true;
    try {
        // A tree needs every row to place any of them; asked for while the
        // dataset reports a change, they come right after it as another.
        ds_.fetchAllRows();
    } catch (const db::Error& e) { qWarning() << "tree over" << qstr(ds_.name) << ":" << e.what(); }
    building_ = false;

    // After a failed fetch, the rows already held are still placed.
    const int n = ds_.rowCount();
    nodes_.resize(static_cast<size_t>(n));
    // emplace keeps the first row for a key. If rows 2 and 7 both have key 4, a row with parent
    // key 4 goes under row 2, and row 7 takes no children.
    std::map<db::Value, int> byKey;  // first node row per key
    for (int r = 0; r < n; ++r) {
        Node& nd = nodes_[static_cast<size_t>(r)];
        nd.key = keyOf(ds_.value(r, kf));
        nd.parentKey = keyOf(ds_.value(r, pf));
        nd.leaf = isLeaf_ && isLeaf_(ds_, r);
        // Leaves stay out of the key map, so no row can attach under them.
        if (!nd.leaf && !db::isNull(nd.key)) byKey.emplace(nd.key, r);
    }
    for (int r = 0; r < n; ++r) {
        Node& nd = nodes_[static_cast<size_t>(r)];
        // A row with an empty parent key, or one matching no node, stays top level with parent -1.
        if (db::isNull(nd.parentKey)) continue;
        auto it = byKey.find(nd.parentKey);
        if (it != byKey.end()) nd.parent = it->second;
    }
    // A parent chain that comes back to itself (a type that is its own parent,
    // or two types that are each other's) would hide every row in it: the row
    // where the loop closes becomes top level.
    std::vector<char> state(static_cast<size_t>(n), 0);
    // state 0 means unvisited, 1 means on the current walk, 2 means finished. The walk climbs
    // parents until it reaches the top, a finished row, or a row on this walk, which closes a
    // loop. For rows 3→5→3, starting at 3 marks 3 and then 5, meets 3 again, and cuts 3's parent,
    // so 3 becomes top level with 5 under it.
    for (int r = 0; r < n; ++r) {
        std::vector<int> path;
        int j = r;
        while (j >= 0 && state[static_cast<size_t>(j)] == 0) {
            state[static_cast<size_t>(j)] = 1;
            path.push_back(j);
            j = nodes_[static_cast<size_t>(j)].parent;
        }
        if (j >= 0 && state[static_cast<size_t>(j)] == 1) nodes_[static_cast<size_t>(j)].parent = -1;
        for (int p : path) state[static_cast<size_t>(p)] = 2;
    }
    // Rows are appended in row order, so pos equals the row's index in its parent's children or in
    // roots_.
    for (int r = 0; r < n; ++r) {
        Node& nd = nodes_[static_cast<size_t>(r)];
        auto& list = nd.parent < 0 ? roots_ : nodes_[static_cast<size_t>(nd.parent)].children;
        nd.pos = static_cast<int>(list.size());
        list.push_back(r);
    }
}

bool DatasetTreeModel::structureChanged(int row) const {
    // A row outside either the nodes or the dataset, or a missing key or parent field, counts as
    // changed, which forces a full rebuild.
    if (row < 0 || row >= static_cast<int>(nodes_.size()) || row >= ds_.rowCount()) return true;
    const Node& nd = nodes_[static_cast<size_t>(row)];
    const int kf = ds_.fieldIndex(keyField_), pf = ds_.fieldIndex(parentField_);
    if (kf < 0 || pf < 0) return true;
    return keyOf(ds_.value(row, kf)) != nd.key || keyOf(ds_.value(row, pf)) != nd.parentKey ||
           (isLeaf_ && isLeaf_(ds_, row)) != nd.leaf;
}

void DatasetTreeModel::onEvent(DsEvent e, int row) {
    // Events raised by build's own fetch are ignored.
    if (building_) return;
    // Rows are placed by their values, which a new row has only once it is
    // made, and a node's children move with it: any change of the row set
    // resets the tree, begun at the announcement and ended at the report.
    switch (e) {
    case DsEvent::AboutToReset:
    case DsEvent::RowsAboutToBeFetched:
    case DsEvent::RowAboutToBeInserted:
    case DsEvent::RowAboutToBeRemoved:
    case DsEvent::RowsAboutToBeInserted:
        // Nested announcements share the one reset already begun.
        if (resetting_) break;
        resetting_ = true;
        beginResetModel();
        break;
    case DsEvent::Opened:
    case DsEvent::Closed:
    case DsEvent::RowsFetched:
    case DsEvent::RowInserted:
    case DsEvent::RowRemoved:
    case DsEvent::RowsInserted:
        // A report with no announcement before it gets a complete reset of its own.
        if (!resetting_) {
            rebuild();
            break;
        }
        build();
        endResetModel();
        resetting_ = false;
        break;
    case DsEvent::RowChanged:
        if (resetting_) break;
        // When only values changed, the row's cells in every column are refreshed at its current
        // position. With no columns there is no valid range, so nothing is emitted.
        if (!structureChanged(row)) {
            if (cols_.count() > 0)
                Q_EMIT dataChanged(createIndex(nodes_[static_cast<size_t>(row)].pos, 0, quintptr(row)),
                                   createIndex(nodes_[static_cast<size_t>(row)].pos, cols_.count() - 1, quintptr(row)));
            break;
        }
        // A changed key, parent key or leaf status can move the row and its children, so the whole
        // tree is rebuilt.
        rebuild();
        break;
    case DsEvent::Destroyed:
        // gone_ is set before build so that build clears both columns and rows.
        if (!resetting_) beginResetModel();
        gone_ = true;
        build();
        endResetModel();
        resetting_ = false;
        break;
    case DsEvent::CurrentChanged:
    // The current row and the dataset state do not affect the tree.
    case DsEvent::StateChanged: break;
    }
}

QModelIndex DatasetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= cols_.count() || row < 0) return {};
    const std::vector<int>* list = &roots_;
    if (parent.isValid()) {
        // Only column-0 indexes of this model act as parents. The parent's internal id is its
        // dataset row.
        if (parent.model() != this || parent.column() != 0) return {};
        list = &nodes_[static_cast<size_t>(parent.internalId())].children;
    }
    if (row >= static_cast<int>(list->size())) return {};
    return createIndex(row, column, quintptr((*list)[static_cast<size_t>(row)]));
}

QModelIndex DatasetTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    const int p = nodes_[static_cast<size_t>(child.internalId())].parent;
    if (p < 0) return {};
    // The parent index is always in column 0, at the parent's position among its own siblings.
    return createIndex(nodes_[static_cast<size_t>(p)].pos, 0, quintptr(p));
}

int DatasetTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    // Cells in other columns have no children, matching index().
    if (parent.column() != 0) return 0;
    return static_cast<int>(nodes_[static_cast<size_t>(parent.internalId())].children.size());
}

bool DatasetTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int DatasetTreeModel::columnCount(const QModelIndex&) const { return cols_.count(); }

int DatasetTreeModel::datasetRow(const QModelIndex& index) const {
    // Returns -1 for an invalid index or one from another model.
    return index.isValid() && index.model() == this ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex DatasetTreeModel::indexOfRow(const data::Dataset& ds, int row) const {
    if (&ds != &ds_ || row < 0 || row >= static_cast<int>(nodes_.size()) || cols_.count() == 0) return {};
    // The index is in column 0 at the row's sibling position. A model with no columns has no valid
    // index.
    return createIndex(nodes_[static_cast<size_t>(row)].pos, 0, quintptr(row));
}

QVariant DatasetTreeModel::data(const QModelIndex& index, int role) const {
    const int f = fieldOfColumn(index.column());
    const int r = datasetRow(index);
    // Gives nothing for rows the dataset no longer holds or after the dataset is gone. A read
    // error is logged and gives an empty value.
    if (f < 0 || r < 0 || gone_ || r >= ds_.rowCount()) return {};
    try {
        if (role == Qt::DisplayRole) return qstr(ds_.text(r, f));
        if (role == Qt::EditRole) return toVariant(ds_.value(r, f));
    } catch (const db::Error& e) { qWarning() << "dataset" << qstr(ds_.name) << "row" << r << ":" << e.what(); }
    return {};
}

QVariant DatasetTreeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return gone_ ? QVariant() : cols_.header(ds_, section);
    return QAbstractItemModel::headerData(section, o, role);
}

bool DatasetTreeModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // The header signal is sent only when the column set accepts the caption.
    if (!cols_.setCaption(section, o, value, role)) return false;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
}

Qt::ItemFlags DatasetTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The tree is read-only: no cell is editable. Leaf rows tell views they never expand.
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (isLeafRow(datasetRow(index))) fl |= Qt::ItemNeverHasChildren;
    return fl;
}

}  // namespace vx::dataui
