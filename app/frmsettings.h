#pragma once
// The settings window: shows a copy of the user's settings and gives back what
// the user made of it; the caller applies and saves it. The autostart entry
// follows its box at once.
#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>
#include <string>

#include "app/usersettings.h"
#include "dataui/frmbase.h"

namespace vx::app {

class TFrmSettings : public dataui::TFrmBase {
    Q_OBJECT
public:
    explicit TFrmSettings(QWidget* parent = nullptr, const UserSettings& values = {});

    QCheckBox* ChckStartWindows;
    QCheckBox* ChckBxNews;
    QCheckBox* ChckCreateDoc;
    QLineEdit* EdtTempFolder;
    QToolButton* EdtTempFolderButton;

    // The settings as the window shows them now.
    UserSettings settings() const;
    // The folder last confirmed with the browse button, with a delimiter; ""
    // when none. A folder typed by hand takes effect at the next start only.
    const std::string& chosenTempFolder() const { return chosenTemp_; }

    void ChckStartWindowsClick();
    void DBEditEh1EditButtons0Click();

private:
    QString folderDialogStart_;
    std::string chosenTemp_;
};

}  // namespace vx::app
