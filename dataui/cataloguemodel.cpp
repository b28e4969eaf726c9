/*
 * Shows two datasets as a two-level tree. Top rows are the catalogue dataset's rows, and each
 * one's children are the document rows whose link field matches its key. children_ holds, for each
 * catalogue, its document rows in display order; places_ holds, for each document row, its
 * catalogue and position, and the two are kept as inverses. Dataset events drive the tree: a
 * catalogue change regroups everything, and document fetches, inserts and removals become matching
 * begin/end calls where possible or a reset otherwise. change_ records the change in progress, so
 * nested events, sorting and fetches wait for its end.
 */
#include "dataui/cataloguemodel.h"

#include <QApplication>
#include <QStyle>
#include <QtDebug>
#include <algorithm>

#include "dataui/qtvalue.h"

namespace vx::dataui {

using data::DsEvent;
using data::FieldKind;

namespace {
// Without a widget application there is no style, so an empty icon is returned; this lets the
// model run under QCoreApplication.
QIcon standardIcon(QStyle::StandardPixmap p) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    return QApplication::style()->standardIcon(p);
}
}  // namespace

CatalogueDocumentModel::CatalogueDocumentModel(data::Dataset& catalogues, data::Dataset& documents, QObject* parent,
                                               const QString& catalogueKey, const QString& catalogueText,
                                               const QString& documentLink)
    : QAbstractItemModel(parent),
      cat_(catalogues),
      doc_(documents),
      catKey_(stdstr(catalogueKey)),
      catText_(stdstr(catalogueText)),
      docLink_(stdstr(documentLink)) {
    cols_.setKeepOne(true);  // the catalogue names still need a column
    build();
    // Subscribing after the first build means every event meets a built state.
    catSub_ = cat_.subscribe([this](DsEvent e, int row) { onCatalogueEvent(e, row); });
    docSub_ = doc_.subscribe([this](DsEvent e, int row) { onDocumentEvent(e, row); });
}

CatalogueDocumentModel::~CatalogueDocumentModel() = default;

void CatalogueDocumentModel::setColumns(const QStringList& names) {
    cols_.setNames(names);
    rebuild();
}

int CatalogueDocumentModel::fieldOfColumn(int column) const { return cols_.field(column); }

// A second announcement inside a reset does nothing, so beginResetModel and endResetModel stay
// paired.
void CatalogueDocumentModel::beginReset() {
    if (change_ == Change::Reset) return;
    change_ = Change::Reset;
    beginResetModel();
}

// The structure is rebuilt before endResetModel, so views query the new tree.
void CatalogueDocumentModel::endReset() {
    build();
    endResetModel();
    change_ = Change::None;
}

void CatalogueDocumentModel::rebuild() {
    beginReset();
    endReset();
}

void CatalogueDocumentModel::build() {
    catByKey_.clear();
    children_.clear();
    places_.clear();
    removing_ = false;
    // Once a dataset is destroyed, the columns are cleared and the tree stays empty.
    if (gone_) {
        cols_.clear();
        return;
    }
    cols_.rebuild(doc_);
    if (!cat_.active()) return;
    const int kf = cat_.fieldIndex(catKey_);
    if (kf < 0) {
        qWarning() << "catalogues" << qstr(cat_.name) << ": no field" << qstr(catKey_);
        return;
    }
    if (!cat_.allFetched()) {
        // A short list; the documents are what is read on demand. Asked for
        // while a dataset reports a change, the rows come right after it.
        building_ = true;
        try {
            cat_.fetchAllRows();
        } catch (const db::Error& e) { qWarning() << "catalogues" << qstr(cat_.name) << ":" << e.what(); }
        building_ = false;
    }
    const int n = cat_.rowCount();
    children_.resize(static_cast<size_t>(n));
    // Keys go through keyOf, so 5 and 5.0 are one key; emplace keeps the first row of a repeated
    // key.
    for (int r = 0; r < n; ++r) catByKey_.emplace(keyOf(cat_.value(r, kf)), r);
    if (doc_.active()) placeDocuments(0);
    sortChildren();
}

void CatalogueDocumentModel::sortChildren() {
    // With no sort column, or a column that is not a field, the order stays as placed: ascending
    // dataset rows.
    const int f = sortColumn_ >= 0 ? fieldOfColumn(sortColumn_) : -1;
    if (f < 0 || gone_) return;
    const bool text = doc_.fields[static_cast<size_t>(f)].kind == FieldKind::String;
    for (auto& list : children_) {
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
            const int c = text ? QString::localeAwareCompare(qstr(doc_.text(a, f)), qstr(doc_.text(b, f)))
                               : db::compareValues(doc_.value(a, f), doc_.value(b, f));
            // Equal values in the list's own order, not in the one an earlier sort left.
            if (c == 0) return a < b;
            // The comparison returns a < b for ties in both directions, so equal values always
            // keep ascending row order.
            return sortOrder_ == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        // Positions are refreshed so that places_ stays the inverse of the reordered lists.
        for (size_t i = 0; i < list.size(); ++i) places_[static_cast<size_t>(list[i])].pos = static_cast<int>(i);
    }
}

void CatalogueDocumentModel::sort(int column, Qt::SortOrder order) {
    // Sorting is refused during a change. Every row is fetched first because new rows would break
    // a custom order; with sortColumn_ set, their report rebuilds the tree.
    if (change_ != Change::None || gone_) return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (column >= 0 && doc_.active() && !doc_.allFetched()) {
        try {
            doc_.fetchAllRows();  // placed at its report
        } catch (const db::Error& e) { Q_EMIT operationFailed(qstr(e.what())); }
    }
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes are saved as (dataset, row) pairs and found again through indexOfRow
    // after the reorder, so selections follow their records; siblingAtColumn keeps each index's
    // column.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<data::Dataset*, int>> rows;
    rows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before) rows.emplace_back(datasetAt(i), datasetRow(i));
    // A negative column restores dataset order by sorting the row numbers.
    if (column < 0) {
        for (auto& list : children_) std::sort(list.begin(), list.end());
        for (auto& list : children_)
            for (size_t i = 0; i < list.size(); ++i) places_[static_cast<size_t>(list[i])].pos = static_cast<int>(i);
    } else {
        sortChildren();
    }
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k) {
        const QModelIndex i = rows[static_cast<size_t>(k)].first
                                  ? indexOfRow(*rows[static_cast<size_t>(k)].first, rows[static_cast<size_t>(k)].second)
                                  : QModelIndex();
        after << (i.isValid() ? i.siblingAtColumn(before[k].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

// Returns -1 when the link field is missing, the link is null or no catalogue has that key; such
// documents are placed nowhere and not shown.
int CatalogueDocumentModel::catalogueOf(int docRow) const {
    const int lf = doc_.fieldIndex(docLink_);
    if (lf < 0) return -1;
    const db::Value v = keyOf(doc_.value(docRow, lf));
    if (db::isNull(v)) return -1;
    auto it = catByKey_.find(v);
    return it == catByKey_.end() ? -1 : it->second;
}

// Appends each row from 'from' to the end of its catalogue's list, so it expects the lists to hold
// no rows at or after 'from'.
void CatalogueDocumentModel::placeDocuments(int from) {
    const int n = doc_.rowCount();
    places_.resize(static_cast<size_t>(n));
    for (int r = from; r < n; ++r) {
        const int c = catalogueOf(r);
        Place p;
        if (c >= 0) {
            p = {c, static_cast<int>(children_[static_cast<size_t>(c)].size())};
            children_[static_cast<size_t>(c)].push_back(r);
        }
        places_[static_cast<size_t>(r)] = p;
    }
}

void CatalogueDocumentModel::placeNew(int from) {
    // Rows appended after every placed row: no placed row changes its number,
    // so each catalogue takes its new rows as an insert at its end.
    const int n = doc_.rowCount();
    // Example: rows 10 to 12 are fetched, rows 10 and 12 link to catalogue 2, which has 4
    // children, and row 11 has no catalogue. This gives one beginInsertRows(catalogue 2, 4, 5),
    // and row 11's entry stays as resize made it.
    std::map<int, std::vector<int>> groups;
    for (int r = from; r < n; ++r) groups[catalogueOf(r)].push_back(r);
    places_.resize(static_cast<size_t>(n));
    change_ = Change::Insert;  // views may ask for more while rows are announced; not now
    for (auto& [c, rows] : groups) {
        if (c < 0) continue;
        auto& list = children_[static_cast<size_t>(c)];
        const int at = static_cast<int>(list.size());
        beginInsertRows(index(c, 0), at, at + static_cast<int>(rows.size()) - 1);
        for (int r : rows) {
            places_[static_cast<size_t>(r)] = {c, static_cast<int>(list.size())};
            list.push_back(r);
        }
        endInsertRows();
    }
    change_ = Change::None;
}

void CatalogueDocumentModel::placeBetween(int from, int count) {
    // Rows after them are renumbered first, so that what views see stays
    // consistent; then each catalogue takes its new rows, in list order.
    for (auto& list : children_)
        for (int& r : list)
            if (r >= from) r += count;
    // Example: with from 5 and count 2, old rows 5 and up become 7 and up, and two empty places
    // are opened at 5.
    places_.insert(places_.begin() + from, static_cast<size_t>(count), Place{});
    std::map<int, std::vector<int>> groups;
    for (int r = from; r < from + count; ++r) groups[catalogueOf(r)].push_back(r);
    change_ = Change::Insert;
    for (auto& [c, rows] : groups) {
        if (c < 0) continue;
        auto& list = children_[static_cast<size_t>(c)];
        // The lists are in ascending row order here (callers require no own sort). No existing row
        // lies in [from, from+count), so all of a catalogue's new rows go together at the position
        // of the first one.
        const int at = static_cast<int>(std::lower_bound(list.begin(), list.end(), rows.front()) - list.begin());
        beginInsertRows(index(c, 0), at, at + static_cast<int>(rows.size()) - 1);
        list.insert(list.begin() + at, rows.begin(), rows.end());
        // Every position from 'at' onwards has shifted, so those places are rewritten.
        for (size_t i = static_cast<size_t>(at); i < list.size(); ++i)
            places_[static_cast<size_t>(list[i])] = {c, static_cast<int>(i)};
        endInsertRows();
    }
    change_ = Change::None;
}

void CatalogueDocumentModel::readGap(bool fromEnd) {
    // The flag is cleared first, so a later border row can ask again even when this read is
    // skipped.
    gapAsked_ = false;
    if (gone_ || change_ != Change::None || !doc_.active() || doc_.gapAt() < 0) return;
    try {
        const int n = doc_.fetchPacket > 0 ? doc_.fetchPacket : 100;
        if (fromEnd) doc_.fetchBefore(n);
        else doc_.fetchMore(n);
    } catch (const db::Error& e) { Q_EMIT operationFailed(qstr(e.what())); }
}

// Example: removing row 3 at position 1 of the list [1, 3, 6] leaves [1, 5]. Row 6's position
// drops from 2 to 1 and its number to 5, and places_ loses entry 3.
void CatalogueDocumentModel::removePlace(int row) {
    const Place p = places_[static_cast<size_t>(row)];
    if (p.catalogue >= 0) {
        auto& list = children_[static_cast<size_t>(p.catalogue)];
        list.erase(list.begin() + p.pos);
        for (size_t i = static_cast<size_t>(p.pos); i < list.size(); ++i) --places_[static_cast<size_t>(list[i])].pos;
    }
    for (auto& list : children_)
        for (int& r : list)
            if (r > row) --r;
    places_.erase(places_.begin() + row);
}

int CatalogueDocumentModel::docRowAt(int c, int pos) const {
    if (gone_ || c < 0 || c >= static_cast<int>(children_.size())) return -1;
    const auto& list = children_[static_cast<size_t>(c)];
    if (pos < 0 || pos >= static_cast<int>(list.size())) return -1;
    const int r = list[static_cast<size_t>(pos)];
    // A row number beyond the dataset's current count gives -1.
    return r < doc_.rowCount() ? r : -1;
}

void CatalogueDocumentModel::onCatalogueEvent(DsEvent e, int row) {
    if (building_) return;
    switch (e) {
    case DsEvent::RowChanged: {
        if (change_ != Change::None) break;
        const int kf = cat_.fieldIndex(catKey_);
        // If the row's key still maps to this row, only its text changed and it is repainted. A
        // changed key moves documents between catalogues, so everything is regrouped.
        if (row >= 0 && row < static_cast<int>(children_.size()) && kf >= 0 &&
            catByKey_.count(keyOf(cat_.value(row, kf))) && catByKey_.at(keyOf(cat_.value(row, kf))) == row) {
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
            break;
        }
        rebuild();
        break;
    }
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    case DsEvent::Destroyed:
        // gone_ is set between begin and end, so the build inside endReset empties the tree.
        beginReset();
        gone_ = true;
        endReset();
        break;
    default:
        // A short list: any change of its rows regroups everything.
        if (data::isAnnouncement(e)) beginReset();
        else if (change_ == Change::Reset) endReset();
        break;
    }
}

void CatalogueDocumentModel::onDocumentEvent(DsEvent e, int row) {
    switch (e) {
    case DsEvent::AboutToReset: beginReset(); break;
    case DsEvent::Opened:
    case DsEvent::Closed:
        // Ends a reset an announcement started, or rebuilds if none was pending; inside an insert
        // or remove, nothing happens.
        if (change_ == Change::Reset) endReset();
        else if (change_ == Change::None) rebuild();
        break;
    case DsEvent::RowsAboutToBeFetched:
        // Their catalogues are known once they are read; placed at the report.
        break;
    case DsEvent::RowsFetched:
        if (change_ != Change::None) break;  // inside a reset: its end places every row
        // row is the first new row. It is placed in place only if it is exactly the next unplaced
        // row, the catalogues are open and there is no own sort; otherwise the tree is rebuilt.
        if (row != static_cast<int>(places_.size()) || !cat_.active() || sortColumn_ >= 0) rebuild();
        else placeNew(row);
        break;
    case DsEvent::RowsAboutToBeInserted:
        // Rows read into the gap of a list read from both ends: placed at the report.
        break;
    case DsEvent::RowsInserted:
        if (change_ != Change::None) break;
        if (row < 0 || row > static_cast<int>(places_.size()) || !cat_.active() || sortColumn_ >= 0) rebuild();
        else placeBetween(row, doc_.insertingCount());
        break;
    case DsEvent::RowAboutToBeInserted:
        // A new row at the end is placed at the report, like fetched ones; one
        // between others renumbers the rows after it, so the list is rebuilt.
        if (change_ == Change::None && row != static_cast<int>(places_.size())) beginReset();
        break;
    case DsEvent::RowInserted:
        // A reset the announcement began ends here. An end row with catalogues open and no own
        // sort is placed in place, and anything else rebuilds.
        if (change_ == Change::Reset) endReset();
        else if (change_ == Change::None && row == static_cast<int>(places_.size()) && cat_.active() && sortColumn_ < 0)
            placeNew(row);
        else if (change_ == Change::None) rebuild();
        break;
    case DsEvent::RowAboutToBeRemoved: {
        if (change_ != Change::None) break;
        // A row out of range is not in the tree, so removing it begins a reset, which the report
        // ends.
        if (row < 0 || row >= static_cast<int>(places_.size())) {
            beginReset();
            break;
        }
        const Place p = places_[static_cast<size_t>(row)];
        change_ = Change::Remove;
        // A row placed nowhere is not shown, so there is no beginRemoveRows. change_ still becomes
        // Remove, so places_ is fixed at the report.
        removing_ = p.catalogue >= 0;
        if (removing_) beginRemoveRows(index(p.catalogue, 0), p.pos, p.pos);
        break;
    }
    case DsEvent::RowRemoved:
        if (change_ == Change::Reset) {
            endReset();
        } else if (change_ == Change::Remove) {
            // removePlace runs before endRemoveRows, so views see the new structure when the
            // removal ends.
            removePlace(row);
            if (removing_) endRemoveRows();
            removing_ = false;
            change_ = Change::None;
        }
        break;
    case DsEvent::RowChanged: {
        if (change_ != Change::None) break;
        // If the row's catalogue has not changed, its cells are repainted; a changed link moves
        // it, so the tree is rebuilt. A row placed nowhere gets no signal.
        if (row >= 0 && row < static_cast<int>(places_.size()) && row < doc_.rowCount() &&
            catalogueOf(row) == places_[static_cast<size_t>(row)].catalogue) {
            const Place p = places_[static_cast<size_t>(row)];
            if (p.catalogue >= 0)
                Q_EMIT dataChanged(createIndex(p.pos, 0, quintptr(p.catalogue + 1)),
                                   createIndex(p.pos, columnCount() - 1, quintptr(p.catalogue + 1)));
            break;
        }
        rebuild();
        break;
    }
    case DsEvent::Destroyed:
        beginReset();
        gone_ = true;
        endReset();
        break;
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    }
}

// Top rows carry internal id 0, and children of catalogue c carry c+1. Only column 0 of a
// catalogue has children.
QModelIndex CatalogueDocumentModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (!isCatalogue(parent) || parent.column() != 0) return {};
    const int c = parent.row();
    if (c >= static_cast<int>(children_.size()) || row >= static_cast<int>(children_[static_cast<size_t>(c)].size()))
        return {};
    return createIndex(row, column, quintptr(c + 1));
}

QModelIndex CatalogueDocumentModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    // Decodes the catalogue from the internal id: id c+1 means parent row c.
    return createIndex(static_cast<int>(child.internalId()) - 1, 0, quintptr(0));
}

int CatalogueDocumentModel::rowCount(const QModelIndex& parent) const {
    // Catalogue rows are the dataset's; the model regroups whenever they change.
    if (!parent.isValid()) return gone_ ? 0 : std::min(cat_.rowCount(), static_cast<int>(children_.size()));
    if (!isCatalogue(parent) || parent.column() != 0 || parent.row() >= static_cast<int>(children_.size())) return 0;
    return static_cast<int>(children_[static_cast<size_t>(parent.row())].size());
}

int CatalogueDocumentModel::columnCount(const QModelIndex&) const { return cols_.count(); }

bool CatalogueDocumentModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return rowCount() > 0;
    if (!isCatalogue(parent) || parent.column() != 0) return false;
    // A catalogue also reports children when more documents can be read, so views offer to expand
    // it before anything is fetched.
    return rowCount(parent) > 0 || canFetchMore(parent);
}

bool CatalogueDocumentModel::canFetchMore(const QModelIndex& parent) const {
    // With the end read the bottom needs nothing more: the middle is read as its borders come into sight.
    return change_ == Change::None && !gone_ && isCatalogue(parent) && parent.column() == 0 && doc_.active() &&
           !doc_.allFetched() && doc_.gapAt() < 0;
}

void CatalogueDocumentModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    try {
        // An order of our own needs every row.
        if (sortColumn_ >= 0) doc_.fetchAllRows();
        else doc_.fetchMore(doc_.fetchPacket > 0 ? doc_.fetchPacket : 100);
    } catch (const db::Error& e) { Q_EMIT operationFailed(qstr(e.what())); }
}

data::Dataset* CatalogueDocumentModel::datasetAt(const QModelIndex& index) const {
    // Returns null for invalid indexes and for indexes from another model.
    if (!index.isValid() || index.model() != this) return nullptr;
    return isCatalogue(index) ? &cat_ : &doc_;
}

int CatalogueDocumentModel::datasetRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    if (isCatalogue(index)) return index.row() < rowCount() ? index.row() : -1;
    // A document index maps back through its catalogue list; a stale position gives -1.
    return docRowAt(static_cast<int>(index.internalId()) - 1, index.row());
}

QModelIndex CatalogueDocumentModel::indexOfRow(const data::Dataset& ds, int row) const {
    if (gone_) return {};
    // Catalogue rows map to column 0. A document row that is out of range or placed nowhere gives
    // an invalid index.
    if (&ds == &cat_) return row >= 0 && row < rowCount() ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (&ds != &doc_ || row < 0 || row >= static_cast<int>(places_.size())) return {};
    const Place p = places_[static_cast<size_t>(row)];
    return p.catalogue < 0 ? QModelIndex() : createIndex(p.pos, 0, quintptr(p.catalogue + 1));
}

QVariant CatalogueDocumentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    try {
        if (isCatalogue(index)) {
            if (index.column() != 0 || index.row() >= rowCount()) return {};
            if (role == Qt::DecorationRole) return standardIcon(QStyle::SP_DirIcon);
            const int tf = cat_.fieldIndex(catText_);
            if (tf < 0) return {};
            if (role == Qt::DisplayRole) return qstr(cat_.text(index.row(), tf));
            if (role == Qt::EditRole) return toVariant(cat_.value(index.row(), tf));
            return {};
        }
        const int r = datasetRow(index);
        const int f = fieldOfColumn(index.column());
        if (r < 0 || f < 0) return {};
        // A row beside the unread middle is in sight: the middle is read on from that side.
        if (const int gap = doc_.gapAt(); gap >= 0 && (r == gap || r == gap - 1) && !gapAsked_) {
            // Only one read is queued at a time. It is queued because data() is const and is
            // called while views paint, and the dataset must not change during that. The row at
            // the gap index reads backwards with fetchBefore; the row before it reads on with
            // fetchMore.
            gapAsked_ = true;
            QMetaObject::invokeMethod(
                const_cast<CatalogueDocumentModel*>(this),
                [this, fromEnd = r == gap] { const_cast<CatalogueDocumentModel*>(this)->readGap(fromEnd); },
                Qt::QueuedConnection);
        }
        switch (role) {
        case Qt::DisplayRole: return qstr(doc_.text(r, f));
        case Qt::EditRole: return toVariant(doc_.value(r, f));
        // Documents show a file icon in column 0 only.
        case Qt::DecorationRole: return index.column() == 0 ? QVariant(standardIcon(QStyle::SP_FileIcon)) : QVariant();
        case Qt::TextAlignmentRole: {
            const FieldKind k = doc_.fields[static_cast<size_t>(f)].kind;
            if (k == FieldKind::Integer || k == FieldKind::Float)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return {};
        }
        default: return {};
        }
    } catch (const db::Error& e) {
        qWarning() << "document list:" << e.what();
        return {};
    }
}

QVariant CatalogueDocumentModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) {
        if (gone_) return {};
        // Headers come from the column list; column 0 falls back to the label of the catalogue
        // text field.
        if (QVariant h = cols_.header(doc_, section); h.isValid()) return h;
        const int tf = cat_.fieldIndex(catText_);
        return section == 0 && tf >= 0 ? QVariant(fieldLabel(cat_.fields[static_cast<size_t>(tf)])) : QVariant();
    }
    return QAbstractItemModel::headerData(section, o, role);
}

bool CatalogueDocumentModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    // Only a caption the column list accepts is stored and announced.
    if (!cols_.setCaption(section, o, value, role)) return false;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
}

Qt::ItemFlags CatalogueDocumentModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // ItemNeverHasChildren lets views skip asking document rows for children.
    if (!isCatalogue(index)) fl |= Qt::ItemNeverHasChildren;
    return fl;
}

}  // namespace vx::dataui
