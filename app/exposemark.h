#pragma once
// Start-up timing: marks a window's first exposure (see core/starttrace.h).
// Header-only so that the empty-window yardstick is timed by the same code.
#include <QEvent>
#include <QWindow>

#include "core/starttrace.h"

namespace vx::app {

inline void markFirstExpose(QWindow* w) {
    class ExposeMark : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Expose && static_cast<QWindow*>(o)->isExposed()) {
                startupMark("shown");
                o->removeEventFilter(this);  // once: a second exposure may come before the deletion
                deleteLater();
            }
            return false;
        }
    };
    if (w && qEnvironmentVariableIsSet("VORNEXDOC_STARTUP_T0")) w->installEventFilter(new ExposeMark(w));
}

}  // namespace vx::app
