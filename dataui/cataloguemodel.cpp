#include "dataui/cataloguemodel.h"

#include <QApplication>
#include <QStyle>
#include <QtDebug>

#include "dataui/qtvalue.h"

namespace vx::dataui {

using data::DsEvent;
using data::FieldKind;

namespace {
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
    build();
    catSub_ = cat_.subscribe([this](DsEvent e, int row) { onCatalogueEvent(e, row); });
    docSub_ = doc_.subscribe([this](DsEvent e, int row) { onDocumentEvent(e, row); });
}

CatalogueDocumentModel::~CatalogueDocumentModel() = default;

void CatalogueDocumentModel::setColumns(const QStringList& names) {
    explicitCols_ = names;
    rebuild();
}

int CatalogueDocumentModel::fieldOfColumn(int column) const {
    return column >= 0 && column < static_cast<int>(cols_.size()) ? cols_[static_cast<size_t>(column)] : -1;
}

void CatalogueDocumentModel::rebuild() {
    announcing_ = true;
    beginResetModel();
    build();
    endResetModel();
    announcing_ = false;
}

void CatalogueDocumentModel::build() {
    cols_.clear();
    if (!explicitCols_.isEmpty()) {
        for (const QString& n : explicitCols_)
            if (int f = doc_.fieldIndex(stdstr(n)); f >= 0) cols_.push_back(f);
    } else {
        for (size_t f = 0; f < doc_.fields.size(); ++f)
            if (doc_.fields[f].visible) cols_.push_back(static_cast<int>(f));
    }
    if (cols_.empty()) cols_.push_back(-1);  // the catalogue names still need a column
    catByKey_.clear();
    children_.clear();
    places_.clear();
    docRows_ = 0;
    catRows_ = 0;
    pending_ = {};
    if (!cat_.active()) return;
    const int kf = cat_.fieldIndex(catKey_);
    if (kf < 0) {
        qWarning() << "catalogues" << qstr(cat_.name) << ": no field" << qstr(catKey_);
        return;
    }
    if (!cat_.allFetched()) {
        // A short list; the documents are what is read on demand.
        building_ = true;
        try {
            cat_.fetchAllRows();
        } catch (const db::Error& e) {
            qWarning() << "catalogues" << qstr(cat_.name) << ":" << e.what();
        }
        building_ = false;
    }
    catRows_ = cat_.rowCount();
    children_.resize(static_cast<size_t>(catRows_));
    for (int r = 0; r < catRows_; ++r) catByKey_.emplace(keyOf(cat_.value(r, kf)), r);
    if (doc_.active()) placeDocuments(0);
}

int CatalogueDocumentModel::catalogueOf(int docRow) const {
    const int lf = doc_.fieldIndex(docLink_);
    if (lf < 0) return -1;
    const db::Value v = keyOf(doc_.value(docRow, lf));
    if (db::isNull(v)) return -1;
    auto it = catByKey_.find(v);
    return it == catByKey_.end() ? -1 : it->second;
}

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
    docRows_ = n;
}

int CatalogueDocumentModel::docRowAt(int c, int pos) const {
    if (c < 0 || c >= static_cast<int>(children_.size())) return -1;
    const auto& list = children_[static_cast<size_t>(c)];
    if (pos < 0 || pos >= static_cast<int>(list.size())) return -1;
    const int r = pending_.map(list[static_cast<size_t>(pos)]);
    return r >= 0 && r < doc_.rowCount() ? r : -1;
}

void CatalogueDocumentModel::onCatalogueEvent(DsEvent e, int row) {
    if (building_) return;
    switch (e) {
    case DsEvent::RowChanged: {
        const int kf = cat_.fieldIndex(catKey_);
        if (row >= 0 && row < catRows_ && kf >= 0 && catByKey_.count(keyOf(cat_.value(row, kf))) &&
            catByKey_.at(keyOf(cat_.value(row, kf))) == row) {
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
            break;
        }
        rebuild();
        break;
    }
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    default: rebuild(); break;
    }
}

void CatalogueDocumentModel::onDocumentEvent(DsEvent e, int row) {
    switch (e) {
    case DsEvent::RowsFetched: {
        if (row != docRows_ || !cat_.active()) {
            rebuild();
            break;
        }
        const int n = doc_.rowCount();
        // Views may ask for more while rows are announced; not now.
        announcing_ = true;
        std::map<int, std::vector<int>> groups;
        for (int r = row; r < n; ++r) groups[catalogueOf(r)].push_back(r);
        places_.resize(static_cast<size_t>(n));
        for (int r = row; r < n; ++r) places_[static_cast<size_t>(r)] = {};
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
        docRows_ = n;
        announcing_ = false;
        break;
    }
    case DsEvent::RowRemoved: {
        if (row < 0 || row >= docRows_ || docRows_ - 1 != doc_.rowCount()) {
            rebuild();
            break;
        }
        const Place p = places_[static_cast<size_t>(row)];
        pending_ = {row, -1};
        if (p.catalogue >= 0) beginRemoveRows(index(p.catalogue, 0), p.pos, p.pos);
        if (p.catalogue >= 0) {
            auto& list = children_[static_cast<size_t>(p.catalogue)];
            list.erase(list.begin() + p.pos);
            for (size_t i = static_cast<size_t>(p.pos); i < list.size(); ++i) --places_[static_cast<size_t>(list[i])].pos;
        }
        for (auto& list : children_)
            for (int& r : list)
                if (r > row) --r;
        places_.erase(places_.begin() + row);
        --docRows_;
        pending_ = {};
        if (p.catalogue >= 0) endRemoveRows();
        break;
    }
    case DsEvent::RowChanged: {
        if (row >= 0 && row < docRows_ && row < doc_.rowCount() &&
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
    case DsEvent::CurrentChanged:
    case DsEvent::StateChanged: break;
    default: rebuild(); break;
    }
}

QModelIndex CatalogueDocumentModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) return row < catRows_ ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (!isCatalogue(parent) || parent.column() != 0) return {};
    const int c = parent.row();
    if (c >= static_cast<int>(children_.size()) || row >= static_cast<int>(children_[static_cast<size_t>(c)].size()))
        return {};
    return createIndex(row, column, quintptr(c + 1));
}

QModelIndex CatalogueDocumentModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId()) - 1, 0, quintptr(0));
}

int CatalogueDocumentModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return catRows_;
    if (!isCatalogue(parent) || parent.column() != 0 || parent.row() >= static_cast<int>(children_.size())) return 0;
    return static_cast<int>(children_[static_cast<size_t>(parent.row())].size());
}

int CatalogueDocumentModel::columnCount(const QModelIndex&) const { return static_cast<int>(cols_.size()); }

bool CatalogueDocumentModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return catRows_ > 0;
    if (!isCatalogue(parent) || parent.column() != 0) return false;
    return rowCount(parent) > 0 || canFetchMore(parent);
}

bool CatalogueDocumentModel::canFetchMore(const QModelIndex& parent) const {
    return !announcing_ && isCatalogue(parent) && parent.column() == 0 && doc_.active() && !doc_.allFetched();
}

void CatalogueDocumentModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent)) return;
    try {
        doc_.fetchMore(doc_.fetchPacket > 0 ? doc_.fetchPacket : 100);
    } catch (const db::Error& e) {
        Q_EMIT operationFailed(qstr(e.what()));
    }
}

data::Dataset* CatalogueDocumentModel::datasetAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    return isCatalogue(index) ? &cat_ : &doc_;
}

int CatalogueDocumentModel::datasetRow(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return -1;
    if (isCatalogue(index)) return index.row() < cat_.rowCount() ? index.row() : -1;
    return docRowAt(static_cast<int>(index.internalId()) - 1, index.row());
}

QModelIndex CatalogueDocumentModel::indexOfRow(const data::Dataset& ds, int row) const {
    if (&ds == &cat_) return row >= 0 && row < catRows_ ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (&ds != &doc_ || row < 0 || row >= static_cast<int>(places_.size())) return {};
    const Place p = places_[static_cast<size_t>(row)];
    return p.catalogue < 0 ? QModelIndex() : createIndex(p.pos, 0, quintptr(p.catalogue + 1));
}

QVariant CatalogueDocumentModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this) return {};
    try {
        if (isCatalogue(index)) {
            if (index.column() != 0 || index.row() >= cat_.rowCount()) return {};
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
        switch (role) {
        case Qt::DisplayRole: return qstr(doc_.text(r, f));
        case Qt::EditRole: return toVariant(doc_.value(r, f));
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
        if (const QString* c = captions_.find(section)) return *c;
        const int f = fieldOfColumn(section);
        if (f >= 0) return fieldLabel(doc_.fields[static_cast<size_t>(f)]);
        const int tf = cat_.fieldIndex(catText_);
        return section == 0 && tf >= 0 ? QVariant(fieldLabel(cat_.fields[static_cast<size_t>(tf)])) : QVariant();
    }
    return QAbstractItemModel::headerData(section, o, role);
}

bool CatalogueDocumentModel::setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role) {
    if (!captions_.set(section, columnCount(), o, value, role)) return false;
    Q_EMIT headerDataChanged(o, section, section);
    return true;
}

Qt::ItemFlags CatalogueDocumentModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (!isCatalogue(index)) fl |= Qt::ItemNeverHasChildren;
    return fl;
}

}  // namespace vx::dataui
