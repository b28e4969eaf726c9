#pragma once
// The grids' text for an empty list, painted centred over the view.
#include <QObject>
#include <QString>

class QAbstractItemView;

namespace vx::dataui {

class EmptyListText : public QObject {
    Q_OBJECT
public:
    // "Нет данных для показа" in the language of the moment.
    static QString defaultText();
    // Without a text of its own (or with an empty one) the view shows defaultText(),
    // in whatever language is current when it paints.
    explicit EmptyListText(QAbstractItemView* view, const QString& text = QString());
    void setText(const QString& text);
    QString text() const { return text_.isEmpty() ? defaultText() : text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* view_;
    QString text_;
    bool inPaint_ = false;
};

// Installs the text on the view (owned by the view).
EmptyListText* installEmptyListText(QAbstractItemView* view, const QString& text = QString());

}  // namespace vx::dataui
