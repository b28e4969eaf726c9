#pragma once
// Qt's own texts (context menus of text boxes, file and folder dialogs, standard
// buttons) in the user's language: Qt's Russian translation as installed, and
// our Kazakh one for the texts users meet, Russian standing in for the rest.
namespace vx::app {

// 1 Russian, 2 Kazakh. Every widget receives a language-change event.
void applyQtLanguage(int lang);

}  // namespace vx::app
