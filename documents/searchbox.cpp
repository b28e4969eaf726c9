/*
 * Links a line edit to a search on a dataset. Enter applies the dataset's named condition to the
 * DNAME parameter with the box's text. Esc, or leaving an emptied box, disables the condition
 * again. The object is the box's child and its event filter, so it lives and dies with the box.
 * Both paths re-read the list through the data manager and then call the window's after callback.
 * Each action started from the box runs inside guarded with a null parent.
 */
#include "documents/searchbox.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "dataui/report.h"

namespace vx::docs {

namespace {
// The name under which the search condition is kept on the dataset. RunSearch, ResetSearch and
// activeSearch must all use the same name.
const char* kCondition = "findname";
}

QString TSearchBox::hintText() {
    return QString::fromStdString(LangStr("..Для поиска введите часть названия или текст из документа…",
                                          "..Іздеу үшін құжаттың атауының бір бөлігін немесе мәтінін енгізіңіз…"));
}

TSearchBox::TSearchBox(QLineEdit* box, data::TDM& dm, data::Dataset& list, std::function<void()> after)
    : QObject(box), box_(box), dm_(dm), list_(list), after_(std::move(after)) {
    // A placeholder already set by the window's form is kept. Only an empty placeholder gets the
    // default hint.
    if (box_->placeholderText().isEmpty()) box_->setPlaceholderText(hintText());
    QPalette p = box_->palette();
    p.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    box_->setPalette(p);
    box_->setClearButtonEnabled(false);
    box_->installEventFilter(this);
    connect(box_, &QLineEdit::returnPressed, this, [this] { guarded(nullptr, [this] { RunSearch(); }); });
}

QString TSearchBox::activeSearch() const {
    const data::Condition* c = list_.condition(kCondition);
    // A missing or disabled condition means no search is in force, even if DNAME still holds an
    // older value.
    if (!c || !c->enabled) return {};
    const auto v = list_.paramValue("DNAME");
    return v ? QString::fromStdString(db::toDisplayString(*v)) : QString();
}

void TSearchBox::RunSearch() {
    const QString text = box_->text();
    // Enter on an empty box acts like Esc, so the list is never searched for an empty string.
    if (text.isEmpty()) {
        ResetSearch();
        return;
    }
    // Typed as it is: "%" and "_" keep their wildcard meaning.
    dm_.RunCondition(&list_, true, text.toStdString(), kCondition, "DNAME");
    if (after_) after_();
}

void TSearchBox::ResetSearch() {
    box_->clear();
    dm_.DisableCondition(&list_, kCondition, true);
    if (after_) after_();
}

bool TSearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Esc belongs to the box while it has the focus, not to the window's close action.
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver Esc to the box as a KeyPress instead of
            // firing a window shortcut.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            guarded(nullptr, [this] { ResetSearch(); });
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // Typing replaces the search shown; leaving without typing keeps it.
        QTimer::singleShot(0, box_, [b = box_] { b->selectAll(); });
        break;
    case QEvent::FocusOut:
        // The list is re-read only when a search is in force. An empty box with no search left
        // needs no re-read.
        if (box_->text().isEmpty() && !activeSearch().isEmpty()) {
            guarded(nullptr, [this] { ResetSearch(); });
        }
        break;
    default: break;
    }
    // All other events, and Esc pressed with modifiers, go on to the box unchanged.
    return QObject::eventFilter(watched, event);
}

}  // namespace vx::docs
