/*
 * Builds the base dialog top to bottom: a white header frame with the logo and a bold title, an
 * expanding body widget for subclasses, and a bottom bar whose close button triggers actClose. On
 * its first show the dialog sizes itself and centres over its parent's window, or over the screen,
 * while staying inside the screen's available area.
 */
#include "dataui/frmbase.h"
#include "dataui/pictures.h"

#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QScreen>
#include <algorithm>

namespace vx::dataui {

TFrmBase::TFrmBase(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmBase"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* head = new QFrame(this);
    head->setObjectName(QStringLiteral("Panel1"));
    head->setAutoFillBackground(true);
    QPalette pal = head->palette();
    pal.setColor(QPalette::Window, Qt::white);
    head->setPalette(pal);
    head->setFrameShape(QFrame::StyledPanel);
    auto* hl = new QHBoxLayout(head);
    Image1 = new QLabel(head);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(appPicture(QStringLiteral("logo"), 40));
    Label1 = new QLabel(QStringLiteral("Загружается..."), head);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    Label1->setFont(f);
    hl->addWidget(Image1);
    hl->addWidget(Label1, 1);
    root->addWidget(head);

    body_ = new QWidget(this);
    root->addWidget(body_, 1);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    bottom->setFrameShape(QFrame::StyledPanel);
    auto* bl = bottomBar_ = new QHBoxLayout(bottom);
    bl->addStretch(1);
    actClose = new QAction(QStringLiteral("Закрыть"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    actClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // The action is added to the dialog so that Esc triggers it while any child has focus.
    addAction(actClose);
    connect(actClose, &QAction::triggered, this, [this] { actCloseExecute(); });
    Button1 = new QPushButton(actClose->text(), bottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Without autoDefault the close button does not take the Enter key from the body's controls.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, actClose, &QAction::trigger);
    // Keeps the button caption in step whenever the action is renamed later.
    connect(actClose, &QAction::changed, Button1, [this] { Button1->setText(actClose->text()); });
    bl->addWidget(Button1);
    root->addWidget(bottom);
}

void TFrmBase::actCloseExecute() { close(); }

void TFrmBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Only the first show positions the window; later shows leave it where the user moved it.
    if (centred_) return;
    centred_ = true;
    adjustSize();
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area =
        over && over->isVisible() ? over->frameGeometry() : (screen() ? screen()->availableGeometry() : QRect());
    if (!area.isValid()) return;
    QPoint at = area.center() - rect().center();
    // Over a main window smaller than this one, stay on the screen all the same.
    if (const QScreen* sc = over ? over->screen() : screen()) {
        const QRect avail = sc->availableGeometry();
        // The max keeps the clamp range valid when the dialog is wider than the screen, which pins
        // it to the left edge; for example, with avail 0..1919, width 600 and at.x 1500, x becomes
        // 1319.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
        at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.bottom() - height())));
    }
    move(at);
}

}  // namespace vx::dataui
