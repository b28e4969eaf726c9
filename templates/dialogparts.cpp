/*
 * Builds the widgets the template dialogs share and wires them to actions. makeHeader returns a
 * fixed-height white band, makeAction registers a named action on its owner, and actionButton
 * keeps a push button in step with an action it triggers. EnterAsOk filters key events so a plain
 * Return or Enter triggers an OK action. DbCodeCombo maps list positions to integer codes stored
 * through its field link.
 */
#include "templates/dialogparts.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>

namespace vx::templates {

QWidget* makeHeader(QWidget* parent, QLabel*& image, QLabel*& title) {
    auto* band = new QFrame(parent);
    band->setObjectName(QStringLiteral("Panel1"));
    // A fixed 60-pixel height keeps the band from stretching when the dialog grows.
    band->setFixedHeight(60);
    // Without auto-fill the palette's white Window colour would not be painted behind the labels.
    band->setAutoFillBackground(true);
    QPalette pal = band->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(pal);
    auto* lay = new QHBoxLayout(band);
    image = new QLabel(band);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    title = new QLabel(QStringLiteral("Загружается..."), band);
    title->setObjectName(QStringLiteral("Label1"));
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(17);
    title->setFont(f);
    lay->addWidget(image);
    // Stretch factor 1 gives the title the spare width, keeping the picture at its size on the
    // left.
    lay->addWidget(title, 1);
    return band;
}

QAction* makeAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    // An empty sequence leaves the action with no shortcut.
    if (!key.isEmpty()) a->setShortcut(key);
    // Shortcuts fire only while focus is in the owner or its children, so two open dialogs with
    // the same keys do not clash.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(a);
    return a;
}

QPushButton* actionButton(QWidget* parent, const char* name, QAction* action) {
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // Text and enabled state are copied on each change of the action, so later setText or
    // setEnabled calls show on the button.
    QObject::connect(action, &QAction::changed, b, [b, action] {
        b->setText(action->text());
        b->setEnabled(action->isEnabled());
    });
    QObject::connect(b, &QPushButton::clicked, action, [action] { action->trigger(); });
    return b;
}

EnterAsOk::EnterAsOk(QDialog* dialog, QAction* ok) : QObject(dialog), dialog_(dialog), ok_(ok) {
    // This covers keys sent to the dialog itself; child widgets are added by watchChildren.
    dialog_->installEventFilter(this);
}

void EnterAsOk::watchChildren() {
    // Widgets created after this call are not filtered.
    for (QWidget* w : dialog_->findChildren<QWidget*>()) w->installEventFilter(this);
}

bool EnterAsOk::eventFilter(QObject* watched, QEvent* event) {
    // ShortcutOverride is taken too, so an Enter shortcut elsewhere cannot grab the key before the
    // KeyPress arrives.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier, which is masked out; any other modifier, such as
    // Shift+Return, passes the key on.
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) ||
        (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The dialog's own window only: a chooser opened from it has its own keys.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != dialog_) return false;
    // Accepting the override only claims the key; the action fires once, on the KeyPress that
    // follows.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    ok_->trigger();
    return true;
}

DbCodeCombo::DbCodeCombo(std::vector<std::pair<QString, int>> items, QWidget* parent)
    : QComboBox(parent), items_(std::move(items)), link_([this] { reload(); }) {
    for (const auto& [text, code] : items_) addItem(text, code);
    // Index -1 shows no selection until reload picks the stored code.
    setCurrentIndex(-1);
    connect(this, &QComboBox::activated, this, [this](int i) {
        // The position indexes items_ because the items were added in that order; the loading flag
        // keeps a reload from writing back.
        if (i >= 0 && !link_.loading) link_.write(db::Value{std::int64_t{items_[static_cast<size_t>(i)].second}});
    });
}

void DbCodeCombo::reload() {
    link_.loading = true;
    int index = -1;
    const db::Value v = link_.value();
    // Only an int64 value is matched; null or another type leaves index -1. E.g. items {A,1},{B,2}
    // with stored 2 selects index 1; with duplicate codes the last match wins.
    if (auto* n = std::get_if<std::int64_t>(&v))
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].second == *n) index = static_cast<int>(i);
    setCurrentIndex(index);
    // The list is disabled while the link has no row to write to.
    setEnabled(link_.hasRow());
    link_.loading = false;
}

}  // namespace vx::templates
