// Fills a database with N documents through the data module:
//
//   bench_generate --db FILE|HOST/PORT:PATH [--docs 100000] [--templates 2000]
//                  [--seed 1] [--password PW] [--quiet] [--digest]
//
// --digest prints a hash of every template, document and value read back, to
// show that a seed makes the same content.
//
// A local file that does not exist is created with the schema first. The same
// seed and counts give the same database.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/data/generator.h"
#include "data/db/database.h"
#include "data/dm/appstate.h"

using namespace vx;

namespace {

// FNV-1a over the stored content, in key order.
std::uint64_t contentDigest(data::TDM& dm) {
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&](const std::string& s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;
    };
    for (const char* sql :
         {"SELECT ID, DOC_NAME, DOC_LANG, ID_DOC_TYPE, DOC_TEXT FROM REF_DOC ORDER BY ID",
          "SELECT ID_DOC, ID_FIELD FROM REF_DOC_FIELD ORDER BY ID_DOC, ID_FIELD",
          "SELECT ID, ID_DOC, AT_NAME FROM ATTACHMENT ORDER BY ID",
          "SELECT ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER FROM TBL_DOC ORDER BY ID",
          "SELECT ID_DOC, ID_FIELD_REF, FIELD_VALUE FROM TBL_DOC_FIELD ORDER BY ID_DOC, ID_FIELD_REF"}) {
        db::Statement q(dm.RST_DOC->readTransaction(), sql);
        q.execute();
        while (q.fetch())
            for (int i = 0; i < q.columnCount(); ++i) add(db::toDisplayString(q.value(i)));
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db, password = "quillbark";
    bench::GenOptions o;
    bool quiet = false, digest = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_generate: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--db") db = next();
        else if (a == "--docs") o.documents = std::stoi(next());
        else if (a == "--templates") o.templates = std::stoi(next());
        else if (a == "--seed") o.seed = std::stoull(next());
        else if (a == "--password") password = next();
        else if (a == "--quiet") quiet = true;
        else if (a == "--digest") digest = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_generate --db FILE|HOST/PORT:PATH [--docs N] [--templates N] [--seed S] "
                         "[--password PW] [--quiet] [--digest]\n");
            return 2;
        }
    }
    if (db.empty()) {
        std::fprintf(stderr, "bench_generate: --db is required\n");
        return 2;
    }
    if (const char* pw = std::getenv("VORNEXDOC_DB_PASSWORD"); pw && *pw && password == "quillbark") password = pw;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        if (db::isLocalDatabase(db)) db::prepareEmbeddedEngine(std::filesystem::absolute(db).string());
        const std::string where = db::isLocalDatabase(db) ? std::filesystem::absolute(db).string() : db;
        {
            // Made (or checked) first, then filled without waiting for the disk at every commit.
            data::AppState state;
            std::string error;
            if (!state.TryConnect(where, "SYSDBA", password, error)) {
                std::fprintf(stderr, "bench_generate: %s\n", error.c_str());
                return 1;
            }
        }
        bench::setForcedWrites(where, password, false);
        bench::GenResult r;
        std::uint64_t sum = 0;
        {
            data::AppState state;
            std::string error;
            if (!state.TryConnect(where, "SYSDBA", password, error)) {
                std::fprintf(stderr, "bench_generate: %s\n", error.c_str());
                return 1;
            }
            state.createDataModule();
            state.startTransactions();
            if (!quiet)
                o.progress = [&](const std::string& stage, int done, int total) {
                    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    std::fprintf(stderr, "\r%s %d/%d  %.0f s   ", stage.c_str(), done, total, s);
                    if (done == total) std::fputc('\n', stderr);
                };
            r = bench::generate(*state.dm(), o);
            if (digest) sum = contentDigest(*state.dm());
        }
        // The database is used as the application uses its own: every commit on disk.
        bench::setForcedWrites(where, password, true);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (digest) std::printf("digest %016llx\n", static_cast<unsigned long long>(sum));
        std::printf("templates %zu documents %zu values %lld seconds %.1f\n", r.templates.size(), r.documents.size(),
                    static_cast<long long>(r.values), s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_generate: %s\n", e.what());
        return 1;
    }
    return 0;
}
