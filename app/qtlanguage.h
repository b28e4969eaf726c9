#pragma once
// Qt's own texts (context menus of text boxes and scroll bars, file and folder
// dialogs, standard buttons) and its locale (calendar months and week days,
// dates and sizes) in the user's language: Qt's Russian translation as
// installed, and our own texts for what it lacks and for Kazakh.
#include "core/lang.h"

class QFileDialog;

namespace vx::app {

// Every widget receives a language-change event, and every widget without a
// locale of its own takes the language's locale.
void applyQtLanguage(Lang lang);

// The Qt dialog (a desktop's own would speak the desktop's language) with its
// dates and sizes written in the language of the moment.
void prepareFileDialog(QFileDialog& dialog);

}  // namespace vx::app
