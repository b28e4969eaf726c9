/*
 * Reads a zip held in memory through libzip, which is loaded on first use, and keeps each entry's
 * packed bytes; it also writes the entries back as a new zip built byte by byte. read checks each
 * entry's declared sizes against ZipLimits. It copies the raw bytes of stored and deflated entries
 * and unpacks other methods at once. data and take unpack lazily with libdeflate and check size
 * and CRC. unpackedTotal_ accumulates across those calls, so the total limit covers the archive as
 * a whole. serialize copies untouched entries verbatim and packs replaced ones again.
 */
#include "docgen/native/zipio.h"

#include <libdeflate.h>
#include <zip.h>

#include <ctime>
#include <memory>

#include "core/lang.h"
#include "core/library.h"
#include "docgen/error.h"
#include "docgen/text.h"

namespace vx::docgen::native {
namespace {

const char* kBroken = "Файл шаблона повреждён или имеет неизвестный формат";
const char* kTooBig = "распакованный размер превышает допустимый";

// Every message from fail starts with kBroken, so fail(kTooBig) gives the broken-file text, a
// colon, then the size reason.
[[noreturn]] void fail(const std::string& why) { throw Error(std::string(kBroken) + ": " + why); }
// libzip's own words are English: the user reads ours, theirs below.
[[noreturn]] void failLib(const char* libraryText) {
    // A null libraryText is treated as empty, so the message then ends with the second LangStr
    // label.
    throw Error(LangStr("Файл шаблона повреждён или не является документом (архив не читается)",
                        "Шаблон файлы бүлінген немесе құжат емес (архив оқылмайды)") +
                LangStr("\nПодробности: ", "\nТолығырақ: ") + (libraryText ? libraryText : ""));
}

// libzip (and the crypto library it brings) is loaded on the first archive
// read, not with the program: most starts never read a template.
// clang-format off
#define VX_ZIP_FUNCTIONS(X)                                                                    \
    X(zip_discard) X(zip_fclose) X(zip_fread) X(zip_file_strerror) X(zip_error_init)           \
    X(zip_error_fini) X(zip_error_strerror) X(zip_source_buffer_create) X(zip_source_free)     \
    X(zip_open_from_source) X(zip_get_num_entries) X(zip_stat_index) X(zip_strerror)           \
    X(zip_fopen_index)
// clang-format on
struct LibZip {
// Each name in VX_ZIP_FUNCTIONS becomes a null-initialised pointer of that function's exact type.
// Adding a name to the list therefore adds both the field and, in libzip(), its lookup.
#define VX_ZIP_POINTER(f) decltype(&::f) f = nullptr;
    VX_ZIP_FUNCTIONS(VX_ZIP_POINTER)
#undef VX_ZIP_POINTER
};

const LibZip& libzip() {
    // A function-local static is initialised once, thread-safely under C++11. The library is
    // opened and its symbols resolved on the first call only, and later calls return the same
    // table.
    static const LibZip api = [] {
        LibZip a;
        const std::string what = std::string("libzip ") + VX_LIBZIP_SONAME;
        void* lib = openLibrary(VX_LIBZIP_SONAME, what);  // stays loaded for the rest of the process
#define VX_ZIP_RESOLVE(f) a.f = librarySymbolAs<decltype(a.f)>(lib, #f, what);
        VX_ZIP_FUNCTIONS(VX_ZIP_RESOLVE)
#undef VX_ZIP_RESOLVE
        return a;
    }();
    return api;
}

struct ArchiveCloser {
    // zip_discard closes without writing anything back, which matches archives opened with
    // ZIP_RDONLY.
    void operator()(zip_t* z) const { libzip().zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { libzip().zip_fclose(f); }
};
struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Reads an opened entry to its end, refusing more than `limit` bytes.
std::string readAll(zip_file_t* f, size_t limit) {
    std::string out;
    // Reads in 64 KiB chunks. The limit is tested after each append, so out may pass limit by at
    // most one chunk before fail throws.
    char buf[65536];
    for (;;) {
        zip_int64_t got = libzip().zip_fread(f, buf, sizeof buf);
        if (got < 0) failLib(libzip().zip_file_strerror(f));
        if (got == 0) break;
        out.append(buf, static_cast<size_t>(got));
        if (out.size() > limit) fail(kTooBig);
    }
    return out;
}

// Converts to the two 16-bit MS-DOS fields of zip headers, in local time. Seconds are halved to
// fit five bits, so 14:30:45 gives (14<<11)|(30<<5)|22 = 29654. Years before 1980 cannot be stored
// and are clamped.
void dosStamp(time_t t, uint16_t& time, uint16_t& date) {
    std::tm tm{};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1;  // 1980-01-01
        return;
    }
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// Little-endian, as zip integer fields are; only the low 16 bits of v are written.
void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// True when no byte has the high bit set. serialize uses it to set the UTF-8 name flag only for
// names that need it.
bool asciiOnly(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

// bytes is only borrowed while reading, because the source is created with freep 0. Each name and
// payload is copied into the returned archive, so bytes may be released afterwards.
ZipArchive ZipArchive::read(std::string_view bytes, const ZipLimits& limits) {
    zip_error_t err;
    libzip().zip_error_init(&err);
    zip_source_t* src = libzip().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) failLib(libzip().zip_error_strerror(&err));
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive structure before any
    // entry is read.
    std::unique_ptr<zip_t, ArchiveCloser> za(libzip().zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za) {
        libzip().zip_source_free(src);
        // The text is copied before zip_error_fini, which releases what zip_error_strerror
        // returned.
        std::string why = libzip().zip_error_strerror(&err);
        libzip().zip_error_fini(&err);
        failLib(why.c_str());
    }
    zip_int64_t n = libzip().zip_get_num_entries(za.get(), 0);
    // A negative count signals a libzip error and is refused together with oversized counts. The
    // reserve may overshoot, since directory entries are skipped.
    if (n < 0 || static_cast<size_t>(n) > limits.maxEntries) fail("слишком много элементов архива");
    ZipArchive out;
    out.limits_ = limits;
    out.entries_.reserve(static_cast<size_t>(n));
    size_t declared = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (libzip().zip_stat_index(za.get(), i, 0, &st) != 0) failLib(libzip().zip_strerror(za.get()));
        ZipEntry e;
        e.name = st.name ? st.name : "";
        // Directory entries carry no data; they are left out and so are not written back either.
        if (!e.name.empty() && e.name.back() == '/') continue;
        const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        if ((st.valid & need) != need) fail("неполные сведения об элементе " + e.name);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            fail("элемент " + e.name + " зашифрован");
        // Declared sizes are checked here and again against what unpacking gives.
        if (st.size > limits.maxEntrySize) fail(kTooBig);
        // declared sums the kept entries' sizes. With the default limits, four 64 MiB entries
        // reach exactly 256 MiB and still pass; one more byte anywhere fails.
        declared += static_cast<size_t>(st.size);
        if (declared > limits.maxTotalSize) fail(kTooBig);
        e.stored = st.comp_method == ZIP_CM_STORE;
        e.size = st.size;
        e.crc = st.crc;
        if (st.valid & ZIP_STAT_MTIME) dosStamp(st.mtime, e.dosTime, e.dosDate);
        // For store and deflate, the raw packed bytes are copied without unpacking. They cannot
        // exceed the whole archive, hence the bytes.size() limit; unpacking waits for unpack().
        if (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE) {
            e.method = static_cast<uint16_t>(st.comp_method);
            std::unique_ptr<zip_file_t, FileCloser> f(libzip().zip_fopen_index(za.get(), i, ZIP_FL_COMPRESSED));
            if (!f) failLib(libzip().zip_strerror(za.get()));
            e.packed = readAll(f.get(), bytes.size());
        } else {
            // Other methods are unpacked by libzip now and packed again on writing.
            std::unique_ptr<zip_file_t, FileCloser> f(libzip().zip_fopen_index(za.get(), i, 0));
            if (!f) failLib(libzip().zip_strerror(za.get()));
            // These entries count toward unpackedTotal_ now. Because they are marked changed,
            // unpack() skips them and serialize packs them again.
            e.data = readAll(f.get(), limits.maxEntrySize);
            e.unpacked = e.changed = true;
            out.unpackedTotal_ += e.data.size();
        }
        out.entries_.push_back(std::move(e));
    }
    return out;
}

// Each entry's memory is dropped right after its check, but unpackedTotal_ keeps growing.
// maxTotalSize therefore bounds the real unpacked sum of the whole archive, not only the declared
// sizes.
void ZipArchive::check(std::string_view bytes, const ZipLimits& limits) {
    ZipArchive z = read(bytes, limits);
    for (auto& e : z.entries_) {
        z.unpack(e);
        e.data = std::string();
    }
}

// Const so that data() can call it; entries_ and unpackedTotal_ are mutable to act as a cache.
void ZipArchive::unpack(ZipEntry& e) const {
    if (e.unpacked) return;
    // Declared sizes are checked before any allocation, so an inflated declared size fails before
    // memory is taken.
    if (e.size > limits_.maxEntrySize || unpackedTotal_ + e.size > limits_.maxTotalSize) fail(kTooBig);
    std::string out;
    if (e.method == ZIP_CM_STORE) {
        if (e.packed.size() != e.size) fail("неверный размер элемента " + e.name);
        out = e.packed;
    } else {
        // One decompressor per thread, kept for the thread's lifetime; if allocation fails, an
        // out-of-memory Error is raised.
        static thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
            libdeflate_alloc_decompressor());
        if (!d) throw Error("Недостаточно памяти");
        // The buffer is exactly the declared size. Output needing more space returns
        // LIBDEFLATE_INSUFFICIENT_SPACE and is reported as too big, and output ending short leaves
        // got below size. The declared size is thus enforced both ways.
        out.resize(static_cast<size_t>(e.size));
        size_t got = 0;
        libdeflate_result r =
            libdeflate_deflate_decompress(d.get(), e.packed.data(), e.packed.size(), out.data(), out.size(), &got);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE) fail(kTooBig);
        if (r != LIBDEFLATE_SUCCESS || got != out.size()) fail("элемент " + e.name + " не распаковывается");
    }
    // The CRC is checked for both methods, over the unpacked bytes, against the CRC libzip
    // reported when the archive was read.
    if (libdeflate_crc32(0, out.data(), out.size()) != e.crc) fail("неверная контрольная сумма элемента " + e.name);
    unpackedTotal_ += out.size();
    e.data = std::move(out);
    e.unpacked = true;
}

// Linear search where the first match wins. A mutable reference comes out of a const method
// through the mutable entries_, and fail never returns.
ZipEntry& ZipArchive::find(std::string_view name) const {
    for (auto& e : entries_)
        if (e.name == name) return e;
    fail("нет части " + std::string(name));
}

bool ZipArchive::has(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return true;
    return false;
}

const std::string& ZipArchive::data(std::string_view name) const {
    ZipEntry& e = find(name);
    unpack(e);
    return e.data;
}

std::string ZipArchive::take(std::string_view name) {
    ZipEntry& e = find(name);
    unpack(e);
    std::string out = std::move(e.data);
    e.data = std::string();
    // An entry that was not replaced goes back to not unpacked, so a later data() unpacks it again
    // from packed and adds its size to unpackedTotal_ once more. A changed entry stays marked
    // unpacked with empty data.
    e.unpacked = e.changed;  // a replaced entry has no packed form to unpack again
    return out;
}

// An existing entry keeps its place. A new one has method 0 and stored false, so serialize
// deflates it unless it is named mimetype.
void ZipArchive::replace(std::string_view name, std::string data) {
    for (auto& e : entries_)
        if (e.name == name) {
            e.data = std::move(data);
            e.unpacked = e.changed = true;
            return;
        }
    ZipEntry e;
    e.name = std::string(name);
    e.data = std::move(data);
    e.unpacked = e.changed = true;
    entries_.push_back(std::move(e));
}

std::string ZipArchive::serialize() const {
    // Fast packing: the changed part is written once per document shown.
    static thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> packer(libdeflate_alloc_compressor(1));
    if (!packer) throw Error("Недостаточно памяти");
    uint16_t nowTime, nowDate;
    // All replaced entries share this one stamp, taken once per call.
    dosStamp(std::time(nullptr), nowTime, nowDate);

    struct Out {
        const ZipEntry* e;
        std::string packed;  // when packed here
        uint16_t method;
        uint32_t crc;
        uint32_t offset;
    };
    std::vector<Out> order;
    order.reserve(entries_.size());
    // Any entry named mimetype goes first, and the rest keep their order.
    for (const auto& e : entries_)
        if (e.name == "mimetype") order.push_back({&e, {}, 0, 0, 0});
    for (const auto& e : entries_)
        if (e.name != "mimetype") order.push_back({&e, {}, 0, 0, 0});

    // 22 bytes are for the closing record. Each entry adds a 30-byte local header, a 46-byte
    // central entry, its name twice and its payload. An entry named a.xml with a 100-byte payload
    // adds 30+46+10+100 = 186, which makes the reserve exact.
    size_t total = 22;
    for (auto& o : order) {
        const ZipEntry& e = *o.e;
        if (!e.changed) {
            o.method = e.method;
            o.crc = e.crc;
        } else {
            o.crc = libdeflate_crc32(0, e.data.data(), e.data.size());
            // mimetype is always stored. An entry that was stored stays stored only while under 64
            // bytes; everything else is deflated at level 1.
            bool store = e.name == "mimetype" || (e.stored && e.data.size() < 64);
            o.method = store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
            if (!store) {
                o.packed.resize(libdeflate_deflate_compress_bound(packer.get(), e.data.size()));
                size_t n = libdeflate_deflate_compress(packer.get(), e.data.data(), e.data.size(), o.packed.data(),
                                                       o.packed.size());
                if (n == 0) throw Error("Не удалось упаковать " + e.name);
                o.packed.resize(n);
            }
        }
        total +=
            30 + 46 + 2 * e.name.size() + (e.changed ? (o.method ? o.packed.size() : e.data.size()) : e.packed.size());
    }
    // Sizes and offsets are written as 32-bit fields and the entry count as a 16-bit field, with
    // no zip64 records. Anything larger is refused rather than truncated.
    if (total > 0xFFFFFFF0u || order.size() > 0xFFFF) throw Error("Документ слишком велик для записи");

    std::string out;
    out.reserve(total);
    auto payloadOf = [](const Out& o) -> const std::string& {
        const ZipEntry& e = *o.e;
        return e.changed ? (o.method ? o.packed : e.data) : e.packed;
    };
    // The fields a local header and its central-directory entry share, from flags to name length.
    auto putShared = [&](const Out& o) {
        const ZipEntry& e = *o.e;
        // Flag bit 0x0800 marks the name as UTF-8; it is set only when the name has non-ASCII
        // bytes.
        put16(out, asciiOnly(e.name) ? 0 : 0x0800);
        put16(out, o.method);
        put16(out, e.changed ? nowTime : e.dosTime);
        put16(out, e.changed ? nowDate : e.dosDate);
        put32(out, o.crc);
        put32(out, static_cast<uint32_t>(payloadOf(o).size()));
        // The unpacked size: the new data for changed entries, the size libzip reported for the
        // others.
        put32(out, static_cast<uint32_t>(e.changed ? e.data.size() : e.size));
        put16(out, static_cast<uint32_t>(e.name.size()));
    };
    for (auto& o : order) {
        // Records where this local header starts, because the central entry must point back to it.
        o.offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50);
        // Version needed to extract, 2.0, which is enough for deflate.
        put16(out, 20);
        putShared(o);
        put16(out, 0);  // extra
        out += o.e->name;
        out += payloadOf(o);
    }
    const size_t cd = out.size();
    for (const auto& o : order) {
        put32(out, 0x02014b50);
        // Version made by, then version needed to extract.
        put16(out, 20);
        put16(out, 20);
        putShared(o);
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, o.offset);
        out += o.e->name;
    }
    const size_t cdSize = out.size() - cd;
    // Closing record: both disk numbers 0, the entry count on this disk and in total, the
    // directory size and offset, then an empty comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(order.size()));
    put16(out, static_cast<uint32_t>(order.size()));
    put32(out, static_cast<uint32_t>(cdSize));
    put32(out, static_cast<uint32_t>(cd));
    put16(out, 0);
    return out;
}

}  // namespace vx::docgen::native
