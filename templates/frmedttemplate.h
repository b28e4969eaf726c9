#pragma once
// The properties of one template: its file, type, name, language, kind,
// description and attachments. It edits the current row of RST_REF_DOC, which
// the caller has put into insert or edit state, and neither posts nor cancels
// it; attachments are stored and deleted at once.
#include <QDialog>
#include <QLineEdit>

#include "data/dm/dm.h"
#include "dataui/boundgrid.h"
#include "dataui/datasettablemodel.h"
#include "templates/templatecore.h"

class QAction;
class QLabel;
class QTabWidget;
class QTableView;
class QToolButton;
class QPushButton;

namespace vx::dataui {
class DbButtonEdit;
class DbLineEdit;
class DbMemo;
class DatasetTableModel;
class DatasetCursorLink;
}  // namespace vx::dataui

namespace vx::templates {

class DbCodeCombo;
class EnterAsOk;

// Whether the editor shows a template being added or one being changed.
enum class TemplateEditMode { Add, Edit };

class TFrmEdtTemplate : public QDialog {
    Q_OBJECT
public:
    // `file` is what the file box starts with: the working copy of the
    // template being changed, nothing for a new one.
    TFrmEdtTemplate(QWidget* owner, data::TDM& dm, TemplateEditMode mode, const QString& file = {});
    ~TFrmEdtTemplate() override;

    QLabel *Image1, *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *lblCount;
    QLineEdit* edtFile;  // full path of the template file; bound to no column
    QToolButton *btnFileChoose, *btnFileOpen;
    dataui::DbButtonEdit* edtDocType;
    dataui::DbLineEdit* edtDocName;
    DbCodeCombo *cmbLang, *cmbKind;
    QTabWidget* pcInfo;
    QWidget *tsDesc, *tsAttachments;
    dataui::DbMemo* memDesc;
    QTableView* grdAttachments;
    QPushButton *btnAtAdd, *btnAtDel;
    QAction *actSave, *actOk, *actCancel, *actAtAdd, *actAtDel;

    void btnFileChooseClick();
    void btnFileOpenClick();
    void edtDocTypeButtonClick();
    void actAtAddExecute();
    void actAtDelExecute();

    // True when adding an attachment had to store a template being added (an
    // attachment needs its template in the database); the caller then
    // deletes that row again when the dialog is cancelled.
    bool storedNewTemplate() const { return storedNew_; }
    // The file named in the file box, read when the dialog was confirmed: a
    // confirmation without a readable file says why and keeps the dialog open.
    TemplateFile& templateFile() { return file_; }

private:
    void setCaptions(TemplateEditMode mode);
    void FormClose();
    void done(int r) override;
    bool readFile();
    void updateCount();
    data::TDM& dm_;
    dataui::BoundGrid<dataui::DatasetTableModel> attModel_;
    EnterAsOk* enter_;
    data::Subscription countSub_;
    bool closed_ = false;
    bool storedNew_ = false;
    TemplateFile file_;
};

}  // namespace vx::templates
