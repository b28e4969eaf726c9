#pragma once
// The application's own pictures (the logo, the side picture) come drawn
// ahead at each size a window shows them, in normal and double density:
// opening a window renders no vector picture.
#include <QPixmap>
#include <QString>

namespace vx::dataui {

// ":/icons/<name>-<size>.png", or its double-size file on a high-density screen.
QPixmap appPicture(const QString& name, int size);

}  // namespace vx::dataui
