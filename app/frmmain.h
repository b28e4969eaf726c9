#pragma once
#include <functional>
// The main window: documents by catalogue, the focused document's field
// values, language tabs, and every function through menus, tool bar,
// category buttons, pop-up menus and the tray icon.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <cstdint>
#include <memory>
#include <string>

#include "app/localizer.h"
#include "data/dm/dm.h"
#include "data/fb/client.h"

namespace vx::dataui {
class CatalogueDocumentModel;
class DatasetTableModel;
}  // namespace vx::dataui

namespace vx::docs {
class TSearchBox;
}

namespace vx::app {

class TFrmMain : public QMainWindow, public LocalizedTexts {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);  // runs FormCreate
    ~TFrmMain() override;

    // Connection and transactions of the whole application.
    db::Connection DATABASE;
    db::Transaction trRead{DATABASE, db::tpbRead()};
    db::Transaction trWrite{DATABASE, db::tpbWrite()};
    db::Transaction trReport{DATABASE, db::tpbReport()};

    // The data module; created by the start-up after this window.
    void createDataModule();
    data::TDM* dm() const { return dm_.get(); }

    void ConnectDBs();

    // Read by other windows.
    std::string FTemp;
    bool FCreateDoc = false;
    bool FStartNews = false;
    const std::string& userName() const { return FUserName; }
    const std::string& fullUserName() const { return FFullUsername; }
    std::int32_t idUser() const { return FIdUser; }

    // Actions.
    QAction *actDocAdd, *actEdtDoc, *actDelDoc, *actShowDoc, *actShowTransliteration, *actFilter, *actDelFilter,
        *actFind, *actClearFind, *actShowDocType, *actShowFieldRef, *actShowtemplate, *actShowCatalog, *actNews,
        *actShowSetting, *actMnuKaz, *actMnuRus, *actShowSite, *actHelp, *actAbout, *actClose;

    QComboBox* CmbLang;
    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QLineEdit* edtFind;
    QTreeView* cxGrid1;
    QTableView* cxGrid2;
    QTabBar* TabSetting;
    QLabel* StatusPanels[3];
    QSystemTrayIcon* TrayIcon = nullptr;
    QMenu *PMenuDoc, *PopupTray;
    QLabel* docCount;
    QScrollArea* leftColumn_ = nullptr;  // the column of category buttons

    void actCloseExecute();
    void actHelpExecute();
    void actShowSettingExecute();
    void actShowDocTypeExecute();
    void actShowFieldRefExecute();
    void actShowCatalogExecute();
    void actShowtemplateExecute();
    void actMnuRusExecute();
    void actMnuKazExecute();
    void CmbLangChange(int index);
    void TabSettingClick(int index);
    void CheckUpdate();
    // Asks the site for the newest version in the background; the status bar
    // shows the notice when it ends.
    void startUpdateCheck();
    bool updateChecked() const { return updateChecked_; }
    void FormShow();
    void actNewsExecute();

    // The help file for the current language: the working directory first, then beside the executable.
    static QString helpFile();

    bool setLocalizedText(const QString& component, const QString& property, const QString& value) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    bool TryConnect(const std::string& path, const std::string& user, const std::string& password,
                    std::string& errorText);
    void LoadUserInfo();
    void ApplyLanguage();
    void FormClose();
    void buildActions();
    void buildLayout();
    void bindGrids();
    void connectDocuments();
    void setTabTexts(const QStringList& texts);
    void fitLeftColumn();
    QString titleText() const;

    std::unique_ptr<data::TDM> dm_;
    dataui::CatalogueDocumentModel* docModel_ = nullptr;
    dataui::DatasetTableModel* fieldModel_ = nullptr;
    docs::TSearchBox* search_ = nullptr;
    std::string FUserName;
    std::string FFullUsername;
    std::int32_t FIdUser = 0;
    bool shown_ = false;
    bool updateChecked_ = false;
};

// The main window; null until it exists.
extern TFrmMain* FrmMain;

}  // namespace vx::app
