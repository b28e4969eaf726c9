#include "app/startup.h"

#include <QApplication>

#include <chrono>
#include <future>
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
    // The engine attaches (and on the first run creates the database) while the
    // windows are built: each takes about as long as the other. Nothing else
    // touches the connection until the attach has ended.
    const ConnectTarget target = connectTarget();
    std::string attachError;
    auto attached = std::async(std::launch::async, [&state, &target, &attachError] {
        return state.TryConnect(target.path, "SYSDBA", databasePassword(), attachError, firstrun::loadSampleTemplates);
    });
    // Whatever happens below, the attach has ended before the state can.
    struct Join {
        std::future<bool>& f;
        ~Join() {
            if (f.valid()) f.wait();
        }
    } join{attached};
    applyQtLanguage(1);
    startupMark("engine started, Qt language");
    session->main_ = std::make_unique<TFrmMain>(state);
    TFrmMain* main = session->main_.get();
    startupMark("main window built");
    auto splash = std::make_unique<TFrmHeadBand>();
    splash->show();
    splash->refresh();
    splash->setStatus(QStringLiteral("Подключаюсь к базе данных…"));
    // The splash keeps painting while the engine finishes.
    while (attached.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) splash->refresh();
    const bool ok = attached.get();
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
