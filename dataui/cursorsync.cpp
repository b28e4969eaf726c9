#include "dataui/cursorsync.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QTimer>
#include <algorithm>

#include "core/uiservice.h"
#include "core/lang.h"
#include "dataui/report.h"

namespace vx::dataui {

using data::DsEvent;

DatasetCursorLink::DatasetCursorLink(QAbstractItemView* view) : QObject(view), view_(view) {
    map_ = dynamic_cast<DatasetRowMap*>(view->model());
    if (!map_) return;
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { viewMoved(current); });
    connect(view->model(), &QAbstractItemModel::modelReset, this, [this] { followDatasets(); });
    view->installEventFilter(this);
    connect(view->model(), &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        if (!view_ || !top_.isValid()) {
            top_ = view_ ? QPersistentModelIndex(view_->indexAt(QPoint(1, 1))) : QPersistentModelIndex();
            topY_ = top_.isValid() ? view_->visualRect(top_).top() : 0;
        }
    });
    connect(view->model(), &QAbstractItemModel::rowsInserted, this, [this] {
        if (view_ && top_.isValid() && view_->visualRect(top_).top() != topY_)
            view_->scrollTo(top_, QAbstractItemView::PositionAtTop);
        top_ = QPersistentModelIndex();
    });
    for (data::Dataset* ds : map_->datasets())
        subs_.push_back(ds->subscribe([this, ds](DsEvent e, int row) {
            if (e == DsEvent::CurrentChanged) datasetMoved(ds, row);
        }));
    followDatasets();
}

DatasetCursorLink::~DatasetCursorLink() = default;

bool DatasetCursorLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::KeyPress || !map_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_End || (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier))) return false;
    data::Dataset* ds = map_->datasets().back();
    if (!ds->readsEndFirst || !ds->active() || ds->allFetched()) return false;
    try {
        ds->last();  // the view follows the dataset's row
    } catch (const db::Error& e) { reportError(nullptr, e); }
    return true;
}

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
        reportError(nullptr, e);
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
    if (shown && shown != ds &&
        std::find(order.begin(), order.end(), shown) > std::find(order.begin(), order.end(), ds) && shown->active() &&
        shown->currentRow() >= 0 && map_->datasetRow(shownAt) == shown->currentRow())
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
