// The application object: an error thrown by an event handler reaches the
// user in an error box with its own text, and the application goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <new>
#include <stdexcept>

#include "core/error.h"
#include "core/uiservice.h"

using namespace vx;

namespace {

// Calls onEvent for QEvent::User only, then hands the event to QObject. Whatever onEvent throws
// leaves event() before the base handler runs.
class Thrower : public QObject {
public:
    std::function<void()> onEvent;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) onEvent();
        return QObject::event(e);
    }
};

// Three kinds of exception are thrown: the application's own error, a standard library one and
// bad_alloc. For each, sendEvent must return false, and exactly one error box must show the
// exception's own text with the "Ошибка" caption and the error icon.
TEST(Errors, AnErrorEndingAnEventIsShownAndTheApplicationGoesOn) {
    ScriptedUi ui;
    UiScope scope(ui);
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string text;
    } cases[] = {
        {"ours", [] { throw vx::Error("Ошибка открытия набора данных"); }, "Ошибка открытия набора данных"},
        {"a library's", [] { throw std::out_of_range("index 7"); }, "index 7"},
        {"out of memory", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        // Each case uses a fresh object and an emptied message list.
        Thrower t;
        t.onEvent = c.fail;
        QEvent e(QEvent::User);
        EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e)) << c.name;
        ASSERT_EQ(ui.messages.size(), 1u) << c.name;
        EXPECT_EQ(ui.messages[0].text, c.text);
        EXPECT_EQ(ui.messages[0].caption, "Ошибка");
        EXPECT_EQ(ui.messages[0].icon, MsgIcon::Error);
    }
    // Still delivering events.
    Thrower t;
    bool reached = false;
    t.onEvent = [&] { reached = true; };
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&t, &e);
    EXPECT_TRUE(reached);
}

}  // namespace
