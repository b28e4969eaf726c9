#pragma once
// Cell drawing of the document list: the document-kind cell and the row
// indicator beside the focused row.
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QWidget>

class QAbstractItemView;

namespace vx::app {

// The kind of a template ("0" word processor, "1" spreadsheet) as a centred
// picture; any other value leaves the cell blank. Never draws text.
class DocKindDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override;
};

// A narrow strip left of a view's rows with a marker at the focused row.
class RowIndicator : public QWidget {
public:
    static constexpr int kWidth = 12;
    explicit RowIndicator(QAbstractItemView* view);
    // The strip's y range of the marker; empty when no row is focused.
    QRect markerRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QAbstractItemView* view_;
};

// A tree with the row indicator left of its rows.
class IndicatedTreeView : public QTreeView {
public:
    explicit IndicatedTreeView(QWidget* parent = nullptr);
    RowIndicator* indicator() const { return indicator_; }

protected:
    void updateGeometries() override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    RowIndicator* indicator_;
};

}  // namespace vx::app
