// Document lists: 10,000 documents made from 200 templates with 20 KB of text each.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "data/db/database.h"
#include "data/dm/dm.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::db;

namespace {

// Built once by world() and shared by every benchmark below, so all of them work on the same
// database and the same dataset. It is made during the first benchmark's call, before that
// benchmark's timed loop begins.
struct World {
    fs::path dir;
    std::string file;
    Connection conn;
    std::unique_ptr<Transaction> trRead, trWrite;
    std::unique_ptr<data::TDM> dm;

    World() {
        std::string tmpl = (fs::temp_directory_path() / "vxbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        file = (dir / "VornexDoc" / "BASEVORNEX.FDB").string();
        prepareEmbeddedEngine(file);
        createNewDatabase(conn, ConnectParams{file, "SYSDBA", "quillbark", {}});
        conn.executeScript("INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (1000, 'Договоры');");
        Transaction w(conn, tpbWrite());
        w.start();
        Statement tpl(
            w, "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG, DOC_TEXT) VALUES (:ID, 1000, :N, :L, :T)");
        std::string para = "Настоящее соглашение заключено между сторонами о нижеследующем. Қазақстан Республикасы. ";
        // Each template holds at least 20000 bytes (not characters) of repeated text. Templates
        // with t = 0, 20, …, 180, ten in all (IDs 1, 21, …, 181), end with the phrase searched for
        // below.
        for (int t = 0; t < 200; ++t) {
            std::string text;
            while (text.size() < 20000) text += para;
            if (t % 20 == 0) text += " ДОГОВОР-ОФЕРТА";  // one template in twenty mentions it at the very end
            tpl.setParam("ID", std::int64_t{t + 1});
            tpl.setParam("N", "Шаблон " + std::to_string(t));
            // Even t gets language 1, odd t gets language 2.
            tpl.setParam("L", std::int64_t{t % 2 + 1});
            tpl.setParam("T", text);
            tpl.execute();
        }
        Statement doc(w, "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (:ID, :T, :N, 0)");
        // Document d uses template d % 200 + 1, so every template has 50 documents. The 20
        // documents with d a multiple of 500 get the name with the searched word.
        for (int d = 0; d < 10000; ++d) {
            doc.setParam("ID", std::int64_t{d + 1});
            doc.setParam("T", std::int64_t{d % 200 + 1});
            doc.setParam("N", (d % 500 == 0 ? "Договор № " : "Документ № ") + std::to_string(d));
            doc.execute();
        }
        // All rows are committed before the read transaction starts, so that transaction sees
        // them.
        w.commit();
        trRead = std::make_unique<Transaction>(conn, tpbRead());
        trWrite = std::make_unique<Transaction>(conn, tpbWrite());
        trRead->start();
        dm = std::make_unique<data::TDM>(conn, *trRead, *trWrite);
    }
    // Released in reverse order of building: dm before the transactions it was built over, and
    // those before the database is dropped. remove_all reports through ec, so a failure does not
    // throw from the destructor.
    ~World() {
        dm.reset();
        trRead.reset();
        trWrite.reset();
        conn.dropDatabase();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::uintmax_t fileSize() const { return fs::file_size(file); }
};

World& world() {
    static World w;
    return w;
}

void BM_OpenDocumentsShowFirst50(benchmark::State& state) {
    auto& w = world();
    auto& d = *w.dm->RST_DOC;
    for (auto _ : state) {
        // Each iteration reopens the dataset, so the time covers the query and reading four fields
        // of the first 50 rows.
        d.close();
        d.open();
        std::size_t chars = 0;
        for (int r = 0; r < 50; ++r)
            for (const char* f : {"DOC_NAME", "DATE_CREATE", "DOC_NAME_REF", "FOLDER_NAME"})
                chars += d.text(r, d.fieldIndex(f)).size();
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_OpenDocumentsShowFirst50)->Unit(benchmark::kMillisecond);

void BM_OpenDocumentsScrollToEnd(benchmark::State& state) {
    auto& d = *world().dm->RST_DOC;
    for (auto _ : state) {
        d.close();
        d.open();
        d.last();
        benchmark::DoNotOptimize(d.rowCount());
    }
}
BENCHMARK(BM_OpenDocumentsScrollToEnd)->Unit(benchmark::kMillisecond);

void BM_ReopenWithLanguageCondition(benchmark::State& state) {
    auto& w = world();
    auto& d = *w.dm->RST_DOC;
    for (auto _ : state) {
        // Conditions are cleared before each run so they do not pile up across iterations, and
        // again after the loop so the next benchmark finds the plain list.
        w.dm->DisableAllCondition(&d);
        w.dm->RunCondition(&d, true, Value{}, "kaz", "");
        d.last();
        benchmark::DoNotOptimize(d.rowCount());
    }
    w.dm->DisableAllCondition(&d);
}
BENCHMARK(BM_ReopenWithLanguageCondition)->Unit(benchmark::kMillisecond);

// The search box: name or template text, any case; every matching row read.
void BM_FindNameOver10kDocuments(benchmark::State& state) {
    auto& w = world();
    auto& d = *w.dm->RST_DOC;
    const auto before = w.fileSize();
    int rows = 0;
    for (auto _ : state) {
        w.dm->DisableAllCondition(&d);
        // By the data built in World, the ten templates ending with the phrase are used by 50
        // documents each, 500 in all. The 20 documents named with the word use templates 1 and
        // 101, which are both among those ten. A search over names and template text therefore
        // reads 500 rows.
        w.dm->RunCondition(&d, true, std::string("договор"), "findname", "DNAME");
        d.fetchAllRows();
        rows = d.rowCount();
    }
    w.dm->DisableAllCondition(&d);
    state.counters["rows"] = rows;
    // How many bytes the database file grew across all iterations, divided by 1024.
    state.counters["file_growth_KB"] = static_cast<double>(w.fileSize() - before) / 1024.0;
}
BENCHMARK(BM_FindNameOver10kDocuments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
