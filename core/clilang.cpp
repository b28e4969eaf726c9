/*
 * Picks the command-line tools' language from the environment and keeps it in one file-level
 * variable. setUpLanguage computes it with languageOf, stores it and also sets the shared
 * CurrentLang; language and say then read the stored value. Until setUpLanguage runs, that value
 * is English.
 */
#include "core/clilang.h"

#include <cstdlib>
#include <string_view>

#include "core/lang.h"

namespace vx::cli {

namespace {
Lang current = Lang::English;
}

Lang languageOf(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* chosen = "";
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) {
            chosen = v;
            break;
        }
    const std::string_view name(chosen);
    // "ru", "ru_RU.UTF-8", "kk_KZ@latin": the language is what comes before '_', '.' or '@'.
    const std::string_view code = name.substr(0, name.find_first_of("_.@"));
    if (code == "ru") return Lang::Russian;
    if (code == "kk") return Lang::Kazakh;
    return Lang::English;
}

Lang setUpLanguage() {
    current = languageOf(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    CurrentLang = current == Lang::Kazakh ? vx::Lang::Kaz : vx::Lang::Rus;
    return current;
}

Lang language() { return current; }

std::string say(const char* en, const char* ru, const char* kk) {
    return current == Lang::Russian ? ru : current == Lang::Kazakh ? kk : en;
}

}  // namespace vx::cli
