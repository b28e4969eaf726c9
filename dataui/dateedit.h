#pragma once
// A date box that may be blank: a blank box shows nothing, its calendar opens
// at today, a date can be typed as "13.12.2026" or "13122026", and the
// calendar names months and days in the language of the moment (QLocale()).
#include <QDateEdit>

namespace vx::dataui {

class BlankableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    // The date a blank box holds (its minimum).
    static QDate blankDate() { return QDate(100, 1, 1); }

    explicit BlankableDateEdit(QWidget* parent = nullptr);
    bool isBlank() const { return date() == minimumDate() || !date().isValid(); }
    void clearDate() { setDate(minimumDate()); }

    // "13.12.2026", "13.12.26", "13122026"; an invalid QDate otherwise.
    static QDate parseTyped(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vx::dataui
