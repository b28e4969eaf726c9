// Vornex Doc entry point.
#include "app/application.h"
#include "app/quitsignals.h"
#include "app/startup.h"
#include "core/starttrace.h"

int main(int argc, char** argv) {
    vx::startupMark("main");
    vx::app::QuitSignals::blockInThisThread();
    // Before any other thread; the attach itself begins once the application object exists.
    vx::app::EngineStart engine(vx::app::EngineStart::Attach::Later);
    vx::startupMark("engine started");
    vx::app::TApplication app(argc, argv);
    vx::startupMark("application object");
    // Every window, the splash too, carries the icon the menu entry shows.
    app.setWindowIcon(vx::app::applicationIcon());
    app.setDesktopFileName(QStringLiteral("vornexdoc"));
    return vx::app::TApplication::run([&engine] { return vx::app::runApplication({}, &engine); });
}
