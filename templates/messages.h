#pragma once
// The catalogue's error message: "Ошибка. Описание: %s" with the error's text.
#include <string>

#include "core/lang.h"

namespace vx::templates {

inline std::string errorText(const std::string& what) {
    std::string t = LangStr("Ошибка. Описание: %s", "Қате. Сипаттамасы: %s");
    t.replace(t.find("%s"), 2, what);
    return t;
}
inline std::string errorCaption() { return LangStr("Ошибка", "Қате"); }

}  // namespace vx::templates
