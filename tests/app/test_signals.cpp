// SIGTERM and SIGINT to the running application (its own process): it ends
// as by "Завершение работы", with the typed value stored and the database sound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace {

// Runs a Firebird tool on the application's database with the application's
// engine root and lock folder.
QString tool(const QString& program, const QStringList& args, const QString& dataHome, const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), dataHome + QStringLiteral("/VornexDoc/engine"));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), dataHome + QStringLiteral("/VornexDoc/lock"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

}  // namespace

TEST(Signals, TermAndIntEndTheApplicationWithTheTypedValueStored) {
    QFile cfg(QStringLiteral(VX_DRIVER ".cfg"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("[Web]\nsite=http://127.0.0.1:1\n");
    cfg.close();
    // Also a while after the start: the engine's threads are busy by then, and a
    // signal landing in one of them once left the exit spinning in its detach.
    // "editor": the document's editor open with a new name typed and not saved.
    const struct {
        int sig;
        unsigned long afterMs;
        bool editor;
    } cases[] = {
        {SIGTERM, 0, false}, {SIGINT, 0, false}, {SIGTERM, 3000, false}, {SIGTERM, 0, true}, {SIGINT, 0, true}};
    for (const auto& [sig, afterMs, editor] : cases) {
        QTemporaryDir home(QDir::tempPath() + QStringLiteral("/vxsig-XXXXXX"));
        const QString data = home.path() + QStringLiteral("/data");
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start(QStringLiteral(VX_DRIVER), editor ? QStringList{QStringLiteral("editor")} : QStringList{});
        ASSERT_TRUE(app.waitForStarted());
        QByteArray out;
        while (!out.contains('\n') && app.waitForReadyRead(120000)) out += app.readAllStandardOutput();
        ASSERT_TRUE(out.startsWith("READY ")) << out.constData() << app.readAllStandardError().constData();
        const long long row = out.mid(6).trimmed().toLongLong();
        ASSERT_GT(row, 0);

        QThread::msleep(afterMs);
        ::kill(static_cast<pid_t>(app.processId()), sig);
        const bool ended = app.waitForFinished(30000);
        if (!ended) app.kill();
        ASSERT_TRUE(ended) << "still running 30 s after signal " << sig << " sent " << afterMs << " ms after the start";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().constData();

        const QString db = data + QStringLiteral("/VornexDoc/BASEVORNEX.FDB");
        const QString stored =
            tool(QStringLiteral("isql-fb"),
                 {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                  QStringLiteral("quillbark"), QStringLiteral("-q"), db},
                 data,
                 QStringLiteral("SELECT 'V=' || CAST(FIELD_VALUE AS VARCHAR(200)) FROM TBL_DOC_FIELD WHERE ID = %1;")
                     .arg(row)
                     .toUtf8());
        EXPECT_TRUE(stored.contains(QStringLiteral("V=Набрано до сигнала"))) << stored.toStdString();
        if (editor) {
            const QString name = tool(QStringLiteral("isql-fb"),
                                      {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                                       QStringLiteral("quillbark"), QStringLiteral("-q"), db},
                                      data, QByteArray("SELECT 'N=' || DOC_NAME FROM TBL_DOC WHERE ID = 9901;"));
            EXPECT_TRUE(name.contains(QStringLiteral("N=Имя до сигнала"))) << name.toStdString();
        }
        const QString check =
            tool(QStringLiteral("gfix"),
                 {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                  QStringLiteral("-password"), QStringLiteral("quillbark"), db},
                 data);
        EXPECT_TRUE(check.trimmed().isEmpty()) << check.toStdString();  // gfix prints only what it finds wrong
    }
}
