#pragma once
// Many documents at once: one per row of a CSV table, stored with the row's
// values in a chosen catalogue, and, when asked, written to files or PDFs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <cstdint>
#include <optional>
#include <string>

#include "core/csv.h"
#include "data/dm/dm.h"
#include "dataui/frmbase.h"

namespace vx::docs {

class TFrmBatchDoc : public dataui::TFrmBase {
    Q_OBJECT
public:
    TFrmBatchDoc(QWidget* owner, data::TDM& dm);
    ~TFrmBatchDoc() override;

    QLabel *lblTemplate, *lblTable, *lblFolder, *lblPattern, *lblPatternHint, *lblPreview, *lblSummary, *lblUnmatched,
        *lblUnfilled, *lblFormat;
    QLineEdit *edtTemplate, *edtTable, *edtFolder, *edtPattern, *edtOutDir;
    QPushButton *btnTemplate, *btnTable, *btnFolder, *btnOutDir, *btnCreate;
    QCheckBox* chkFiles;
    QComboBox* cmbFormat;  // document, PDF, both
    QTableWidget* grdPreview;
    QAction* actCreate;

    // What the buttons set after their dialogs; tests call them directly.
    void setTemplate(std::int64_t id, const std::string& name);
    void setTable(const std::string& path);  // read and previewed; a failure is shown
    void setFolder(std::int64_t id, const std::string& name);
    void setOutputFolder(const std::string& path);

    void btnTemplateClick();
    void btnTableClick();
    void btnFolderClick();
    void btnOutDirClick();
    void actCreateExecute();

    // While "Создать" runs: the progress dialog with its Cancel.
    QProgressDialog* progressDialog() const { return progress_; }
    // Documents stored by the last "Создать".
    int createdCount() const { return created_; }

signals:
    // After each stored document: how many so far, out of how many rows.
    void documentStored(int done, int total);

protected:
    void changeEvent(QEvent* e) override;

private:
    void retranslate();
    void refreshPreview();
    void proposePattern();

    data::TDM& dm_;
    std::int64_t templateId_ = 0;
    std::string templateName_;
    std::vector<data::TDM::TemplateField> fields_;
    std::int64_t folderId_ = 0;
    std::optional<csv::Table> table_;
    QString proposed_;  // the pattern last put in by the window, replaced while the user keeps it
    QProgressDialog* progress_ = nullptr;
    int created_ = 0;
};

// The main window's "Создать документы по таблице": the window, modal.
void showBatchDocs(QWidget* owner, data::TDM& dm);
// The main window's "PDF": the current document filled and saved as PDF where the user chooses.
void actSaveDocPdfExecute(QWidget* owner, data::TDM& dm);

}  // namespace vx::docs
