#pragma once
// The windows' one way to tell the user of a failed action and to pick the
// Russian or Kazakh text of the moment.
#include <QString>
#include <QWidget>
#include <exception>
#include <string>

#include "core/error.h"
#include "core/lang.h"

namespace vx {

// LangStr for a window's texts.
inline QString L(const char* rus, const char* kaz) { return QString::fromStdString(LangStr(rus, kaz)); }

// The error box over parent (nullptr: no owner window): the text as it is,
// the caption from the language file.
void reportError(QWidget* parent, const std::string& text);
void reportError(QWidget* parent, const std::exception& error);

// Asks whether to delete what (a record's name); true on "Yes".
bool confirmDelete(QWidget* parent, const std::string& what);

// Runs a user's action; the vx::Error it raises is reported over parent.
template <class Action>
void guarded(QWidget* parent, Action&& action) {
    try {
        action();
    } catch (const Error& e) { reportError(parent, e); }
}
// The same for a window's own action.
template <class Window>
void guarded(Window* window, void (Window::*action)()) {
    guarded(static_cast<QWidget*>(window), [&] { (window->*action)(); });
}

}  // namespace vx
