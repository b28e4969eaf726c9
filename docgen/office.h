#pragma once
// The word processor as the rest of the application sees it: an automation
// object with the few members generation relies on (documents, bookmarks,
// ranges, visibility). Two backends stand behind it: LibreOffice driven over
// UNO, and a native engine that edits .docx/.odt/.rtf files itself.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docgen/error.h"

namespace vx::docgen {

// A form field or content control: a text field, a check box, a list that
// takes only its entries, a list that also takes any text.
enum class FormKind { Text, Check, Drop, Combo };

namespace detail {

// A form field or content control as a backend sees it, with what it shows.
struct FormSlot {
    FormKind kind = FormKind::Text;
    std::string name, title;  // what it answers to; "" when the file keeps no name
    std::string ownBookmark;  // the word processor's bookmark around it, not a place of its own
    std::vector<std::string> entries;
    std::string text;  // the text it shows (a box: its face, if any)
    bool checked = false;
    int selected = -1;  // a legacy list's chosen entry
};

class DocumentImpl {
public:
    virtual ~DocumentImpl() = default;
    // Form fields and content controls in document order; backends that fill
    // them otherwise (the native engine) list none here.
    virtual std::vector<FormSlot> forms() { return {}; }
    // index into forms()
    virtual void setFormText(size_t /*index*/, std::string_view /*text*/) {}
    virtual void setFormChecked(size_t /*index*/, bool /*checked*/) {}
    virtual void setFormSelected(size_t /*index*/, size_t /*entry*/) {}
    // What filling could not do as asked (a choice no list holds), in the
    // user's language; the document keeps what it had there.
    const std::vector<std::string>& fillProblems() const { return problems_; }
    void addFillProblem(std::string text) { problems_.push_back(std::move(text)); }
    virtual int bookmarkCount() = 0;
    // Indexes are 1-based, as in the automation model.
    virtual std::string bookmarkName(int index) = 0;
    virtual std::string bookmarkText(int index) = 0;
    virtual void setBookmarkText(int index, std::string_view text) = 0;
    virtual std::string text() = 0;
    virtual void close() = 0;
    virtual void show() = 0;
    // Writes the document; the format follows the file's extension.
    virtual void saveAs(const std::filesystem::path& path) = 0;

protected:
    std::vector<std::string> problems_;
};

class AppImpl {
public:
    virtual ~AppImpl() = default;
    virtual std::shared_ptr<DocumentImpl> addDocument(const std::filesystem::path& templatePath) = 0;
    virtual void addWorkbook(const std::filesystem::path& templatePath) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool visible() const = 0;
    virtual void quit() = 0;
    virtual std::string backendName() const = 0;
};

}  // namespace detail

class Range {
public:
    std::string text() const;
    void setText(std::string_view text) const;

private:
    friend class Bookmark;
    friend class Document;
    Range(std::shared_ptr<detail::DocumentImpl> d, int index) : d_(std::move(d)), index_(index) {}
    std::shared_ptr<detail::DocumentImpl> d_;
    int index_;  // 0: the whole document
};

class Bookmark {
public:
    std::string name() const;
    Range range() const { return Range(d_, index_); }

private:
    friend class Bookmarks;
    Bookmark(std::shared_ptr<detail::DocumentImpl> d, int index) : d_(std::move(d)), index_(index) {}
    std::shared_ptr<detail::DocumentImpl> d_;
    int index_;
};

class Bookmarks {
public:
    int count() const;
    // 1 ... count()
    Bookmark item(int index) const;

private:
    friend class Document;
    explicit Bookmarks(std::shared_ptr<detail::DocumentImpl> d) : d_(std::move(d)) {}
    std::shared_ptr<detail::DocumentImpl> d_;
};

class Document {
public:
    explicit Document(std::shared_ptr<detail::DocumentImpl> d) : d_(std::move(d)) {}
    Bookmarks bookmarks() const { return Bookmarks(d_); }
    Range range() const { return Range(d_, 0); }
    // Closes without questions; the document is lost unless saved.
    void close() const { d_->close(); }
    // Not used by generation (the user saves); the command-line tool needs it.
    void saveAs(const std::filesystem::path& path) const { d_->saveAs(path); }
    // The backend's document, for what only one backend does (form fields).
    detail::DocumentImpl* impl() const { return d_.get(); }

private:
    std::shared_ptr<detail::DocumentImpl> d_;
};

// A document that closes itself when the guard goes, unless it was closed
// or released first. Such a close happens on the way out of a failed step:
// its own failure goes to standard error, the step's error is what the user reads.
class ClosingDocument {
public:
    explicit ClosingDocument(Document doc) : doc_(std::move(doc)) {}
    ~ClosingDocument();
    ClosingDocument(ClosingDocument&& other) noexcept : doc_(std::move(other.doc_)) { other.doc_.reset(); }
    ClosingDocument(const ClosingDocument&) = delete;
    ClosingDocument& operator=(const ClosingDocument&) = delete;
    ClosingDocument& operator=(ClosingDocument&&) = delete;

    const Document& operator*() const { return *doc_; }
    const Document* operator->() const { return &*doc_; }
    // Closes now; a failure raises Error.
    void close();
    // Hands the document on open.
    Document release();

private:
    std::optional<Document> doc_;
};

class OfficeApp;

class Documents {
public:
    // A new untitled document based on the file (the file stays untouched).
    // newTemplate = true (a new template) is not offered by any backend.
    Document add(const std::string& templatePath, bool newTemplate = false) const;

private:
    friend class OfficeApp;
    explicit Documents(detail::AppImpl* app) : app_(app) {}
    detail::AppImpl* app_;
};

class Workbooks {
public:
    void add(const std::string& templatePath) const;

private:
    friend class OfficeApp;
    explicit Workbooks(detail::AppImpl* app) : app_(app) {}
    detail::AppImpl* app_;
};

class OfficeApp {
public:
    OfficeApp(std::string progId, std::unique_ptr<detail::AppImpl> impl);
    ~OfficeApp();
    Documents documents() { return Documents(impl_.get()); }
    Workbooks workbooks() { return Workbooks(impl_.get()); }
    void setVisible(bool visible) { impl_->setVisible(visible); }
    bool visible() const { return impl_->visible(); }
    // Closes what this object opened and has not shown; never a document the
    // user has in front of them.
    void quit() { impl_->quit(); }
    const std::string& progId() const { return progId_; }
    std::string backendName() const { return impl_->backendName(); }

private:
    std::string progId_;
    std::unique_ptr<detail::AppImpl> impl_;
};

enum class Engine { Auto, Office, Native };

// Auto uses LibreOffice when it is installed, the native engine otherwise.
// The environment variable VORNEXDOC_ENGINE (office|native) sets the start value.
void setEngine(Engine engine);
Engine engine();
// Sets the engine for the lifetime of the guard and puts the previous one back (tests).
class EngineScope {
public:
    explicit EngineScope(Engine e) : saved_(engine()) { setEngine(e); }
    ~EngineScope() { setEngine(saved_); }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

private:
    Engine saved_;
};
// True when a LibreOffice installation with UNO support is present.
bool officeAvailable();
// Engine that CreateOfficeApp would use now for a word-processor ProgID.
Engine effectiveEngine();

// Never null: raises Error("Ошибка создания объекта <progId>") on failure
// (the cause goes to standard error).
std::shared_ptr<OfficeApp> CreateOfficeApp(const std::string& progId);
// True if the file exists; raises Error("Не найден файл шаблона!") otherwise.
bool CheckTemplateFile(const std::string& path);

// Ends every office process this program started for hidden work, and any
// other it started that holds no document of the user. Also run at exit.
void shutdownOffices();

}  // namespace vx::docgen
