#include "core/lang.h"

namespace vx {

std::uint8_t CurrentLang = 0;

std::string LangStr(const std::string& rus, const std::string& kaz, std::uint8_t lang) {
    if (lang == 1) return rus;
    if (lang == 2) return kaz;
    return {};
}

}  // namespace vx
