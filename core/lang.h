#pragma once
// The current language of run-time texts and the pick between the two variants.
#include <cstdint>
#include <string>

namespace vx {

// 1 Russian, 2 Kazakh; 0 until start-up sets it.
extern std::uint8_t CurrentLang;

// Language 1 gives the Russian text, 2 the Kazakh one, anything else "".
std::string LangStr(const std::string& rus, const std::string& kaz, std::uint8_t lang);
inline std::string LangStr(const std::string& rus, const std::string& kaz) { return LangStr(rus, kaz, CurrentLang); }

}  // namespace vx
