// Many documents from one table: 1,000 rows x 20 fields into .docx files with
// the native engine, and PDFs through one warm LibreOffice.
//   batch_bench [benchmark flags]     Google Benchmark run
//   batch_bench --inputs DIR          writes the template (bookmarks and {tag} variants) and
//                                     the tables rows-1000.csv and rows-100.csv (batch-compare.sh)
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/csv.h"
#include "docgen/batch.h"
#include "bench/docgen/minidocx.h"
#include "docgen/native/zipio.h"
#include "docgen/uno/uno_office.h"

using namespace vx::docgen;
namespace fs = std::filesystem;

namespace {

constexpr int kFields = 20;

// One paragraph per field: the field as a bookmark, or as a docxtemplater {tag}.
std::string makeDocx(bool tags) {
    std::string body;
    for (int f = 0; f < kFields; ++f) {
        std::string name = "F" + std::to_string(f);
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Пункт " + std::to_string(f + 1) + ": </w:t></w:r>";
        if (tags)
            body += "<w:r><w:t>{" + name + "}</w:t></w:r>";
        else
            body += "<w:bookmarkStart w:id=\"" + std::to_string(f) + "\" w:name=\"" + name +
                    "\"/><w:r><w:t>образец</w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(f) + "\"/>";
        body += "<w:r><w:t xml:space=\"preserve\"> — текст, который не меняется.</w:t></w:r></w:p>";
    }
    return bench::packDocx(body);
}

// Plain values (no separator or quote), so the comparison's reader may split lines.
std::string makeCsv(int rows) {
    std::string s;
    for (int f = 0; f < kFields; ++f) s += (f ? ";F" : "F") + std::to_string(f);
    s += "\n";
    for (int r = 1; r <= rows; ++r) {
        for (int f = 0; f < kFields; ++f)
            s += (f ? ";" : "") + std::string("Значение ") + std::to_string(f) + " строки " + std::to_string(r) +
                 " — Қазақстан";
        s += "\n";
    }
    return s;
}

struct Inputs {
    fs::path dir = fs::temp_directory_path() / ("vx-batch-bench-" + std::to_string(::getpid()));
    Inputs() {
        fs::create_directories(dir);
        std::ofstream(dir / "t.docx", std::ios::binary) << makeDocx(false);
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The rows into files as vornexdoc-fill --rows does: name, fill into the work
// folder, read back, move into place.
void runBatch(const Inputs& in, const vx::csv::Table& t, const fs::path& out, bool pdf) {
    fs::remove_all(out);
    BatchFiller filler((in.dir / "t.docx").string());
    BatchOutput output(out);
    const std::vector<std::string> exts{pdf ? std::string(".pdf") : filler.extension()};
    int n = 0;
    for (const auto& row : t.rows) {
        std::vector<FieldValue> values;
        for (size_t k = 0; k < t.header.size(); ++k) values.push_back({t.header[k], row.fields[k]});
        ++n;
        output.write(batchName("{F0}", t.header, row.fields, n), exts,
                     [&](const std::vector<fs::path>& parts) { filler.fill(values, parts); }, n, row.fields);
    }
}

// 20,000 rows named alike ("Акт", "Акт (2)"...) against 20,000 names of their
// own: the next free number is kept per name, so both take about as long.
void BM_BatchNames(benchmark::State& state) {
    const bool alike = state.range(1) == 1;
    const int rows = static_cast<int>(state.range(0));
    const std::string docx = makeDocx(false);
    const fs::path out = fs::temp_directory_path() / ("vx-batch-names-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        BatchOutput output(out);
        for (int r = 1; r <= rows; ++r)
            output.write(alike ? std::string("Акт") : "Акт " + std::to_string(r), {".docx"},
                         [&](const std::vector<fs::path>& parts) { std::ofstream(parts[0], std::ios::binary) << docx; });
    }
    fs::remove_all(out);
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_BatchNames)->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BatchNativeDocx(benchmark::State& state) {
    setEngine(Engine::Native);
    Inputs in;
    const auto table = vx::csv::parse(makeCsv(static_cast<int>(state.range(0))));
    for (auto _ : state) runBatch(in, table, in.dir / "out", false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BatchNativeDocx)->Arg(1000)->Unit(benchmark::kMillisecond);

// Filled natively, converted by an office started before the timing.
void BM_BatchPdfWarmOffice(benchmark::State& state) {
    if (!uno::available()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    setEngine(Engine::Native);
    Inputs in;
    const auto table = vx::csv::parse(makeCsv(static_cast<int>(state.range(0))));
    runBatch(in, vx::csv::parse(makeCsv(1)), in.dir / "warm", true);
    for (auto _ : state) runBatch(in, table, in.dir / "out", true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BatchPdfWarmOffice)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--inputs") == 0) {
        fs::create_directories(argv[2]);
        std::ofstream(fs::path(argv[2]) / "bookmarks-20.docx", std::ios::binary) << makeDocx(false);
        std::ofstream(fs::path(argv[2]) / "tags-20.docx", std::ios::binary) << makeDocx(true);
        std::ofstream(fs::path(argv[2]) / "rows-1000.csv", std::ios::binary) << makeCsv(1000);
        std::ofstream(fs::path(argv[2]) / "rows-100.csv", std::ios::binary) << makeCsv(100);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shutdownOffices();
    return 0;
}
