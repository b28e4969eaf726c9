#include "app/quitsignals.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vx::app {

namespace {
int pipeFd[2] = {-1, -1};
volatile sig_atomic_t received = 0;

// Whether a view has a cell editor open: its state is only told to subclasses.
struct ViewState : QAbstractItemView {
    static bool editing(const QAbstractItemView* v) {
        const auto state = &ViewState::state;  // names QAbstractItemView::state, callable on any view
        return (v->*state)() == EditingState;
    }
};

#ifndef _WIN32
void onSignal(int sig) {
    const bool again = received != 0;
    received = 1;
    if (again || pipeFd[1] < 0) _exit(128 + sig);  // the second one: no waiting
    const char c = static_cast<char>(sig);
    const int saved = errno;
    [[maybe_unused]] auto n = ::write(pipeFd[1], &c, 1);
    errno = saved;
}
#endif
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
#ifndef _WIN32
    if (pipeFd[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFd) == 0) {
        ::fcntl(pipeFd[1], F_SETFL, O_NONBLOCK);
    }
    if (pipeFd[0] >= 0) {
        notifier_ = new QSocketNotifier(pipeFd[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char c;
            [[maybe_unused]] auto n = ::read(pipeFd[0], &c, 1);
            emit quitRequested();
        });
    }
    installHandlers();
    blockInThisThread();
    // The signals' own thread: they are blocked everywhere, sigwait takes them here.
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGTERM);
            sigaddset(&set, SIGINT);
            for (;;) {
                int sig = 0;
                if (sigwait(&set, &sig) == 0) onSignal(sig);
            }
        }).detach();
    });
#endif
}

QuitSignals::~QuitSignals() = default;

void QuitSignals::blockInThisThread() {
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

void QuitSignals::installHandlers() {
#ifndef _WIN32
    struct sigaction a {};
    a.sa_handler = onSignal;
    sigemptyset(&a.sa_mask);
    a.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &a, nullptr);
    sigaction(SIGINT, &a, nullptr);
#endif
}

void commitOpenEditors(QWidget* window) {
    if (!window) return;
    QList<QAbstractItemView*> views = window->findChildren<QAbstractItemView*>();
    if (auto* self = qobject_cast<QAbstractItemView*>(window)) views.prepend(self);
    for (QAbstractItemView* v : views) {
        if (!ViewState::editing(v)) continue;
        const QModelIndex at = v->currentIndex();
        QWidget* editor = v->indexWidget(at);
        if (!editor) continue;
        // The view's own slots: the value goes to the model (which posts it), then the editor closes.
        QMetaObject::invokeMethod(v, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(v, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

void saveTypedEverywhere() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        // A window that keeps more than grid cells (an editor's header) stores it itself.
        if (w->metaObject()->indexOfMethod("saveTyped()") >= 0) QMetaObject::invokeMethod(w, "saveTyped");
        commitOpenEditors(w);
    }
}

void quitApplication() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    saveTypedEverywhere();
    QMainWindow* main = nullptr;
    for (QWidget* w : windows) {
        if (auto* m = qobject_cast<QMainWindow*>(w); m && !m->parentWidget()) main = m;
    }
    // Dialogs first (their own close handlers run), the main window last.
    for (QWidget* w : windows) {
        QPointer<QWidget> p(w);
        if (p && p != main && p->isVisible()) p->close();
    }
    if (main) main->close();
    QApplication::quit();
}

}  // namespace vx::app
