#pragma once
// The filter of the documents list: by template, by document type and from a
// creation date. Its settings are kept per user between uses and restarts;
// keeping them never applies them.
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cstdint>
#include <string>

#include "data/dm/dm.h"
#include "dataui/dateedit.h"
#include "dataui/frmbase.h"

namespace vx::docs {

// The filter's settings (group "uFilterDoc" of the per-user store).
struct DocFilter {
    bool byTemplate = false, byType = false, byDate = false;
    std::string templateName;  // as the template box shows it
    std::int32_t templateKey = 0;
    std::string typeName;
    std::int32_t typeKey = 0;
    QDate date;  // null: none

    bool operator==(const DocFilter&) const = default;

    // Missing keys keep the defaults above.
    static DocFilter load();
    void save() const;
};

// The window shows a copy of the settings; the caller saves what settings()
// gives back. "Применить" applies them to the documents list and closes.
class TFrmFilterDoc : public dataui::TFrmBase {
    Q_OBJECT
public:
    TFrmFilterDoc(QWidget* owner, data::TDM& dm, const DocFilter& values = {});

    QGroupBox* GroupBox1;
    QCheckBox *ChkTemplate, *ChkType, *ChkDate;
    QLineEdit *EdtTemplate, *EdtType;
    QToolButton *BtnTemplate, *BtnType;
    dataui::BlankableDateEdit* EdtDate;  // the blank date shows as an empty box
    QPushButton* Button2;
    QAction* actApply;
    std::int32_t templateKey() const { return FTemplateKey; }
    std::int32_t typeKey() const { return FTypeKey; }
    bool dateEmpty() const;

    void BtnTemplateClick();
    void BtnTypeClick();
    void actApplyExecute();

    // The settings as the window shows them now.
    DocFilter settings() const;

private:
    data::TDM& dm_;
    std::int32_t FTemplateKey = 0;
    std::int32_t FTypeKey = 0;
};

}  // namespace vx::docs
