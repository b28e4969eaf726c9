#pragma once
// The current language of run-time texts and the pick between the two variants.
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

enum class Lang : std::uint8_t { Rus, Kaz };

// The language run-time texts are in; Russian until the user picks another.
extern Lang CurrentLang;

// The one pick between the two variants of a text; every other helper
// (the windows' L among them) is a thin name of it.
inline std::string LangStr(const std::string& rus, const std::string& kaz, Lang lang = CurrentLang) {
    return lang == Lang::Kaz ? kaz : rus;
}

// Sets the language for the lifetime of the guard and puts the previous one back (tests).
class LangScope {
public:
    explicit LangScope(Lang lang) : saved_(CurrentLang) { CurrentLang = lang; }
    ~LangScope() { CurrentLang = saved_; }
    LangScope(const LangScope&) = delete;
    LangScope& operator=(const LangScope&) = delete;

private:
    Lang saved_;
};

// The loaded language file's resource strings, asked by key; the application's
// localizer answers ("" when it has no such text).
void setResourceStrings(std::function<std::string(const std::string& key)> lookup);
// The language file's text of key, else the pair picked by CurrentLang.
std::string ResStr(const std::string& key, const std::string& rus, const std::string& kaz);

// Captions of message boxes.
inline std::string errorCaption() { return ResStr("SMsgDlgError", "Ошибка", "Қате"); }
inline std::string confirmCaption() { return ResStr("SMsgDlgConfirm", "Подтверждение", "Растамасы"); }
inline std::string messageCaption() { return ResStr("SMsgDlgMessage", "Сообщение", "Хабарлама"); }

}  // namespace vx
