#include "app/startup.h"

#include <QApplication>

#include <string>

#include "core/error.h"
#include "app/qtlanguage.h"
#include "app/qtui.h"
#include "app/quitsignals.h"
#include "core/config.h"
#include "core/uiservice.h"
#include "app/frmheadband.h"
#include "app/frmmain.h"
#include "data/database.h"
#include "data/firstrun/samples.h"
#include "core/starttrace.h"
#include "app/exposemark.h"

namespace vx::app {

Session::Session() = default;

Session::~Session() { closeWindows(); }

void Session::closeWindows() { main_.reset(); }

std::unique_ptr<Session> startApplication() {
    // The engine must be configured before the first Firebird call.
    db::prepareEmbeddedEngine(db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA)));
    auto session = std::make_unique<Session>();
    session->state_ = std::make_unique<data::AppState>();
    data::AppState& state = *session->state_;
    state.createDataModule();
    applyQtLanguage(1);
    startupMark("engine configured, Qt language");
    session->main_ = std::make_unique<TFrmMain>(state);
    TFrmMain* main = session->main_.get();
    startupMark("main window built");
    auto splash = std::make_unique<TFrmHeadBand>();
    splash->show();
    splash->refresh();
    splash->setStatus(QStringLiteral("Подключаюсь к базе данных…"));
    // On this thread: attaching on another one while the windows are built
    // gained nothing on two cores (both slowed each other down).
    std::string attachError;
    const bool ok = state.TryConnect(connectTarget().path, "SYSDBA", databasePassword(), attachError,
                                     firstrun::loadSampleTemplates);
    startupMark("attached");
    main->ConnectDBs(ok, attachError);
    startupMark("connected, lists open");
    splash->setStatus(QStringLiteral("Почти готов…"));
    splash->hide();
    return session;
}

int runApplication(const std::function<void(TFrmMain&)>& onShown) {
    QApplication::setOrganizationName(QStringLiteral("vornex"));
    QApplication::setApplicationName(QStringLiteral("doc"));
    QtUi qtUi;
    UiScope scope(qtUi);
    // Before the first attach, so that a signal during start-up is not lost;
    // put back after every attach, since the engine sets its own.
    QuitSignals quitSignals;
    db::afterAttach() = &QuitSignals::installHandlers;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, &quitApplication, Qt::QueuedConnection);
    std::unique_ptr<Session> session;
    try {
        session = startApplication();
    } catch (const vx::Error& e) {
        // Without a connection there is nothing to show.
        ui().messageBox(e.what(), "Ошибка", MsgIcon::Error, MsgButtons::Ok);
        return 1;
    }
    session->main().showMaximized();
    markFirstExpose(session->main().windowHandle());
    if (onShown) onShown(session->main());
    const int rc = QApplication::exec();
    session.reset();  // the windows, then datasets, transactions and the connection
    db::afterAttach() = nullptr;
    return rc;
}

}  // namespace vx::app
