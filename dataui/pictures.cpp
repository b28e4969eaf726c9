/*
 * Loads resource PNGs through the PNG reader alone and builds icons from them, either from one
 * file or through an icon engine over a stem's files at several sizes. The engine reads each
 * file's size from its header when first needed and picks a file for each requested size. It loads
 * the picture only when that file is first drawn, and caches every scaled, mode-styled result by
 * final size and mode.
 */
#include "dataui/pictures.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <vector>

namespace vx::dataui {

QImage readPng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap appPicture(const QString& name, int size) {
    // A device ratio above 1 picks the file of twice the size and marks the pixmap with ratio 2,
    // so it lays out at the asked size; for example, logo at 40 reads logo-80.png.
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

namespace {
class SizedPngEngine : public QIconEngine {
public:
    SizedPngEngine(const QString& stem, QList<int> sizes) {
        // The files are kept in ascending order of their named size; their real sizes are not read
        // here.
        std::sort(sizes.begin(), sizes.end());
        for (int s : sizes) files_.push_back({QStringLiteral("%1-%2.png").arg(stem).arg(s), QSize(-1, -1), QPixmap()});
    }

    QIconEngine* clone() const override { return new SizedPngEngine(*this); }
    QString key() const override { return QStringLiteral("vx-sized-png"); }
    bool isNull() override { return files_.empty(); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> out;
        // Files that cannot be opened, or that have no readable size, are left out.
        for (File& f : files_)
            if (!size(f).isEmpty()) out.append(f.size);
        return out;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        File* f = best(size);
        return f ? fitted(f->size, size) : QSize();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        File* f = best(size);
        if (!f) return {};
        const QSize want = fitted(f->size, size);
        const QString key = QStringLiteral("%1x%2/%3").arg(want.width()).arg(want.height()).arg(int(mode));
        // The cache key is the final size and mode, so two asked sizes that fit to the same
        // picture share one entry.
        if (auto it = drawn_.constFind(key); it != drawn_.cend()) return *it;
        // Each file is loaded once and kept; a failed read stays null and is tried again on the
        // next uncached request.
        if (f->picture.isNull()) f->picture = QPixmap::fromImage(readPng(f->path));
        QPixmap pm = f->picture;
        if (pm.isNull()) return {};
        if (pm.size() != want) pm = pm.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            // Disabled, active and selected looks as the style makes them of any icon.
            if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
                QStyleOption opt;
                opt.palette = QGuiApplication::palette();
                pm = app->style()->generatedIconPixmap(mode, pm, &opt);
            }
        }
        drawn_.insert(key, pm);
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        // Asks in device pixels so that a high-density painter gets the sharper file, then draws
        // it at its logical size, centred in rect.
        QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
        if (pm.isNull()) return;
        pm.setDevicePixelRatio(dpr);
        const QSize shown = (QSizeF(pm.size()) / dpr).toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), pm);
    }

private:
    struct File {
        QString path;
        QSize size{-1, -1};  // read from the file's header when first asked
        QPixmap picture;
    };

    static QSize size(File& f) {
        if (f.size == QSize(-1, -1)) {
            QFile file(f.path);
            QImageReader reader(&file, "png");
            reader.setAutoDetectImageFormat(false);
            f.size = file.open(QIODevice::ReadOnly) ? reader.size() : QSize();
        }
        return f.size;
    }

    // As Qt chooses among an icon's pictures: the smallest at least as large (by
    // area) as asked, else the largest.
    File* best(const QSize& asked) {
        // For example, with files of 16, 24 and 32 and an ask of 20x20 (area 400), the 24 file
        // (576) is chosen; an ask of 48x48 gives the 32 file, the largest.
        const long want = long(asked.width()) * asked.height();
        File *atLeast = nullptr, *largest = nullptr;
        for (File& f : files_) {
            const QSize s = size(f);
            if (s.isEmpty()) continue;
            const long a = long(s.width()) * s.height();
            if (a >= want && (!atLeast || a < long(atLeast->size.width()) * atLeast->size.height())) atLeast = &f;
            if (!largest || a > long(largest->size.width()) * largest->size.height()) largest = &f;
        }
        return atLeast ? atLeast : largest;
    }

    // Never drawn larger than the file; scaled down to fit, the proportions kept.
    static QSize fitted(const QSize& file, const QSize& asked) {
        // For example, a 32x32 file asked at 24x16 fits as 16x16, and asked at 40x40 it stays
        // 32x32.
        if (file.width() <= asked.width() && file.height() <= asked.height()) return file;
        return file.scaled(asked, Qt::KeepAspectRatio);
    }

    std::vector<File> files_;
    QHash<QString, QPixmap> drawn_;
};
}  // namespace

// The icon takes ownership of the engine.
QIcon sizedPngIcon(const QString& stem, QList<int> sizes) { return QIcon(new SizedPngEngine(stem, std::move(sizes))); }

}  // namespace vx::dataui
