// Vornex Doc entry point.
#include <QIcon>

#include "app/application.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    vx::app::TApplication app(argc, argv);
    // Every window, the splash too, carries the icon the menu entry shows.
    app.setWindowIcon(QIcon(QStringLiteral(":/icons/logo.svg")));
    app.setDesktopFileName(QStringLiteral("vornexdoc"));
    return vx::app::runApplication();
}
