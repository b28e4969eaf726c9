#pragma once
// SIGTERM and SIGINT end the application the way "Завершение работы" does.
// One thread of ours takes them (every other thread blocks them) and only
// writes to a pipe; the message loop reads it and asks for the orderly end.
// A second signal ends the process at once.
#include <QObject>

class QSocketNotifier;

namespace vx::app {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    // Puts this process's handlers in place (again: the embedded engine sets
    // its own on its first attach).
    static void installHandlers();
    // Blocks SIGTERM and SIGINT in the calling thread and in every thread it
    // starts later; call first thing in main(), before any thread exists.
    // (Landing in a thread of the database engine, a signal left its detach at
    // exit spinning for ever.)
    static void blockInThisThread();

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

// Posts what is typed into open grid cell editors of the window and its children.
void commitOpenEditors(QWidget* window);

// Stores what is typed in every window without closing any (the session is
// ending): open cell editors and the windows' own saveTyped().
void saveTypedEverywhere();

// The orderly end: typed values posted in every window, dialogs closed, the
// main window closed (its close handler ends datasets and transactions), the
// message loop left.
void quitApplication();

}  // namespace vx::app
