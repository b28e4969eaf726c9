#pragma once
// The about window: product, version, the maker's addresses, two fixed lines.
#include <QFrame>
#include <QToolButton>
#include <string>

#include "dataui/frmbase.h"

namespace vx::info {

// The maker's addresses: keys "site", "support" and "sales" of section "Web"
// of the configuration file; site is what the shell already read from there.
struct MakerAddresses {
    std::string site, support, sales;
};
MakerAddresses makerAddresses(const std::string& site);

class TFrmAbout : public dataui::TFrmBase {
    Q_OBJECT
public:
    // version: the application's version text.
    TFrmAbout(QWidget* parent, const std::string& version, const MakerAddresses& maker);

    QLabel *Label2, *Label4, *Label9, *Label5, *LblEmail, *Label8, *Label10, *Label3, *lblVer, *Label12, *Label7,
        *Label11;
    QToolButton *SpeedButton1, *SpeedButton2;
    QFrame* Bevel4;

    void Label9Click();
    void Label9MouseMove();
    void Label9MouseLeave();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void FormCreate(const std::string& version);
    std::string site_;
};

// The main window's "О программе": modal, freed when closed.
void showAbout(QWidget* owner, const std::string& version, const std::string& site);

}  // namespace vx::info
