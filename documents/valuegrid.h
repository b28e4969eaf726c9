#pragma once
// The value column of the document editor: a multi-line pop-up editor that
// keeps what is typed and closes on Ctrl+Enter, offering the values typed
// earlier for the same field. Where the template writes the field in words
// (SUM_MONEY, SUM_DATE), the words are shown under the value while typing,
// and a date field offers a calendar.
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

#include "core/inwords.h"

class QCompleter;
class QLabel;
class QStringListModel;
class QToolButton;

namespace vx::docs {

// What the template asks of a field's places besides the value as typed.
struct ValueAsks {
    std::vector<inwords::Kind> kinds;        // Words, Money, Date, each once
    inwords::Lang lang = inwords::Lang::Ru;  // the template's
};
// The hint under a value: a line per asked kind, in the user's language,
// with the words in the template's; empty for an empty value.
QString wordsHint(const ValueAsks& asks, const QString& value);

// The editor itself; public for the tests that type into it.
class TValueEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    using Source = std::function<std::vector<std::string>()>;
    TValueEditor(QWidget* parent, Source earlier);
    QCompleter* completer() const { return completer_; }
    // The values offered now for the text typed so far.
    QStringList offered() const;
    // Shows the hint (and the calendar button for a date) when asks has kinds.
    void setAsks(ValueAsks asks);
    QLabel* hint() const { return hint_; }
    QToolButton* calendarButton() const { return calendar_; }
    // The height the hint needs under the text at the editor's width.
    int hintHeight() const;

Q_SIGNALS:
    void finished();  // Ctrl+Enter

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void offer();
    void showHint();
    void pickDate();
    void take(const QString& value);
    Source earlier_;
    bool loaded_ = false;
    QCompleter* completer_;
    QStringListModel* list_;
    ValueAsks asks_;
    QWidget* bar_ = nullptr;
    QLabel* hint_ = nullptr;
    QToolButton* calendar_ = nullptr;
};

class TValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // earlier(row): the values offered for that row of the grid.
    TValueDelegate(QObject* parent, std::function<std::vector<std::string>(int row)> earlier);
    // asks(row): what the template asks of that row's field.
    void setAsks(std::function<ValueAsks(int row)> asks) { asks_ = std::move(asks); }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The editor open now (null when none).
    TValueEditor* openEditor() const { return open_; }
    // Hands what the open editor holds to the grid and closes it; false when
    // the grid refused it (the editor stays open).
    bool commitOpenEditor();

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    std::function<std::vector<std::string>(int)> earlier_;
    std::function<ValueAsks(int)> asks_;
    mutable QPointer<TValueEditor> open_;
    mutable bool lastRefused_ = false;
};

}  // namespace vx::docs
