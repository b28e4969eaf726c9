#include "docgen/native/native.h"

#include <fstream>
#include <vector>

#include "core/uiservice.h"
#include "docgen/error.h"
#include "docgen/fill.h"

namespace vx::docgen::native {

namespace {
constexpr size_t kMaxTemplateBytes = 64u << 20;
}

Format detectFormat(std::string_view b) {
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Format::Doc;
    if (b.size() >= 5 && b.substr(0, 5) == "{\\rtf") return Format::Rtf;
    if (b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
        // ODF puts an uncompressed "mimetype" entry first; OOXML names word/ parts.
        if (b.size() > 38 && b.substr(30, 8) == "mimetype") {
            if (b.find("application/vnd.oasis.opendocument.text", 38) < 200) return Format::Odt;
            return Format::Unknown;
        }
        if (b.find("word/") != std::string_view::npos) return Format::Docx;
        return Format::Unknown;
    }
    return Format::Unknown;
}

std::string formatExtension(Format f) {
    switch (f) {
    case Format::Docx: return ".docx";
    case Format::Odt: return ".odt";
    case Format::Rtf: return ".rtf";
    case Format::Doc: return ".doc";
    case Format::Unknown: break;
    }
    return {};
}

std::unique_ptr<NativeDocument> loadDocument(std::string bytes) {
    if (bytes.empty()) throw Error("Файл шаблона пуст");
    switch (detectFormat(bytes)) {
    case Format::Docx: return loadDocx(bytes);
    case Format::Odt: return loadOdt(bytes);
    case Format::Rtf: return loadRtf(bytes);
    case Format::Doc: throw Error("Шаблоны в формате Word 97-2003 (.doc) открываются только через LibreOffice");
    case Format::Unknown: break;
    }
    throw Error("Неизвестный формат файла шаблона");
}

std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("Не удалось открыть файл " + path.string());
    in.seekg(0, std::ios::end);
    auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 0) throw Error("Не удалось прочитать файл " + path.string());
    if (static_cast<size_t>(size) > kMaxTemplateBytes) throw Error("Файл шаблона слишком велик: " + path.string());
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    if (!in) throw Error("Не удалось прочитать файл " + path.string());
    return bytes;
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path tmp = path;
    tmp += ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw Error("Не удалось записать файл " + path.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw Error("Не удалось записать файл " + path.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw Error("Не удалось записать файл " + path.string());
    }
}

void NativeDocument::checkOpen() const {
    if (closed_) throw Error("Документ закрыт");
}

void NativeDocument::checkIndex(int index, int count) const {
    checkOpen();
    if (index < 1 || index > count) throw Error("Закладка с номером " + std::to_string(index) + " не существует");
}

void NativeDocument::saveAs(const std::filesystem::path& path) {
    checkOpen();
    std::string ext = path.extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string own = formatExtension(format());
    bool same = ext == own || (format() == Format::Docx && (ext == ".dotx" || ext == ".docm")) ||
                (format() == Format::Odt && ext == ".ott");
    if (!same)
        throw Error("Без LibreOffice документ " + own + " можно сохранить только в формате " + own);
    writeFileBytes(path, serialize());
}

void NativeDocument::setShowFolder(std::filesystem::path folder, std::string stem) {
    showFolder_ = std::move(folder);
    showStem_ = std::move(stem);
}

void NativeDocument::show() {
    checkOpen();
    // The user gets a file of their own in the temporary folder; a second
    // generation must not overwrite one they still have open.
    std::filesystem::path folder = showFolder_.empty() ? std::filesystem::temp_directory_path() : showFolder_;
    std::string ext = formatExtension(format());
    std::filesystem::path target = safeTempPath(folder.string(), showStem_.empty() ? "document" : showStem_, ext);
    for (int k = 2; std::filesystem::exists(target) && k < 10000; ++k)
        target = safeTempPath(folder.string(), showStem_ + " (" + std::to_string(k) + ")", ext);
    writeFileBytes(target, serialize());
    if (!ui().shellOpen(target.string())) throw Error("Не удалось открыть документ " + target.string());
}

namespace {

class NativeApp : public detail::AppImpl {
public:
    std::shared_ptr<detail::DocumentImpl> addDocument(const std::filesystem::path& templatePath) override {
        auto doc = std::shared_ptr<NativeDocument>(loadDocument(readFileBytes(templatePath)));
        std::filesystem::path folder = templatePath.parent_path();
        doc->setShowFolder(folder.empty() ? std::filesystem::current_path() : folder, templatePath.stem().string());
        docs_.push_back(doc);
        if (visible_) doc->show();
        return doc;
    }
    void addWorkbook(const std::filesystem::path&) override {
        throw Error("Таблицы открываются только через LibreOffice");
    }
    void setVisible(bool v) override {
        if (v && !visible_) {
            for (auto& d : docs_)
                if (!d->closed()) d->show();
        }
        visible_ = v;
    }
    bool visible() const override { return visible_; }
    void quit() override {
        for (auto& d : docs_) d->close();
        docs_.clear();
    }
    std::string backendName() const override { return "native"; }

private:
    std::vector<std::shared_ptr<NativeDocument>> docs_;
    bool visible_ = false;
};

}  // namespace

std::unique_ptr<detail::AppImpl> createNativeApp() { return std::make_unique<NativeApp>(); }

}  // namespace vx::docgen::native
