#pragma once
// The language of the command-line tools, picked as such tools pick it: from
// LC_ALL, else LC_MESSAGES, else LANG (the first one set and not empty);
// Russian under ru*, Kazakh under kk*, English under anything else.
#include <string>

namespace vx::cli {

enum class Lang { English, Russian, Kazakh };

Lang languageOf(const char* lcAll, const char* lcMessages, const char* lang);

// Reads this process's environment once. The code the tools share with the
// application has Russian and Kazakh only: CurrentLang becomes Kazakh under
// Kazakh and Russian otherwise.
Lang setUpLanguage();
Lang language();

// The tools' text in their language.
std::string say(const char* en, const char* ru, const char* kk);

}  // namespace vx::cli
