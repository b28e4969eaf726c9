#pragma once
// Keeps a view's current row and its datasets' current rows together: clicking
// a row moves the dataset, moving the dataset selects the row.
#include <QObject>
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

private:
    void viewMoved(const QModelIndex& current);
    void datasetMoved(data::Dataset* ds, int row);
    void followDatasets();

    QPointer<QAbstractItemView> view_;
    DatasetRowMap* map_ = nullptr;
    std::vector<data::Subscription> subs_;
    bool syncing_ = false;
};

}  // namespace vx::dataui
