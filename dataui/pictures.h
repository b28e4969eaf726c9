#pragma once
// The application's own pictures (the logo, the side picture, the icons) come
// drawn ahead as PNG files at each size a window shows them, in normal and
// double density: opening a window renders no vector picture.
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace vx::dataui {

// A PNG file of the resources, read by Qt's own PNG reader alone. (Asked to
// find the reader itself, Qt opens every image plugin installed first.)
// Null when the file is missing or not a PNG.
QImage readPng(const QString& path);

// ":/icons/<name>-<size>.png", or its double-size file on a high-density screen.
QPixmap appPicture(const QString& name, int size);

// An icon of one PNG file; null when the file cannot be read.
QIcon pngIcon(const QString& path);

// An icon drawn ahead at several sizes, "<stem>-<size>.png" each (a vector icon
// would be parsed when made and again when drawn). A file is read the first time
// a size is drawn from it. As with Qt's own icons, a size asked for is drawn from
// the smallest file at least as large (by area), scaled down to fit, or from the
// largest file, never scaled up.
QIcon sizedPngIcon(const QString& stem, QList<int> sizes);

}  // namespace vx::dataui
