#pragma once
// Reference window over a flat table, shown as a grid.
#include <QHash>
#include <vector>

#include "dataui/boundgrid.h"
#include "dataui/datasettablemodel.h"
#include "references/reference.h"

class QTableView;
class QItemSelection;

namespace vx::dataui {
class DatasetTableModel;
class DatasetCursorLink;
}  // namespace vx::dataui

namespace vx::refs {

class TfrmGridRef : public TfrmReference {
    Q_OBJECT
public:
    explicit TfrmGridRef(QWidget* owner);
    ~TfrmGridRef() override;

    QTableView* cxGridDBTableView1;
    void setColumnCaption(int column, const QString& caption) override;
    QString columnCaption(int column) const override;
    dataui::DatasetTableModel* model() const { return model_.get(); }
    // Selected dataset rows, in the order they were selected.
    const std::vector<int>& selectionOrder() const { return selOrder_; }

    void cxGridDBTableView1ColumnHeaderClick(int column);
    bool GetSelectedRows() override;

protected:
    void InitializeDatasource() override;
    void detachView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged(const QItemSelection& added, const QItemSelection& removed);
    void fitColumns();
    // Shares the grid's width among the visible columns in proportion to what their texts need.
    void fitToWidth();
    std::vector<int> natural_;
    int columnOf(const std::string& field) const;
    dataui::BoundGrid<dataui::DatasetTableModel> model_;
    QHash<int, int> sortOrder_;  // column -> 0 none, 1 ascending, 2 descending
    std::vector<int> selOrder_;
};

}  // namespace vx::refs
