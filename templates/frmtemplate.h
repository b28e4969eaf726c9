#pragma once
// The template catalogue: templates by document type and language, their
// fields, adding, changing and deleting both, folder import and field
// detection.
#include <QDialog>
#include <functional>
#include <memory>

#include "data/dm/dm.h"
#include "dataui/boundgrid.h"
#include "dataui/datasettablemodel.h"
#include "dataui/datasettreemodel.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QTableView;
class QTreeView;

namespace vx::dataui {
class DatasetTableModel;
class DatasetTreeModel;
class DatasetCursorLink;
}  // namespace vx::dataui

namespace vx::templates {
class TFrmEdtTemplateField;

class TFrmEdtTemplate;

class TFrmTemplate : public QDialog {
    Q_OBJECT
public:
    // tempFolder: where working copies of templates go (the main window's FTemp).
    TFrmTemplate(QWidget* owner, data::TDM& dm, std::string tempFolder);
    ~TFrmTemplate() override;

    QLabel *Image1, *Label1, *lblDocCount, *lblFieldCount;
    QGroupBox *gbDocs, *gbFields;
    QSplitter* Splitter1;
    QTreeView* cxDBTreeList1;
    QTableView *cxGrid1DBTableView1, *cxGrid2DBTableView1;
    QTabBar* TabSetting;
    QPushButton *btnAdd, *btnEdit, *btnDel, *btnAddFields, *btnEdtFields, *btnDelFields, *btnClose;
    QMenu *pmDocs, *pmFields;
    QAction *actAdd, *actEdit, *actDel, *actAutoLoadDoc, *actAutoAllFields, *actAddFields, *actEdtFields, *actDelFields,
        *actAutoField, *actClose;

    // Captions set through LangStr when the window is opened.
    void setRunTimeCaptions();

    void actAddExecute();
    void actEditExecute();
    void actDelExecute();
    void actAutoLoadDocExecute();
    void actAutoAllFieldsExecute();
    void actAddFieldsExecute();
    void actEdtFieldsExecute();
    void actDelFieldsExecute();
    void actAutoFieldExecute();
    void TabSettingClick(int index);

    // For tests: the editors the actions create, handed over before they are shown.
    std::function<void(TFrmEdtTemplate*)> onTemplateEditor;

private:
    // The field dialog, starting with the dictionary field idField named
    // fieldName, over a link row that start begins (an append or an edit): OK
    // stores it and reads the list again, anything else gives it up.
    void editFieldLink(const QString& title, data::DataState startedAs, std::int32_t idField, const QString& fieldName,
                       const std::function<void(data::Dataset&)>& start);
    void FormCreate();
    void FormClose();
    void done(int r) override;
    void updateCounts();
    bool hasTemplate() const;
    // Runs one user action; an error that escapes it is shown once.

    data::TDM& dm_;
    std::string FTemp;
    dataui::BoundGrid<dataui::DatasetTreeModel> typeModel_;
    dataui::BoundGrid<dataui::DatasetTableModel> docModel_, fieldModel_;
    data::Subscription docSub_, fieldSub_;
    bool closed_ = false;
};

// The main window's actShowtemplateExecute: the catalogue, modal, freed when closed.
void showTemplates(QWidget* owner, data::TDM& dm, const std::string& tempFolder);
// The window as that action builds it, not yet shown (also for tests).
std::unique_ptr<TFrmTemplate> createTemplates(QWidget* owner, data::TDM& dm, const std::string& tempFolder);

}  // namespace vx::templates
