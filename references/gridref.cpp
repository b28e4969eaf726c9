/*
 * Shows a dataset as a read-only grid for picking reference entries. InitializeDatasource binds
 * the dataset to a table model with the key column hidden, opens it, and measures the columns.
 * fitColumns records each column's natural width, and fitToWidth shares the viewport among the
 * columns again on every resize. selectionChanged keeps selOrder_ in the order rows were picked,
 * and GetSelectedRows reads keys, values and IDs from those rows. Header clicks sort and toggle
 * the direction.
 */
#include "references/gridref.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/error.h"
#include "core/uiservice.h"
#include "core/lang.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/emptylist.h"
#include "dataui/report.h"

namespace vx::refs {

TfrmGridRef::TfrmGridRef(QWidget* owner) : TfrmReference(owner) {
    setObjectName(QStringLiteral("frmGridRef"));
    setWindowTitle(QStringLiteral("Загружается..."));
    cxGridDBTableView1 = new QTableView(this);
    cxGridDBTableView1->setObjectName(QStringLiteral("cxGridDBTableView1"));
    cxGridDBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridDBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridDBTableView1->verticalHeader()->hide();
    cxGridDBTableView1->horizontalHeader()->setSectionsMovable(false);
    // Header clicks sort; they do not select the column.
    disconnect(cxGridDBTableView1->horizontalHeader(), SIGNAL(sectionPressed(int)), cxGridDBTableView1,
               SLOT(selectColumn(int)));
    // Also unhooks the header drag from column selection, so sweeping across headers selects
    // nothing.
    disconnect(cxGridDBTableView1->horizontalHeader(), SIGNAL(sectionEntered(int)), cxGridDBTableView1,
               SLOT(_q_selectColumn(int)));
    cxGridDBTableView1->horizontalHeader()->setSortIndicatorShown(true);
    // No column shows a sort arrow until the first header click.
    cxGridDBTableView1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(cxGridDBTableView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { cxGridDBTableView1ColumnHeaderClick(c); });
    QFont gf(QStringLiteral("Tahoma"));
    gf.setPixelSize(13);
    cxGridDBTableView1->setFont(gf);
    cxGridDBTableView1->setStyleSheet(
        QStringLiteral("QTableView { selection-background-color: #A6CAF0; selection-color: black; }"));
    // Routes key presses through eventFilter, where Insert adds the current row to the selection.
    cxGridDBTableView1->installEventFilter(this);
    cxGridDBTableView1->horizontalHeader()->setStretchLastSection(false);
    // Columns are fitted to the viewport's width, so a horizontal bar never has anything to
    // scroll.
    cxGridDBTableView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The columns follow the grid's width.
    struct ResizeWatch : QObject {
        TfrmGridRef* w;
        explicit ResizeWatch(TfrmGridRef* owner) : QObject(owner), w(owner) {}
        // Returning false lets the view still handle its own resize.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) w->fitToWidth();
            return false;
        }
    };
    cxGridDBTableView1->viewport()->installEventFilter(new ResizeWatch(this));
    dataui::installEmptyListText(cxGridDBTableView1, QStringLiteral("Нет данных для отображения"));
    // A double click picks an entry only when the window is used modally.
    connect(cxGridDBTableView1, &QTableView::doubleClicked, this, [this] {
        if (FModal) actSelect->trigger();
    });
    body()->addWidget(cxGridDBTableView1);
    QFont lf = Label1->font();
    lf.setPixelSize(13);
    Label1->setFont(lf);

    actDelete->setText(QStringLiteral("Удалить [F8]"));
    actDelete->setShortcut(QKeySequence(Qt::Key_F8));
    actEdit->setText(QStringLiteral("Править [F4]"));
    actAppend->setText(QStringLiteral("Добавить [F7]"));
}

TfrmGridRef::~TfrmGridRef() { detachView(); }

// Row numbers in selOrder_ mean nothing once the view is detached.
void TfrmGridRef::detachView() {
    model_.release();
    selOrder_.clear();
}

void TfrmGridRef::InitializeDatasource() {
    data::Dataset& d = *FDataset;
    // Modal pickers may return several rows; otherwise one row is selected at a time.
    cxGridDBTableView1->setSelectionMode(FModal ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
    QStringList cols;
    QList<bool> hidden;
    for (const data::FieldDef& f : d.fields) {
        // The key and value columns are kept even when not visible, so columnOf can find them; the
        // key column is then hidden. hidden runs parallel to cols.
        if (f.visible || f.name == FKeyField || f.name == FValueField) {
            cols << QString::fromStdString(f.name);
            hidden << (f.name == FKeyField);
        }
    }
    auto model = std::make_unique<dataui::DatasetTableModel>(d);
    model->setColumns(cols);
    dataui::reportFailuresThroughUi(model.get());
    model_.bind(cxGridDBTableView1, std::move(model));
    model_.linkCursor();
    connect(cxGridDBTableView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmGridRef::selectionChanged);
    // A reset renumbers rows, so the recorded selection order is dropped.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { selOrder_.clear(); });
    for (int i = 0; i < hidden.size(); ++i) cxGridDBTableView1->setColumnHidden(i, hidden[i]);
    try {
        // If opening throws, the error is reported and the columns are not measured.
        d.open();
        fitColumns();
    } catch (const vx::Error& e) { reportOpenError(e); }
}

void TfrmGridRef::fitColumns() {
    // Headers and the first rows give each column what it needs; very long
    // texts do not claim more than their share.
    QTableView* v = cxGridDBTableView1;
    if (!model_) return;
    v->resizeColumnsToContents();
    // Example: a text 900 px wide counts as 320, so it cannot starve the other columns.
    constexpr int cap = 320;
    // Hidden columns keep 0, and fitToWidth skips them.
    natural_.assign(static_cast<size_t>(model_->columnCount()), 0);
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!v->isColumnHidden(c)) natural_[static_cast<size_t>(c)] = std::min(v->columnWidth(c), cap);
    fitToWidth();
}

void TfrmGridRef::fitToWidth() {
    QTableView* v = cxGridDBTableView1;
    // Does nothing until fitColumns has measured the current column count, so a resize before the
    // first fit is ignored.
    if (!model_ || natural_.size() != static_cast<size_t>(model_->columnCount())) return;
    long total = 0;
    int last = -1;
    for (size_t c = 0; c < natural_.size(); ++c)
        if (natural_[c] > 0) total += natural_[c], last = static_cast<int>(c);
    const int room = v->viewport()->width();
    if (total <= 0 || room <= 0) return;
    int used = 0;
    for (int c = 0; c <= last; ++c) {
        const int n = natural_[static_cast<size_t>(c)];
        if (n <= 0) continue;
        // The last measured column takes what is left, which absorbs rounding. Example: naturals
        // 100, 200, 0 and room 600 give 600*100/300 = 200, then 600 - 200 = 400.
        const int w = c == last ? room - used : static_cast<int>(static_cast<long>(n) * room / total);
        v->setColumnWidth(c, std::max(w, 20));
        used += w;
    }
}

void TfrmGridRef::selectionChanged(const QItemSelection& added, const QItemSelection& removed) {
    for (const QModelIndex& i : removed.indexes()) {
        // A row leaves the order only once no cell of it is still selected.
        if (cxGridDBTableView1->selectionModel()->isRowSelected(i.row(), {})) continue;
        selOrder_.erase(std::remove(selOrder_.begin(), selOrder_.end(), i.row()), selOrder_.end());
    }
    for (const QModelIndex& i : added.indexes())
        if (std::find(selOrder_.begin(), selOrder_.end(), i.row()) == selOrder_.end()) selOrder_.push_back(i.row());
}

void TfrmGridRef::setColumnCaption(int column, const QString& caption) {
    if (model_) model_->setHeaderData(column, Qt::Horizontal, caption);
    // A new caption can change the width a column needs.
    if (FDataset && FDataset->active()) fitColumns();
}

QString TfrmGridRef::columnCaption(int column) const {
    return model_ ? model_->headerData(column, Qt::Horizontal).toString() : QString();
}

// Compares names case-insensitively and returns the last matching column. Returns 0 when nothing
// matches, so a missing field reads column 0.
int TfrmGridRef::columnOf(const std::string& field) const {
    int found = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int f = model_->fieldOfColumn(c);
        if (f >= 0 && QString::fromStdString(FDataset->fields[static_cast<size_t>(f)].name).toUpper() ==
                          QString::fromStdString(field).toUpper())
            found = c;
    }
    return found;
}

bool TfrmGridRef::GetSelectedRows() {
    // Needs a bound model and an open dataset with a current row.
    if (!model_ || !FDataset || !FDataset->active() || FDataset->currentRow() < 0) return false;
    const int keyF = model_->fieldOfColumn(columnOf(FKeyField)), valueF = model_->fieldOfColumn(columnOf(FValueField)),
              idF = model_->fieldOfColumn(columnOf("ID"));
    FListKeys.clear();
    FListValue.clear();
    try {
        std::vector<int> rows = selOrder_;
        // With nothing selected the focused row is the one chosen: callers read entry 0.
        if (rows.empty()) rows.push_back(FDataset->currentRow());
        for (int r : rows) {
            FListKeys.push_back(toInt32(FDataset->value(r, keyF)));
            FListValue.push_back(FDataset->text(r, valueF));
            // With several rows picked, FIdField keeps the ID of the last one.
            FIdField = toInt32(FDataset->value(r, idF));
        }
        const int cur = FDataset->currentRow();
        // Appends every field of the focused row, including fields not shown.
        for (int f = 0; f < static_cast<int>(FDataset->fields.size()); ++f) FListData.push_back(FDataset->text(cur, f));
    } catch (const vx::Error&) {
        // A vx::Error thrown while reading any row leaves no result.
        reportError(this, "Не определено возвращаемое значение");
        return false;
    }
    return true;
}

void TfrmGridRef::cxGridDBTableView1ColumnHeaderClick(int column) {
    if (!model_) return;
    // Example: the first click on a column sorts ascending, the next descending, the next
    // ascending again; clicking another column starts it ascending, since the map is cleared.
    const bool ascending = sortOrder_.value(column, 0) != 1;
    // Repainting is held off while the rows reorder.
    cxGridDBTableView1->setUpdatesEnabled(false);
    model_->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    cxGridDBTableView1->setUpdatesEnabled(true);
    sortOrder_.clear();
    sortOrder_[column] = ascending ? 1 : 2;
    cxGridDBTableView1->horizontalHeader()->setSortIndicator(column,
                                                             ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool TfrmGridRef::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cxGridDBTableView1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
        const QModelIndex i = cxGridDBTableView1->currentIndex();
        if (i.isValid())
            cxGridDBTableView1->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Insert is consumed even when there is no current row. It adds to the selection without
        // clearing it.
        return true;
    }
    return TfrmReference::eventFilter(watched, event);
}

}  // namespace vx::refs
