#include "core/lang.h"

#include <utility>

namespace vx {

std::uint8_t CurrentLang = 0;

std::string LangStr(const std::string& rus, const std::string& kaz, std::uint8_t lang) {
    if (lang == 1) return rus;
    if (lang == 2) return kaz;
    return {};
}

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
    return CurrentLang == 2 ? kaz : rus;
}

}  // namespace vx
