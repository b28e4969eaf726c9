/*
 * Provides the reference-book window that the tree and grid forms build on: a header with the
 * caption and a refresh link, a body layout the subclass fills with its view, and a button row
 * that mirrors the actions. construct() gives the window its own dataset through clone(), fixes
 * the mode, and then calls the subclass's InitializeDatasource and FormCreate in that order. Add,
 * edit and delete work on that dataset through TfrmRefEdit. In chooser mode the subclass's
 * GetSelectedRows fills FListKeys and the other results, which choose() returns after an accepted
 * exec. Closing releases the dataset only for a non-chooser window.
 */
#include "references/reference.h"

#include <QAction>
#include <QEvent>
#include <QStyle>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <memory>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/db/refusal.h"
#include "dataui/report.h"
#include "references/refedit.h"

namespace vx::refs {

// Accepts an int64, a string holding nothing but a decimal integer, or a whole double: "42" and
// 42.0 give 42, while "42a", " 42" and 42.5 throw; a result outside the 32-bit range, such as
// 3000000000, throws too.
std::int32_t toInt32(const db::Value& v) {
    std::int64_t n = 0;
    if (auto* i = std::get_if<std::int64_t>(&v)) {
        n = *i;
    } else if (auto* s = std::get_if<std::string>(&v)) {
        auto [p, ec] = std::from_chars(s->data(), s->data() + s->size(), n);
        if (ec != std::errc() || p != s->data() + s->size())
            throw db::Error("'" + *s + "' is not a valid integer value");
    } else if (auto* d = std::get_if<double>(&v); d && *d == static_cast<double>(static_cast<std::int64_t>(*d))) {
        n = static_cast<std::int64_t>(*d);
    } else {
        throw db::Error("Could not convert variant to integer");
    }
    if (n < INT32_MIN || n > INT32_MAX) throw db::Error("Integer value out of range");
    return static_cast<std::int32_t>(n);
}

namespace {
QAction* makeAction(QWidget* w, const char* name, const QString& caption, const QKeySequence& key) {
    auto* a = new QAction(caption, w);
    a->setObjectName(QString::fromLatin1(name));
    // An empty key sequence leaves the action without a shortcut.
    if (!key.isEmpty()) a->setShortcut(key);
    // Added to the window so its shortcut works while the window is active.
    w->addAction(a);
    return a;
}
}  // namespace

void TfrmReference::bindButton(QPushButton* b, QAction* a) {
    // The button mirrors the action's text, visibility and enabled state now and on every change,
    // so hiding an action hides its button.
    auto sync = [b, a] {
        b->setText(a->text());
        b->setVisible(a->isVisible());
        b->setEnabled(a->isEnabled());
    };
    sync();
    connect(a, &QAction::changed, b, sync);
    // A click goes through the action, so the button and the shortcut run the same handler.
    connect(b, &QPushButton::clicked, a, [a] { a->trigger(); });
}

TfrmReference::TfrmReference(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmReference"));
    setWindowTitle(QStringLiteral("Справочник"));
    setMinimumWidth(500);
    resize(640, 480);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(65);
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(pal);
    auto* head = new QHBoxLayout(Panel1);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    lblRefCaption = new QLabel(Panel1);
    lblRefCaption->setObjectName(QStringLiteral("lblRefCaption"));
    QFont hf(QStringLiteral("Tahoma"));
    hf.setPixelSize(19);
    lblRefCaption->setFont(hf);
    Label1 = new QLabel(QStringLiteral("Обновить данные"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label1->setCursor(Qt::PointingHandCursor);
    // The refresh link is a label; eventFilter turns a mouse release on it into actRefresh.
    Label1->installEventFilter(this);
    head->addWidget(Image1);
    head->addWidget(lblRefCaption, 1);
    head->addWidget(Label1);
    outer->addWidget(Panel1);

    body_ = new QVBoxLayout;
    // The body takes all spare height, and the subclass adds its tree or grid here.
    outer->addLayout(body_, 1);

    auto* Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(50);
    buttons_ = new QHBoxLayout(Panel2);
    outer->addWidget(Panel2);

    actDelete = makeAction(this, "actDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    actEdit = makeAction(this, "actEdit", QStringLiteral("Править"), QKeySequence(Qt::Key_F4));
    actAppend = makeAction(this, "actAppend", QStringLiteral("Добавить"), QKeySequence(Qt::Key_F7));
    actAppendFirstLevel =
        makeAction(this, "actAppendFirstLevel", QStringLiteral("Добавить уровень"), QKeySequence(Qt::Key_F6));
    actSelect = makeAction(this, "actSelect", QStringLiteral("Выбрать"), QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Ctrl selects with both Return and keypad Enter.
    actSelect->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Esc closes the window; having no text, it is given no button.
    actClose = makeAction(this, "actClose", QString(), QKeySequence(Qt::Key_Escape));
    actRefresh = makeAction(this, "actRefresh", QStringLiteral("Обновить данные"), QKeySequence(Qt::Key_F5));
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actAppend, &QAction::triggered, this, [this] { actAppendExecute(); });
    connect(actSelect, &QAction::triggered, this, [this] { actSelectExecute(); });
    connect(actClose, &QAction::triggered, this, [this] { actCloseExecute(); });
    connect(actRefresh, &QAction::triggered, this, [this] { actRefreshExecute(); });

    QFont bf(QStringLiteral("Tahoma"));
    bf.setPixelSize(13);
    auto button = [&](const char* name, QAction* a) {
        auto* b = new QPushButton(Panel2);
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(bf);
        b->setAutoDefault(false);  // Enter belongs to the tree and grid
        bindButton(b, a);
        return b;
    };
    // Select stays at the left, and the stretch pushes Add, Edit and Delete to the right.
    Button4 = button("Button4", actSelect);
    Button3 = button("Button3", actAppend);
    Button2 = button("Button2", actEdit);
    Button1 = button("Button1", actDelete);
    buttons_->addWidget(Button4);
    buttons_->addStretch(1);
    buttons_->addWidget(Button3);
    buttons_->addWidget(Button2);
    buttons_->addWidget(Button1);
}

TfrmReference::~TfrmReference() = default;

void TfrmReference::construct(data::Dataset& g, bool modal, const std::string& caption, const std::string& key,
                              const std::string& parent, const std::string& value) {
    // Earlier chooser results are cleared, so a reused window starts empty.
    FListKeys.clear();
    FListValue.clear();
    FListData.clear();
    FIdField = -1;
    // The window works on the clone; DataSource points at it so the editor edits the same rows.
    FDataset = g.clone();
    DataSource.DataSet = FDataset.get();
    FKeyField = key;
    FParentField = parent;
    FValueField = value;
    // FModal is set before InitializeDatasource and FormCreate, which read it.
    FModal = modal;
    actSelect->setVisible(FModal);
    InitializeDatasource();
    setReferenceCaption(QString::fromStdString(caption));
    // In chooser mode the editing actions, and so their buttons, are hidden and disabled.
    for (QAction* a : {actEdit, actAppend, actDelete}) {
        a->setVisible(!FModal);
        a->setEnabled(!FModal);
    }
    FormCreate();
}

void TfrmReference::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // retranslate is optional and runs only on a language change.
    if (e->type() == QEvent::LanguageChange && retranslate) retranslate();
}

QString TfrmReference::ReferenceCaption() const { return lblRefCaption->text(); }

void TfrmReference::setReferenceCaption(const QString& caption) {
    setWindowTitle(caption);
    lblRefCaption->setText(caption);
}

void TfrmReference::reopen() {
    if (!DataSource.DataSet) return;
    // Closing and opening re-reads every row; errors propagate to the caller.
    DataSource.DataSet->close();
    DataSource.DataSet->open();
}

void TfrmReference::reportOpenError(const std::exception& e) {
    std::string text = "При открытии набора данных возникла ошибка.\r\rТекст ошибки: ";
    text += e.what();
    reportError(this, text);
}

void TfrmReference::actAppendExecute() {
    try {
        // append() puts the dataset in Insert, and the editor then edits that new row; reopening
        // afterwards shows the saved row and moves to the first row.
        FDataset->append();
        actEditExecute();
        reopen();
        FDataset->first();
    } catch (const vx::Error& e) {
        ui().messageBox(
            data::refusalMessage(LangStr("Позиция не добавлена по причине ", "Позиция қосылмады, себебі: "), e.what()),
            messageCaption(), MsgIcon::Warning, MsgButtons::Ok, uiOwner());
    }
}

void TfrmReference::actEditExecute() {
    // A fresh editor each time, with no parent and not read-only; it is destroyed before the
    // dataset state is checked.
    auto editor = std::make_unique<TfrmRefEdit>(nullptr, false);
    editor->SetDS(&DataSource);
    editor->exec();
    editor.reset();
    // A row the editor left unsaved (closed without a change) is not kept half-made.
    data::Dataset* d = DataSource.DataSet;
    if (d && (d->state() == data::DataState::Insert || d->state() == data::DataState::Edit)) d->cancel();
}

void TfrmReference::actDeleteExecute() {
    // A non-empty reason from deleteRefusal stops the deletion before any question is asked.
    if (deleteRefusal) {
        const std::string why = deleteRefusal();
        if (!why.empty()) {
            ui().messageBox(why, messageCaption(), MsgIcon::Information, MsgButtons::Ok, uiOwner());
            return;
        }
    }
    if (ui().messageBox("Удалить выбранную позицию из каталога?", confirmCaption(), MsgIcon::Question,
                        MsgButtons::YesNo, uiOwner()) != MsgResult::Yes)
        return;
    try {
        FDataset->remove();
        reopen();
    } catch (const vx::Error& e) {
        ui().messageBox(
            data::refusalMessage(LangStr("Позиция не удалена по причине ", "Позиция жойылмады, себебі: "), e.what()),
            messageCaption(), MsgIcon::Warning, MsgButtons::Ok, uiOwner());
    }
}

void TfrmReference::actRefreshExecute() {
    try {
        reopen();
    } catch (const vx::Error& e) { reportOpenError(e); }
}

std::optional<TfrmReference::Choice> TfrmReference::choose() {
    if (exec() != QDialog::Accepted) return std::nullopt;
    // The returned Choice carries copies of the results, and the window keeps its own.
    return Choice{FListKeys, FListValue, FListData, FIdField};
}

void TfrmReference::actSelectExecute() {
    // accept() runs only when the subclass reports that a choice was made; otherwise the window
    // stays open.
    if (GetSelectedRows()) accept();
}

void TfrmReference::FormClose() {
    // Runs once, however many times done() is called.
    if (closed_) return;
    closed_ = true;
    if (FDataset) FDataset->close();
    // A chooser keeps its dataset and results so they can still be read after exec returns.
    if (FModal) return;
    // The view is detached first because its models refer to FDataset, which is released next.
    detachView();
    DataSource.DataSet = nullptr;
    FDataset.reset();
    FListKeys = {};
    FListValue = {};
    FListData = {};
}

void TfrmReference::done(int r) {
    FormClose();
    QDialog::done(r);
}

bool TfrmReference::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        actRefresh->trigger();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vx::refs
