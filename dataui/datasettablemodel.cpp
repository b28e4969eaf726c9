#include "dataui/datasettablemodel.h"

#include <QtDebug>

#include "core/uiservice.h"
#include "data/fb/sqlparams.h"
#include "dataui/qtvalue.h"

namespace vx::dataui {

using data::DataState;
using data::DsEvent;
using data::FieldKind;

DatasetTableModel::DatasetTableModel(data::Dataset& ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds) {
    rebuildColumns();
    rows_ = ds_.active() ? ds_.rowCount() : 0;
    sub_ = ds_.subscribe([this](DsEvent e, int row) { onEvent(e, row); });
}

DatasetTableModel::~DatasetTableModel() = default;

void DatasetTableModel::setIncludeHidden(bool include) {
    includeHidden_ = include;
    resync();
}

void DatasetTableModel::setColumns(const QStringList& names) {
    explicitCols_ = names;
    resync();
}

void DatasetTableModel::rebuildColumns() {
    cols_.clear();
    if (!explicitCols_.isEmpty()) {
        for (const QString& n : explicitCols_)
            if (int f = ds_.fieldIndex(stdstr(n)); f >= 0) cols_.push_back(f);
        return;
    }
    for (size_t f = 0; f < ds_.fields.size(); ++f)
        if (ds_.fields[f].visible || includeHidden_) cols_.push_back(static_cast<int>(f));
}

int DatasetTableModel::fieldOfColumn(int column) const {
    return column >= 0 && column < static_cast<int>(cols_.size()) ? cols_[static_cast<size_t>(column)] : -1;
}

int DatasetTableModel::columnOfField(const QString& name) const {
    const int f = ds_.fieldIndex(stdstr(name));
    for (size_t c = 0; c < cols_.size(); ++c)
        if (cols_[c] == f) return static_cast<int>(c);
    return -1;
}

void DatasetTableModel::setFieldReadOnly(const QString& name, bool readOnly) {
    // Kept by name: fields of a dataset defined by its statement appear only at open.
    const std::string n = db::asciiUpper(stdstr(name));
    if (readOnly)
        readOnlyFields_.insert(n);
    else
        readOnlyFields_.erase(n);
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(cols_.size());
}

int DatasetTableModel::datasetRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    const int r = pending_.map(index.row());
    return r >= 0 && r < ds_.rowCount() ? r : -1;
}

QModelIndex DatasetTableModel::indexOfRow(const data::Dataset& ds, int row) const {
    if (&ds != &ds_ || row < 0 || row >= rows_ || cols_.empty()) return {};
    return index(row, 0);
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    const int f = fieldOfColumn(index.column());
    const int r = datasetRow(index);
    if (f < 0 || r < 0) return {};
    const data::FieldDef& fd = ds_.fields[static_cast<size_t>(f)];
    try {
        switch (role) {
        case Qt::DisplayRole: return qstr(ds_.text(r, f));
        case Qt::EditRole: return toVariant(ds_.value(r, f));
        case Qt::TextAlignmentRole:
            if (fd.kind == FieldKind::Integer || fd.kind == FieldKind::Float)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return {};
        default: return {};
        }
    } catch (const db::Error& e) {
        // A blob that cannot be read: the cell stays blank, the text is kept.
        const_cast<DatasetTableModel*>(this)->lastError_ = qstr(e.what());
        qWarning() << "dataset" << qstr(ds_.name) << "row" << r << qstr(fd.name) << ":" << e.what();
        return {};
    }
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) {
        if (const QString* c = captions_.find(section)) return *c;
        const int f = fieldOfColumn(section);
        return f < 0 ? QVariant() : QVariant(fieldLabel(ds_.fields[static_cast<size_t>(f)]));
    }
    return QAbstractTableModel::headerData(section, o, role);
}

bool DatasetTableModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    if (!captions_.set(section, columnCount(), o, value, role)) return false;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int f = fieldOfColumn(index.column());
    if (editable_ && f >= 0) {
        const data::FieldDef& fd = ds_.fields[static_cast<size_t>(f)];
        if (!fd.readOnly && fd.kind != FieldKind::Blob && !readOnlyFields_.count(db::asciiUpper(fd.name))) fl |= Qt::ItemIsEditable;
    }
    return fl;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int f = fieldOfColumn(index.column());
    const int r = datasetRow(index);
    if (f < 0 || r < 0) return false;
    const std::string name = ds_.fields[static_cast<size_t>(f)].name;
    bool touched = false;  // the row's edit buffer holds our value
    bool startedEdit = false;
    db::Value old;
    try {
        const db::Value nv = fromVariant(value, ds_.fields[static_cast<size_t>(f)]);
        if (ds_.currentRow() != r && !ds_.setCurrentRow(r)) return false;
        startedEdit = ds_.state() == DataState::Browse;
        old = ds_.value(r, f);
        touched = true;
        ds_.setValue(name, nv);
        ds_.post();
        lastError_.clear();
        return true;
    } catch (const db::Error& e) {
        if (touched && (ds_.state() == DataState::Edit || ds_.state() == DataState::Insert)) {
            // Back to what is stored; changes made elsewhere before this edit stay.
            if (startedEdit)
                ds_.cancel();
            else
                ds_.setValue(name, old);
        }
        fail(e.what());
        return false;
    }
}

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
    return !announcing_ && !parent.isValid() && ds_.active() && !ds_.allFetched();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || announcing_) return;
    try {
        ds_.fetchMore(ds_.fetchPacket > 0 ? ds_.fetchPacket : 100);
    } catch (const db::Error& e) {
        fail(e.what());
    }
}

void DatasetTableModel::sort(int column, Qt::SortOrder order) {
    const int f = fieldOfColumn(column);
    if (f < 0 || !ds_.active()) return;
    try {
        ds_.sort(ds_.fields[static_cast<size_t>(f)].name, order == Qt::AscendingOrder);
        lastError_.clear();
    } catch (const db::Error& e) {
        fail(e.what());
    }
}

void DatasetTableModel::fail(const std::string& message) {
    lastError_ = qstr(message);
    Q_EMIT operationFailed(lastError_);
}

void DatasetTableModel::resync() {
    announcing_ = true;
    beginResetModel();
    rebuildColumns();
    rows_ = ds_.active() ? ds_.rowCount() : 0;
    endResetModel();
    announcing_ = false;
}

void DatasetTableModel::onEvent(DsEvent e, int row) {
    switch (e) {
    case DsEvent::Opened:
    case DsEvent::Closed: resync(); break;
    case DsEvent::RowsFetched: {
        // The new rows are those from `row` on; other changes may still be
        // unannounced (a delete fetches before it reports the removed row).
        const int k = ds_.rowCount() - row;
        if (row < 0 || k <= 0) break;
        announcing_ = true;  // views may ask for more while rows are announced; not now
        beginInsertRows({}, rows_, rows_ + k - 1);
        rows_ += k;
        endInsertRows();
        announcing_ = false;
        break;
    }
    case DsEvent::RowInserted:
        if (row < 0 || row > rows_) {
            resync();
            break;
        }
        pending_ = {row, +1};
        beginInsertRows({}, row, row);
        pending_ = {};
        ++rows_;
        endInsertRows();
        break;
    case DsEvent::RowRemoved:
        if (row < 0 || row >= rows_) {
            resync();
            break;
        }
        pending_ = {row, -1};
        beginRemoveRows({}, row, row);
        pending_ = {};
        --rows_;
        endRemoveRows();
        break;
    case DsEvent::RowChanged:
        if (row >= 0 && row < rows_ && !cols_.empty())
            Q_EMIT dataChanged(index(row, 0), index(row, static_cast<int>(cols_.size()) - 1));
        break;
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    }
}

void reportFailuresThroughUi(DatasetTableModel* model) {
    QObject::connect(model, &DatasetTableModel::operationFailed, model, [](const QString& message) {
        vx::ui().messageBox(stdstr(message), "Ошибка", MsgIcon::Error, MsgButtons::Ok);
    });
}

}  // namespace vx::dataui
