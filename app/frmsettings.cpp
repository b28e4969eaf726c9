/*
 * Builds the settings window from a passed UserSettings, with three check boxes on the left and a
 * temporary-folder field with a browse button on the right. Any toggle of any of the three boxes
 * calls ChckStartWindowsClick, which rewrites the autostart entry from the first box alone.
 * settings() reads the widgets back as they stand. The browse button also records the confirmed
 * folder, with a trailing delimiter, for chosenTempFolder().
 */
#include "app/frmsettings.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "core/uiservice.h"

namespace vx::app {

TFrmSettings::TFrmSettings(QWidget* parent, const UserSettings& values) : dataui::TFrmBase(parent) {
    setObjectName(QStringLiteral("FrmSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    Label1->setText(QStringLiteral("Настройки"));
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/preferences-system-symbolic.svg")).pixmap(32, 32));
    auto* l = new QHBoxLayout(body());
    auto* left = new QVBoxLayout;
    ChckStartWindows = new QCheckBox(QStringLiteral("Запускать при входе в систему"), body());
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

    // The folder dialog first opens at the working directory; after each confirmed choice it opens
    // at that folder.
    folderDialogStart_ = QDir::currentPath();
    // All three boxes share one handler, so toggling the news or bilingual box also writes the
    // autostart entry again from ChckStartWindows' state.
    for (QCheckBox* b : {ChckStartWindows, ChckBxNews, ChckCreateDoc})
        connect(b, &QCheckBox::toggled, this, [this] { ChckStartWindowsClick(); });
    connect(EdtTempFolderButton, &QToolButton::clicked, this, [this] { DBEditEh1EditButtons0Click(); });
    // A box shown checked runs the click handler, as a user's click would.
    ChckStartWindows->setChecked(values.startWithSystem);
    ChckBxNews->setChecked(values.newsAtStart);
    ChckCreateDoc->setChecked(values.createDocBilingual);
    EdtTempFolder->setText(QString::fromStdString(values.tempFolder));
}

// tempFolder is the field's text, typed or browsed, without the delimiter that chosenTemp_ gets.
UserSettings TFrmSettings::settings() const {
    UserSettings u;
    u.startWithSystem = ChckStartWindows->isChecked();
    u.newsAtStart = ChckBxNews->isChecked();
    u.createDocBilingual = ChckCreateDoc->isChecked();
    u.tempFolder = EdtTempFolder->text().toStdString();
    return u;
}

void TFrmSettings::ChckStartWindowsClick() { writeAutostartEntry(ChckStartWindows->isChecked()); }

void TFrmSettings::DBEditEh1EditButtons0Click() {
    // An empty result leaves the field, the dialog's start folder and chosenTemp_ as they were.
    const std::string chosen = ui().chooseFolder(windowTitle().toStdString(), folderDialogStart_.toStdString());
    if (chosen.empty()) return;
    folderDialogStart_ = QString::fromStdString(chosen);
    EdtTempFolder->setText(QString::fromStdString(chosen));
    chosenTemp_ = chosen;
    // chosen is not empty here, so back() is valid. Either '/' or the platform separator counts as
    // a delimiter: with '/' as separator, "/tmp/x" becomes "/tmp/x/", and "/tmp/x/" is kept as it
    // is.
    if (chosenTemp_.back() != '/' && chosenTemp_.back() != QDir::separator().toLatin1())
        chosenTemp_ += QDir::separator().toLatin1();
}

}  // namespace vx::app
