/*
 * Builds the about dialog on top of TFrmBase, whose body, bottom band and Label1 caption it fills
 * in. The body holds a centred title, a grid of caption and value rows for the site, support,
 * sales and version, a wrapped notice and two closing lines. makerAddresses reads the support and
 * sales addresses from the configuration and trims all three addresses. The site label behaves
 * like a link through the dialog's event filter: it is underlined on hover and opens site_ on
 * release. The two copy buttons put the support or sales text on the clipboard, and FormCreate
 * fills in the version and the notice.
 */
#include "info/frmabout.h"

#include <QEvent>
#include <QGridLayout>
#include <QVBoxLayout>

#include "core/config.h"
#include "core/lang.h"
#include "core/uiservice.h"

namespace vx::info {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// Strips leading and trailing spaces, tabs, CR and LF. For example, "  a b \n" gives "a b", and
// input that is all whitespace gives an empty string.
std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

QFont tahoma(int px, bool bold = false) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}
}  // namespace

MakerAddresses makerAddresses(const std::string& site) {
    // A missing key falls back to the given default. Trimming keeps stray spaces in the file out
    // of the labels and the clipboard.
    return {trimmed(site), trimmed(ReadConfigValue("Web", "support", "support@vornexdoc.example")),
            trimmed(ReadConfigValue("Web", "sales", "sales@vornexdoc.example"))};
}

TFrmAbout::TFrmAbout(QWidget* parent, const std::string& version, const MakerAddresses& maker)
    : dataui::TFrmBase(parent), site_(maker.site) {
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    Label1->setText(QStringLiteral("О программе"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Creates a body label named after its field and assigns it through the reference, so each
    // member pointer is set here.
    auto label = [this](QLabel*& l, const char* name, const QString& text, const QFont& f) {
        l = new QLabel(text, body());
        l->setObjectName(QLatin1String(name));
        l->setFont(f);
        return l;
    };
    auto* root = new QVBoxLayout(body());
    root->setContentsMargins(16, 12, 16, 8);
    label(Label2, "Label2", QStringLiteral("Авто заполнение документов «Vornex Doc»"), tahoma(19, true));
    Label2->setAlignment(Qt::AlignCenter);
    root->addWidget(Label2);
    root->addSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    QFont link = tahoma(13);
    link.setUnderline(true);
    const QString blue = QStringLiteral("color: blue;");
    // Adds one grid row: a right-aligned caption in column 0 and the value in column 1, both in
    // the 13 px font. Callers restyle the value afterwards.
    auto row = [&](int r, QLabel*& caption, const char* cname, const char* ctext, QLabel*& value, const char* vname,
                   const std::string& vtext) {
        label(caption, cname, QString::fromUtf8(ctext), tahoma(13));
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label(value, vname, q(vtext), tahoma(13));
        grid->addWidget(caption, r, 0);
        grid->addWidget(value, r, 1);
    };
    row(0, Label4, "Label4", "Официальный сайт проекта:", Label9, "Label9", maker.site);
    Label9->setFont(link);
    Label9->setStyleSheet(blue);
    Label9->setCursor(Qt::PointingHandCursor);
    // Mouse tracking lets MouseMove reach the event filter without a button held down.
    Label9->setMouseTracking(true);
    Label9->installEventFilter(this);
    row(1, Label5, "Label5", "Техническая поддержка проекта:", LblEmail, "LblEmail", maker.support);
    row(2, Label8, "Label8", "По вопросам продаж:", Label10, "Label10", maker.sales);
    for (QLabel* l : {LblEmail, Label10}) {
        l->setFont(link);
        l->setStyleSheet(blue);
        // The addresses can be selected with the mouse but are not links. The buttons beside them
        // copy the text.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto copyButton = [this](QToolButton*& b, const char* name) {
        b = new QToolButton(body());
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("Копировать"));
        b->setAutoRaise(true);
        return b;
    };
    // Copy buttons sit in column 2 of the support and sales rows only. The site row has none.
    grid->addWidget(copyButton(SpeedButton1, "SpeedButton1"), 1, 2);
    grid->addWidget(copyButton(SpeedButton2, "SpeedButton2"), 2, 2);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmAbout::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFrmAbout::SpeedButton2Click);
    // The version value starts empty and is filled in by FormCreate.
    row(3, Label3, "Label3", "Текущая версия программы:", lblVer, "lblVer", std::string());
    // Only the value column stretches, so captions and buttons keep their natural width.
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    root->addSpacing(8);

    label(Label12, "Label12", QString(), tahoma(13));
    Label12->setWordWrap(true);
    root->addWidget(Label12);
    Bevel4 = new QFrame(body());
    Bevel4->setObjectName(QStringLiteral("Bevel4"));
    Bevel4->setFrameShape(QFrame::HLine);
    Bevel4->setFrameShadow(QFrame::Sunken);
    root->addWidget(Bevel4);
    label(Label7, "Label7", QStringLiteral("Спасибо за то, что выбрали наш продукт."), tahoma(16, true));
    root->addWidget(Label7);
    label(Label11, "Label11", QStringLiteral("Правильно оформленная бумажка – это документ!"), tahoma(13));
    root->addWidget(Label11);
    root->addStretch(1);

    // The bottom band is white too.
    if (QWidget* band = Button1->parentWidget()) {
        band->setAutoFillBackground(true);
        band->setPalette(pal);
    }
    FormCreate(version);
    setMinimumWidth(560);
}

void TFrmAbout::FormCreate(const std::string& version) {
    lblVer->setText(q(version));
    Label12->setText(
        q(LangStr("Документы, содержащиеся в данном программном обеспечении обновляются и отвечают "
                  "нормам действующего законодательства РК",
                  "Осы бағдарламалық қамтамасыз етудегі құжаттар жаңартылады және ҚР қазіргі "
                  "заңнамасының нормаларына сәйкес келеді")));
}

bool TFrmAbout::eventFilter(QObject* o, QEvent* e) {
    if (o == Label9) {
        // Enter and MouseMove both underline the label, and a release opens the site. The event
        // still goes on to the base filter afterwards.
        if (e->type() == QEvent::MouseButtonRelease) Label9Click();
        else if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter) Label9MouseMove();
        else if (e->type() == QEvent::Leave) Label9MouseLeave();
    }
    return dataui::TFrmBase::eventFilter(o, e);
}

void TFrmAbout::Label9Click() { ui().shellOpen(site_); }

void TFrmAbout::Label9MouseMove() {
    QFont f = Label9->font();
    f.setUnderline(true);
    Label9->setFont(f);
}

void TFrmAbout::Label9MouseLeave() {
    QFont f = Label9->font();
    f.setUnderline(false);
    Label9->setFont(f);
}

// Copies the label's current text, which is the trimmed support address.
void TFrmAbout::SpeedButton1Click() { ui().setClipboardText(LblEmail->text().toStdString()); }
void TFrmAbout::SpeedButton2Click() { ui().setClipboardText(Label10->text().toStdString()); }

void showAbout(QWidget* owner, const std::string& version, const std::string& site) {
    // The dialog is created on the stack. exec blocks until it closes, and the dialog is destroyed
    // when this returns.
    TFrmAbout w(owner, version, makerAddresses(site));
    w.exec();
}

}  // namespace vx::info
