// Every test process gets its own data, configuration and home folders, so
// start-up creates a fresh database and settings, and its own configuration
// file (tests run in parallel and change it), which points the site at a
// closed local port.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/application.h"
#include "core/config.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vxapp-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    vx::useConfigFile((home.path() + QStringLiteral("/app_tests.cfg")).toStdString());
    QFile cfg(QString::fromStdString(vx::configFilePath()));
    if (cfg.open(QIODevice::WriteOnly)) cfg.write("[Web]\nsite=http://127.0.0.1:1\n[Redaction]\nr_desc=Тест\n");
    cfg.close();
    vx::app::TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
