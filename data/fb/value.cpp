#include "value.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vx::db {

std::string formatDate(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buf;
}

std::string formatTimestamp(const Timestamp& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", t.date.day, t.date.month, t.date.year, t.time.hour,
                  t.time.minute);
    return buf;
}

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
