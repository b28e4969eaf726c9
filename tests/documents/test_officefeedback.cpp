// The status-bar line and busy cursor while the office starts, in both languages.
#include <QApplication>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>

#include "core/lang.h"
#include "docgen/officestart.h"
#include "documents/officefeedback.h"

using namespace vx;

// For each language, the status bar must show the starting line with a busy cursor from Begin
// through Waiting, and End must clear both.
TEST(OfficeFeedback, LineAndBusyCursorWhileTheOfficeStarts) {
    struct Case {
        Lang lang;
        const char* text;
    };
    for (const Case& c : {Case{Lang::Rus, "Запуск LibreOffice..."}, Case{Lang::Kaz, "LibreOffice іске қосылуда..."}}) {
        SCOPED_TRACE(c.text);
        const LangScope scope(c.lang);
        QStatusBar bar;
        docs::showOfficeStartIn(&bar);
        docgen::noteOfficeStart(docgen::OfficeStartPhase::Begin);
        EXPECT_EQ(bar.currentMessage().toStdString(), c.text);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        docgen::noteOfficeStart(docgen::OfficeStartPhase::Waiting);
        EXPECT_EQ(bar.currentMessage().toStdString(), c.text);
        docgen::noteOfficeStart(docgen::OfficeStartPhase::End);
        EXPECT_TRUE(bar.currentMessage().isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    {
        // A status bar that is gone (the main window closed) is left alone.
        auto bar = std::make_unique<QStatusBar>();
        docs::showOfficeStartIn(bar.get());
        bar.reset();
        docgen::noteOfficeStart(docgen::OfficeStartPhase::Begin);
        docgen::noteOfficeStart(docgen::OfficeStartPhase::End);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Clears the office-start listener, so later tests are not reported to this test's status
    // bars.
    docgen::setOfficeStartListener(nullptr);
}
