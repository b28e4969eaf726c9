#include "app/startup.h"

#include "core/config.h"
#include "app/frmheadband.h"
#include "app/frmmain.h"
#include "data/database.h"

namespace vx::app {

std::unique_ptr<TFrmMain> startApplication() {
    // The engine must be configured before the first Firebird call.
    db::prepareEmbeddedEngine(db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA)));
    auto main = std::make_unique<TFrmMain>();
    auto splash = std::make_unique<TFrmHeadBand>();
    splash->show();
    splash->refresh();
    splash->refresh();
    splash->setStatus(QStringLiteral("Создаю модуль данных…"));
    main->createDataModule();
    splash->refresh();
    splash->setStatus(QStringLiteral("Подключаюсь к базе данных…"));
    main->ConnectDBs();
    splash->refresh();
    splash->setStatus(QStringLiteral("Почти готов…"));
    splash->hide();
    return main;
}

}  // namespace vx::app
