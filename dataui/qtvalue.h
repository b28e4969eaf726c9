#pragma once
// Conversions between database values and Qt types, shared by the models and
// the data-aware controls.
#include <QHash>
#include <QString>
#include <QVariant>

#include "data/db/dataset.h"

namespace vx::dataui {

inline QString qstr(const std::string& s) { return QString::fromStdString(s); }
inline std::string stdstr(const QString& s) { return s.toStdString(); }

// Timestamps are naive in the database; they travel as UTC so that no
// daylight-saving gap can shift them.
QVariant toVariant(const db::Value& v);
// Converts an edited value to the field's kind. Throws db::Error with a text
// for the user when the value cannot be one ("abc" for a number).
db::Value fromVariant(const QVariant& v, const data::FieldDef& f);

// Key comparison and map keys: the data layer's one comparison of values.
using db::keyOf;
using db::sameKey;

// Decimal places of a display format: the zeros after its first ".".
int decimalsOf(const std::string& displayFormat);

// The label shown for a field: its display label, else its name.
QString fieldLabel(const data::FieldDef& f);

// Column captions that callers (the language files) set over the fields' own labels.
class HeaderCaptions {
public:
    const QString* find(int section) const {
        auto it = captions_.constFind(section);
        return it == captions_.cend() ? nullptr : &*it;
    }
    // Takes a caption of a horizontal header cell; false when the request is not one.
    bool set(int section, int columnCount, Qt::Orientation o, const QVariant& value, int role) {
        if (o != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0 ||
            section >= columnCount)
            return false;
        captions_[section] = value.toString();
        return true;
    }

private:
    QHash<int, QString> captions_;
};

}  // namespace vx::dataui
