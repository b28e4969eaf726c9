/*
 * Paints a placeholder text centred on an item view's viewport whenever the view has no model or
 * its model has no rows under the root index. The filter first lets the view paint itself by
 * resending the paint event, then draws the text over the result.
 */
#include "dataui/emptylist.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include "core/lang.h"

namespace vx::dataui {

QString EmptyListText::defaultText() {
    // Russian until a language is chosen, as every window is built.
    return CurrentLang == Lang::Kaz ? QStringLiteral("Көрсететін деректер жоқ")
                                    : QStringLiteral("Нет данных для показа");
}

EmptyListText::EmptyListText(QAbstractItemView* view, const QString& text) : QObject(view), view_(view), text_(text) {
    view_->viewport()->installEventFilter(this);
}

void EmptyListText::setText(const QString& text) {
    text_ = text;
    view_->viewport()->update();
}

bool EmptyListText::eventFilter(QObject* watched, QEvent* event) {
    // The resent paint event comes back through this same filter; inPaint_ lets it pass on to the
    // view instead of recursing.
    if (watched != view_->viewport() || event->type() != QEvent::Paint || inPaint_) return false;
    const QAbstractItemModel* m = view_->model();
    if (m && m->rowCount(view_->rootIndex()) > 0) return false;
    // The view paints first (grid lines, background); the text goes on top.
    inPaint_ = true;
    QCoreApplication::sendEvent(watched, event);
    inPaint_ = false;
    QPainter p(view_->viewport());
    p.setPen(view_->palette().color(QPalette::PlaceholderText));
    p.drawText(view_->viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text());
    // The event is reported as handled so the view does not paint a second time over the text.
    return true;
}

EmptyListText* installEmptyListText(QAbstractItemView* view, const QString& text) {
    return new EmptyListText(view, text);
}

}  // namespace vx::dataui
