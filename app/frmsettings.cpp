#include "app/frmsettings.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/config.h"
#include "core/uiservice.h"

namespace vx::app {

namespace {
const QString kNews = QStringLiteral("ChckBxNews.<P>.Checked");
const QString kCreate = QStringLiteral("ChckCreateDoc.<P>.Checked");
const QString kStart = QStringLiteral("ChckStartWindows.<P>.Checked");
const QString kTemp = QStringLiteral("EdtTempFolder.<P>.Text");

// A desktop-entry Exec argument: quoted, with the characters the format reserves escaped.
QString execQuoted(const QString& path) {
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

TFrmSettings::TFrmSettings(QWidget* parent, std::string* ftemp) : dataui::TFrmBase(parent), ftemp_(ftemp) {
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    Label1->setText(QStringLiteral("Настройки"));
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/preferences-system-symbolic.svg")).pixmap(32, 32));
    auto* l = new QHBoxLayout(body());
    auto* left = new QVBoxLayout;
    ChckStartWindows = new QCheckBox(QStringLiteral("Запускать при старте Windows"), body());
    ChckStartWindows->setObjectName(QStringLiteral("ChckStartWindows"));
    ChckBxNews = new QCheckBox(QStringLiteral("Показывать новости при запуске"), body());
    ChckBxNews->setObjectName(QStringLiteral("ChckBxNews"));
    ChckCreateDoc = new QCheckBox(QStringLiteral("Создавать документ на двух языках"), body());
    ChckCreateDoc->setObjectName(QStringLiteral("ChckCreateDoc"));
    left->addWidget(ChckStartWindows);
    left->addWidget(ChckBxNews);
    left->addWidget(ChckCreateDoc);
    left->addStretch(1);
    l->addLayout(left);
    auto* line = new QFrame(body());
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    l->addWidget(line);
    auto* right = new QVBoxLayout;
    auto* lbl = new QLabel(QStringLiteral("Папка для хранения tmp файлов:"), body());
    lbl->setObjectName(QStringLiteral("Label2"));
    right->addWidget(lbl);
    auto* row = new QHBoxLayout;
    EdtTempFolder = new QLineEdit(body());
    EdtTempFolder->setObjectName(QStringLiteral("EdtTempFolder"));
    EdtTempFolder->setMinimumWidth(260);
    EdtTempFolderButton = new QToolButton(body());
    EdtTempFolderButton->setText(QStringLiteral("…"));
    row->addWidget(EdtTempFolder, 1);
    row->addWidget(EdtTempFolderButton);
    right->addLayout(row);
    right->addStretch(1);
    l->addLayout(right, 1);

    folderDialogStart_ = QDir::currentPath();
    for (QCheckBox* b : {ChckStartWindows, ChckBxNews, ChckCreateDoc})
        connect(b, &QCheckBox::toggled, this, [this] { ChckStartWindowsClick(); });
    connect(EdtTempFolderButton, &QToolButton::clicked, this, [this] { DBEditEh1EditButtons0Click(); });
}

TFrmSettings::~TFrmSettings() {
    if (loaded_ && !storedSinceLoad_) storeSettings();
}

void TFrmSettings::showEvent(QShowEvent* e) {
    dataui::TFrmBase::showEvent(e);
    loadSettings();
}

void TFrmSettings::closeEvent(QCloseEvent* e) {
    dataui::TFrmBase::closeEvent(e);
    if (e->isAccepted()) storeSettings();
}

void TFrmSettings::loadSettings() {
    auto s = userSettings();
    s->beginGroup(QStringLiteral("setting"));
    // Setting a box checked runs the click handler, as a user's click would.
    if (s->contains(kStart)) ChckStartWindows->setChecked(s->value(kStart).toBool());
    if (s->contains(kNews)) ChckBxNews->setChecked(s->value(kNews).toBool());
    if (s->contains(kCreate)) ChckCreateDoc->setChecked(s->value(kCreate).toBool());
    if (s->contains(kTemp)) EdtTempFolder->setText(s->value(kTemp).toString());
    loaded_ = true;
    storedSinceLoad_ = false;
}

void TFrmSettings::storeSettings() {
    auto s = userSettings();
    s->beginGroup(QStringLiteral("setting"));
    s->setValue(kNews, ChckBxNews->isChecked());
    s->setValue(kCreate, ChckCreateDoc->isChecked());
    s->setValue(kStart, ChckStartWindows->isChecked());
    s->setValue(kTemp, EdtTempFolder->text());
    s->sync();
    storedSinceLoad_ = true;
}

void TFrmSettings::ChckStartWindowsClick() {
    // Failures to write the entry are not the user's concern here: the box and
    // the stored setting keep the choice either way.
    const QString entry = autostartEntryPath();
    if (ChckStartWindows->isChecked()) {
        if (!QDir().mkpath(QFileInfo(entry).absolutePath())) return;
        QSaveFile f(entry);
        if (!f.open(QIODevice::WriteOnly)) return;
        const QString exe = QString::fromStdString(executablePath());
        const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Vornex Doc\nExec=%1\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(execQuoted(exe));
        f.write(text.toUtf8());
        f.commit();
    } else {
        QFile::remove(entry);
    }
}

void TFrmSettings::DBEditEh1EditButtons0Click() {
    const std::string chosen = ui().chooseFolder(windowTitle().toStdString(), folderDialogStart_.toStdString());
    if (chosen.empty()) return;
    folderDialogStart_ = QString::fromStdString(chosen);
    EdtTempFolder->setText(QString::fromStdString(chosen));
    if (ftemp_) {
        std::string t = chosen;
        if (t.back() != '/' && t.back() != QDir::separator().toLatin1()) t += QDir::separator().toLatin1();
        *ftemp_ = t;
    }
}

}  // namespace vx::app
