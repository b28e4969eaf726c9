#pragma once
// Values exchanged with the database: parameters and column values.
#include <cstdint>
#include <string>
#include <variant>

namespace vx::db {

struct Date {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const Date&) const = default;
};

struct Time {
    int hour = 0, minute = 0, second = 0;
    int fraction = 0;  // 1/10000 of a second, as the engine keeps it
    auto operator<=>(const Time&) const = default;
};

struct Timestamp {
    Date date;
    Time time;
    auto operator<=>(const Timestamp&) const = default;
};

// Bytes of a binary blob (a stored file). Text (including text blobs) is std::string in UTF-8.
struct Bytes {
    std::string data;
    auto operator<=>(const Bytes&) const = default;
};

using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, Date, Time, Timestamp, Bytes>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The bytes of a stored file: a binary blob's, a text's as they are, nothing for null.
inline std::string blobBytes(const Value& v) {
    if (auto* b = std::get_if<Bytes>(&v)) return b->data;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// The one comparison of values for sorting, locating and keys: a whole-number
// double is the integer it holds (5 and 5.0 are one value), a boolean is 0 or 1,
// integers and fractions compare by number; null sorts first.
Value keyOf(const Value& v);
int compareValues(const Value& a, const Value& b);
inline bool sameKey(const Value& a, const Value& b) { return compareValues(a, b) == 0; }

// "dd.mm.yyyy hh:mm" and friends; small on purpose (no locale).
std::string formatDate(const Date& d);            // dd.mm.yyyy
std::string formatTimestamp(const Timestamp& t);  // dd.mm.yyyy hh:mm
Timestamp currentTimestamp();                     // local time
// Converts a value to text the way a grid shows it.
std::string toDisplayString(const Value& v);

}  // namespace vx::db
