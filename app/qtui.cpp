/*
 * Implements the user-interface service with Qt widgets: message boxes, open, save and folder
 * dialogs, opening paths or URLs through the desktop, and the clipboard. Strings cross the
 * interface as std::string and are converted as UTF-8. Each file dialog goes through filterText
 * and prepareFileDialog and returns an empty string when cancelled. Message box buttons take their
 * texts from TFreeLocalizer's resource strings.
 */
#include "app/qtui.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QAbstractButton>
#include <QUrl>
#include <algorithm>

#include "app/localizer.h"
#include "app/qtlanguage.h"

namespace vx::app {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// A null owner means the window that has focus now; that can be null too, which leaves the box
// without a parent.
QWidget* ownerWidget(void* owner) {
    if (owner) return static_cast<QWidget*>(owner);
    return QApplication::activeWindow();
}

// "Документы Word (*.doc *.docx)" from our ";"-separated patterns.
QString filterText(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const auto& f : filters) {
        QString pat = q(f.pattern);
        // Within one filter Qt separates patterns by spaces, so {"Word", "*.doc;*.docx"} becomes
        // "Word (*.doc *.docx)".
        pat.replace(';', ' ');
        parts << QStringLiteral("%1 (%2)").arg(q(f.title), pat);
    }
    // Filters are joined with ";;", the separator QFileDialog splits on; saveFileFiltered splits
    // on the same string to recover the chosen filter's index.
    return parts.join(QStringLiteral(";;"));
}
}  // namespace

MsgResult QtUi::messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                           void* owner) {
    // Texts written for the old desktop use a lone CR as the line break.
    QString body = q(text);
    // "\r\n" is replaced first so that it becomes one break instead of two.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace('\r', '\n');
    QMessageBox box(ownerWidget(owner));
    box.setWindowTitle(q(caption));
    box.setText(body);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // Button texts are resource strings of the language file; Russian until one is loaded.
    const auto& loc = TFreeLocalizer::instance();
    // Only buttons the box actually has get a text. A resource string missing from the language
    // file falls back to the Russian default.
    const struct {
        QMessageBox::StandardButton b;
        const char* key;
        const char* rus;
    } texts[] = {{QMessageBox::Ok, "SMsgDlgOK", "OK"},
                 {QMessageBox::Cancel, "SMsgDlgCancel", "Отмена"},
                 {QMessageBox::Yes, "SMsgDlgYes", "Да"},
                 {QMessageBox::No, "SMsgDlgNo", "Нет"}};
    for (const auto& t : texts)
        if (QAbstractButton* b = box.button(t.b))
            b->setText(loc.resourceString(QLatin1String(t.key), QString::fromUtf8(t.rus)));
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    // Ok, or any result other than Yes, No or Cancel, maps to Ok; a Yes/No box has no Ok, so such
    // a result there gives No.
    default: return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    }
}

std::string QtUi::openFile(const std::string& title, const std::vector<FileFilter>& filters,
                           const std::string& startDir) {
    // ExistingFile accepts just one file, and only one that already exists.
    QFileDialog dlg(QApplication::activeWindow(), q(title), q(startDir), filterText(filters));
    prepareFileDialog(dlg);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // Cancel, or an accepted dialog with nothing selected, gives an empty string.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first().toStdString();
}

std::string QtUi::saveFile(const std::string& title, const std::vector<FileFilter>& filters,
                           const std::string& proposedName, const std::string& defaultExt) {
    QFileDialog dlg(QApplication::activeWindow(), q(title), QString(), filterText(filters));
    prepareFileDialog(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's default suffix has no dot, so a leading '.' is dropped: ".docx" becomes "docx", which
    // the dialog appends when the typed name has no suffix.
    if (!defaultExt.empty()) dlg.setDefaultSuffix(q(defaultExt).remove(0, defaultExt[0] == '.' ? 1 : 0));
    if (!proposedName.empty()) dlg.selectFile(q(proposedName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first().toStdString();
}

std::string QtUi::saveFileFiltered(const std::string& title, const std::vector<FileFilter>& filters,
                                   const std::string& proposedName, int& filterIndex) {
    const QString text = filterText(filters);
    QFileDialog dlg(QApplication::activeWindow(), q(title), QString(), text);
    prepareFileDialog(dlg);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!proposedName.empty()) dlg.selectFile(q(proposedName));
    // Set before exec, so the caller gets 0 on cancel as well.
    filterIndex = 0;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    // Splits the filter text back on ";;" and searches it for the dialog's selectedNameFilter. A
    // filter that is not found gives -1, which is raised to 0.
    filterIndex = std::max(0, static_cast<int>(text.split(QStringLiteral(";;")).indexOf(dlg.selectedNameFilter())));
    return dlg.selectedFiles().first().toStdString();
}

std::string QtUi::chooseFolder(const std::string& title, const std::string& startDir) {
    QFileDialog dlg(QApplication::activeWindow(), q(title), q(startDir));
    prepareFileDialog(dlg);
    dlg.setFileMode(QFileDialog::Directory);
    // Together with Directory mode this hides files, so only folders are listed and chosen.
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first().toStdString();
}

bool QtUi::shellOpen(const std::string& pathOrUrl) {
    const QString s = q(pathOrUrl);
    const QUrl url = s.contains(QStringLiteral("://")) ? QUrl(s) : QUrl::fromLocalFile(QFileInfo(s).absoluteFilePath());
    // Returns what QDesktopServices reports, which is false when no handler could open it.
    return QDesktopServices::openUrl(url);
}

// Uses the clipboard's main mode; text passes through as UTF-8 both ways.
void QtUi::setClipboardText(const std::string& text) { QApplication::clipboard()->setText(q(text)); }

std::string QtUi::clipboardText() { return QApplication::clipboard()->text().toStdString(); }

}  // namespace vx::app
