// Vornex Doc entry point.
#include "app/application.h"
#include "core/uiservice.h"
#include "app/frmmain.h"
#include "app/qtui.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    vx::app::TApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("vornex"));
    app.setApplicationName(QStringLiteral("doc"));
    vx::app::QtUi qtUi;
    vx::UiScope scope(qtUi);
    std::unique_ptr<vx::app::TFrmMain> main;
    try {
        main = vx::app::startApplication();
    } catch (const std::exception& e) {
        // Without a connection there is nothing to show.
        vx::ui().messageBox(e.what(), "Ошибка", vx::MsgIcon::Error, vx::MsgButtons::Ok);
        return 1;
    }
    main->showMaximized();
    return app.exec();
}
