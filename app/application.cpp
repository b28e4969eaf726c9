#include "app/application.h"

#include <QKeyEvent>
#include <QWidget>
#include <exception>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/appstate.h"
#include "app/qtui.h"
#include "app/quitsignals.h"
#include "dataui/pictures.h"
#include "dataui/report.h"

namespace vx::app {

namespace {

struct Kept {
    data::AppState* state = nullptr;
    std::function<void()> afterRestore;
    bool telling = false;  // a box about the server is open: its own clicks are its own
} kept;

bool userAction(const QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Shortcut: return true;
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent*>(e)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    default: return false;
    }
}

void tellLost(const std::string& text) {
    kept.telling = true;
    struct Reset {
        ~Reset() { kept.telling = false; }
    } reset;
    reportError(nullptr, text);
}

// Before a user action on a lost connection: false when the server is still
// away (told; the action is held back).
bool restoreBeforeAction() {
    std::string why;
    if (!kept.state->restoreIfLost(why)) {
        tellLost(why);
        return false;
    }
    if (kept.afterRestore) kept.afterRestore();
    return true;
}

}  // namespace

void keepConnection(data::AppState* state, std::function<void()> afterRestore) {
    kept.state = state;
    kept.afterRestore = std::move(afterRestore);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (kept.state && !kept.telling && userAction(event) && kept.state->lost() && !restoreBeforeAction())
            return true;
        // Whatever way a window closes, a value typed into one of its grid
        // cells and not yet confirmed is posted first.
        if (event->type() == QEvent::Close && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow())
            commitOpenEditors(static_cast<QWidget*>(receiver));
        return QApplication::notify(receiver, event);
    } catch (const vx::Error& e) {
        if (kept.state && !kept.telling && kept.state->noteLost(e)) {
            tellLost(kept.state->lostMessage(e.what()));
            return false;
        }
        reportError(nullptr, e);
        return false;
    } catch (const std::exception& e) {
        // Not one of ours (out of memory, a library's fault): still shown, and the application goes on.
        reportError(nullptr, e);
        return false;
    }
}

int TApplication::run(const std::function<int()>& body) {
    std::string failure;
    try {
        return body();
    } catch (const std::exception& e) { failure = e.what(); }
    // The run's own service ended with it: a box of its own.
    QtUi qtUi;
    UiScope scope(qtUi);
    reportError(nullptr, failure);
    return 1;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(dataui::readPng(QStringLiteral(":/icons/vornexdoc-%1.png").arg(size))));
    return icon;
}

}  // namespace vx::app
