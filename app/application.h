#pragma once
// The application object: an error that no window handles reaches the user
// as its own text in an error box, and the application goes on. A window that
// closes posts the values typed into its grid cells first.
#include <QApplication>

namespace vx::app {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vx::app
