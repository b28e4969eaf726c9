#include "dataui/pictures.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>

namespace vx::dataui {

QImage readPng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap appPicture(const QString& name, int size) {
    const bool dense = qApp && qApp->devicePixelRatio() > 1.0;
    QPixmap p = QPixmap::fromImage(readPng(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(dense ? 2 * size : size)));
    if (dense) p.setDevicePixelRatio(2.0);
    return p;
}

QIcon pngIcon(const QString& path) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(readPng(path)));  // a null picture adds nothing
    return icon;
}

}  // namespace vx::dataui
