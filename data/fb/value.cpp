/*
 * Gives every database value a single ordering and turns values into short text. keyOf normalises
 * a value, compareValues compares the normalised values, and the formatters build fixed numeric
 * formats with snprintf, without a locale.
 */
#include "value.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vx::db {

Value keyOf(const Value& v) {
    if (auto* d = std::get_if<double>(&v); d && std::floor(*d) == *d && std::fabs(*d) < 9e15)
        return static_cast<std::int64_t>(*d);
    // A boolean becomes 0 or 1, so true equals the integer 1.
    if (auto* b = std::get_if<bool>(&v)) return static_cast<std::int64_t>(*b);
    return v;
}

int compareValues(const Value& x, const Value& y) {
    const Value a = keyOf(x), b = keyOf(y);
    // Alternatives that differ order as follows: null first, numbers by value (2 is before 2.5),
    // and otherwise by variant index. Because keyOf removes booleans, every number sorts before
    // every string, and strings before dates.
    if (a.index() != b.index()) {
        if (isNull(a)) return -1;
        if (isNull(b)) return 1;
        auto num = [](const Value& v, double& out) {
            if (auto* i = std::get_if<std::int64_t>(&v)) return out = static_cast<double>(*i), true;
            if (auto* d = std::get_if<double>(&v)) return out = *d, true;
            return false;
        };
        double da = 0, db = 0;
        if (num(a, da) && num(b, db)) return da < db ? -1 : (db < da ? 1 : 0);
        return a.index() < b.index() ? -1 : 1;
    }
    // With the same alternative, the variant's operator< compares the held values. For Date, Time
    // and Timestamp the defaulted <=> goes field by field in declaration order.
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

std::string formatDate(const Date& d) {
    char buf[32];
    // Day and month are padded to two digits and the year to four; snprintf truncates rather than
    // overruns buf.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buf;
}

std::string formatTimestamp(const Timestamp& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", t.date.day, t.date.month, t.date.year, t.time.hour,
                  t.time.minute);
    return buf;
}

// localtime_s and localtime_r are the reentrant forms on Windows and POSIX. tm_year counts from
// 1900 and tm_mon from 0, hence the adjustments; the fraction is 0 because time() gives whole
// seconds.
Timestamp currentTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, {tm.tm_hour, tm.tm_min, tm.tm_sec, 0}};
}

std::string toDisplayString(const Value& v) {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        // Booleans show as 1 or 0. %g keeps six significant digits, so 1234567.0 shows as
        // "1.23457e+06". A time shows without its fraction, and a binary blob shows only its size.
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", d);
            return buf;
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Date& d) const { return formatDate(d); }
        std::string operator()(const Time& t) const {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            return buf;
        }
        std::string operator()(const Timestamp& t) const { return formatTimestamp(t); }
        std::string operator()(const Bytes& b) const { return "(" + std::to_string(b.data.size()) + " bytes)"; }
    };
    return std::visit(V{}, v);
}

}  // namespace vx::db
