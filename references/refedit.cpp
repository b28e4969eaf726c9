/*
 * Shows a dialog that edits the current row of a dataset and saves it. TfrmEdit holds the save and
 * cancel protocol: OK and Ctrl+S post the row inside a write transaction, and Cancel and Esc
 * cancel it. done() refuses to close after a failed save and asks before dropping unsaved changes.
 * TfrmRefEdit builds one label and one control per qualifying field each time it is shown, in two
 * columns sized from the window width. shortenLabel and markAccelerator fit each label into its
 * column and give it an access key that no earlier label uses.
 */
#include "references/refedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "core/error.h"
#include "core/uiservice.h"
#include "core/lang.h"
#include "dataui/dbcontrols.h"
#include "dataui/qtvalue.h"
#include "dataui/report.h"

namespace vx::refs {

namespace {
// True only for a non-null dataset in Edit or Insert state, so a null dataset turns every save,
// cancel and close check into a no-op.
bool editing(const data::Dataset* d) {
    return d && (d->state() == data::DataState::Edit || d->state() == data::DataState::Insert);
}
// Rounds halves to the even neighbour.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
}  // namespace

TfrmEdit::TfrmEdit(QWidget* AOwner, bool ReadOnly) : QDialog(AOwner), ROnly(ReadOnly) {
    // Placeholder title; FormShow replaces it only while it is still this text, so a title set by
    // the caller is kept.
    setWindowTitle(QStringLiteral("nocaption"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    pnlButtons = new QFrame(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    btnOK = new QPushButton(QStringLiteral("Сохранить"), pnlButtons);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отменить"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    actPost = new QAction(this);
    actPost->setObjectName(QStringLiteral("actPost"));
    actPost->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addAction(actPost);
    connect(actPost, &QAction::triggered, this, [this] { actPostExecute(); });
    // OK saves and then accepts; after a failed save, ErrorFlag makes done() swallow this accept
    // so the dialog stays open for correction.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        actPostExecute();
        accept();
    });
    // Cancel drops the edit first, so done() finds nothing modified and closes without asking.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        btnCancelClick();
        reject();
    });
}

// Takes only the dataset pointer of the given source; a null source leaves the form with no
// dataset.
void TfrmEdit::SetDS(data::DataSource* Edit_ds) { ds.DataSet = Edit_ds ? Edit_ds->DataSet : nullptr; }

void TfrmEdit::actPostExecute() {
    data::Dataset* d = ds.DataSet;
    if (!editing(d)) return;
    try {
        // Starts a write transaction when none is running; post() may commit it, so the commit
        // below runs only if it is still active.
        d->writeTransaction().startIfNeeded();
        d->post();  // writes and commits
        if (d->writeTransaction().active()) d->writeTransaction().commit();
        d->refreshRow();
    } catch (const vx::Error& e) {
        // Tells done() to keep the dialog open after the OK button's accept.
        ErrorFlag = true;
        if (d->writeTransaction().active()) d->writeTransaction().rollback();
        std::string text =
            "Ошибка сохранения.\rОткорректируйте данные или нажмите кнопку \"Отмена\"\r\rСообщение сервера: \r";
        text += e.what();
        reportError(nullptr, text);
        return;
    }
    if (d->writeTransaction().active()) d->writeTransaction().rollback();
}

void TfrmEdit::btnCancelClick() {
    if (ds.DataSet && editing(ds.DataSet)) ds.DataSet->cancel();
}

void TfrmEdit::keyPressEvent(QKeyEvent* e) {
    // Esc is the cancel button.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Goes through the Cancel button, so the edit is cancelled before the dialog closes and
        // the unsaved-changes question is skipped.
        btnCancel->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmEdit::done(int r) {
    // After a failed save one close is skipped and the flag is reset, so the next close attempt
    // proceeds normally.
    if (ErrorFlag) {
        ErrorFlag = false;
        return;
    }
    data::Dataset* d = ds.DataSet;
    // Closing with unsaved changes asks first; any answer but Yes keeps the dialog open, and Yes
    // cancels the row.
    if (editing(d) && d->modified()) {
        if (ui().messageBox("Данные изменены. Выйти без сохранения?", confirmCaption(), MsgIcon::Question,
                            MsgButtons::YesNo, this) != MsgResult::Yes)
            return;
        d->cancel();
    }
    QDialog::done(r);
}

TfrmRefEdit::TfrmRefEdit(QWidget* AOwner, bool ReadOnly) : TfrmEdit(AOwner, ReadOnly) {
    setFixedWidth(kDesignWidth);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setSizeConstraint(QLayout::SetFixedSize);
    pnlEditPanel = new QFrame(this);
    pnlEditPanel->setObjectName(QStringLiteral("pnlEditPanel"));
    pnlEditPanel->setFrameShape(QFrame::Box);
    pnlEditPanel->setLineWidth(1);
    pnlEditPanel->setFixedSize(kDesignWidth, kPanelHeight);
    lay->addWidget(pnlEditPanel);
    pnlButtons->setFixedSize(kDesignWidth, 44);
    QFont bf = btnOK->font();
    bf.setPixelSize(13);
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setFixedSize(102, 28);
        b->setFont(bf);
    }
    // Both buttons sit 8 pixels down and right-aligned: at width 408, OK spans 188 to 290 and
    // Cancel 298 to 400, leaving 8 pixels between them and at the right edge.
    btnOK->move(kDesignWidth - 2 * 102 - 16, 8);
    btnCancel->move(kDesignWidth - 102 - 8, 8);
    lay->addWidget(pnlButtons);
}

void TfrmRefEdit::showEvent(QShowEvent* e) {
    FormShow();
    TfrmEdit::showEvent(e);
}

void TfrmRefEdit::FormShow() {
    data::Dataset* d = ds.DataSet;
    if (!d) return;
    if (windowTitle() == QLatin1String("nocaption")) setWindowTitle(QStringLiteral("Редактирование"));
    // Rebuilds from scratch on every showing: the previous controls and labels are deleted, and
    // the lists, panel height and used access keys are reset.
    qDeleteAll(pnlEditPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    labels_.clear();
    controls_.clear();
    pnlEditPanel->setFixedHeight(kPanelHeight);
    const int W = width();
    // At 408 pixels wide, E_ = 286 - 20 = 266 for the editors and L_ = 122 - 10 = 112 for the
    // labels, so editors start at x = 122 and end 20 pixels from the right.
    E_ = roundEven(W * 0.7) - 20;
    L_ = roundEven(W * 0.3) - 10;
    T_ = 10;
    used_.clear();
    QWidget* first = nullptr;
    for (const data::FieldDef& f : d->fields) {
        QWidget* c = nullptr;
        if (f.lookup && f.lookup->list) {
            // A lookup field edits its key field, choosing by the list's text.
            auto* combo = new dataui::DbLookupCombo(pnlEditPanel);
            combo->setObjectName(QString::fromStdString(f.name));
            combo->setLookup(f.lookup->list, QString::fromStdString(f.lookup->listKeyField),
                             QString::fromStdString(f.lookup->listResultField));
            combo->bind(d, QString::fromStdString(f.lookup->keyField));
            c = combo;
        } else if (f.tag & 2) {
            c = dataui::createFieldControl(*d, f, pnlEditPanel);
        }
        // Skips fields that have neither a lookup list nor tag bit 2, and fields for which no
        // control could be made.
        if (!c) continue;
        QFont font(QStringLiteral("Arial"));
        if (f.kind == data::FieldKind::Integer || f.kind == data::FieldKind::Float) font.setPointSize(10);
        c->setFont(font);
        // Only data controls can be made read-only, either by tag bit 4 on the field or when the
        // whole form is read-only.
        if (auto* dc = dynamic_cast<dataui::DataControl*>(c); dc && ((f.tag & 4) || ROnly)) dc->setFieldReadOnly(true);
        place(c, f);
        if (!first) first = c;
    }
    // place() left the height at the next free row; 5 more pixels give a bottom margin, and with
    // no controls the panel ends up 89 pixels high.
    pnlEditPanel->setFixedHeight(pnlEditPanel->height() + 5);
    adjustSize();
    // Centres the window on its screen: on a 1920-pixel-wide screen at x 0, a 408-pixel window
    // goes to 960 - 204 = 756.
    if (QScreen* s = screen()) {
        const QRect g = s->geometry();
        move(g.x() + roundEven(g.width() / 2.0) - roundEven(width() / 2.0),
             g.y() + roundEven(g.height() / 2.0) - roundEven(height() / 2.0));
    }
    if (first) first->setFocus();
}

void TfrmRefEdit::place(QWidget* control, const data::FieldDef& f) {
    control->move(L_ + 10, T_);
    control->show();
    auto* label = new QLabel(pnlEditPanel);
    // The label sits 3 pixels below the control's top, its text is cut to L_ pixels and it gets an
    // access key.
    label->move(10, control->y() + 3);
    label->setText(markAccelerator(shortenLabel(dataui::fieldLabel(f), label->fontMetrics(), L_), used_));
    label->adjustSize();
    label->show();
    label->setBuddy(control);
    // The next row starts 5 pixels below this control's hinted height: from T_ = 10, a 24-pixel
    // control puts the next row at 39, and the panel grows to match.
    T_ += control->sizeHint().height() + 5;
    pnlEditPanel->setFixedHeight(T_);
    control->resize(E_, control->sizeHint().height());
    labels_.append(label);
    controls_.append(control);
}

QString shortenLabel(const QString& label, const QFontMetrics& fm, int width) {
    QString base = label, shown = label;
    // Each pass drops three more characters of the original: a 10-character label that is too wide
    // is tried at 7 plus dots, then 4, then 1; once nothing is left, only the dots are returned.
    while (fm.horizontalAdvance(shown) > width && !base.isEmpty()) {
        base.chop(3);
        shown = base + QStringLiteral("...");
    }
    return shown;
}

QString markAccelerator(const QString& text, std::set<QChar>& used) {
    // Characters compare exactly, so upper and lower case differ; `used` is shared by all labels
    // of one showing.
    for (int i = 0; i < text.size(); ++i) {
        if (used.count(text[i])) continue;
        used.insert(text[i]);
        QString out = text;
        out.insert(i, QLatin1Char('&'));
        return out;
    }
    return text;
}

}  // namespace vx::refs
