#pragma once
// The record editor: edits the current row of any dataset with one labelled
// control per field the data module marks as editable (tag bit 2).
#include <QDialog>
#include <QString>
#include <set>

#include "data/dm/dm.h"

class QAction;
class QFrame;
class QPushButton;
class QLabel;

namespace vx::refs {

// Save and cancel protocol.
class TfrmEdit : public QDialog {
    Q_OBJECT
public:
    TfrmEdit(QWidget* AOwner, bool ReadOnly);
    void SetDS(data::DataSource* Edit_ds);

    bool ErrorFlag = false;
    bool ROnly = false;
    data::DataSource ds;
    QFrame* pnlButtons;
    QPushButton *btnOK, *btnCancel;
    QAction* actPost;

    void actPostExecute();
    void btnCancelClick();
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// Generates the controls from the dataset's fields at every showing.
class TfrmRefEdit : public TfrmEdit {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 408;
    static constexpr int kPanelHeight = 84;

    TfrmRefEdit(QWidget* AOwner, bool ReadOnly);
    QFrame* pnlEditPanel;
    // The label made for each generated control, in field order.
    QList<QLabel*> labels() const { return labels_; }
    QList<QWidget*> controls() const { return controls_; }
    int editorWidth() const { return E_; }
    int labelWidth() const { return L_; }

    void FormShow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void place(QWidget* control, const data::FieldDef& f);
    QList<QLabel*> labels_;
    QList<QWidget*> controls_;
    std::set<QChar> used_;
    int T_ = 10, E_ = 0, L_ = 0;
};

// The text a label shows for a display label in a column of `width` pixels:
// three characters less at a time, with "...", until it fits.
QString shortenLabel(const QString& label, const QFontMetrics& fm, int width);
// Inserts the accelerator mark before the first character not yet in `used`
// and records it; the text unchanged when every character is used.
QString markAccelerator(const QString& text, std::set<QChar>& used);

}  // namespace vx::refs
