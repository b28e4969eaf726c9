/*
 * Implements the automation-style wrappers by forwarding each call to the DocumentImpl or AppImpl
 * they hold, and chooses which backend to create. The engine starts from VORNEXDOC_ENGINE during
 * static initialisation and can be changed by setEngine. effectiveEngine resolves Auto at each
 * application creation by asking whether LibreOffice is present. CreateOfficeApp turns every
 * failure into one fixed message and writes the cause to standard error. A process-wide listener
 * receives office start phases.
 */
#include "docgen/office.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/lang.h"
#include "docgen/native/native.h"
#include "docgen/officestart.h"
#include "docgen/uno/uno_office.h"

namespace vx::docgen {

// Index 0 means the whole document; other indexes go straight to the backend as 1-based bookmark
// numbers.
std::string Range::text() const { return index_ == 0 ? d_->text() : d_->bookmarkText(index_); }

void Range::setText(std::string_view text) const {
    // Only bookmark ranges can be written; the whole-document range refuses.
    if (index_ == 0) throw Error("Текст всего документа не заменяется");
    d_->setBookmarkText(index_, text);
}

std::string Bookmark::name() const { return d_->bookmarkName(index_); }
int Bookmarks::count() const { return d_->bookmarkCount(); }

Bookmark Bookmarks::item(int index) const {
    // Bounds are checked against the live count only here, when the Bookmark is made, not on later
    // use.
    if (index < 1 || index > d_->bookmarkCount())
        throw Error("Закладка с номером " + std::to_string(index) + " не существует");
    return Bookmark(d_, index);
}

ClosingDocument::~ClosingDocument() {
    if (!doc_) return;
    try {
        doc_->close();
    } catch (const std::exception& e) { std::fprintf(stderr, "vornexdoc: %s\n", e.what()); }
}

void ClosingDocument::close() {
    // release empties the guard before closing, so if close throws, the destructor does not try a
    // second time.
    Document doc = release();
    doc.close();
}

Document ClosingDocument::release() {
    Document doc = std::move(*doc_);
    doc_.reset();
    return doc;
}

Document Documents::add(const std::string& templatePath, bool newTemplate) const {
    if (newTemplate) throw Error("Создание нового шаблона не поддерживается");
    // Relative paths are resolved against the current directory before the backend sees them.
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(templatePath));
    return Document(app_->addDocument(p));
}

void Workbooks::add(const std::string& templatePath) const {
    app_->addWorkbook(std::filesystem::absolute(std::filesystem::path(templatePath)));
}

OfficeApp::OfficeApp(std::string progId, std::unique_ptr<detail::AppImpl> impl)
    : progId_(std::move(progId)), impl_(std::move(impl)) {}
OfficeApp::~OfficeApp() = default;

namespace {

Engine startEngine() {
    // Matching is exact and case-sensitive; any other value, or none, gives Auto.
    const char* v = std::getenv("VORNEXDOC_ENGINE");
    if (v && std::string_view(v) == "office") return Engine::Office;
    if (v && std::string_view(v) == "native") return Engine::Native;
    return Engine::Auto;
}

// Read once during static initialisation, before main. Later changes to the variable have no
// effect; only setEngine changes the engine.
Engine g_engine = startEngine();

}  // namespace

void setEngine(Engine e) { g_engine = e; }
Engine engine() { return g_engine; }
bool officeAvailable() { return uno::available(); }

Engine effectiveEngine() {
    // Auto is resolved at each call and never stored back into g_engine.
    if (g_engine != Engine::Auto) return g_engine;
    return officeAvailable() ? Engine::Office : Engine::Native;
}

std::shared_ptr<OfficeApp> CreateOfficeApp(const std::string& progId) {
    try {
        bool word = progId.find("Word") != std::string::npos;
        // These are substring tests, so a ProgID containing Excel counts as a spreadsheet even if
        // it also contains Word.
        bool excel = progId.find("Excel") != std::string::npos;
        if (!word && !excel) throw Error("Неизвестная программа " + progId);
        if (effectiveEngine() == Engine::Native) {
            if (excel) throw Error("Таблицы открываются только через LibreOffice");
            return std::make_shared<OfficeApp>(progId, native::createNativeApp());
        }
        return std::make_shared<OfficeApp>(progId, uno::createApp(excel ? uno::Kind::Spreadsheet : uno::Kind::Text));
    } catch (const std::exception& e) {
        // The user reads the fixed text; the cause goes to the console for support.
        std::fprintf(stderr, "vornexdoc: %s: %s\n", progId.c_str(), e.what());
        // The unknown-program Error thrown above is also caught and replaced by this message.
        throw Error(LangStr("Ошибка создания объекта ", "Объектіні құру қатесі: ") + progId);
    }
}

bool CheckTemplateFile(const std::string& path) {
    std::error_code ec;
    // An empty path, a missing file, a directory or a filesystem error, which is held in ec rather
    // than thrown, all lead to the Error.
    if (!path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return true;
    throw Error(LangStr("Не найден файл шаблона!", "Үлгі файлы табылмады!"));
}

void shutdownOffices() { uno::shutdown(); }

namespace {
std::function<void(OfficeStartPhase)>& startListener() {
    // A function-local static keeps the listener independent of initialisation order across files.
    static std::function<void(OfficeStartPhase)> l;
    return l;
}
}  // namespace

void setOfficeStartListener(std::function<void(OfficeStartPhase)> listener) { startListener() = std::move(listener); }

void noteOfficeStart(OfficeStartPhase phase) {
    // Nothing happens while no listener is set.
    if (startListener()) startListener()(phase);
}

void startOfficeAhead() {
    // With the native engine there is nothing to start early.
    if (effectiveEngine() == Engine::Office) uno::startAhead();
}

}  // namespace vx::docgen
