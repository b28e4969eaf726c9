#include "documents/valuegrid.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringListModel>

#include "dataui/datasettablemodel.h"

namespace vx::docs {

// ---------------------------------------------------------------- editor

TValueEditor::TValueEditor(QWidget* parent, Source earlier) : QPlainTextEdit(parent), earlier_(std::move(earlier)) {
    setObjectName(QStringLiteral("ValueEditor"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    list_ = new QStringListModel(this);
    completer_ = new QCompleter(list_, this);
    completer_->setWidget(this);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setMaxVisibleItems(10);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& v) { take(v); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { offer(); });
}

QStringList TValueEditor::offered() const {
    QStringList out;
    for (int i = 0; completer_->setCurrentRow(i); ++i) out << completer_->currentCompletion();
    return out;
}

void TValueEditor::focusInEvent(QFocusEvent* e) { QPlainTextEdit::focusInEvent(e); }

void TValueEditor::offer() {
    // The earlier values are read at the first key typed, not for every cell entered.
    if (!loaded_) {
        loaded_ = true;
        QStringList values;
        if (earlier_)
            for (const std::string& v : earlier_()) values << QString::fromStdString(v);
        list_->setStringList(values);
    }
    const QString typed = toPlainText();
    completer_->setCompletionPrefix(typed);
    // Only while typing, and never the value already there.
    const bool any = !typed.isEmpty() && completer_->completionCount() > 0 &&
                     !(completer_->completionCount() == 1 && completer_->currentCompletion() == typed);
    if (!any) {
        completer_->popup()->hide();
        return;
    }
    QRect r = cursorRect();
    r.setWidth(std::max(width(), 200));
    completer_->complete(r);
}

void TValueEditor::take(const QString& value) {
    const QSignalBlocker block(this);
    setPlainText(value);
    moveCursor(QTextCursor::End);
}

void TValueEditor::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (completer_->popup()->isVisible() &&
        (enter || e->key() == Qt::Key_Escape || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)) {
        e->ignore();  // the list takes them
        return;
    }
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
        Q_EMIT finished();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- delegate

TValueDelegate::TValueDelegate(QObject* parent, std::function<std::vector<std::string>(int row)> earlier)
    : QStyledItemDelegate(parent), earlier_(std::move(earlier)) {
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* e) {
        if (open_ == e) open_ = nullptr;
    });
}

QWidget* TValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int row = index.row();
    auto* e = new TValueEditor(parent, [this, row] { return earlier_ ? earlier_(row) : std::vector<std::string>{}; });
    connect(e, &TValueEditor::finished, this, [this, e] {
        auto* self = const_cast<TValueDelegate*>(this);
        Q_EMIT self->commitData(e);
        if (!lastRefused_) Q_EMIT self->closeEditor(e, QAbstractItemDelegate::NoHint);
    });
    open_ = e;
    return e;
}

void TValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* e = static_cast<TValueEditor*>(editor);
    const QString v = index.data(Qt::EditRole).toString();
    if (e->toPlainText() != v) {
        const QSignalBlocker block(e);
        e->setPlainText(v);
        e->moveCursor(QTextCursor::End);
    }
}

void TValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const QString v = static_cast<TValueEditor*>(editor)->toPlainText();
    if (index.data(Qt::EditRole).toString() == v) {
        lastRefused_ = false;
        return;
    }
    lastRefused_ = !model->setData(index, v, Qt::EditRole);
}

void TValueDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    // Taller than the row, so that several lines show; kept inside the grid.
    QRect r = option.rect;
    const QWidget* area = editor->parentWidget();
    const int h = std::max(r.height(), 96);
    r.setHeight(h);
    if (area && r.bottom() > area->height()) r.moveBottom(std::max(h - 1, area->height() - 1));
    editor->setGeometry(r);
}

bool TValueDelegate::commitOpenEditor() {
    if (!open_) return true;
    TValueEditor* e = open_;
    Q_EMIT commitData(e);
    if (lastRefused_) return false;
    Q_EMIT closeEditor(e, QAbstractItemDelegate::NoHint);
    return true;
}

bool TValueDelegate::eventFilter(QObject* editor, QEvent* event) {
    // Esc is the window's "save and close"; the editor's text is kept by it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return false;
    return QStyledItemDelegate::eventFilter(editor, event);
}

}  // namespace vx::docs
