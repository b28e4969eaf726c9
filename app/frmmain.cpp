/*
 * The main window: it builds its actions from a table, then the menus, the tool bar with a
 * language box, a left column of collapsible button groups, a tree of catalogues with their
 * documents over a grid of the current document's fields, the status bar and two pop-up menus.
 * ConnectDBs, which the constructor does not call, connects the database, opens the three
 * datasets, binds the grids to models over them and wires the document actions and the search box.
 * A language switch commits open cell editors, reconnects through the application state, loads the
 * language file and reopens the datasets before retexting the window.
 */
#include "app/frmmain.h"
#include "app/application.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/config.h"
#include "core/lang.h"
#include "core/error.h"
#include "core/starttrace.h"
#include "core/uiservice.h"
#include "app/frmsettings.h"
#include "app/gridpaint.h"
#include "app/qtlanguage.h"
#include "app/quitsignals.h"
#include "app/utils.h"
#include "app/version.h"
#include "data/db/database.h"
#include "dataui/cataloguemodel.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/emptylist.h"
#include "dataui/report.h"
#include "references/mainactions.h"
#include "info/frmabout.h"
#include "info/frmnews.h"
#include "translit/frmtransliteration.h"
#include "templates/frmtemplate.h"
#include "documents/docactions.h"
#include "documents/frmbatchdoc.h"
#include "documents/officefeedback.h"
#include "documents/searchbox.h"
#include "data/firstrun/samples.h"
#include "dataui/pictures.h"

namespace vx::app {

namespace {
// The legal line shown in the widest status panel; in Russian it is followed by the
// configuration's "Redaction/r_desc" text, in Kazakh it stands alone (see CheckUpdate and
// ApplyLanguage).
const char* kLegalRus = "Документы, обновляются и отвечают нормам действующего законодательства РК. ";
const char* kLegalKaz =
    "Осы бағдарламалық қамтамасыз етудегі құжаттар жаңартылады және ҚР қазіргі заңнамасының нормаларына сәйкес келеді";
// Shown in the bold status panel only when the site's version marker differs from the running
// version; ApplyLanguage retranslates it only if it is already shown.
const char* kUpdateRus = "Есть обновление, посетите наш сайт.";
const char* kUpdateKaz = "Жаңартулар бар, біздің сайтты көріп шығыңыз.";

// fromStdString reads the bytes as UTF-8, which the Russian and Kazakh texts from LangStr and the
// configuration rely on.
QString q(const std::string& s) { return QString::fromStdString(s); }
// The name is taken relative to ":/icons/". A name ending in ".png" loads as one picture; any
// other name, such as "edit-find-symbolic", is drawn ahead at 16, 20, 32 and 40 pixels.
QIcon icon(const char* name) {
    const QString path = QStringLiteral(":/icons/") + QLatin1String(name);
    if (path.endsWith(QLatin1String(".png"))) return dataui::pngIcon(path);
    // "<name>-symbolic": drawn ahead at the menus' and the tool bar's sizes, single and double density.
    return dataui::sizedPngIcon(path, {16, 20, 32, 40});
}

// Catalogue cells carry a folder, document cells a text document.
class DocNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Only column 0 of a CatalogueDocumentModel gets a picture: a folder for catalogue rows, which
    // are also bold, and a document for the rest. Other columns and other models keep the default
    // styling. The two icons are static locals, so they are loaded on the first call and shared by
    // every delegate.
    void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(o, index);
        if (index.column() != 0) return;
        auto* m = dynamic_cast<const dataui::CatalogueDocumentModel*>(index.model());
        if (!m) return;
        static const QIcon folder = icon("folder.png"), doc = icon("x-office-document.png");
        o->icon = m->isCatalogue(index) ? folder : doc;
        o->features |= QStyleOptionViewItem::HasDecoration;
        o->decorationSize = QSize(16, 16);
        if (m->isCatalogue(index)) o->font.setBold(true);
    }
};
}  // namespace

// The order matters: buildLayout places the actions that buildActions creates, and FormCreate uses
// the window icon and the PopupTray menu that buildLayout sets up.
TFrmMain::TFrmMain(data::AppState& state, QWidget* parent) : QMainWindow(parent), state_(state) {
    setObjectName(QStringLiteral("FrmMain"));
    buildActions();
    buildLayout();
    FormCreate();
}

// keepConnection(nullptr) comes first, so that the application object no longer restores through
// state_ or calls the reread callback, which captures this window, once the window is gone.
TFrmMain::~TFrmMain() {
    keepConnection(nullptr);
    // Views and their models go before the datasets they show.
    docModel_.release();
    fieldModel_.release();
    // takeCentralWidget hands the central widget, and with it both grids, to a unique_ptr, so they
    // are deleted at the end of this body rather than later by QMainWindow's own destructor.
    const std::unique_ptr<QWidget> views(takeCentralWidget());
}

// Every action is made from one table row: the member to fill, the object name, a category kept as
// the "category" property, the caption, the hint, an optional shortcut and an optional icon name.
void TFrmMain::buildActions() {
    struct Def {
        QAction** slot;
        const char* name;
        const char* category;
        const char* caption;
        const char* hint;  // nullptr: none; "" same as caption
        QKeySequence key;
        const char* image;
    };
    const Def defs[] = {
        {&actDocAdd, "actDocAdd", "doc", "СОЗДАТЬ ДОКУМЕНТ", "", Qt::Key_Insert, "document-new-symbolic"},
        {&actEdtDoc, "actEdtDoc", "doc", "Редактирование документа", "", Qt::Key_F2, "document-edit-symbolic"},
        {&actDelDoc, "actDelDoc", "doc", "Удалить документ", "", Qt::Key_Delete, "edit-delete-symbolic"},
        {&actShowDoc, "actShowDoc", "doc", "Просмотр документа", "", Qt::Key_F3, "document-print-preview-symbolic"},
        {&actShowDocLatin, "actShowDocLatin", "doc", "Просмотр латиницей", "Просмотр документа латиницей", {}, nullptr},
        {&actSaveDocPdf, "actSaveDocPdf", "doc", "PDF", "Сохранить документ в PDF", {}, "document-save-as-symbolic"},
        {&actBatchDoc, "actBatchDoc", "doc", "Создать документы по таблице", "", {}, "x-office-spreadsheet-symbolic"},
        {&actShowTransliteration,
         "actShowTransliteration",
         "doc",
         "Transliteration",
         nullptr,
         {},
         "preferences-desktop-locale-symbolic"},
        {&actFilter, "actFilter", "filter", "Фильтр", "", {}, "edit-find-symbolic"},
        {&actDelFilter, "actDelFilter", "filter", "Снять фильтр", "", {}, "edit-clear-symbolic"},
        {&actFind, "actFind", "find", "Поиск", "", {}, "system-search-symbolic"},
        {&actClearFind, "actClearFind", "find", "Очистить", "Очистить поиск", {}, nullptr},
        {&actShowDocType, "actShowDocType", "", "Типы документов", "", {}, "folder-documents-symbolic"},
        {&actShowFieldRef,
         "actShowFieldRef",
         "",
         "Поля документов",
         "Открывает справочник полей используемых в документах",
         {},
         "view-list-symbolic"},
        {&actShowtemplate, "actShowtemplate", "", "Шаблоны", "", {}, "x-office-document-symbolic"},
        {&actShowCatalog, "actShowCatalog", "", "Каталоги", nullptr, {}, "folder-symbolic"},
        {&actNews, "actNews", "", "Новости программы", "", {}, "mail-unread-symbolic"},
        {&actShowSetting, "actShowSetting", "service", "Настройки", "", {}, "preferences-system-symbolic"},
        {&actMnuKaz, "actMnuKaz", "Lang", "Казахский", "", {}, nullptr},
        {&actMnuRus, "actMnuRus", "Lang", "Русский", "", {}, nullptr},
        {&actShowSite, "actShowSite", "help", "WEB-сайт программы", "", {}, nullptr},
        {&actHelp, "actHelp", "help", "Справка", "", Qt::Key_F1, "help-browser-symbolic"},
        {&actAbout, "actAbout", "help", "О программе", "", {}, "help-about-symbolic"},
        {&actClose, "actClose", "", "Завершение работы", "", {}, "application-exit-symbolic"},
    };
    for (const Def& d : defs) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QLatin1String(d.name));
        a->setProperty("category", QString::fromUtf8(d.category));
        // The hint rule traced: nullptr gives an empty hint, so the tool tip falls back to the
        // caption and the status tip stays empty (actShowCatalog shows "Каталоги" as its tip,
        // nothing in the status bar); an empty string gives the caption for both; any other text
        // is used for both.
        const QString hint = d.hint == nullptr ? QString() : (*d.hint ? QString::fromUtf8(d.hint) : a->text());
        a->setToolTip(hint.isEmpty() ? a->text() : hint);
        a->setStatusTip(hint);
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            // WindowShortcut makes Insert, Delete, F2, F3 and F1 fire only while this window is
            // active, so they do not trigger document actions from another open window.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        if (d.image) a->setIcon(icon(d.image));
        // Adding each action to the window itself keeps its shortcut working while the window is
        // active, whatever menu, bar or button it is also placed in.
        addAction(a);
        *d.slot = a;
    }
    // Russian starts checked, matching the language box's first item and the Russian CurrentLang
    // that ConnectDBs sets.
    actMnuRus->setCheckable(true);
    actMnuKaz->setCheckable(true);
    actMnuRus->setChecked(true);
    connect(actClose, &QAction::triggered, this, [this] { actCloseExecute(); });
    connect(actHelp, &QAction::triggered, this, [this] { actHelpExecute(); });
    connect(actShowSetting, &QAction::triggered, this, [this] { actShowSettingExecute(); });
    connect(actShowDocType, &QAction::triggered, this, [this] { actShowDocTypeExecute(); });
    connect(actShowFieldRef, &QAction::triggered, this, [this] { actShowFieldRefExecute(); });
    connect(actShowCatalog, &QAction::triggered, this, [this] { actShowCatalogExecute(); });
    connect(actShowtemplate, &QAction::triggered, this, [this] { actShowtemplateExecute(); });
    // actMnuRus and actMnuKaz each get two slots; Qt calls them in connection order, so the
    // language switch runs first and the check-mark lambda below then reads the new CurrentLang.
    connect(actMnuRus, &QAction::triggered, this, [this] { actMnuRusExecute(); });
    // dm() is dereferenced when the action fires, not when it is connected, so these connections
    // can exist before the data module is ready.
    connect(actShowTransliteration, &QAction::triggered, this, [this] { translit::showTransliteration(this, *dm()); });
    connect(actShowDocLatin, &QAction::triggered, this, [this] { translit::showDocumentInLatin(this, *dm()); });
    connect(actNews, &QAction::triggered, this, [this] { actNewsExecute(); });
    connect(actShowSite, &QAction::triggered, this, [] { ui().shellOpen(siteAddress()); });
    connect(actAbout, &QAction::triggered, this, [this] { info::showAbout(this, GetAppVersion(), siteAddress()); });
    connect(actMnuKaz, &QAction::triggered, this, [this] { actMnuKazExecute(); });
    // The check marks follow the language, never a click on their own.
    connect(actMnuRus, &QAction::triggered, this, [this] { actMnuRus->setChecked(CurrentLang == Lang::Rus); });
    connect(actMnuKaz, &QAction::triggered, this, [this] { actMnuKaz->setChecked(CurrentLang == Lang::Kaz); });
}

// The same action objects go into the menus, the tool bar, the left column and the pop-up menus,
// so enabling, retexting or triggering one acts on every place it appears.
void TFrmMain::buildLayout() {
    // Menu bar.
    QMenuBar* mb = menuBar();
    QMenu* refs = mb->addMenu(QStringLiteral("Справочники"));
    refs->setObjectName(QStringLiteral("N1"));
    refs->addActions({actShowDocType, actShowFieldRef, actShowtemplate});
    QMenu* docs = mb->addMenu(QStringLiteral("Документы"));
    docs->setObjectName(QStringLiteral("N2"));
    docs->addActions({actDocAdd, actEdtDoc, actDelDoc, actShowDoc, actShowDocLatin, actSaveDocPdf});
    docs->addSeparator();
    docs->addAction(actBatchDoc);
    QMenu* svc = mb->addMenu(QStringLiteral("Сервис"));
    svc->setObjectName(QStringLiteral("N3"));
    svc->addActions({actNews, actShowSetting});
    QMenu* lang = svc->addMenu(QStringLiteral("Язык"));
    lang->setObjectName(QStringLiteral("N4"));
    lang->addActions({actMnuKaz, actMnuRus});
    // The site entry is an action placed directly on the menu bar, not in a submenu, so a click
    // opens the site at once.
    mb->addAction(actShowSite);
    QMenu* help = mb->addMenu(QStringLiteral("Помощь"));
    help->setObjectName(QStringLiteral("N5"));
    help->addActions({actHelp, actAbout});

    // Tool bar with the language box at its right.
    auto* tb = addToolBar(QStringLiteral("ToolBar1"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setMovable(false);
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tb->setIconSize(QSize(20, 20));
    tb->addActions({actShowDocType, actShowFieldRef, actShowtemplate});
    tb->addSeparator();
    tb->addActions({actFilter, actDelFilter});
    tb->addSeparator();
    tb->addActions({actDocAdd, actEdtDoc, actDelDoc});
    tb->addSeparator();
    tb->addActions({actShowDoc, actSaveDocPdf});
    tb->addSeparator();
    tb->addAction(actClose);
    // An expanding spacer pushes the language box to the right end of the tool bar.
    auto* spacer = new QWidget(tb);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tb->addWidget(spacer);
    CmbLang = new QComboBox(tb);
    CmbLang->setObjectName(QStringLiteral("CmbLang"));
    CmbLang->addItems({QStringLiteral("Русский"), QStringLiteral("Казахский")});
    CmbLang->setCurrentIndex(0);
    CmbLang->setMinimumWidth(130);
    tb->addWidget(CmbLang);
    // activated is emitted only for a choice made by the user, not for setCurrentIndex, so
    // ApplyLanguage setting the box's index does not switch the language again.
    connect(CmbLang, &QComboBox::activated, this, [this](int i) { CmbLangChange(i); });

    auto* central = new QWidget(this);
    auto* hl = new QHBoxLayout(central);
    hl->setContentsMargins(2, 2, 2, 2);

    // Left column: collapsible categories of big buttons, then the picture.
    auto* panel2 = new QWidget(central);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setAutoFillBackground(true);
    QPalette pal = panel2->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel2->setPalette(pal);
    auto* pl = new QVBoxLayout(panel2);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(1);
    // Each category becomes a checkable header button above a box with one big button per action.
    // All start expanded; unchecking a header hides its box and turns its arrow to the right.
    const struct {
        const char* name;
        const char* title;
        std::vector<QAction*> acts;
    } cats[] = {
        {"catDoc", "Документы", {actDocAdd, actEdtDoc, actDelDoc, actShowDoc, actShowDocLatin, actShowTransliteration}},
        {"catFilter", "Фильтр", {actFilter, actDelFilter}},
        {"catRef", "Справочники", {actShowCatalog, actShowDocType, actShowFieldRef, actShowtemplate}},
        {"catExit", "Х", {actClose}},
    };
    for (const auto& c : cats) {
        auto* head = new QToolButton(panel2);
        head->setObjectName(QLatin1String(c.name));
        head->setText(QString::fromUtf8(c.title));
        head->setCheckable(true);
        head->setChecked(true);
        head->setArrowType(Qt::DownArrow);
        head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        head->setAutoRaise(true);
        auto* box = new QWidget(panel2);
        auto* bl = new QVBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(1);
        for (QAction* a : c.acts) {
            auto* b = new QToolButton(box);
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setIconSize(QSize(20, 20));
            b->setFixedHeight(45);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            QFont f = b->font();
            f.setBold(true);
            b->setFont(f);
            b->setStyleSheet(QStringLiteral("QToolButton{text-align:left;padding-left:6px;}"));
            bl->addWidget(b);
        }
        // The connection's context is box, so it is dropped if the box is deleted; head is only
        // read inside the lambda.
        connect(head, &QToolButton::toggled, box, [head, box](bool on) {
            box->setVisible(on);
            head->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        });
        pl->addWidget(head);
        pl->addWidget(box);
    }
    pl->addStretch(1);
    auto* image1 = new QLabel(panel2);
    image1->setObjectName(QStringLiteral("Image1"));
    // Drawn once the window is up: rendering the picture is not worth a later start.
    image1->setMinimumSize(200, 200);
    // With a zero delay the picture is drawn once control returns to the event loop; the 200 by
    // 200 minimum keeps the layout from shifting when the pixmap arrives, and the label as context
    // drops the call if it is deleted first.
    QTimer::singleShot(0, image1, [image1] { image1->setPixmap(dataui::appPicture(QStringLiteral("side"), 200)); });
    image1->setAlignment(Qt::AlignCenter);
    pl->addWidget(image1);
    // On a low screen the column scrolls instead of pushing the window past it.
    auto* leftScroll = new QScrollArea(central);
    leftScroll->setObjectName(QStringLiteral("Panel2Scroll"));
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftScroll->setWidgetResizable(true);
    leftScroll->setWidget(panel2);
    // leftColumn_ has to be set before fitLeftColumn, which reads the panel and the scroll bar
    // through it.
    leftColumn_ = leftScroll;
    fitLeftColumn();
    hl->addWidget(leftScroll);

    // Client area.
    GroupBox1 = new QGroupBox(QStringLiteral("Последние документы:"), central);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* gl = new QVBoxLayout(GroupBox1);
    auto* panel1 = new QHBoxLayout;
    edtFind = new QLineEdit(GroupBox1);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("..Для поиска введите часть названия или текст из документа…"));
    auto* speed = new QToolButton(GroupBox1);
    speed->setObjectName(QStringLiteral("SpeedButton2"));
    speed->setDefaultAction(actFind);
    speed->setAutoRaise(true);
    panel1->addWidget(edtFind, 1);
    panel1->addWidget(speed);
    gl->addLayout(panel1);

    // The upper pane holds the document tree with its count footer, the lower pane the field grid
    // with the language tabs; the upper pane cannot be collapsed and they start at 400 and 250
    // pixels.
    auto* split = new QSplitter(Qt::Vertical, GroupBox1);
    split->setObjectName(QStringLiteral("cxSplitter1"));
    auto* top = new QWidget(split);
    auto* tl = new QVBoxLayout(top);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    cxGrid1 = new IndicatedTreeView(top);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setUniformRowHeights(false);
    cxGrid1->setWordWrap(true);
    // The document list is read-only; a double click runs actEdtDoc instead (see the doubleClicked
    // connection below).
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setAlternatingRowColors(true);
    // The delegate is set for every column, but its initStyleOption changes only column 0 of a
    // catalogue model.
    cxGrid1->setItemDelegate(new DocNameDelegate(cxGrid1));
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    tl->addWidget(cxGrid1, 1);
    docCount = new QLabel(top);
    docCount->setObjectName(QStringLiteral("cxGrid1Footer"));
    docCount->setContentsMargins(4, 2, 4, 2);
    tl->addWidget(docCount);
    split->addWidget(top);

    auto* panel4 = new QWidget(split);
    panel4->setObjectName(QStringLiteral("Panel4"));
    auto* p4 = new QVBoxLayout(panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    GroupBox2 = new QGroupBox(QStringLiteral("Поля документа:"), panel4);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* g2 = new QVBoxLayout(GroupBox2);
    cxGrid2 = new QTableView(GroupBox2);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Field values are edited in place by a double click, the edit key or a click on a cell
    // already selected.
    cxGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    cxGrid2->verticalHeader()->setDefaultSectionSize(22);
    g2->addWidget(cxGrid2);
    p4->addWidget(GroupBox2, 1);
    TabSetting = new QTabBar(panel4);
    TabSetting->setObjectName(QStringLiteral("TabSetting"));
    TabSetting->setShape(QTabBar::RoundedSouth);
    TabSetting->setDrawBase(false);
    for (const char* t : {"Все", "На Русском языке", "На Казахском языке"}) TabSetting->addTab(QString::fromUtf8(t));
    p4->addWidget(TabSetting);
    // tabBarClicked reports -1 for a click that hits no tab, hence the check. It comes before the
    // bar changes its own current tab, which is why TabSettingClick sets the index itself.
    connect(TabSetting, &QTabBar::tabBarClicked, this, [this](int i) {
        if (i >= 0) guarded(this, [this, i] { TabSettingClick(i); });
    });
    split->addWidget(panel4);
    split->setCollapsible(0, false);
    split->setSizes({400, 250});
    gl->addWidget(split, 1);
    hl->addWidget(GroupBox1, 1);
    setCentralWidget(central);

    // Status bar: user, update notice (bold), legal line. The first two are as
    // wide as their texts, the legal line takes the rest of the bar.
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i == 2) StatusPanels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (i == 1) {
            QFont f = StatusPanels[i]->font();
            f.setBold(true);
            StatusPanels[i]->setFont(f);
        }
        statusBar()->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    // The office status indicators are added after the three panels, so they follow them in the
    // bar.
    docs::showOfficeStartIn(statusBar());
    docs::showFillReportIn(statusBar());

    // Pop-up menus.
    PMenuDoc = new QMenu(this);
    PMenuDoc->setObjectName(QStringLiteral("PMenuDoc"));
    PMenuDoc->addActions({actDocAdd, actEdtDoc, actDelDoc});
    PMenuDoc->addSeparator();
    PMenuDoc->addActions({actFilter, actDelFilter});
    // Both views are cast to their common base to fit one initializer list. Item views report the
    // request position in viewport coordinates, so it is mapped from the viewport to place the
    // menu at the click.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(cxGrid1), static_cast<QAbstractItemView*>(cxGrid2)})
        connect(v, &QWidget::customContextMenuRequested, this,
                [this, v](const QPoint& p) { PMenuDoc->popup(v->viewport()->mapToGlobal(p)); });
    PopupTray = new QMenu(this);
    PopupTray->setObjectName(QStringLiteral("PopupTray"));
    PopupTray->addActions({actHelp, actAbout, actShowSite});
    PopupTray->addSeparator();
    PopupTray->addActions({actMnuKaz, actMnuRus});
    PopupTray->addSeparator();
    PopupTray->addAction(actShowSetting);
    PopupTray->addSeparator();
    PopupTray->addAction(actClose);

    // Every double click on the document list triggers actEdtDoc, which itself acts only when
    // highlightedDocument finds a document row.
    connect(cxGrid1, &QAbstractItemView::doubleClicked, actEdtDoc, &QAction::trigger);
    connect(cxGrid2, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        // A double click on the value cell edits it in place; elsewhere it edits the document.
        if (!(i.flags() & Qt::ItemIsEditable)) actEdtDoc->trigger();
    });
    // The application's icon (set on the application object) unless started without it.
    if (QApplication::windowIcon().isNull()) setWindowIcon(applicationIcon());
}

// Example: with left and right margins of 2 each and a scroll bar hint of 15, frame is 19; a
// widest button hint of 230 gives 249, which beats the starting 209, so the column is 249 wide.
// Category header buttons are QToolButtons too and count.
void TFrmMain::fitLeftColumn() {
    // As wide as its widest caption in the current language, never narrower than its picture.
    int widest = 209;
    const auto* panel = leftColumn_->widget();
    const int frame = panel->layout()->contentsMargins().left() + panel->layout()->contentsMargins().right() +
                      leftColumn_->verticalScrollBar()->sizeHint().width();
    for (const QToolButton* b : panel->findChildren<QToolButton*>())
        widest = std::max(widest, b->sizeHint().width() + frame);
    leftColumn_->setFixedWidth(widest);
}

// LangStr picks the text for the current language, and every "%s" in it is replaced with the
// version, so the title follows a language switch.
QString TFrmMain::titleText() const {
    return QString::fromStdString(LangStr("Vornex Doc; Версия %s", "Vornex Doc; Болжам %s"))
        .replace(QStringLiteral("%s"), q(GetAppVersion()));
}

// The tray icon and its tip exist only where the system offers a tray; the balloon asks for 50
// seconds on screen. FormClose deletes the tray icon and ApplyLanguage updates its tip only if it
// is present.
void TFrmMain::FormCreate() {
    setWindowTitle(titleText());
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon = new QSystemTrayIcon(windowIcon(), this);
        TrayIcon->setToolTip(windowTitle());
        TrayIcon->setContextMenu(PopupTray);
        TrayIcon->show();
        TrayIcon->showMessage(QStringLiteral("Совет!"), QStringLiteral("Для смены языка выберите - сервис - язык"),
                              QSystemTrayIcon::Information, 50000);
    }
    settings_ = UserSettings::load();
    // Each reading of the settings renews the autostart entry (the executable may have moved).
    if (settings_.startWithSystem || settings_.newsAtStart || settings_.createDocBilingual)
        writeAutostartEntry(settings_.startWithSystem);
    FCreateDoc = settings_.createDocBilingual;
    std::string temp = settings_.tempFolder;
    // An empty stored folder means the system's temporary folder with a trailing separator, for
    // example "/tmp" becomes "/tmp/". QDir::tempPath is not empty, so temp.back() has a character
    // to read.
    if (temp.empty()) {
        temp = QDir::toNativeSeparators(QDir::tempPath()).toStdString();
        if (temp.back() != QDir::separator().toLatin1()) temp += QDir::separator().toLatin1();
        settings_.tempFolder = temp;
        // Stored at once, so that the first start leaves the system's folder stored.
        settings_.save();
    }
    state_.setTemp(temp);  // with a delimiter; the stored text stays as typed
}

// The settings are saved at once; an empty chosenTemp leaves the temporary folder that the state
// already holds unchanged.
void TFrmMain::applySettings(const UserSettings& s, const std::string& chosenTemp) {
    settings_ = s;
    settings_.save();
    FCreateDoc = settings_.createDocBilingual;
    if (!chosenTemp.empty()) state_.setTemp(chosenTemp);
}

// With no server configured the target is the database file in the user's local application data
// folder; otherwise the path handed to the connection is the server text itself.
ConnectTarget connectTarget() {
    // A server named in the configuration file replaces the local file; nothing is created there.
    ConnectTarget t;
    t.server = databaseServer();
    t.path = t.server.empty() ? db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA)) : t.server;
    return t;
}

// The sample-template loader is passed to TryConnect along with the target, the user and the
// configured password; the outcome and its error text go to the overload below.
void TFrmMain::ConnectDBs() {
    std::string err;
    // A new database starts with the sample templates, ready to use.
    const bool ok =
        state_.TryConnect(connectTarget().path, "SYSDBA", databasePassword(), err, firstrun::loadSampleTemplates);
    ConnectDBs(ok, err);
}

// A failed connection is only reported: the method goes on to load the user, open the datasets and
// bind the grids either way. The local message substitutes the one "%s" in its literal, so find
// always succeeds there; a server failure names the server in the current language.
void TFrmMain::ConnectDBs(bool attached, const std::string& err) {
    if (!attached) {
        const std::string server = connectTarget().server;
        if (server.empty()) {
            std::string text = "Ошибка при соединении с базой данных!\r\rТекст сообщения: %s";
            text.replace(text.find("%s"), 2, err);
            reportError(this, text);
        } else {
            const std::string text = LangStr("Не удалось подключиться к базе данных на сервере «",
                                             "Серверлегі дерекқорға қосылу мүмкін болмады: «") +
                                     server + "».\r\r" + LangStr("Текст сообщения: ", "Хабарлама мәтіні: ") + err;
            reportError(this, text);
        }
    }
    // There is no input-locale switch on this desktop; the keyboard layout is the user's.
    CurrentLang = Lang::Rus;
    // The user row is loaded before the status panel reads the user name, and transactions start
    // before the three datasets are opened; the search is preloaded before the grids and document
    // actions are wired.
    LoadUserInfo();
    StatusPanels[0]->setText(QStringLiteral("Пользователь: %1").arg(q(state_.userName())));
    state_.startTransactions();
    startupMark("user row");
    dm()->RST_REF_FOLDER_VIEW->open();
    dm()->RST_DOC->open();
    dm()->RST_DOC_FIELD->open();
    startupMark("lists open");
    dm()->preloadSearch();
    bindGrids();
    connectDocuments();
    // A team server that goes away is met again on the next action; the lists
    // are read anew then, except one being edited (what was typed stays).
    keepConnection(&state_, [this] {
        // Only datasets in Browse state are reopened and read through fetchAllRows; one being
        // edited keeps its rows and the values typed into it.
        for (data::Dataset* ds : {dm()->RST_REF_FOLDER_VIEW.get(), dm()->RST_DOC.get(), dm()->RST_DOC_FIELD.get()})
            if (ds->state() == data::DataState::Browse) {
                ds->reopen();
                ds->fetchAllRows();
            }
    });
}

// search_ is set only at the end of this method, so a second call returns at once and the actions
// are not connected twice, which would run each of them twice per click.
void TFrmMain::connectDocuments() {
    if (search_) return;
    connect(actDocAdd, &QAction::triggered, this,
            [this] { docs::actDocAddExecute(this, *dm(), [this] { return FCreateDoc; }); });
    // The document actions act on the highlighted document only, never on one
    // the list moved to behind a catalogue row.
    connect(actEdtDoc, &QAction::triggered, this, [this] {
        // highlightedDocument returns 0 for a catalogue row, an empty list or a cursor that does
        // not match the highlighted row, so the action then does nothing.
        if (highlightedDocument() != 0) docs::actEdtDocExecute(this, *dm());
    });
    connect(actDelDoc, &QAction::triggered, this, [this] {
        // The neighbour is computed before the delete runs, while the highlighted row is still in
        // the model.
        if (highlightedDocument() != 0) docs::actDelDocExecute(this, *dm(), neighbourOfHighlighted());
    });
    connect(actShowDoc, &QAction::triggered, this, [this] {
        if (highlightedDocument() != 0) docs::actShowDocExecute(this, *dm());
    });
    connect(actSaveDocPdf, &QAction::triggered, this, [this] {
        if (highlightedDocument() != 0) docs::actSaveDocPdfExecute(this, *dm());
    });
    connect(actBatchDoc, &QAction::triggered, this, [this] { docs::showBatchDocs(this, *dm()); });
    connect(actFilter, &QAction::triggered, this, [this] { docs::actFilterExecute(this, *dm()); });
    connect(actDelFilter, &QAction::triggered, this, [this] {
        edtFind->clear();  // the search goes with the filter
        docs::actDelFilterExecute(this, *dm());
    });
    // After a search changes the document list, the field dataset is opened or reopened so the
    // lower grid shows the fields of the new current document.
    search_ = new docs::TSearchBox(edtFind, *dm(), *dm()->RST_DOC, [this] {
        if (dm()->RST_DOC_FIELD->active()) dm()->RST_DOC_FIELD->reopen();
        else dm()->RST_DOC_FIELD->open();
    });
    // searchAction turns a TSearchBox member into a slot that runs it through guarded; search_ is
    // read at click time, after it has been created.
    auto searchAction = [this](void (docs::TSearchBox::*fn)()) {
        return [this, fn] { guarded(this, [this, fn] { (search_->*fn)(); }); };
    };
    connect(actFind, &QAction::triggered, this, searchAction(&docs::TSearchBox::RunSearch));
    connect(actClearFind, &QAction::triggered, this, searchAction(&docs::TSearchBox::ResetSearch));
}

// Examples: column 1 descending, the newest-first order, gives -1 and keeps the list's own order;
// a cleared indicator (-1) also gives -1; column 0 ascending sorts by column 0.
void TFrmMain::sortDocuments(int column, Qt::SortOrder order) {
    // Newest first is the list's own order: nothing to read ahead for it.
    const bool own = column == 1 && order == Qt::DescendingOrder;
    docModel_->sort(own || column < 0 ? -1 : column, order);
}

// Returns the document ID only when the current index belongs to the document dataset, that
// dataset is open with a current row, the index's row equals the dataset cursor, and the ID is a
// 64-bit integer; every other case gives 0, meaning no document.
std::int64_t TFrmMain::highlightedDocument() const {
    if (!docModel_ || !dm()) return 0;
    const QModelIndex at = cxGrid1->currentIndex();
    data::Dataset& doc = *dm()->RST_DOC;
    if (docModel_->datasetAt(at) != &doc || !doc.active() || doc.currentRow() < 0 ||
        docModel_->datasetRow(at) != doc.currentRow())
        return 0;
    const db::Value id = doc.value("ID");
    auto* i = std::get_if<std::int64_t>(&id);
    return i ? *i : 0;
}

std::int64_t TFrmMain::neighbourOfHighlighted() const {
    if (highlightedDocument() == 0) return 0;
    // Documents hang off column 0 of their catalogue rows, so the index is moved to column 0
    // before parent() and row() are read.
    const QModelIndex at = cxGrid1->currentIndex().siblingAtColumn(0);
    data::Dataset& doc = *dm()->RST_DOC;
    auto idOf = [&](const QModelIndex& i) -> std::int64_t {
        const int r = docModel_->datasetRow(i);
        if (r < 0 || docModel_->datasetAt(i) != &doc) return 0;
        const db::Value v = doc.value(r, doc.fieldIndex("ID"));
        auto* id = std::get_if<std::int64_t>(&v);
        return id ? *id : 0;
    };
    const QModelIndex folder = at.parent();
    const int n = docModel_->rowCount(folder);
    // Within the same catalogue, the next document comes first, else the one before: with
    // documents A, B and C, deleting B gives C and deleting C gives B.
    if (at.row() + 1 < n) return idOf(docModel_->index(at.row() + 1, 0, folder));
    if (at.row() > 0) return idOf(docModel_->index(at.row() - 1, 0, folder));
    // The only one of its catalogue: the next catalogue's first, else the one before's last.
    const int folders = docModel_->rowCount();
    for (int f = folder.row() + 1; f < folders; ++f) {
        const QModelIndex c = docModel_->index(f, 0);
        if (docModel_->rowCount(c) > 0) return idOf(docModel_->index(0, 0, c));
    }
    for (int f = folder.row() - 1; f >= 0; --f) {
        const QModelIndex c = docModel_->index(f, 0);
        if (const int k = docModel_->rowCount(c); k > 0) return idOf(docModel_->index(k - 1, 0, c));
    }
    return 0;
}

// A vx::Error from loading the user's roles is reported and swallowed, so ConnectDBs goes on
// opening the lists; other exceptions pass through.
void TFrmMain::LoadUserInfo() {
    try {
        state_.LoadUserInfo();
    } catch (const vx::Error& e) {
        std::string text = "Ошибка соединения с БД для получения ролей, текст ошибки: %s";
        text.replace(text.find("%s"), 2, e.what());
        reportError(this, text);
    }
}

// docModel_ is the guard: the models are bound once, however often ConnectDBs runs.
void TFrmMain::bindGrids() {
    if (docModel_) return;
    auto docs = std::make_unique<dataui::CatalogueDocumentModel>(*dm()->RST_REF_FOLDER_VIEW, *dm()->RST_DOC);
    docs->setColumns({QStringLiteral("DOC_NAME"), QStringLiteral("DATE_CREATE"), QStringLiteral("R_NAME")});
    docModel_.bind(cxGrid1, std::move(docs));
    cxGrid1->setColumnWidth(0, 420);
    cxGrid1->setColumnWidth(1, 150);
    cxGrid1->setItemDelegateForColumn(2, new DocKindDelegate(cxGrid1));
    cxGrid1->setColumnHidden(2, true);  // the kind column is kept but not laid out
    cxGrid1->header()->setStretchLastSection(true);
    // Newest first unless the user sorted by a heading; the choice is kept.
    {
        // The stored choice defaults to column 1 descending, the list's own newest-first order.
        auto s = userSettings();
        const int column = s->value(QStringLiteral("docList/sortColumn"), 1).toInt();
        const auto order = static_cast<Qt::SortOrder>(
            s->value(QStringLiteral("docList/sortOrder"), static_cast<int>(Qt::DescendingOrder)).toInt());
        cxGrid1->header()->setSectionsClickable(true);
        cxGrid1->header()->setSortIndicatorShown(true);
        cxGrid1->header()->setSortIndicator(column, order);
        sortDocuments(column, order);
        // Each change of the heading's sort indicator sorts at once and stores the column and
        // order for the next start.
        connect(cxGrid1->header(), &QHeaderView::sortIndicatorChanged, this, [this](int c, Qt::SortOrder o) {
            sortDocuments(c, o);
            auto s = userSettings();
            s->setValue(QStringLiteral("docList/sortColumn"), c);
            s->setValue(QStringLiteral("docList/sortOrder"), static_cast<int>(o));
        });
    }
    docModel_.linkCursor();
    docModel_.showEmptyText();
    // rowCount() with no parent counts the model's top-level rows; the footer is recounted after
    // every reset, insertion and removal.
    auto count = [this] { docCount->setText(QStringLiteral("%1").arg(docModel_->rowCount())); };
    connect(docModel_.get(), &QAbstractItemModel::modelReset, this, count);
    connect(docModel_.get(), &QAbstractItemModel::rowsInserted, this, count);
    connect(docModel_.get(), &QAbstractItemModel::rowsRemoved, this, count);
    count();
    // A model reset collapses the tree, so it is expanded again after every reset as well as now.
    cxGrid1->expandAll();
    connect(docModel_.get(), &QAbstractItemModel::modelReset, cxGrid1, &QTreeView::expandAll);
    connect(docModel_.get(), &dataui::CatalogueDocumentModel::operationFailed, this,
            [this](const QString& m) { reportError(this, m.toStdString()); });

    fieldModel_.bind(cxGrid2, dataui::valueGridModel(*dm()->RST_DOC_FIELD));
    cxGrid2->setColumnWidth(0, 344);
    cxGrid2->setColumnWidth(1, 245);
    cxGrid2->setColumnWidth(2, 197);
    cxGrid2->horizontalHeader()->setStretchLastSection(true);
    // Rows keep their stored order until the user sorts by a column's text.
    cxGrid2->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    cxGrid2->setSortingEnabled(true);
    fieldModel_.linkCursor();
    fieldModel_.showEmptyText();
}

// shown_ makes FormShow run on the first show only, not when the window is shown again after being
// hidden or minimised.
void TFrmMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TFrmMain::FormShow() {
    CheckUpdate();
    // The office takes seconds to start: it starts while the user looks at the
    // window, once the window's own start-up work is done.
    if (qEnvironmentVariable("VORNEXDOC_OFFICE_AHEAD") != QLatin1String("0"))
        QTimer::singleShot(2000, this, [this] { docs::startOfficeAhead(this); });
    // Once the window is on the screen; the fetch never holds the window up.
    QTimer::singleShot(0, this, [this] {
        // FStartNews is true only during this call, so the news routine can tell the start-up
        // showing from a click on the menu item.
        FStartNews = true;
        actNewsExecute();
        FStartNews = false;
    });
}

void TFrmMain::actNewsExecute() {
    info::actNewsExecute(this, FStartNews, settings_.newsAtStart, info::newsPageAddress(siteAddress()));
}

// The legal line is set here for the first show; ApplyLanguage sets it again on every switch.
void TFrmMain::CheckUpdate() {
    // In the language of the moment (a window first shown after a switch is in Kazakh).
    StatusPanels[2]->setText(CurrentLang == Lang::Kaz
                                 ? QString::fromUtf8(kLegalKaz)
                                 : QString::fromUtf8(kLegalRus) + q(ReadConfigValue("Redaction", "r_desc", "")));
    startUpdateCheck();
}

// updateChecked_ goes false before the request and true when the answer arrives; an empty marker
// or one equal to the running version leaves the update panel empty, and that emptiness is what
// ApplyLanguage tests.
void TFrmMain::startUpdateCheck() {
    // Never in the way of the window: the notice appears when the site answers.
    updateChecked_ = false;
    fetchUpdateMarker(this, [this](const std::string& marker) {
        updateChecked_ = true;
        if (marker.empty() || marker == GetAppVersion()) return;
        StatusPanels[1]->setText(q(LangStr(kUpdateRus, kUpdateKaz)));
    });
}

// FormClose runs before the base handler; the event is not ignored, so the window always closes.
void TFrmMain::closeEvent(QCloseEvent* e) {
    FormClose();
    QMainWindow::closeEvent(e);
}

void TFrmMain::FormClose() {
    // The document dataset is closed on the way out, and the tray icon is removed so it does not
    // stay behind the closed window.
    if (dm()) dm()->RST_DOC->close();
    delete TrayIcon;
    TrayIcon = nullptr;
}

void TFrmMain::actCloseExecute() { close(); }

// The file for the current language is looked up in the working directory first, then through
// dataFilePath; the result may name a file that does not exist.
QString TFrmMain::helpFile() {
    const QString name = CurrentLang == Lang::Rus ? QStringLiteral("hlp_rus.pdf") : QStringLiteral("hlp_kaz.pdf");
    if (QFileInfo::exists(name)) return QFileInfo(name).absoluteFilePath();
    return QString::fromStdString(dataFilePath(name.toStdString()));
}

void TFrmMain::actHelpExecute() {
    // Nothing is reported when the file is missing or has no viewer.
    const QString f = helpFile();
    if (QFileInfo::exists(f)) ui().shellOpen(f.toStdString());
}

// The dialog is modal, and its settings are applied and saved whatever exec returns.
void TFrmMain::actShowSettingExecute() {
    TFrmSettings settings(this, settings_);
    settings.exec();  // Esc and "Закрыть" alike keep what was changed
    applySettings(settings.settings(), settings.chosenTempFolder());
}

void TFrmMain::actShowDocTypeExecute() { refs::showDocTypes(this, *dm()); }
void TFrmMain::actShowFieldRefExecute() { refs::showFieldRef(this, *dm()); }
void TFrmMain::actShowCatalogExecute() { refs::showCatalog(this, *dm()); }
void TFrmMain::actShowtemplateExecute() { templates::showTemplates(this, *dm(), state_.FTemp()); }

// Tab 1 lifts the Kazakh condition and runs the Russian one, tab 2 the reverse; any other tab
// keeps all conditions off and just reopens the list. The field dataset then follows the new
// document list.
void TFrmMain::TabSettingClick(int index) {
    TabSetting->setCurrentIndex(index);
    auto* doc = dm()->RST_DOC.get();
    dm()->DisableAllCondition(doc);
    if (index == 1) {
        dm()->DisableCondition(doc, "kaz", false);
        dm()->RunCondition(doc, true, {}, "rus", "");
    } else if (index == 2) {
        dm()->DisableCondition(doc, "rus", false);
        dm()->RunCondition(doc, true, {}, "kaz", "");
    } else {
        doc->open();
    }
    if (!dm()->RST_DOC_FIELD->active()) dm()->RST_DOC_FIELD->open();
    else dm()->RST_DOC_FIELD->reopen();
}

void TFrmMain::actMnuRusExecute() {
    CurrentLang = Lang::Rus;
    ApplyLanguage();
}

void TFrmMain::actMnuKazExecute() {
    CurrentLang = Lang::Kaz;
    ApplyLanguage();
}

// Index 0 is the Russian item, any other index Kazakh, matching the items added in buildLayout.
void TFrmMain::CmbLangChange(int index) {
    if (index == 0) actMnuRusExecute();
    else actMnuKazExecute();
}

// QSignalBlocker keeps the bar from emitting while its texts and index change; only as many tabs
// as both the list and the bar have are renamed.
void TFrmMain::setTabTexts(const QStringList& texts) {
    const QSignalBlocker block(TabSetting);
    for (int i = 0; i < texts.size() && i < TabSetting->count(); ++i) TabSetting->setTabText(i, texts[i]);
    TabSetting->setCurrentIndex(0);
}

void TFrmMain::ApplyLanguage() {
    // What is typed into a grid cell anywhere is stored before the datasets close.
    for (QWidget* w : QApplication::topLevelWidgets()) commitOpenEditors(w);
    // Dataset rows go away with the connection: the views forget them first.
    state_.reconnect([] {
        applyQtLanguage(CurrentLang);  // every open window hears of the switch
        auto& loc = TFreeLocalizer::instance();
        loc.setAutoTranslate(true);
        loc.setLanguageDir(QFileInfo(QString::fromStdString(dataFilePath("rus.lng"))).absolutePath());
        loc.loadLanguageFile(CurrentLang == Lang::Kaz ? QStringLiteral("kaz.lng") : QStringLiteral("rus.lng"));
    });
    // The box names the languages as the menu does, whatever the file gives.
    for (auto [item, action] : {std::pair{0, actMnuRus}, std::pair{1, actMnuKaz}})
        CmbLang->setItemText(item, QString(action->text()).remove(QLatin1Char('&')));
    // All conditions are lifted and the datasets reopened unfiltered, which matches setTabTexts
    // moving the tabs back to "all".
    dm()->DisableAllCondition(dm()->RST_DOC.get());
    dm()->DisableAllCondition(dm()->RST_DOC_FIELD.get());
    dm()->RST_REF_FOLDER_VIEW->open();
    dm()->RST_DOC->open();
    dm()->RST_DOC_FIELD->open();
    if (CurrentLang == Lang::Kaz) {
        setTabTexts({QStringLiteral("Барлығы"), QStringLiteral("орыс тілінде"), QStringLiteral("қазақ тілінде")});
        GroupBox1->setTitle(QStringLiteral("Соңғы құжаттар"));
        StatusPanels[2]->setText(QString::fromUtf8(kLegalKaz));
        actMnuKaz->setChecked(true);
        actMnuRus->setChecked(false);
        CmbLang->setCurrentIndex(1);
    } else {
        const QString desc = q(ReadConfigValue("Redaction", "r_desc", ""));
        setTabTexts({QStringLiteral("Все"), QStringLiteral("На Русском языке"), QStringLiteral("На Казахском языке")});
        GroupBox1->setTitle(QStringLiteral("Последние документы:"));
        StatusPanels[2]->setText(QString::fromUtf8(kLegalRus) + desc);
        actMnuKaz->setChecked(false);
        actMnuRus->setChecked(true);
        CmbLang->setCurrentIndex(0);
    }
    StatusPanels[0]->setText(q(LangStr("Пользователь", "Қолданушы")) + QStringLiteral(": ") + q(state_.userName()));
    // The update notice is retranslated only if it is already shown; an empty panel means no
    // update was found.
    if (!StatusPanels[1]->text().isEmpty()) StatusPanels[1]->setText(q(LangStr(kUpdateRus, kUpdateKaz)));
    setWindowTitle(titleText());
    if (TrayIcon) TrayIcon->setToolTip(windowTitle());
    // The captions have just changed language, so the left column is measured again.
    fitLeftColumn();
}

// Only "Caption" is handled: the five grid column names below map to a header in one of the two
// models, and the method returns true for them; any other component or property returns false. A
// model not yet bound is skipped.
bool TFrmMain::setLocalizedText(const QString& component, const QString& property, const QString& value) {
    // Column headers come from the dataset fields; the language file may rename them.
    if (property != QLatin1String("Caption")) return false;
    auto setHeader = [&](QAbstractItemModel* m, int col) {
        if (m) m->setHeaderData(col, Qt::Horizontal, value);
    };
    if (component == QLatin1String("cxGrid1DBTableView2DOC_NAME")) setHeader(docModel_.get(), 0);
    else if (component == QLatin1String("cxGrid1DBTableView2DATE_CREATE")) setHeader(docModel_.get(), 1);
    else if (component == QLatin1String("cxGridDBTableView1FIELD_NAME_TEXT")) setHeader(fieldModel_.get(), 0);
    else if (component == QLatin1String("cxGridDBTableView1FIELD_VALUE")) setHeader(fieldModel_.get(), 1);
    else if (component == QLatin1String("cxGridDBTableView1FIELD_TEXT_PRIMER")) setHeader(fieldModel_.get(), 2);
    else return false;
    return true;
}

}  // namespace vx::app
