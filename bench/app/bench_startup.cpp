// Start-up to the main window shown, on an existing database (the first
// start that creates it is made before timing).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/config.h"
#include "app/frmmain.h"
#include "app/startup.h"

namespace {

void BM_StartupToMainWindowShown(benchmark::State& state) {
    { auto first = vx::app::startApplication(); }  // creates the database
    for (auto _ : state) {
        auto session = vx::app::startApplication();
        session->main().showMaximized();
        QApplication::processEvents();
        state.PauseTiming();
        session->main().close();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToMainWindowShown)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vxbench-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    // No update site to ask: the notice check gets an immediate refusal.
    QFile cfg(QString::fromStdString(vx::configFilePath()));
    if (cfg.open(QIODevice::WriteOnly)) cfg.write("[Web]\nsite=http://127.0.0.1:1\n");
    cfg.close();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(QString::fromStdString(vx::configFilePath()));
    return 0;
}
