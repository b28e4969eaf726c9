/*
 * Presents one dataset as a flat Qt table, one model row per dataset row and one column per field
 * chosen by cols_. Dataset notifications arrive in onEvent, which pairs each announcement with the
 * matching begin call and each report with its end call, with change_ keeping a single change open
 * at a time. Edits go through setData, which moves the dataset to the row, sets the value and
 * posts, undoing its value when that fails. Errors are kept in lastError_ and sent out as
 * operationFailed. Once the dataset is destroyed, gone_ makes the model show no rows, columns or
 * headers.
 */
#include "dataui/datasettablemodel.h"

#include <QtDebug>

#include "core/uiservice.h"
#include "core/lang.h"
#include "data/fb/sqlparams.h"
#include "dataui/qtvalue.h"
#include "dataui/report.h"

namespace vx::dataui {

using data::DataState;
using data::DsEvent;
using data::FieldKind;

// Columns are built before subscribing, so the first event already finds a column map to rebuild
// or clear.
DatasetTableModel::DatasetTableModel(data::Dataset& ds, QObject* parent) : QAbstractTableModel(parent), ds_(ds) {
    cols_.rebuild(ds_);
    sub_ = ds_.subscribe([this](DsEvent e, int row) { onEvent(e, row); });
}

DatasetTableModel::~DatasetTableModel() = default;

void DatasetTableModel::setIncludeHidden(bool include) {
    // The column set changes, so views get a full reset rather than a per-column update.
    cols_.setIncludeHidden(include);
    resync();
}

void DatasetTableModel::setColumns(const QStringList& names) {
    cols_.setNames(names);
    resync();
}

int DatasetTableModel::fieldOfColumn(int column) const { return cols_.field(column); }

int DatasetTableModel::columnOfField(const QString& name) const {
    // After the dataset is destroyed its fields are not looked up at all.
    return gone_ ? -1 : cols_.column(ds_.fieldIndex(stdstr(name)));
}

void DatasetTableModel::setFieldReadOnly(const QString& name, bool readOnly) {
    // Kept by name: fields of a dataset defined by its statement appear only at open.
    const std::string n = db::asciiUpper(stdstr(name));
    if (readOnly) readOnlyFields_.insert(n);
    else readOnlyFields_.erase(n);
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || gone_ ? 0 : ds_.rowCount();
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_.count(); }

int DatasetTableModel::datasetRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || gone_) return -1;
    // A view can still hold an index past the dataset's current end; such rows map to -1.
    return index.row() < ds_.rowCount() ? index.row() : -1;
}

QModelIndex DatasetTableModel::indexOfRow(const data::Dataset& ds, int row) const {
    // With no columns there is no cell to point at, so the row has no index.
    if (&ds != &ds_ || gone_ || row < 0 || row >= ds_.rowCount() || cols_.count() == 0) return {};
    return index(row, 0);
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    const int f = fieldOfColumn(index.column());
    const int r = datasetRow(index);
    if (f < 0 || r < 0) return {};
    const data::FieldDef& fd = ds_.fields[static_cast<size_t>(f)];
    try {
        switch (role) {
        case Qt::DisplayRole: {
            std::string text = ds_.text(r, f);
            // A blank cell borrows the text of another field of the same row: with NAME mapped to
            // SHORT_NAME, an empty NAME shows that row's SHORT_NAME. The key is matched
            // upper-cased; a fallback field the dataset lacks leaves the cell blank.
            if (text.empty() && !fallback_.empty()) {
                if (auto it = fallback_.find(db::asciiUpper(fd.name)); it != fallback_.end())
                    if (const int g = ds_.fieldIndex(it->second); g >= 0) text = ds_.text(r, g);
            }
            return qstr(text);
        }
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

void DatasetTableModel::setDisplayFallback(const QString& field, const QString& fallbackField) {
    // Only the key is upper-cased; the fallback name is resolved through fieldIndex each time a
    // cell is drawn.
    fallback_[db::asciiUpper(field.toStdString())] = fallbackField.toStdString();
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return gone_ ? QVariant() : cols_.header(ds_, section);
    return QAbstractTableModel::headerData(section, o, role);
}

bool DatasetTableModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // A false return means cols_ did not take the caption, and no header signal is sent.
    if (!cols_.setCaption(section, o, value, role)) return false;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int f = fieldOfColumn(index.column());
    if (editable_ && f >= 0) {
        const data::FieldDef& fd = ds_.fields[static_cast<size_t>(f)];
        // A cell is editable only when the model allows edits, the field is not read-only in the
        // dataset or by name here, and it is not a blob.
        if (!fd.readOnly && fd.kind != FieldKind::Blob && !readOnlyFields_.count(db::asciiUpper(fd.name)))
            fl |= Qt::ItemIsEditable;
    }
    return fl;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Goes through flags() so that setData follows the same editability rule the views see.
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
        // Changing the current row can post the pending changes of another row; if it refuses,
        // nothing of this edit has been touched yet.
        if (ds_.currentRow() != r && !ds_.setCurrentRow(r)) return false;
        // In Browse, setValue opens the edit, so a failure can cancel the whole edit; otherwise
        // the row already held other pending changes and only this field is put back to old.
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
            if (startedEdit) ds_.cancel();
            else ds_.setValue(name, old);
        }
        fail(e.what());
        return false;
    }
}

bool DatasetTableModel::canFetchMore(const QModelIndex& parent) const {
    // Views ask while a change is being announced to them; the dataset reads on after it.
    return change_ == Change::None && !gone_ && !parent.isValid() && ds_.active() && !ds_.allFetched();
}

void DatasetTableModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    try {
        // A fetchPacket of zero or less reads 100 rows per request.
        ds_.fetchMore(ds_.fetchPacket > 0 ? ds_.fetchPacket : 100);
    } catch (const db::Error& e) { fail(e.what()); }
}

void DatasetTableModel::sort(int column, Qt::SortOrder order) {
    const int f = fieldOfColumn(column);
    if (f < 0 || gone_ || !ds_.active()) return;
    try {
        // The dataset sorts by the field's name, ascending when the order is AscendingOrder.
        ds_.sort(ds_.fields[static_cast<size_t>(f)].name, order == Qt::AscendingOrder);
        lastError_.clear();
    } catch (const db::Error& e) { fail(e.what()); }
}

void DatasetTableModel::fail(const std::string& message) {
    lastError_ = qstr(message);
    Q_EMIT operationFailed(lastError_);
}

void DatasetTableModel::resync() {
    // While change_ is Reset, onEvent ignores the dataset's own announcements and canFetchMore
    // answers false, so no row change opens inside this reset.
    change_ = Change::Reset;
    beginResetModel();
    if (gone_) cols_.clear();
    else cols_.rebuild(ds_);
    endResetModel();
    change_ = Change::None;
}

void DatasetTableModel::onEvent(DsEvent e, int row) {
    // Each announcement starts the matching begin call, its report ends it. A
    // fetch inside a reset needs nothing of its own: the reset ends with every row.
    switch (e) {
    case DsEvent::AboutToReset:
        // An announcement arriving while another change is open is dropped; that change's end
        // covers it.
        if (change_ != Change::None) break;
        change_ = Change::Reset;
        beginResetModel();
        break;
    case DsEvent::Opened:
    case DsEvent::Closed:
        // A reset begun by AboutToReset is ended here with fresh columns; an open or close with no
        // announcement gets a whole reset of its own.
        if (change_ == Change::Reset) {
            cols_.rebuild(ds_);
            endResetModel();
            change_ = Change::None;
        } else if (change_ == Change::None) {
            resync();
        }
        break;
    case DsEvent::RowsAboutToBeFetched:
        // row is the last row to be fetched: with 100 rows and row 149, rows 100 to 149 are
        // announced; a row below the count announces nothing.
        if (change_ != Change::None || row < ds_.rowCount()) break;
        change_ = Change::Insert;
        beginInsertRows({}, ds_.rowCount(), row);
        break;
    case DsEvent::RowAboutToBeInserted:
        if (change_ != Change::None) break;
        change_ = Change::Insert;
        beginInsertRows({}, row, row);
        break;
    case DsEvent::RowsAboutToBeInserted:
        if (change_ != Change::None || ds_.insertingCount() <= 0) break;
        change_ = Change::Insert;
        // The inserted block starts at row and spans insertingCount rows: row 5 with a count of 3
        // announces rows 5 to 7.
        beginInsertRows({}, row, row + ds_.insertingCount() - 1);
        break;
    case DsEvent::RowsFetched:
    case DsEvent::RowInserted:
    case DsEvent::RowsInserted:
        if (change_ != Change::Insert) break;
        endInsertRows();
        change_ = Change::None;
        break;
    case DsEvent::RowAboutToBeRemoved:
        if (change_ != Change::None) break;
        change_ = Change::Remove;
        beginRemoveRows({}, row, row);
        break;
    case DsEvent::RowRemoved:
        if (change_ != Change::Remove) break;
        endRemoveRows();
        change_ = Change::None;
        break;
    case DsEvent::RowChanged:
        // Changes to a row during an open insert, remove or reset are not sent; the end of that
        // change refreshes the views.
        if (change_ == Change::None && row >= 0 && row < ds_.rowCount() && cols_.count() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, cols_.count() - 1));
        break;
    case DsEvent::Destroyed:
        // The views show nothing rather than rows of a dataset that is gone.
        if (change_ == Change::Insert || change_ == Change::Remove) break;  // never inside a change
        // A reset already open is reused and ended here; only with no open change is a new one
        // begun.
        if (change_ == Change::None) beginResetModel();
        gone_ = true;
        cols_.clear();
        endResetModel();
        change_ = Change::None;
        break;
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    }
}

void reportFailuresThroughUi(DatasetTableModel* model) {
    // The model is the connection's context, so reports stop when the model is destroyed.
    QObject::connect(model, &DatasetTableModel::operationFailed, model,
                     [](const QString& message) { reportError(nullptr, stdstr(message)); });
}

}  // namespace vx::dataui
