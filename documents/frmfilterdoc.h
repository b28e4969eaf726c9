#pragma once
// The filter of the documents list: by template, by document type and from a
// creation date. Its settings are kept per user between uses and restarts;
// keeping them never applies them.
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdint>

#include "data/dm/dm.h"
#include "dataui/frmbase.h"

namespace vx::docs {

class TFrmFilterDoc : public dataui::TFrmBase {
    Q_OBJECT
public:
    TFrmFilterDoc(QWidget* owner, data::TDM& dm);
    ~TFrmFilterDoc() override;

    QGroupBox* GroupBox1;
    QCheckBox *ChkTemplate, *ChkType, *ChkDate;
    QLineEdit *EdtTemplate, *EdtType;
    QToolButton *BtnTemplate, *BtnType;
    QDateEdit* EdtDate;  // the blank date shows as an empty box
    QPushButton* Button2;
    QAction* actApply;
    std::int32_t templateKey() const { return FTemplateKey; }
    std::int32_t typeKey() const { return FTypeKey; }
    bool dateEmpty() const;

    void BtnTemplateClick();
    void BtnTypeClick();
    void actApplyExecute();

    void loadSettings();
    void storeSettings();

protected:
    void done(int r) override;

private:
    data::TDM& dm_;
    std::int32_t FTemplateKey = 0;
    std::int32_t FTypeKey = 0;
    bool stored_ = false;
};

}  // namespace vx::docs
