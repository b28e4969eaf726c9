#include "docgen/batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include "core/lang.h"
#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/uno/uno_office.h"

namespace vx::docgen {

namespace {

// Russian unless Kazakh is chosen: the command-line tool never sets a language.
std::string said(const std::string& rus, const std::string& kaz) { return CurrentLang == 2 ? kaz : rus; }

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Calls onText for literal text and onName for each "{name}".
template <class Text, class Name>
void walkPattern(std::string_view pattern, Text onText, Name onName) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            onText(std::string_view(&pattern[i], 1));
            ++i;
        } else if (c == '{') {
            size_t end = pattern.find('}', i + 1);
            if (end == std::string_view::npos)
                throw Error(said("В шаблоне имени не закрыта скобка «{».", "Атау үлгісінде «{» жақшасы жабылмаған."));
            onName(pattern.substr(i + 1, end - i - 1));
            i = end;
        } else {
            onText(pattern.substr(i, 1));
        }
    }
}

int columnOf(const std::vector<std::string>& header, std::string_view name) {
    for (size_t k = 0; k < header.size(); ++k)
        if (header[k] == name) return static_cast<int>(k);
    if (name == "#") return -1;
    throw Error(said("В шаблоне имени столбец «" + std::string(name) + "», которого нет в таблице.",
                     "Атау үлгісінде кестеде жоқ «" + std::string(name) + "» бағаны бар."));
}

void closeQuietly(const Document& doc) {
    try {
        doc.close();
    } catch (const std::exception& e) {
        // The row's own error is what the user must see; this one goes to the console.
        std::fprintf(stderr, "vornexdoc: %s\n", e.what());
    }
}

}  // namespace

void checkBatchPattern(std::string_view pattern, const std::vector<std::string>& header) {
    walkPattern(pattern, [](std::string_view) {}, [&](std::string_view name) { columnOf(header, name); });
}

std::string expandPattern(std::string_view pattern, const std::vector<std::string>& header,
                          const std::vector<std::string>& values, int rowNumber) {
    std::string out;
    walkPattern(
        pattern, [&](std::string_view text) { out += text; },
        [&](std::string_view name) {
            int k = columnOf(header, name);
            if (k < 0) out += std::to_string(rowNumber);
            else if (static_cast<size_t>(k) < values.size()) out += values[static_cast<size_t>(k)];
        });
    return out;
}

std::string batchName(std::string_view pattern, const std::vector<std::string>& header,
                      const std::vector<std::string>& values, int rowNumber) {
    return safeFileName(expandPattern(pattern, header, values, rowNumber));
}

std::vector<std::filesystem::path> reserveFiles(const std::filesystem::path& folder, const std::string& stem,
                                                const std::vector<std::string>& extensions) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw Error(said("Папка не существует: ", "Қалта жоқ: ") + folder.string());
    const std::string base = safeFileName(stem);
    for (int n = 1; n < 100000; ++n) {
        std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        std::vector<std::filesystem::path> made;
        bool taken = false;
        for (const auto& ext : extensions) {
            std::filesystem::path p = folder / (name + ext);
            int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                int err = errno;
                for (const auto& m : made) std::filesystem::remove(m, ec);
                if (err == EEXIST) {
                    taken = true;
                    break;
                }
                throw Error(said("Не удалось создать файл ", "Файлды жасау мүмкін болмады: ") + p.string() + ": " +
                            std::strerror(err));
            }
            ::close(fd);
            made.push_back(p);
        }
        if (!taken) return made;
    }
    throw Error(said("Слишком много файлов с именем ", "Атауы бірдей файлдар тым көп: ") + base);
}

ColumnMatch matchColumns(const std::vector<std::string>& columns, const std::vector<BookmarkInfo>& bookmarks) {
    ColumnMatch m;
    for (const auto& c : columns) {
        bool used = false;
        for (const auto& b : bookmarks) used = used || BookmarkMatchesField(b.name, c);
        if (!used) m.unmatchedColumns.push_back(c);
    }
    std::set<std::string> seen;
    for (const auto& b : bookmarks) {
        std::string field(bookmarkFieldName(b.name));
        if (field.empty()) continue;
        bool filled = false;
        for (const auto& c : columns) filled = filled || BookmarkMatchesField(b.name, c);
        if (!filled && seen.insert(lower(field)).second) m.unfilledFields.push_back(field);
    }
    return m;
}

BatchFiller::BatchFiller(std::string templatePath, inwords::Lang lang) : template_(std::move(templatePath)) {
    words_.lang = lang;
    CheckTemplateFile(template_);
    std::string bytes = native::readFileBytes(template_);
    native::Format f = native::detectFormat(bytes);
    ext_ = native::formatExtension(f);
    officeFills_ = effectiveEngine() == Engine::Office;
    if (!officeFills_ && f != native::Format::Doc) templateBytes_ = std::move(bytes);
    if (ext_.empty()) {
        if (!officeFills_)
            throw Error(said("Формат шаблона не распознан; нужен LibreOffice.",
                             "Үлгінің пішімі танылмады; LibreOffice керек."));
        ext_ = ".docx";
    }
    app_ = CreateOfficeApp("Word.Application");
    if (!app_) throw Error(kNoWordMessage);
}

BatchFiller::~BatchFiller() {
    for (auto* app : {&app_, &pdf_}) {
        if (!*app) continue;
        try {
            (*app)->quit();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vornexdoc: %s\n", e.what());
        }
    }
}

std::shared_ptr<OfficeApp> BatchFiller::pdfOffice() {
    if (officeFills_) return app_;
    if (!pdf_) {
        if (!uno::available())
            throw Error(said("PDF создаётся через LibreOffice, а он не установлен.",
                             "PDF LibreOffice арқылы жасалады, ал ол орнатылмаған."));
        pdf_ = std::make_shared<OfficeApp>("Word.Application", uno::createApp(uno::Kind::Text));
    }
    return pdf_;
}

Document BatchFiller::filled(const std::vector<FieldValue>& values) {
    if (!templateBytes_.empty()) {
        // The native engine: the template is read once, and each row fills every
        // field in one pass over its bookmarks.
        std::shared_ptr<native::NativeDocument> d = native::loadDocument(templateBytes_);
        for (const auto& v : values) d->fillField(v.name, v.value.value_or(std::string()), &words_);
        return Document(d);
    }
    Document doc = app_->documents().add(template_, false);
    try {
        for (const auto& v : values) FillBookmarks(doc, v.name, v.value.value_or(std::string()), &words_);
    } catch (...) {
        closeQuietly(doc);
        throw;
    }
    return doc;
}

void BatchFiller::fill(const std::vector<FieldValue>& values, const std::vector<std::filesystem::path>& outputs) {
    words_.unreadable.clear();
    Document doc = filled(values);
    std::filesystem::path tempCopy;
    try {
        std::filesystem::path written;  // a word-processor file of this fill, for the conversion
        for (const auto& out : outputs)
            if (lower(out.extension().string()) != ".pdf") {
                doc.saveAs(out);
                written = out;
            }
        for (const auto& out : outputs) {
            if (lower(out.extension().string()) != ".pdf") continue;
            if (officeFills_) {
                doc.saveAs(out);
                continue;
            }
            if (written.empty()) {
                tempCopy = reserveFiles(std::filesystem::temp_directory_path(),
                                        "vornexdoc-" + std::to_string(::getpid()), {ext_})
                               .front();
                doc.saveAs(tempCopy);
                written = tempCopy;
            }
            Document copy = pdfOffice()->documents().add(written.string(), false);
            try {
                copy.saveAs(out);
            } catch (...) {
                closeQuietly(copy);
                throw;
            }
            copy.close();
        }
    } catch (...) {
        closeQuietly(doc);
        std::error_code ec;
        if (!tempCopy.empty()) std::filesystem::remove(tempCopy, ec);
        throw;
    }
    doc.close();
    std::error_code ec;
    if (!tempCopy.empty()) std::filesystem::remove(tempCopy, ec);
}

void exportPdf(const std::filesystem::path& source, const std::filesystem::path& pdf) {
    CheckTemplateFile(source.string());
    if (!uno::available())
        throw Error(said("PDF создаётся через LibreOffice, а он не установлен.",
                         "PDF LibreOffice арқылы жасалады, ал ол орнатылмаған."));
    OfficeApp office("Word.Application", uno::createApp(uno::Kind::Text));
    Document doc = office.documents().add(source.string(), false);
    try {
        doc.saveAs(pdf);
    } catch (...) {
        closeQuietly(doc);
        throw;
    }
    doc.close();
    office.quit();
}

}  // namespace vx::docgen
