// Filling speed: native engine and LibreOffice (warm office), on generated
// .docx templates with F fields over P places (bookmarks F7, F7_1, F7_2 ...).
//   docgen_bench [benchmark flags]           Google Benchmark run
//   docgen_bench --inputs DIR                writes the templates, bookmark and {tag} variants
//   docgen_bench --time FILE FIELDS ITERS    mean microseconds per native fill (compare.sh)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "docgen/fill.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "docgen/uno/uno_office.h"

using namespace vx::docgen;
namespace fs = std::filesystem;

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
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Пункт " + std::to_string(k + 1) + ". Значение поля: </w:t></w:r>";
        if (tags) {
            body += "<w:r><w:t>{" + name + "}</w:t></w:r>";
        } else {
            body += "<w:bookmarkStart w:id=\"" + std::to_string(k) + "\" w:name=\"" + esc(mark) +
                    "\"/><w:r><w:t>образец</w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(k) + "\"/>";
        }
        body += "<w:r><w:t xml:space=\"preserve\"> и далее текст пункта, который не меняется.</w:t></w:r></w:p>";
    }
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "<w:sectPr/></w:body></w:document>";
    const char* ct =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
    const char* rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    // Built through an empty archive so the bench needs no fixture file.
    std::string empty("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);
    native::ZipArchive z = native::ZipArchive::read(empty);
    z.replace("[Content_Types].xml", ct);
    z.replace("_rels/.rels", rels);
    z.replace("word/document.xml", doc);
    return z.serialize();
}

std::string valueFor(int f) { return "Значение " + std::to_string(f) + " — Қазақстан"; }

std::string fillNative(const std::string& bytes, int fields) {
    std::shared_ptr<native::NativeDocument> d(native::loadDocument(bytes));
    Document doc(d);
    for (int f = 0; f < fields; ++f) FillBookmarks(doc, "F" + std::to_string(f), valueFor(f));
    return d->serialize();
}

void BM_NativeFill(benchmark::State& state) {
    int fields = static_cast<int>(state.range(0)), places = static_cast<int>(state.range(1));
    std::string bytes = makeDocx(fields, places, false);
    for (auto _ : state) benchmark::DoNotOptimize(fillNative(bytes, fields));
}
BENCHMARK(BM_NativeFill)->Args({20, 100})->Args({50, 300})->Unit(benchmark::kMillisecond);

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
    { Document warm = app->documents().add(file.string()); warm.close(); }
    for (auto _ : state) {
        Document doc = app->documents().add(file.string());
        for (int f = 0; f < fields; ++f) FillBookmarks(doc, "F" + std::to_string(f), valueFor(f));
        doc.close();
    }
    app->quit();
    fs::remove(file);
}
BENCHMARK(BM_OfficeFill)->Args({20, 100})->Args({50, 300})->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) {
        fs::create_directories(argv[2]);
        for (auto [f, p] : {std::pair{20, 100}, std::pair{50, 300}}) {
            std::string tag = std::to_string(f) + "x" + std::to_string(p);
            std::ofstream(fs::path(argv[2]) / ("bookmarks-" + tag + ".docx"), std::ios::binary) << makeDocx(f, p, false);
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
