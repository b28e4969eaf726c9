/*
 * A modal editor for one document row: header fields bound to RST_DOC, a grid of field values over
 * RST_DOC_FIELD_EDIT, a rich-text description, and the attachments in RST_ATT_DATA. Choosing a
 * template, from the tree reference or the find window, writes ID_DOC and the names, posts the
 * header, creates the field rows, reloads the values and reads from the template's bookmarks which
 * word hints each field gets; the value delegate asks back for those hints and for earlier values.
 * Closing always runs done and then FormClose: the open cell is committed, the values are posted,
 * the header is posted or cancelled, and the editor's lists close. Attachments are written to a
 * chosen file, or opened from a temporary copy.
 */
#include "documents/frmedtdoc.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <memory>

#include "core/config.h"
#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/documents.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/emptylist.h"
#include "dataui/report.h"
#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "documents/docactions.h"
#include "documents/frmfinddoc.h"
#include "documents/valuegrid.h"
#include "references/gridref.h"
#include "references/treeref.h"

namespace vx::docs {

using data::DataState;

// Only the first "%s" of the current-language message is replaced, so the result reads, for
// example, "Ошибка. Описание: disk full".
std::string errorText(const std::string& what) {
    std::string text = LangStr("Ошибка. Описание: %s", "Қате. Сипаттамасы: %s");
    text.replace(text.find("%s"), 2, what);
    return text;
}

namespace {
// Counts both a changed existing row and a new one, so callers call edit() only when neither holds
// and post or cancel in either case.
bool editing(const data::Dataset& d) { return d.state() == DataState::Edit || d.state() == DataState::Insert; }

// Compared as QString, ignoring case, so "АКТ.DOC" ends with ".doc" too.
bool endsWithNoCase(const std::string& name, const std::string& ext) {
    return QString::fromStdString(name).endsWith(QString::fromStdString(ext), Qt::CaseInsensitive);
}

// The extension of a stored attachment name, lower case, without the dot; ""
// when the name has none.
std::string attachmentExtension(const std::string& name) {
    // The suffix is the text after the last dot, lower-cased: "Скан.PDF" gives "pdf" and
    // "a.tar.gz" gives "gz".
    const QString suffix = QFileInfo(QString::fromStdString(name)).suffix().toLower();
    // Only 1 to 5 Latin letters or digits count as an extension, so "отчёт.итоговый" or
    // "x.verylongext" yields "", as a name with no dot does.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    return plain.match(suffix).hasMatch() ? suffix.toStdString() : std::string();
}

// Word-processor files open in the office; by their extension, else by their bytes.
bool isWordProcessorFile(const std::string& name, const std::string& bytes) {
    static const QStringList word = {QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("dot"),
                                     QStringLiteral("dotx"), QStringLiteral("docm"), QStringLiteral("dotm"),
                                     QStringLiteral("rtf"),  QStringLiteral("odt"),  QStringLiteral("ott")};
    // A usable extension decides on its own, so "scan.pdf" is never sniffed; only a name without
    // one falls back to reading the bytes' format.
    const std::string ext = attachmentExtension(name);
    if (!ext.empty()) return word.contains(QString::fromStdString(ext));
    return docgen::native::detectFormat(bytes) != docgen::native::Format::Unknown;
}

// The file appears under its name only once it is whole.
void writeWhole(const std::string& path, const std::string& bytes) {
    // QSaveFile writes to a temporary file and renames it on commit, so a failed open, a short
    // write or a failed commit throws with the path and leaves any earlier file at that path as it
    // was.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !out.commit())
        throw db::Error(LangStr("Не удалось записать файл ", "Файлды жазу мүмкін болмады ") + path);
}

// The object name lets the label be found with findChild, alongside the named editors and actions.
QLabel* caption(const char* name, const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
}  // namespace

// Widgets are built top to bottom; FFlagView set means the document is not being created, so
// captions say editing and template choosing is turned off in FormShow.
TFrmEdtDoc::TFrmEdtDoc(QWidget* owner, data::TDM& dm, std::int64_t idDoc, bool view)
    : QDialog(owner), FIdDoc(idDoc), FFlagView(view), dm_(dm) {
    setObjectName(QStringLiteral("FrmEdtDoc"));
    setWindowTitle(QStringLiteral("Новый документ"));
    resize(900, 640);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Heading band.
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setAutoFillBackground(true);
    // The white Window colour shows only because autoFillBackground is on; otherwise the frame
    // stays transparent.
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    top->setPalette(white);
    top->setFrameShape(QFrame::StyledPanel);
    auto* tl = new QHBoxLayout(top);
    Image1 = new QLabel(top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/document-new-symbolic.svg")).pixmap(32, 32));
    lblCaption = caption("lblCaption", "Новый документ", top);
    QFont hf = lblCaption->font();
    hf.setBold(true);
    // The heading is 1.3 times the default size, so a 9 pt font becomes 11.7 pt.
    hf.setPointSizeF(hf.pointSizeF() * 1.3);
    lblCaption->setFont(hf);
    tl->addWidget(Image1);
    tl->addWidget(lblCaption, 1);
    root->addWidget(top);

    // Header fields, and the note at the right.
    auto* head = new QWidget(this);
    auto* hl = new QHBoxLayout(head);
    auto* grid = new QGridLayout;
    // Every header editor binds to a field of this dataset, so they all show and change its
    // current row.
    data::Dataset* doc = dm_.RST_DOC.get();
    DBEditEh1 = new dataui::DbButtonEdit(head);
    DBEditEh1->setObjectName(QStringLiteral("DBEditEh1"));
    DBEditEh1->bind(doc, QStringLiteral("DOC_NAME_REF"));
    // The template name changes only through chooseTemplate, never by typing.
    DBEditEh1->setFieldReadOnly(true);
    BtnFind = new QToolButton(head);
    BtnFind->setObjectName(QStringLiteral("BtnFind"));
    BtnFind->setText(QStringLiteral("Поиск"));
    BtnFind->setIcon(QIcon(QStringLiteral(":/icons/system-search-symbolic.svg")));
    BtnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    BtnFind->setAutoRaise(true);
    EdtName = new dataui::DbLineEdit(head);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->bind(doc, QStringLiteral("DOC_NAME"));
    EdtDate = new dataui::DbDateEdit(head);
    EdtDate->setObjectName(QStringLiteral("EdtDate"));
    EdtDate->bind(doc, QStringLiteral("DATE_CREATE"));
    EdtFolder = new dataui::DbButtonEdit(head);
    EdtFolder->setObjectName(QStringLiteral("EdtFolder"));
    EdtFolder->bind(doc, QStringLiteral("FOLDER_NAME"));
    // Like the template name, the folder is set only by the chooser behind the edit's button.
    EdtFolder->setFieldReadOnly(true);
    auto* tplRow = new QHBoxLayout;
    tplRow->addWidget(DBEditEh1, 1);
    tplRow->addWidget(BtnFind);
    grid->addWidget(caption("Label2", "Шаблон документа:", head), 0, 0);
    grid->addLayout(tplRow, 0, 1);
    grid->addWidget(caption("Label3", "Название документа:", head), 1, 0);
    grid->addWidget(EdtName, 1, 1);
    grid->addWidget(caption("Label4", "Дата создания:", head), 2, 0);
    grid->addWidget(EdtDate, 2, 1, Qt::AlignLeft);
    grid->addWidget(caption("Label5", "Папка для хранения:", head), 3, 0);
    grid->addWidget(EdtFolder, 3, 1);
    grid->setColumnStretch(1, 1);
    // The field grid takes three parts of the width and the note one.
    hl->addLayout(grid, 3);
    auto* note = new QVBoxLayout;
    lblAttention = caption("lblAttention", "Внимание", head);
    QFont bold = lblAttention->font();
    bold.setBold(true);
    lblAttention->setFont(bold);
    lblHint = caption("lblHint", "", head);
    lblHint->setWordWrap(true);
    lblHint->setMinimumWidth(240);
    note->addWidget(lblAttention);
    note->addWidget(lblHint, 1);
    hl->addLayout(note, 1);
    root->addWidget(head);

    // The three tabs.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    auto* tab1 = new QWidget;
    auto* t1 = new QVBoxLayout(tab1);
    cxGrid1 = new QTableView(tab1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing on a value cell start editing it at once.
    cxGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    cxGrid1->verticalHeader()->setDefaultSectionSize(24);
    cxGrid1->setWordWrap(true);
    QPalette sky = cxGrid1->palette();
    sky.setColor(QPalette::Highlight, QColor(135, 206, 235));
    sky.setColor(QPalette::HighlightedText, Qt::black);
    cxGrid1->setPalette(sky);
    t1->addWidget(cxGrid1, 1);
    PageControl->addTab(tab1, QStringLiteral("Поля документа"));
    EdtDesc = new dataui::DbRichView;
    EdtDesc->setObjectName(QStringLiteral("EdtDesc"));
    EdtDesc->bind(doc, QStringLiteral("DESC"));
    PageControl->addTab(EdtDesc, QStringLiteral("Дополнительная информация"));
    auto* tab3 = new QWidget;
    auto* t3 = new QVBoxLayout(tab3);
    cxGrid2 = new QTableView(tab3);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The attachment list is read-only; its files are only saved or opened.
    cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid2->horizontalHeader()->setStretchLastSection(true);
    t3->addWidget(cxGrid2, 1);
    auto* attRow = new QHBoxLayout;
    lblAttCount = new QLabel(tab3);
    lblAttCount->setObjectName(QStringLiteral("lblAttCount"));
    BtnAtSave = new QPushButton(tab3);
    BtnAtSave->setObjectName(QStringLiteral("BtnAtSave"));
    BtnAtShow = new QPushButton(tab3);
    BtnAtShow->setObjectName(QStringLiteral("BtnAtShow"));
    attRow->addWidget(lblAttCount, 1);
    attRow->addWidget(BtnAtSave);
    attRow->addWidget(BtnAtShow);
    t3->addLayout(attRow);
    PageControl->addTab(tab3, QStringLiteral("Вложения (дополнительные документы)"));
    root->addWidget(PageControl, 1);

    // Bottom band.
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("Panel3"));
    bottom->setFrameShape(QFrame::StyledPanel);
    auto* bl = new QHBoxLayout(bottom);
    lblGridHint = caption("lblGridHint", "Окно редактора закрывается клавишами Cntrl+Enter", bottom);
    BtnShowDoc = new QPushButton(bottom);
    BtnShowDoc->setObjectName(QStringLiteral("BtnShowDoc"));
    BtnClose = new QPushButton(bottom);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    bl->addWidget(lblGridHint, 1);
    bl->addWidget(BtnShowDoc);
    bl->addWidget(BtnClose);
    root->addWidget(bottom);

    // Each action carries its shortcut, is added to the dialog so the shortcut works anywhere
    // inside it, and runs its method through guarded; a paired button copies the action's text,
    // follows later text changes and triggers the action, so button and shortcut share one path.
    auto make = [this](const char* name, const char* text, const QKeySequence& key, QPushButton* b,
                       void (TFrmEdtDoc::*fn)()) {
        auto* a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, fn] { guarded(this, fn); });
        if (b) {
            b->setText(a->text());
            // In a QDialog an auto-default button takes Enter; switching it off keeps Enter inside
            // the fields and the grid.
            b->setAutoDefault(false);
            connect(a, &QAction::changed, b, [a, b] { b->setText(a->text()); });
            connect(b, &QPushButton::clicked, a, &QAction::trigger);
        }
        return a;
    };
    actClose =
        make("actClose", "Сохранить и закрыть", QKeySequence(Qt::Key_Escape), BtnClose, &TFrmEdtDoc::actCloseExecute);
    actAtSave = make("actAtSave", "Сохранить", {}, BtnAtSave, &TFrmEdtDoc::actAtSaveExecute);
    actAtShow = make("actAtShow", "Просмотр", {}, BtnAtShow, &TFrmEdtDoc::actAtShowExecute);
    actShowDoc =
        make("actShowDoc", "Просмотр документа", QKeySequence(Qt::Key_F3), BtnShowDoc, &TFrmEdtDoc::actShowDocExecute);
    connect(DBEditEh1, &dataui::DbButtonEdit::buttonClicked, this,
            [this] { guarded(this, &TFrmEdtDoc::DBEditEh1EditButtons0Click); });
    connect(BtnFind, &QToolButton::clicked, this, [this] { guarded(this, &TFrmEdtDoc::BtnFindClick); });
    connect(EdtFolder, &dataui::DbButtonEdit::buttonClicked, this,
            [this] { guarded(this, &TFrmEdtDoc::EdtFolderEditButtons0Click); });
    // A double click on an attachment opens it just as the Просмотр button does.
    connect(cxGrid2, &QAbstractItemView::doubleClicked, actAtShow, &QAction::trigger);

    // FormCreate needs the grids and lblAttCount built above, and setCaptions writes header data
    // into the models that FormCreate creates, so this order must stay.
    FormCreate();
    setCaptions(!FFlagView);
}

// The datasets outlive the window; the bound grids let go of them first.
TFrmEdtDoc::~TFrmEdtDoc() = default;

void TFrmEdtDoc::FormCreate() {
    data::Dataset& att = *dm_.RST_ATT_DATA;
    // The attachment list is filled from this dataset, so it is opened here if nothing has opened
    // it yet.
    if (!att.active()) att.open();

    values_.bind(cxGrid1, dataui::valueGridModel(*dm_.RST_DOC_FIELD_EDIT));
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Offers earlier values for a field: the view row is mapped to the dataset row, ID_FIELD_REF
    // is read, and when it holds an integer id the earlier values for that field are fetched; an
    // unmapped row, a missing column or a non-integer reference gives an empty list.
    delegate_ = new TValueDelegate(cxGrid1, [this](int row) {
        data::Dataset& d = *dm_.RST_DOC_FIELD_EDIT;
        const int r = values_->datasetRow(values_->index(row, 0));
        const int f = d.fieldIndex("ID_FIELD_REF");
        if (r < 0 || f < 0) return std::vector<std::string>{};
        try {
            const db::Value ref = d.value(r, f);
            auto* id = std::get_if<std::int64_t>(&ref);
            return id ? data::earlierValues(dm_, *id, FIdDoc) : std::vector<std::string>{};
        } catch (const vx::Error& e) {
            // Nothing to offer, typing goes on; a box over an opening editor
            // would take its focus, so the failure goes to the log.
            qWarning("earlier values not offered: %s", e.what());
            return std::vector<std::string>{};
        }
    });
    // Gives the delegate the word hints that readPlaceKinds stored for the row's field id, or an
    // empty ValueAsks when the field has none.
    delegate_->setAsks([this](int row) {
        data::Dataset& d = *dm_.RST_DOC_FIELD_EDIT;
        const int r = values_->datasetRow(values_->index(row, 0));
        const int f = d.fieldIndex("ID_FIELD_REF");
        if (r < 0 || f < 0) return ValueAsks{};
        const db::Value ref = d.value(r, f);
        auto* id = std::get_if<std::int64_t>(&ref);
        auto it = id ? asks_.find(*id) : asks_.end();
        return it == asks_.end() ? ValueAsks{} : it->second;
    });
    // The delegate is set on column 1 only, the column headed Значение.
    cxGrid1->setItemDelegateForColumn(1, delegate_);
    // The description column is read, never entered: the cursor keeps to the values.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now) {
        // Clicking row 3's description moves the cursor to row 3's value; NoUpdate leaves the
        // selection alone, and the repeated signal for column 1 passes this check, so there is no
        // loop.
        if (now.isValid() && now.column() != 1)
            cxGrid1->selectionModel()->setCurrentIndex(now.siblingAtColumn(1), QItemSelectionModel::NoUpdate);
    });
    values_.linkCursor();
    values_.showEmptyText();

    // Only the AT_NAME column is shown for each attachment.
    auto atts = std::make_unique<dataui::DatasetTableModel>(att);
    atts->setColumns({QStringLiteral("AT_NAME")});
    atts_.bind(cxGrid2, std::move(atts));
    atts_.linkCursor();
    atts_.showEmptyText();
    // The count follows reset, insert and remove, and is set once here for the rows already
    // loaded.
    auto count = [this] { lblAttCount->setText(QString::number(atts_->rowCount())); };
    connect(atts_.get(), &QAbstractItemModel::modelReset, this, count);
    connect(atts_.get(), &QAbstractItemModel::rowsInserted, this, count);
    connect(atts_.get(), &QAbstractItemModel::rowsRemoved, this, count);
    count();
}

// Also runs for the initial texts; renaming the actions updates their buttons through the changed
// connection made in make.
void TFrmEdtDoc::setCaptions(bool creating) {
    const QString title =
        creating ? L("СОЗДАТЬ ДОКУМЕНТ", "Құжатты жасау") : L("Редактирование документа", "Құжатты редакциялау");
    setWindowTitle(title);
    lblCaption->setText(title);
    lblGridHint->setText(L("Окно редактора закрывается клавишами Cntrl+Enter",
                           "Cntrl+Enter пернелері арқылы редактордың терезесі жабылады"));
    PageControl->setTabText(0, L("Поля документа", "Құжаттың аялары"));
    PageControl->setTabText(1, L("Дополнительная информация", "Қосымша ақпарат"));
    PageControl->setTabText(2, L("Вложения (дополнительные документы)", "Тіркемелер (қосымша құжаттар)"));
    values_->setHeaderData(0, Qt::Horizontal, L("Описание", "Сипаттау"));
    values_->setHeaderData(1, Qt::Horizontal, L("Значение", "Мәні"));
    values_->setHeaderData(2, Qt::Horizontal, L("Пример заполнения поля", "Аяны толтыру мысалы"));
    atts_->setHeaderData(0, Qt::Horizontal, L("Название файла", "Файлдың аты"));
    actAtSave->setText(L("Сохранить", "Сақтау"));
    actAtShow->setText(L("Просмотр", "Қарап шығу"));
}

// Runs FormShow and centring on the first show only. With the parent window frame at (100,100) and
// 1200×800, its centre is (700,500); the 900×640 dialog's rect centre is (449,319), so it moves to
// (251,181). Without a visible parent window the screen's available area is used.
void TFrmEdtDoc::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (centred_) return;
    centred_ = true;
    FormShow();
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        over && over->isVisible() ? over->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid()) move(area.center() - rect().center());
}

// QDialog would reject on Esc; catching it first sends Esc through actClose instead. Esc with a
// modifier goes on to QDialog.
void TFrmEdtDoc::keyPressEvent(QKeyEvent* e) {
    // Esc saves and closes, wherever it was pressed; it never cancels.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        actClose->trigger();
        return;
    }
    QDialog::keyPressEvent(e);
}

// For an existing document the values are reloaded and the word hints read, since no template
// choice will do that; a new document starts with focus on the template, an existing one on its
// name.
void TFrmEdtDoc::FormShow() {
    DBEditEh1->setEnabled(!FFlagView);
    BtnFind->setEnabled(!FFlagView);
    if (FFlagView) {
        data::Dataset& values = *dm_.RST_DOC_FIELD_EDIT;
        if (values.active()) values.reopen();
        else values.open();
        readPlaceKinds();
    }
    PageControl->setCurrentIndex(0);
    lblAttention->setText(L("Внимание", "Назар"));
    lblHint->setText(
        L("Если Вы не можете найти в том или ином разделе нужный Вам шаблон, то помните, что их можно "
          "найти в других похожих разделах.",
          "Егер Сіз кез келген бөлімде Сізге керекті үлгіні таба алмасаңыз, онда есіңізде болсын, "
          "оларды басқа да ұқсас бөлімдерде табуға болады."));
    if (FFlagView) EdtName->setFocus();
    else DBEditEh1->lineEdit()->setFocus();
}

// ---------------------------------------------------------------- template

std::optional<std::pair<std::int64_t, std::string>> chooseDocTemplate(QWidget* owner, data::TDM& dm) {
    // The tree lists RST_REF_DOC_VIEW_ALL keyed by ID_TYPE under ID_PARENT and shows DOC_NAME. A
    // cancel or an empty choice gives nullopt; an id of zero or less is a category, which is
    // reported and also gives nullopt; otherwise the id and the first shown value are returned.
    auto w = refs::TfrmReference::CreateParam<refs::TfrmTreeRef>(
        owner, *dm.RST_REF_DOC_VIEW_ALL, true, "Выберите шаблон документа", "ID_TYPE", "ID_PARENT", "DOC_NAME");
    w->FindDoc = true;
    w->setPreviewModule(&dm);
    w->setReferenceCaption(L("Выберите шаблон документа", "Құжаттың қалыпы"));
    w->setColumnCaption(1, L("Шаблон", "Құжат"));
    const auto c = w->choose();
    if (!c || c->values.empty()) return std::nullopt;
    if (c->idField <= 0) {
        reportError(owner,
                    LangStr("Вы выбрали категорию, а не документ. Пожалуйста, выберите шаблон документа для "
                            "создания.",
                            "Сіз құжатты емес, санатты таңдадыңыз. Құжат жасау үшін құжаттың үлгісін таңдаңыз."));
        return std::nullopt;
    }
    return std::make_pair(static_cast<std::int64_t>(c->idField), c->values.front());
}

void TFrmEdtDoc::DBEditEh1EditButtons0Click() {
    // Checked again here because the method can be reached with the button disabled, for example
    // through a direct call.
    if (FFlagView) return;
    if (auto chosen = chooseDocTemplate(this, dm_)) chooseTemplate(chosen->first, chosen->second);
}

void TFrmEdtDoc::BtnFindClick() {
    if (FFlagView) return;
    // The find window lives only in this block, so it is destroyed before the chosen template is
    // applied.
    std::optional<TFrmFindDoc::Choice> chosen;
    {
        TFrmFindDoc w(this, dm_);
        w.setColumnCaptions(L("Наименование документа", "Құжаттың аталуы"), L("Тип документа", "Құжаттың үлгісі"));
        chosen = w.choose();
    }
    if (chosen) chooseTemplate(chosen->id, chosen->name);
}

// The header row is put in edit state if needed, because setValue needs a row being edited.
void TFrmEdtDoc::chooseTemplate(std::int64_t id, const std::string& name) {
    data::Dataset& doc = *dm_.RST_DOC;
    if (!editing(doc)) doc.edit();
    doc.setValue("ID_DOC", id);
    // A document is named after its template until the user renames it.
    doc.setValue("DOC_NAME_REF", name);
    doc.setValue("DOC_NAME", name);
    CommitTemplateChoice();
}

// If post throws, the exception goes to the caller before stored_ is set or any field rows are
// made. A failure in createFieldRows is shown, and the values are still reloaded so the grid shows
// what the database holds.
void TFrmEdtDoc::CommitTemplateChoice() {
    dm_.RST_DOC->post();  // a failure leaves the row in edit state and is shown by the caller
    stored_ = true;
    try {
        data::createFieldRows(dm_, FIdDoc);  // commits, or rolls back and raises
    } catch (const vx::Error& e) { reportError(this, errorText(e.what())); }
    data::Dataset& values = *dm_.RST_DOC_FIELD_EDIT;
    // The values are reloaded to pick up the rows createFieldRows just made for the new template.
    values.close();
    values.open();
    readPlaceKinds();
    // Ready for the first value.
    PageControl->setCurrentIndex(0);
    // With no field rows, index(0,1) is invalid and no cell becomes current.
    cxGrid1->setCurrentIndex(values_->index(0, 1));
    cxGrid1->setFocus();
}

// asks_ is emptied first, so a document with no template, or a template that fails to load, leaves
// no hints from an earlier one.
void TFrmEdtDoc::readPlaceKinds() {
    asks_.clear();
    const data::Dataset& doc = *dm_.RST_DOC;
    if (!doc.active() || doc.currentRow() < 0 || db::isNull(doc.value("ID_DOC"))) return;
    const std::int64_t tpl = doc.asInt("ID_DOC");
    try {
        const std::string bytes = dm_.TemplateData(tpl);
        const auto f = docgen::native::detectFormat(bytes);
        // A .doc is read only by the office; its fields go without hints
        // rather than starting it for them.
        if (f != docgen::native::Format::Docx && f != docgen::native::Format::Odt && f != docgen::native::Format::Rtf)
            return;
        auto file = docgen::native::loadDocument(bytes);
        std::vector<std::string> names;
        // Bookmarks are numbered from 1 through bookmarkCount inclusive.
        for (int i = 1; i <= file->bookmarkCount(); ++i) names.push_back(file->bookmarkName(i));
        const inwords::Lang lang = inwords::langOfDoc(dm_.TemplateLang(tpl));
        // For each field, the distinct kinds of its matching bookmarks are collected, leaving out
        // Copy: two bookmarks of one kind plus a Copy bookmark give a one-entry list. The list is
        // sorted, and fields with no kinds get no entry, so the delegate's lookup falls back to an
        // empty ValueAsks.
        for (const auto& field : dm_.TemplateFields(tpl)) {
            ValueAsks asks{{}, lang};
            for (const auto& n : names) {
                const inwords::Kind k = inwords::kindOfBookmark(n);
                if (k != inwords::Kind::Copy && docgen::BookmarkMatchesField(n, field.name) &&
                    std::find(asks.kinds.begin(), asks.kinds.end(), k) == asks.kinds.end())
                    asks.kinds.push_back(k);
            }
            std::sort(asks.kinds.begin(), asks.kinds.end());
            if (!asks.kinds.empty()) asks_[field.id] = asks;
        }
    } catch (const vx::Error& e) {
        // The values are typed as ever, only without the words beside them.
        qWarning("words hints not shown: %s", e.what());
    }
}

// ---------------------------------------------------------------- catalogue

void TFrmEdtDoc::EdtFolderEditButtons0Click() {
    // The folder list is flat: keyed by ID with no parent column, showing FOLDER_NAME. Both the
    // key and the name must be chosen, and the row stays in edit state until closing posts or
    // cancels it.
    auto w = refs::TfrmReference::CreateParam<refs::TfrmGridRef>(
        this, *dm_.RST_REF_FOLDER, true, "Выберите папку для хранения документа", "ID", "", "FOLDER_NAME");
    w->setReferenceCaption(L("Выберите папку для хранения документа", "Құжатты сақтайтын буманы таңдаңыз"));
    const auto c = w->choose();
    if (!c || c->keys.empty() || c->values.empty()) return;
    data::Dataset& doc = *dm_.RST_DOC;
    if (!editing(doc)) doc.edit();
    doc.setValue("ID_FOLDER", std::int64_t{c->keys.front()});
    doc.setValue("FOLDER_NAME", c->values.front());
}

// ---------------------------------------------------------------- attachments

void TFrmEdtDoc::actAtSaveExecute() {
    // Nothing happens without a current attachment row.
    const data::Dataset& att = *dm_.RST_ATT_DATA;
    if (!att.active() || att.isEmpty() || att.currentRow() < 0) return;
    const std::string name = att.text("AT_NAME");
    const std::string own = attachmentExtension(name);
    // A word-processor file (or one stored without extension) is offered as .doc
    // or .docx; any other keeps its own type.
    const bool word = own.empty() || own == "doc" || own == "docx";
    std::vector<FileFilter> filters = {{"*.doc", "*.doc"}, {"*.docx", "*.docx"}};
    if (!word) filters = {{"*." + own, "*." + own}};
    int filter = 0;
    // The dialog returns the chosen filter's index: for a word file 1 means *.docx and anything
    // else *.doc.
    std::string file = ui().saveFileFiltered(LangStr("Сохранить", "Сақтау"), filters, name, filter);
    if (file.empty()) return;
    const std::string ext = !word ? "." + own : filter == 1 ? ".docx" : ".doc";
    // "Акт.doc" saved as *.doc stays "Акт.doc".
    if (!endsWithNoCase(file, ext)) file += ext;
    writeWhole(file, db::blobBytes(att.value("AT_DATA")));
}

// Does nothing without a current attachment row.
void TFrmEdtDoc::actAtShowExecute() {
    const data::Dataset& att = *dm_.RST_ATT_DATA;
    if (!att.active() || att.isEmpty() || att.currentRow() < 0) return;
    const std::string name = att.text("AT_NAME");
    const std::string bytes = db::blobBytes(att.value("AT_DATA"));
    if (isWordProcessorFile(name, bytes)) {
        // The working copy gets a plain name inside the temporary folder and is removed again.
        docgen::PreviewTemplate(dm_.office(), dm_.FTemp, name, bytes);
        return;
    }
    // Anything else opens in the desktop's own program for its type, from a
    // copy that keeps its real extension (in a folder of its own: names repeat).
    std::string ext = attachmentExtension(name);
    // With no usable extension in the name, the MIME type guessed from the bytes supplies one; if
    // that gives none, the copy has no extension.
    if (ext.empty())
        ext = QMimeDatabase().mimeTypeForData(QByteArray::fromStdString(bytes)).preferredSuffix().toStdString();
    docgen::ensureTempFolder(dm_.FTemp);
    // Each preview gets its own uniquely named folder under FTemp, so two attachments with the
    // same name do not overwrite each other.
    QTemporaryDir dir(QString::fromStdString(dm_.FTemp) + QStringLiteral("/vornexdoc-XXXXXX"));
    if (!dir.isValid())
        throw vx::Error(LangStr("Не удалось создать временную папку для просмотра файла.",
                                "Файлды қарау үшін уақытша буманы жасау мүмкін болмады."));
    dir.setAutoRemove(false);  // the program reads it after we are done
    std::string base = name;
    // The extension is stripped from the base and passed separately: "Скан.PDF" with ext "pdf"
    // gives base "Скан" and ".pdf".
    if (!ext.empty() && endsWithNoCase(base, "." + ext)) base.resize(base.size() - ext.size() - 1);
    const std::string path = docgen::safeTempPath(dir.path().toStdString(), base, ext.empty() ? "" : "." + ext);
    writeWhole(path, bytes);
    // When the desktop has no program for the file, a message box names the attachment.
    if (!ui().shellOpen(path)) {
        std::string text = LangStr("Нет программы для просмотра файла «%s».", "«%s» файлын қарайтын бағдарлама жоқ.");
        text.replace(text.find("%s"), 2, name);
        ui().messageBox(text, LangStr("Ошибка", "Қате"), MsgIcon::Error, MsgButtons::Ok, this);
    }
}

void TFrmEdtDoc::actShowDocExecute() {
    // A cell whose value cannot be committed stops the preview, so the document is never filled
    // from half-typed input.
    if (!delegate_->commitOpenEditor()) return;
    const data::Dataset& doc = *dm_.RST_DOC;
    // Nothing to fill before a template is chosen.
    if (!doc.active() || doc.currentRow() < 0 || db::isNull(doc.value("ID_DOC"))) return;
    docs::actShowDocExecute(this, dm_);
}

// ---------------------------------------------------------------- closing

bool TFrmEdtDoc::headerChanged() const {
    // True exactly when FormClose, given ok, would post the header: a row in edit state, changed,
    // with a template chosen.
    const data::Dataset& doc = *dm_.RST_DOC;
    return editing(doc) && doc.modified() && !db::isNull(doc.value("ID_DOC"));
}

// closing_ blocks a second done while the question box or FormClose is still running. Accepted
// keeps the header; any other result asks first when it has changes. Yes keeps them, No drops
// them, and cancelling the box leaves the editor open and unchanged. If FormClose fails, the
// dialog stays open too.
void TFrmEdtDoc::done(int r) {
    if (closing_) return;
    closing_ = true;
    bool keepHeader = r == QDialog::Accepted;
    // The close box cancels, but never drops typed header changes unasked.
    if (!keepHeader && headerChanged()) {
        switch (ui().messageBox(LangStr("Сохранить изменения?", "Өзгерістерді сақтау керек пе?"),
                                LangStr("Подтверждение", "Растамасы"), MsgIcon::Question, MsgButtons::YesNoCancel,
                                this)) {
        case MsgResult::Yes: keepHeader = true; break;
        case MsgResult::No: break;
        default: closing_ = false; return;  // the editor stays open as it was
        }
    }
    const bool closed = FormClose(keepHeader);
    closing_ = false;
    if (closed) QDialog::done(r);
}

// Stores what can be stored while nothing may wait for an answer: the open cell, the values row,
// and the header once a template is chosen; every failure goes to the log only.
void TFrmEdtDoc::saveTyped() {
    try {
        delegate_->commitOpenEditor();
        data::Dataset& values = *dm_.RST_DOC_FIELD_EDIT;
        if (editing(values)) values.post();
        data::Dataset& doc = *dm_.RST_DOC;
        if (editing(doc) && !db::isNull(doc.value("ID_DOC"))) doc.post();
    } catch (const vx::Error& e) {
        // Ending: no box can wait for an answer now.
        qWarning("the document editor could not store what was typed: %s", e.what());
    }
}

// Returns false, leaving the editor open, when the open cell cannot be committed or a post fails;
// the failure is shown. Errors while closing the lists are shown but still let the window close.
// Cancelling the header of a new row drops that row.
bool TFrmEdtDoc::FormClose(bool ok) {
    // 1. A value still being typed is kept, also on cancel.
    if (!delegate_->commitOpenEditor()) return false;
    data::Dataset& values = *dm_.RST_DOC_FIELD_EDIT;
    if (editing(values)) {
        try {
            values.post();
        } catch (const vx::Error& e) {
            reportError(this, e);
            return false;
        }
    }
    // 2. The header: stored on OK once a template is chosen; otherwise dropped.
    data::Dataset& doc = *dm_.RST_DOC;
    if (editing(doc)) {
        if (ok && !db::isNull(doc.value("ID_DOC"))) {
            try {
                doc.post();
            } catch (const vx::Error& e) {
                reportError(this, e);
                return false;
            }
        } else {
            doc.cancel();
        }
    }
    // 3. The lists show what is stored; the editor's own lists close.
    try {
        values.close();
        dm_.RST_ATT_DATA->close();
        // A first document in a catalogue brings the catalogue into the list.
        data::reopenDocumentLists(dm_, FIdDoc);
    } catch (const vx::Error& e) { reportError(this, e); }
    return true;
}

}  // namespace vx::docs
