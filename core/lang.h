#pragma once
// The current language of run-time texts and the pick between the two variants.
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

// 1 Russian, 2 Kazakh; 0 until start-up sets it.
extern std::uint8_t CurrentLang;

// Language 1 gives the Russian text, 2 the Kazakh one, anything else "".
std::string LangStr(const std::string& rus, const std::string& kaz, std::uint8_t lang);
inline std::string LangStr(const std::string& rus, const std::string& kaz) { return LangStr(rus, kaz, CurrentLang); }

// The loaded language file's resource strings, asked by key; the application's
// localizer answers ("" when it has no such text).
void setResourceStrings(std::function<std::string(const std::string& key)> lookup);
// The language file's text of key, else the pair picked by CurrentLang (Russian
// before any language is set).
std::string ResStr(const std::string& key, const std::string& rus, const std::string& kaz);

// Captions of message boxes.
inline std::string errorCaption() { return ResStr("SMsgDlgError", "Ошибка", "Қате"); }
inline std::string confirmCaption() { return ResStr("SMsgDlgConfirm", "Подтверждение", "Растамасы"); }
inline std::string messageCaption() { return ResStr("SMsgDlgMessage", "Сообщение", "Хабарлама"); }

}  // namespace vx
