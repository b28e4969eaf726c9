/*
 * Shows errors and delete confirmations as message boxes through the shared UI service; the
 * exception overload passes what() on, and confirmDelete is true only when Yes is chosen.
 */
#include "dataui/report.h"

#include "core/uiservice.h"

namespace vx {

void reportError(QWidget* parent, const std::string& text) {
    ui().messageBox(text, errorCaption(), MsgIcon::Error, MsgButtons::Ok, parent);
}

bool confirmDelete(QWidget* parent, const std::string& what) {
    std::string text = LangStr("Вы действительно хотите удалить: %s ?", "Сіз расында жойғыңыз келе ме %s?");
    // Only the first %s gets the name; without one the text is shown as it is.
    if (auto p = text.find("%s"); p != std::string::npos) text.replace(p, 2, what);
    return ui().messageBox(text, confirmCaption(), MsgIcon::Question, MsgButtons::YesNo, parent) == MsgResult::Yes;
}

void reportError(QWidget* parent, const std::exception& error) { reportError(parent, std::string(error.what())); }

}  // namespace vx
