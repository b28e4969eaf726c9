#include "app/application.h"

#include <exception>

#include "core/uiservice.h"

namespace vx::app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ui().messageBox(e.what(), "Ошибка", MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
}

}  // namespace vx::app
