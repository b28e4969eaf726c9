#include "templates/templatecore.h"

#include <algorithm>
#include <optional>
#include <filesystem>
#include <system_error>

#include "core/lang.h"
#include "core/uiservice.h"
#include "docgen/native/native.h"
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

void removeQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(fs::path(path), ec);  // a copy the office still holds stays; the folder is for such files
}

struct RemoveOnExit {
    std::string path;
    ~RemoveOnExit() {
        if (!path.empty()) removeQuietly(path);
    }
};

std::string blobBytes(const db::Value& v) {
    if (auto* b = std::get_if<db::Bytes>(&v)) return b->data;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// A new document from the file through the word processor of the data
// module; nullopt-like false when none could be created (after the message).
bool officeDocument(data::TDM& dm, const std::string& path, std::optional<docgen::Document>& doc) {
    dm.OpenTemplate("Word.Application", path);
    if (!dm.office().FWord) {
        ui().messageBox(docgen::kNoWordMessage, "Сообщение", MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    doc.emplace(dm.office().FWord->documents().add(path, false));
    return true;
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

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

std::string fieldCandidate(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '_') out += c;
    return out;
}

std::vector<std::string> importFileList(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (it->is_regular_file(fe)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const char* ext : {".doc", ".docx", ".rtf"}) {
        const std::string e = ext;
        for (const auto& n : names) {
            const std::string low = lowerAscii(n);
            if (low.size() > e.size() && low.compare(low.size() - e.size(), e.size(), e) == 0) out.push_back(n);
        }
    }
    return out;
}

TemplateFile readTemplateFile(data::TDM& dm, const std::string& path) {
    docgen::CheckTemplateFile(path);
    TemplateFile f;
    f.bytes = native::readFileBytes(path);
    if (f.bytes.empty()) throw docgen::Error(LangStr("Файл пуст", "Файл бос"));
    const native::Format format = native::detectFormat(f.bytes);
    if (isNativeFormat(format)) {
        // Parsing is also the check that the file is whole.
        f.text = native::loadDocument(f.bytes)->text();
        return f;
    }
    if (format != native::Format::Doc)
        throw docgen::Error(LangStr("Файл не является документом Word, RTF или OpenDocument",
                                    "Файл Word, RTF немесе OpenDocument құжаты емес"));
    std::optional<docgen::Document> doc;
    dm.OpenTemplate("Word.Application", path);
    if (!dm.office().FWord) throw docgen::Error(docgen::kNoWordMessage);
    doc.emplace(dm.office().FWord->documents().add(path, false));
    f.text = doc->range().text();
    doc->close();
    return f;
}

bool readBookmarkTexts(data::TDM& dm, const std::string& tempFolder, const std::string& bytes,
                       const std::string& templateName, std::vector<std::string>& texts) {
    texts.clear();
    if (isNativeFormat(native::detectFormat(bytes))) {
        auto doc = native::loadDocument(bytes);
        for (int i = 1; i <= doc->bookmarkCount(); ++i) texts.push_back(doc->bookmarkText(i));
        return true;
    }
    docgen::ensureTempFolder(tempFolder);
    RemoveOnExit copy{workingCopyPath(tempFolder, templateName, bytes)};
    native::writeFileBytes(copy.path, bytes);
    std::optional<docgen::Document> doc;
    if (!officeDocument(dm, copy.path, doc)) return false;
    docgen::Bookmarks marks = doc->bookmarks();
    const int n = marks.count();
    for (int i = 1; i <= n; ++i) texts.push_back(marks.item(i).range().text());
    doc->close();
    return true;
}

std::string workingCopyPath(const std::string& tempFolder, const std::string& templateName, const std::string& bytes) {
    std::string ext = native::formatExtension(native::detectFormat(bytes));
    if (ext.empty()) ext = ".doc";
    return docgen::safeTempPath(tempFolder, templateName, ext);
}

int importFolder(data::TDM& dm, const std::string& folder, void* owner, const Progress& progress) {
    const std::vector<std::string> names = importFileList(folder);
    data::Dataset& rst = *dm.RST_REF_DOC;
    const db::Value type = dm.RST_DOC_TYPE->value("ID");
    int stored = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (progress && !progress(static_cast<int>(i), static_cast<int>(names.size()))) break;
        const std::string path = (fs::path(folder) / names[i]).string();
        const std::string name = importedTemplateName(names[i]);
        try {
            // Read first: a file that is no document leaves no row behind.
            TemplateFile f = readTemplateFile(dm, path);
            rst.append();
            rst.setValue("DOC_DATA", db::Bytes{std::move(f.bytes)});
            rst.setValue("DOC_TEXT", f.text);
            rst.setValue("ID_DOC_TYPE", type);
            rst.setValue("DOC_NAME", name.empty() ? db::Value{} : db::Value{name});
            rst.setValue("DOC_LANG", std::int64_t{importedTemplateLang(name)});
            rst.setValue("R_NAME", std::int64_t{0});
            rst.post();
            ++stored;
        } catch (const std::exception& e) {
            if (rst.state() == data::DataState::Insert) rst.cancel();
            ui().messageBox(errorText(e.what()) + "\r\n" + LangStr("Доукмент:", "Құжат:") + name, errorCaption(),
                            MsgIcon::Error, MsgButtons::Ok, owner);
        }
    }
    if (progress) progress(static_cast<int>(names.size()), static_cast<int>(names.size()));
    return stored;
}

bool ReadTemplateFields(data::TDM& dm, const std::string& tempFolder, void* owner) {
    data::Dataset& rst = *dm.RST_REF_DOC;
    const db::Value id = rst.value("ID");
    const db::Value lang = rst.value("DOC_LANG");
    std::vector<std::string> texts;
    if (!readBookmarkTexts(dm, tempFolder, blobBytes(rst.value("DOC_DATA")), rst.text("DOC_NAME"), texts)) return false;
    for (size_t i = texts.size(); i-- > 0;) {
        const std::string candidate = fieldCandidate(texts[i]);
        try {
            dm.qQueryRead.setSql(
                "SELECT REF_FIELD.FIELD_NAME, REF_FIELD.ID, REF_FIELD.FIELD_LANG FROM REF_FIELD WHERE ((REF_FIELD.FIELD_NAME "
                "= :FLDS) AND (REF_FIELD.FIELD_LANG IN (0, :LNG)) AND ( REF_FIELD.ID IN (SELECT VIEW_REF_DOC_FIELD.ID_FIELD "
                "FROM VIEW_REF_DOC_FIELD WHERE VIEW_REF_DOC_FIELD.ID_DOC = :IDDC)))");
            dm.qQueryRead.setParam("FLDS", candidate);
            dm.qQueryRead.setParam("LNG", lang);
            dm.qQueryRead.setParam("IDDC", id);
            dm.qQueryRead.exec();
            const bool present = !dm.qQueryRead.eof();
            dm.qQueryRead.close();
            if (present) continue;
            dm.qQueryWrite.setSql("EXECUTE PROCEDURE SP_INSRT_FLD_NAME(:LNG, :ID_DOC, :FIELD_NAME)");
            dm.qQueryWrite.setParam("LNG", lang);
            dm.qQueryWrite.setParam("ID_DOC", id);
            dm.qQueryWrite.setParam("FIELD_NAME", candidate);
            dm.qQueryWrite.exec();  // commits, or rolls back and raises
        } catch (const std::exception& e) {
            dm.qQueryRead.close();
            ui().messageBox(errorText(e.what()) + "\r\n" + LangStr("Поле:", "Ая:") + candidate, errorCaption(),
                            MsgIcon::Error, MsgButtons::Ok, owner);
        }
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
