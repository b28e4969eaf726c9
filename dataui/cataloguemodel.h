#pragma once
// The main window's document list: catalogues with their documents under them.
#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <map>

#include "data/db/dataset.h"
#include "dataui/fieldcolumns.h"
#include "dataui/qtvalue.h"
#include "dataui/rowmap.h"

namespace vx::dataui {

class CatalogueDocumentModel : public QAbstractItemModel, public DatasetRowMap {
    Q_OBJECT
public:
    // A document belongs to the catalogue whose key equals its link field;
    // documents of no listed catalogue are not shown.
    CatalogueDocumentModel(data::Dataset& catalogues, data::Dataset& documents, QObject* parent = nullptr,
                           const QString& catalogueKey = QStringLiteral("ID"),
                           const QString& catalogueText = QStringLiteral("FOLDER_NAME"),
                           const QString& documentLink = QStringLiteral("ID_FOLDER"));
    ~CatalogueDocumentModel() override;

    // Document columns; default: the documents' visible fields. A catalogue
    // row shows its name in the first column.
    void setColumns(const QStringList& documentFields);
    int fieldOfColumn(int column) const;

    bool isCatalogue(const QModelIndex& index) const { return index.isValid() && index.internalId() == 0; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    // A caption set here wins over the field's label (a language file renames columns).
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Orders the documents of each catalogue by a column (all rows are read
    // for it); the order holds across re-reads. column -1: the dataset's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    std::vector<data::Dataset*> datasets() const override { return {&cat_, &doc_}; }
    data::Dataset* datasetAt(const QModelIndex& index) const override;
    int datasetRow(const QModelIndex& index) const override;
    QModelIndex indexOfRow(const data::Dataset& ds, int row) const override;

Q_SIGNALS:
    void operationFailed(const QString& message);

private:
    struct Place {
        int catalogue = -1;  // catalogue row, -1 when the document has none listed
        int pos = -1;
    };
    // The begin call made for a dataset's announcement, ended by its report.
    enum class Change { None, Reset, Insert, Remove };
    void onCatalogueEvent(data::DsEvent e, int row);
    void onDocumentEvent(data::DsEvent e, int row);
    void beginReset();
    void endReset();
    void rebuild();
    void build();
    void placeDocuments(int from);           // groups document rows from `from` on (no signals)
    void placeNew(int from);                 // groups document rows appended from `from` on, announced per catalogue
    void removePlace(int docRow);            // forgets a removed document row (no signals)
    void placeBetween(int from, int count);  // rows read into the gap, announced per catalogue
    void readGap(bool fromEnd);
    int catalogueOf(int docRow) const;
    int docRowAt(int catalogue, int pos) const;
    void sortChildren();  // no signals

    data::Dataset& cat_;
    data::Dataset& doc_;
    std::string catKey_, catText_, docLink_;
    data::Subscription catSub_, docSub_;
    bool building_ = false;
    bool gone_ = false;  // a dataset was destroyed
    Change change_ = Change::None;
    bool removing_ = false;          // a removal from a catalogue was begun
    mutable bool gapAsked_ = false;  // a read of the gap is queued
    std::map<db::Value, int> catByKey_;
    std::vector<std::vector<int>> children_;  // document rows per catalogue row
    std::vector<Place> places_;               // per document row placed
    FieldColumns cols_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace vx::dataui
