#include "dataui/dateedit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace vx::dataui {

BlankableDateEdit::BlankableDateEdit(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(blankDate());
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    // What is typed is read as a whole when the user is done, not per keystroke.
    setKeyboardTracking(false);
    setDate(blankDate());
    if (QCalendarWidget* c = calendarWidget()) c->installEventFilter(this);
    // The date edit re-reads its sections whenever the cursor moves; over a text
    // typed into a cleared or selected box that brings the old date back.
    disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, this, nullptr);
}

QDate BlankableDateEdit::parseTyped(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})$"));
    static const QRegularExpression packed(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    QRegularExpressionMatch m = dotted.match(t);
    if (!m.hasMatch()) m = packed.match(t);
    if (!m.hasMatch()) return {};
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2) year += 2000;
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

QValidator::State BlankableDateEdit::validate(QString& input, int&) const {
    const QString t = input.trimmed();
    if (t.isEmpty()) return QValidator::Acceptable;  // blank
    const QDate d = parseTyped(t);
    if (d.isValid() && d >= minimumDate() && d <= maximumDate()) return QValidator::Acceptable;
    static const QRegularExpression typing(QStringLiteral("^[0-9./ -]{0,10}$"));
    return typing.match(t).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

void BlankableDateEdit::fixup(QString& input) const {
    // Something that is no date leaves the box as it was.
    if (!input.trimmed().isEmpty() && !parseTyped(input).isValid()) input = textFromDateTime(dateTime());
}

void BlankableDateEdit::keyPressEvent(QKeyEvent* event) {
    // Digits and separators go into the text as typed: the date sections'
    // own handling would swallow the dots and keep a "1" waiting for a second digit.
    const QString t = event->text();
    static const QRegularExpression typed(QStringLiteral("^[0-9./-]$"));
    if (!isReadOnly() && event->modifiers() == Qt::NoModifier && typed.match(t).hasMatch()) {
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

QDateTime BlankableDateEdit::dateTimeFromText(const QString& text) const {
    if (text.trimmed().isEmpty()) return QDateTime(minimumDate(), QTime(0, 0));
    const QDate d = parseTyped(text);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : dateTime();
}

bool BlankableDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == calendarWidget()) {
        auto* c = calendarWidget();
        // The interface language's month and day names, as they are now.
        c->setLocale(QLocale());
        c->setFirstDayOfWeek(QLocale().firstDayOfWeek());
        if (isBlank()) {
            const QDate today = QDate::currentDate();
            c->setCurrentPage(today.year(), today.month());
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

}  // namespace vx::dataui
