#include "app/startup.h"

#include <QApplication>
#include <QSessionManager>

#include <dlfcn.h>

#include <chrono>
#include <clocale>
#include <optional>
#include <string>

#include "core/error.h"
#include "app/qtlanguage.h"
#include "app/qtui.h"
#include "app/quitsignals.h"
#include "core/config.h"
#include "core/uiservice.h"
#include "app/frmheadband.h"
#include "app/frmmain.h"
#include "dataui/appstyle.h"
#include "data/db/database.h"
#include "data/firstrun/samples.h"
#include "core/starttrace.h"
#include "core/lang.h"
#include "app/exposemark.h"
#include "dataui/report.h"

namespace vx::app {

Session::Session() = default;

Session::~Session() { closeWindows(); }

void Session::closeWindows() { main_.reset(); }

EngineStart::EngineStart(Attach when) {
    try {
        // Qt sets the locale from the environment when the application object
        // is made; set here first, that later call changes nothing under the
        // engine's thread.
        std::setlocale(LC_ALL, "");
        // The engine must be configured before the first Firebird call.
        db::prepareEmbeddedEngine(db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA)));
        // The first text a window measures makes fontconfig read its configuration
        // and caches (some 8 ms); read here meanwhile, the window finds them ready.
        // Qt has the library loaded already; fontconfig makes its configuration once.
        // Only now: the locale and the engine's variables above are set, and setting
        // a variable while another thread reads the environment can crash it.
        if (auto fcInit = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "FcInit"))) fonts_ = std::thread(fcInit);
        // The engine sets its own signal handlers when it attaches; ours are put back.
        db::afterAttach() = &QuitSignals::installHandlers;
        state_ = std::make_unique<data::AppState>();
        state_->createDataModule();
        attachWork_ = [this, state = state_.get(), path = connectTarget().path, password = databasePassword(),
                       statements = state_->startupStatements()] {
            try {
                attached_ = state->TryConnect(path, "SYSDBA", password, error_, firstrun::loadSampleTemplates);
                if (attached_) state->prepareAhead(statements);
            } catch (...) {
                failure_ = std::current_exception();  // thrown again by wait()
            }
            setDone();
        };
        if (when == Attach::Now) attach();
    } catch (...) {
        failure_ = std::current_exception();  // thrown again by wait()
        setDone();
    }
}

void EngineStart::setDone() {
    {
        std::lock_guard lock(doneMutex_);
        done_ = true;
    }
    doneChanged_.notify_all();
}

bool EngineStart::waitFor(std::chrono::milliseconds time) {
    attach();  // a held attach is never waited for
    std::unique_lock lock(doneMutex_);
    return doneChanged_.wait_for(lock, time, [this] { return done_; });
}

void EngineStart::attach() {
    if (!attachWork_) return;
    thread_ = std::thread(std::move(attachWork_));
    attachWork_ = nullptr;
}

EngineStart::~EngineStart() { join(); }

void EngineStart::join() {
    if (thread_.joinable()) thread_.join();
    if (fonts_.joinable()) fonts_.join();
}

bool EngineStart::wait(std::string& error) {
    attach();
    join();
    if (failure_) std::rethrow_exception(failure_);
    error = error_;
    return attached_;
}

std::unique_ptr<Session> startApplication(EngineStart* ahead) {
    std::optional<EngineStart> own;
    if (!ahead) ahead = &own.emplace();
    std::string attachError;
    auto session = std::make_unique<Session>();
    // Whatever happens below, the attach has ended before the state can.
    struct Join {
        EngineStart& e;
        ~Join() { e.join(); }
    } join{*ahead};
    ahead->attach();
    session->state_ = ahead->takeState();
    if (!session->state_) ahead->wait(attachError);  // throws what stopped the set-up
    data::AppState& state = *session->state_;
    dataui::useAppStyle();
    applyQtLanguage(Lang::Rus);
    startupMark("Qt language");
    session->main_ = std::make_unique<TFrmMain>(state);
    TFrmMain* main = session->main_.get();
    startupMark("main window built");
    auto splash = std::make_unique<TFrmHeadBand>();
    splash->show();
    splash->refresh();
    startupMark("splash shown");
    splash->setStatus(QStringLiteral("Подключаюсь к базе данных…"));
    // The splash keeps painting while the engine finishes (a first run makes the database).
    while (!ahead->waitFor(std::chrono::milliseconds(15))) splash->refresh();
    const bool ok = ahead->wait(attachError);
    startupMark("attached");
    main->ConnectDBs(ok, attachError);
    startupMark("connected, lists open");
    splash->setStatus(QStringLiteral("Почти готов…"));
    splash->hide();
    return session;
}

int runApplication(const std::function<void(TFrmMain&)>& onShown, EngineStart* ahead) {
    QApplication::setOrganizationName(QStringLiteral("vornex"));
    QApplication::setApplicationName(QStringLiteral("doc"));
    QtUi qtUi;
    UiScope scope(qtUi);
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, qApp, &quitApplication, Qt::QueuedConnection);
    // Logging out: what was typed is stored before the session ends the process.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) { saveTypedEverywhere(); });
    std::unique_ptr<Session> session;
    try {
        session = startApplication(ahead);
    } catch (const vx::Error& e) {
        // Without a connection there is nothing to show.
        reportError(nullptr, e);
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
