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
#include "app/usersettings.h"
#include "data/dm/appstate.h"
#include "dataui/boundgrid.h"
#include "dataui/cataloguemodel.h"
#include "dataui/datasettablemodel.h"

namespace vx::docs {
class TSearchBox;
}

namespace vx::app {

// Where the database is: the server named in the configuration file
// ("server" set), or the local file.
struct ConnectTarget {
    std::string path;
    std::string server;
};
ConnectTarget connectTarget();

class TFrmMain : public QMainWindow, public LocalizedTexts {
    Q_OBJECT
public:
    // The state outlives the window; runs FormCreate.
    explicit TFrmMain(data::AppState& state, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // The data module of the state (null until the start-up creates it).
    data::TDM* dm() const { return state_.dm(); }

    // Attaches (creating the database on the first run), then reads the user
    // and opens the lists; the second form takes an attach already made.
    void ConnectDBs();
    void ConnectDBs(bool attached, const std::string& errorText);

    bool FCreateDoc = false;
    bool FStartNews = false;

    // The user's settings as they are in effect.
    const UserSettings& settings() const { return settings_; }
    // Takes the settings the settings window gave back: saved, in effect at
    // once; chosenTemp (a folder confirmed with its browse button) becomes the
    // temporary folder when not empty.
    void applySettings(const UserSettings& s, const std::string& chosenTemp);

    // Actions.
    QAction *actDocAdd, *actEdtDoc, *actDelDoc, *actShowDoc, *actShowDocLatin, *actSaveDocPdf, *actBatchDoc,
        *actShowTransliteration, *actFilter, *actDelFilter, *actFind, *actClearFind, *actShowDocType, *actShowFieldRef,
        *actShowtemplate, *actShowCatalog, *actNews, *actShowSetting, *actMnuKaz, *actMnuRus, *actShowSite, *actHelp,
        *actAbout, *actClose;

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

    // The document of the highlighted row of the list when it is the current
    // document; 0 on a catalogue row or none: the document actions then act on nothing.
    std::int64_t highlightedDocument() const;
    // The document the highlight goes to when the highlighted one is deleted:
    // the next one in its catalogue, else the one before, else the nearest
    // catalogue's; 0 when none is left.
    std::int64_t neighbourOfHighlighted() const;

    // The help file for the current language: the working directory first, then beside the executable.
    static QString helpFile();

    bool setLocalizedText(const QString& component, const QString& property, const QString& value) override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void LoadUserInfo();
    void ApplyLanguage();
    void FormClose();
    void buildActions();
    void buildLayout();
    void bindGrids();
    void sortDocuments(int column, Qt::SortOrder order);
    void connectDocuments();
    void setTabTexts(const QStringList& texts);
    void fitLeftColumn();
    QString titleText() const;

    data::AppState& state_;
    UserSettings settings_;
    dataui::BoundGrid<dataui::CatalogueDocumentModel> docModel_;
    dataui::BoundGrid<dataui::DatasetTableModel> fieldModel_;
    docs::TSearchBox* search_ = nullptr;
    bool shown_ = false;
    bool updateChecked_ = false;
};

}  // namespace vx::app
