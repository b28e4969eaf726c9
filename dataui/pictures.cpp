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

namespace {
class SizedPngEngine : public QIconEngine {
public:
    SizedPngEngine(QString stem, QList<int> sizes) : stem_(std::move(stem)), sizes_(std::move(sizes)) {
        std::sort(sizes_.begin(), sizes_.end());
    }

    QIconEngine* clone() const override { return new SizedPngEngine(*this); }
    QString key() const override { return QStringLiteral("vx-sized-png"); }
    bool isNull() override { return sizes_.isEmpty(); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> out;
        for (int s : sizes_) out.append(QSize(s, s));
        return out;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (sizes_.isEmpty()) return {};
        const int side = std::min({size.width(), size.height(), sizes_.last()});
        return QSize(side, side);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize want = actualSize(size, mode, state);
        if (want.isEmpty()) return {};
        const QString key = QStringLiteral("%1x%2/%3").arg(want.width()).arg(want.height()).arg(int(mode));
        if (auto it = drawn_.constFind(key); it != drawn_.cend()) return *it;
        QPixmap pm = file(want.width());
        if (pm.isNull()) return {};
        if (pm.size() != want) pm = pm.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
        QPixmap pm = pixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state);
        if (pm.isNull()) return;
        pm.setDevicePixelRatio(dpr);
        const QSize shown = (QSizeF(pm.size()) / dpr).toSize();
        painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, shown, rect), pm);
    }

private:
    // The smallest file at least `side` wide, else the largest.
    QPixmap file(int side) {
        auto it = std::lower_bound(sizes_.cbegin(), sizes_.cend(), side);
        const int s = it == sizes_.cend() ? sizes_.last() : *it;
        if (auto f = files_.constFind(s); f != files_.cend()) return *f;
        QPixmap pm = QPixmap::fromImage(readPng(QStringLiteral("%1-%2.png").arg(stem_).arg(s)));
        files_.insert(s, pm);
        return pm;
    }

    QString stem_;
    QList<int> sizes_;
    QHash<int, QPixmap> files_;
    QHash<QString, QPixmap> drawn_;
};
}  // namespace

QIcon sizedPngIcon(const QString& stem, QList<int> sizes) { return QIcon(new SizedPngEngine(stem, std::move(sizes))); }

}  // namespace vx::dataui
