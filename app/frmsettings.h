#pragma once
// The four user settings; the window is also their store: create, show and
// hide to load, read the controls, destroy to store.
#include <QCheckBox>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <string>

#include "dataui/frmbase.h"

namespace vx::app {

// Per-user settings: organisation "vornex", application "doc".
std::unique_ptr<QSettings> userSettings();

// The per-user autostart entry ($XDG_CONFIG_HOME/autostart/VornexDoc.desktop here).
QString autostartEntryPath();

class TFrmSettings : public dataui::TFrmBase {
    Q_OBJECT
public:
    // ftemp: the main window's temporary folder, updated by the folder button (may be null).
    explicit TFrmSettings(QWidget* parent = nullptr, std::string* ftemp = nullptr);
    ~TFrmSettings() override;

    QCheckBox* ChckStartWindows;
    QCheckBox* ChckBxNews;
    QCheckBox* ChckCreateDoc;
    QLineEdit* EdtTempFolder;
    QToolButton* EdtTempFolderButton;

    void ChckStartWindowsClick();
    void DBEditEh1EditButtons0Click();

    void loadSettings();
    void storeSettings();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    std::string* ftemp_;
    QString folderDialogStart_;
    bool loaded_ = false;
    bool storedSinceLoad_ = false;
};

}  // namespace vx::app
