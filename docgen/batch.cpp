/*
 * Turns a table into many filled documents. BatchRun walks the rows in order. Each row's name
 * comes from the pattern through walkPattern and columnOf, and its values go to the row hook.
 * After writeFiles, BatchFiller fills the template into work files, which BatchOutput checks with
 * incompleteReason and moves to free final names. BatchOutput keeps a private locked work folder,
 * clears folders left by dead runs, and appends a per-key record of written rows that recorded()
 * reads back to resume; recordRows has effect only after writeFiles.
 */
#include "docgen/batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/lang.h"
#include "core/oserror.h"
#include "docgen/error.h"
#include "docgen/native/native.h"
#include "docgen/uno/uno_office.h"

namespace vx::docgen {

namespace {

// Lowers byte by byte with std::tolower, so only single-byte letters the current C locale knows
// are folded; it is used for extensions and for deduplicating field names.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Calls onText for literal text and onName for each "{name}".
template <class Text, class Name>
void walkPattern(std::string_view pattern, Text onText, Name onName) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A doubled brace is one literal brace: "{{x}}" yields the texts "{", "x" and "}". A lone
        // "}" falls to the last branch and is plain text.
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            onText(std::string_view(&pattern[i], 1));
            ++i;
        } else if (c == '{') {
            // The name runs to the first '}' after the brace, so a name cannot contain '}'. "{}"
            // gives an empty name, which only an empty column title matches.
            size_t end = pattern.find('}', i + 1);
            if (end == std::string_view::npos)
                throw Error(
                    LangStr("В шаблоне имени не закрыта скобка «{».", "Атау үлгісінде «{» жақшасы жабылмаған."));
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
    // "#" means the row number only when no column is titled "#", because the header is searched
    // first; -1 is the marker expandPattern turns into rowNumber.
    if (name == "#") return -1;
    throw Error(LangStr("В шаблоне имени столбец «" + std::string(name) + "», которого нет в таблице.",
                        "Атау үлгісінде кестеде жоқ «" + std::string(name) + "» бағаны бар."));
}

}  // namespace

void checkBatchPattern(std::string_view pattern, const std::vector<std::string>& header) {
    // Walks the pattern with no output, so a bad pattern fails once at setup rather than on every
    // row.
    walkPattern(
        pattern, [](std::string_view) {}, [&](std::string_view name) { columnOf(header, name); });
}

std::string expandPattern(std::string_view pattern, const std::vector<std::string>& header,
                          const std::vector<std::string>& values, int rowNumber) {
    // Example: pattern "Act {No} {#}", header {"No"}, values {"7"} and rowNumber 3 give "Act 7 3".
    // A column index beyond a short row's values adds nothing.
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
    // safeFileName applies to the whole expanded name, column values included, not just to the
    // pattern's literal text.
    return safeFileName(expandPattern(pattern, header, values, rowNumber));
}

std::vector<std::filesystem::path> reserveFiles(const std::filesystem::path& folder, const std::string& stem,
                                                const std::vector<std::string>& extensions) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw Error(LangStr("Папка не существует: ", "Қалта жоқ: ") + folder.string());
    const std::string base = safeFileName(stem);
    // Tries "stem", then "stem (2)" and up, until one name is free for every extension at once;
    // after 99999 tries it gives up.
    for (int n = 1; n < 100000; ++n) {
        std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        std::vector<std::filesystem::path> made;
        bool taken = false;
        for (const auto& ext : extensions) {
            std::filesystem::path p = folder / (name + ext);
            // O_EXCL makes creation itself the test for a taken name, with no gap between checking
            // and creating; O_NOFOLLOW refuses a symbolic link at the name.
            int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                // errno is saved before remove can change it. Files already made under this name
                // are removed on EEXIST and on any other error, so a name is taken for all
                // extensions or for none.
                int err = errno;
                for (const auto& m : made) std::filesystem::remove(m, ec);
                if (err == EEXIST) {
                    taken = true;
                    break;
                }
                throw Error(LangStr("Не удалось создать файл ", "Файлды жасау мүмкін болмады: ") + p.string() + ": " +
                            std::strerror(err));
            }
            ::close(fd);
            made.push_back(p);
        }
        if (!taken) return made;
    }
    throw Error(LangStr("Слишком много файлов с именем ", "Атауы бірдей файлдар тым көп: ") + base);
}

// ---------------------------------------------------------------- BatchOutput

namespace {

namespace fs = std::filesystem;

// Work folders are named with this prefix, the process id and mkdtemp's six random characters;
// abandoned() reads the pid back from that name.
constexpr const char* kWorkPrefix = ".vornexdoc-work-";
constexpr const char* kLockName = "lock";
// Lives in the output folder itself, not in the work folder, so it outlives each run.
constexpr const char* kRecordName = ".vornexdoc-rows";
// Below this the disk counts as full when a write failed (the office says no more).
constexpr std::int64_t kFullBelow = 1 << 20;

// The FNV-1a step: each byte is XORed in, then multiplied. Passing h continues one hash over
// several strings.
std::uint64_t fnv(std::string_view s, std::uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string hex(std::uint64_t v) {
    char buf[17];
    // Always 16 lowercase hex digits, zero-padded, so ids and keys have a fixed width.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string rowId(int rowNumber, const std::vector<std::string>& values) {
    std::uint64_t h = fnv("");
    // Each value is hashed with a 0x1f byte after it, so {"ab","c"} and {"a","bc"} differ. The id
    // is the row number, ':' and the 16 hex digits, such as "3:" plus the hash; a changed value or
    // a moved row gives another id.
    for (const auto& v : values) h = fnv(v + '\x1f', h);
    return std::to_string(rowNumber) + ":" + hex(h);
}

// A work folder whose run ended without removing it: its lock is free, or it
// never got one and the run that made it is gone.
bool abandoned(const fs::path& dir) {
    // A live run holds an exclusive flock on its lock file. If a non-blocking lock succeeds here,
    // nobody holds it; closing the descriptor drops the lock just taken.
    int fd = ::open((dir / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }
    // Without a lock file, the pid after the prefix decides; strtol stops at the '-' before the
    // random part. A zero or unparsable pid counts as abandoned, as does one that kill(pid, 0)
    // reports as not existing. EPERM means the process exists, so the folder is kept.
    const std::string name = dir.filename().string().substr(std::strlen(kWorkPrefix));
    const long pid = std::strtol(name.c_str(), nullptr, 10);
    return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Moves from to to unless to exists (link included); errno set on failure.
bool moveNoReplace(const fs::path& from, const fs::path& to) {
    // With RENAME_NOREPLACE the kernel fails with EEXIST instead of overwriting, in one atomic
    // step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only EINVAL and ENOSYS mean the flag itself is unsupported; any other errno, EEXIST
    // included, is the answer for the caller.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    // After link the file has two names, and unlink drops the work one. An unlink failure is not
    // reported, since the final name already holds the file.
    return true;
}

}  // namespace

// Reads only the file's first 8 bytes and its last bytes, up to 66000; a format not recognised by
// its start is reported as whole.
std::string incompleteReason(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // A missing or unreadable file is reported as not created.
    if (ec) return LangStr("файл не создан", "файл жасалмады");
    if (size == 0) return LangStr("файл пуст", "файл бос");
    std::ifstream in(path, std::ios::binary);
    auto read = [&](std::uintmax_t at, std::size_t n) {
        std::string b(n, '\0');
        // clear() resets the end-of-file and fail flags of the previous read so the next seek
        // works; gcount trims the buffer when fewer bytes were there.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        in.read(b.data(), static_cast<std::streamsize>(n));
        b.resize(static_cast<size_t>(in.gcount()));
        return b;
    };
    const std::string head = read(0, 8);
    // For a file shorter than the window, the tail is the whole file, starting at 0.
    const std::size_t tailLen = static_cast<std::size_t>(std::min<std::uintmax_t>(size, 66000));
    const std::string tail = read(size - tailLen, tailLen);
    const std::string cut = LangStr("файл записан не полностью", "файл толық жазылмады");
    if (head.compare(0, 4, "PK\x03\x04") == 0) {
        // The end record names where the central directory lies; a cut file has none that fits.
        for (size_t at = tail.rfind("PK\x05\x06"); at != std::string::npos && at + 22 <= tail.size();
             at = at == 0 ? std::string::npos : tail.rfind("PK\x05\x06", at - 1)) {
            auto u32 = [&](size_t o) {
                return static_cast<std::uint32_t>(static_cast<unsigned char>(tail[o])) |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(tail[o + 1])) << 8 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(tail[o + 2])) << 16 |
                       static_cast<std::uint32_t>(static_cast<unsigned char>(tail[o + 3])) << 24;
            };
            const std::uintmax_t endAt = size - tailLen + at;
            // The central directory's start (offset 16) plus its size (offset 12), both
            // little-endian, must equal the end record's own position in the file. Example: a
            // directory at 1000 of 200 bytes fits an end record at 1200.
            if (std::uintmax_t(u32(at + 16)) + u32(at + 12) == endAt) return {};
        }
        return cut;
    }
    if (head.compare(0, 5, "%PDF-") == 0)
        return tail.find("%%EOF", tail.size() > 1024 ? tail.size() - 1024 : 0) == std::string::npos ? cut
                                                                                                    : std::string();
    if (head.compare(0, 5, "{\\rtf") == 0) {
        // Trailing whitespace is skipped; the last other character must close the RTF group.
        size_t last = tail.find_last_not_of(" \t\r\n");
        return last != std::string::npos && tail[last] == '}' ? std::string() : cut;
    }
    // For a file with this eight-byte signature, an OLE file in the header's words, only a size
    // that is a multiple of 512 counts as whole.
    if (head == std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return size % 512 == 0 ? std::string() : cut;
    return {};
}

BatchOutput::BatchOutput(fs::path folder) : folder_(std::move(folder)) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Any error while creating, or a path that exists but is no directory, is fatal; ENOTDIR is
    // the reported cause when no error code was set.
    if (ec || !fs::is_directory(folder_, ec))
        throw Error(LangStr("Не удалось создать папку ", "Қалтаны жасау мүмкін болмады: ") + folder_.string() + ": " +
                    osErrorText(ec ? ec.value() : ENOTDIR));
    // Old work folders are cleared before this run makes its own, so its own is never among them;
    // errors during the scan or the removal are ignored.
    for (const auto& e : fs::directory_iterator(folder_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kWorkPrefix, 0) == 0 && e.is_directory(ec) && abandoned(e.path())) fs::remove_all(e.path(), ec);
    }
    // mkdtemp needs a writable, NUL-terminated buffer ending in XXXXXX, hence the vector copy.
    std::string pattern = (folder_ / (std::string(kWorkPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw Error(LangStr("Не удалось записать в папку ", "Қалтаға жазу мүмкін болмады: ") + folder_.string() + ": " +
                    osErrorText(errno));
    work_ = buf.data();
    // The lock is taken right after the folder is made. If the file cannot be opened, other runs
    // fall back to the pid in the folder's name.
    lockFd_ = ::open((work_ / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX | LOCK_NB);
}

BatchOutput::~BatchOutput() { removeWork(); }

void BatchOutput::removeWork() {
    // An empty work_ marks the folder as already removed, so repeated calls and the destructor do
    // nothing.
    if (work_.empty()) return;
    std::error_code ec;
    fs::remove_all(work_, ec);
    // The lock descriptor is closed only after removal, so the folder stays locked until it is
    // gone.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
    work_.clear();
}

void BatchOutput::setRecordKey(std::string key) {
    // Only the hash of the key is kept and written, as 16 hex digits. A new key discards whatever
    // was loaded for the old one.
    key_ = hex(fnv(key));
    record_.clear();
    // A missing record file just leaves the record empty.
    std::ifstream in(folder_ / kRecordName, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        // Splits on tabs into key, row id, then one file name per further field; substr with npos
        // takes the rest of the line.
        for (size_t at = 0;;) {
            size_t tab = line.find('\t', at);
            parts.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        // Lines with another key or with fewer than three fields are skipped; a later line for the
        // same row id replaces an earlier one.
        if (parts.size() >= 3 && parts[0] == key_) record_[parts[1]] = {parts.begin() + 2, parts.end()};
    }
}

bool BatchOutput::recorded(int rowNumber, const std::vector<std::string>& values) const {
    auto it = record_.find(rowId(rowNumber, values));
    if (it == record_.end()) return false;
    std::error_code ec;
    for (const auto& f : it->second)
        if (!fs::is_regular_file(folder_ / f, ec)) return false;
    return true;
}

std::vector<fs::path> BatchOutput::write(const std::string& stem, const std::vector<std::string>& extensions,
                                         const std::function<void(const std::vector<fs::path>&)>& writeParts,
                                         int rowNumber, const std::vector<std::string>& values) {
    // work_ is empty after removeWork, so writing after run() has finished raises.
    if (work_.empty()) throw Error(LangStr("Папка вывода закрыта", "Шығыс қалтасы жабық"));
    std::vector<fs::path> parts;
    // seq_ gives each row's work files unique names, such as row-4.docx and row-4.pdf, whatever
    // the final stem.
    const std::string seq = std::to_string(++seq_);
    for (const auto& ext : extensions) parts.push_back(work_ / ("row-" + seq + ext));
    auto dropParts = [&] {
        std::error_code ec;
        for (const auto& p : parts) fs::remove(p, ec);
    };
    // What the failure was, in words a user reads; a full disk is said so
    // whatever the writer's own words were.
    auto failed = [&](const std::string& cause) -> Error {
        dropParts();
        // Free space is measured in the output folder. A negative value is not taken as full, and
        // the writer's cause is kept; below 1 MiB (1 << 20 bytes) the message says the disk is
        // full.
        const std::int64_t free = freeSpace(folder_.string());
        std::string text;
        if (free >= 0 && free < kFullBelow)
            text = LangStr("нет места на диске, файл не записан (свободно ", "дискіде орын жоқ, файл жазылмады (") +
                   sizeText(free) + LangStr(" в папке ", ", қалта ") + folder_.string() + LangStr(")", " бос)");
        else text = cause;
        return Error(text);
    };
    try {
        // Any exception from the writer becomes an Error in user words, and the row's work files
        // are removed.
        writeParts(parts);
    } catch (const std::exception& e) { throw failed(e.what()); }
    // What the writer said is not enough: the office has reported a save as
    // done that a full disk cut short. The file itself is read back.
    for (const auto& p : parts)
        if (std::string why = incompleteReason(p); !why.empty()) throw failed(why);
    const std::string base = safeFileName(stem);
    // next_ keeps the next suffix per stem, held by reference so the update sticks. Example: the
    // first "Act" row gets "Act" and leaves n at 2, so the next row starts at "Act (2)" instead of
    // retrying taken names.
    unsigned long long& n = next_[base];
    if (n == 0) n = 1;
    std::vector<fs::path> finals;
    for (;; ++n) {
        const std::string name = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        finals.clear();
        bool taken = false;
        for (size_t k = 0; k < parts.size(); ++k) {
            // parts and extensions share positions: parts[k] carries extensions[k].
            fs::path to = folder_ / (name + extensions[k]);
            if (moveNoReplace(parts[k], to)) {
                finals.push_back(to);
                continue;
            }
            const int err = errno;
            // Put back what this name already got; the row is still whole in the work folder.
            for (size_t j = 0; j < finals.size(); ++j) ::rename(finals[j].c_str(), parts[j].c_str());
            // On EEXIST, with every part back in the work folder, the next number is tried. Any
            // other error fails the row, and failed() then removes its parts.
            if (err == EEXIST) {
                taken = true;
                break;
            }
            throw failed(LangStr("файл не записан: ", "файл жазылмады: ") + osErrorText(err));
        }
        if (!taken) break;
    }
    // The number just used is skipped by the next row of this stem.
    ++n;
    // Recording needs a key from setRecordKey and a positive row number; BatchRun passes 0 when
    // recording is off.
    if (!key_.empty() && rowNumber > 0) {
        std::string line = key_ + "\t" + rowId(rowNumber, values);
        for (const auto& f : finals) line += "\t" + f.filename().string();
        line += "\n";
        // O_APPEND adds the line at the end of the file, tab-separated in the layout setRecordKey
        // reads.
        int fd = ::open((folder_ / kRecordName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (fd >= 0) ::close(fd);
        // A failed append warns on stderr once per BatchOutput and never fails the row, whose
        // files are already in place.
        if (!ok && !recordFailed_) {
            recordFailed_ = true;
            std::fprintf(stderr, "vornexdoc: %s\n",
                         LangStr("не удалось дописать список записанных строк; --resume запишет их заново",
                                 "жазылған жолдар тізімін толықтыру мүмкін болмады; --resume оларды қайта жазады")
                             .c_str());
        }
    }
    return finals;
}

ColumnMatch matchColumns(const std::vector<std::string>& columns, const std::vector<BookmarkInfo>& bookmarks) {
    ColumnMatch m;
    for (const auto& c : columns) {
        bool used = false;
        // A column counts as matched when any bookmark matches it under BookmarkMatchesField.
        for (const auto& b : bookmarks) used = used || BookmarkMatchesField(b.name, c);
        if (!used) m.unmatchedColumns.push_back(c);
    }
    std::set<std::string> seen;
    for (const auto& b : bookmarks) {
        std::string field(bookmarkFieldName(b.name));
        if (field.empty()) continue;
        bool filled = false;
        for (const auto& c : columns) filled = filled || BookmarkMatchesField(b.name, c);
        // Unfilled fields are deduplicated by their lowered name, keeping the first spelling, in
        // bookmark order.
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
    // Engine and format together decide the path. The bytes are kept only for the native engine
    // and a format other than .doc, and filled() uses the native engine exactly when they are
    // kept, so a .doc template goes through app_ even when the native engine was chosen.
    officeFills_ = effectiveEngine() == Engine::Office;
    if (!officeFills_ && f != native::Format::Doc) templateBytes_ = std::move(bytes);
    // An empty extension means detectFormat did not recognise the content; only the office can
    // open it then, and fills are saved as .docx.
    if (ext_.empty()) {
        if (!officeFills_)
            throw Error(LangStr("Формат шаблона не распознан; нужен LibreOffice.",
                                "Үлгінің пішімі танылмады; LibreOffice керек."));
        ext_ = ".docx";
    }
    // The office is started in every case, for native fills too, and kept as app_.
    app_ = CreateWordApp();
}

BatchFiller::~BatchFiller() {
    // Each started office is asked to quit; errors are printed because a destructor must not
    // throw. pdf_ is set only for native fills, so one office is never quit twice.
    for (auto* app : {&app_, &pdf_}) {
        if (!*app) continue;
        try {
            (*app)->quit();
        } catch (const std::exception& e) { std::fprintf(stderr, "vornexdoc: %s\n", e.what()); }
    }
}

std::shared_ptr<OfficeApp> BatchFiller::pdfOffice() {
    // With the office engine the filling office converts to PDF itself; otherwise one converter is
    // started on the first PDF and reused for every row.
    if (officeFills_) return app_;
    if (!pdf_) {
        if (!uno::available())
            throw Error(LangStr("PDF создаётся через LibreOffice, а он не установлен.",
                                "PDF LibreOffice арқылы жасалады, ал ол орнатылмаған."));
        pdf_ = std::make_shared<OfficeApp>("Word.Application", uno::createApp(uno::Kind::Text));
    }
    return pdf_;
}

ClosingDocument BatchFiller::filled(const std::vector<FieldValue>& values) {
    if (!templateBytes_.empty()) {
        // The native engine: the template is read once, and each row fills every
        // field in one pass over its bookmarks.
        std::shared_ptr<native::NativeDocument> d = native::loadDocument(templateBytes_);
        // A missing value fills the field with an empty string.
        for (const auto& v : values) d->fillField(v.name, v.value.value_or(std::string()), &words_);
        return ClosingDocument(Document(d));
    }
    // The office path opens a new document from the template for each row.
    ClosingDocument doc(app_->documents().add(template_, false));
    for (const auto& v : values) FillBookmarks(*doc, v.name, v.value.value_or(std::string()), &words_);
    return doc;
}

void BatchFiller::fill(const std::vector<FieldValue>& values, const std::vector<std::filesystem::path>& outputs) {
    // Cleared on each fill, so unreadable() reports only this row's fields.
    words_.unreadable.clear();
    ClosingDocument doc = filled(values);
    TempFile tempCopy;
    std::filesystem::path written;  // a word-processor file of this fill, for the conversion
    // Word-processor outputs are saved first, so the PDF step can convert one of them rather than
    // save again.
    for (const auto& out : outputs)
        if (lower(out.extension().string()) != ".pdf") {
            doc->saveAs(out);
            written = out;
        }
    for (const auto& out : outputs) {
        if (lower(out.extension().string()) != ".pdf") continue;
        if (officeFills_) {
            doc->saveAs(out);
            continue;
        }
        // When only a PDF is asked for and the native engine filled, the document is first saved
        // to a freshly reserved temporary file in the template's format.
        if (written.empty()) {
            tempCopy.reset(
                reserveFiles(std::filesystem::temp_directory_path(), "vornexdoc-" + std::to_string(::getpid()), {ext_})
                    .front()
                    .string());
            doc->saveAs(tempCopy.path());
            written = tempCopy.path();
        }
        // The converting office opens the written file and saves it as PDF, chosen by the .pdf
        // extension.
        ClosingDocument copy(pdfOffice()->documents().add(written.string(), false));
        copy->saveAs(out);
        copy.close();
    }
    doc.close();
}

// ---------------------------------------------------------------- BatchRun

BatchRun::BatchRun(const csv::Table& table, Columns columns, std::string pattern)
    : table_(table), columns_(std::move(columns)), pattern_(std::move(pattern)) {
    // A bad pattern fails construction, before any row is run.
    checkBatchPattern(pattern_, table_.header);
}

BatchRun::~BatchRun() = default;

BatchRun::Columns BatchRun::everyColumn(const std::vector<std::string>& header) {
    Columns c;
    // Each header title fills the field of the same name from its own column index.
    for (size_t k = 0; k < header.size(); ++k) c.push_back({header[k], k});
    return c;
}

void BatchRun::writeFiles(const std::filesystem::path& folder, const std::string& templatePath, inwords::Lang lang,
                          BatchFormat format, bool removeTemplate) {
    if (removeTemplate) templateCopy_.reset(templatePath);
    // The output folder is made before the filler, so a bad folder is reported before any office
    // is started.
    output_ = std::make_unique<BatchOutput>(folder);
    filler_ = std::make_unique<BatchFiller>(templatePath, lang);
    exts_.clear();
    // Both gives the template's extension, then ".pdf"; write() names each part by these, in this
    // order.
    if (format != BatchFormat::Pdf) exts_.push_back(filler_->extension());
    if (format != BatchFormat::Document) exts_.push_back(".pdf");
}

void BatchRun::recordRows(const std::string& key, bool resume) {
    // Without writeFiles there is no output folder, and recording stays off.
    if (!output_) return;
    output_->setRecordKey(key);
    record_ = true;
    resume_ = resume;
}

int BatchRun::failedRows() const {
    int n = 0;
    // Unreadable failures are rows that were written, so they are not counted.
    for (const auto& f : failures_) n += f.kind == BatchFailure::Kind::Unreadable ? 0 : 1;
    return n;
}

void BatchRun::fail(BatchFailure f) {
    failures_.push_back(std::move(f));
    // The hook sees the stored element, after it is appended.
    if (onFailure) onFailure(failures_.back());
}

void BatchRun::run() {
    const int total = rowCount();
    for (int r = 0; r < total; ++r) {
        // The stop check runs only between rows, so a row in progress always finishes.
        if (stopRequested && stopRequested()) {
            stopped_ = true;
            break;
        }
        const csv::Row& row = table_.rows[static_cast<size_t>(r)];
        if (beforeRow) beforeRow(r + 1);
        // A ragged row is reported and never filled. Resume skips a recorded row without runRow,
        // though beforeRow and afterRow still see it.
        if (std::string ragged = csv::raggedMessage(table_, row); !ragged.empty())
            fail({BatchFailure::Kind::Ragged, row.line, ragged});
        else if (resume_ && output_->recorded(r + 1, row.fields)) ++skipped_;
        else runRow(r);
        if (afterRow) afterRow(r + 1);
    }
    // The work folder is removed after the last row and also after a stop.
    if (output_) output_->removeWork();
}

void BatchRun::runRow(int index) {
    const csv::Row& row = table_.rows[static_cast<size_t>(index)];
    // number is 1-based among the rows: the table's fifth row is number 5, apart from its line in
    // the file.
    BatchRow b{index + 1, row.line, {}, {}};
    bool stored = false;
    try {
        b.name = expandPattern(pattern_, table_.header, row.fields, b.number);
        if (tidyName) b.name = tidyName(b.name);
        for (const auto& [field, column] : columns_) b.values.push_back({field, row.fields[column]});
        if (onRow) onRow(b);
        // From here on, a failure means the hook had already taken the row; the failure's stored
        // flag says so.
        stored = true;
        // Without writeFiles the run only names the rows and calls the hook.
        if (!filler_) return;
        // Written aside, read back, moved into place.
        const auto files = output_->write(
            safeFileName(b.name), exts_,
            [&](const std::vector<std::filesystem::path>& parts) { filler_->fill(b.values, parts); },
            record_ ? b.number : 0, row.fields);
        ++written_;
        if (onWritten) onWritten(files);
        // The row counts as written, and is also reported as Unreadable when a value was kept as
        // typed.
        if (!filler_->unreadable().empty())
            fail({BatchFailure::Kind::Unreadable, row.line, unreadableMessage(filler_->unreadable())});
    } catch (const std::exception& e) { fail({BatchFailure::Kind::Failed, row.line, e.what(), stored}); }
}

void exportPdf(const std::filesystem::path& source, const std::filesystem::path& pdf) {
    CheckTemplateFile(source.string());
    if (!uno::available())
        throw Error(LangStr("PDF создаётся через LibreOffice, а он не установлен.",
                            "PDF LibreOffice арқылы жасалады, ал ол орнатылмаған."));
    // Starts a separate LibreOffice for this one file and quits it afterwards, apart from any
    // BatchFiller.
    OfficeApp office("Word.Application", uno::createApp(uno::Kind::Text));
    ClosingDocument doc(office.documents().add(source.string(), false));
    doc->saveAs(pdf);
    doc.close();
    office.quit();
}

}  // namespace vx::docgen
