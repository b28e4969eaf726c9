#pragma once
// The value column of the document editor: a multi-line pop-up editor that
// keeps what is typed and closes on Ctrl+Enter, offering the values typed
// earlier for the same field.
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <string>
#include <vector>

class QCompleter;
class QStringListModel;

namespace vx::docs {

// The editor itself; public for the tests that type into it.
class TValueEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    using Source = std::function<std::vector<std::string>()>;
    TValueEditor(QWidget* parent, Source earlier);
    QCompleter* completer() const { return completer_; }
    // The values offered now for the text typed so far.
    QStringList offered() const;

Q_SIGNALS:
    void finished();  // Ctrl+Enter

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    void offer();
    void take(const QString& value);
    Source earlier_;
    bool loaded_ = false;
    QCompleter* completer_;
    QStringListModel* list_;
};

class TValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // earlier(row): the values offered for that row of the grid.
    TValueDelegate(QObject* parent, std::function<std::vector<std::string>(int row)> earlier);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The editor open now (null when none).
    TValueEditor* openEditor() const { return open_; }
    // Hands what the open editor holds to the grid and closes it; false when
    // the grid refused it (the editor stays open).
    bool commitOpenEditor();

protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    std::function<std::vector<std::string>(int)> earlier_;
    mutable QPointer<TValueEditor> open_;
    mutable bool lastRefused_ = false;
};

}  // namespace vx::docs
