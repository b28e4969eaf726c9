#include "dataui/pictures.h"

#include <QIcon>

namespace vx::dataui {

QPixmap appPicture(const QString& name, int size) {
    QIcon icon;
    for (int s : {size, 2 * size})
        icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(name).arg(s), QSize(s, s));
    return icon.pixmap(size, size);
}

}  // namespace vx::dataui
