/*
 * Provides editing for the value column. The delegate makes one TValueEditor per edited cell and
 * tracks it in open_, a QPointer, so the window can find the open editor and commit it. The editor
 * is a plain-text box with a contains-match completer, filled lazily from the row's earlier
 * values. When the row's asks have kinds, a bar under the text shows wordsHint for the current
 * text, plus a calendar button for dates. Ctrl+Enter emits finished. The delegate closes the
 * editor only if the model accepted the value, which setModelData records in lastRefused_.
 */
#include "documents/valuegrid.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCompleter>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStringListModel>
#include <QToolButton>
#include <QWidgetAction>

#include "core/lang.h"
#include "dataui/datasettablemodel.h"
#include "dataui/report.h"

namespace vx::docs {

// ---------------------------------------------------------------- words

QString wordsHint(const ValueAsks& asks, const QString& value) {
    // Input that is only whitespace gives no lines, so the bar falls back to its date prompt or
    // hides.
    if (value.trimmed().isEmpty()) return {};
    QStringList lines;
    const std::string v = value.toStdString();
    // One line per kind, in the order asks lists them. render gets the raw text and the template's
    // language, and returns nothing when it cannot read the value.
    for (inwords::Kind k : asks.kinds) {
        const auto words = inwords::render(k, v, asks.lang);
        QString head;
        QString unread;
        switch (k) {
        case inwords::Kind::Words:
            head = L("Прописью: ", "Сөзбен: ");
            unread = L("не число, в документ попадёт как введено", "сан емес, құжатқа енгізілгендей жазылады");
            break;
        case inwords::Kind::Money:
            head = L("Сумма прописью: ", "Сома сөзбен: ");
            unread = L("не сумма (не больше двух знаков после запятой), в документ попадёт как введено",
                       "сома емес (үтірден кейін екі таңбадан артық емес), құжатқа енгізілгендей жазылады");
            break;
        case inwords::Kind::Date:
            head = L("Дата полностью: ", "Күні толық: ");
            unread = L("не дата дд.мм.гггг, в документ попадёт как введено",
                       "кк.аа.жжжж күні емес, құжатқа енгізілгендей жазылады");
            break;
        // Copy stands for the value as typed, which the editor already shows, so it adds no line.
        case inwords::Kind::Copy: continue;
        }
        // For example, if Money is asked and the text cannot be read as a sum, the line is the
        // head followed by the not-a-sum note instead of words.
        lines << head + (words ? QString::fromStdString(*words) : unread);
    }
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- editor

TValueEditor::TValueEditor(QWidget* parent, Source earlier) : QPlainTextEdit(parent), earlier_(std::move(earlier)) {
    setObjectName(QStringLiteral("ValueEditor"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves focus to the next widget instead of putting a tab character into the value.
    setTabChangesFocus(true);
    list_ = new QStringListModel(this);
    completer_ = new QCompleter(list_, this);
    completer_->setWidget(this);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setMaxVisibleItems(10);
    // The QString overload is chosen explicitly because activated is also overloaded for
    // QModelIndex.
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& v) { take(v); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { offer(); });
}

QStringList TValueEditor::offered() const {
    QStringList out;
    // setCurrentRow returns false past the last completion, which ends the loop. It also moves the
    // completer's current row as a side effect.
    for (int i = 0; completer_->setCurrentRow(i); ++i) out << completer_->currentCompletion();
    return out;
}

void TValueEditor::focusInEvent(QFocusEvent* e) { QPlainTextEdit::focusInEvent(e); }

void TValueEditor::setAsks(ValueAsks asks) {
    asks_ = std::move(asks);
    // The bar is built only once. A later call with kinds only replaces asks_, and a call with no
    // kinds builds nothing.
    if (asks_.kinds.empty() || bar_) return;
    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("WordsBar"));
    bar_->setAutoFillBackground(true);
    bar_->setBackgroundRole(QPalette::AlternateBase);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(4, 2, 2, 2);
    hint_ = new QLabel(bar_);
    hint_->setObjectName(QStringLiteral("WordsHint"));
    hint_->setWordWrap(true);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(hint_, 1);
    for (inwords::Kind k : asks_.kinds)
        if (k == inwords::Kind::Date) {
            calendar_ = new QToolButton(bar_);
            calendar_->setObjectName(QStringLiteral("CalendarButton"));
            calendar_->setText(QStringLiteral("…"));
            calendar_->setToolTip(L("Выбрать дату в календаре", "Күнді күнтізбеден таңдау"));
            calendar_->setFocusPolicy(Qt::NoFocus);
            connect(calendar_, &QToolButton::clicked, this, [this] { pickDate(); });
            row->addWidget(calendar_, 0, Qt::AlignTop);
        }
    // This is connected only where the bar is created, so hint updates are never connected twice.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { showHint(); });
    showHint();
    bar_->show();
}

int TValueEditor::hintHeight() const {
    if (!bar_) return 0;
    // The width is measured inside the frame, with a floor of 120 px, so an editor not yet laid
    // out does not give a very tall wrapped hint.
    const int w = std::max(width() - 2 * frameWidth(), 120);
    const int m = bar_->layout()->contentsMargins().top() + bar_->layout()->contentsMargins().bottom();
    const int button = calendar_ ? calendar_->sizeHint().height() : 0;
    // The label gets the width minus the button and an 8 px gap. The bar's height is the larger of
    // the wrapped text and the button, plus the layout margins. For example, margins 2+2, text 30
    // px and button 22 px give 34.
    return m + std::max(hint_->heightForWidth(w - (calendar_ ? calendar_->sizeHint().width() + 8 : 8)), button);
}

void TValueEditor::showHint() {
    if (!hint_) return;
    const QString text = wordsHint(asks_, toPlainText());
    // An empty hint next to a calendar button shows the expected date form instead, so a date bar
    // is never blank.
    hint_->setText(text.isEmpty() && calendar_ ? L("Дата: дд.мм.гггг", "Күні: кк.аа.жжжж") : text);
    bar_->setVisible(!hint_->text().isEmpty() || calendar_);
    const int h = hintHeight();
    // The bottom viewport margin keeps the typed text from running under the bar, which sits over
    // the editor.
    setViewportMargins(0, 0, 0, h);
    const int f = frameWidth();
    // The bar is placed by hand in the bottom strip inside the frame, which is why resizeEvent
    // must call this again.
    bar_->setGeometry(f, height() - f - h, width() - 2 * f, h);
}

void TValueEditor::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    if (bar_) showHint();
}

void TValueEditor::pickDate() {
    // Qt's calendar in the user's language; the value keeps the editor's form.
    QMenu menu(this);
    // The calendar is owned by the menu, which lives on the stack, so both are destroyed when
    // pickDate returns.
    auto* cal = new QCalendarWidget(&menu);
    cal->setObjectName(QStringLiteral("Calendar"));
    cal->setLocale(QLocale(CurrentLang == Lang::Kaz ? QLocale::Kazakh : QLocale::Russian,
                           CurrentLang == Lang::Kaz ? QLocale::Kazakhstan : QLocale::Russia));
    cal->setFirstDayOfWeek(Qt::Monday);
    // Text that parses as d.M.yyyy, with or without leading zeros, preselects that date. Anything
    // else starts at today.
    const QDate typed = QDate::fromString(toPlainText().trimmed(), QStringLiteral("d.M.yyyy"));
    cal->setSelectedDate(typed.isValid() ? typed : QDate::currentDate());
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(cal);
    menu.addAction(action);
    // clicked covers a mouse pick and activated covers Enter or a double-click. Both write
    // dd.MM.yyyy and close the menu, which lets exec return.
    connect(cal, &QCalendarWidget::clicked, &menu, [this, &menu](QDate d) {
        setPlainText(d.toString(QStringLiteral("dd.MM.yyyy")));
        moveCursor(QTextCursor::End);
        menu.close();
    });
    connect(cal, &QCalendarWidget::activated, &menu, [this, &menu](QDate d) {
        setPlainText(d.toString(QStringLiteral("dd.MM.yyyy")));
        moveCursor(QTextCursor::End);
        menu.close();
    });
    menu.exec(calendar_->mapToGlobal(QPoint(0, calendar_->height())));
    // Focus returns to the editor, so typing or Ctrl+Enter carries on there.
    setFocus();
}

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
    // The popup is at least 200 px wide, so narrow cells still get a readable list.
    r.setWidth(std::max(width(), 200));
    completer_->complete(r);
}

void TValueEditor::take(const QString& value) {
    // Signals are blocked so that setting the chosen value does not run offer again and reopen the
    // list.
    const QSignalBlocker block(this);
    setPlainText(value);
    moveCursor(QTextCursor::End);
}

void TValueEditor::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (completer_->popup()->isVisible() &&
        (enter || e->key() == Qt::Key_Escape || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)) {
        // These keys are ignored here so the visible completer list handles them, instead of them
        // ending the edit or moving focus.
        e->ignore();  // the list takes them
        return;
    }
    // Plain Enter falls through and inserts a line break. Only Ctrl+Enter ends the edit.
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
        Q_EMIT finished();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- delegate

TValueDelegate::TValueDelegate(QObject* parent, std::function<std::vector<std::string>(int row)> earlier)
    : QStyledItemDelegate(parent), earlier_(std::move(earlier)) {
    // Clears open_ whenever the editor is closed through this signal, whatever path closed it.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* e) {
        if (open_ == e) open_ = nullptr;
    });
}

QWidget* TValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    const int row = index.row();
    // The row is captured now. earlier_ is called for that row only once the user types.
    auto* e = new TValueEditor(parent, [this, row] { return earlier_ ? earlier_(row) : std::vector<std::string>{}; });
    if (asks_) e->setAsks(asks_(row));
    connect(e, &TValueEditor::finished, this, [this, e] {
        // createEditor is const, but the signals have to be emitted from the delegate itself.
        auto* self = const_cast<TValueDelegate*>(this);
        Q_EMIT self->commitData(e);
        // A refused value leaves the editor open with its text, so the user can correct it.
        if (!lastRefused_) Q_EMIT self->closeEditor(e, QAbstractItemDelegate::NoHint);
    });
    open_ = e;
    return e;
}

void TValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* e = static_cast<TValueEditor*>(editor);
    const QString v = index.data(Qt::EditRole).toString();
    // The editor is written only when the model's value differs, so a refresh does not move the
    // cursor or run the completer while the user types.
    if (e->toPlainText() != v) {
        const QSignalBlocker block(e);
        e->setPlainText(v);
        e->moveCursor(QTextCursor::End);
    }
}

void TValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const QString v = static_cast<TValueEditor*>(editor)->toPlainText();
    // An unchanged value is not written back and counts as accepted.
    if (index.data(Qt::EditRole).toString() == v) {
        lastRefused_ = false;
        return;
    }
    // The result of setData sets lastRefused_. Both finished and commitOpenEditor read it right
    // after emitting commitData.
    lastRefused_ = !model->setData(index, v, Qt::EditRole);
}

void TValueDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    // Taller than the row, so that several lines show; kept inside the grid.
    QRect r = option.rect;
    const QWidget* area = editor->parentWidget();
    auto* e = static_cast<TValueEditor*>(editor);
    // A trial height of 96 px fixes the width first, because hintHeight wraps the hint at the
    // editor's width.
    r.setHeight(96);  // the width first: the hint's height depends on it
    editor->setGeometry(r);
    const int h = std::max(option.rect.height(), 96 + e->hintHeight());
    r.setHeight(h);
    // For example, an area 300 px high with r starting at 250 and h 130 would end at 379, so r is
    // moved up to end at 299. If the area is shorter than h, the editor stays with its top at 0.
    if (area && r.bottom() > area->height()) r.moveBottom(std::max(h - 1, area->height() - 1));
    editor->setGeometry(r);
}

void TValueDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // The grid may close the editor itself (on quit, every open grid is committed
    // through the view): it is then no longer open to commit a second time.
    if (open_ == editor) open_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

bool TValueDelegate::commitOpenEditor() {
    if (!open_) return true;
    TValueEditor* e = open_;
    // The view handles commitData by calling setModelData, which sets lastRefused_ before the
    // check below.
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
