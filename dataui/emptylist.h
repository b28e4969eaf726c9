#pragma once
// The grids' text for an empty list, painted centred over the view.
#include <QObject>
#include <QString>

class QAbstractItemView;

namespace vx::dataui {

class EmptyListText : public QObject {
    Q_OBJECT
public:
    static QString defaultText() { return QStringLiteral("Нет данных для показа"); }
    explicit EmptyListText(QAbstractItemView* view, const QString& text = defaultText());
    void setText(const QString& text);
    QString text() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    QString text_;
    bool inPaint_ = false;
};

// Installs the text on the view (owned by the view).
EmptyListText* installEmptyListText(QAbstractItemView* view, const QString& text = EmptyListText::defaultText());

}  // namespace vx::dataui
