#include "dataui/appstyle.h"

#include <QApplication>
#include <QStyleOption>

#include "dataui/pictures.h"

namespace vx::dataui {

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const {
    // The same files, at the same sizes, as Qt's common style takes; a style of
    // its own draws its own.
    const QString base = baseStyle()->name();
    if (base != QLatin1String("fusion") && base != QLatin1String("windows"))
        return QProxyStyle::standardIcon(which, option, widget);
    const QString dir = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");
    const bool rtl = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    switch (which) {
    case SP_ToolBarHorizontalExtensionButton:
        return sizedPngIcon(dir + (rtl ? QStringLiteral("toolbar-ext-h-rtl") : QStringLiteral("toolbar-ext-h")),
                            {8, 16, 32});
    default: return QProxyStyle::standardIcon(which, option, widget);
    }
}

void useAppStyle() {
    if (!dynamic_cast<AppStyle*>(QApplication::style())) QApplication::setStyle(new AppStyle);
}

}  // namespace vx::dataui
