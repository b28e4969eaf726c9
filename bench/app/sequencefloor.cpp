// The least a program can take that starts the way Vornex Doc does, with none of
// its work: its main window (a menu bar) made hidden, a splash window with a line
// of text shown and painted, then the main window shown maximised. Timed like
// the application and the empty window.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/exposemark.h"

int main(int argc, char** argv) {
    vx::startupMark("main");
    QApplication app(argc, argv);
    vx::startupMark("application object");
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("floor"));
    w.menuBar()->addMenu(QStringLiteral("Документы"));
    QDialog splash;
    auto* box = new QVBoxLayout(&splash);
    box->addWidget(new QLabel(QStringLiteral("Подключаюсь к базе данных…")));
    splash.resize(480, 300);
    splash.show();
    for (int i = 0; i < 2; ++i) {
        splash.repaint();
        QApplication::processEvents();
    }
    vx::startupMark("splash shown");
    splash.hide();
    w.showMaximized();
    vx::app::markFirstExpose(w.windowHandle());
    return QApplication::exec();
}
