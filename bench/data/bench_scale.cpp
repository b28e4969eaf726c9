// What a clerk waits for over a database of many documents made by
// bench_generate (VX_SCALE_DB=FILE, a local file): the documents list, its
// search and filter, the values offered while typing, the editor of a
// 50-field document, saving a value, the field dictionary and the template
// catalogue. bench/data/scale-table.py runs it on two sizes and compares.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/data/generator.h"
#include "data/db/database.h"
#include "data/dm/dm.h"
#include "data/dm/searchindex.h"
#include "dataui/cataloguemodel.h"
#include "dataui/datasettablemodel.h"
#include "data/dm/documents.h"
#include "documents/frmedtdoc.h"
#include "references/gridref.h"
#include "references/mainactions.h"
#include "templates/frmtemplate.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::db;

namespace {

// Runs a one-row query and returns its first column. With no row, the result is an empty Value,
// which intOf below turns into 0. Parameters are bound by name before execute, and the statement
// is closed before the value is returned.
Value scalarOf(Transaction& t, const std::string& sql,
               std::initializer_list<std::pair<const char*, Value>> params = {}) {
    Statement s(t, sql);
    for (const auto& [n, v] : params) s.setParam(n, v);
    s.execute();
    Value v = s.fetch() ? s.value(0) : Value{};
    s.close();
    return v;
}
// Anything that is not a 64-bit integer reads as 0, such as the empty Value that scalarOf gives
// for no row. The World constructor relies on this to spot a database without the generated data.
std::int64_t intOf(const Value& v) { return std::holds_alternative<std::int64_t>(v) ? std::get<std::int64_t>(v) : 0; }

// Holds the state every benchmark shares: one connection, a read and a write transaction, the data
// module built on them, and ids looked up once, so each run measures against the same documents.
// world() builds it once, and it is torn down at exit.
struct World {
    std::string file;
    Connection conn;
    std::unique_ptr<Transaction> trRead, trWrite;
    std::unique_ptr<data::TDM> dm;
    fs::path temp;
    std::int64_t documents = 0;
    std::int64_t wideTemplate = 0, wideDoc = 0;
    std::int64_t busyTemplate = 0, busyType = 0;
    std::int64_t busiestTemplate = 0;  // the one most documents are made from
    std::int64_t cityField = 0, personField = 0, latestDoc = 0;
    Timestamp monthAgo;
    std::string typedValue;
    double firstSearchMs = -1;

    // Without VX_SCALE_DB the run exits with status 2, before any benchmark starts.
    World() {
        const char* env = std::getenv("VX_SCALE_DB");
        if (!env || !*env) {
            std::fprintf(stderr, "bench_scale: set VX_SCALE_DB to a database made by bench_generate\n");
            std::exit(2);
        }
        file = fs::absolute(env).string();
        prepareEmbeddedEngine(file);
        conn.attach(ConnectParams{file, "SYSDBA", "quillbark", {}});
        trRead = std::make_unique<Transaction>(conn, tpbRead());
        trWrite = std::make_unique<Transaction>(conn, tpbWrite());
        dm = std::make_unique<data::TDM>(conn, *trRead, *trWrite);
        // mkdtemp replaces the X's in place, so tmpl then holds the created directory's path. The
        // data module's FTemp gets that path with a trailing slash.
        std::string tmpl = (fs::temp_directory_path() / "vxscale-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        temp = tmpl;
        dm->FTemp = temp.string() + "/";

        Transaction& t = *trRead;
        documents = intOf(scalarOf(t, "SELECT COUNT(*) FROM TBL_DOC"));
        // Takes the first template linked to at least 50 fields. The generator makes such wide
        // templates, and BM_OpenEditor50Fields opens this template's newest document.
        wideTemplate =
            intOf(scalarOf(t, "SELECT FIRST 1 ID_DOC FROM REF_DOC_FIELD GROUP BY ID_DOC HAVING COUNT(*) >= 50"));
        wideDoc = intOf(scalarOf(t, "SELECT MAX(ID) FROM TBL_DOC WHERE ID_DOC = :T", {{"T", wideTemplate}}));
        latestDoc = intOf(scalarOf(t, "SELECT MAX(ID) FROM TBL_DOC"));
        // The newest document's template, and that template's type below, drive filter cases 0 and
        // 1.
        busyTemplate = intOf(scalarOf(t, "SELECT ID_DOC FROM TBL_DOC WHERE ID = :D", {{"D", latestDoc}}));
        busyType = intOf(scalarOf(t, "SELECT ID_DOC_TYPE FROM REF_DOC WHERE ID = :T", {{"T", busyTemplate}}));
        // Ties on the count go to the lowest template id, so the choice repeats on the same
        // database.
        busiestTemplate =
            intOf(scalarOf(t, "SELECT FIRST 1 ID_DOC FROM TBL_DOC GROUP BY ID_DOC ORDER BY COUNT(*) DESC, ID_DOC"));
        // Generated dictionary names are a concept prefix followed by a number. This takes the
        // lowest-id city field, and the next line the lowest-id person field; 0 means none exists.
        cityField = intOf(scalarOf(t, "SELECT MIN(ID) FROM REF_FIELD WHERE FIELD_NAME STARTING WITH 'GOROD'"));
        personField = intOf(scalarOf(t, "SELECT MIN(ID) FROM REF_FIELD WHERE FIELD_NAME STARTING WITH 'FIO'"));
        // The IIN-prefixed value stored on the newest document, as a clerk would have typed it,
        // becomes search term 3.
        typedValue = db::toDisplayString(
            scalarOf(t,
                     "SELECT FIRST 1 V.FIELD_VALUE FROM TBL_DOC_FIELD V JOIN REF_FIELD F ON F.ID = V.ID_FIELD_REF "
                     "WHERE V.ID_DOC = :D AND F.FIELD_NAME STARTING WITH 'IIN'",
                     {{"D", latestDoc}}));
        // monthAgo is moved back a month only when the newest creation date is a Timestamp;
        // otherwise it keeps its default.
        Value newest = scalarOf(t, "SELECT MAX(DATE_CREATE) FROM TBL_DOC");
        if (auto* ts = std::get_if<Timestamp>(&newest)) {
            monthAgo = *ts;
            monthAgo.date.month -= 1;
            // January wraps to December of the year before. Newest 2025-01-31 gives month 0, then
            // 12 and year 2024, and the day clamp below gives 2024-12-28.
            if (monthAgo.date.month < 1) monthAgo.date.month = 12, --monthAgo.date.year;
            // Clamping the day to 28 keeps the date valid in every month, so 31 March becomes 28
            // February.
            monthAgo.date.day = std::min(monthAgo.date.day, 28);
        }
        // Any of these three at 0 means the generator's data is missing, and the benchmarks would
        // have nothing to open.
        if (documents == 0 || wideDoc == 0 || cityField == 0) {
            std::fprintf(stderr, "bench_scale: %s is not a database made by bench_generate\n", file.c_str());
            std::exit(2);
        }
        std::fprintf(stderr, "bench_scale: %lld documents\n", static_cast<long long>(documents));
    }
    ~World() {
        // The data module was given the connection and both transactions by reference, so it is
        // destroyed first, then the transactions, then the connection. The temp directory goes
        // last, and errors are ignored.
        dm.reset();
        trRead.reset();
        trWrite.reset();
        conn.detach();
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
    // The documents list as the main window resets it: no condition, open.
    void plainList() {
        // Benchmarks that narrow the list call this at the end, so the next one starts from the
        // plain open list.
        dm->DisableAllCondition(dm->RST_DOC.get());
        dm->RST_DOC->open();
    }
};

// A function-local static, built on the first call. main makes that call before any benchmark, so
// the setup is never timed.
World& world() {
    static World w;
    return w;
}

// Reports the dataset's row count after the loop, next to the total number of documents.
void counters(benchmark::State& state, const data::Dataset& ds) {
    state.counters["rows"] = static_cast<double>(ds.rowCount());
    state.counters["docs"] = static_cast<double>(world().documents);
}

// The main window's list: the first rows shown, with the current document's fields.
void BM_OpenDocumentList(benchmark::State& state) {
    World& w = world();
    data::TDM& dm = *w.dm;
    // Conditions are cleared and the field dataset is opened once, outside the loop, so each
    // iteration times only closing and reopening the list.
    dm.DisableAllCondition(dm.RST_DOC.get());
    dm.RST_DOC_FIELD->open();
    for (auto _ : state) {
        dm.RST_DOC->close();
        dm.RST_DOC->open();
    }
    counters(state, *dm.RST_DOC);
}
BENCHMARK(BM_OpenDocumentList)->Unit(benchmark::kMillisecond);

// Ctrl+End in the list as the main window has it: opened, its last row made
// current, the catalogue model placing what was read.
void BM_ScrollToEnd(benchmark::State& state) {
    World& w = world();
    data::TDM& dm = *w.dm;
    dm.DisableAllCondition(dm.RST_DOC.get());
    dm.RST_DOC->close();
    dm.RST_REF_FOLDER_VIEW->open();
    dataui::CatalogueDocumentModel model(*dm.RST_REF_FOLDER_VIEW, *dm.RST_DOC);
    // The document expected on the last row when the list is ordered by folder descending, then
    // creation date, then id. The loop checks that last() lands on it and that the catalogue model
    // can place that row.
    const std::int64_t lastDoc =
        intOf(scalarOf(*w.trRead, "SELECT FIRST 1 ID FROM TBL_DOC ORDER BY ID_FOLDER DESC, DATE_CREATE, ID"));
    for (auto _ : state) {
        dm.RST_DOC->open();
        dm.RST_DOC->last();
        // The check, the counters and the close are paused, so the timing covers only open and
        // last().
        state.PauseTiming();
        if (dm.RST_DOC->asInt("ID") != lastDoc || !model.indexOfRow(*dm.RST_DOC, dm.RST_DOC->currentRow()).isValid())
            state.SkipWithError("not on the last document");
        counters(state, *dm.RST_DOC);
        dm.RST_DOC->close();
        state.ResumeTiming();
    }
    dm.RST_REF_FOLDER_VIEW->close();
}
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond);

// The search box: a name many documents bear, a template number few do,
// a phrase of template texts, and a value typed into one document.
void BM_Search(benchmark::State& state) {
    World& w = world();
    data::TDM& dm = *w.dm;
    // Document names carry only the surname after the dash, so term 0 matches many documents. Term
    // 1, a template suffix with a full name, is not expected to match, as its label says.
    const std::string term = state.range(0) == 0   ? "Ахметов"
                             : state.range(0) == 1 ? "(КАЗ) — Ахметова Жанар"
                             : state.range(0) == 2 ? "Примечание свидетеля"
                                                   : w.typedValue;
    state.SetLabel(state.range(0) == 0   ? "name, many"
                   : state.range(0) == 1 ? "name, none"
                   : state.range(0) == 2 ? "template text"
                                         : "typed value");
    // The search's copy is made by the first search of a session, not timed
    // here but shown with the copy's size.
    dm.DisableAllCondition(dm.RST_DOC.get());
    // This untimed first call pays for building the search copy. firstSearchMs lives in the shared
    // World, so only the first of the four runs records it.
    const auto began = std::chrono::steady_clock::now();
    dm.RunCondition(dm.RST_DOC.get(), true, term, "findname", "DNAME");
    if (w.firstSearchMs < 0) {
        w.firstSearchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        std::fprintf(stderr, "bench_scale: first search %.0f ms, the copy %.1f MB\n", w.firstSearchMs,
                     static_cast<double>(dm.searchIndex().memoryBytes()) / 1e6);
    }
    // Each iteration clears the conditions first, so every search starts from the unfiltered list.
    for (auto _ : state) {
        dm.DisableAllCondition(dm.RST_DOC.get());
        dm.RunCondition(dm.RST_DOC.get(), true, term, "findname", "DNAME");
    }
    counters(state, *dm.RST_DOC);
    state.counters["first_search_ms"] = w.firstSearchMs;
    state.counters["copy_MB"] = static_cast<double>(dm.searchIndex().memoryBytes()) / 1e6;
    // Restores the unfiltered open list for the benchmarks that follow.
    w.plainList();
}
BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The filter window: the latest document's template, its type, the last month, and
// the template most documents are made from.
void BM_Filter(benchmark::State& state) {
    World& w = world();
    data::TDM& dm = *w.dm;
    for (auto _ : state) {
        dm.DisableAllCondition(dm.RST_DOC.get());
        // The cases follow the order of kLabels below: 0 template, 1 type, 2 dates since monthAgo,
        // 3 busiest template. DenseRange(0, 3) keeps the label index in bounds.
        switch (state.range(0)) {
        case 0: dm.RunCondition(dm.RST_DOC.get(), true, w.busyTemplate, "templates", "TEMPLATE"); break;
        case 3: dm.RunCondition(dm.RST_DOC.get(), true, w.busiestTemplate, "templates", "TEMPLATE"); break;
        case 1: dm.RunCondition(dm.RST_DOC.get(), true, w.busyType, "types", "TYP"); break;
        default: dm.RunCondition(dm.RST_DOC.get(), true, w.monthAgo, "dt", "DAT"); break;
        }
    }
    static const char* const kLabels[] = {"template", "type", "dates", "busiest template"};
    state.SetLabel(kLabels[state.range(0)]);
    counters(state, *dm.RST_DOC);
    w.plainList();
}
BENCHMARK(BM_Filter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The values offered while typing into a field: cities repeat, names rarely do.
void BM_Completions(benchmark::State& state) {
    World& w = world();
    // 0 selects the city field and 1 the person field, both found in the World constructor.
    const std::int64_t field = state.range(0) == 0 ? w.cityField : w.personField;
    state.SetLabel(state.range(0) == 0 ? "city" : "person");
    std::size_t n = 0;
    // Only the last iteration's count is reported.
    for (auto _ : state) n = data::earlierValues(*w.dm, field, w.latestDoc).size();
    state.counters["values"] = static_cast<double>(n);
}
BENCHMARK(BM_Completions)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The document list narrowed to the wide template, on the wide document.
void onWideDocument(World& w) {
    // Narrows the list to the wide template and fetches every row, so locate finds the wide
    // document however far down it is. Aborting stops a run that would otherwise time the wrong
    // document.
    data::TDM& dm = *w.dm;
    dm.DisableAllCondition(dm.RST_DOC.get());
    dm.RunCondition(dm.RST_DOC.get(), true, w.wideTemplate, "templates", "TEMPLATE");
    dm.RST_DOC->fetchAllRows();
    if (!dm.RST_DOC->locate("ID", w.wideDoc)) std::abort();
}

void BM_OpenEditor50Fields(benchmark::State& state) {
    World& w = world();
    onWideDocument(w);
    for (auto _ : state) {
        // Creating the editor, showing it and the event pass that lets it lay out are timed;
        // closing it is paused.
        auto f = std::make_unique<docs::TFrmEdtDoc>(nullptr, *w.dm, w.wideDoc, true);
        f->show();
        QApplication::processEvents();
        // A grid with fewer than 50 rows means the wrong document opened, so the run is marked as
        // an error instead of reported.
        if (f->valueModel()->rowCount() < 50) state.SkipWithError("the grid does not show 50 fields");
        state.PauseTiming();
        f->reject();
        f.reset();
        // The wide document is made current again, so the next iteration's editor opens it.
        if (!w.dm->RST_DOC->locate("ID", w.wideDoc)) state.SkipWithError("no wide document");
        state.ResumeTiming();
    }
    w.plainList();
}
BENCHMARK(BM_OpenEditor50Fields)->Unit(benchmark::kMillisecond);

// One value typed into the editor's grid and saved.
void BM_SaveValue(benchmark::State& state) {
    World& w = world();
    onWideDocument(w);
    // Opens the wide document's field values and edits the first row. Each post writes to the
    // database file, so running this benchmark changes the stored data.
    data::Dataset& values = *w.dm->RST_DOC_FIELD_EDIT;
    values.open();
    values.first();
    int n = 0;
    for (auto _ : state) {
        // The counter makes each value differ from the last one, so every post saves a real
        // change.
        values.setValue("FIELD_VALUE", "Сәрсенбаев Нұрлан Қайратұлы " + std::to_string(++n));
        values.post();
    }
    values.close();
    w.plainList();
}
BENCHMARK(BM_SaveValue)->Unit(benchmark::kMillisecond);

// The field dictionary window, opened and shown.
void BM_FieldDictionary(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        // Only creating and showing the window are timed; reject and destruction are paused.
        std::unique_ptr<refs::TfrmGridRef> f(refs::createFieldRef(nullptr, *w.dm));
        f->show();
        QApplication::processEvents();
        state.PauseTiming();
        f->reject();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FieldDictionary)->Unit(benchmark::kMillisecond);

// The template catalogue window, opened and shown.
void BM_TemplateCatalogue(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        // The catalogue is given the World's temporary directory.
        std::unique_ptr<templates::TFrmTemplate> f(templates::createTemplates(nullptr, *w.dm, w.dm->FTemp));
        f->show();
        QApplication::processEvents();
        state.PauseTiming();
        f->reject();
        f.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TemplateCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Defaults to Qt's offscreen platform so the windows can be shown without a display. A
    // platform that is already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application must exist before any widget is made. benchmark::Initialize then removes its
    // own flags from the arguments.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds World before running, so the database check and the document count print first and
    // setup stays out of every timing.
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
