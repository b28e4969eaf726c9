#pragma once
// The catalogue's error message: "Ошибка. Описание: %s" with the error's text
// (its caption is vx::errorCaption()).
#include <string>

#include "core/lang.h"

namespace vx::templates {

// The first "%s" of text replaced by value (value appended when there is none).
inline std::string format(std::string text, const std::string& value) {
    if (auto p = text.find("%s"); p != std::string::npos) return text.replace(p, 2, value);
    return text + value;
}
inline std::string errorText(const std::string& what) {
    return format(LangStr("Ошибка. Описание: %s", "Қате. Сипаттамасы: %s"), what);
}

}  // namespace vx::templates
