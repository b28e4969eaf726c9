#pragma once
// The application object: an error that no window handles reaches the user
// as its own text in an error box, and the application goes on. A window that
// closes posts the values typed into its grid cells first.
#include <QApplication>
#include <QIcon>
#include <functional>

namespace vx::data {
class AppState;
}

namespace vx::app {

// The connection the application keeps: an error saying its server went away
// is told in the interface's language with the server's address, and the next
// user action (a click, a shortcut, Enter) opens the connection again before it
// runs; afterRestore then rereads what the windows show. While the server is
// still away the action is held back and the user told so again. What the
// user typed stays where it is. nullptr stops it.
void keepConnection(data::AppState* state, std::function<void()> afterRestore = {});

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The whole run: an error that is not one of ours (out of memory, a
    // library's fault) and escapes the start-up is still shown, and the run
    // ends with 1.
    static int run(const std::function<int()>& body);
};

// The icon of every window and of the menu entry. Drawn ahead at the sizes the
// window system is given, so that no window renders the picture as it opens.
QIcon applicationIcon();

}  // namespace vx::app
