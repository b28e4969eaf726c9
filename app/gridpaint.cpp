/*
 * Paints parts of the document list. DocKindDelegate turns a kind value into a centred 16-pixel
 * icon. RowIndicator is a child strip of a view that sits just left of the viewport and draws a
 * triangle at the current row. It repaints on scrolling, on expand and collapse, and on every
 * viewport repaint. IndicatedTreeView creates the strip and reserves a left viewport margin of
 * kWidth for it. It also refreshes the marker when the current row changes.
 */
#include "app/gridpaint.h"
#include "dataui/pictures.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTreeView>
#include <exception>

#include "core/error.h"

namespace vx::app {

void DocKindDelegate::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const {
    try {
        QStyleOptionViewItem opt(o);
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        // The background is filled before any check, so a null or unknown value still gets a
        // cleared cell.
        p->fillRect(opt.rect,
                    selected ? opt.palette.highlight()
                             : (opt.backgroundBrush.style() != Qt::NoBrush ? opt.backgroundBrush : opt.palette.base()));
        const QVariant v = index.data(Qt::DisplayRole);
        if (v.isNull() || !v.isValid()) return;
        const QString text = v.toString();
        // Both icons are loaded once, on the first paint, and shared by every cell.
        static const QIcon table = dataui::pngIcon(QStringLiteral(":/icons/x-office-spreadsheet.png"));
        static const QIcon document = dataui::pngIcon(QStringLiteral(":/icons/x-office-document.png"));
        const QIcon* icon = text == QLatin1String("1") ? &table : text == QLatin1String("0") ? &document : nullptr;
        if (!icon) return;
        // For a 100-pixel cell this gives left + 42.
        const int left = opt.rect.left() + (opt.rect.width() - 16) / 2;
        p->drawPixmap(left, opt.rect.top() + 2, icon->pixmap(16, 16));
    } catch (const vx::Error&) {
        // A cell that cannot be drawn stays blank; the list goes on.
    }
}

// Filters go on both the view and its viewport, but only viewport events are acted on.
RowIndicator::RowIndicator(QAbstractItemView* view) : QWidget(view), view_(view) {
    setObjectName(QStringLiteral("RowIndicator"));
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        connect(tree, &QTreeView::expanded, this, [this] { update(); });
        connect(tree, &QTreeView::collapsed, this, [this] { update(); });
    }
    place();
}

void RowIndicator::place() {
    const QRect vp = view_->viewport()->geometry();
    // The strip is placed directly left of the viewport. With a viewport at x = 12 the strip spans
    // x 0 to 12, at the viewport's top and height.
    setGeometry(vp.left() - kWidth, vp.top(), kWidth, vp.height());
    update();
}

bool RowIndicator::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        if (watched == view_->viewport()) place();
        break;
    case QEvent::Paint:
        // The focused row moves with every repaint of the rows.
        if (watched == view_->viewport()) update();
        break;
    default: break;
    }
    // Returning false lets the view handle every event as usual.
    return false;
}

QRect RowIndicator::markerRect() const {
    const QModelIndex cur = view_->currentIndex();
    // A view with no current index shows no marker.
    if (!cur.isValid()) return {};
    // visualRect is in viewport coordinates. Because the strip's top equals the viewport's top,
    // r.top() is already the strip's y.
    const QRect r = view_->visualRect(cur);
    if (!r.isValid()) return {};
    return QRect(0, r.top(), kWidth, r.height());
}

void RowIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().button());
    const QRect m = markerRect();
    if (m.isEmpty()) return;
    // Tall rows keep the marker near their top. A 30-pixel row gives cy = top + 11, while an
    // 18-pixel row gives top + 9.
    const int cy = m.top() + std::min(m.height(), 22) / 2;
    QPainterPath tri;
    tri.moveTo(3, cy - 4);
    tri.lineTo(8, cy);
    tri.lineTo(3, cy + 4);
    tri.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(tri, palette().windowText());
}

IndicatedTreeView::IndicatedTreeView(QWidget* parent) : QTreeView(parent) { indicator_ = new RowIndicator(this); }

void IndicatedTreeView::updateGeometries() {
    // The base call sets the viewport margins, so the left margin must be set again after it.
    QTreeView::updateGeometries();
    // The tree keeps only the header's margin; the strip needs the left one.
    const int top = header()->isHidden() ? 0 : header()->sizeHint().height();
    setViewportMargins(RowIndicator::kWidth, top, 0, 0);
    const QRect vg = viewport()->geometry();
    // The header is placed right above the viewport, at the same x and width, so its columns line
    // up with the rows and not with the strip.
    if (!header()->isHidden()) header()->setGeometry(vg.left(), vg.top() - top, vg.width(), top);
}

void IndicatedTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    indicator_->update();
}

}  // namespace vx::app
