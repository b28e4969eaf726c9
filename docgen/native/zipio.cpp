#include "docgen/native/zipio.h"

#include <zip.h>

#include <memory>

#include "docgen/error.h"

namespace vx::docgen::native {
namespace {

const char* kBroken = "Файл шаблона повреждён или имеет неизвестный формат";

[[noreturn]] void fail(const std::string& why) { throw Error(std::string(kBroken) + ": " + why); }

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

ZipArchive ZipArchive::read(std::string_view bytes, const ZipLimits& limits) { return readOrCheck(bytes, limits, true); }
void ZipArchive::check(std::string_view bytes, const ZipLimits& limits) { readOrCheck(bytes, limits, false); }

ZipArchive ZipArchive::readOrCheck(std::string_view bytes, const ZipLimits& limits, bool keep) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
    if (!src) fail(zip_error_strerror(&err));
    std::unique_ptr<zip_t, ArchiveCloser> za(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!za) {
        zip_source_free(src);
        std::string why = zip_error_strerror(&err);
        zip_error_fini(&err);
        fail(why);
    }
    zip_int64_t n = zip_get_num_entries(za.get(), 0);
    if (n < 0 || static_cast<size_t>(n) > limits.maxEntries) fail("слишком много элементов архива");
    ZipArchive out;
    size_t total = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za.get(), i, 0, &st) != 0) fail(zip_strerror(za.get()));
        ZipEntry e;
        e.name = st.name ? st.name : "";
        e.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        if (!e.name.empty() && e.name.back() == '/') continue;
        std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(za.get(), i, 0));
        if (!f) fail(zip_strerror(za.get()));
        // The declared size is not trusted: read in chunks and stop at the limit.
        char buf[65536];
        size_t entrySize = 0;
        for (;;) {
            zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
            if (got < 0) fail(zip_file_strerror(f.get()));
            if (got == 0) break;
            if (keep) e.data.append(buf, static_cast<size_t>(got));
            entrySize += static_cast<size_t>(got);
            total += static_cast<size_t>(got);
            if (entrySize > limits.maxEntrySize || total > limits.maxTotalSize)
                fail("распакованный размер превышает допустимый");
        }
        if (keep) out.entries_.push_back(std::move(e));
    }
    return out;
}

bool ZipArchive::has(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return true;
    return false;
}

const std::string& ZipArchive::data(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return e.data;
    fail("нет части " + std::string(name));
}

void ZipArchive::replace(std::string_view name, std::string data) {
    for (auto& e : entries_)
        if (e.name == name) {
            e.data = std::move(data);
            return;
        }
    entries_.push_back({std::string(name), std::move(data), false});
}

std::string ZipArchive::serialize() const {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) throw Error(zip_error_strerror(&err));
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    if (!za) {
        zip_source_free(out);
        throw Error(zip_error_strerror(&err));
    }
    auto addOne = [&](const ZipEntry& e, bool store) {
        zip_source_t* s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        zip_int64_t idx = s ? zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (idx < 0) {
            if (s) zip_source_free(s);
            std::string why = zip_strerror(za);
            zip_discard(za);
            zip_source_free(out);
            throw Error(why);
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 6);
    };
    for (const auto& e : entries_)
        if (e.name == "mimetype") addOne(e, true);
    for (const auto& e : entries_)
        if (e.name != "mimetype") addOne(e, e.stored && e.data.size() < 64);
    if (zip_close(za) != 0) {
        std::string why = zip_strerror(za);
        zip_discard(za);
        zip_source_free(out);
        throw Error(why);
    }
    std::string bytes;
    if (zip_source_open(out) == 0) {
        char buf[65536];
        zip_int64_t got;
        while ((got = zip_source_read(out, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(got));
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

}  // namespace vx::docgen::native
