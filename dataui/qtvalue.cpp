/*
 * Converts between the database value variant and QVariant. Outward, each alternative maps to its
 * Qt type; inward, the field's kind decides how the value is parsed, text is accepted in day-first
 * formats, and a rejected value is thrown as an error for the user. Also derives decimal places
 * from a display format and gives the label shown for a field.
 */
#include "dataui/qtvalue.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cmath>

namespace vx::dataui {

using data::FieldKind;
using db::Value;

QVariant toVariant(const Value& v) {
    struct V {
        QVariant operator()(std::monostate) const { return {}; }
        QVariant operator()(bool b) const { return b; }
        QVariant operator()(std::int64_t i) const {
            if (i >= INT32_MIN && i <= INT32_MAX) return static_cast<int>(i);
            return static_cast<qlonglong>(i);
        }
        QVariant operator()(double d) const { return d; }
        QVariant operator()(const std::string& s) const { return qstr(s); }
        QVariant operator()(const db::Date& d) const { return QDate(d.year, d.month, d.day); }
        // The fraction is read as tenths of a millisecond: 5000 becomes 500 ms, and tsOf
        // multiplies back by ten, so the last digit is lost on a round trip.
        QVariant operator()(const db::Time& t) const { return QTime(t.hour, t.minute, t.second, t.fraction / 10); }
        QVariant operator()(const db::Timestamp& t) const {
            return QDateTime(QDate(t.date.year, t.date.month, t.date.day),
                             QTime(t.time.hour, t.time.minute, t.time.second, t.time.fraction / 10), Qt::UTC);
        }
        QVariant operator()(const db::Bytes& b) const {
            return QByteArray(b.data.data(), static_cast<qsizetype>(b.data.size()));
        }
    };
    return std::visit(V{}, v);
}

namespace {

db::Timestamp tsOf(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    return {{d.year(), d.month(), d.day()}, {t.hour(), t.minute(), t.second(), t.msec() * 10}};
}

[[noreturn]] void badValue(const QVariant& v, const data::FieldDef& f, const char* what) {
    throw db::Error("\"" + stdstr(v.toString()) + "\" " + what + " (" + stdstr(fieldLabel(f)) + ")");
}

}  // namespace

Value fromVariant(const QVariant& v, const data::FieldDef& f) {
    if (!v.isValid() || v.isNull()) return Value{};
    const bool isText = v.typeId() == QMetaType::QString;
    // Blank text is null for every kind except the two text kinds, where it stays an empty string.
    if (isText && v.toString().trimmed().isEmpty() && f.kind != FieldKind::String && f.kind != FieldKind::TextBlob)
        return Value{};
    switch (f.kind) {
    case FieldKind::Integer: {
        bool ok = false;
        // Text is trimmed first, so " 42 " gives 42.
        const qlonglong i = isText ? v.toString().trimmed().toLongLong(&ok) : v.toLongLong(&ok);
        if (!ok) badValue(v, f, "не является целым числом");
        return static_cast<std::int64_t>(i);
    }
    case FieldKind::Float: {
        bool ok = false;
        double d = 0;
        if (isText) {
            QString s = v.toString().trimmed();
            // A decimal comma is taken as a point, so "3,5" gives 3.5.
            s.replace(',', '.');
            d = s.toDouble(&ok);
        } else {
            d = v.toDouble(&ok);
        }
        if (!ok) badValue(v, f, "не является числом");
        return d;
    }
    case FieldKind::Boolean: return v.toBool();
    case FieldKind::Date: {
        // A date-time gives its date; text is parsed only as dd.MM.yyyy, so an ISO-style text is
        // rejected.
        QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (isText) d = QDate::fromString(v.toString().trimmed(), QStringLiteral("dd.MM.yyyy"));
        if (!d.isValid()) badValue(v, f, "не является датой");
        return db::Date{d.year(), d.month(), d.day()};
    }
    case FieldKind::DateTime: {
        QDateTime dt = v.toDateTime();
        // A plain date becomes midnight of that day.
        if (v.typeId() == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
        if (isText) {
            const QString s = v.toString().trimmed();
            dt = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy hh:mm"));
            // Text is tried first with hours and minutes, then as a date alone at midnight.
            if (!dt.isValid()) dt = QDateTime(QDate::fromString(s, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
        }
        if (!dt.isValid()) badValue(v, f, "не является датой и временем");
        return tsOf(dt);
    }
    case FieldKind::Blob: {
        const QByteArray b = v.toByteArray();
        return db::Bytes{std::string(b.constData(), static_cast<size_t>(b.size()))};
    }
    case FieldKind::String:
    case FieldKind::TextBlob: return stdstr(v.toString());
    }
    // Reached only for a kind outside the listed cases, and gives null.
    return Value{};
}

int decimalsOf(const std::string& fmt) {
    const size_t dot = fmt.find('.');
    if (dot == std::string::npos) return 0;
    int n = 0;
    // Counts every zero after the first dot, even zeros that are not next to each other: "0.0#0"
    // gives 2.
    for (size_t i = dot + 1; i < fmt.size(); ++i)
        if (fmt[i] == '0') ++n;
    return n;
}

QString fieldLabel(const data::FieldDef& f) { return qstr(f.label.empty() ? f.name : f.label); }

}  // namespace vx::dataui
