#include "dataui/cursorsync.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>

#include "core/uiservice.h"
#include "core/lang.h"

namespace vx::dataui {

using data::DsEvent;

DatasetCursorLink::DatasetCursorLink(QAbstractItemView* view) : QObject(view), view_(view) {
    map_ = dynamic_cast<DatasetRowMap*>(view->model());
    if (!map_) return;
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { viewMoved(current); });
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { followDatasets(); });
    for (data::Dataset* ds : map_->datasets())
        subs_.push_back(ds->subscribe([this, ds](DsEvent e, int row) {
            if (e == DsEvent::CurrentChanged) datasetMoved(ds, row);
        }));
    followDatasets();
}

DatasetCursorLink::~DatasetCursorLink() = default;

void DatasetCursorLink::viewMoved(const QModelIndex& current) {
    if (syncing_ || !map_) return;
    data::Dataset* ds = map_->datasetAt(current);
    const int row = map_->datasetRow(current);
    if (!ds || row < 0 || ds->currentRow() == row) return;
    syncing_ = true;
    try {
        ds->setCurrentRow(row);
        syncing_ = false;
    } catch (const db::Error& e) {
        // Leaving a row posts its changes; a refused post keeps the dataset on
        // its row, and the view goes back to it.
        syncing_ = false;
        vx::ui().messageBox(e.what(), errorCaption(), MsgIcon::Error, MsgButtons::Ok);
        QTimer::singleShot(0, this, [this, ds] { datasetMoved(ds, ds->currentRow()); });
    }
}

void DatasetCursorLink::datasetMoved(data::Dataset* ds, int row) {
    if (syncing_ || !view_ || !map_) return;
    QItemSelectionModel* sel = view_->selectionModel();
    // A master moving by itself (a re-read finding its row again) leaves the
    // highlight on the detail row that is its dataset's current one: the
    // highlighted row and the current record stay one.
    const std::vector<data::Dataset*> order = map_->datasets();
    const QModelIndex shownAt = sel->currentIndex();
    data::Dataset* shown = map_->datasetAt(shownAt);
    if (shown && shown != ds && std::find(order.begin(), order.end(), shown) > std::find(order.begin(), order.end(), ds) &&
        shown->active() && shown->currentRow() >= 0 && map_->datasetRow(shownAt) == shown->currentRow())
        return;
    const QModelIndex idx = map_->indexOfRow(*ds, row);
    syncing_ = true;
    if (idx.isValid()) {
        sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view_->scrollTo(idx);
    } else if (map_->datasetAt(sel->currentIndex()) == ds) {
        sel->clearCurrentIndex();
        sel->clearSelection();
    }
    syncing_ = false;
}

void DatasetCursorLink::followDatasets() {
    // The last dataset of the model (the detail level) wins where both have a row.
    for (data::Dataset* ds : map_->datasets())
        if (ds->active() && ds->currentRow() >= 0 && map_->indexOfRow(*ds, ds->currentRow()).isValid())
            datasetMoved(ds, ds->currentRow());
}

}  // namespace vx::dataui
