// Many documents from one table: 1,000 rows x 20 fields into .docx files with
// the native engine, and PDFs through one warm LibreOffice.
//   batch_bench [benchmark flags]     Google Benchmark run
// BM_FillRowsMemory runs vornexdoc-fill --engine office --rows over 2,000 rows and
// reports the resident memory of it and of its office after row 200 and at the end.
//   batch_bench --inputs DIR          writes the template (bookmarks and {tag} variants) and
//                                     the tables rows-1000.csv and rows-100.csv (batch-compare.sh)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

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
        if (tags) body += "<w:r><w:t>{" + name + "}</w:t></w:r>";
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
        output.write(
            batchName("{F0}", t.header, row.fields, n), exts,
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
            output.write(
                alike ? std::string("Акт") : "Акт " + std::to_string(r), {".docx"},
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

// Resident kilobytes of a process, 0 when it is gone.
long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The office a vornexdoc-fill started (its child soffice.bin), 0 while there is none.
pid_t officeOf(pid_t parent) {
    pid_t found = 0;
    DIR* d = opendir("/proc");
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(soffice.bin)") == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) found = pid;
    }
    closedir(d);
    return found;
}

// A long batch through the office: memory of the filling process and of the
// office must stay flat once the first rows have warmed both (within 2 MB).
void BM_FillRowsMemory(benchmark::State& state) {
    if (!uno::available()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    const int rows = static_cast<int>(state.range(0)), warm = 200;
    Inputs in;
    std::ofstream(in.dir / "t.csv", std::ios::binary) << makeCsv(rows);
    long fill0 = 0, fill1 = 0, office0 = 0, office1 = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        const std::string table = (in.dir / "t.csv").string(), tpl = (in.dir / "t.docx").string(),
                          out = (in.dir / "out").string();
        fs::remove_all(in.dir / "out");
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("VORNEXDOC_OFFICE_HEADLESS", "1", 1);
            execl(VX_FILL, VX_FILL, "--engine", "office", "--rows", table.c_str(), tpl.c_str(), out.c_str(), "--name",
                  "{#}", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* listed = fdopen(fds[0], "r");
        int n = 0;
        for (char line[4096]; std::fgets(line, sizeof line, listed);) {
            ++n;
            if (n == warm || n == rows) {
                const pid_t office = officeOf(pid);
                (n == warm ? fill0 : fill1) = residentKb(pid);
                (n == warm ? office0 : office1) = office ? residentKb(office) : 0;
            }
        }
        std::fclose(listed);
        int status = 0;
        waitpid(pid, &status, 0);
        if (n != rows || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(("vornexdoc-fill wrote " + std::to_string(n) + " rows").c_str());
            return;
        }
    }
    state.counters["fill_MB_at_200"] = fill0 / 1024.0;
    state.counters["fill_MB_at_end"] = fill1 / 1024.0;
    state.counters["office_MB_at_200"] = office0 / 1024.0;
    state.counters["office_MB_at_end"] = office1 / 1024.0;
    state.SetItemsProcessed(state.iterations() * rows);
    if (fill1 - fill0 > 2048)
        state.SkipWithError(
            ("vornexdoc-fill grew " + std::to_string((fill1 - fill0) / 1024.0) + " MB after row 200").c_str());
}
BENCHMARK(BM_FillRowsMemory)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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
