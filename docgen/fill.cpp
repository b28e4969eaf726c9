/*
 * Fills document templates with field values and lists their places by two roads: the native
 * engine for .docx, .odt and .rtf bytes, and the office application's API for other templates. A
 * field's places are bookmarks whose name, up to the first underscore, equals the field's name
 * with ASCII case folded, plus form fields named or titled that way; inwords::kindOfBookmark on
 * the full bookmark name decides whether ValueWords copies the value or writes it in words.
 * FillDocument and the FillTemplate variants put the template, or bytes the native engine has
 * already filled, into a temporary file and open it in the office. fillReport then lists values
 * that had no place and problems such as a list entry that was not found. ReadBookmarks and
 * DetectFields list places the same way on both roads, and safeFileName and safeTempPath turn
 * names into usable file names.
 */
#include "docgen/fill.h"

#include "docgen/filldoc.h"
#include "docgen/fillconvert.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/lang.h"
#include "core/uiservice.h"
#include "core/tempfile.h"
#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/text.h"

namespace vx::docgen {

const char* const kNoWordMessage = "Не удалось открыть Word и создать среду для создания документа!";

namespace {
// Folds only the ASCII letters A to Z and leaves every other byte as it is, so the result does not
// depend on the C locale.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Cuts the name at its first underscore: "Sum_WORDS" gives "Sum", a name without an underscore is
// returned whole, and "_Toc12" gives an empty name.
std::string_view bookmarkFieldName(std::string_view bookmarkName) {
    return bookmarkName.substr(0, bookmarkName.find('_'));
}

bool BookmarkMatchesField(std::string_view bookmarkName, std::string_view fieldName) {
    bookmarkName = bookmarkFieldName(bookmarkName);
    if (bookmarkName.empty()) return false;  // hidden bookmarks never fill a field, not even an unnamed one
    // Bytes of UTF-8 sequences are never ASCII letters, so byte-wise folding
    // leaves Cyrillic letters exact.
    if (bookmarkName.size() != fieldName.size()) return false;
    // Compares byte by byte after the length check, so "fio_MONEY" matches the field "FIO", while
    // "FIOS" does not.
    for (size_t i = 0; i < fieldName.size(); ++i)
        if (asciiLower(bookmarkName[i]) != asciiLower(fieldName[i])) return false;
    return true;
}

// A Copy kind returns the value untouched. Any other kind is rendered in lang by inwords::render.
// If that fails, the field is recorded once in unreadable and the value goes in as typed, so the
// document still gets the user's text.
std::string ValueWords::text(inwords::Kind kind, std::string_view fieldName, std::string_view value) {
    if (kind == inwords::Kind::Copy) return std::string(value);
    if (auto words = inwords::render(kind, value, lang)) return *words;
    bool listed = false;
    // A linear search keeps unreadable free of duplicates when several bookmarks of one field, or
    // several values, fail.
    for (const auto& f : unreadable) listed = listed || f == fieldName;
    if (!listed) unreadable.emplace_back(fieldName);
    return std::string(value);
}

// An empty list gives an empty string. Otherwise LangStr supplies a fixed sentence in two
// languages, and the field names follow it joined by ", ".
std::string unreadableMessage(const std::vector<std::string>& fields) {
    if (fields.empty()) return {};
    std::string list;
    for (const auto& f : fields) list += (list.empty() ? "" : ", ") + f;
    return LangStr(
               "Значения этих полей не прочитаны как число или дата (дд.мм.гггг) и вставлены как введены: ",
               "Мына өрістердің мәндері сан немесе күн (кк.аа.жжжж) ретінде оқылмады және енгізілгендей қойылды: ") +
           list;
}

namespace {
// A form field is a place for the field when either its name or its title passes the same bookmark
// rule.
bool formDesignates(const detail::FormSlot& f, std::string_view field) {
    return BookmarkMatchesField(f.name, field) || BookmarkMatchesField(f.title, field);
}
// An empty ownBookmark never counts, so a form without its own bookmark cannot claim a bookmark
// that happens to have an empty name.
bool formsOwn(const std::vector<detail::FormSlot>& forms, const std::string& bookmark) {
    for (const auto& f : forms)
        if (!f.ownBookmark.empty() && f.ownBookmark == bookmark) return true;
    return false;
}
// What a form shows as a place's example: a box's state, a list's entries.
std::string formPlaceText(const detail::FormSlot& f) {
    // A check box reads "1" or "0", and a drop-down list gives all its entries joined by " / ".
    // Text and combo fields fall through to f.text.
    switch (f.kind) {
    case FormKind::Check: return f.checked ? "1" : "0";
    case FormKind::Drop: {
        std::string text;
        for (const auto& e : f.entries) text += (text.empty() ? "" : " / ") + e;
        return text;
    }
    case FormKind::Text:
    case FormKind::Combo: break;
    }
    return f.text;
}
}  // namespace

// Fills every place of one field in doc with value. A native document does this itself. On the
// office road, form fields are filled first, then the bookmarks that no form owns.
void FillBookmarks(const Document& doc, std::string_view fieldName, std::string_view value, ValueWords* words) {
    // The native engine handles forms, bookmarks and words on its own, so the office-road steps
    // below must not run for it.
    if (auto* n = dynamic_cast<native::NativeDocument*>(doc.impl())) {
        n->fillField(fieldName, value, words);
        return;
    }
    // When words is null, a local ValueWords is used, and the unreadable fields it records are
    // dropped when the call returns.
    ValueWords russian;
    ValueWords& w = words ? *words : russian;
    // Form fields first: the word processor's own bookmark around one is no place of its own.
    detail::DocumentImpl* impl = doc.impl();
    const std::vector<detail::FormSlot> forms = impl->forms();
    std::vector<std::string> problems;
    // The index i is what setFormText, setFormChecked and setFormSelected take, so it must match
    // the order in which impl->forms() listed the slots.
    for (size_t i = 0; i < forms.size(); ++i) {
        const auto& f = forms[i];
        if (!formDesignates(f, fieldName)) continue;
        // The form's name, or its title when it has no name, labels any problem chooseFormValue
        // reports.
        const FormChoice c = chooseFormValue(f.kind, f.name.empty() ? f.title : f.name, f.entries, value, problems);
        switch (c.what) {
        case FormChoice::What::Keep: break;
        case FormChoice::What::Text: impl->setFormText(i, c.text); break;
        case FormChoice::What::Check: impl->setFormChecked(i, c.checked); break;
        case FormChoice::What::Select: impl->setFormSelected(i, c.entry); break;
        }
    }
    // Problems are stored on the document so that fillReport, called later, returns them with the
    // rest.
    for (auto& p : problems) impl->addFillProblem(std::move(p));
    Bookmarks marks = doc.bookmarks();
    const int n = marks.count();
    // marks.count() is read once, and the bookmarks are visited from index n down to 1.
    for (int k = n; k >= 1; --k) {
        Bookmark b = marks.item(k);
        const std::string name = b.name();
        // Bookmarks that wrap a form field are skipped, because the form loop above has already
        // filled that form.
        if (!BookmarkMatchesField(name, fieldName) || formsOwn(forms, name)) continue;
        b.range().setText(w.text(inwords::kindOfBookmark(name), fieldName, value));
    }
}

// Decides what a value does to one form field. A default FormChoice means keep the field as it is.
// Text fields always take the value; check boxes need a yes/no reading; lists compare folded
// entries. Whatever cannot be applied is appended to problems as a message naming the form and the
// value.
FormChoice chooseFormValue(FormKind kind, std::string_view formName, const std::vector<std::string>& entries,
                           std::string_view value, std::vector<std::string>& problems) {
    FormChoice c;
    const std::string name(formName), typed(value);
    switch (kind) {
    case FormKind::Text:
        c.what = FormChoice::What::Text;
        c.text = fieldValueText(value);
        return c;
    case FormKind::Check: {
        const std::optional<bool> on = checkBoxValue(value);
        if (!on) {
            problems.push_back(
                LangStr("Поле «" + name + "»: «" + typed + "» не понятно как «да» или «нет»; флажок оставлен как был",
                        "«" + name + "» аясы: «" + typed + "» мәні «иә» да, «жоқ» та емес; белгі өзгертілмеді"));
            return c;
        }
        c.what = FormChoice::What::Check;
        c.checked = *on;
        return c;
    }
    case FormKind::Drop:
    case FormKind::Combo: {
        const std::string want = foldForCompare(value);
        // For a combo box, an empty value still searches for an empty entry. If none exists, the
        // box gets fieldValueText of the empty value as free text.
        if (want.empty() && kind == FormKind::Drop) return c;  // nothing chosen: the list keeps its choice
        size_t at = entries.size();
        // The loop stops at the first entry that matches, so among duplicate entries the earliest
        // one is selected.
        for (size_t i = 0; i < entries.size() && at == entries.size(); ++i)
            if (foldForCompare(entries[i]) == want) at = i;
        if (at < entries.size()) {
            c.what = FormChoice::What::Select;
            c.entry = at;
            return c;
        }
        // A combo box accepts free text, so a value that is not in its list is typed in instead of
        // being reported.
        if (kind == FormKind::Combo) {
            c.what = FormChoice::What::Text;
            c.text = fieldValueText(value);
            return c;
        }
        std::string list;
        for (const auto& e : entries) list += (list.empty() ? "" : ", ") + ("«" + e + "»");
        problems.push_back(
            LangStr("Поле «" + name + "»: значения «" + typed + "» нет в списке (" + list + "); выбор оставлен как был",
                    "«" + name + "» аясы: «" + typed + "» мәні тізімде жоқ (" + list + "); таңдау өзгертілмеді"));
        return c;
    }
    }
    return c;
}

// Turns any text into a single file name. Invalid UTF-8 is repaired first, forbidden bytes become
// "_", runs of dots shrink to one, dots and spaces are trimmed at both ends, and the result is
// capped at 200 bytes. An empty result becomes "document", and device names get a leading "_". For
// example, " ..a/b.. " becomes "a_b".
std::string safeFileName(std::string_view name) {
    std::string clean = sanitizeUtf8(name);
    std::string out;
    out.reserve(clean.size());
    for (char ch : clean) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) out += '_';
        else if (ch == '.' && !out.empty() && out.back() == '.') continue;  // no ".." anywhere
        else out += ch;
    }
    // Windows refuses names ending in a dot or a space; a leading dot hides the file.
    while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    size_t lead = 0;
    while (lead < out.size() && (out[lead] == ' ' || out[lead] == '.')) ++lead;
    out.erase(0, lead);
    // The cut backs up over UTF-8 continuation bytes, so a letter is never split. If byte 200 is
    // the second byte of a two-byte letter, cut becomes 199 and the whole letter is dropped.
    if (out.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    }
    if (out.empty()) return "document";
    std::string upper;
    // Only the part before the first dot is uppercased and compared, so "com1.report" is also
    // renamed, to "_com1.report".
    for (char c : out.substr(0, out.find('.'))) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* reserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                     "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                     "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char* r : reserved)
        if (upper == r) return "_" + out;
    return out;
}

// An empty folder throws. create_directories reports its errors through ec, and only the
// is_directory check decides the outcome, so a plain file of that name also throws.
void ensureTempFolder(const std::string& folder) {
    if (folder.empty()) throw Error("Не задана папка для временных файлов");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    if (!std::filesystem::is_directory(std::filesystem::path(folder), ec))
        throw Error("Не удалось создать папку для временных файлов " + folder);
}

// Only ASCII letters, digits and dots survive in the extension, so ".d/o t" becomes ".dot". The
// name goes through safeFileName, and the folder is created first if needed.
std::string safeTempPath(const std::string& folder, std::string_view name, std::string_view extension) {
    ensureTempFolder(folder);
    std::string ext;
    for (char c : extension)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') ext += c;
    std::string file = safeFileName(name);
    if (file.size() + ext.size() > 240) file.resize(200);
    return (std::filesystem::path(folder) / (file + ext)).string();
}

// An Error from CreateOfficeApp is replaced by kNoWordMessage. Exceptions of other types pass
// through unchanged.
std::shared_ptr<OfficeApp> CreateWordApp(const std::string& progId) {
    try {
        return CreateOfficeApp(progId);
    } catch (const Error&) {
        // What the user can act on; the cause is on the console already.
        throw Error(kNoWordMessage);
    }
}

// The template file is checked before the office starts. The new application replaces whatever
// slots.FWord held.
void OpenTemplate(OfficeSlots& slots, const std::string& templatePath) {
    CheckTemplateFile(templatePath);
    slots.FWord = CreateWordApp();
}

namespace {

// Writes the raw template bytes under docName with a ".dot" extension in the temporary folder.
std::string writeTemplate(const std::string& tempFolder, std::string_view docName, std::string_view bytes) {
    std::string path = safeTempPath(tempFolder, docName, ".dot");
    native::writeFileBytes(path, bytes);
    return path;
}

// A value that is absent fills its places with an empty string.
void fillValues(const Document& doc, const std::vector<FieldValue>& values, ValueWords* words) {
    for (const auto& v : values) FillBookmarks(doc, v.name, v.value.value_or(std::string()), words);
}

// A function-local static holds the listener set by setFillReportListener, and FillTemplate calls
// it when set. An empty function means no listener.
std::function<void(const FillReport&)>& reportListener() {
    static std::function<void(const FillReport&)> l;
    return l;
}

// Lists each value whose name hasPlace rejects, once, in the order of values, so a name given
// twice is reported only once.
template <class HasPlace>
void addUnplaced(FillReport& r, const std::vector<FieldValue>& values, HasPlace hasPlace) {
    for (const auto& v : values) {
        bool seen = false;
        for (const auto& u : r.unplaced) seen = seen || u == v.name;
        if (!seen && !hasPlace(v.name)) r.unplaced.push_back(v.name);
    }
}

FillReport nativeReport(native::NativeDocument& d, const std::vector<FieldValue>& values) {
    FillReport r;
    addUnplaced(r, values, [&](const std::string& f) { return d.hasPlaceFor(f); });
    r.problems = d.fillProblems();
    return r;
}

// The template filled by the native engine in its own format; empty when the
// native engine cannot read it (the office's API fills it then).
std::string filledNatively(std::string_view templateBytes, const std::vector<FieldValue>& values,
                           native::Format& format, FillReport* report, ValueWords* words) {
    // format is set before any early return, so callers get the detected format even when the
    // result is empty. Only .docx, .odt and .rtf are tried natively.
    format = native::detectFormat(templateBytes);
    if (format != native::Format::Docx && format != native::Format::Odt && format != native::Format::Rtf) return {};
    std::unique_ptr<native::NativeDocument> loaded;
    try {
        loaded = native::loadDocument(std::string(templateBytes));
    } catch (const Error& e) {
        std::fprintf(stderr, "vornexdoc: the office fills this template itself: %s\n", e.what());
        return {};
    }
    for (const auto& v : values) loaded->fillField(v.name, v.value.value_or(std::string()), words);
    // The report is filled only when asked for, as it is in FillTemplateConverted, which passes
    // nullptr.
    if (report) *report = nativeReport(*loaded, values);
    return loaded->serialize();
}

}  // namespace

// On the office road, bookmark names and form slots are read once. Then each value is checked
// against both with the same matching rules that filling uses.
FillReport fillReport(const Document& doc, const std::vector<FieldValue>& values) {
    if (auto* n = dynamic_cast<native::NativeDocument*>(doc.impl())) return nativeReport(*n, values);
    FillReport r;
    std::vector<std::string> names;
    Bookmarks marks = doc.bookmarks();
    for (int i = 1; i <= marks.count(); ++i) names.push_back(marks.item(i).name());
    const std::vector<detail::FormSlot> forms = doc.impl()->forms();
    addUnplaced(r, values, [&](const std::string& f) {
        for (const auto& b : names)
            if (BookmarkMatchesField(b, f)) return true;
        for (const auto& form : forms)
            if (formDesignates(form, f)) return true;
        return false;
    });
    r.problems = doc.impl()->fillProblems();
    return r;
}

// Unplaced field names come first, after a fixed heading, and each problem follows, separated by
// "; ". An empty report gives an empty string.
std::string FillReport::text() const {
    std::string out;
    if (!unplaced.empty()) {
        out = LangStr("Значениям этих полей нет места в шаблоне: ", "Бұл аялардың мәндеріне шаблонда орын жоқ: ");
        for (size_t i = 0; i < unplaced.size(); ++i) out += (i ? ", " : "") + unplaced[i];
    }
    for (const auto& p : problems) out += (out.empty() ? "" : "; ") + p;
    return out;
}

void setFillReportListener(std::function<void(const FillReport&)> listener) { reportListener() = std::move(listener); }

// Returns the filled document open in app. With the "office" backend, a native fill is tried first
// and the filled bytes are opened as one file. Otherwise the template is opened and filled
// bookmark by bookmark through the API. report, when given, is filled on either road.
Document FillDocument(OfficeApp& app, const std::string& tempFolder, std::string_view docName,
                      std::string_view templateBytes, const std::vector<FieldValue>& values, FillReport* report,
                      ValueWords* words) {
    if (app.backendName() == "office") {
        // One call over the bridge instead of several per bookmark.
        native::Format format;
        std::string filled = filledNatively(templateBytes, values, format, report, words);
        if (!filled.empty()) {
            // The office shows an untitled copy; the file's name is never seen,
            // but it must not be one the user still has open.
            const std::string ext = native::formatExtension(format);
            std::string path = safeTempPath(tempFolder, docName, ext);
            // While the name is taken, "Letter (2)", "Letter (3)" and so on are tried, up to k =
            // 9999.
            for (int k = 2; std::filesystem::exists(path) && k < 10000; ++k)
                path = safeTempPath(tempFolder, std::string(docName) + " (" + std::to_string(k) + ")", ext);
            TempFile file(path);
            native::writeFileBytes(file.path(), filled);
            return app.documents().add(file.path(), false);
        }
    }
    // This covers other backends and templates the native engine cannot read. The raw template is
    // opened and filled through the API, and the report is read back from the document.
    TempFile file(writeTemplate(tempFolder, docName, templateBytes));
    Document doc = app.documents().add(file.path(), false);
    fillValues(doc, values, words);
    if (report) *report = fillReport(doc, values);
    return doc;
}

// Fills the template, shows the office window and delivers a non-empty report to the listener when
// one is set, or to standard error otherwise. The temporary folder is checked before the office
// starts.
void FillTemplate(OfficeSlots& slots, const std::string& tempFolder, std::string_view docName,
                  std::string_view templateBytes, const std::vector<FieldValue>& values, ValueWords* words) {
    ensureTempFolder(tempFolder);
    slots.FWord = CreateWordApp();
    FillReport report;
    FillDocument(*slots.FWord, tempFolder, docName, templateBytes, values, &report, words);
    slots.FWord->setVisible(true);
    if (!report.empty()) {
        if (reportListener()) reportListener()(report);
        else std::fprintf(stderr, "vornexdoc: %s\n", report.text().c_str());
    }
}

// Fills natively, converts the document's text with convert and opens the converted copy. Any
// template the native engine cannot fill throws, since there is no office road for this
// conversion.
void FillTemplateConverted(OfficeSlots& slots, const std::string& tempFolder, std::string_view docName,
                           std::string_view templateBytes, const std::vector<FieldValue>& values,
                           const native::TextConverter& convert, ValueWords* words) {
    ensureTempFolder(tempFolder);
    native::Format format;
    std::string filled = filledNatively(templateBytes, values, format, nullptr, words);
    if (filled.empty())
        throw Error(LangStr("В другом алфавите можно показать только документ из шаблона .docx, .odt или .rtf",
                            "Басқа әліпбимен тек .docx, .odt не .rtf үлгісінен жасалған құжатты көрсетуге болады"));
    const std::string converted = native::convertDocumentText(std::move(filled), convert);
    slots.FWord = CreateWordApp();
    const std::string ext = native::formatExtension(format);
    std::string path = safeTempPath(tempFolder, docName, ext);
    for (int k = 2; std::filesystem::exists(path) && k < 10000; ++k)
        path = safeTempPath(tempFolder, std::string(docName) + " (" + std::to_string(k) + ")", ext);
    TempFile file(path);
    native::writeFileBytes(file.path(), converted);
    slots.FWord->documents().add(file.path(), false);
    slots.FWord->setVisible(true);
}

// Opens the template unfilled and makes the office visible. The bytes are written to a temporary
// ".dot" first.
void PreviewTemplate(OfficeSlots& slots, const std::string& tempFolder, std::string_view docName,
                     std::string_view templateBytes) {
    TempFile file(writeTemplate(tempFolder, docName, templateBytes));
    OpenTemplate(slots, file.path());
    slots.FWord->documents().add(file.path(), false);
    slots.FWord->setVisible(true);
}

namespace {
// The same three formats that filledNatively accepts.
bool nativeReadable(const std::string& bytes) {
    auto f = native::detectFormat(bytes);
    return f == native::Format::Docx || f == native::Format::Odt || f == native::Format::Rtf;
}
}  // namespace

// Readable formats are loaded natively without starting the office. Anything else is opened in the
// office, and the office is closed and quit before the text is returned.
std::string LoadDocText(OfficeSlots& slots, const std::string& path) {
    CheckTemplateFile(path);
    std::string bytes = native::readFileBytes(path);
    if (nativeReadable(bytes)) return native::loadDocument(std::move(bytes))->text();
    OpenTemplate(slots, path);
    Document doc = slots.FWord->documents().add(path, false);
    std::string text = doc.range().text();
    doc.close();
    slots.FWord->quit();
    return text;
}

// Lists the template's places as name and text pairs. Native formats list every place from
// allPlaces. .doc files go through the office. Any other format throws.
std::vector<BookmarkInfo> ReadBookmarks(const std::string& path) {
    CheckTemplateFile(path);
    std::string bytes = native::readFileBytes(path);
    std::vector<BookmarkInfo> out;
    if (nativeReadable(bytes)) {
        auto doc = native::loadDocument(std::move(bytes));
        for (auto& p : doc->allPlaces()) out.push_back({std::move(p.name), std::move(p.text)});
        return out;
    }
    // The office would read anything else as plain text: no bookmarks, no complaint.
    if (native::detectFormat(bytes) != native::Format::Doc)
        throw Error(LangStr("Файл не является документом Word, RTF или OpenDocument",
                            "Файл Word, RTF немесе OpenDocument құжаты емес"));
    auto app = CreateWordApp();
    Document doc = app->documents().add(path, false);
    // As the native engine lists them: a form field in its own bookmark as
    // that bookmark, with the field's text; other named ones after the bookmarks.
    const std::vector<detail::FormSlot> forms = doc.impl()->forms();
    Bookmarks marks = doc.bookmarks();
    // A bookmark owned by a form shows the form's own value (see formPlaceText). The first form
    // claiming the bookmark wins.
    for (int i = 1; i <= marks.count(); ++i) {
        const std::string name = marks.item(i).name();
        const detail::FormSlot* own = nullptr;
        for (const auto& f : forms)
            if (!own && f.ownBookmark == name) own = &f;
        out.push_back({name, own ? formPlaceText(*own) : marks.item(i).range().text()});
    }
    // Forms without their own bookmark are appended after the bookmarks, under their name or,
    // failing that, their title. Forms with neither are left out.
    for (const auto& f : forms)
        if (f.ownBookmark.empty() && !(f.name.empty() && f.title.empty()))
            out.push_back({f.name.empty() ? f.title : f.name, formPlaceText(f)});
    doc.close();
    app->quit();
    return out;
}

namespace {
// One line of at most max characters; control characters become blanks.
std::string exampleText(std::string_view text, size_t max) {
    std::string clean = sanitizeUtf8(text), out;
    size_t chars = 0;
    for (size_t i = 0; i < clean.size() && chars < max;) {
        const auto c = static_cast<unsigned char>(clean[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        len = std::min(len, clean.size() - i);
        if (c < 0x20 || c == 0x7F) out += ' ';
        else if (c == 0xC2 && len == 2 && static_cast<unsigned char>(clean[i + 1]) < 0xA0) out += ' ';  // C1
        else out.append(clean, i, len);
        i += len;
        ++chars;
    }
    return out;
}
}  // namespace

// Each field name appears once, in the order of its first bookmark; "Sum_WORDS" followed by "SUM"
// gives one field "Sum" with the first bookmark's text as its example. Names starting with '_' are
// skipped.
std::vector<DetectedField> DetectFields(const std::vector<BookmarkInfo>& marks) {
    std::vector<DetectedField> out;
    for (const auto& m : marks) {
        const std::string_view name = bookmarkFieldName(m.name);
        if (name.empty()) continue;
        bool known = false;
        for (const auto& f : out) known = known || BookmarkMatchesField(name, f.name);
        if (!known) out.push_back({std::string(name), exampleText(m.text, kExampleChars)});
    }
    return out;
}

// Reads the places with ReadBookmarks, so the same format rules and errors apply.
std::vector<DetectedField> DetectFields(const std::string& path) { return DetectFields(ReadBookmarks(path)); }

}  // namespace vx::docgen
