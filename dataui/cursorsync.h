#pragma once
// Keeps a view's current row and its datasets' current rows together: clicking
// a row moves the dataset, moving the dataset selects the row.
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <vector>

#include "dataui/rowmap.h"

class QAbstractItemView;

namespace vx::dataui {

class DatasetCursorLink : public QObject {
    Q_OBJECT
public:
    // The view's model must be one of the dataset models (a DatasetRowMap).
    explicit DatasetCursorLink(QAbstractItemView* view);
    ~DatasetCursorLink() override;

protected:
    // End on a list read on demand goes to its last row through the dataset,
    // which reads the end without every row before it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewMoved(const QModelIndex& current);
    void datasetMoved(data::Dataset* ds, int row);
    void followDatasets();

    QPointer<QAbstractItemView> view_;
    DatasetRowMap* map_ = nullptr;
    std::vector<data::Subscription> subs_;
    bool syncing_ = false;
    // The row at the top of the view while rows go in: rows put in above it
    // (the middle of a list read from both ends) leave it where it was.
    QPersistentModelIndex top_;
    int topY_ = 0;
};

}  // namespace vx::dataui
