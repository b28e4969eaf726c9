#pragma once
// Choosing the dictionary field of one row of a template's field list. The
// dialog changes no data: choose() hands the chosen key back.
#include <QDialog>
#include <QLineEdit>
#include <cstdint>
#include <optional>

#include "data/dm/dm.h"

class QAction;
class QLabel;
class QToolButton;

namespace vx::templates {

class EnterAsOk;

class TFrmEdtTemplateField : public QDialog {
    Q_OBJECT
public:
    // Starts with the dictionary field idField named fieldName (0 and "" for a new row).
    TFrmEdtTemplateField(QWidget* owner, data::TDM& dm, const QString& title, std::int32_t idField = 0,
                         const QString& fieldName = QString());

    // Shows the dialog modally; the key of the field chosen (0 when none was),
    // nothing when it was cancelled.
    std::optional<std::int32_t> choose();

    // Key of the chosen dictionary field; 0 until something is chosen.
    std::int32_t FIdField = 0;

    QLabel *Image1, *Label1, *Label2, *Label3, *Label4;
    QLineEdit *edtField, *edtFieldName, *edtFieldText;
    QToolButton* btnSelectField;
    QAction *actSelectField, *actSave, *actOk, *actCancel;

    void actSelectFieldExecute();
    void setTitle(const QString& caption);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FormShow();
    data::TDM& dm_;
    EnterAsOk* enter_;
    bool shown_ = false;
};

}  // namespace vx::templates
