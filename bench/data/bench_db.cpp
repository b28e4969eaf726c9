// Database figures: making a database, attaching, and writing documents.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "data/db/database.h"

namespace fs = std::filesystem;
using namespace vx::db;

namespace {

const fs::path& root() {
    // Made once on first use: the temporary directory, the engine prepared for a database path
    // inside it before any database call, and the directory's removal registered for exit.
    static const fs::path r = [] {
        std::string tmpl = (fs::temp_directory_path() / "vxbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        prepareEmbeddedEngine((fs::path(tmpl) / "VornexDoc" / "BASEVORNEX.FDB").string());
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root(), ec);
        });
        return fs::path(tmpl);
    }();
    return r;
}

ConnectParams params(const char* name) {
    // Every database lives under root()/VornexDoc with the same credentials; only the file name
    // differs.
    return ConnectParams{(root() / "VornexDoc" / name).string(), "SYSDBA", "quillbark", {}};
}

void BM_CreateDatabaseWithSchema(benchmark::State& state) {
    for (auto _ : state) {
        Connection c;
        createNewDatabase(c, params("create.fdb"));
        // Dropping the database each time lets the next iteration create the same file again.
        c.dropDatabase();
    }
}
BENCHMARK(BM_CreateDatabaseWithSchema)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Attach(benchmark::State& state) {
    {
        // Created before the timed loop, so only attach and detach are timed.
        Connection c;
        createNewDatabase(c, params("attach.fdb"));
    }
    for (auto _ : state) {
        Connection c;
        c.attach(params("attach.fdb"));
        c.detach();
    }
    Connection c;
    c.attach(params("attach.fdb"));
    c.dropDatabase();
}
BENCHMARK(BM_Attach)->Unit(benchmark::kMillisecond);

// 10,000 documents through VIEW_DOC, keys from the generator as the
// application takes them; range(0) = 1 commits each insert like a posted row.
void BM_Insert10kDocumentsThroughView(benchmark::State& state) {
    // Argument 0 commits once after all rows; argument 1 commits after each insert.
    const bool commitEach = state.range(0) == 1;
    for (auto _ : state) {
        // Creating the database, adding the two setup rows and preparing the insert are kept out
        // of the timing.
        state.PauseTiming();
        Connection c;
        createNewDatabase(c, params("insert.fdb"));
        Transaction w(c, tpbWrite());
        c.executeScript(
            "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (1000, 'Т');"
            "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (1000, 1000, 'Шаблон', 1);");
        Statement ins(w,
                      "INSERT INTO VIEW_DOC (ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER) "
                      "VALUES (NEXT VALUE FOR GEN_TBL_DOC, :ID_DOC, :DOC_NAME, :DATE_CREATE, :ID_FOLDER)");
        // One timestamp serves every row, so reading the clock stays out of the loop.
        const Timestamp now = currentTimestamp();
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            ins.setParam("ID_DOC", std::int64_t{1000});
            ins.setParam("DOC_NAME", "Договор № " + std::to_string(i));
            ins.setParam("DATE_CREATE", now);
            ins.setParam("ID_FOLDER", std::int64_t{0});
            ins.execute();
            if (commitEach) w.commit();
        }
        // Commits whatever the loop left uncommitted, still inside the timing.
        if (w.active()) w.commit();
        state.PauseTiming();
        c.dropDatabase();
        state.ResumeTiming();
    }
    // Reported as items per second, counting 10,000 documents per iteration.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Insert10kDocumentsThroughView)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
