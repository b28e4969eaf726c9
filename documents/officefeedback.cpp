/*
 * Connects the document generator's office-start and fill-report listeners to a status bar, and
 * starts the office early. Each listener holds the bar through a QPointer, so a callback that
 * arrives after the bar is destroyed does nothing. The start listener sets a busy cursor on Begin
 * and restores it on End, so the two phases must come in pairs. startOfficeAhead asks the
 * generator again every 250 ms, for up to 120 ticks.
 */
#include "documents/officefeedback.h"

#include <QApplication>
#include <memory>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "core/lang.h"
#include "docgen/fill.h"
#include "docgen/officestart.h"

namespace vx::docs {

std::string officeStartText() { return LangStr("Запуск LibreOffice...", "LibreOffice іске қосылуда..."); }

void showOfficeStartIn(QStatusBar* bar) {
    QPointer<QStatusBar> target(bar);
    docgen::setOfficeStartListener([target](docgen::OfficeStartPhase phase) {
        if (!target) return;
        switch (phase) {
        case docgen::OfficeStartPhase::Begin:
            // Override cursors stack, and the restore on End undoes this one. A Begin with no End
            // leaves the busy cursor in place.
            QApplication::setOverrideCursor(Qt::BusyCursor);
            target->showMessage(QString::fromStdString(officeStartText()));
            // The start blocks this thread: paint the line now, not after it.
            target->repaint();
            break;
        case docgen::OfficeStartPhase::Waiting: break;
        case docgen::OfficeStartPhase::End:
            target->clearMessage();
            QApplication::restoreOverrideCursor();
            break;
        }
    });
}

void showFillReportIn(QStatusBar* bar) {
    QPointer<QStatusBar> target(bar);
    docgen::setFillReportListener([target](const docgen::FillReport& report) {
        if (target) target->showMessage(QString::fromStdString(report.text()));
    });
}

void startOfficeAhead(QObject* owner) {
    docgen::startOfficeAhead();
    auto* timer = new QTimer(owner);
    // 250 ms times 120 ticks gives 30 seconds of checks before the timer deletes itself.
    timer->setInterval(250);
    // The counter is kept in a shared_ptr because the lambda is not mutable and cannot increment
    // an int captured by value.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks] {
        docgen::startOfficeAhead();
        if (++*ticks >= 120) timer->deleteLater();
    });
    timer->start();
}

}  // namespace vx::docs
