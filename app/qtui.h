/*
 * Declares QtUi, the Qt-widget implementation of UiService. Its default arguments apply only to
 * calls made through a QtUi; calls through UiService use the base class's defaults, since C++
 * binds default arguments by static type.
 */
#pragma once
// The desktop implementation of the user-interface service.
#include "core/uiservice.h"

namespace vx::app {

class QtUi : public UiService {
public:
    MsgResult messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                         void* owner = nullptr) override;
    std::string openFile(const std::string& title, const std::vector<FileFilter>& filters,
                         const std::string& startDir = {}) override;
    std::string saveFile(const std::string& title, const std::vector<FileFilter>& filters,
                         const std::string& proposedName = {}, const std::string& defaultExt = {}) override;
    std::string saveFileFiltered(const std::string& title, const std::vector<FileFilter>& filters,
                                 const std::string& proposedName, int& filterIndex) override;
    std::string chooseFolder(const std::string& title, const std::string& startDir = {}) override;
    bool shellOpen(const std::string& pathOrUrl) override;
    void setClipboardText(const std::string& text) override;
    std::string clipboardText() override;
};

}  // namespace vx::app
