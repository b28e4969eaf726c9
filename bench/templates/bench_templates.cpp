// Folder import of 100 .docx templates, field detection on a template with
// 300 bookmarks, and detection on a .doc through the office.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "data/db/database.h"
#include "data/dm/dm.h"
#include "docgen/native/zipio.h"
#include "docgen/office.h"
#include "templates/templatecore.h"

namespace fs = std::filesystem;
using namespace vx;
using namespace vx::db;

namespace {

// Reads the whole file in binary mode so zip bytes pass through unchanged; a file that cannot be
// opened yields an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// as soon as the call returns.
void writeFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Every sample path below is joined onto this folder, taken from the VX_SAMPLES_DIR macro.
const fs::path kSamples = VX_SAMPLES_DIR;

// A real-sized contract with `marks` bookmarks, each with its own field name.
std::string docxWithMarks(int marks) {
    // Only word/document.xml is replaced below, so the sample's other archive entries are carried
    // over as they are.
    auto zip = docgen::native::ZipArchive::read(readFile(kSamples / "Договор возмездного оказания услуг (РУС).docx"));
    std::string body;
    // Each i gives one paragraph whose bookmark has id i, is named F followed by i, and wraps
    // FIELD_ followed by i. For i = 7 that is bookmark "7", named "F7", around "FIELD_7", so all
    // names differ.
    for (int i = 0; i < marks; ++i) {
        const std::string id = std::to_string(i);
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Пункт " + id + ": </w:t></w:r><w:bookmarkStart w:id=\"" + id +
                "\" w:name=\"F" + id + "\"/><w:r><w:t>FIELD_" + id + "</w:t></w:r><w:bookmarkEnd w:id=\"" + id +
                "\"/></w:p>";
    }
    zip.replace("word/document.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                    body + "</w:body></w:document>");
    return zip.serialize();
}

// Holds the temporary folder, the database connection, a read transaction that is started, an
// unstarted write transaction, and the data module built on all three.
struct World {
    fs::path dir;
    Connection conn;
    std::unique_ptr<Transaction> trRead, trWrite;
    std::unique_ptr<data::TDM> dm;

    World() {
        // mkdtemp fills in the XXXXXX part of the buffer itself, so it needs the string's writable
        // data. Without a folder no benchmark can run, hence the abort.
        std::string tmpl = (fs::temp_directory_path() / "vxbench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        const std::string file = (dir / "VornexDoc" / "BASEVORNEX.FDB").string();
        prepareEmbeddedEngine(file);
        createNewDatabase(conn, ConnectParams{file, "SYSDBA", "quillbark", {}});
        // Document type 1000 is needed because addTemplate inserts rows under it and openOn
        // locates it.
        conn.executeScript("INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (1000, 'Договоры');");
        trRead = std::make_unique<Transaction>(conn, tpbRead());
        trWrite = std::make_unique<Transaction>(conn, tpbWrite());
        trRead->start();
        dm = std::make_unique<data::TDM>(conn, *trRead, *trWrite);
        fs::create_directories(dir / "tmp");
    }
    // The data module is released first because it was built on the connection and transactions.
    // The transactions go before the database is dropped.
    ~World() {
        dm.reset();
        trRead.reset();
        trWrite.reset();
        conn.dropDatabase();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(dir, ec);
    }
    void exec(const std::string& sql) { conn.executeScript(sql + ";"); }
    // Closing and reopening REF_DOC re-reads rows changed directly through SQL. A templateId of 0
    // leaves REF_DOC where opening put it.
    void openOn(std::int64_t templateId) {
        dm->RST_DOC_TYPE->open();
        dm->RST_DOC_TYPE->locate("ID", Value{std::int64_t{1000}});
        dm->RST_REF_DOC->close();
        dm->RST_REF_DOC->open();
        dm->RST_REF_DOC_FIELD->open();
        if (templateId) dm->RST_REF_DOC->locate("ID", Value{templateId});
    }
    void addTemplate(std::int64_t id, const std::string& bytes) {
        Transaction w(conn, tpbWrite());
        WriteGuard g(w);
        Statement s(
            w, "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, DOC_LANG) VALUES (:I, 1000, 'T', :D, 1)");
        s.setParam("I", id);
        s.setParam("D", Bytes{bytes});
        s.execute();
        g.commit();
    }
};

// One database for the process: the embedded engine keeps its first folder.
World& world() {
    // Built on first use and destroyed at exit, so every benchmark shares the same database.
    static World w;
    return w;
}

// 100 contracts of the samples' size with their text, the window's road without the window.
void BM_Import100Docx(benchmark::State& state) {
    World& w = world();
    w.dm->RST_REF_DOC->close();
    const fs::path folder = w.dir / "in";
    fs::create_directories(folder);
    const std::string a = readFile(kSamples / "Договор возмездного оказания услуг (РУС).docx");
    const std::string b = readFile(kSamples / "Доверенность (КАЗ).docx");
    // Odd i get the second sample with " КАЗ" in the name, so i = 3 writes "Договор 3 КАЗ.docx"
    // from b: 50 files of each sample.
    for (int i = 0; i < 100; ++i)
        writeFile(folder / ("Договор " + std::to_string(i) + (i % 2 ? " КАЗ" : "") + ".docx"), i % 2 ? b : a);
    // Emptying REF_DOC and reopening the data sets is left out of the timing, so only importFolder
    // is measured.
    for (auto _ : state) {
        state.PauseTiming();
        w.dm->RST_REF_DOC->close();
        w.exec("DELETE FROM REF_DOC");
        w.openOn(0);
        state.ResumeTiming();
        const int n = templates::importFolder(*w.dm, folder.string(), nullptr);
        if (n != 100) state.SkipWithError("not every file was imported");
    }
}
BENCHMARK(BM_Import100Docx)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every bookmark new: 300 look-ups and 300 registrations.
void BM_Detect300Bookmarks(benchmark::State& state) {
    World& w = world();
    w.dm->RST_REF_DOC->close();
    w.exec("DELETE FROM REF_DOC");
    w.addTemplate(1, docxWithMarks(300));
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing both field tables each round makes all 300 bookmarks new again for the timed
        // call.
        w.dm->RST_REF_DOC->close();
        w.exec("DELETE FROM REF_DOC_FIELD");
        w.exec("DELETE FROM REF_FIELD");
        w.openOn(1);
        state.ResumeTiming();
        templates::ReadTemplateFields(*w.dm, (w.dir / "tmp").string(), nullptr);
    }
    // Fetching all rows first makes rowCount give the full count, not only the rows fetched so
    // far.
    w.dm->RST_REF_DOC_FIELD->fetchAllRows();
    state.counters["fields"] = static_cast<double>(w.dm->RST_REF_DOC_FIELD->rowCount());
}
BENCHMARK(BM_Detect300Bookmarks)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same template again: nothing new, 300 look-ups.
void BM_Detect300BookmarksAgain(benchmark::State& state) {
    World& w = world();
    w.dm->RST_REF_DOC->close();
    w.exec("DELETE FROM REF_DOC");
    w.addTemplate(1, docxWithMarks(300));
    w.openOn(1);
    // This untimed call registers the 300 fields, so every timed call finds them already present.
    templates::ReadTemplateFields(*w.dm, (w.dir / "tmp").string(), nullptr);
    for (auto _ : state) templates::ReadTemplateFields(*w.dm, (w.dir / "tmp").string(), nullptr);
}
BENCHMARK(BM_Detect300BookmarksAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

// A .doc goes through LibreOffice (started before the timing).
void BM_DetectDocThroughOffice(benchmark::State& state) {
    if (!docgen::officeAvailable()) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    docgen::setEngine(docgen::Engine::Office);
    World& w = world();
    w.dm->RST_REF_DOC->close();
    w.exec("DELETE FROM REF_DOC");
    w.addTemplate(1, readFile(kSamples / "Заявление на ежегодный отпуск (РУС).doc"));
    w.openOn(1);
    templates::ReadTemplateFields(*w.dm, (w.dir / "tmp").string(), nullptr);  // the office starts here
    for (auto _ : state) {
        state.PauseTiming();
        w.exec("DELETE FROM REF_DOC_FIELD");
        // The rows are deleted and the data set is closed, so the next call starts with no fields
        // for the template.
        w.dm->RST_REF_DOC_FIELD->close();
        state.ResumeTiming();
        templates::ReadTemplateFields(*w.dm, (w.dir / "tmp").string(), nullptr);
    }
    // The module's FWord is reset before the offices are shut down.
    w.dm->office().FWord.reset();
    docgen::shutdownOffices();
}
BENCHMARK(BM_DetectDocThroughOffice)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
