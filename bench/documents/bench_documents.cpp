// Documents: the values offered while typing, over 10,000 documents of 20 fields
// each (200,000 stored values); opening the editor for a document of 50 fields;
// the search box over those values.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "data/db/database.h"
#include "data/dm/dm.h"
#include "data/dm/searchindex.h"
#include "dataui/datasettablemodel.h"
#include "data/dm/documents.h"
#include "documents/frmedtdoc.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::db;

namespace {

constexpr int kDocs = 10000;
constexpr int kFields = 20;  // per ordinary template
constexpr int kWide = 50;    // fields of the wide template

struct World {
    fs::path dir;
    std::string file;
    Connection conn;
    std::unique_ptr<Transaction> trRead, trWrite;
    std::unique_ptr<data::TDM> dm;
    std::int64_t wideDoc = 0;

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
        Statement fld(w, "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES (:I, :N, :T, :I)");
        for (int f = 0; f < kWide; ++f) {
            fld.setParam("I", std::int64_t{5000 + f});
            fld.setParam("N", "F" + std::to_string(f));
            fld.setParam("T", "Поле " + std::to_string(f));
            fld.execute();
        }
        Statement tpl(w, "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_TEXT) VALUES (:I, 1000, :N, 'текст')");
        Statement link(
            w, "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (NEXT VALUE FOR GEN_REF_DOC_FIELD, :D, :F)");
        for (int t = 1; t <= 21; ++t) {
            tpl.setParam("I", std::int64_t{t});
            tpl.setParam("N", "Шаблон " + std::to_string(t));
            tpl.execute();
            for (int f = 0; f < (t == 21 ? kWide : kFields); ++f) {
                link.setParam("D", std::int64_t{t});
                link.setParam("F", std::int64_t{5000 + f});
                link.execute();
            }
        }
        Statement doc(w, "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (:I, :T, :N, 0)");
        Statement val(w,
                      "INSERT INTO TBL_DOC_FIELD (ID, ID_FIELD_REF, ID_DOC, FIELD_VALUE) VALUES "
                      "(NEXT VALUE FOR GEN_TBL_DOC_FIELD, :F, :D, :V)");
        for (int d = 1; d <= kDocs + 1; ++d) {
            const bool wide = d == kDocs + 1;
            doc.setParam("I", std::int64_t{d});
            doc.setParam("T", std::int64_t{wide ? 21 : d % 20 + 1});
            doc.setParam("N", "Документ № " + std::to_string(d));
            doc.execute();
            for (int f = 0; f < (wide ? kWide : kFields); ++f) {
                val.setParam("F", std::int64_t{5000 + f});
                val.setParam("D", std::int64_t{d});
                // A handful of cities repeat; names are mostly new.
                val.setParam("V",
                             f == 0 ? "Город " + std::to_string(d % 7) : "Значение " + std::to_string(d * 31 % 977));
                val.execute();
            }
        }
        wideDoc = kDocs + 1;
        w.commit();
        trRead = std::make_unique<Transaction>(conn, tpbRead());
        trWrite = std::make_unique<Transaction>(conn, tpbWrite());
        dm = std::make_unique<data::TDM>(conn, *trRead, *trWrite);
        dm->RST_DOC->open();
        dm->RST_DOC->fetchAllRows();
    }
    ~World() {
        dm.reset();
        trRead.reset();
        trWrite.reset();
        try {
            conn.dropDatabase();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench: the database was not dropped: %s\n", e.what());
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

World& world() {
    static World w;
    return w;
}

// The list for a field whose values mostly repeat (the engine reads far past
// the first ten rows) and for one whose values are mostly new.
void BM_EarlierValues(benchmark::State& state) {
    World& w = world();
    const std::int64_t field = 5000 + state.range(0);
    std::size_t n = 0;
    for (auto _ : state) n = data::earlierValues(*w.dm, field, 1).size();
    state.counters["values"] = static_cast<double>(n);
}
BENCHMARK(BM_EarlierValues)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Creating, showing and closing the editor over a document of 50 fields.
void BM_OpenEditor50Fields(benchmark::State& state) {
    World& w = world();
    data::Dataset& doc = *w.dm->RST_DOC;
    if (!doc.locate("ID", w.wideDoc)) state.SkipWithError("no wide document");
    for (auto _ : state) {
        auto f = std::make_unique<docs::TFrmEdtDoc>(nullptr, *w.dm, w.wideDoc, true);
        f->show();
        QApplication::processEvents();
        if (f->valueModel()->rowCount() != kWide) state.SkipWithError("the grid does not show 50 fields");
        // Closing re-reads the whole documents list: not part of opening.
        state.PauseTiming();
        f->reject();
        f.reset();
        if (!doc.locate("ID", w.wideDoc)) state.SkipWithError("no wide document");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditor50Fields)->Unit(benchmark::kMillisecond);

// The search box over the names, the templates' texts and the 200,000 values
// typed: a word few documents hold, one a seventh of them hold, one none holds.
// Every matching row is read; the database file must not grow.
void BM_SearchTypedValues(benchmark::State& state) {
    World& w = world();
    data::Dataset& d = *w.dm->RST_DOC;
    const char* texts[] = {"значение 97", "город 3", "нет такого"};
    const std::string text = texts[state.range(0)];
    w.dm->DisableAllCondition(&d);
    w.dm->RunCondition(&d, true, text, "findname", "DNAME");  // the copy is made once, its log on first use
    const auto before = fs::file_size(w.file);
    int rows = 0;
    for (auto _ : state) {
        w.dm->DisableAllCondition(&d);
        w.dm->RunCondition(&d, true, text, "findname", "DNAME");
        d.fetchAllRows();
        rows = d.rowCount();
    }
    w.dm->DisableAllCondition(&d);
    d.open();
    state.counters["rows"] = rows;
    state.counters["file_growth_KB"] = static_cast<double>(fs::file_size(w.file) - before) / 1024.0;
}
BENCHMARK(BM_SearchTypedValues)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The first search after a value was typed somewhere: only that document is
// read again.
void BM_SearchAfterAChange(benchmark::State& state) {
    World& w = world();
    data::Dataset& d = *w.dm->RST_DOC;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Transaction t(w.conn, tpbWrite());
            t.start();
            Statement u(t, "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = :V WHERE ID_DOC = 17 AND ID_FIELD_REF = 5001");
            u.setParam("V", "Правка " + std::to_string(++n));
            u.execute();
            t.commit();
        }
        state.ResumeTiming();
        w.dm->DisableAllCondition(&d);
        w.dm->RunCondition(&d, true, "правка " + std::to_string(n), "findname", "DNAME");
        d.fetchAllRows();
        if (d.rowCount() != 1) state.SkipWithError("the new value was not found");
    }
    state.counters["full_loads"] = static_cast<double>(w.dm->searchIndex().fullLoads());
    w.dm->DisableAllCondition(&d);
    d.open();
}
BENCHMARK(BM_SearchAfterAChange)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
