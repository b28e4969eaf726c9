#include "dataui/datasettreemodel.h"

#include <QtDebug>
#include <map>

#include "dataui/qtvalue.h"

namespace vx::dataui {

using data::DsEvent;

DatasetTreeModel::DatasetTreeModel(data::Dataset& ds, const QString& keyField, const QString& parentField,
                                   QObject* parent)
    : QAbstractItemModel(parent), ds_(ds), keyField_(stdstr(keyField)), parentField_(stdstr(parentField)) {
    build();
    sub_ = ds_.subscribe([this](DsEvent e, int row) { onEvent(e, row); });
}

DatasetTreeModel::~DatasetTreeModel() = default;

void DatasetTreeModel::setLeafPredicate(LeafPredicate isLeaf) {
    isLeaf_ = std::move(isLeaf);
    rebuild();
}

DatasetTreeModel::LeafPredicate DatasetTreeModel::leafWhenNonZero(const QString& field) {
    return [name = stdstr(field)](const data::Dataset& ds, int row) {
        const int f = ds.fieldIndex(name);
        if (f < 0) return false;
        const db::Value v = keyOf(ds.value(row, f));
        return !db::isNull(v) && v != db::Value{std::int64_t{0}};
    };
}

DatasetTreeModel* DatasetTreeModel::typesAndTemplates(data::Dataset& viewAll, QObject* parent) {
    auto* m = new DatasetTreeModel(viewAll, QStringLiteral("ID_TYPE"), QStringLiteral("ID_PARENT"), parent);
    m->setLeafPredicate(leafWhenNonZero(QStringLiteral("ID")));
    return m;
}

void DatasetTreeModel::setColumns(const QStringList& names) {
    explicitCols_ = names;
    rebuild();
}

int DatasetTreeModel::fieldOfColumn(int column) const {
    return column >= 0 && column < static_cast<int>(cols_.size()) ? cols_[static_cast<size_t>(column)] : -1;
}

bool DatasetTreeModel::isLeafRow(int row) const {
    return row >= 0 && row < static_cast<int>(nodes_.size()) && nodes_[static_cast<size_t>(row)].leaf;
}

void DatasetTreeModel::rebuild() {
    beginResetModel();
    build();
    endResetModel();
}

void DatasetTreeModel::build() {
    nodes_.clear();
    roots_.clear();
    cols_.clear();
    if (!explicitCols_.isEmpty()) {
        for (const QString& n : explicitCols_)
            if (int f = ds_.fieldIndex(stdstr(n)); f >= 0) cols_.push_back(f);
    } else {
        for (size_t f = 0; f < ds_.fields.size(); ++f)
            if (ds_.fields[f].visible) cols_.push_back(static_cast<int>(f));
    }
    if (!ds_.active()) return;
    const int kf = ds_.fieldIndex(keyField_), pf = ds_.fieldIndex(parentField_);
    if (kf < 0 || pf < 0) {
        qWarning() << "tree over" << qstr(ds_.name) << ": no field" << qstr(kf < 0 ? keyField_ : parentField_);
        return;
    }
    building_ = true;
    try {
        ds_.fetchAllRows();  // a tree needs every row to place any of them
    } catch (const db::Error& e) {
        qWarning() << "tree over" << qstr(ds_.name) << ":" << e.what();
    }
    building_ = false;

    const int n = ds_.rowCount();
    nodes_.resize(static_cast<size_t>(n));
    std::map<db::Value, int> byKey;  // first node row per key
    for (int r = 0; r < n; ++r) {
        Node& nd = nodes_[static_cast<size_t>(r)];
        nd.key = keyOf(ds_.value(r, kf));
        nd.parentKey = keyOf(ds_.value(r, pf));
        nd.leaf = isLeaf_ && isLeaf_(ds_, r);
        if (!nd.leaf && !db::isNull(nd.key)) byKey.emplace(nd.key, r);
    }
    for (int r = 0; r < n; ++r) {
        Node& nd = nodes_[static_cast<size_t>(r)];
        if (db::isNull(nd.parentKey)) continue;
        auto it = byKey.find(nd.parentKey);
        if (it != byKey.end()) nd.parent = it->second;
    }
    // A parent chain that comes back to itself (a type that is its own parent,
    // or two types that are each other's) would hide every row in it: the row
    // where the loop closes becomes top level.
    std::vector<char> state(static_cast<size_t>(n), 0);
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
    for (int r = 0; r < n; ++r) {
        Node& nd = nodes_[static_cast<size_t>(r)];
        auto& list = nd.parent < 0 ? roots_ : nodes_[static_cast<size_t>(nd.parent)].children;
        nd.pos = static_cast<int>(list.size());
        list.push_back(r);
    }
}

bool DatasetTreeModel::structureChanged(int row) const {
    if (row < 0 || row >= static_cast<int>(nodes_.size()) || row >= ds_.rowCount()) return true;
    const Node& nd = nodes_[static_cast<size_t>(row)];
    const int kf = ds_.fieldIndex(keyField_), pf = ds_.fieldIndex(parentField_);
    if (kf < 0 || pf < 0) return true;
    return keyOf(ds_.value(row, kf)) != nd.key || keyOf(ds_.value(row, pf)) != nd.parentKey ||
           (isLeaf_ && isLeaf_(ds_, row)) != nd.leaf;
}

void DatasetTreeModel::onEvent(DsEvent e, int row) {
    if (building_) return;
    switch (e) {
    case DsEvent::RowChanged:
        if (!structureChanged(row)) {
            if (!cols_.empty())
                Q_EMIT dataChanged(createIndex(nodes_[static_cast<size_t>(row)].pos, 0, quintptr(row)),
                                 createIndex(nodes_[static_cast<size_t>(row)].pos,
                                             static_cast<int>(cols_.size()) - 1, quintptr(row)));
            break;
        }
        rebuild();
        break;
    case DsEvent::Opened:
    case DsEvent::Closed:
    case DsEvent::RowsFetched:
    case DsEvent::RowInserted:
    case DsEvent::RowRemoved: rebuild(); break;
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    }
}

QModelIndex DatasetTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= static_cast<int>(cols_.size()) || row < 0) return {};
    const std::vector<int>* list = &roots_;
    if (parent.isValid()) {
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
    return createIndex(nodes_[static_cast<size_t>(p)].pos, 0, quintptr(p));
}

int DatasetTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(roots_.size());
    if (parent.column() != 0) return 0;
    return static_cast<int>(nodes_[static_cast<size_t>(parent.internalId())].children.size());
}

bool DatasetTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int DatasetTreeModel::columnCount(const QModelIndex&) const { return static_cast<int>(cols_.size()); }

int DatasetTreeModel::datasetRow(const QModelIndex& index) const {
    return index.isValid() && index.model() == this ? static_cast<int>(index.internalId()) : -1;
}

QModelIndex DatasetTreeModel::indexOfRow(const data::Dataset& ds, int row) const {
    if (&ds != &ds_ || row < 0 || row >= static_cast<int>(nodes_.size()) || cols_.empty()) return {};
    return createIndex(nodes_[static_cast<size_t>(row)].pos, 0, quintptr(row));
}

QVariant DatasetTreeModel::data(const QModelIndex& index, int role) const {
    const int f = fieldOfColumn(index.column());
    const int r = datasetRow(index);
    if (f < 0 || r < 0 || r >= ds_.rowCount()) return {};
    try {
        if (role == Qt::DisplayRole) return qstr(ds_.text(r, f));
        if (role == Qt::EditRole) return toVariant(ds_.value(r, f));
    } catch (const db::Error& e) {
        qWarning() << "dataset" << qstr(ds_.name) << "row" << r << ":" << e.what();
    }
    return {};
}

QVariant DatasetTreeModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) {
        if (const QString* c = captions_.find(section)) return *c;
        const int f = fieldOfColumn(section);
        return f < 0 ? QVariant() : QVariant(fieldLabel(ds_.fields[static_cast<size_t>(f)]));
    }
    return QAbstractItemModel::headerData(section, o, role);
}

bool DatasetTreeModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    if (!captions_.set(section, columnCount(), o, value, role)) return false;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
}

Qt::ItemFlags DatasetTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (isLeafRow(datasetRow(index))) fl |= Qt::ItemNeverHasChildren;
    return fl;
}

}  // namespace vx::dataui
