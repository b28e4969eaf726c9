#include "templates/templatecore.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "core/lang.h"
#include "core/tempfile.h"
#include "core/uiservice.h"
#include "data/dm/templates.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "templates/messages.h"

namespace vx::templates {

namespace fs = std::filesystem;
namespace native = docgen::native;

namespace {

// Start of the UTF-8 character before position `end`.
size_t prevChar(std::string_view s, size_t end) {
    size_t p = end;
    while (p > 0) {
        --p;
        if ((static_cast<unsigned char>(s[p]) & 0xC0) != 0x80) break;
    }
    return p;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool isNativeFormat(native::Format f) {
    return f == native::Format::Docx || f == native::Format::Odt || f == native::Format::Rtf;
}

// A new document from the file through the word processor of the data module.
void officeDocument(data::TDM& dm, const std::string& path, std::optional<docgen::Document>& doc) {
    dm.OpenTemplate(path);
    doc.emplace(dm.office().FWord->documents().add(path, false));
}

}  // namespace

std::string importedTemplateName(std::string_view fileName) {
    size_t end = fileName.size();
    for (int i = 0; i < 4 && end > 0; ++i) end = prevChar(fileName, end);
    std::string out;
    for (char c : fileName.substr(0, end))
        if (c != '.') out += c;
    return out;
}

int importedTemplateLang(std::string_view name) {
    return name.find("KAZ") != std::string_view::npos || name.find("КАЗ") != std::string_view::npos ? 2 : 1;
}

std::string nameUpToBracket(std::string_view fileName) {
    const size_t p = fileName.find(')');
    return std::string(p == std::string_view::npos ? fileName : fileName.substr(0, p + 1));
}

std::string attachmentName(std::string_view fileName) {
    std::string kept = nameUpToBracket(fileName);
    const size_t dot = fileName.rfind('.');
    if (kept.size() == fileName.size() || dot == std::string_view::npos || dot < kept.size()) return kept;
    return kept + std::string(fileName.substr(dot));
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::vector<std::string> importFileList(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (it->is_regular_file(fe)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const char* ext : {".doc", ".docx", ".rtf", ".dot", ".dotx", ".odt", ".ott"}) {
        const std::string e = ext;
        for (const auto& n : names) {
            const std::string low = lowerAscii(n);
            if (low.size() > e.size() && low.compare(low.size() - e.size(), e.size(), e) == 0) out.push_back(n);
        }
    }
    return out;
}

namespace {
// A package whose archive opens and that has its main part: the word
// processor may read what our reader refused in it. Anything less it would
// take for plain text.
bool worthAnOffice(const std::string& bytes, native::Format format) {
    if (format == native::Format::Rtf) return true;
    try {
        const auto zip = native::ZipArchive::read(bytes);
        return zip.has(format == native::Format::Odt ? "content.xml" : "word/document.xml");
    } catch (const vx::Error&) { return false; }
}

// The text through the word processor; throws when it cannot open the file.
std::string officeText(data::TDM& dm, const std::string& path) {
    std::optional<docgen::Document> doc;
    dm.OpenTemplate(path);
    doc.emplace(dm.office().FWord->documents().add(path, false));
    std::string text = doc->range().text();
    doc->close();
    return text;
}
}  // namespace

TemplateFile readTemplateFile(data::TDM& dm, const std::string& path) {
    docgen::CheckTemplateFile(path);
    TemplateFile f;
    f.bytes = native::readFileBytes(path);
    if (f.bytes.empty()) throw docgen::Error(LangStr("Файл пуст", "Файл бос"));
    if (native::passwordProtected(f.bytes))
        throw docgen::Error(LangStr("Файл защищён паролем: шаблон без пароля не открыть",
                                    "Файл құпиясөзбен қорғалған: үлгіні құпиясөзсіз ашу мүмкін емес"));
    const native::Format format = native::detectFormat(f.bytes);
    if (isNativeFormat(format)) {
        // Parsing is also the check that the file is whole.
        try {
            f.text = native::loadDocument(f.bytes)->text();
        } catch (const docgen::Error& refused) {
            // What the native reader refuses the word processor may still read
            // (a part nobody needs is damaged): then it is a template.
            if (docgen::effectiveEngine() != docgen::Engine::Office || !worthAnOffice(f.bytes, format)) throw;
            const std::string why = refused.what();
            try {
                f.text = officeText(dm, path);
            } catch (const vx::Error&) {
                throw docgen::Error(why);  // the reader's reason is the more telling one
            }
        }
        return f;
    }
    // Word 2.0 and Word for DOS files have no compound-file signature of
    // their own; the word processor reads them.
    const bool oldWord =
        f.bytes.size() > 2 && (f.bytes.compare(0, 2, "\xDB\xA5") == 0 || f.bytes.compare(0, 2, "\x31\xBE") == 0);
    if (format != native::Format::Doc && !oldWord)
        throw docgen::Error(LangStr("Файл не является документом Word, RTF или OpenDocument",
                                    "Файл Word, RTF немесе OpenDocument құжаты емес"));
    f.text = officeText(dm, path);
    return f;
}

void readBookmarks(data::TDM& dm, const std::string& tempFolder, const std::string& bytes,
                   const std::string& templateName, std::vector<docgen::BookmarkInfo>& marks) {
    marks.clear();
    if (isNativeFormat(native::detectFormat(bytes))) {
        auto doc = native::loadDocument(bytes);
        for (auto& p : doc->allPlaces()) marks.push_back({std::move(p.name), std::move(p.text)});
        return;
    }
    docgen::ensureTempFolder(tempFolder);
    TempFile copy(workingCopyPath(tempFolder, templateName, bytes));
    native::writeFileBytes(copy.path(), bytes);
    std::optional<docgen::Document> doc;
    officeDocument(dm, copy.path(), doc);
    docgen::Bookmarks all = doc->bookmarks();
    const int n = all.count();
    for (int i = 1; i <= n; ++i) marks.push_back({all.item(i).name(), all.item(i).range().text()});
    doc->close();
}

std::string workingCopyPath(const std::string& tempFolder, const std::string& templateName, const std::string& bytes) {
    std::string ext = native::formatExtension(native::detectFormat(bytes));
    if (ext.empty()) ext = ".doc";
    return docgen::safeTempPath(tempFolder, templateName, ext);
}

namespace {

// Commits the work of a long run every so many items: one commit per item
// costs a disk flush each, and a run cut short keeps what was done.
constexpr int kCommitEvery = 25;

}  // namespace

int importFolder(data::TDM& dm, const std::string& folder, void* owner, const Progress& progress) {
    const std::vector<std::string> names = importFileList(folder);
    if (names.empty()) return 0;
    data::Dataset& rst = *dm.RST_REF_DOC;
    const db::Value type = dm.RST_DOC_TYPE->value("ID");
    db::Transaction& tw = rst.writeTransaction();
    data::TemplateInserter ins(tw);
    int stored = 0, pending = 0;
    std::vector<std::pair<std::string, std::string>> refused;  // file, reason
    try {
        for (size_t i = 0; i < names.size(); ++i) {
            if (progress && !progress(static_cast<int>(i), static_cast<int>(names.size()))) break;
            const std::string path = (fs::path(folder) / names[i]).string();
            const std::string name = importedTemplateName(names[i]);
            try {
                // Read first: a file that is no document leaves no row behind,
                // and a refused row is undone by the engine alone.
                TemplateFile f = readTemplateFile(dm, path);
                ins.insert(type, name, std::move(f.bytes), importedTemplateLang(name), f.text);
                ++stored;
                if (++pending == kCommitEvery) {
                    tw.commit();
                    pending = 0;
                }
            } catch (const vx::Error& e) { refused.push_back({names[i], e.what()}); }
        }
        if (tw.active()) tw.commit();
    } catch (...) {
        if (tw.active()) tw.commit();  // what came in before stays
        throw;
    }
    if (progress) progress(static_cast<int>(names.size()), static_cast<int>(names.size()));
    if (stored > 0) rst.reopen();
    // One report for the whole folder: what came in, what did not and why.
    std::string text = LangStr("Загружено шаблонов: ", "Жүктелген үлгілер: ") + std::to_string(stored) + ". " +
                       LangStr("Не загружено: ", "Жүктелмегені: ") + std::to_string(refused.size()) + ".";
    for (const auto& [file, why] : refused) text += "\r\n\r\n" + LangStr("Документ: ", "Құжат: ") + file + "\r\n" + why;
    ui().messageBox(text, LangStr("Загрузка из каталога", "Каталогтан жүктеу"),
                    refused.empty() ? MsgIcon::Information : MsgIcon::Warning, MsgButtons::Ok, owner);
    return stored;
}

bool ReadTemplateFields(data::TDM& dm, const std::string& tempFolder, void* owner) {
    data::Dataset& rst = *dm.RST_REF_DOC;
    const db::Value id = rst.value("ID");
    const db::Value lang = rst.value("DOC_LANG");
    std::vector<docgen::BookmarkInfo> marks;
    readBookmarks(dm, tempFolder, db::blobBytes(rst.value("DOC_DATA")), rst.text("DOC_NAME"), marks);
    const std::vector<docgen::DetectedField> fields = docgen::DetectFields(marks);
    if (!fields.empty()) {
        // One transaction for the template: the look-up sees the names
        // registered before it, and a refused registration is undone by the
        // engine alone, the others stay.
        db::Transaction& tw = rst.writeTransaction();
        db::WriteGuard g(tw);
        data::TemplateFieldLinker linker(tw, id, lang);
        // In document order: the procedure numbers new fields as they come,
        // and the grid lists them by that number.
        for (const auto& f : fields) {
            try {
                linker.link(f.name, f.example);
            } catch (const vx::Error& e) {
                ui().messageBox(errorText(e.what()) + "\r\n" + LangStr("Поле:", "Ая:") + f.name, errorCaption(),
                                MsgIcon::Error, MsgButtons::Ok, owner);
            }
        }
        g.commit();
    }
    dm.RST_REF_DOC_FIELD->close();
    dm.RST_REF_DOC_FIELD->open();
    return true;
}

void readAllTemplateFields(data::TDM& dm, const std::string& tempFolder, void* owner, const Progress& progress) {
    data::Dataset& rst = *dm.RST_REF_DOC;
    if (!rst.active() || rst.isEmpty()) return;
    rst.fetchAllRows();
    const int total = rst.rowCount();
    for (int row = 0; row < total; ++row) {
        if (progress && !progress(row, total)) break;
        rst.setCurrentRow(row);
        ReadTemplateFields(dm, tempFolder, owner);
    }
    if (progress) progress(total, total);
    rst.first();
}

}  // namespace vx::templates
