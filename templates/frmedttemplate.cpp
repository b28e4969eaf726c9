/*
 * Builds and runs the template properties dialog over the current row of RST_REF_DOC and the
 * attachments in RST_ATT. Bound controls write straight into RST_REF_DOC; the file box is plain
 * text that readFile turns into file_ only on acceptance, keeping the dialog open if that fails.
 * The constructor opens RST_ATT and fetches all its rows, and a subscription keeps lblCount in
 * step. FormClose runs once, from done or the destructor, releasing the grid model, dropping the
 * subscription and closing RST_ATT. Adding an attachment may post a new template first, which
 * storedNew_ records.
 */
#include "templates/frmedttemplate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/dbcontrols.h"
#include "dataui/emptylist.h"
#include "dataui/report.h"
#include "docgen/native/native.h"
#include "references/treeref.h"
#include "templates/dialogparts.h"
#include "templates/messages.h"
#include "templates/templatecore.h"

namespace vx::templates {

namespace {
// Uses QString::toStdString, which gives UTF-8.
std::string stdstr(const QString& s) { return s.toStdString(); }
}  // namespace

TFrmEdtTemplate::TFrmEdtTemplate(QWidget* owner, data::TDM& dm, TemplateEditMode mode, const QString& file)
    : QDialog(owner), dm_(dm) {
    setObjectName(QStringLiteral("FrmEdtTemplate"));
    setWindowTitle(QStringLiteral("Шаблон"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    // makeHeader fills Image1 and Label1 through its reference parameters.
    outer->addWidget(makeHeader(this, Image1, Label1));

    actSave = makeAction(this, "actSave", QStringLiteral("Сохранить"));
    // actOk has no caption or button; it serves EnterAsOk and accepts just like actSave.
    actOk = makeAction(this, "actOk", QString());
    // Escape rejects, which reaches done without reading the file.
    actCancel = makeAction(this, "actCancel", QStringLiteral("Отменить"), QKeySequence(Qt::Key_Escape));
    actAtAdd = makeAction(this, "actAtAdd", QStringLiteral("Добавить"));
    actAtDel = makeAction(this, "actAtDel", QStringLiteral("Удалить"));
    connect(actSave, &QAction::triggered, this, &QDialog::accept);
    connect(actOk, &QAction::triggered, this, &QDialog::accept);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    connect(actAtAdd, &QAction::triggered, this, [this] { actAtAddExecute(); });
    connect(actAtDel, &QAction::triggered, this, [this] { actAtDelExecute(); });

    data::Dataset* rst = dm_.RST_REF_DOC.get();
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 4);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    Label2 = label("Label2", "Файл шаблона:");
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    btnFileChoose = new QToolButton(this);
    btnFileChoose->setObjectName(QStringLiteral("btnFileChoose"));
    btnFileChoose->setText(QStringLiteral("…"));
    btnFileOpen = new QToolButton(this);
    btnFileOpen->setObjectName(QStringLiteral("btnFileOpen"));
    btnFileOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(btnFileChoose, &QToolButton::clicked, this, [this] { btnFileChooseClick(); });
    connect(btnFileOpen, &QToolButton::clicked, this, [this] { btnFileOpenClick(); });
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(1);
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnFileChoose);
    fileRow->addWidget(btnFileOpen);

    Label3 = label("Label3", "Тип документа:");
    edtDocType = new dataui::DbButtonEdit(this);
    edtDocType->setObjectName(QStringLiteral("edtDocType"));
    edtDocType->bind(rst, QStringLiteral("DOC_TYPE_NAME"));
    edtDocType->lineEdit()->setReadOnly(true);  // the type comes from the chooser with its key
    connect(edtDocType, &dataui::DbButtonEdit::buttonClicked, this, [this] { edtDocTypeButtonClick(); });

    Label4 = label("Label4", "Наименование документа:");
    edtDocName = new dataui::DbLineEdit(this);
    edtDocName->setObjectName(QStringLiteral("edtDocName"));
    // Caps what can be typed into DOC_NAME at 255 characters.
    edtDocName->setMaxLength(255);
    edtDocName->bind(rst, QStringLiteral("DOC_NAME"));

    Label5 = label("Label5", "Язык:");
    // DOC_LANG stores code 1 or 2 for the two entries.
    cmbLang = new DbCodeCombo({{QStringLiteral("РУС"), 1}, {QStringLiteral("КАЗ"), 2}}, this);
    cmbLang->setObjectName(QStringLiteral("cmbLang"));
    cmbLang->bind(rst, QStringLiteral("DOC_LANG"));
    Label6 = label("Label6", "Расширение файла:");
    // R_NAME stores 0 for the first extension entry and 1 for the second.
    cmbKind = new DbCodeCombo({{QStringLiteral("*.doc"), 0}, {QStringLiteral("*.xls"), 1}}, this);
    cmbKind->setObjectName(QStringLiteral("cmbKind"));
    cmbKind->bind(rst, QStringLiteral("R_NAME"));

    grid->addWidget(Label2, 0, 0);
    grid->addLayout(fileRow, 0, 1, 1, 3);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(edtDocType, 1, 1, 1, 3);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(edtDocName, 2, 1, 1, 3);
    grid->addWidget(Label5, 3, 0);
    grid->addWidget(cmbLang, 3, 1);
    grid->addWidget(Label6, 3, 2);
    grid->addWidget(cmbKind, 3, 3);
    // Columns 1 and 3 share the spare width; the file, type and name rows span columns 1 to 3.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    outer->addLayout(grid);

    pcInfo = new QTabWidget(this);
    pcInfo->setObjectName(QStringLiteral("pcInfo"));
    tsDesc = new QWidget(pcInfo);
    tsDesc->setObjectName(QStringLiteral("tsDesc"));
    auto* descLay = new QVBoxLayout(tsDesc);
    memDesc = new dataui::DbMemo(tsDesc);
    memDesc->setObjectName(QStringLiteral("memDesc"));
    memDesc->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memDesc->setLineWrapMode(QPlainTextEdit::NoWrap);
    memDesc->bind(rst, QStringLiteral("DESC"));
    descLay->addWidget(memDesc);

    tsAttachments = new QWidget(pcInfo);
    tsAttachments->setObjectName(QStringLiteral("tsAttachments"));
    auto* attLay = new QHBoxLayout(tsAttachments);
    auto* attLeft = new QVBoxLayout;
    grdAttachments = new QTableView(tsAttachments);
    grdAttachments->setObjectName(QStringLiteral("grdAttachments"));
    grdAttachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAttachments->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdAttachments->verticalHeader()->hide();
    grdAttachments->horizontalHeader()->setStretchLastSection(true);
    grdAttachments->setStyleSheet(
        QStringLiteral("QTableView { selection-background-color: #A6CAF0; selection-color: black; }"));
    dataui::installEmptyListText(grdAttachments);
    lblCount = new QLabel(tsAttachments);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    attLeft->addWidget(grdAttachments, 1);
    attLeft->addWidget(lblCount);
    auto* attButtons = new QVBoxLayout;
    btnAtAdd = actionButton(tsAttachments, "btnAtAdd", actAtAdd);
    btnAtDel = actionButton(tsAttachments, "btnAtDel", actAtDel);
    attButtons->addWidget(btnAtAdd);
    attButtons->addWidget(btnAtDel);
    attButtons->addStretch(1);
    attLay->addLayout(attLeft, 1);
    attLay->addLayout(attButtons);
    pcInfo->addTab(tsDesc, QStringLiteral("Дополнительная информация:"));
    pcInfo->addTab(tsAttachments, QStringLiteral("Вложения(дополнительные документы)"));
    // The attachments tab is the one shown first.
    pcInfo->setCurrentWidget(tsAttachments);
    auto* pcLay = new QVBoxLayout;
    pcLay->setContentsMargins(12, 0, 12, 0);
    pcLay->addWidget(pcInfo);
    outer->addLayout(pcLay, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 4, 12, 0);
    buttons->addStretch(1);
    buttons->addWidget(actionButton(this, "btnSave", actSave));
    buttons->addWidget(actionButton(this, "btnCancel", actCancel));
    outer->addLayout(buttons);
    setFixedSize(640, 520);

    // FormCreate: the attachments of the current template.
    data::Dataset& att = *dm_.RST_ATT;
    auto model = std::make_unique<dataui::DatasetTableModel>(att);
    model->setColumns({QStringLiteral("AT_NAME")});
    attModel_.bind(grdAttachments, std::move(model));
    attModel_.linkCursor();
    // Recounts on every listed event that changes the number of rows, including open and close;
    // countSub_ keeps the subscription alive until FormClose resets it.
    countSub_ = att.subscribe([this](data::DsEvent e, int) {
        if (e == data::DsEvent::Opened || e == data::DsEvent::Closed || e == data::DsEvent::RowInserted ||
            e == data::DsEvent::RowRemoved || e == data::DsEvent::RowsFetched || e == data::DsEvent::RowsInserted)
            updateCount();
    });
    att.open();
    // All rows are fetched so rowCount in updateCount covers every attachment.
    att.fetchAllRows();
    updateCount();

    enter_ = new EnterAsOk(this, actOk);
    // The widgets built above exist by now, so Enter in any of them accepts.
    enter_->watchChildren();
    // Captions come after the model is bound, so the header of column 0 in the attachments grid
    // can be set.
    setCaptions(mode);
    edtFile->setText(file);
}

// closed_ turns this into a no-op when done has already closed the form.
TFrmEdtTemplate::~TFrmEdtTemplate() { FormClose(); }

void TFrmEdtTemplate::done(int r) {
    if (r == QDialog::Accepted && !readFile()) return;  // open with everything typed
    QDialog::done(r);
    // Runs after the base done for accepted and rejected results alike; closed_ keeps it from
    // running twice.
    FormClose();
}

bool TFrmEdtTemplate::readFile() {
    // Surrounding spaces are dropped, so a box of spaces counts as empty.
    const std::string path = stdstr(edtFile->text().trimmed());
    try {
        // An empty path takes the same report-and-refocus route as a failed read.
        if (path.empty()) throw vx::Error(LangStr("Не выбран файл шаблона.", "Үлгі файлы таңдалмаған."));
        // file_ changes only on success; a throw leaves its previous content.
        file_ = readTemplateFile(dm_, path);
        return true;
    } catch (const vx::Error& e) {
        reportError(this, errorText(e.what()));
        edtFile->setFocus();
        return false;
    }
}

void TFrmEdtTemplate::FormClose() {
    if (closed_) return;
    closed_ = true;
    // The model and subscription go before RST_ATT closes, so its Closed event no longer calls
    // updateCount.
    attModel_.release();
    countSub_.reset();
    dm_.RST_ATT->close();
}

void TFrmEdtTemplate::updateCount() {
    const data::Dataset& att = *dm_.RST_ATT;
    // An inactive dataset shows 0 whatever rowCount would return.
    lblCount->setText(att.active() ? QString::number(att.rowCount()) : QStringLiteral("0"));
}

void TFrmEdtTemplate::setCaptions(TemplateEditMode mode) {
    const QString title = mode == TemplateEditMode::Add ? L("Новый шаблон", "Жаңа") : L("Править шаблон", "Түзету");
    setWindowTitle(title);
    Label1->setText(title);
    pcInfo->setTabText(pcInfo->indexOf(tsDesc), L("Дополнительная информация:", "Қосымша ақпарат"));
    pcInfo->setTabText(pcInfo->indexOf(tsAttachments),
                       L("Вложения (дополнительные документы)", "Тіркемелер (қосымша құжаттар)"));
    actAtAdd->setText(L("Добавить", "Қосу"));
    actAtDel->setText(L("Удалить", "Жою"));
    // Skipped when the grid holds no model.
    if (attModel_) attModel_->setHeaderData(0, Qt::Horizontal, L("Название файла", "Файлдың аты"));
}

void TFrmEdtTemplate::btnFileChooseClick() {
    const std::string path = ui().openFile(stdstr(L("Файл шаблона", "Үлгі файлы")), {});
    // An empty path stops here, leaving the box and the name as they were.
    if (path.empty()) return;
    edtFile->setText(QString::fromStdString(path));
    const std::string name = nameUpToBracket(fileNameOf(path));
    // The name box is set only when the write into DOC_NAME succeeds, so it never shows a name the
    // row did not take.
    if (edtDocName->link().write(db::Value{name})) edtDocName->setText(QString::fromStdString(name));
}

// Opens whatever the box holds, untrimmed.
void TFrmEdtTemplate::btnFileOpenClick() { ui().shellOpen(stdstr(edtFile->text())); }

void TFrmEdtTemplate::edtDocTypeButtonClick() {
    // Tree chooser over RST_DOC_TYPE with key ID, parent ID_PARENT and shown column DOC_TYPE.
    auto chooser = refs::TfrmReference::CreateParam<refs::TfrmTreeRef>(
        this, *dm_.RST_DOC_TYPE, true, "Выберите тип документа", "ID", "ID_PARENT", "DOC_TYPE");
    chooser->setReferenceCaption(L("Типы документов", "Құжаттардың үлгілері"));
    chooser->setColumnCaption(1, L("Тип документа", "Құжаттың үлгісі"));
    const auto c = chooser->choose();
    // Cancel or an empty choice leaves the row untouched.
    if (!c || c->keys.empty()) return;
    data::Dataset& rst = *dm_.RST_REF_DOC;
    // Only the first chosen key is used; DOC_TYPE_NAME gets the first returned text, or null when
    // none came back.
    rst.setValue("ID_DOC_TYPE", std::int64_t{c->keys.front()});
    rst.setValue("DOC_TYPE_NAME", c->values.empty() ? db::Value{} : db::Value{c->values.front()});
}

void TFrmEdtTemplate::actAtAddExecute() {
    const std::string path = ui().openFile(stdstr(L("Вложение", "Тіркеме")), {});
    if (path.empty()) return;
    data::Dataset& tpl = *dm_.RST_REF_DOC;
    data::Dataset& att = *dm_.RST_ATT;
    try {
        if (tpl.state() == data::DataState::Insert) {
            // An attachment refers to its template in the database: store the
            // new template now and keep editing it.
            tpl.post();
            // Editing again keeps the bound controls writing into the same, now stored, row.
            tpl.edit();
            storedNew_ = true;
        }
        att.append();
        att.setValue("AT_NAME", attachmentName(fileNameOf(path)));
        att.setValue("AT_DATA", db::Bytes{docgen::native::readFileBytes(path)});
        // ID is read after any post above, so a template just stored supplies its key here.
        att.setValue("ID_DOC", tpl.value("ID"));
        att.post();
        // Closing, reopening and fetching everything reloads the list so the grid and count
        // include the stored row.
        att.close();
        att.open();
        att.fetchAllRows();
    } catch (const vx::Error& e) {
        // A failure cancels a half-filled attachment row; a template already posted above stays
        // posted.
        if (att.state() == data::DataState::Insert) att.cancel();
        reportError(this, errorText(e.what()));
    }
}

void TFrmEdtTemplate::actAtDelExecute() {
    data::Dataset& att = *dm_.RST_ATT;
    // Nothing to delete while the list is closed or has no current row.
    if (!att.active() || att.currentRow() < 0) return;
    try {
        // DeleteRecord runs only after the user confirms with the attachment's name.
        if (confirmDelete(this, att.text("AT_NAME"))) dm_.DeleteRecord(&att);
    } catch (const vx::Error& e) { reportError(this, errorText(e.what())); }
}

}  // namespace vx::templates
