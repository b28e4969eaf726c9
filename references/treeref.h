/*
 * Declares a reference chooser that shows a table with key and parent columns as a tree in cxTree,
 * through a DatasetTreeModel held in a bound grid. It overrides the base window's append, delete,
 * refresh and select actions, and handles showing, key presses and double clicks itself. FindDoc
 * and setPreviewModule together let F3 preview the template under the cursor.
 */
#pragma once
// Reference window over a hierarchical table (key and parent columns).
#include <QSet>

#include "dataui/boundgrid.h"
#include "dataui/datasettreemodel.h"
#include "references/reference.h"

class QTreeView;

namespace vx::dataui {
class DatasetTreeModel;
class DatasetCursorLink;
}  // namespace vx::dataui

namespace vx::refs {

class TfrmTreeRef : public TfrmReference {
    Q_OBJECT
public:
    explicit TfrmTreeRef(QWidget* owner);
    ~TfrmTreeRef() override;

    // Set before showing: F3 previews the template under the cursor through dm.
    bool FindDoc = false;
    // Stores the pointer as given; dm_ stays null until this is called.
    void setPreviewModule(data::TDM* dm) { dm_ = dm; }

    QTreeView* cxTree;
    QAction* actViewDoc;
    QPushButton* cmdAddLevel;
    QLabel* Label2;

    void setColumnCaption(int column, const QString& caption) override;
    QString columnCaption(int column) const override;
    dataui::DatasetTreeModel* model() const { return model_.get(); }
    // Node marks (Insert key), by dataset row.
    bool isMarked(int datasetRow) const { return marks_.contains(datasetRow); }

    void actAppendExecute() override;
    void actAppendFirstLevelExecute();
    void actDeleteExecute() override;
    void actRefreshExecute() override;
    void actSelectExecute() override;
    void actViewDocExecute();

protected:
    void InitializeDatasource() override;
    // Always returns false here, whatever the tree shows.
    bool GetSelectedRows() override { return false; }
    void FormCreate() override;
    void detachView() override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    bool cxTreeKeyDown(QKeyEvent* e);
    void cxTreeDblClick();
    int columnOf(const std::string& field, bool caseSensitive) const;
    db::Value cell(const QModelIndex& node, int column) const;
    void collectNodes(const QModelIndex& parent, QList<QModelIndex>& out) const;
    dataui::BoundGrid<dataui::DatasetTreeModel> model_;
    data::TDM* dm_ = nullptr;
    // Dataset row numbers of marked nodes; being a set, a row marked twice keeps one entry.
    QSet<int> marks_;
};

}  // namespace vx::refs
