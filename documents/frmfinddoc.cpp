/*
 * Builds a modal search window over the template list dataset, made of a search box, a grid bound
 * to that dataset, and actions to search, choose and preview. choose() returns the dataset's
 * current row once the window is accepted. actSelect accepts only when the list is open with a
 * current row, and a double click or Enter triggers it as well. The search runs through a
 * TSearchBox tied to the line edit and the same dataset, and its errors are shown in a report
 * while the window stays open.
 */
#include "documents/frmfinddoc.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/uiservice.h"
#include "core/lang.h"
#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/emptylist.h"
#include "dataui/report.h"

namespace vx::docs {

TFrmFindDoc::TFrmFindDoc(QWidget* owner, data::TDM& dm) : TFrmBase(owner), dm_(dm) {
    setObjectName(QStringLiteral("FrmFindDoc"));
    setWindowTitle(QStringLiteral("Поиск документов"));
    Label1->setText(QStringLiteral("Поиск документов"));
    setMinimumSize(720, 480);

    // Each action is owned by the window and added to it, so its shortcut works inside the window;
    // an empty key sequence leaves it without a shortcut.
    auto make = [this](const char* name, const char* caption, const QKeySequence& key = {}) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    actFind = make("actFind", "Поиск");
    actSelect = make("actSelect", "Выбрать");
    actViewDoc = make("actViewDoc", "Предварительный просмотр", QKeySequence(Qt::Key_F3));

    auto* l = new QVBoxLayout(body());
    auto* row = new QHBoxLayout;
    edtFind = new QLineEdit(body());
    edtFind->setObjectName(QStringLiteral("edtFind"));
    // The placeholder and the search icon's tooltip share the search box's hint text.
    edtFind->setPlaceholderText(TSearchBox::hintText());
    edtFind->addAction(QIcon(QStringLiteral(":/icons/system-search-symbolic.svg")), QLineEdit::LeadingPosition)
        ->setToolTip(TSearchBox::hintText());
    auto* findButton = new QToolButton(body());
    findButton->setObjectName(QStringLiteral("SpeedButton1"));
    // The button shows only actFind's text and triggers it.
    findButton->setDefaultAction(actFind);
    findButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    findButton->setAutoRaise(true);
    row->addWidget(edtFind, 1);
    row->addWidget(findButton);
    l->addLayout(row);

    cxGrid1 = new QTableView(body());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    cxGrid1->verticalHeader()->setDefaultSectionSize(22);
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(cxGrid1, 1);
    Label2 = new QLabel(QStringLiteral("F3 - предварительный просмотр документа...."), body());
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    l->addWidget(Label2);

    // "Выбрать" at the left of the bottom band, "Закрыть" stays at the right.
    Button2 = new QPushButton(actSelect->text(), Button1->parentWidget());
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, actSelect, &QAction::trigger);
    connect(actSelect, &QAction::changed, Button2, [this] { Button2->setText(actSelect->text()); });
    // Index 0 puts the select button ahead of everything else in the bottom band.
    static_cast<QBoxLayout*>(Button1->parentWidget()->layout())->insertWidget(0, Button2);

    // Select and preview run through vx::guarded; actFind is connected separately in FormCreate
    // with its own catch.
    auto guarded = [this](auto fn) { return [this, fn] { vx::guarded(this, fn); }; };
    connect(actSelect, &QAction::triggered, this, guarded(&TFrmFindDoc::actSelectExecute));
    connect(actViewDoc, &QAction::triggered, this, guarded(&TFrmFindDoc::actViewDocExecute));
    // A double click or Enter on a row chooses it.
    connect(cxGrid1, &QAbstractItemView::activated, actSelect, &QAction::trigger);
    // The context menu offers only preview, popped up at the clicked point mapped from the
    // viewport to the screen.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->addAction(actViewDoc);
    connect(cxGrid1, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(cxGrid1->viewport()->mapToGlobal(p)); });

    FormCreate();
}

// The list outlives the window; the bound grid lets go of it first.
TFrmFindDoc::~TFrmFindDoc() = default;

void TFrmFindDoc::FormCreate() {
    data::Dataset& list = *dm_.RST_GRID_REF_DOC;
    // The list is opened only when closed, so an already open list keeps its rows and current
    // position.
    if (!list.active()) list.open();
    auto model = std::make_unique<dataui::DatasetTableModel>(list);
    // Column 0 is the name and column 1 the type, the order setColumnCaptions relies on.
    model->setColumns({QStringLiteral("DOC_NAME"), QStringLiteral("DOC_TYPE_NAME")});
    model_.bind(cxGrid1, std::move(model));
    cxGrid1->setColumnWidth(0, 430);
    // choose() reads the dataset's current row, not the grid's selection, so the grid's row has to
    // reach the dataset through this link.
    model_.linkCursor();
    model_.showEmptyText();
    search_ = new TSearchBox(edtFind, dm_, list);
    connect(actFind, &QAction::triggered, this, [this] {
        try {
            // A vx::Error from the search is reported and the window stays open; other exceptions
            // are not caught here.
            search_->RunSearch();
        } catch (const vx::Error& e) { reportError(this, e); }
    });
    // A search still in force from the last use shows as text, not as the hint.
    edtFind->setText(search_->activeSearch());
}

void TFrmFindDoc::setColumnCaptions(const QString& name, const QString& type) {
    model_->setHeaderData(0, Qt::Horizontal, name);
    model_->setHeaderData(1, Qt::Horizontal, type);
}

std::optional<TFrmFindDoc::Choice> TFrmFindDoc::choose() {
    // Any result other than Accepted gives no choice.
    if (exec() != QDialog::Accepted) return std::nullopt;
    const data::Dataset& list = *dm_.RST_GRID_REF_DOC;
    return Choice{list.asInt("ID"), list.text("DOC_NAME")};
}

void TFrmFindDoc::actSelectExecute() {
    const data::Dataset& list = *dm_.RST_GRID_REF_DOC;
    // Nothing happens with a closed list or no current row, so the window cannot be accepted
    // without a row to return.
    if (!list.active() || list.currentRow() < 0) return;
    accept();
}

void TFrmFindDoc::actViewDocExecute() {
    data::Dataset& list = *dm_.RST_GRID_REF_DOC;
    if (!list.active() || list.currentRow() < 0) return;
    // Previews the current row, passing its DOC_NAME; with no current row the action does nothing.
    dm_.PrintPreview(&list, list.text("DOC_NAME"));
}

}  // namespace vx::docs
