#pragma once
// Choosing the dictionary field of one row of a template's field list. The
// dialog changes no data: the caller reads FIdField after OK.
#include <QDialog>
#include <QLineEdit>
#include <cstdint>

#include "data/dm/dm.h"

class QAction;
class QLabel;
class QToolButton;

namespace vx::templates {

class EnterAsOk;

class TFrmEdtTemplateField : public QDialog {
    Q_OBJECT
public:
    TFrmEdtTemplateField(QWidget* owner, data::TDM& dm);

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
