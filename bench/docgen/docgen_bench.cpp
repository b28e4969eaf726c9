// Filling speed: native engine and LibreOffice (warm office), on generated
// .docx templates with F fields over P places (bookmarks F7, F7_1, F7_2 ...).
//   docgen_bench [benchmark flags]           Google Benchmark run
//   docgen_bench --inputs DIR                writes the templates, bookmark and {tag} variants
//   docgen_bench --time FILE FIELDS ITERS    mean microseconds per native fill (compare.sh)
//   docgen_bench --office [RUNS]             per document through a visible office, beside the floor
//   docgen_bench --office-start [SECONDS]    the first document: office started on demand or ahead
//   docgen_bench --words [ROUNDS]            50 places in words beside the same filled as typed
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "docgen/fill.h"
#include "docgen/filldoc.h"
#include "docgen/officestart.h"
#include "docgen/native/native.h"
#include "bench/docgen/minidocx.h"
#include "docgen/native/zipio.h"
#include "docgen/uno/uno_office.h"

using namespace vx::docgen;
namespace fs = std::filesystem;

// Heap in use and its peak, for the memory figure of a fill.
namespace heap {
std::atomic<size_t> now{0}, peak{0};
void add(size_t n) {
    size_t v = now.fetch_add(n) + n;
    for (size_t p = peak.load(); v > p && !peak.compare_exchange_weak(p, v);) {}
}
}  // namespace heap

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    heap::add(malloc_usable_size(p));
    return p;
}
// GCC takes the free() below for one on memory from new; here new is malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    if (!p) return;
    heap::now.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

std::string esc(const std::string& s) { return s; }

// The same body twice: places as bookmarks, or as docxtemplater {tags}.
std::string makeDocx(int fields, int places, bool tags) {
    std::string body;
    std::vector<int> seen(fields, 0);
    for (int k = 0; k < places; ++k) {
        int f = k % fields;
        std::string name = "F" + std::to_string(f);
        std::string mark = seen[f] ? name + "_" + std::to_string(seen[f]) : name;
        ++seen[f];
        body +=
            "<w:p><w:r><w:t xml:space=\"preserve\">Пункт " + std::to_string(k + 1) + ". Значение поля: </w:t></w:r>";
        if (tags) {
            body += "<w:r><w:t>{" + name + "}</w:t></w:r>";
        } else {
            body += "<w:bookmarkStart w:id=\"" + std::to_string(k) + "\" w:name=\"" + esc(mark) +
                    "\"/><w:r><w:t>образец</w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(k) + "\"/>";
        }
        body += "<w:r><w:t xml:space=\"preserve\"> и далее текст пункта, который не меняется.</w:t></w:r></w:p>";
    }
    return bench::packDocx(body);
}

std::string valueFor(int f) { return "Значение " + std::to_string(f) + " — Қазақстан"; }

// What generation does with a template the native engine reads.
std::string fillNative(std::string bytes, int fields) {
    std::unique_ptr<native::NativeDocument> d(native::loadDocument(std::move(bytes)));
    for (int f = 0; f < fields; ++f) d->fillField("F" + std::to_string(f), valueFor(f));
    return d->serialize();
}

void BM_NativeFill(benchmark::State& state) {
    int fields = static_cast<int>(state.range(0)), places = static_cast<int>(state.range(1));
    std::string bytes = makeDocx(fields, places, false);
    for (auto _ : state) benchmark::DoNotOptimize(fillNative(bytes, fields));
}
BENCHMARK(BM_NativeFill)->Args({20, 100})->Args({50, 300})->Args({50, 5000})->Unit(benchmark::kMillisecond);

// 50 places, one field each: as typed (F7), or in words (F7_MONEY, F7_WORDS,
// F7_DATE in turn) from the same values. Words should cost at most a fifth more.
std::string makeWordsDocx(bool words) {
    std::string body;
    static const char* kinds[] = {"_MONEY", "_WORDS", "_DATE"};
    for (int k = 0; k < 50; ++k) {
        const std::string name = "F" + std::to_string(k) + (words ? kinds[k % 3] : "");
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Пункт " + std::to_string(k + 1) + ". Сумма: </w:t></w:r>";
        body += "<w:bookmarkStart w:id=\"" + std::to_string(k) + "\" w:name=\"" + name +
                "\"/><w:r><w:t>образец</w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(k) + "\"/>";
        body += "<w:r><w:t xml:space=\"preserve\"> и далее текст пункта, который не меняется.</w:t></w:r></w:p>";
    }
    return bench::packDocx(body);
}

std::string wordsValueFor(int k) {
    if (k % 3 == 2) return std::to_string(1 + k % 28) + ".0" + std::to_string(1 + k % 9) + ".2026";
    std::string whole = std::to_string(1000 + static_cast<long long>(k) * 3773117);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<size_t>(at), "\xC2\xA0");
    return whole + "," + std::to_string(10 + k);
}

void BM_WordsFill(benchmark::State& state) {
    const bool words = state.range(0) != 0;
    const std::string bytes = makeWordsDocx(words);
    ValueWords w{state.range(1) ? vx::inwords::Lang::Kk : vx::inwords::Lang::Ru, {}};
    for (auto _ : state) {
        std::unique_ptr<native::NativeDocument> d(native::loadDocument(bytes));
        for (int k = 0; k < 50; ++k) d->fillField("F" + std::to_string(k), wordsValueFor(k), &w);
        benchmark::DoNotOptimize(d->serialize());
    }
    if (!w.unreadable.empty()) state.SkipWithError("a value was not read");
}
// --words: the three fills in turn, 20 documents a batch, the least thread
// CPU time of a batch kept per fill, so that other programs weigh little.
int wordsTable(int rounds) {
    const std::string typed = makeWordsDocx(false), words = makeWordsDocx(true);
    double best[3] = {1e30, 1e30, 1e30};
    for (int r = 0; r < rounds; ++r)
        for (int v = 0; v < 3; ++v) {
            ValueWords w{v == 2 ? vx::inwords::Lang::Kk : vx::inwords::Lang::Ru, {}};
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            for (int n = 0; n < 20; ++n) {
                std::unique_ptr<native::NativeDocument> d(native::loadDocument(v == 0 ? typed : words));
                for (int k = 0; k < 50; ++k) d->fillField("F" + std::to_string(k), wordsValueFor(k), &w);
                benchmark::DoNotOptimize(d->serialize());
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            if (!w.unreadable.empty()) return 1;
            best[v] = std::min(best[v], ((b.tv_sec - a.tv_sec) * 1e6 + (b.tv_nsec - a.tv_nsec) / 1e3) / 20);
        }
    std::printf("50 places, one document (least of %d batches, thread CPU):\n", rounds);
    std::printf("  as typed         %8.1f us\n", best[0]);
    std::printf("  in words (ru)    %8.1f us  %.2fx\n", best[1], best[1] / best[0]);
    std::printf("  in words (kk)    %8.1f us  %.2fx\n", best[2], best[2] / best[0]);
    return 0;
}

BENCHMARK(BM_WordsFill)
    ->ArgNames({"words", "kk"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// A contract-like .rtf of about `megabytes` MB, most of it pictures (hex, as
// word processors write them) or all of it text, with 20 fields over its places.
std::string makeRtf(int megabytes, bool pictures) {
    std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\uc1\\pard\\f0\\fs24 ";
    const size_t target = static_cast<size_t>(megabytes) << 20;
    std::string picture = "{\\*\\shppict{\\pict\\pngblip\\picw800\\pich600 ";
    for (size_t i = 0; i < 512 * 1024; ++i) {
        static const char* hex = "0123456789abcdef";
        unsigned v = static_cast<unsigned>((i * 2654435761u) >> 13) & 0xFF;
        picture += hex[v >> 4];
        picture += hex[v & 15];
        if (i % 64 == 63) picture += '\n';
    }
    picture += "}}";
    // 60 places, then ordinary paragraphs (a bold word in each) and pictures up to the size.
    for (int place = 0; place < 60; ++place) {
        int f = place % 20;
        std::string name = "F" + std::to_string(f) + (place >= 20 ? "_" + std::to_string(place) : "");
        out += "\\u1055?\\u1091?\\u1085?\\u1082?\\u1090? " + std::to_string(place) + ": {\\*\\bkmkstart " + name +
               "}{\\b \\u1086?\\u1073?\\u1088?\\u1072?\\u1079?\\u1077?\\u1094?}{\\*\\bkmkend " + name +
               "} text of the clause.\\par\n";
    }
    while (out.size() < target) {
        if (pictures) out += picture + "\\par\n";
        for (int k = 0; k < 200 && out.size() < target; ++k)
            out +=
                "\\u1058?\\u1077?\\u1082?\\u1089?\\u1090? {\\b of the} contract clause, which stays as it is.\\par\n";
    }
    return out + "}";
}

// The whole native road for one document: load, fill every field, write out.
// Counters: file size, and the heap's peak over the fill as a multiple of it.
void BM_NativeRtfFill(benchmark::State& state) {
    const std::string file = makeRtf(static_cast<int>(state.range(0)), state.range(1) != 0);
    double peakTimes = 0;
    for (auto _ : state) {
        std::string bytes = file;  // as read from disk
        size_t base = heap::now.load();
        heap::peak.store(base);
        std::string out = fillNative(std::move(bytes), 20);
        peakTimes = static_cast<double>(heap::peak.load() - base) / static_cast<double>(file.size());
        benchmark::DoNotOptimize(out);
    }
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1 << 20);
    state.counters["peak_heap_x_file"] = peakTimes;
}
// {MB, pictures}
BENCHMARK(BM_NativeRtfFill)->Args({2, 1})->Args({10, 1})->Args({10, 0})->Unit(benchmark::kMillisecond);

void BM_OfficeFill(benchmark::State& state) {
    if (!uno::available()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    setEngine(Engine::Office);
    int fields = static_cast<int>(state.range(0)), places = static_cast<int>(state.range(1));
    fs::path file = fs::temp_directory_path() / ("vx-bench-" + std::to_string(fields) + ".docx");
    { std::ofstream(file, std::ios::binary) << makeDocx(fields, places, false); }
    auto app = CreateOfficeApp("Word.Application");
    if (!app) {
        state.SkipWithError("office did not start");
        return;
    }
    {
        Document warm = app->documents().add(file.string());
        warm.close();
    }
    for (auto _ : state) {
        Document doc = app->documents().add(file.string());
        for (int f = 0; f < fields; ++f) FillBookmarks(doc, "F" + std::to_string(f), valueFor(f));
        doc.close();
    }
    app->quit();
    fs::remove(file);
}
BENCHMARK(BM_OfficeFill)->Args({20, 100})->Args({50, 300})->Unit(benchmark::kMillisecond)->Iterations(10);

double medianMs(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t.empty() ? 0 : t[t.size() / 2];
}

// Per document through a warm, visible office: the template opened unfilled
// (the floor), filled in one trip (natively filled file opened), and filled
// bookmark by bookmark over the bridge. Each document is shown, then closed.
int officeTable(int runs) {
    if (!uno::available()) {
        std::puts("office: LibreOffice is not installed");
        return 1;
    }
    setEngine(Engine::Office);
    auto app = CreateOfficeApp("Word.Application");
    if (!app) return 1;
    fs::path tmp = fs::temp_directory_path() / ("vx-bench-office-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    std::printf("%-8s %12s %12s %9s %16s\n", "case", "floor ms", "one trip ms", "x floor", "per bookmark ms");
    for (auto [fields, places] : {std::pair{20, 100}, std::pair{50, 300}}) {
        const std::string bytes = makeDocx(fields, places, false);
        const fs::path file = tmp / ("template-" + std::to_string(fields) + ".docx");
        { std::ofstream(file, std::ios::binary) << bytes; }
        std::vector<FieldValue> values;
        for (int f = 0; f < fields; ++f) values.push_back({"F" + std::to_string(f), valueFor(f)});
        auto timed = [&](auto&& make) {
            std::vector<double> t;
            for (int i = 0; i <= runs; ++i) {
                auto t0 = std::chrono::steady_clock::now();
                Document d = make();
                app->setVisible(true);
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                d.close();
                if (i > 0) t.push_back(ms);  // the first one warms the office up
            }
            return medianMs(t);
        };
        double floor = timed([&] { return app->documents().add(file.string()); });
        double one = timed([&] { return FillDocument(*app, tmp.string(), "bench", bytes, values); });
        double per = timed([&] {
            Document d = app->documents().add(file.string());
            for (const auto& v : values) FillBookmarks(d, v.name, *v.value);
            return d;
        });
        std::printf("%-8s %12.1f %12.1f %8.2fx %16.1f\n",
                    (std::to_string(fields) + "x" + std::to_string(places)).c_str(), floor, one, one / floor, per);
    }
    app->quit();
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return 0;
}

// The first document of a session: the office started on demand by it, or
// started ahead (when the main window is shown) `aheadSeconds` before it.
int officeStartTable(int aheadSeconds) {
    if (!uno::available()) return 1;
    setEngine(Engine::Office);
    fs::path tmp = fs::temp_directory_path() / ("vx-bench-start-" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    const std::string bytes = makeDocx(20, 100, false);
    std::vector<FieldValue> values;
    for (int f = 0; f < 20; ++f) values.push_back({"F" + std::to_string(f), valueFor(f)});
    auto firstDocument = [&] {
        auto t0 = std::chrono::steady_clock::now();
        auto app = CreateOfficeApp("Word.Application");
        if (!app) return -1.0;
        Document d = FillDocument(*app, tmp.string(), "bench", bytes, values);
        app->setVisible(true);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        d.close();
        app->quit();
        return ms;
    };
    auto secondDocument = [&] { return firstDocument(); };
    double onDemand = firstDocument(), warm = secondDocument();
    shutdownOffices();
    for (int i = 0; i < aheadSeconds * 4; ++i) {
        startOfficeAhead();  // what the main window's timer does after it is shown
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    double ahead = firstDocument();
    shutdownOffices();
    std::printf("first document 20x100, office started on demand: %.0f ms\n", onDemand);
    std::printf("first document 20x100, office started %d s ahead: %.0f ms\n", aheadSeconds, ahead);
    std::printf("later documents 20x100 (warm office):          %.0f ms\n", warm);
    std::error_code ec;
    fs::remove_all(tmp, ec);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--words") == 0) return wordsTable(argc >= 3 ? std::atoi(argv[2]) : 30);
    if (argc >= 2 && std::strcmp(argv[1], "--office-start") == 0)
        return officeStartTable(argc >= 3 ? std::atoi(argv[2]) : 5);
    if (argc >= 2 && std::strcmp(argv[1], "--office") == 0) {
        int rc = officeTable(argc >= 3 ? std::atoi(argv[2]) : 10);
        shutdownOffices();
        return rc;
    }
    if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) {
        fs::create_directories(argv[2]);
        for (auto [f, p] : {std::pair{20, 100}, std::pair{50, 300}, std::pair{50, 5000}}) {
            std::string tag = std::to_string(f) + "x" + std::to_string(p);
            std::ofstream(fs::path(argv[2]) / ("bookmarks-" + tag + ".docx"), std::ios::binary)
                << makeDocx(f, p, false);
            std::ofstream(fs::path(argv[2]) / ("tags-" + tag + ".docx"), std::ios::binary) << makeDocx(f, p, true);
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--time") == 0) {
        std::string bytes = native::readFileBytes(argv[2]);
        int fields = std::atoi(argv[3]), iters = std::atoi(argv[4]);
        std::string out = fillNative(bytes, fields);  // warm-up, and the output for inspection
        std::ofstream(std::string(argv[2]) + ".filled.docx", std::ios::binary) << out;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < iters; ++i) benchmark::DoNotOptimize(fillNative(bytes, fields));
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / iters;
        std::printf("%.1f\n", us);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shutdownOffices();
    return 0;
}
