#pragma once
// A tree over one dataset by key and parent fields, all rows at once.
#include <QAbstractItemModel>
#include <QHash>
#include <QStringList>
#include <functional>

#include "data/db/dataset.h"
#include "dataui/fieldcolumns.h"
#include "dataui/qtvalue.h"
#include "dataui/rowmap.h"

namespace vx::dataui {

class DatasetTreeModel : public QAbstractItemModel, public DatasetRowMap {
    Q_OBJECT
public:
    // A leaf row never takes children, even when another row's parent equals
    // its key (keys of leaves and nodes may repeat in a union of two lists).
    using LeafPredicate = std::function<bool(const data::Dataset& ds, int row)>;

    DatasetTreeModel(data::Dataset& ds, const QString& keyField, const QString& parentField, QObject* parent = nullptr);
    ~DatasetTreeModel() override;

    void setLeafPredicate(LeafPredicate isLeaf);
    // Rows whose field holds a value other than 0 (and not empty) are leaves.
    static LeafPredicate leafWhenNonZero(const QString& field);
    // The tree of types and templates: types (ID 0) are nodes keyed by ID_TYPE,
    // templates hang under the type whose ID_TYPE equals their ID_PARENT.
    static DatasetTreeModel* typesAndTemplates(data::Dataset& viewAll, QObject* parent = nullptr);

    void setColumns(const QStringList& fieldNames);  // default: the visible fields
    int fieldOfColumn(int column) const;
    data::Dataset& dataset() const { return ds_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    // A column caption other than the field's label, kept until the model is destroyed.
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::vector<data::Dataset*> datasets() const override { return {&ds_}; }
    data::Dataset* datasetAt(const QModelIndex&) const override { return &ds_; }
    int datasetRow(const QModelIndex& index) const override;
    QModelIndex indexOfRow(const data::Dataset& ds, int row) const override;

    bool isLeafRow(int datasetRow) const;

private:
    struct Node {
        int parent = -1;  // dataset row of the parent node
        int pos = 0;      // position among its siblings
        std::vector<int> children;
        db::Value key, parentKey;
        bool leaf = false;
    };
    void onEvent(data::DsEvent e, int row);
    void rebuild();
    void build();
    bool structureChanged(int row) const;

    data::Dataset& ds_;
    std::string keyField_, parentField_;
    LeafPredicate isLeaf_;
    data::Subscription sub_;
    bool building_ = false;
    bool resetting_ = false;   // a change of the dataset's rows is announced; its report rebuilds
    bool gone_ = false;        // the dataset was destroyed
    std::vector<Node> nodes_;  // one per dataset row
    std::vector<int> roots_;
    FieldColumns cols_;
};

}  // namespace vx::dataui
