#pragma once
#include <map>
// The document editor: the template (only while creating), the name, date and
// catalogue of one document, the value of every field of its template, the
// template's additional information and its attachments.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "data/dm/dm.h"
#include "dataui/boundgrid.h"
#include "dataui/datasettablemodel.h"
#include "dataui/dbcontrols.h"
#include "documents/valuegrid.h"

namespace vx::dataui {
class DatasetTableModel;
}

namespace vx::docs {

class TValueDelegate;

class TFrmEdtDoc : public QDialog {
    Q_OBJECT
public:
    // idDoc: the document being created (its reserved key, view false) or
    // edited (view true: its template is fixed).
    TFrmEdtDoc(QWidget* owner, data::TDM& dm, std::int64_t idDoc, bool view);
    ~TFrmEdtDoc() override;

    // The document being created (its reserved key) or edited.
    const std::int64_t FIdDoc;
    // True when editing a stored document: its template is fixed.
    const bool FFlagView;

    // Window caption and heading, the grid and tab captions: create or edit.
    void setCaptions(bool creating);
    // The document row was stored (a template was chosen) while the window was open.
    bool stored() const { return stored_; }

    QLabel *Image1, *lblCaption, *lblAttention, *lblHint, *lblGridHint, *lblAttCount;
    dataui::DbButtonEdit* DBEditEh1;  // template
    QToolButton* BtnFind;
    dataui::DbLineEdit* EdtName;
    dataui::DbDateEdit* EdtDate;
    dataui::DbButtonEdit* EdtFolder;
    QTabWidget* PageControl;
    QTableView* cxGrid1;  // values
    dataui::DbRichView* EdtDesc;
    QTableView* cxGrid2;  // attachments
    QPushButton *BtnAtSave, *BtnAtShow, *BtnShowDoc, *BtnClose;
    QAction *actClose, *actAtSave, *actAtShow, *actShowDoc;
    dataui::DatasetTableModel* valueModel() const { return values_.get(); }
    TValueDelegate* valueDelegate() const { return delegate_; }

    void DBEditEh1EditButtons0Click();
    void BtnFindClick();
    void EdtFolderEditButtons0Click();
    void actAtSaveExecute();
    void actAtShowExecute();
    void actShowDocExecute();
    void actCloseExecute() { accept(); }

    void done(int r) override;
    // Stores what was typed (values and header) without closing: the
    // application is ending (a signal, the session's logout), nobody is asked.
    Q_INVOKABLE void saveTyped();
    // Header changes (name, date, catalogue) not stored yet.
    bool headerChanged() const;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    // Posts and closes; false (the window stays) when something typed could not be stored.
    bool FormClose(bool ok);
    void chooseTemplate(std::int64_t id, const std::string& name);
    void CommitTemplateChoice();
    // What the current template asks of each field's places (words, a date),
    // read from its bookmarks for the value grid's hints.
    void readPlaceKinds();

    data::TDM& dm_;
    dataui::BoundGrid<dataui::DatasetTableModel> values_, atts_;
    TValueDelegate* delegate_ = nullptr;
    std::map<std::int64_t, ValueAsks> asks_;  // by REF_FIELD key
    bool stored_ = false;
    bool centred_ = false;
    bool closing_ = false;
};

// "Ошибка. Описание: %s" with the error's text.
std::string errorText(const std::string& what);

// The template chooser of document creation: the chosen template's key and
// name; nothing when the user cancels or picks a category (then told so).
std::optional<std::pair<std::int64_t, std::string>> chooseDocTemplate(QWidget* owner, data::TDM& dm);

}  // namespace vx::docs
