#include "app/application.h"

#include <QWidget>
#include <exception>

#include "core/error.h"
#include "core/uiservice.h"
#include "core/lang.h"
#include "app/qtui.h"
#include "app/quitsignals.h"
#include "dataui/pictures.h"

namespace vx::app {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // Whatever way a window closes, a value typed into one of its grid
        // cells and not yet confirmed is posted first.
        if (event->type() == QEvent::Close && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow())
            commitOpenEditors(static_cast<QWidget*>(receiver));
        return QApplication::notify(receiver, event);
    } catch (const vx::Error& e) {
        ui().messageBox(e.what(), errorCaption(), MsgIcon::Error, MsgButtons::Ok);
        return false;
    } catch (const std::exception& e) {
        // Not one of ours (out of memory, a library's fault): still shown, and the application goes on.
        ui().messageBox(e.what(), errorCaption(), MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
}

int TApplication::run(const std::function<int()>& body) {
    std::string failure;
    try {
        return body();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The run's own service ended with it: a box of its own.
    QtUi qtUi;
    UiScope scope(qtUi);
    ui().messageBox(failure, errorCaption(), MsgIcon::Error, MsgButtons::Ok);
    return 1;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(dataui::readPng(QStringLiteral(":/icons/vornexdoc-%1.png").arg(size))));
    return icon;
}

}  // namespace vx::app
