#pragma once
// SIGTERM and SIGINT end the application the way "Завершение работы" does.
// The handler only writes to a pipe; the message loop reads it and asks for
// the orderly end. A second signal ends the process at once.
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

signals:
    void quitRequested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

// Posts what is typed into open grid cell editors of the window and its children.
void commitOpenEditors(QWidget* window);

// The orderly end: typed values posted in every window, dialogs closed, the
// main window closed (its close handler ends datasets and transactions), the
// message loop left.
void quitApplication();

}  // namespace vx::app
