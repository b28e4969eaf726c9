/*
 * Builds a fixed-size splash dialog: a white top band with a logo and a bold heading, a side
 * picture beside two bold text lines, and a right-aligned version line at the bottom, all centred
 * on the primary screen. Callers change the lower text line through setStatus and then call
 * refresh, so the new text is drawn even while start-up work is still holding the event loop.
 */
#include "app/frmheadband.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QScreen>
#include <QVBoxLayout>

#include "app/version.h"
#include "dataui/pictures.h"

namespace vx::app {

namespace {
// Creates a label owned by parent through Qt's object tree, gives it the object name, and makes
// only its own font bold, leaving the parent's font untouched.
QLabel* bold(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}
}  // namespace

TFrmHeadBand::TFrmHeadBand(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FrmHeadBand"));
    setWindowTitle(QStringLiteral("Пожалуйста подождите, программа загружается"));
    auto* root = new QVBoxLayout(this);
    // No margins except 6 at the bottom, so the white band reaches the dialog's edges and the
    // version line keeps a small gap below it.
    root->setContentsMargins(0, 0, 0, 6);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    auto* pl = new QHBoxLayout(panel);
    Image3 = new QLabel(panel);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setPixmap(dataui::appPicture(QStringLiteral("logo"), 40));
    Label2 = bold(QStringLiteral("Авто заполнение документов «Vornex Doc»"), panel, "Label2");
    pl->addWidget(Image3);
    pl->addWidget(Label2, 1);
    root->addWidget(panel);

    auto* mid = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(dataui::appPicture(QStringLiteral("side"), 180));
    mid->addWidget(Image1);
    auto* texts = new QVBoxLayout;
    LblInfo = bold(QStringLiteral("Загрузка..."), this, "LblInfo");
    LblStatus = bold(QStringLiteral("Создается главное окно программы..."), this, "LblStatus");
    texts->addStretch(1);
    texts->addWidget(LblInfo);
    texts->addWidget(LblStatus);
    texts->addStretch(1);
    mid->addLayout(texts, 1);
    root->addLayout(mid, 1);
    // FormCreate: the version line.
    lblVer = new QLabel(QStringLiteral("Vornex Doc; Версия %1").arg(QString::fromStdString(GetAppVersion())), this);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    lblVer->setAlignment(Qt::AlignRight);
    root->addWidget(lblVer);
    lblVer->setContentsMargins(0, 0, 8, 0);
    // The size is fixed before centring, so rect() in the next line already measures 520 by 300.
    setFixedSize(520, 300);
    // Moves the dialog so that its centre meets the centre of the screen's available area; with no
    // primary screen it keeps the window system's default position.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TFrmHeadBand::setStatus(const QString& text) { LblStatus->setText(text); }

// repaint draws at once instead of scheduling a paint, and processEvents then delivers the pending
// events once, so the splash stays drawn while the caller goes on with blocking work.
void TFrmHeadBand::refresh() {
    repaint();
    QApplication::processEvents();
}

}  // namespace vx::app
