/*
 * Reads and writes the user's settings in a per-user QSettings store (native format, group kGroup)
 * and keeps an XDG autostart desktop entry for the start-with-system choice. load() and save()
 * each open their own store and agree only through the key constants below, so a renamed key loses
 * the stored value.
 */
#include "app/usersettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/config.h"

namespace vx::app {

namespace {
const QString kGroup = QStringLiteral("setting");
const QString kNews = QStringLiteral("ChckBxNews.<P>.Checked");
const QString kCreate = QStringLiteral("ChckCreateDoc.<P>.Checked");
const QString kStart = QStringLiteral("ChckStartWindows.<P>.Checked");
const QString kTemp = QStringLiteral("EdtTempFolder.<P>.Text");

// A desktop-entry Exec argument: quoted, with the characters the format reserves escaped.
QString execQuoted(const QString& path) {
    // Two levels of escaping: the Exec rule puts a backslash before each reserved character, and
    // the file's string rule then doubles every backslash. For example, /opt/a$b becomes
    // "/opt/a\\$b" in the file, and a backslash in the path becomes four.
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$') out += QStringLiteral("\\\\") + c;
        else if (c == '\\') out += QStringLiteral("\\\\\\\\");
        else out += c;
    }
    return out + '"';
}
}  // namespace

std::unique_ptr<QSettings> userSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("vornex"),
                                       QStringLiteral("doc"));
}

QString autostartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/VornexDoc.desktop");
}

void writeAutostartEntry(bool on) {
    const QString entry = autostartEntryPath();
    if (!on) {
        QFile::remove(entry);
        return;
    }
    // A directory that cannot be made ends the call without writing anything.
    if (!QDir().mkpath(QFileInfo(entry).absolutePath())) return;
    // QSaveFile writes to a temporary file and replaces the entry only at commit(), so a failed
    // write leaves any earlier entry as it was.
    QSaveFile f(entry);
    if (!f.open(QIODevice::WriteOnly)) return;
    const QString exe = QString::fromStdString(executablePath());
    const QString text = QStringLiteral(
                             "[Desktop Entry]\nType=Application\nName=Vornex Doc\nExec=%1\n"
                             "X-GNOME-Autostart-enabled=true\n")
                             .arg(execQuoted(exe));
    f.write(text.toUtf8());
    f.commit();
}

UserSettings UserSettings::load() {
    auto s = userSettings();
    s->beginGroup(kGroup);
    UserSettings u;
    // Each default is the member's own initial value, so a missing key keeps it.
    u.startWithSystem = s->value(kStart, u.startWithSystem).toBool();
    u.newsAtStart = s->value(kNews, u.newsAtStart).toBool();
    u.createDocBilingual = s->value(kCreate, u.createDocBilingual).toBool();
    u.tempFolder = s->value(kTemp, QString()).toString().toStdString();
    return u;
}

void UserSettings::save() const {
    auto s = userSettings();
    s->beginGroup(kGroup);
    s->setValue(kNews, newsAtStart);
    s->setValue(kCreate, createDocBilingual);
    s->setValue(kStart, startWithSystem);
    s->setValue(kTemp, QString::fromStdString(tempFolder));
    // Writes the changes to storage now, before the store is released at return.
    s->sync();
}

}  // namespace vx::app
