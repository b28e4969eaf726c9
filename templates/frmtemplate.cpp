/*
 * Shows the template catalogue as a modal dialog over three datasets of the data module: a tree of
 * document types (RST_DOC_TYPE), a grid of templates (RST_REF_DOC) and a grid of a template's
 * field links (RST_REF_DOC_FIELD). The constructor builds the widgets and connects each action,
 * then FormCreate opens the datasets, binds a model to each view and subscribes to the two lists
 * so their footer counts follow every change. Template rows are added and changed through
 * TFrmEdtTemplate, and field links through TFrmEdtTemplateField. Folder import and field reading
 * go through templatecore. FormClose runs once, from done() or the destructor, and undoes what
 * FormCreate set up.
 */
#include "templates/frmtemplate.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/error.h"
#include "core/lang.h"
#include "core/tempfile.h"
#include "core/uiservice.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/datasettreemodel.h"
#include "dataui/emptylist.h"
#include "dataui/report.h"
#include "docgen/native/native.h"
#include "templates/dialogparts.h"
#include "templates/frmedttemplate.h"
#include "templates/frmedttemplatefield.h"
#include "templates/messages.h"
#include "templates/templatecore.h"

namespace vx::templates {

namespace {

const char* kSelection = "QTableView { selection-background-color: #A6CAF0; selection-color: black; }";

// Builds one read-only grid that selects whole rows. It uses a custom context menu, so
// customContextMenuRequested fires and the constructor can pop up pmDocs or pmFields on it.
QTableView* makeGrid(QWidget* parent, const char* name) {
    auto* g = new QTableView(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setStyleSheet(QString::fromLatin1(kSelection));
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    dataui::installEmptyListText(g);
    return g;
}

// A template that documents were made from cannot go: the engine says so
// by the foreign key of the documents' table.
bool usedByDocuments(const vx::Error& e) {
    // Matches the constraint name in the error text. actDelExecute rethrows every vx::Error that
    // does not contain it.
    return std::string(e.what()).find("FK_TBL_DOC_TEMPLATE") != std::string::npos;
}

// Progress of a long run in a window-modal dialog with Cancel; the window
// keeps painting between the items.
class RunProgress {
public:
    // The dialog is held by value, so it exists only while the action that made it is running.
    // autoClose and autoReset are off, so reaching the maximum neither hides nor resets the
    // dialog, and the final done == total call leaves it shown until the RunProgress goes out of
    // scope. A minimum duration of 0 shows it at once.
    RunProgress(QWidget* owner, QString format) : dlg_(owner), format_(std::move(format)) {
        dlg_.setWindowModality(Qt::WindowModal);
        dlg_.setWindowTitle(owner->windowTitle());
        dlg_.setCancelButtonText(L("Отмена", "Болдырмау"));
        dlg_.setMinimumDuration(0);
        dlg_.setAutoClose(false);
        dlg_.setAutoReset(false);
        dlg_.setMinimumWidth(360);
    }
    // The callback captures this, so it must not be called after the RunProgress is gone. Both
    // users pass it into a call that returns before the RunProgress leaves scope. Returning false
    // stops the loops in importFolder and readAllTemplateFields.
    Progress callback() {
        return [this](int done, int total) {
            // A total of 0 would leave the range at 0..0. The maximum of 1 keeps a normal bar at
            // 0%. With done 3 and total 10, the label gets 3 for %1 and 10 for %2.
            dlg_.setMaximum(std::max(total, 1));
            dlg_.setLabelText(format_.arg(done).arg(total));
            dlg_.setValue(done);
            // Lets the dialog paint and take the Cancel click before wasCanceled is read.
            QApplication::processEvents();
            return !dlg_.wasCanceled();
        };
    }

private:
    QProgressDialog dlg_;
    QString format_;
};

}  // namespace

TFrmTemplate::TFrmTemplate(QWidget* owner, data::TDM& dm, std::string tempFolder)
    : QDialog(owner), dm_(dm), FTemp(std::move(tempFolder)) {
    setObjectName(QStringLiteral("FrmTemplate"));
    setWindowTitle(QStringLiteral("Шаблоны документов"));
    resize(1000, 620);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(makeHeader(this, Image1, Label1));
    Label1->setText(QStringLiteral("Шаблоны документов"));

    actAdd = makeAction(this, "actAdd", QStringLiteral("Новый"));
    actEdit = makeAction(this, "actEdit", QStringLiteral("Изменить"));
    actDel = makeAction(this, "actDel", QStringLiteral("Удалить"));
    actAutoLoadDoc = makeAction(this, "actAutoLoadDoc", QStringLiteral("Загрузка из каталога"));
    actAutoAllFields = makeAction(this, "actAutoAllFields", QStringLiteral("Прочитать все поля"));
    actAddFields = makeAction(this, "actAddFields", QStringLiteral("Добавить"));
    actEdtFields = makeAction(this, "actEdtFields", QStringLiteral("Править"));
    actDelFields = makeAction(this, "actDelFields", QStringLiteral("Удалить"));
    actAutoField = makeAction(this, "actAutoField", QStringLiteral("Прочитать все поля"));
    actClose = makeAction(this, "actClose", QStringLiteral("Закрыть"), QKeySequence(Qt::Key_Escape));
    // Pairs each action with its member handler, so one loop below can connect all of them the
    // same way.
    const std::pair<QAction*, void (TFrmTemplate::*)()> handlers[] = {
        {actAdd, &TFrmTemplate::actAddExecute},
        {actEdit, &TFrmTemplate::actEditExecute},
        {actDel, &TFrmTemplate::actDelExecute},
        {actAutoLoadDoc, &TFrmTemplate::actAutoLoadDocExecute},
        {actAutoAllFields, &TFrmTemplate::actAutoAllFieldsExecute},
        {actAddFields, &TFrmTemplate::actAddFieldsExecute},
        {actEdtFields, &TFrmTemplate::actEdtFieldsExecute},
        {actDelFields, &TFrmTemplate::actDelFieldsExecute},
        {actAutoField, &TFrmTemplate::actAutoFieldExecute},
    };
    // h = h copies the handler into the lambda, because a C++17 lambda cannot capture a structured
    // binding. Every handler runs through guarded(this, h).
    for (const auto& [a, h] : handlers) connect(a, &QAction::triggered, this, [this, h = h] { guarded(this, h); });
    // Close is not wrapped in guarded. Escape, set as its shortcut, closes the dialog through
    // done().
    connect(actClose, &QAction::triggered, this, &QDialog::close);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 0);

    // Left: types, templates, their buttons and the language tabs.
    gbDocs = new QGroupBox(QStringLiteral("Документы"), this);
    gbDocs->setObjectName(QStringLiteral("gbDocs"));
    auto* docsLay = new QVBoxLayout(gbDocs);
    Splitter1 = new QSplitter(Qt::Horizontal, gbDocs);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    cxDBTreeList1 = new QTreeView(Splitter1);
    cxDBTreeList1->setObjectName(QStringLiteral("cxDBTreeList1"));
    cxDBTreeList1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxDBTreeList1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxDBTreeList1->setHeaderHidden(true);
    auto* docPane = new QWidget(Splitter1);
    auto* docPaneLay = new QVBoxLayout(docPane);
    docPaneLay->setContentsMargins(0, 0, 0, 0);
    docPaneLay->setSpacing(0);
    cxGrid1DBTableView1 = makeGrid(docPane, "cxGrid1DBTableView1");
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lblDocCount = new QLabel(docPane);
    lblDocCount->setObjectName(QStringLiteral("lblDocCount"));
    lblDocCount->setFrameShape(QFrame::StyledPanel);
    docPaneLay->addWidget(cxGrid1DBTableView1, 1);
    docPaneLay->addWidget(lblDocCount);
    Splitter1->addWidget(cxDBTreeList1);
    Splitter1->addWidget(docPane);
    Splitter1->setStretchFactor(0, 2);
    Splitter1->setStretchFactor(1, 3);
    docsLay->addWidget(Splitter1, 1);
    auto* docButtons = new QHBoxLayout;
    btnAdd = actionButton(gbDocs, "btnAdd", actAdd);
    btnEdit = actionButton(gbDocs, "btnEdit", actEdit);
    btnDel = actionButton(gbDocs, "btnDel", actDel);
    TabSetting = new QTabBar(gbDocs);
    TabSetting->setObjectName(QStringLiteral("TabSetting"));
    TabSetting->setShape(QTabBar::RoundedSouth);
    TabSetting->setExpanding(false);
    TabSetting->setUsesScrollButtons(false);  // each language's tab whole
    docButtons->addWidget(btnAdd);
    docButtons->addWidget(btnEdit);
    docButtons->addWidget(btnDel);
    docButtons->addStretch(1);
    docButtons->addWidget(TabSetting);
    docsLay->addLayout(docButtons);

    // Right: the fields of the current template.
    gbFields = new QGroupBox(QStringLiteral("Поля документа"), this);
    gbFields->setObjectName(QStringLiteral("gbFields"));
    auto* fieldsLay = new QVBoxLayout(gbFields);
    fieldsLay->setSpacing(0);
    cxGrid2DBTableView1 = makeGrid(gbFields, "cxGrid2DBTableView1");
    cxGrid2DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    lblFieldCount = new QLabel(gbFields);
    lblFieldCount->setObjectName(QStringLiteral("lblFieldCount"));
    lblFieldCount->setFrameShape(QFrame::StyledPanel);
    lblFieldCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fieldsLay->addWidget(cxGrid2DBTableView1, 1);
    fieldsLay->addWidget(lblFieldCount);
    auto* fieldButtons = new QHBoxLayout;
    fieldButtons->setContentsMargins(0, 6, 0, 0);
    btnAddFields = actionButton(gbFields, "btnAddFields", actAddFields);
    btnEdtFields = actionButton(gbFields, "btnEdtFields", actEdtFields);
    btnDelFields = actionButton(gbFields, "btnDelFields", actDelFields);
    fieldButtons->addWidget(btnAddFields);
    fieldButtons->addWidget(btnEdtFields);
    fieldButtons->addWidget(btnDelFields);
    fieldButtons->addStretch(1);
    fieldsLay->addLayout(fieldButtons);

    body->addWidget(gbDocs, 3);
    body->addWidget(gbFields, 2);
    outer->addLayout(body, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 6, 8, 0);
    bottom->addStretch(1);
    btnClose = actionButton(this, "btnClose", actClose);
    bottom->addWidget(btnClose);
    outer->addLayout(bottom);

    pmDocs = new QMenu(this);
    pmDocs->setObjectName(QStringLiteral("pmDocs"));
    pmDocs->addActions({actAdd, actEdit, actDel, actAutoLoadDoc, actAutoAllFields});
    pmFields = new QMenu(this);
    pmFields->setObjectName(QStringLiteral("pmFields"));
    pmFields->addActions({actAddFields, actEdtFields, actDelFields, actAutoField});
    connect(cxGrid1DBTableView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmDocs->popup(cxGrid1DBTableView1->viewport()->mapToGlobal(p)); });
    connect(cxGrid2DBTableView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmFields->popup(cxGrid2DBTableView1->viewport()->mapToGlobal(p)); });
    // A double-click triggers the action itself, so it takes the same guarded path as the buttons
    // and menus.
    connect(cxGrid1DBTableView1, &QTableView::doubleClicked, actEdit, &QAction::trigger);
    connect(cxGrid2DBTableView1, &QTableView::doubleClicked, actEdtFields, &QAction::trigger);
    // tabBarClicked also fires when the current tab is clicked again, which reapplies the filter.
    // It sends -1 when the click hits no tab, and that case is dropped here. TabSettingClick gets
    // the clicked index, and actAddExecute later reads the same value through currentIndex().
    connect(TabSetting, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0) guarded(this, [this, i] { TabSettingClick(i); });
    });

    // Runs last, because it binds models to views that must already exist.
    FormCreate();
}

// FormClose returns at once when done() has already run it.
TFrmTemplate::~TFrmTemplate() { FormClose(); }

void TFrmTemplate::FormCreate() {
    // The type list is read whole before the tree model is built over ID and ID_PARENT, so the
    // expandAll at the end reaches every type.
    dm_.RST_DOC_TYPE->open();
    dm_.RST_DOC_TYPE->fetchAllRows();
    dm_.RST_REF_DOC->open();
    dm_.RST_REF_DOC_FIELD->open();

    auto types = std::make_unique<dataui::DatasetTreeModel>(*dm_.RST_DOC_TYPE, QStringLiteral("ID"),
                                                            QStringLiteral("ID_PARENT"));
    types->setColumns({QStringLiteral("DOC_TYPE")});
    typeModel_.bind(cxDBTreeList1, std::move(types));
    cxDBTreeList1->setSortingEnabled(false);
    typeModel_.linkCursor();

    auto docs = std::make_unique<dataui::DatasetTableModel>(*dm_.RST_REF_DOC);
    docs->setColumns({QStringLiteral("DOC_NAME")});
    docModel_.bind(cxGrid1DBTableView1, std::move(docs));
    docModel_.linkCursor();

    auto fields = std::make_unique<dataui::DatasetTableModel>(*dm_.RST_REF_DOC_FIELD);
    fields->setColumns({QStringLiteral("FIELD_NAME_TEXT"), QStringLiteral("FIELD_NAME")});
    // An empty FIELD_NAME_TEXT is displayed as FIELD_NAME. actDelFieldsExecute follows the same
    // rule when it names the link to delete.
    fields->setDisplayFallback(QStringLiteral("FIELD_NAME_TEXT"), QStringLiteral("FIELD_NAME"));
    fieldModel_.bind(cxGrid2DBTableView1, std::move(fields));
    fieldModel_.linkCursor();

    // Footers count every row, so the lists are read whole once opened.
    auto follow = [this](data::Dataset* ds) {
        return ds->subscribe([this, ds](data::DsEvent e, int) {
            if (e == data::DsEvent::Opened) {
                updateCounts();  // the first packet now, every row once read
                QTimer::singleShot(0, this, [this, ds] {
                    if (!closed_ && ds->active()) ds->fetchAllRows();
                    updateCounts();
                });
            } else if (e != data::DsEvent::CurrentChanged && e != data::DsEvent::StateChanged &&
                       !data::isAnnouncement(e)) {
                updateCounts();
            }
        });
    };
    docSub_ = follow(dm_.RST_REF_DOC.get());
    fieldSub_ = follow(dm_.RST_REF_DOC_FIELD.get());
    // Both lists were opened above, before the subscriptions existed, so no Opened event arrives
    // for that open and they are read whole here instead.
    dm_.RST_REF_DOC->fetchAllRows();
    dm_.RST_REF_DOC_FIELD->fetchAllRows();
    cxDBTreeList1->expandAll();
    // With no types, the tree has no current row.
    if (typeModel_->rowCount() > 0) cxDBTreeList1->setCurrentIndex(typeModel_->index(0, 0));
    updateCounts();
}

// QDialog::done hides the dialog and sets the result first, then FormClose releases everything, so
// exec() returns with the datasets already closed.
void TFrmTemplate::done(int r) {
    QDialog::done(r);
    FormClose();
}

// closed_ is set before anything is released, so updateCounts and the deferred reads stop from
// here on. The subscriptions go first, then the models, and only then are the datasets closed,
// field list first, so no view or callback is left over a closed dataset.
void TFrmTemplate::FormClose() {
    if (closed_) return;
    closed_ = true;
    docSub_.reset();
    fieldSub_.reset();
    typeModel_.release();
    docModel_.release();
    fieldModel_.release();
    dm_.RST_REF_DOC_FIELD->close();
    // The language condition belongs to this window; other users of the list get it whole.
    dm_.DisableAllCondition(dm_.RST_REF_DOC.get());
    dm_.RST_REF_DOC->close();
    dm_.RST_DOC_TYPE->close();
}

void TFrmTemplate::updateCounts() {
    if (closed_) return;
    // An inactive list counts as 0 rows.
    auto count = [](const data::Dataset& d) { return d.active() ? d.rowCount() : 0; };
    lblDocCount->setText(QString::number(count(*dm_.RST_REF_DOC)));
    lblFieldCount->setText(QString::number(count(*dm_.RST_REF_DOC_FIELD)));
}

// Needs the models bound by FormCreate, so createTemplates calls it right after construction.
void TFrmTemplate::setRunTimeCaptions() {
    docModel_->setHeaderData(0, Qt::Horizontal, L("Наименование документа", "Құжаттың аталуы"));
    fieldModel_->setHeaderData(0, Qt::Horizontal, L("Имя поля", "Аяның аталуы"));
    fieldModel_->setHeaderData(1, Qt::Horizontal, L("Имя поля в документе", "Құжаттағы аяның аталуы"));
    // The first column keeps its width unless its heading needs more; the last one
    // stretches over the rest, and the list is never so narrow that a heading is cut.
    QHeaderView* h = cxGrid2DBTableView1->horizontalHeader();
    // The first column is at least 200 pixels wide. A heading hint of 150 gives 200, and a hint of
    // 240 gives 240. The minimum width then adds the second heading's hint, both frame widths and
    // the width of the vertical scroll bar.
    const int first = std::max(200, h->sectionSizeHint(0));
    h->resizeSection(0, first);
    cxGrid2DBTableView1->setMinimumWidth(first + h->sectionSizeHint(1) + 2 * cxGrid2DBTableView1->frameWidth() +
                                         cxGrid2DBTableView1->verticalScrollBar()->sizeHint().width());
    // Rebuilding the tabs would emit currentChanged. Tab 0 means every language, and tabs 1 and 2
    // are the DOC_LANG values 1 and 2 used by actAddExecute and TabSettingClick.
    const QSignalBlocker block(TabSetting);
    while (TabSetting->count() > 0) TabSetting->removeTab(0);
    TabSetting->addTab(L("Все", "Барлығы"));
    TabSetting->addTab(L("На Русском языке", "орыс тілінде"));
    TabSetting->addTab(L("На Казахском языке", "қазақ тілінде"));
    TabSetting->setCurrentIndex(0);
    // Wider than its first size when a language's texts need it, before it is first shown.
    if (!isVisible()) resize(std::max(width(), minimumSizeHint().width()), height());
}

// Most actions do nothing without it. An empty list has current row -1.
bool TFrmTemplate::hasTemplate() const {
    const data::Dataset& d = *dm_.RST_REF_DOC;
    return d.active() && d.currentRow() >= 0;
}

// The editor exists before the row is appended. The new row takes its type from the current type
// row, and its language from the tab: tab 0 leaves DOC_LANG unset.
void TFrmTemplate::actAddExecute() {
    data::Dataset& rst = *dm_.RST_REF_DOC;
    if (!rst.active()) rst.open();
    auto ed = std::make_unique<TFrmEdtTemplate>(this, dm_, TemplateEditMode::Add);
    rst.append();
    // When anything throws, an unposted row is cancelled and a row the editor stored for the new
    // template is removed, before the error is rethrown.
    try {
        rst.setValue("DOC_TYPE_NAME", dm_.RST_DOC_TYPE->value("DOC_TYPE"));
        rst.setValue("ID_DOC_TYPE", dm_.RST_DOC_TYPE->value("ID"));
        if (TabSetting->currentIndex() == 1) rst.setValue("DOC_LANG", std::int64_t{1});
        if (TabSetting->currentIndex() == 2) rst.setValue("DOC_LANG", std::int64_t{2});
        if (onTemplateEditor) onTemplateEditor(ed.get());
        if (ed->exec() == QDialog::Accepted) {
            TemplateFile& f = ed->templateFile();
            rst.setValue("DOC_DATA", db::Bytes{std::move(f.bytes)});
            rst.setValue("DOC_TEXT", f.text);
            rst.post();
            return;
        }
    } catch (...) {
        if (rst.state() != data::DataState::Browse) rst.cancel();
        if (ed->storedNewTemplate()) rst.remove();
        throw;
    }
    rst.cancel();
    // The template stored for its attachments goes again with them.
    if (ed->storedNewTemplate()) rst.remove();
}

void TFrmTemplate::actEditExecute() {
    if (!hasTemplate()) return;
    data::Dataset& rst = *dm_.RST_REF_DOC;
    // The stored bytes are written to a working copy in FTemp. Its name comes from DOC_NAME, and
    // workingCopyPath picks the extension from the detected format, with .doc as the fallback.
    const std::string bytes = db::blobBytes(rst.value("DOC_DATA"));
    docgen::ensureTempFolder(FTemp);
    const std::string copy = workingCopyPath(FTemp, rst.text("DOC_NAME"), bytes);
    TempFile cleanup(copy);  // still open in the office: stays in the temporary folder
    docgen::native::writeFileBytes(copy, bytes);
    auto ed = std::make_unique<TFrmEdtTemplate>(this, dm_, TemplateEditMode::Edit, QString::fromStdString(copy));
    rst.edit();
    try {
        if (onTemplateEditor) onTemplateEditor(ed.get());
        if (ed->exec() == QDialog::Accepted) {
            TemplateFile& f = ed->templateFile();
            rst.setValue("DOC_DATA", db::Bytes{std::move(f.bytes)});
            rst.setValue("DOC_TEXT", f.text);
            rst.post();
            // After the post, both lists are read again from the database.
            rst.reopen();
            dm_.RST_REF_DOC_FIELD->close();
            dm_.RST_REF_DOC_FIELD->open();
            return;
        }
    } catch (...) {
        // Only an edit still open is cancelled; the error itself goes on up.
        if (rst.state() != data::DataState::Browse) rst.cancel();
        throw;
    }
    rst.cancel();
}

void TFrmTemplate::actDelExecute() {
    if (!hasTemplate()) return;
    data::Dataset& rst = *dm_.RST_REF_DOC;
    try {
        // A delete that is not confirmed does nothing.
        if (confirmDelete(this, rst.text("DOC_NAME"))) dm_.DeleteRecord(&rst);
    } catch (const vx::Error& e) {
        if (!usedByDocuments(e)) throw;
        std::string text =
            LangStr("Шаблон «%s» нельзя удалить: по нему созданы документы. Удалите сначала эти документы.",
                    "«%s» үлгісін жоюға болмайды: ол бойынша құжаттар жасалған. Алдымен сол құжаттарды жойыңыз.");
        // format puts the template name in place of the first %s.
        reportError(this, format(text, rst.text("DOC_NAME")));
    }
}

void TFrmTemplate::actAutoLoadDocExecute() {
    const std::string folder = ui().chooseFolder(LangStr("Папка с шаблонами", "Үлгілер қалтасы"));
    // An empty folder is taken as a cancelled choice.
    if (folder.empty()) return;
    RunProgress progress(this, L("Загрузка шаблонов: %1 из %2", "Үлгілерді жүктеу: %1 / %2"));
    // Every file goes under the current type row's ID. importFolder reports what came in and what
    // was refused in a single message box.
    importFolder(dm_, folder, this, progress.callback());
}

void TFrmTemplate::actAutoAllFieldsExecute() {
    if (!hasTemplate()) return;
    RunProgress progress(this, L("Чтение полей шаблонов: %1 из %2", "Үлгілердің аяларын оқу: %1 / %2"));
    // Walks every row the template list now holds, and so only the current tab's language, then
    // moves back to the first row.
    readAllTemplateFields(dm_, FTemp, this, progress.callback());
}

void TFrmTemplate::actAutoFieldExecute() {
    if (!hasTemplate()) return;
    // Reads the bookmarks of the current template only, then reads the field list again.
    ReadTemplateFields(dm_, FTemp, this);
}

void TFrmTemplate::actAddFieldsExecute() {
    if (!hasTemplate()) return;
    // A new link starts with field key 0 and an empty name. The field list is opened first when it
    // is closed.
    editFieldLink(L("Добавить новое поле в документ", "Қосу"), data::DataState::Insert, 0, QString(),
                  [](data::Dataset& f) {
                      if (!f.active()) f.open();
                      f.append();
                  });
}

void TFrmTemplate::actEdtFieldsExecute() {
    data::Dataset& links = *dm_.RST_REF_DOC_FIELD;
    // Needs a current link row as well, whose ID_FIELD and FIELD_NAME the dialog starts with.
    if (!hasTemplate() || !links.active() || links.currentRow() < 0) return;
    editFieldLink(L("Править поле в документ", "Түзету"), data::DataState::Edit,
                  static_cast<std::int32_t>(links.asInt("ID_FIELD")), QString::fromStdString(links.text("FIELD_NAME")),
                  [](data::Dataset& f) { f.edit(); });
}

void TFrmTemplate::editFieldLink(const QString& title, data::DataState startedAs, std::int32_t idField,
                                 const QString& fieldName, const std::function<void(data::Dataset&)>& start) {
    data::Dataset& f = *dm_.RST_REF_DOC_FIELD;
    // The dialog is built before start(f), so a failure in its constructor leaves no appended or
    // edited row behind.
    auto ed = std::make_unique<TFrmEdtTemplateField>(this, dm_, title, idField, fieldName);
    try {
        start(f);
        // choose() gives no value on cancel, which cancels the row. A value, 0 included, is posted
        // with the current template's ID, and the list is closed and reopened to read it again.
        if (const auto chosen = ed->choose()) {
            f.setValue("ID_DOC", dm_.RST_REF_DOC->value("ID"));
            f.setValue("ID_FIELD", std::int64_t{*chosen});
            f.post();
            f.close();
            f.open();
        } else {
            f.cancel();
        }
    } catch (const vx::Error& e) {
        // Only the row this dialog started is given up.
        if (f.state() == startedAs) f.cancel();
        // errorText puts the error's text in the catalogue's error message.
        reportError(this, errorText(e.what()));
    }
}

void TFrmTemplate::actDelFieldsExecute() {
    data::Dataset& f = *dm_.RST_REF_DOC_FIELD;
    if (!f.active() || f.currentRow() < 0) return;
    const std::string text = f.text("FIELD_NAME_TEXT");
    // An empty FIELD_NAME_TEXT makes the confirmation use FIELD_NAME.
    if (confirmDelete(this, text.empty() ? f.text("FIELD_NAME") : text)) dm_.DeleteRecord(&f);
}

void TFrmTemplate::TabSettingClick(int index) {
    data::Dataset* rst = dm_.RST_REF_DOC.get();
    // Every condition is cleared first, so the tabs do not stack. Tab 1 turns off "kaz" and runs
    // "rus", tab 2 does the reverse, and tab 0 only opens the list in case it is closed.
    dm_.DisableAllCondition(rst);
    if (index == 1) {
        dm_.DisableCondition(rst, "kaz", false);
        dm_.RunCondition(rst, true, db::Value{}, "rus", "");
    } else if (index == 2) {
        dm_.DisableCondition(rst, "rus", false);
        dm_.RunCondition(rst, true, db::Value{}, "kaz", "");
    } else {
        rst->open();
    }
    // The field list is opened again when it is found closed after the template list was
    // requeried.
    if (!dm_.RST_REF_DOC_FIELD->active()) dm_.RST_REF_DOC_FIELD->open();
}

std::unique_ptr<TFrmTemplate> createTemplates(QWidget* owner, data::TDM& dm, const std::string& tempFolder) {
    auto w = std::make_unique<TFrmTemplate>(owner, dm, tempFolder);
    // Captions are set on the models bound during construction, and the window is not yet shown.
    w->setRunTimeCaptions();
    return w;
}

void showTemplates(QWidget* owner, data::TDM& dm, const std::string& tempFolder) {
    // The temporary window lives until the end of this statement, so it is destroyed right after
    // exec() returns. done() has run FormClose by then.
    createTemplates(owner, dm, tempFolder)->exec();
}

}  // namespace vx::templates
