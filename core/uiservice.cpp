/*
 * Holds the process-wide UI service pointer and falls back to a headless implementation. It also
 * implements the scripted test service, whose methods record each call and answer from test-filled
 * queues in order.
 */
#include "uiservice.h"

#include <cstdio>

namespace vx {
namespace {

// Used when no service is installed: prints messages and declines every question and dialog.
class HeadlessUi : public UiService {
public:
    MsgResult messageBox(const std::string& text, const std::string& caption, MsgIcon, MsgButtons buttons,
                         void*) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        switch (buttons) {
        case MsgButtons::YesNo:
        // Questions are answered No or Cancel, so nothing proceeds without a user.
        case MsgButtons::YesNoCancel: return MsgResult::No;
        case MsgButtons::OkCancel: return MsgResult::Cancel;
        case MsgButtons::Ok: break;
        }
        return MsgResult::Ok;
    }
    std::string openFile(const std::string&, const std::vector<FileFilter>&, const std::string&) override { return {}; }
    std::string saveFile(const std::string&, const std::vector<FileFilter>&, const std::string&,
                         const std::string&) override {
        return {};
    }
    std::string chooseFolder(const std::string&, const std::string&) override { return {}; }
    bool shellOpen(const std::string&) override { return false; }
    // The clipboard lives only in this object, so text set here reads back within the process.
    void setClipboardText(const std::string& text) override { clip_ = text; }
    std::string clipboardText() override { return clip_; }

private:
    std::string clip_;
};

HeadlessUi g_headless;
// Null until setUi installs a service.
UiService* g_current = nullptr;

}  // namespace

// g_current is not owned; its object must outlive its installation.
UiService& ui() { return g_current ? *g_current : g_headless; }
void setUi(UiService* service) { g_current = service; }

MsgResult ScriptedUi::messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                                 void*) {
    messages.push_back({text, caption, icon, buttons});
    // Scripted answers are consumed one per message box, in queue order.
    if (!answers.empty()) {
        MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    // With no scripted answer, questions get Yes, unlike the headless service's No.
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::Ok;
}

// An empty queue yields an empty string, which callers read as a cancelled dialog.
static std::string popFile(std::deque<std::string>& q) {
    if (q.empty()) return {};
    std::string r = q.front();
    q.pop_front();
    return r;
}

std::string ScriptedUi::openFile(const std::string& title, const std::vector<FileFilter>&, const std::string&) {
    dialogTitles.push_back(title);
    return popFile(fileAnswers);
}
std::string ScriptedUi::saveFile(const std::string& title, const std::vector<FileFilter>&, const std::string&,
                                 const std::string&) {
    dialogTitles.push_back(title);
    return popFile(fileAnswers);
}
std::string ScriptedUi::saveFileFiltered(const std::string& title, const std::vector<FileFilter>&,
                                         const std::string& proposedName, int& filterIndex) {
    dialogTitles.push_back(title);
    proposedNames.push_back(proposedName);
    // Reset first so that an empty filter queue still leaves 0.
    filterIndex = 0;
    if (!filterAnswers.empty()) {
        filterIndex = filterAnswers.front();
        filterAnswers.pop_front();
    }
    return popFile(fileAnswers);
}
std::string ScriptedUi::chooseFolder(const std::string& title, const std::string&) {
    dialogTitles.push_back(title);
    return popFile(fileAnswers);
}
bool ScriptedUi::shellOpen(const std::string& pathOrUrl) {
    opened.push_back(pathOrUrl);
    // Reports whatever the test set, which is true unless changed.
    return shellOpenResult;
}

}  // namespace vx
