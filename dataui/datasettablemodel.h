#pragma once
// A flat table over one dataset: one column per field, rows fetched on demand,
// in-place editing posted through the dataset.
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <map>
#include <set>

#include "data/db/dataset.h"
#include "dataui/fieldcolumns.h"
#include "dataui/qtvalue.h"
#include "dataui/rowmap.h"

namespace vx::dataui {

class DatasetTableModel : public QAbstractTableModel, public DatasetRowMap {
    Q_OBJECT
public:
    explicit DatasetTableModel(data::Dataset& ds, QObject* parent = nullptr);
    ~DatasetTableModel() override;

    data::Dataset& dataset() const { return ds_; }

    // Columns: the visible fields in order, hidden ones too when asked, or an
    // explicit list of field names.
    void setIncludeHidden(bool include);
    void setColumns(const QStringList& fieldNames);
    int fieldOfColumn(int column) const;  // index into dataset().fields, -1 when none
    int columnOfField(const QString& fieldName) const;

    // Read-only unless made editable; single fields can be kept read-only.
    void setEditable(bool editable) { editable_ = editable; }
    void setFieldReadOnly(const QString& fieldName, bool readOnly);

    // An empty cell of field shows fallbackField's text instead (a field
    // without a description shows its name); what is stored is unchanged.
    void setDisplayFallback(const QString& field, const QString& fallbackField);

    // The text of the last refused edit or sort ("" after a good one).
    QString lastError() const { return lastError_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    // A column caption other than the field's label, kept until the model is destroyed.
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    std::vector<data::Dataset*> datasets() const override { return {&ds_}; }
    data::Dataset* datasetAt(const QModelIndex&) const override { return &ds_; }
    int datasetRow(const QModelIndex& index) const override;
    QModelIndex indexOfRow(const data::Dataset& ds, int row) const override;

Q_SIGNALS:
    // An edit or a sort the dataset refused, with the engine's text. The row
    // shows its stored values again.
    void operationFailed(const QString& message);

private:
    // The begin call made for a dataset's announcement, ended by its report.
    enum class Change { None, Reset, Insert, Remove };
    void onEvent(data::DsEvent e, int row);
    void resync();
    void fail(const std::string& message);

    data::Dataset& ds_;
    data::Subscription sub_;
    Change change_ = Change::None;
    bool gone_ = false;  // the dataset was destroyed
    FieldColumns cols_;
    bool editable_ = false;
    std::set<std::string> readOnlyFields_;
    std::map<std::string, std::string> fallback_;  // upper-case field -> its fallback field
    QString lastError_;
};

// Shows every operationFailed of the model through the user-interface service
// as an error box ("Ошибка").
void reportFailuresThroughUi(DatasetTableModel* model);

}  // namespace vx::dataui
