/*
 * Loads template bytes, recognizes their format by content and passes them to that format's
 * loader, which yields a NativeDocument whose bookmarks and form fields get filled and which is
 * written back in the same format through a temporary file and a rename. Helpers vet a file before
 * the office opens it: its size, an empty file, zip limits and Word password protection, the last
 * found by walking a compound file's directory. NativeApp keeps each document it loads, shows the
 * open ones when it becomes visible, and closes them all on quit. Failures are reported by
 * throwing Error.
 */
#include "docgen/native/native.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/lang.h"
#include "core/uiservice.h"
#include "docgen/error.h"
#include "docgen/fill.h"
#include "docgen/native/zipio.h"
#include "docgen/text.h"

namespace vx::docgen::native {

namespace {
// 64 MiB (64 << 20 bytes); readFileBytes refuses anything larger before it allocates a buffer for
// it.
constexpr size_t kMaxTemplateBytes = 64u << 20;

// Read without changing it: umask() would briefly affect the office bridge's threads.
mode_t processUmask() {
    // The mask is an octal field, e.g. "Umask:\t0002", which stoul with base 8 parses to 2 after
    // skipping the tab; if no such line is found, 022 is assumed.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}
}  // namespace

Format detectFormat(std::string_view b) {
    // Only the leading eight-byte signature is checked, so an encrypted .docx stored this way is
    // Doc here too; passwordProtected tells the two apart.
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return Format::Doc;
    if (b.size() >= 5 && b.substr(0, 5) == "{\\rtf") return Format::Rtf;
    if (b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
        // ODF puts an uncompressed "mimetype" entry first; OOXML names word/ parts.
        if (b.size() > 38 && b.substr(30, 8) == "mimetype") {
            // find returns npos when the type is absent, which fails the < 200 test;
            // "application/vnd.oasis.opendocument.text-template" also contains the searched text,
            // so an .ott is detected as Odt.
            if (b.find("application/vnd.oasis.opendocument.text", 38) < 200) return Format::Odt;
            return Format::Unknown;
        }
        // Any "word/" anywhere in the bytes, e.g. in a later entry's name, makes a zip count as
        // Docx.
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
    // Empty input is rejected before detection, so it is not reported as an unknown format.
    if (bytes.empty()) throw Error("Файл шаблона пуст");
    switch (detectFormat(bytes)) {
    case Format::Docx: return loadDocx(bytes);
    case Format::Odt: return loadOdt(bytes);
    // Only the RTF loader takes over the buffer; the zip formats receive a view of it.
    case Format::Rtf: return loadRtf(std::move(bytes));
    case Format::Doc: throw Error("Шаблоны в формате Word 97-2003 (.doc) открываются только через LibreOffice");
    case Format::Unknown: break;
    }
    throw Error("Неизвестный формат файла шаблона");
}

std::string readFileBytes(const std::filesystem::path& path) {
    // Templates and attachments alike are read here: said in the user's language.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(LangStr("Не удалось открыть файл ", "Файлды ашу мүмкін болмады: ") + path.string());
    // The size comes from seeking to the end; tellg gives -1 on failure, caught next, and the
    // limit is checked before allocating. The later read must then fill exactly that many bytes,
    // or the stream's failure state raises Error.
    in.seekg(0, std::ios::end);
    auto size = static_cast<std::streamoff>(in.tellg());
    if (size < 0) throw Error(LangStr("Не удалось прочитать файл ", "Файлды оқу мүмкін болмады: ") + path.string());
    if (static_cast<size_t>(size) > kMaxTemplateBytes)
        throw Error(LangStr("Файл слишком велик: ", "Файл тым үлкен: ") + path.string());
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    if (!in) throw Error(LangStr("Не удалось прочитать файл ", "Файлды оқу мүмкін болмады: ") + path.string());
    return bytes;
}

namespace {
uint32_t le32(std::string_view b, size_t at) {
    // Reading past the end gives 0xFFFFFFFF, which callers comparing against 0xFFFFFFFA treat as
    // the end of a chain.
    if (at + 4 > b.size()) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
uint16_t le16(std::string_view b, size_t at) {
    // Reading past the end gives 0, which matches neither accepted shift nor the expected name
    // length.
    if (at + 2 > b.size()) return 0;
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Word 97's header (FIB) of a compound file's "WordDocument" stream: where it
// starts in the file, or npos. Only what a template needs is read: the first
// 109 sectors of the allocation table (files up to about 7 MB).
size_t wordHeaderOffset(std::string_view b) {
    // The value is the power of two of the sector size: 9 gives 512-byte sectors, 12 gives 4096;
    // any other value gives npos.
    const uint16_t shift = le16(b, 0x1E);
    if (shift != 9 && shift != 12) return std::string_view::npos;
    const size_t sector = size_t{1} << shift;
    const uint32_t fatSectors = std::min<uint32_t>(le32(b, 0x2C), 109);
    // Follows a sector chain through the allocation table, whose sectors are listed from offset
    // 0x4C and hold sector/4 entries each. With 512-byte sectors, s = 130 lies in table sector 1
    // (130 / 128) at slot 2 (130 % 128). Sector n starts at byte (n + 1) * sector because the
    // first sector-sized block holds the header; a table index beyond fatSectors ends the chain.
    auto next = [&](uint32_t s) -> uint32_t {
        const size_t perSector = sector / 4;
        if (s / perSector >= fatSectors) return 0xFFFFFFFEu;
        const uint32_t fat = le32(b, 0x4C + 4 * (s / perSector));
        return le32(b, (static_cast<size_t>(fat) + 1) * sector + (s % perSector) * 4);
    };
    static const std::u16string wanted = u"WordDocument";
    // The directory chain starts at the sector stored at 0x30; guard stops after 4096 sectors, so
    // a cyclic chain cannot loop forever.
    uint32_t dir = le32(b, 0x30);
    for (int guard = 0; dir < 0xFFFFFFFAu && guard < 4096; ++guard, dir = next(dir)) {
        const size_t base = (static_cast<size_t>(dir) + 1) * sector;
        // Directory entries are 128 bytes each and are read only while wholly inside both the
        // sector and the file.
        for (size_t e = base; e + 128 <= std::min(base + sector, b.size()); e += 128) {
            const uint16_t len = le16(b, e + 0x40);
            // The stored length is in bytes and includes a two-byte terminator: the 12 characters
            // of "WordDocument" give 26.
            if (len != (wanted.size() + 1) * 2) continue;
            bool same = true;
            for (size_t i = 0; i < wanted.size() && same; ++i) same = le16(b, e + 2 * i) == wanted[i];
            if (!same) continue;
            const uint32_t start = le32(b, e + 0x74);
            // A stream with no valid start sector, or shorter than 4096 bytes, gives npos.
            if (start >= 0xFFFFFFFAu || le32(b, e + 0x78) < 4096) return std::string_view::npos;
            return (static_cast<size_t>(start) + 1) * sector;
        }
    }
    return std::string_view::npos;
}
}  // namespace

bool passwordProtected(std::string_view bytes) {
    if (detectFormat(bytes) != Format::Doc) return false;
    // Word keeps a password-protected .docx inside a compound file too: its
    // stream "EncryptedPackage" tells it from a .doc.
    static const std::string package = [] {
        std::string n;
        // A zero byte after each character gives the UTF-16LE form in which the directory stores
        // names, so a plain byte search finds the stream's name.
        for (char c : std::string("EncryptedPackage")) n += c, n += '\0';
        return n;
    }();
    if (bytes.find(package) != std::string_view::npos) return true;
    // A .doc: its header says it is encrypted (fEncrypted) or obfuscated (fObfuscation).
    const size_t fib = wordHeaderOffset(bytes);
    if (fib == std::string_view::npos || le16(bytes, fib) != 0xA5EC) return false;
    return (le16(bytes, fib + 0x0A) & 0x8100) != 0;
}

void checkBeforeOffice(const std::filesystem::path& path) {
    std::string bytes = readFileBytes(path);
    if (bytes.empty()) throw Error("Файл шаблона пуст");
    // Zip limits are checked only for files beginning with "PK"; other formats skip straight to
    // the password test.
    if (bytes.compare(0, 2, "PK") == 0) ZipArchive::check(bytes);
    // The office would stop at its password prompt, or fail with no reason given.
    if (passwordProtected(bytes)) {
        const std::string name = path.filename().string();
        throw Error(LangStr("Файл «" + name + "» защищён паролем: шаблон без пароля не открыть",
                            "«" + name + "» файлы құпиясөзбен қорғалған: үлгіні құпиясөзсіз ашу мүмкін емес"));
    }
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    // A fresh file under a unique name beside the target, created exclusively
    // (an existing file or link of that name is never opened), then renamed.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // The temporary name is the target's name with a leading dot and six X's for mkostemp to
    // replace, e.g. "out.docx" becomes ".out.docx.XXXXXX" in the same folder, so the final rename
    // stays within one filesystem.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp rewrites the X's in place, hence a writable, null-terminated copy; O_CLOEXEC keeps
    // the descriptor out of child processes.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throw Error("Не удалось записать файл " + path.string() + ": " + std::strerror(errno));
    std::filesystem::path tmp(name.data());
    // Closes and deletes the temporary file, then throws; it never returns, so the write loop ends
    // at the first error.
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw Error("Не удалось записать файл " + path.string() + ": " + std::strerror(err));
    };
    // mkostemp makes the file private; a document gets the usual rights.
    mode_t mask = processUmask();
    // With umask 022 the file gets 0644; with 002, 0664.
    if (::fchmod(fd, 0666 & ~mask) != 0) fail(errno);
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write is retried; partial writes advance done until all bytes are
            // out.
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // close can report a deferred write error, so its result is checked before the file replaces
    // the target.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Error("Не удалось записать файл " + path.string() + ": " + std::strerror(err));
    }
    // rename replaces an existing target in one step: a reader sees either the old file or the
    // complete new one.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Error("Не удалось записать файл " + path.string() + ": " + std::strerror(err));
    }
}

void NativeDocument::fillField(std::string_view field, std::string_view value, ValueWords* words) {
    ValueWords russian;
    // Without words from the caller, a default ValueWords local to this call is used.
    ValueWords& w = words ? *words : russian;
    const int n = bookmarkCount();
    // Bookmarks are visited from last to first and the count is re-read at each step, so an index
    // past the current count throws instead of reaching bookmarkName.
    for (int k = n; k >= 1; --k) {
        checkIndex(k, bookmarkCount());
        const std::string name = bookmarkName(k);
        if (BookmarkMatchesField(name, field)) setBookmarkText(k, w.text(inwords::kindOfBookmark(name), field, value));
    }
}

std::vector<Place> NativeDocument::allPlaces() {
    std::vector<Place> out;
    // Bookmarks come first in index order, followed by the form places.
    for (int k = 1; k <= bookmarkCount(); ++k) out.push_back({bookmarkName(k), bookmarkText(k)});
    for (auto& p : formPlaces()) out.push_back(std::move(p));
    return out;
}

bool NativeDocument::hasPlaceFor(std::string_view field) {
    for (int k = 1; k <= bookmarkCount(); ++k)
        if (BookmarkMatchesField(bookmarkName(k), field)) return true;
    for (const auto& p : formPlaces())
        if (BookmarkMatchesField(p.name, field)) return true;
    return false;
}

void NativeDocument::checkOpen() const {
    if (closed_) throw Error("Документ закрыт");
}

void NativeDocument::checkIndex(int index, int count) const {
    checkOpen();
    // Indexes are one-based: with three bookmarks, 1 to 3 pass while 0 and 4 throw.
    if (index < 1 || index > count) throw Error("Закладка с номером " + std::to_string(index) + " не существует");
}

void NativeDocument::saveAs(const std::filesystem::path& path) {
    checkOpen();
    std::string ext = path.extension().string();
    // The extension is compared in lower case: "Report.DOCX" gives ".docx", which matches a Docx
    // document.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string own = formatExtension(format());
    // A Docx document may also be saved as .dotx or .docm and an Odt one as .ott; any other
    // extension throws.
    bool same = ext == own || (format() == Format::Docx && (ext == ".dotx" || ext == ".docm")) ||
                (format() == Format::Odt && ext == ".ott");
    if (!same) throw Error("Без LibreOffice документ " + own + " можно сохранить только в формате " + own);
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
    // While a file of that name exists, " (2)", " (3)" and so on are tried, up to " (9999)"; the
    // result is written and handed to the UI service's shellOpen.
    for (int k = 2; std::filesystem::exists(target) && k < 10000; ++k)
        target = safeTempPath(folder.string(), showStem_ + " (" + std::to_string(k) + ")", ext);
    writeFileBytes(target, serialize());
    if (!ui().shellOpen(target.string())) throw Error("Не удалось открыть документ " + target.string());
}

namespace {

class NativeApp : public detail::AppImpl {
public:
    std::shared_ptr<detail::DocumentImpl> addDocument(const std::filesystem::path& templatePath) override {
        // The document is held both by this list and by the caller; its show folder is the
        // template's folder, or the working directory for a bare file name.
        auto doc = std::shared_ptr<NativeDocument>(loadDocument(readFileBytes(templatePath)));
        std::filesystem::path folder = templatePath.parent_path();
        doc->setShowFolder(folder.empty() ? std::filesystem::current_path() : folder, templatePath.stem().string());
        docs_.push_back(doc);
        // In a visible app a new document is shown at once; otherwise it waits for
        // setVisible(true).
        if (visible_) doc->show();
        return doc;
    }
    void addWorkbook(const std::filesystem::path&) override {
        throw Error("Таблицы открываются только через LibreOffice");
    }
    void setVisible(bool v) override {
        // Only the switch from hidden to visible shows documents, each open one once; hiding
        // closes nothing.
        if (v && !visible_) {
            for (auto& d : docs_)
                if (!d->closed()) d->show();
        }
        visible_ = v;
    }
    bool visible() const override { return visible_; }
    void quit() override {
        // Documents are closed before the list drops them, so a caller still holding one gets
        // Error from checkOpen on later use.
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
