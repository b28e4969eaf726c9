#pragma once
// What the user sees while LibreOffice starts (seconds on a cold disk): a
// busy cursor and a line in the status bar, in the current language.
#include <string>

class QObject;
class QStatusBar;

namespace vx::docs {

// From now on every office start shows its line in bar (until bar is destroyed).
void showOfficeStartIn(QStatusBar* bar);
// From now on what a generated document could not take (values with no place
// in the template, refused choices) is named once in bar after the document
// opens, in the current language; no box stops the user.
void showFillReportIn(QStatusBar* bar);
// Starts the office now, without waiting for it, and keeps an eye on it for
// half a minute (a fresh profile makes it restart once), so the first
// "Просмотр документа" is as fast as later ones. Stops with owner.
void startOfficeAhead(QObject* owner);
// The status-bar line: "Запуск LibreOffice..." / "LibreOffice іске қосылуда...".
std::string officeStartText();

}  // namespace vx::docs
