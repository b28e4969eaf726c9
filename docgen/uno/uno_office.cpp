#include "docgen/uno/uno_office.h"
#include "docgen/uno/uno_module.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/style/XStyleFamiliesSupplier.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XFormField.hpp>
#include <com/sun/star/text/XTextField.hpp>
#include <com/sun/star/text/XTextTable.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ustring.hxx>

#include "core/lang.h"
#include "docgen/native/native.h"
#include "docgen/officestart.h"
#include "docgen/text.h"

namespace css = ::com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace vx::docgen::uno {
namespace {

const char* kProgramDir = "/usr/lib/libreoffice/program";

std::string programDir() {
    const char* v = std::getenv("VORNEXDOC_OFFICE_PROGRAM");
    return v && *v ? v : kProgramDir;
}

OUString toOU(std::string_view utf8) {
    std::u16string u = utf8ToUtf16(utf8);
    return OUString(reinterpret_cast<const sal_Unicode*>(u.data()), static_cast<sal_Int32>(u.size()));
}

std::string fromOU(const OUString& s) {
    return utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(s.getStr()), static_cast<size_t>(s.getLength())));
}

css::beans::PropertyValue prop(const char* name, const css::uno::Any& value) {
    css::beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

// One office process with its bridge. Not thread-safe: everything runs on
// the user-interface thread.
class Office {
public:
    bool alive() {
        if (pid_ <= 0 || !desktop_.is()) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return false;
        }
        try {
            desktop_->getCurrentComponent();
            return true;
        } catch (const css::uno::RuntimeException&) { return false; }
    }

    void ensure() {
        if (alive()) {
            // The interface language changed since the start: an office with
            // nothing of the user's in it is started again in the new one.
            if (uiLocale_ == uiLocale() || userHasDocuments()) return;
            cleanup(false);
        }
        StartNotice notice;
        if (uiLocale_ == uiLocale() && launchedAhead()) {
            try {
                connect();
                return;
            } catch (const Error& e) {
                std::fprintf(stderr, "vornexdoc: the office started ahead is not usable: %s\n", e.what());
            }
        }
        cleanup(false);
        start();
    }

    // Started ahead of the first use: the process runs, nothing is connected yet.
    // Called again while it is not connected, it restarts the office when
    // the office asks for that (a fresh profile does, once).
    void startAhead() {
        if (pid_ > 0 && desktop_.is()) return;
        if (pid_ > 0 && uiLocale_ == uiLocale() && launchedAhead()) return;
        cleanup(false);
        launch();
    }

    Reference<css::frame::XDesktop2> desktop() { return desktop_; }
    Reference<css::uno::XComponentContext> context() { return remoteCtx_; }
    pid_t pid() const { return pid_; }
    void noteShown() {
        shownAny_ = true;
        tellGuard('S');
    }

    // A disposed bridge means the office died or cut us off: forget it so the
    // next request starts a fresh one.
    void onBridgeLost() { cleanup(false); }

    void shutdownAtExit() {
        if (pid_ <= 0 || !desktop_.is()) {
            cleanup(false);  // never connected (started ahead): nothing of the user's is in it
            return;
        }
        if (shownAny_ && !headless_ && userHasDocuments()) {
            // The user works in this office now; it is theirs to close.
            releaseBridge();
            pid_ = 0;
            endGuard();
            return;
        }
        try {
            if (desktop_.is()) desktop_->terminate();
        } catch (const css::uno::Exception&) {
            // A dead office cannot terminate; it is killed below.
        }
        releaseBridge();
        for (int i = 0; i < 50 && pid_ > 0; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        cleanup(true);
    }

private:
    // Begin and End for the window however the start ends.
    struct StartNotice {
        StartNotice() { noteOfficeStart(OfficeStartPhase::Begin); }
        ~StartNotice() { noteOfficeStart(OfficeStartPhase::End); }
    };

    bool launchedAhead() {
        if (pid_ <= 0 || desktop_.is()) return false;
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == 0) return true;
        pid_ = 0;
        // A fresh profile makes the office ask for one restart, as in connect().
        if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 81) {
            spawn();
            return true;
        }
        return false;  // it ended: a fresh one is started
    }

    bool userHasDocuments() {
        try {
            Reference<css::container::XEnumerationAccess> comps(desktop_->getComponents(), UNO_QUERY);
            return comps.is() && comps->createEnumeration()->hasMoreElements();
        } catch (const css::uno::Exception&) { return false; }
    }

    void releaseBridge() {
        desktop_.clear();
        remoteCtx_.clear();
        if (bridge_.is()) {
            try {
                Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)->dispose();
            } catch (const css::uno::Exception&) {
                // Already gone with the office.
            }
        }
        bridge_.clear();
    }

    void cleanup(bool /*graceful*/) {
        endGuard();
        releaseBridge();
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        if (!profile_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(profile_, ec);
            profile_.clear();
        }
    }

    // A watcher outside this process: when we end without saying so (killed,
    // crashed), it kills an office that never showed the user anything and
    // removes its profile. It is a shell, so nothing of this process's state
    // (threads, locks) is used after the fork.
    void startGuard() {
        endGuard();
        int fds[2];
        // A socket, not a pipe: writing to a watcher that was killed must not raise SIGPIPE here.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
        std::vector<std::string> args = {
            "/bin/sh",
            "-c",
            "s=$(cat <&3); case \"$s\" in *[DS]*) ;; *) kill -9 -\"$1\" \"$1\" 2>/dev/null; sleep 1; rm -rf -- \"$2\";; esac",
            "vornexdoc-guard",
            std::to_string(pid_),
            profile_.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t g = fork();
        if (g < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
        if (g == 0) {
            // Its own session: a Ctrl+C meant for us must not end the watcher too.
            setsid();
            if (fds[0] == 3) fcntl(3, F_SETFD, 0);
            else dup2(fds[0], 3);
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(fds[0]);
        guardFd_ = fds[1];
        guardPid_ = g;
    }

    void tellGuard(char c) {
        if (guardFd_ < 0) return;
        ssize_t n;
        do n = ::send(guardFd_, &c, 1, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
    }

    // The office is ours to handle again (ended, restarted or left to the user).
    void endGuard() {
        if (guardFd_ >= 0) {
            tellGuard('D');
            ::close(guardFd_);
            guardFd_ = -1;
        }
        if (guardPid_ > 0) {
            waitpid(guardPid_, nullptr, 0);
            guardPid_ = 0;
        }
    }

    void writeProfile() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vornexdoc-office-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        char* dir = mkdtemp(buf.data());
        if (!dir) throw Error("Не удалось создать профиль LibreOffice во временной папке");
        profile_ = dir;
        std::filesystem::create_directories(profile_ / "user");
        // Without the last-version mark every start runs the first-start checks (seconds).
        std::ofstream x(profile_ / "user" / "registrymodifications.xcu");
        x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
             "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
             "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
             "<value>"
          << installedVersion()
          << "</value></prop></item>\n"
             "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" oor:op=\"fuse\">"
             "<value>false</value></prop></item>\n"
             "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\">"
             "<value>false</value></prop></item>\n"
             "<item oor:path=\"/org.openoffice.Office.Recovery/AutoSave\"><prop oor:name=\"Enabled\" oor:op=\"fuse\">"
             "<value>false</value></prop></item>\n";
        // Menus, dialogs and prompts in the application's language (the
        // environment's when the caller has none, as the command-line tools).
        uiLocale_ = uiLocale();
        if (!uiLocale_.empty())
            x << "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"UILocale\" "
                 "oor:op=\"fuse\"><value>"
              << uiLocale_ << "</value></prop></item>\n";
        x << "</oor:items>\n";
    }

    static std::string uiLocale() { return LangStr("ru", "kk"); }

    static std::string installedVersion() {
        // bootstraprc: "ProductKey=LibreOffice 7.4"; the mark wants "7.4".
        std::ifstream in(std::filesystem::path(programDir()) / "bootstraprc");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("ProductKey=", 0) == 0) {
                auto sp = line.rfind(' ');
                if (sp != std::string::npos) return line.substr(sp + 1);
            }
        }
        return "7.4";
    }

    void start() {
        launch();
        connect();
    }

    void launch() {
        std::string bin = programDir() + "/soffice.bin";
        if (access(bin.c_str(), X_OK) != 0) throw Error("LibreOffice не установлен (" + bin + ")");
        writeProfile();
        shownAny_ = false;
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* forceHeadless = std::getenv("VORNEXDOC_OFFICE_HEADLESS");
        headless_ = (forceHeadless && *forceHeadless == '1') || !((display && *display) || (wayland && *wayland));
        pipe_ = "vornexdoc_" + std::to_string(getpid()) + "_" + std::to_string(++starts_);
        std::vector<std::string> args = {bin,
                                         "-env:UserInstallation=" + fromOU(fileUrl(profile_.string())),
                                         "--invisible",
                                         "--norestore",
                                         "--nologo",
                                         "--nodefault",
                                         "--nolockcheck",
                                         "--nofirststartwizard",
                                         "--accept=pipe,name=" + pipe_ + ";urp;StarOffice.ComponentContext"};
        if (headless_) args.push_back("--headless");
        args_ = std::move(args);
        spawn();
        // An office started ahead and never connected is ended at exit too.
        static bool registered = false;
        if (!registered) {
            registered = true;
            std::atexit([] { shutdown(); });
        }
    }

    void spawn() {
        std::vector<char*> argv;
        for (auto& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        bool dieWithUs = headless_;
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid < 0) throw Error("Не удалось запустить LibreOffice");
        if (pid == 0) {
            setpgid(0, 0);
            // A hidden office must not outlive the application, even on a crash.
            if (dieWithUs) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(1);
            }
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        pid_ = pid;
        setpgid(pid, pid);
        startGuard();
    }

    static OUString fileUrl(const std::string& path) {
        OUString url;
        osl::FileBase::getFileURLFromSystemPath(toOU(path), url);
        return url;
    }

    void connect() {
        if (!local_.is()) {
            // The bridge needs the office's API types (offapi) as well as the core ones.
            std::string dir = fromOU(fileUrl(programDir()));
            rtl::Bootstrap::set("URE_INTERNAL_LIB_DIR", toOU(dir));
            rtl::Bootstrap::set("LO_LIB_DIR", toOU(dir));
            rtl::Bootstrap::set("UNO_TYPES", toOU(dir + "/types.rdb " + dir + "/types/offapi.rdb"));
            rtl::Bootstrap::set("UNO_SERVICES", toOU(dir + "/services.rdb"));
            local_ = cppu::defaultBootstrap_InitialComponentContext();
        }
        auto connector = css::connection::Connector::create(local_);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        Reference<css::connection::XConnection> conn;
        std::string lastError;
        int restarts = 0;
        while (!conn.is()) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                // A fresh profile makes the office ask for one restart (what oosplash does for soffice).
                if (WIFEXITED(status) && WEXITSTATUS(status) == 81 && restarts++ < 3) {
                    spawn();
                    continue;
                }
                throw Error("LibreOffice завершился при запуске (код " +
                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
            }
            try {
                conn = connector->connect(toOU("pipe,name=" + pipe_));
            } catch (const css::connection::NoConnectException& e) {
                lastError = fromOU(e.Message);
                if (std::chrono::steady_clock::now() > deadline) {
                    cleanup(false);
                    throw Error("LibreOffice не отвечает: " + lastError);
                }
                noteOfficeStart(OfficeStartPhase::Waiting);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        }
        auto factory = css::bridge::BridgeFactory::create(local_);
        bridge_ = factory->createBridge(OUString(), "urp", conn, nullptr);
        Reference<css::uno::XInterface> obj = bridge_->getInstance("StarOffice.ComponentContext");
        remoteCtx_.set(obj, UNO_QUERY_THROW);
        desktop_ = css::frame::Desktop::create(remoteCtx_);
        // Registered after the bridge's own exit handlers, so it runs before
        // them: the office is ended while the bridge still works.
        static bool registeredAfterBridge = false;
        if (!registeredAfterBridge) {
            registeredAfterBridge = true;
            std::atexit([] { shutdown(); });
        }
    }

    Reference<css::uno::XComponentContext> local_;
    Reference<css::uno::XComponentContext> remoteCtx_;
    Reference<css::bridge::XBridge> bridge_;
    Reference<css::frame::XDesktop2> desktop_;
    std::filesystem::path profile_;
    std::string pipe_;
    std::string uiLocale_;  // the language the running office was started with
    std::vector<std::string> args_;
    pid_t pid_ = 0;
    int guardFd_ = -1;
    pid_t guardPid_ = 0;
    int starts_ = 0;
    bool headless_ = true;
    bool shownAny_ = false;
};

// Never destroyed: UNO references must not be released by static destructors.
Office& office() {
    static Office* o = new Office();
    return *o;
}

// What happened in the user's language, LibreOffice's own text as a detail line.
Error officeError(const char* rus, const char* kaz, const std::string& detail) {
    std::string what = LangStr(rus, kaz);
    if (!detail.empty()) what += LangStr("\nПодробности: ", "\nТолығырақ: ") + detail;
    return Error(what);
}

struct Failure {
    const char* rus;
    const char* kaz;
};
constexpr Failure kOfficeFailed{"LibreOffice сообщил об ошибке.", "LibreOffice қате туралы хабарлады."};
constexpr Failure kOfficeStopped{"LibreOffice прекратил работу. Повторите действие: он будет запущен заново.",
                                 "LibreOffice жұмысын тоқтатты. Әрекетті қайталаңыз: ол қайта іске қосылады."};

// Runs an office call; UNO exceptions become Error with a sentence for the
// user (`failure`, or that the office stopped) and the office's text as detail.
template <class F>
auto guarded(F&& f, Failure failure = kOfficeFailed) -> decltype(f()) {
    try {
        return f();
    } catch (const css::lang::DisposedException& e) {
        office().onBridgeLost();
        throw officeError(kOfficeStopped.rus, kOfficeStopped.kaz, fromOU(e.Message));
    } catch (const css::uno::RuntimeException& e) {
        if (!office().alive()) {
            office().onBridgeLost();
            throw officeError(kOfficeStopped.rus, kOfficeStopped.kaz, fromOU(e.Message));
        }
        throw officeError(failure.rus, failure.kaz, fromOU(e.Message));
    } catch (const css::uno::Exception& e) { throw officeError(failure.rus, failure.kaz, fromOU(e.Message)); }
}

const char* filterFor(std::string ext, bool spreadsheet) {
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (spreadsheet) {
        if (ext == ".xlsx") return "Calc MS Excel 2007 XML";
        if (ext == ".xls") return "MS Excel 97";
        if (ext == ".ods") return "calc8";
        if (ext == ".pdf") return "calc_pdf_Export";
        return nullptr;
    }
    if (ext == ".docx") return "MS Word 2007 XML";
    if (ext == ".doc") return "MS Word 97";
    if (ext == ".odt") return "writer8";
    if (ext == ".rtf") return "Rich Text Format";
    if (ext == ".txt") return "Text (encoded)";
    if (ext == ".pdf") return "writer_pdf_Export";
    return nullptr;
}

// A fieldmark's type and parameters are reached only through XFormField,
// whose members the SDK marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
OUString fieldType(const Reference<css::text::XFormField>& f) { return f->getFieldType(); }
Reference<css::container::XNameContainer> fieldParams(const Reference<css::text::XFormField>& f) {
    return f->getParameters();
}
#pragma GCC diagnostic pop

class UnoDocument : public detail::DocumentImpl {
public:
    UnoDocument(Reference<css::lang::XComponent> comp, bool spreadsheet) : comp_(comp), sheet_(spreadsheet) {}
    // The names the template file gives its content controls, which the office does not keep.
    void setControlNames(std::vector<detail::FormSlot> controls) { controlNames_ = std::move(controls); }

    std::vector<detail::FormSlot> forms() override {
        if (sheet_ || !comp_.is()) return {};
        snapshotForms();
        return guarded([&] {
            std::vector<detail::FormSlot> out;
            for (auto& f : forms_) {
                detail::FormSlot s = f.slot;
                readState(f, s);
                out.push_back(std::move(s));
            }
            return out;
        });
    }
    void setFormText(size_t i, std::string_view text) override {
        snapshotForms();
        OfficeForm& f = forms_.at(i);
        const OUString value = toOU(text);
        guarded([&] {
            switch (f.source) {
            case OfficeForm::Source::Fieldmark: {
                // The result lies between the separator and the end: past the
                // field's start and separator characters, before its end character.
                Reference<css::text::XTextRange> at =
                    Reference<css::text::XTextContent>(f.object, UNO_QUERY_THROW)->getAnchor();
                Reference<css::text::XTextCursor> cur = at->getText()->createTextCursorByRange(at->getStart());
                cur->goRight(2, false);
                cur->gotoRange(at->getEnd(), true);
                cur->goLeft(1, true);
                writeLines(cur, text);
                break;
            }
            case OfficeForm::Source::Input:
                Reference<css::beans::XPropertySet>(f.object, UNO_QUERY_THROW)
                    ->setPropertyValue("Content", css::uno::Any(value));
                break;
            case OfficeForm::Source::Control: {
                Reference<css::text::XText> inside(f.object, UNO_QUERY_THROW);
                Reference<css::text::XTextCursor> cur = inside->createTextCursor();
                cur->gotoStart(false);
                replaceControlText(f.object, [&] { writeLines(cur, text); });
                break;
            }
            }
        });
    }
    void setFormChecked(size_t i, bool checked) override {
        snapshotForms();
        OfficeForm& f = forms_.at(i);
        guarded([&] {
            Reference<css::beans::XPropertySet> ps(f.object, UNO_QUERY_THROW);
            ps->setPropertyValue("Checked", css::uno::Any(checked));
            if (f.source != OfficeForm::Source::Control) return;
            // A content control's box is a character: the one for its new state.
            OUString face;
            ps->getPropertyValue(checked ? OUString("CheckedState") : OUString("UncheckedState")) >>= face;
            if (face.isEmpty()) face = OUString(static_cast<sal_Unicode>(checked ? 0x2612 : 0x2610));
            Reference<css::text::XText> inside(f.object, UNO_QUERY_THROW);
            Reference<css::text::XTextCursor> cur = inside->createTextCursor();
            cur->gotoStart(false);
            replaceControlText(f.object, [&] { cur->setString(face); });
        });
    }
    void setFormSelected(size_t i, size_t entry) override {
        snapshotForms();
        OfficeForm& f = forms_.at(i);
        if (f.source == OfficeForm::Source::Fieldmark) {
            guarded([&] {
                Reference<css::text::XFormField> ff(f.object, UNO_QUERY_THROW);
                // A list whose file chose nothing (Word's RTF: \ffres25) has no choice to replace.
                auto params = fieldParams(ff);
                const css::uno::Any choice(static_cast<sal_Int32>(entry));
                if (params->hasByName("Dropdown_Selected")) params->replaceByName("Dropdown_Selected", choice);
                else params->insertByName("Dropdown_Selected", choice);
            });
            return;
        }
        setFormText(i, f.slot.entries.at(entry));
    }
    ~UnoDocument() override = default;

    int bookmarkCount() override {
        snapshot();
        return static_cast<int>(names_.size());
    }
    std::string bookmarkName(int i) override {
        snapshot();
        check(i);
        return names_[i - 1];
    }
    std::string bookmarkText(int i) override {
        snapshot();
        check(i);
        return guarded([&] { return normalizeNewlines(fromOU(anchor(i)->getString())); });
    }
    void setBookmarkText(int i, std::string_view text) override {
        snapshot();
        check(i);
        // Line breaks go in as placeholders and are then turned into line
        // breaks inside the paragraph: setString would make paragraphs of them.
        std::u16string u = utf8ToUtf16(fieldValueText(text));
        std::vector<sal_Int32> breaks;
        for (size_t k = 0; k < u.size(); ++k)
            if (u[k] == u'\n') {
                breaks.push_back(static_cast<sal_Int32>(k));
                u[k] = u'\uE000';
            }
        if (!breaks.empty()) u += u'\uE000';
        OUString value(reinterpret_cast<const sal_Unicode*>(u.data()), static_cast<sal_Int32>(u.size()));
        guarded([&] {
            replaceText(i, value);
            placeBreaks(i, value, breaks);
            forgetDeleted();
        });
    }

    // Bookmarks that lay wholly inside the replaced text are gone from the
    // document; indexes below the written one stay as they were.
    void forgetDeleted() {
        const css::uno::Sequence<OUString> now = marks_->getElementNames();
        std::set<OUString> alive(now.begin(), now.end());
        for (size_t k = entries_.size(); k-- > 0;) {
            if (alive.count(ouNames_[k])) continue;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(k));
            names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(k));
            ouNames_.erase(ouNames_.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }

    void placeBreaks(int i, const OUString& value, const std::vector<sal_Int32>& breaks) {
        {
            auto& e = entries_[i - 1];
            // Text typed at either edge of a bookmark falls outside it: each break
            // goes in just after its placeholder, which then goes, and a value's
            // last character is a sentinel removed at the end.
            if (breaks.empty()) return;
            auto cursorAt = [&](sal_Int32 pos) {
                Reference<css::text::XTextRange> at = e.mark->getAnchor();
                Reference<css::text::XTextCursor> cur = at->getText()->createTextCursorByRange(at->getStart());
                for (sal_Int32 left = pos; left > 0; left -= 32767)
                    cur->goRight(static_cast<sal_Int16>(std::min<sal_Int32>(left, 32767)), false);
                return cur;
            };
            for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) {
                Reference<css::text::XTextCursor> cur = cursorAt(*it + 1);
                cur->getText()->insertControlCharacter(Reference<css::text::XTextRange>(cur, UNO_QUERY_THROW),
                                                       css::text::ControlCharacter::LINE_BREAK, false);
                cur = cursorAt(*it);
                cur->goRight(1, true);
                cur->setString(OUString());
            }
            Reference<css::text::XTextCursor> cur = cursorAt(value.getLength() - 1);
            cur->goRight(1, true);
            cur->setString(OUString());
        }
        // Two typed lines are two lines: a line ending in a break is not
        // stretched across a justified paragraph (kept when saved as Word's).
        Reference<css::lang::XMultiServiceFactory> factory(comp_, UNO_QUERY);
        if (!factory.is()) return;
        Reference<css::beans::XPropertySet> settings(
            factory->createInstance(OUString("com.sun.star.document.Settings")), UNO_QUERY);
        if (settings.is() &&
            settings->getPropertySetInfo()->hasPropertyByName(OUString("DoNotJustifyLinesWithManualBreak")))
            settings->setPropertyValue(OUString("DoNotJustifyLinesWithManualBreak"), css::uno::Any(true));
    }

    // The range's text replaced; the bookmark covers exactly the new text.
    void replaceText(int i, const OUString& value) {
        {
            Entry& e = entries_[i - 1];
            Reference<css::text::XTextRange> range = e.mark->getAnchor();
            Reference<css::text::XText> txt = range->getText();
            if (!e.collapsed) {
                // Collapsed bookmarks at our edges would be deleted or slide to
                // the wrong side when the text is replaced: lift them out and
                // put them back at the same edge.
                std::vector<std::pair<size_t, bool>> edges;  // entry, at end
                Reference<css::text::XTextRangeCompare> cmp(txt, UNO_QUERY);
                for (size_t k = 0; cmp.is() && k < entries_.size(); ++k) {
                    if (!entries_[k].collapsed || k == static_cast<size_t>(i - 1)) continue;
                    try {
                        auto at = entries_[k].mark->getAnchor();
                        if (at->getText() != txt) continue;
                        if (cmp->compareRegionStarts(at, range->getEnd()) == 0) edges.push_back({k, true});
                        else if (cmp->compareRegionStarts(at, range->getStart()) == 0) edges.push_back({k, false});
                    } catch (const css::lang::IllegalArgumentException&) {
                        // Another part of the document: not a neighbour.
                    }
                }
                for (auto [k, atEnd] : edges) txt->removeTextContent(entries_[k].mark);
                range->setString(value);
                for (auto [k, atEnd] : edges) {
                    Reference<css::text::XTextRange> now = e.mark->getAnchor();
                    entries_[k].mark = insertMark(txt, atEnd ? now->getEnd() : now->getStart(), ouNames_[k]);
                }
                if (value.isEmpty()) e.collapsed = true;
                return;
            }
            // A collapsed bookmark stays collapsed after setString, beside the
            // text it was given; put a bookmark of the same name over the text.
            Reference<css::text::XTextCursor> cur = txt->createTextCursorByRange(range->getStart());
            txt->removeTextContent(e.mark);
            cur->setString(value);
            e.mark = insertMark(txt, Reference<css::text::XTextRange>(cur, UNO_QUERY_THROW), ouNames_[i - 1]);
            e.collapsed = value.isEmpty();
        }
    }
    std::string text() override {
        return guarded([&] {
            Reference<css::text::XTextDocument> td(comp_, UNO_QUERY);
            if (!td.is()) throw Error("Документ не текстовый");
            return normalizeNewlines(fromOU(td->getText()->getString()));
        });
    }
    void close() override {
        if (!comp_.is()) return;
        // The SDK's Reference has no move constructor outside the office's own
        // build: moving copies. Clear by hand, and let the bookmarks go too, or
        // every closed document stays held here and in the office.
        Reference<css::lang::XComponent> comp = comp_;
        comp_.clear();
        marks_.clear();
        entries_.clear();
        forms_.clear();
        formsSnap_ = false;
        names_.clear();
        ouNames_.clear();
        snap_ = false;
        guarded([&] {
            Reference<css::util::XCloseable> c(comp, UNO_QUERY);
            if (c.is()) c->close(true);
            else comp->dispose();
        });
    }
    void show() override {
        guarded([&] {
            Reference<css::frame::XModel> model(comp_, UNO_QUERY_THROW);
            auto window = model->getCurrentController()->getFrame()->getContainerWindow();
            window->setVisible(true);
        });
        shown_ = true;
        office().noteShown();
    }
    void saveAs(const std::filesystem::path& path) override {
        const char* filter = filterFor(path.extension().string(), sheet_);
        if (!filter) throw Error("Неизвестный формат файла " + path.string());
        // The office would create missing folders on its own.
        std::filesystem::path target = std::filesystem::absolute(path);
        std::error_code ec;
        if (!std::filesystem::is_directory(target.parent_path(), ec))
            throw officeError("Не удалось записать файл: папка не существует.",
                              "Файлды жазу мүмкін болмады: қалта жоқ.", target.string());
        OUString url;
        osl::FileBase::getFileURLFromSystemPath(toOU(target.string()), url);
        guarded(
            [&] {
                Reference<css::frame::XStorable> st(comp_, UNO_QUERY_THROW);
                css::uno::Sequence<css::beans::PropertyValue> args(2);
                args.getArray()[0] = prop("FilterName", css::uno::Any(OUString::createFromAscii(filter)));
                args.getArray()[1] = prop("Overwrite", css::uno::Any(true));
                st->storeToURL(url, args);
            },
            Failure{"Не удалось записать файл.", "Файлды жазу мүмкін болмады."});
    }
    bool shown() const { return shown_; }
    bool open() const { return comp_.is(); }

private:
    void check(int i) const {
        if (i < 1 || i > static_cast<int>(names_.size()))
            throw Error("Закладка с номером " + std::to_string(i) + " не существует");
    }
    // One snapshot of the names per document: the office's index order is not
    // stable while text is written, and names keep the calls per fill linear.
    void snapshot() {
        if (snap_) return;
        guarded([&] {
            Reference<css::text::XBookmarksSupplier> bs(comp_, UNO_QUERY);
            if (!bs.is()) throw Error("Документ не поддерживает закладки");
            marks_ = bs->getBookmarks();
            const css::uno::Sequence<OUString> names = marks_->getElementNames();
            names_.clear();
            for (const auto& n : names) names_.push_back(fromOU(n));
            ouNames_.assign(names.begin(), names.end());
            entries_.clear();
            for (const auto& n : names) {
                Entry e;
                e.mark.set(marks_->getByName(n), UNO_QUERY_THROW);
                e.collapsed = e.mark->getAnchor()->getString().isEmpty();
                entries_.push_back(e);
            }
        });
        snap_ = true;
    }
    Reference<css::text::XTextRange> anchor(int i) { return entries_[i - 1].mark->getAnchor(); }

    // Text written into a content control goes in at its start; what it held
    // before is then the control's last characters, removed from outside.
    template <class Write>
    static void replaceControlText(const Reference<css::uno::XInterface>& control, Write write) {
        Reference<css::text::XTextContent> cc(control, UNO_QUERY_THROW);
        const sal_Int32 old = cc->getAnchor()->getString().getLength();
        write();
        Reference<css::text::XTextRange> at = cc->getAnchor();
        Reference<css::text::XTextCursor> cur = at->getText()->createTextCursorByRange(at->getEnd());
        for (sal_Int32 left = old; left > 0; left -= 32767)
            cur->goLeft(static_cast<sal_Int16>(std::min<sal_Int32>(left, 32767)), true);
        cur->setString(OUString());
    }

    // Lines of a value: line breaks inside the paragraph between them. cur
    // selects what the value replaces and ends selecting its last line.
    static void writeLines(const Reference<css::text::XTextCursor>& cur, std::string_view text) {
        Reference<css::text::XText> txt = cur->getText();
        std::string_view rest = text;
        for (bool first = true;; first = false) {
            const size_t nl = rest.find('\n');
            if (!first) {
                cur->collapseToEnd();
                txt->insertControlCharacter(Reference<css::text::XTextRange>(cur, UNO_QUERY_THROW),
                                            css::text::ControlCharacter::LINE_BREAK, false);
            }
            cur->setString(toOU(rest.substr(0, nl)));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
    }

    // A form field or content control found in the document, and what it is.
    struct OfficeForm {
        enum class Source { Fieldmark, Input, Control };
        Source source = Source::Fieldmark;
        Reference<css::uno::XInterface> object;
        detail::FormSlot slot;
    };

    void readState(const OfficeForm& f, detail::FormSlot& s) {
        switch (f.source) {
        case OfficeForm::Source::Fieldmark: {
            Reference<css::text::XFormField> ff(f.object, UNO_QUERY_THROW);
            if (s.kind == FormKind::Check) {
                Reference<css::beans::XPropertySet>(f.object, UNO_QUERY_THROW)->getPropertyValue("Checked") >>=
                    s.checked;
            } else if (s.kind == FormKind::Drop) {
                auto params = fieldParams(ff);
                sal_Int32 sel = -1;
                if (params->hasByName("Dropdown_Selected")) params->getByName("Dropdown_Selected") >>= sel;
                s.selected = sel;
                if (sel >= 0 && static_cast<size_t>(sel) < s.entries.size())
                    s.text = s.entries[static_cast<size_t>(sel)];
            } else {
                Reference<css::text::XTextRange> at =
                    Reference<css::text::XTextContent>(f.object, UNO_QUERY_THROW)->getAnchor();
                s.text = normalizeNewlines(fromOU(at->getString()));
            }
            break;
        }
        case OfficeForm::Source::Input: {
            OUString content;
            Reference<css::beans::XPropertySet>(f.object, UNO_QUERY_THROW)->getPropertyValue("Content") >>= content;
            s.text = normalizeNewlines(fromOU(content));
            break;
        }
        case OfficeForm::Source::Control: {
            s.text = normalizeNewlines(
                fromOU(Reference<css::text::XTextContent>(f.object, UNO_QUERY_THROW)->getAnchor()->getString()));
            if (s.kind == FormKind::Check)
                Reference<css::beans::XPropertySet>(f.object, UNO_QUERY_THROW)->getPropertyValue("Checked") >>=
                    s.checked;
            break;
        }
        }
    }

    static OUString grabBagValue(const Reference<css::beans::XPropertySet>& ps, const char* key) {
        if (!ps->getPropertySetInfo()->hasPropertyByName("InteropGrabBag")) return {};
        css::uno::Sequence<css::beans::PropertyValue> bag;
        ps->getPropertyValue("InteropGrabBag") >>= bag;
        OUString v;
        for (const auto& p : bag)
            if (p.Name.equalsAscii(key)) p.Value >>= v;
        return v;
    }

    void collectForms(const Reference<css::text::XText>& text, std::vector<OfficeForm>& out) {
        Reference<css::container::XEnumerationAccess> ea(text, UNO_QUERY);
        if (!ea.is()) return;
        auto paragraphs = ea->createEnumeration();
        while (paragraphs->hasMoreElements()) {
            css::uno::Any el = paragraphs->nextElement();
            Reference<css::text::XTextTable> table(el, UNO_QUERY);
            if (table.is()) {
                for (const auto& cell : table->getCellNames())
                    collectForms(Reference<css::text::XText>(table->getCellByName(cell), UNO_QUERY), out);
                continue;
            }
            Reference<css::container::XEnumerationAccess> pa(el, UNO_QUERY);
            if (!pa.is()) continue;
            auto portions = pa->createEnumeration();
            while (portions->hasMoreElements()) {
                Reference<css::beans::XPropertySet> por(portions->nextElement(), UNO_QUERY);
                if (!por.is()) continue;
                OUString type;
                por->getPropertyValue("TextPortionType") >>= type;
                OfficeForm f;
                if (type == "TextFieldStart" || type == "TextFieldStartEnd") {
                    Reference<css::text::XFormField> ff(por->getPropertyValue("Bookmark"), UNO_QUERY);
                    if (!ff.is()) continue;
                    const OUString ft = fieldType(ff);
                    if (ft == "vnd.oasis.opendocument.field.FORMTEXT") f.slot.kind = FormKind::Text;
                    else if (ft == "vnd.oasis.opendocument.field.FORMCHECKBOX") f.slot.kind = FormKind::Check;
                    else if (ft == "vnd.oasis.opendocument.field.FORMDROPDOWN") f.slot.kind = FormKind::Drop;
                    else continue;
                    f.source = OfficeForm::Source::Fieldmark;
                    f.object = ff;
                    const OUString name = Reference<css::container::XNamed>(ff, UNO_QUERY_THROW)->getName();
                    // What the office calls a field the file left unnamed ("Unnamed", "Unnamed Copy 1"
                    // in the interface's language; "Bookmark" from RTF) is no name of the template's.
                    if (!name.startsWith("Unnamed") && !name.startsWith("Bookmark")) f.slot.name = fromOU(name);
                    auto params = fieldParams(ff);
                    css::uno::Sequence<OUString> list;
                    if (params->hasByName("Dropdown_ListEntry")) params->getByName("Dropdown_ListEntry") >>= list;
                    for (const auto& e : list) f.slot.entries.push_back(fromOU(e));
                    ownBookmark(f);
                } else if (type == "TextField") {
                    Reference<css::lang::XServiceInfo> si(por->getPropertyValue("TextField"), UNO_QUERY);
                    if (!si.is() || !si->supportsService("com.sun.star.text.TextField.Input")) continue;
                    Reference<css::beans::XPropertySet> ps(si, UNO_QUERY_THROW);
                    // Only a content control read from Word is a place: an input field of the office's own is not.
                    const OUString alias = grabBagValue(ps, "ooxml:CT_SdtPr_alias"),
                                   tag = grabBagValue(ps, "ooxml:CT_SdtPr_tag");
                    f.source = OfficeForm::Source::Input;
                    f.object = ps;
                    f.slot.name = fromOU(tag.isEmpty() ? alias : tag);
                    f.slot.title = tag.isEmpty() ? std::string() : fromOU(alias);
                    if (alias.isEmpty() && tag.isEmpty() && controlNames_.empty()) continue;
                } else if (type == "ContentControl") {
                    Reference<css::beans::XPropertySet> ps(por->getPropertyValue("ContentControl"), UNO_QUERY);
                    if (!ps.is()) continue;
                    auto info = ps->getPropertySetInfo();
                    bool box = false, date = false;
                    css::uno::Sequence<css::uno::Sequence<css::beans::PropertyValue>> items;
                    ps->getPropertyValue("Checkbox") >>= box;
                    ps->getPropertyValue("ListItems") >>= items;
                    if (info->hasPropertyByName("Date")) ps->getPropertyValue("Date") >>= date;
                    f.slot.kind = box ? FormKind::Check : items.getLength() ? FormKind::Drop : FormKind::Text;
                    for (const auto& item : items) {
                        OUString shown, value;
                        for (const auto& p : item) {
                            if (p.Name == "DisplayText") p.Value >>= shown;
                            else if (p.Name == "Value") p.Value >>= value;
                        }
                        f.slot.entries.push_back(fromOU(shown.isEmpty() ? value : shown));
                    }
                    // Later offices keep the tag and the title.
                    OUString tag, alias;
                    if (info->hasPropertyByName("Tag")) ps->getPropertyValue("Tag") >>= tag;
                    if (info->hasPropertyByName("Alias")) ps->getPropertyValue("Alias") >>= alias;
                    f.slot.name = fromOU(tag.isEmpty() ? alias : tag);
                    f.slot.title = tag.isEmpty() ? std::string() : fromOU(alias);
                    f.source = OfficeForm::Source::Control;
                    f.object = ps;
                } else {
                    continue;
                }
                out.push_back(std::move(f));
            }
        }
    }

    // The bookmark lying exactly over a legacy form field is the word
    // processor's own (Word names it as the field); it names a field the
    // office left unnamed.
    void ownBookmark(OfficeForm& f) {
        snapshot();
        Reference<css::text::XTextRange> at =
            Reference<css::text::XTextContent>(f.object, UNO_QUERY_THROW)->getAnchor();
        Reference<css::text::XTextRangeCompare> cmp(at->getText(), UNO_QUERY);
        if (!cmp.is()) return;
        for (size_t k = 0; k < entries_.size(); ++k) {
            try {
                auto b = entries_[k].mark->getAnchor();
                if (cmp->compareRegionStarts(b, at) == 0 && cmp->compareRegionEnds(b, at) == 0) {
                    f.slot.ownBookmark = names_[k];
                    // "__Fieldmark__12_345": a name the office made up.
                    if (f.slot.name.empty() || f.slot.name[0] == '_') f.slot.name = names_[k];
                    return;
                }
            } catch (const css::lang::IllegalArgumentException&) {
                // Another part of the document.
            }
        }
    }

    // The office's content controls matched, in order and by kind, with the
    // ones the template file names; one the office did not keep is passed over.
    void nameControls() {
        size_t next = 0;
        for (auto& f : forms_) {
            if (f.source == OfficeForm::Source::Fieldmark) continue;
            for (size_t j = next; j < controlNames_.size(); ++j) {
                const auto& c = controlNames_[j];
                const bool kindFits = f.slot.kind == FormKind::Drop
                                          ? c.kind == FormKind::Drop || c.kind == FormKind::Combo
                                          : c.kind == f.slot.kind;
                const bool nameFits =
                    f.slot.name.empty() || f.slot.name == c.name || f.slot.name == c.title || f.slot.title == c.title;
                if (!kindFits || !nameFits) continue;
                f.slot.name = c.name;
                f.slot.title = c.title;
                f.slot.kind = c.kind;
                next = j + 1;
                break;
            }
        }
    }

    void snapshotForms() {
        if (formsSnap_) return;
        guarded([&] {
            Reference<css::text::XTextDocument> td(comp_, UNO_QUERY);
            if (!td.is()) return;
            forms_.clear();
            collectForms(td->getText(), forms_);
            // Then the headers and footers of every page style in use, each text once
            // (a shared left or first page header is the same text).
            Reference<css::style::XStyleFamiliesSupplier> fs(comp_, UNO_QUERY);
            if (fs.is()) {
                Reference<css::container::XNameAccess> pages(fs->getStyleFamilies()->getByName("PageStyles"),
                                                             UNO_QUERY);
                std::vector<Reference<css::uno::XInterface>> seen;
                for (const char* part : {"Header", "Footer"})
                    for (const auto& style : pages->getElementNames()) {
                        Reference<css::beans::XPropertySet> ps(pages->getByName(style), UNO_QUERY);
                        bool on = false;
                        if (!ps.is() || !(ps->getPropertyValue(OUString::createFromAscii(part) + "IsOn") >>= on) || !on)
                            continue;
                        for (const char* which : {"Text", "TextLeft", "TextFirst"}) {
                            const OUString prop = OUString::createFromAscii(part) + OUString::createFromAscii(which);
                            if (!ps->getPropertySetInfo()->hasPropertyByName(prop)) continue;
                            Reference<css::text::XText> t(ps->getPropertyValue(prop), UNO_QUERY);
                            Reference<css::uno::XInterface> id(t, UNO_QUERY);
                            if (!t.is() || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
                            seen.push_back(id);
                            collectForms(t, forms_);
                        }
                    }
            }
            nameControls();
        });
        formsSnap_ = true;
    }

    Reference<css::text::XTextContent> insertMark(const Reference<css::text::XText>& txt,
                                                  const Reference<css::text::XTextRange>& where, const OUString& name) {
        Reference<css::lang::XMultiServiceFactory> factory(comp_, UNO_QUERY_THROW);
        Reference<css::text::XTextContent> fresh(factory->createInstance("com.sun.star.text.Bookmark"),
                                                 UNO_QUERY_THROW);
        Reference<css::container::XNamed>(fresh, UNO_QUERY_THROW)->setName(name);
        txt->insertTextContent(where, fresh, true);
        return fresh;
    }

    struct Entry {
        Reference<css::text::XTextContent> mark;
        bool collapsed = false;
    };
    std::vector<Entry> entries_;
    std::vector<OfficeForm> forms_;
    bool formsSnap_ = false;
    std::vector<detail::FormSlot> controlNames_;

    Reference<css::lang::XComponent> comp_;
    Reference<css::container::XNameAccess> marks_;
    std::vector<std::string> names_;
    std::vector<OUString> ouNames_;
    bool snap_ = false;
    bool sheet_;
    bool shown_ = false;
};

class UnoApp : public detail::AppImpl {
public:
    explicit UnoApp(Kind kind) : kind_(kind) {
        guarded([] { office().ensure(); });
    }
    ~UnoApp() override {
        // Documents nobody will see must not pile up in the shared office.
        try {
            quit();
        } catch (const Error& e) { std::fprintf(stderr, "vornexdoc: %s\n", e.what()); }
    }

    std::shared_ptr<detail::DocumentImpl> addDocument(const std::filesystem::path& path) override {
        if (kind_ != Kind::Text) throw Error("Это объект таблиц, а не текстового процессора");
        return load(path, false);
    }
    void addWorkbook(const std::filesystem::path& path) override {
        if (kind_ != Kind::Spreadsheet) throw Error("Это объект текстового процессора, а не таблиц");
        load(path, true);
    }
    void setVisible(bool v) override {
        if (v)
            for (auto& d : docs_)
                if (d->open() && !d->shown()) d->show();
        visible_ = v;
    }
    bool visible() const override { return visible_; }
    void quit() override {
        for (auto& d : docs_)
            if (d->open() && !d->shown()) d->close();
        docs_.clear();
    }
    std::string backendName() const override { return "office"; }

private:
    std::shared_ptr<UnoDocument> load(const std::filesystem::path& path, bool sheet) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            throw Error(LangStr("Не найден файл шаблона!", "Үлгі файлы табылмады!"));
        // The checks the native engine makes (size, packed size): the office
        // itself would inflate a zip bomb to gigabytes, or open an empty file as a blank document.
        native::checkBeforeOffice(path);
        std::vector<detail::FormSlot> controls;
        if (!sheet) {
            try {
                controls = native::contentControls(path);
            } catch (const Error& e) {
                std::fprintf(stderr, "vornexdoc: content controls of %s not read: %s\n", path.string().c_str(),
                             e.what());
            }
        }
        guarded([] { office().ensure(); });
        OUString url;
        osl::FileBase::getFileURLFromSystemPath(toOU(path.string()), url);
        auto doc = guarded(
            [&] {
                Reference<css::frame::XComponentLoader> loader(office().desktop(), UNO_QUERY_THROW);
                css::uno::Sequence<css::beans::PropertyValue> args(2);
                args.getArray()[0] = prop("AsTemplate", css::uno::Any(true));
                args.getArray()[1] = prop("Hidden", css::uno::Any(true));
                Reference<css::lang::XComponent> comp = loader->loadComponentFromURL(url, "_blank", 0, args);
                if (!comp.is()) throw Error("LibreOffice не смог открыть файл " + path.string());
                auto d = std::make_shared<UnoDocument>(comp, sheet);
                d->setControlNames(std::move(controls));
                // Random bytes load as plain text: that is not a template.
                Reference<css::frame::XModel> model(comp, UNO_QUERY);
                OUString filter;
                if (model.is())
                    for (const auto& a : model->getArgs())
                        if (a.Name == "FilterName") a.Value >>= filter;
                Reference<css::lang::XServiceInfo> si(comp, UNO_QUERY);
                bool right = si.is() && si->supportsService(sheet ? OUString("com.sun.star.sheet.SpreadsheetDocument")
                                                                  : OUString("com.sun.star.text.TextDocument"));
                if (!right || filter.startsWith("Text") || filter.isEmpty()) {
                    d->close();
                    throw Error("Файл шаблона имеет неизвестный формат: " + path.filename().string());
                }
                return d;
            },
            Failure{"LibreOffice не смог открыть файл шаблона.", "LibreOffice шаблон файлын аша алмады."});
        // Closed documents need nothing more from us: a long batch must not keep one per row.
        std::erase_if(docs_, [](const std::shared_ptr<UnoDocument>& d) { return !d->open(); });
        docs_.push_back(doc);
        if (visible_) doc->show();
        return doc;
    }

    Kind kind_;
    std::vector<std::shared_ptr<UnoDocument>> docs_;
    bool visible_ = false;
};

}  // namespace

bool available() { return access((programDir() + "/soffice.bin").c_str(), X_OK) == 0; }

std::unique_ptr<detail::AppImpl> createApp(Kind kind) { return std::make_unique<UnoApp>(kind); }

void shutdown() { office().shutdownAtExit(); }

void startAhead() {
    if (available()) office().startAhead();
}

pid_t officePid() { return office().pid(); }

std::string officeCommandLabel(const std::string& command) {
    guarded([] { office().ensure(); });
    return guarded([&]() -> std::string {
        auto ctx = office().context();
        Reference<css::container::XNameAccess> all(
            ctx->getServiceManager()->createInstanceWithContext("com.sun.star.frame.UICommandDescription", ctx),
            UNO_QUERY_THROW);
        Reference<css::container::XNameAccess> writer(all->getByName("com.sun.star.text.TextDocument"),
                                                      UNO_QUERY_THROW);
        css::uno::Sequence<css::beans::PropertyValue> props;
        writer->getByName(toOU(command)) >>= props;
        for (const auto& p : props) {
            OUString v;
            if (p.Name == "Label" && (p.Value >>= v)) return fromOU(v);
        }
        return {};
    });
}

}  // namespace vx::docgen::uno

extern "C" [[gnu::visibility("default")]] const vx::docgen::uno::ModuleApi* vx_uno_module() {
    using namespace vx::docgen::uno;
    static const ModuleApi api{&available, &createApp, &startAhead, &shutdown, &officePid, &officeCommandLabel};
    return &api;
}
