/*
 * Shows a reference book as a tree, in which each row hangs under the row whose key its parent
 * field names, through a DatasetTreeModel bound to cxTree. Pressing Insert marks nodes; the marks
 * are kept in marks_ as dataset row numbers, painted by MarkDelegate and cleared whenever the
 * model resets. Selecting gathers the marked nodes in tree order, or the selected or current node
 * when none is marked, fills the base class's results and accepts. Adding makes either a child of
 * the current node or a top-level row, both edited through the base editor. F3 previews the
 * documents tied to a node's ID when FindDoc is set.
 */
#include "references/treeref.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/db/refusal.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettreemodel.h"
#include "dataui/qtvalue.h"
#include "dataui/report.h"

namespace vx::refs {

namespace {
// Same colour as the selected-item style below, so marked nodes look selected.
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

// Paints the cells of marked nodes in the highlight style.
class MarkDelegate : public QStyledItemDelegate {
public:
    MarkDelegate(TfrmTreeRef* w) : QStyledItemDelegate(w), w_(w) {}

protected:
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        // The mark is looked up by dataset row, so every cell of a marked node is painted.
        if (w_->model() && w_->isMarked(w_->model()->datasetRow(index))) {
            o->backgroundBrush = kSkyBlue;
            o->palette.setColor(QPalette::Text, Qt::black);
        }
    }

private:
    TfrmTreeRef* w_;
};
}  // namespace

TfrmTreeRef::TfrmTreeRef(QWidget* owner) : TfrmReference(owner) {
    setObjectName(QStringLiteral("frmTreeRef"));
    setWindowTitle(QStringLiteral("Инициализация..."));
    cxTree = new QTreeView(this);
    cxTree->setObjectName(QStringLiteral("cxTree"));
    cxTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxTree->setUniformRowHeights(true);
    // Double-click is kept for choosing a leaf, so it does not also expand nodes.
    cxTree->setExpandsOnDoubleClick(false);
    cxTree->header()->setStretchLastSection(true);
    cxTree->setStyleSheet(QStringLiteral("QTreeView::item:selected { background: #A6CAF0; color: black; }"));
    QFont tf(QStringLiteral("Verdana"));
    tf.setPixelSize(13);
    cxTree->setFont(tf);
    cxTree->setItemDelegate(new MarkDelegate(this));
    // Key presses in the tree go through eventFilter to cxTreeKeyDown first.
    cxTree->installEventFilter(this);
    connect(cxTree, &QTreeView::doubleClicked, this, [this] { cxTreeDblClick(); });
    body()->addWidget(cxTree);

    Label2 = new QLabel(QStringLiteral("F3 - предварительный просмотр документа...."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont lf = Label2->font();
    lf.setBold(true);
    Label2->setFont(lf);
    Label2->hide();
    body()->addWidget(Label2);

    actViewDoc = new QAction(QStringLiteral("Предварительный просмотр"), this);
    actViewDoc->setObjectName(QStringLiteral("actViewDoc"));
    actViewDoc->setShortcut(QKeySequence(Qt::Key_F3));
    actViewDoc->setEnabled(false);
    addAction(actViewDoc);
    connect(actViewDoc, &QAction::triggered, this, [this] { actViewDocExecute(); });
    auto* PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(actViewDoc);
    cxTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxTree, &QWidget::customContextMenuRequested, this, [this, PopupMenu1](const QPoint& p) {
        // The context menu appears only while document preview is on.
        if (FindDoc) PopupMenu1->exec(cxTree->viewport()->mapToGlobal(p));
    });

    connect(actAppendFirstLevel, &QAction::triggered, this, [this] { actAppendFirstLevelExecute(); });
    actDelete->setText(QStringLiteral("Удалить [F8]"));
    actEdit->setText(QStringLiteral("Править [F4]"));
    actAppend->setText(QStringLiteral("Добавить [F7]"));
    cmdAddLevel = new QPushButton(this);
    cmdAddLevel->setObjectName(QStringLiteral("cmdAddLevel"));
    cmdAddLevel->setAutoDefault(false);
    cmdAddLevel->setFont(Button3->font());
    bindButton(cmdAddLevel, actAppendFirstLevel);
    // The add-level button goes just before Add and is bound to its action like the others.
    buttonRow()->insertWidget(buttonRow()->indexOf(Button3), cmdAddLevel);
}

// Drops the model while FDataset, a base-class member, still exists.
TfrmTreeRef::~TfrmTreeRef() { detachView(); }

void TfrmTreeRef::detachView() { model_.release(); }

void TfrmTreeRef::InitializeDatasource() {
    data::Dataset& d = *FDataset;
    d.fetchAll = true;  // the tree shows every row at once
    auto model = std::make_unique<dataui::DatasetTreeModel>(d, QString::fromStdString(FKeyField),
                                                            QString::fromStdString(FParentField));
    // A list in which keys repeat (types and their templates): rows with an
    // own "ID" other than 0 are leaves under the row whose key they name.
    if (FKeyField != "ID" && d.fieldIndex("ID") >= 0)
        model->setLeafPredicate(dataui::DatasetTreeModel::leafWhenNonZero(QStringLiteral("ID")));
    QStringList cols;
    QList<bool> hidden;
    for (const data::FieldDef& f : d.fields) {
        // Columns are every visible field plus ID, the key and the value field even when hidden;
        // the key column and fields not marked visible are hidden. For example, with key ID and a
        // visible NAME, ID becomes hidden column 0 and NAME shown column 1.
        if (f.visible || f.name == "ID" || f.name == FKeyField || f.name == FValueField) {
            cols << QString::fromStdString(f.name);
            hidden << (f.name == FKeyField || !f.visible);
        }
    }
    model->setColumns(cols);
    model_.bind(cxTree, std::move(model));
    model_.linkCursor();
    // Marks are row numbers, which a reset invalidates.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] { marks_.clear(); });
    // Hidden flags are applied by index, so they follow the order of cols.
    for (int i = 0; i < hidden.size(); ++i) cxTree->setColumnHidden(i, hidden[i]);
    // The branches are drawn in one column; a hidden key column would take them out of sight.
    for (int i = 0; i < hidden.size(); ++i)
        if (!hidden[i]) {
            cxTree->setTreePosition(i);
            break;
        }
    try {
        // Open errors are reported here rather than thrown to the caller.
        d.open();
        cxTree->collapseAll();
        if (model_->rowCount() > 0) {
            // The first root node becomes current at its first shown column, or at column 0 when
            // all are hidden.
            int col = 0;
            while (col < hidden.size() && hidden[col]) ++col;
            cxTree->setCurrentIndex(model_->index(0, col < hidden.size() ? col : 0));
        }
    } catch (const vx::Error& e) { reportOpenError(e); }
}

void TfrmTreeRef::FormCreate() {
    // Only a chooser lets several nodes be selected at once.
    cxTree->setSelectionMode(FModal ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    for (QAction* a : {actAppendFirstLevel, actAppend, actDelete, actEdit}) a->setVisible(!FModal);
    // Document preview starts off; FormShow applies whatever FindDoc holds when the window is
    // shown.
    FindDoc = false;
}

void TfrmTreeRef::showEvent(QShowEvent* e) {
    FormShow();
    TfrmReference::showEvent(e);
}

void TfrmTreeRef::FormShow() {
    Label2->setVisible(FindDoc);
    actViewDoc->setEnabled(FindDoc);
}

void TfrmTreeRef::setColumnCaption(int column, const QString& caption) {
    if (model_) model_->setHeaderData(column, Qt::Horizontal, caption);
}

QString TfrmTreeRef::columnCaption(int column) const {
    return model_ ? model_->headerData(column, Qt::Horizontal).toString() : QString();
}

void TfrmTreeRef::actAppendExecute() {
    data::Dataset& d = *FDataset;
    // A child needs a current row to hang under and a parent field to point with.
    if (!d.active() || d.currentRow() < 0 || FParentField.empty()) return;
    try {
        // The key is read before append() moves the cursor to the new row; it becomes that row's
        // parent, so the new row is a child of the current node. Unlike the base version, the rows
        // are not reopened afterwards.
        const std::int32_t key = toInt32(d.value(FKeyField));
        d.append();
        d.setValue(FParentField, std::int64_t{key});
        actEditExecute();
    } catch (const vx::Error& e) {
        ui().messageBox(
            data::refusalMessage(LangStr("Позиция не добавлена по причине ", "Позиция қосылмады, себебі: "), e.what()),
            messageCaption(), MsgIcon::Warning, MsgButtons::Ok, uiOwner());
    }
}

void TfrmTreeRef::actAppendFirstLevelExecute() {
    data::Dataset& d = *FDataset;
    try {
        if (!d.active()) d.open();
        d.append();
        // Parent 0 places the new row at the top level.
        if (!FParentField.empty()) d.setValue(FParentField, std::int64_t{0});
        actEditExecute();
    } catch (const vx::Error& e) {
        ui().messageBox(
            data::refusalMessage(LangStr("Позиция не добавлена по причине ", "Позиция қосылмады, себебі: "), e.what()),
            messageCaption(), MsgIcon::Warning, MsgButtons::Ok, uiOwner());
    }
}

void TfrmTreeRef::actDeleteExecute() {
    const QModelIndex node = cxTree->currentIndex();
    if (!node.isValid() || !FDataset->active() || FDataset->currentRow() < 0) return;
    // A node with children gets an extra question about cascading deletion; the base then applies
    // deleteRefusal and its own confirmation.
    if (model_->hasChildren(node.siblingAtColumn(0)) &&
        ui().messageBox("Выбранная позиция имеет дочерние элементы. Удаление позиции приведёт к каскадному удалению "
                        "всех дочерних элементов\rПродолжить удаление?",
                        confirmCaption(), MsgIcon::Question, MsgButtons::YesNo, uiOwner()) != MsgResult::Yes)
        return;
    TfrmReference::actDeleteExecute();
}

void TfrmTreeRef::actRefreshExecute() {
    TfrmReference::actRefreshExecute();
    // After reloading, every node is collapsed.
    cxTree->collapseAll();
}

int TfrmTreeRef::columnOf(const std::string& field, bool caseSensitive) const {
    // Returns the last column whose field name matches, or 0 when none does: with columns ID,
    // CODE, NAME, asking for NAME gives 2, and asking for an absent field gives 0.
    int found = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int f = model_->fieldOfColumn(c);
        // Columns not tied to a dataset field are skipped.
        if (f < 0) continue;
        const QString name = QString::fromStdString(FDataset->fields[static_cast<size_t>(f)].name);
        if (name.compare(QString::fromStdString(field), caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0)
            found = c;
    }
    return found;
}

db::Value TfrmTreeRef::cell(const QModelIndex& node, int column) const {
    const int row = model_->datasetRow(node);
    const int f = model_->fieldOfColumn(column);
    // Throws a db::Error, which the callers catch, when the node has no dataset row or the column
    // has no field.
    if (row < 0 || f < 0) throw db::Error("no node");
    return FDataset->value(row, f);
}

void TfrmTreeRef::collectNodes(const QModelIndex& parent, QList<QModelIndex>& out) const {
    // Depth-first, each parent before its children, column 0 only; collapsed nodes are included
    // because the model is walked, not the view.
    for (int r = 0; r < model_->rowCount(parent); ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        out << i;
        collectNodes(i, out);
    }
}

void TfrmTreeRef::actSelectExecute() {
    if (!model_ || !FDataset || !FDataset->active() || FDataset->currentRow() < 0) return;
    const int keyCol = columnOf(FKeyField, true), valueCol = columnOf(FValueField, true), idCol = columnOf("ID", true);
    FListKeys.clear();
    FListValue.clear();
    try {
        QList<QModelIndex> nodes;
        collectNodes({}, nodes);
        for (const QModelIndex& n : nodes) {
            // Marked nodes are taken in tree order, and this path leaves FIdField as it is.
            if (!isMarked(model_->datasetRow(n))) continue;
            FListKeys.push_back(toInt32(cell(n, keyCol)));
            FListValue.push_back(db::toDisplayString(cell(n, valueCol)));
        }
        // With nothing marked, the first selected row is taken, or the current node when none is
        // selected, and its ID goes to FIdField.
        if (FListKeys.empty()) {
            QModelIndex n;
            const QModelIndexList sel = cxTree->selectionModel()->selectedRows();
            if (!sel.isEmpty()) n = sel.first();
            else n = cxTree->currentIndex();
            if (!n.isValid()) throw db::Error("no selected node");
            FListKeys.push_back(toInt32(cell(n, keyCol)));
            FListValue.push_back(db::toDisplayString(cell(n, valueCol)));
            FIdField = toInt32(cell(n, idCol));
        }
        const int row = FDataset->currentRow();
        // Every field of the current dataset row is appended as text.
        for (int f = 0; f < static_cast<int>(FDataset->fields.size()); ++f) FListData.push_back(FDataset->text(row, f));
    } catch (const vx::Error&) {
        // Any failed conversion or missing node shows one message and leaves the window open
        // without accepting.
        reportError(this, "Не определено возвращаемое значение");
        return;
    }
    accept();
}

void TfrmTreeRef::actViewDocExecute() {
    if (!FindDoc || !dm_ || !FDataset->active() || FDataset->currentRow() < 0) return;
    try {
        const int idCol = columnOf("ID", true);
        // Before any choice is made, the ID comes from the first selected or current node;
        // otherwise FIdField keeps its earlier value.
        if (FListKeys.empty()) {
            const QModelIndexList sel = cxTree->selectionModel()->selectedRows();
            const QModelIndex n = sel.isEmpty() ? cxTree->currentIndex() : sel.first();
            if (n.isValid()) FIdField = toInt32(cell(n, idCol));
        }
        data::Dataset& view = *dm_->RST_REF_DOC_VIEW;
        view.close();
        // The preview query is reopened with that ID, and each of its rows is previewed under its
        // DOC_NAME.
        view.setParamValue("ID", std::int64_t{FIdField});
        view.open();
        for (bool more = view.first(); more; more = view.next()) dm_->PrintPreview(&view, view.text("DOC_NAME"));
        view.close();
    } catch (const vx::Error& e) {
        // The view is closed on failure too, so the next preview starts from a closed query.
        dm_->RST_REF_DOC_VIEW->close();
        reportError(this, e);
    }
}

bool TfrmTreeRef::cxTreeKeyDown(QKeyEvent* e) {
    const QModelIndex node = cxTree->currentIndex();
    // Keypad Enter carries KeypadModifier; stripping it makes it count as plain Enter.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && mods == Qt::NoModifier) {
        if (node.isValid() && model_->hasChildren(node.siblingAtColumn(0)))
            cxTree->setExpanded(node.siblingAtColumn(0), !cxTree->isExpanded(node.siblingAtColumn(0)));
        // Enter toggles a parent node and is consumed even on a leaf, so it never reaches a
        // default button.
        return true;
    }
    if (enter && mods == Qt::ControlModifier) {
        actSelectExecute();
        return true;
    }
    if (e->key() == Qt::Key_Insert && node.isValid()) {
        // Insert toggles both the view's row selection and the mark, then repaints so MarkDelegate
        // shows the change.
        cxTree->selectionModel()->select(node, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        const int row = model_->datasetRow(node);
        if (marks_.contains(row)) marks_.remove(row);
        else marks_.insert(row);
        cxTree->viewport()->update();
        return true;
    }
    return false;
}

void TfrmTreeRef::cxTreeDblClick() {
    const QModelIndex node = cxTree->currentIndex();
    // Double-click selects only in a chooser and only on a leaf node.
    if (FModal && node.isValid() && !model_->hasChildren(node.siblingAtColumn(0))) actSelectExecute();
}

bool TfrmTreeRef::eventFilter(QObject* watched, QEvent* event) {
    // Other handling sees a tree key only after cxTreeKeyDown declines it, and the key is offered
    // to cxTreeKeyDown only once a model exists.
    if (watched == cxTree && event->type() == QEvent::KeyPress && model_)
        if (cxTreeKeyDown(static_cast<QKeyEvent*>(event))) return true;
    return TfrmReference::eventFilter(watched, event);
}

}  // namespace vx::refs
