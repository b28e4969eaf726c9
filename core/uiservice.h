#pragma once
// The one door to everything that talks to the user or the desktop: message
// boxes, file and folder dialogs, shell "open" and the clipboard. Core code and
// windows call ui(); the application installs a Qt implementation, tests install
// ScriptedUi and check exactly what would have been shown.
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vx {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

struct FileFilter {
    std::string title;    // "Документы Word"
    std::string pattern;  // "*.doc;*.docx"
};

class UiService {
public:
    virtual ~UiService() = default;
    // owner: an opaque window pointer or nullptr (no owner window).
    virtual MsgResult messageBox(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons,
                                 void* owner = nullptr) = 0;
    // Empty result means the user cancelled.
    virtual std::string openFile(const std::string& title, const std::vector<FileFilter>& filters,
                                 const std::string& startDir = {}) = 0;
    virtual std::string saveFile(const std::string& title, const std::vector<FileFilter>& filters,
                                 const std::string& proposedName = {}, const std::string& defaultExt = {}) = 0;
    // As saveFile; filterIndex receives the position of the filter the user
    // left chosen (0 when the service cannot tell).
    virtual std::string saveFileFiltered(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& proposedName, int& filterIndex) {
        filterIndex = 0;
        return saveFile(title, filters, proposedName);
    }
    virtual std::string chooseFolder(const std::string& title, const std::string& startDir = {}) = 0;
    // Opens a file or a web address with the desktop's registered application.
    virtual bool shellOpen(const std::string& pathOrUrl) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    virtual std::string clipboardText() = 0;
};

// The service in use. Until one is installed, a headless service is used that
// writes messages to stderr and answers every question with its default.
UiService& ui();
// Installs a service (not owned); nullptr restores the headless one.
void setUi(UiService* service);

// For tests: records every call and answers from queues filled by the test.
class ScriptedUi : public UiService {
public:
    struct Message {
        std::string text, caption;
        MsgIcon icon;
        MsgButtons buttons;
    };
    std::vector<Message> messages;
    std::deque<MsgResult> answers;           // popped per message box; default Ok / Yes
    std::deque<std::string> fileAnswers;     // popped per open/save/folder dialog; default ""
    std::deque<int> filterAnswers;           // popped per filtered save dialog; default 0
    std::vector<std::string> opened;         // every shellOpen target
    std::vector<std::string> dialogTitles;   // every dialog's title
    std::vector<std::string> proposedNames;  // every filtered save dialog's proposed name
    std::string clipboard;
    bool shellOpenResult = true;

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
    void setClipboardText(const std::string& text) override { clipboard = text; }
    std::string clipboardText() override { return clipboard; }
};

// Installs a service for the lifetime of the guard (tests).
class UiScope {
public:
    explicit UiScope(UiService& s) { setUi(&s); }
    ~UiScope() { setUi(nullptr); }
    UiScope(const UiScope&) = delete;
    UiScope& operator=(const UiScope&) = delete;
};

}  // namespace vx
