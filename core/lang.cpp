/*
 * Holds the current language and an optional key-to-text lookup set by the localizer. ResStr
 * prefers a non-empty text from that lookup and otherwise picks the built-in Russian or Kazakh
 * variant.
 */
#include "core/lang.h"

#include <utility>

namespace vx {

Lang CurrentLang = Lang::Rus;

namespace {
std::function<std::string(const std::string&)>& resourceLookup() {
    static std::function<std::string(const std::string&)> f;
    return f;
}
}  // namespace

void setResourceStrings(std::function<std::string(const std::string& key)> lookup) {
    resourceLookup() = std::move(lookup);
}

std::string ResStr(const std::string& key, const std::string& rus, const std::string& kaz) {
    if (const auto& f = resourceLookup()) {
        std::string s = f(key);
        if (!s.empty()) return s;
    }
    return LangStr(rus, kaz);
}

}  // namespace vx
