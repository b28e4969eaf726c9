// The yardstick for start-up: an empty Qt Widgets window, timed the same way
// as the application.
#include <QApplication>
#include <QMainWindow>

#include "app/exposemark.h"

int main(int argc, char** argv) {
    vx::startupMark("main");
    QApplication app(argc, argv);
    vx::startupMark("application object");
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("empty"));
    w.showMaximized();
    vx::app::markFirstExpose(w.windowHandle());
    return QApplication::exec();
}
