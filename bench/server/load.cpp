// Many desks on one team server: scripts/serve-db runs on a free port in a
// temporary folder, D simulated desks (each its own connection and data
// module, no windows) create documents from random templates, type values,
// edit, search and delete for S seconds with a clerk's pauses scaled down, and
// now and then two of them edit the same value. At the end every value a desk
// was told is saved is read back, the database is validated through the server
// (gfix -v -full), and one summary line is printed.
//
//   load [--desks 50] [--seconds 60] [--kill-at SECONDS] [--think-ms 250]
//        [--templates 100] [--docs 1000] [--seed 1] [--async-writes] [--keep]
//
// --async-writes leaves the database's forced writes off during the run: a
// commit then does not wait for the disk, which shows the disk's share.
// --kill-at stops the server with SIGKILL at that second and starts it again;
// the desks reconnect through the data module on their next action.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/data/generator.h"
#include "core/lang.h"
#include "data/dm/appstate.h"
#include "data/dm/documents.h"

namespace fs = std::filesystem;
using namespace vx;
using Clock = std::chrono::steady_clock;
using db::Value;

namespace {

// Every attachment in the run uses this one credential: the desks, the read-back check, the server
// counters, the forced-writes switch and gfix through ISC_PASSWORD.
const char* const kPassword = "quillbark";

struct Options {
    int desks = 50;
    double seconds = 60;
    // A negative value means no kill; main kills only when 0 <= killAt < seconds.
    double killAt = -1;
    // think() sleeps thinkMs/2 plus rng_.below(thinkMs), so 250 gives at least 125 ms between
    // actions.
    int thinkMs = 250;
    int templates = 100;
    int docs = 1000;
    // Each desk seeds its generator with seed * 1000003 + its number, so one seed repeats every
    // desk's sequence of random draws.
    std::uint64_t seed = 1;
    bool keep = false;
    bool asyncWrites = false;
    bool searches = true;  // --without-search: the desks edit only, to see the saves' own share
};

// ---------------------------------------------------------------- the server

struct Server {
    // The temporary folder that holds the server's srv/ directory and one serve-db log per start.
    fs::path dir;
    int port = 0;
    // Set to -1 whenever the process is known to be gone; stop() and later steps test pid <= 0.
    pid_t pid = -1;  // scripts/serve-db

    std::string database() const { return (dir / "srv" / "vornexdoc.fdb").string(); }
    // The host/port:path form used both for attaching and for the gfix command line.
    std::string address() const { return "127.0.0.1/" + std::to_string(port) + ":" + database(); }

    // Binding to port 0 lets the kernel pick an unused loopback port, read back with getsockname;
    // 0 is returned when binding or the lookup fails.
    static int freePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(s);
            return 0;
        }
        close(s);
        return ntohs(a.sin_port);
    }

    // Starts serve-db and waits for its "ready" line; false with the log on stderr.
    bool start() {
        // starts_ grows with each start, so a restart after a kill writes serve-db-1.log and
        // leaves the first log intact.
        const fs::path log = dir / ("serve-db-" + std::to_string(starts_++) + ".log");
        pid = fork();
        if (pid == 0) {
            // A new session and process group keep terminal signals sent to the load process's
            // group from reaching the server.
            setsid();
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The script's stdout and stderr both go to the log, which is where the parent looks
            // for the ready line.
            dup2(fd, 1);
            dup2(fd, 2);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            // The build and source directories are compiled in, so the script is found regardless
            // of the working directory.
            setenv("VX_BUILD_DIR", VX_BUILD_DIR, 1);
            const std::string script = std::string(VX_SOURCE_DIR) + "/scripts/serve-db";
            const std::string srv = (dir / "srv").string(), p = std::to_string(port);
            execl("/bin/bash", "bash", script.c_str(), "--dir", srv.c_str(), "--port", p.c_str(), "--listen",
                  "127.0.0.1", static_cast<char*>(nullptr));
            // Reached only if exec failed; _exit skips the exit handlers and buffered output
            // copied from the parent.
            _exit(127);
        }
        // 1200 polls of 100 ms bound the wait to about two minutes.
        for (int i = 0; i < 1200; ++i) {
            std::ifstream f(log);
            std::stringstream ss;
            ss << f.rdbuf();
            // The whole log is read again on each poll, so the ready line is found wherever it
            // lands.
            if (ss.str().find("serve-db: ready") != std::string::npos) return true;
            int status = 0;
            // WNOHANG checks without blocking; a reaped child means serve-db ended before becoming
            // ready, and its log is shown.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::fprintf(stderr, "load: serve-db ended:\n%s\n", ss.str().c_str());
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "load: serve-db did not get ready\n");
        return false;
    }

    // The Firebird process serve-db runs (its child).
    pid_t engine() const {
        // The Linux /proc children list of serve-db's main thread gives the processes it started
        // directly.
        std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        pid_t c = 0;
        while (f >> c) {
            std::ifstream comm("/proc/" + std::to_string(c) + "/comm");
            std::string name;
            comm >> name;
            // Only a child whose command name is exactly "firebird" counts; 0 is returned when
            // none is found.
            if (name == "firebird") return c;
        }
        return 0;
    }

    // SIGKILL to the engine; serve-db then ends by itself.
    bool kill9() {
        // With no engine found nothing is killed and serve-db keeps running.
        const pid_t e = engine();
        if (e <= 0) return false;
        ::kill(e, SIGKILL);
        int status = 0;
        // Blocks until serve-db exits after losing its engine, so start() can run again on the
        // same port.
        waitpid(pid, &status, 0);
        pid = -1;
        return true;
    }

    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    // Counts starts to name each log file.
    int starts_ = 0;
};

// ---------------------------------------------------------------- figures

enum Kind { kList, kCreate, kFields, kSave, kSearch, kDelete, kSharedSave, kKinds };
// Indexed by Kind, so the order must match the enum.
const char* const kKindNames[kKinds] = {"list", "create", "value rows", "save", "search", "delete", "shared save"};

// Each desk fills its own Figures without locking; main merges them only after every desk thread
// has joined.
struct Figures {
    // Durations in milliseconds, one vector per Kind.
    std::vector<double> ms[kKinds];
    long conflicts = 0;    // told that another desk changed the value
    long errors = 0;       // unexpected
    long interrupted = 0;  // an action the lost server cut off
    long reconnects = 0;
    long waits = 0;  // actions skipped while the server was away
    std::vector<std::string> errorTexts;
    // Error texts are capped at 10 overall here and at 3 per desk in step().
    void merge(const Figures& o) {
        for (int k = 0; k < kKinds; ++k) ms[k].insert(ms[k].end(), o.ms[k].begin(), o.ms[k].end());
        conflicts += o.conflicts;
        errors += o.errors;
        interrupted += o.interrupted;
        reconnects += o.reconnects;
        waits += o.waits;
        for (const auto& t : o.errorTexts)
            if (errorTexts.size() < 10) errorTexts.push_back(t);
    }
};

// Nearest-rank percentile over a sorted copy; for example 20 values at p95 give index ceil(19) - 1
// = 18, the 19th smallest, and 4 values at p50 give the second smallest.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

// ---------------------------------------------------------------- what was saved

// One value of a document that several desks edit: each save records the value
// the desk had read and the one it wrote. Saves told done must form one chain
// (no two from the same value: that would be an overwrite nobody was told of).
struct SharedEdit {
    // from is the value the desk read before typing; to is the unique value it wrote.
    std::string from, to;
    // False when the save failed with an error other than the conflict message, so it may or may
    // not be stored.
    bool acknowledged;
};

// Shared by all desk threads; add() takes the mutex, while checkSaved reads the map only after the
// threads have joined.
struct Ledger {
    std::mutex m;
    // Keyed by (document id, field id).
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<SharedEdit>> shared;
    void add(std::int64_t doc, std::int64_t field, SharedEdit e) {
        std::lock_guard<std::mutex> l(m);
        shared[{doc, field}].push_back(std::move(e));
    }
};

// What one desk believes about one document it created, checked against the database at the end.
struct OwnedDoc {
    std::int64_t id = 0, tpl = 0;
    std::string name;
    // Set only after a delete returned, or once a retried delete found the document gone by name.
    bool deleted = false;
    // field -> the value told saved last; values possibly saved by an interrupted save
    std::map<std::int64_t, std::string> values;
    std::map<std::int64_t, std::set<std::string>> maybe;
};

// ---------------------------------------------------------------- a desk

const std::vector<std::string> kSearchTerms = {"Ахмет",  "Иванов",  "Договор", "Заявление",
                                               "Сәрсен", "Справка", "аренды",  "Нур"};

// A simulated clerk running on its own thread with its own AppState (connection, data module,
// transactions) and generator; the templates, shared documents, ledger and options are held by
// reference and must outlive it.
class Desk {
public:
    // A failed connection throws db::Error, which main reports and which ends the run.
    Desk(int no, const std::string& address, const std::vector<std::int64_t>& templates,
         const std::vector<std::int64_t>& sharedDocs, Ledger& ledger, const Options& o)
        : no_(no),
          templates_(templates),
          shared_(sharedDocs),
          ledger_(ledger),
          o_(o),
          rng_(o.seed * 1000003 + static_cast<std::uint64_t>(no)) {
        // Connecting, creating the data module and starting the transactions must happen in this
        // order before any dataset is used.
        std::string error;
        if (!state_.TryConnect(address, "SYSDBA", kPassword, error)) throw db::Error(error);
        state_.createDataModule();
        state_.startTransactions();
    }

    // The deadline is checked again after each pause, so no new action starts after until, though
    // one already started may finish late.
    void run(Clock::time_point until) {
        while (Clock::now() < until) {
            think();
            if (Clock::now() >= until) break;
            step();
        }
    }

    // figures and owned are read by main only after run() has returned.
    Figures figures;
    std::vector<OwnedDoc> owned;
    int no() const { return no_; }

private:
    data::TDM& dm() { return *state_.dm(); }

    void think() {
        // std::max(1, ...) keeps the random bound positive when --think-ms is 0.
        const int ms = o_.thinkMs / 2 + rng_.below(std::max(1, o_.thinkMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    template <class F>
    double timed(F&& f) {
        const auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }

    // One action of the clerk; a lost server is noticed and reconnected on the next.
    void step() {
        try {
            // A lost state is set by noteLost() in a catch below; the reconnect attempt happens at
            // the start of the next action, not at once.
            if (state_.lost()) {
                std::string why;
                if (!state_.restoreIfLost(why)) {
                    ++figures.waits;  // the server is still away: the clerk tries again later
                    return;
                }
                ++figures.reconnects;
                // retry_ is moved out and cleared before the call, so this path runs the cut-off
                // action only once.
                if (retry_) {
                    action_ = "repeat after reconnect";
                    auto r = std::move(retry_);
                    retry_ = nullptr;
                    r();
                    return;
                }
            }
            // Bands of the roll: 0-19 create, 20-59 edit own, 60-74 search (an edit with
            // --without-search), 75-81 delete, 82-99 shared edit; a roll of 78 with a live
            // document deletes it. Without a live document every roll creates. The comma operator
            // names the action before it runs.
            const int roll = rng_.below(100);
            OwnedDoc* mine = liveDoc();
            if (roll < 20 || !mine) action_ = "create", create();
            else if (roll < 60) action_ = "edit", editOwn(*mine);
            else if (roll < 75) {
                if (o_.searches) action_ = "search", search();
                else action_ = "edit", editOwn(*mine);
            } else if (roll < 82) action_ = "delete", remove(*mine);
            else action_ = "shared edit", editShared();
        } catch (const vx::Error& e) {
            // When the error means the server was lost, retry_ is left as the action set it, so
            // the next step repeats that action after reconnecting.
            if (state_.noteLost(e)) {
                ++figures.interrupted;
                return;
            }
            ++figures.errors;
            if (figures.errorTexts.size() < 3) figures.errorTexts.push_back(std::string(action_) + ": " + e.what());
            // Rows left in Edit or Insert after an unexpected error are cancelled, so the next
            // action starts from browsing datasets.
            for (data::Dataset* ds : dm().all())
                if (ds->state() == data::DataState::Edit || ds->state() == data::DataState::Insert) ds->cancel();
        }
    }

    // Chosen uniformly among documents not marked deleted; nullptr when all are deleted or none
    // exist, which forces a create.
    OwnedDoc* liveDoc() {
        std::vector<OwnedDoc*> live;
        for (auto& d : owned)
            if (!d.deleted) live.push_back(&d);
        return live.empty() ? nullptr : live[static_cast<size_t>(rng_.below(static_cast<int>(live.size())))];
    }

    // The documents list narrowed to a template, on one document, its values open.
    bool position(std::int64_t tpl, std::int64_t doc) {
        data::Dataset& list = *dm().RST_DOC;
        figures.ms[kList].push_back(timed([&] {
            dm().DisableAllCondition(&list);
            dm().RunCondition(&list, true, tpl, "templates", "TEMPLATE");
        }));
        if (!list.locate("ID", doc)) return false;
        data::Dataset& values = *dm().RST_DOC_FIELD_EDIT;
        if (!values.active()) values.open();
        return true;
    }

    // The field id is unused; the value kind and word count come from the generator.
    std::string valueFor(std::int64_t field, bool unique) {
        (void)field;
        std::string v = bench::makeValue(rng_, static_cast<bench::ValueKind>(rng_.below(11)), 1 + rng_.below(2));
        // The suffix makes a value unique, for example desk 3's fifth one ends " [3.5]"; the
        // shared-value checks rely on this.
        if (unique) v += " [" + std::to_string(no_) + "." + std::to_string(++serial_) + "]";
        return v;
    }

    // The name is "Д", the two-digit desk number, "-", the five-digit creation count and a
    // person's name, for example "Д07-00012 ..."; the prefix is what checkSaved counts per desk.
    void create() {
        const std::int64_t tpl = templates_[static_cast<size_t>(rng_.below(static_cast<int>(templates_.size())))];
        OwnedDoc d;
        d.tpl = tpl;
        char name[64];
        std::snprintf(name, sizeof name, "Д%02d-%05d ", no_, ++created_);
        d.name = std::string(name) + bench::makeValue(rng_, bench::ValueKind::Person, 1);
        // d is captured by copy and the lambda is mutable, so each run fills its own d.id; retry_
        // keeps a copy of it.
        auto doCreate = [this, d]() mutable {
            // After a lost server: the document may have been stored before the line went.
            if (auto id = findByName(d.name)) {
                d.id = *id;
                // Value rows are created for the adopted document too, since the cut may have come
                // before they were made.
                data::createFieldRows(dm(), d.id);
                owned.push_back(d);
                return;
            }
            data::Dataset& list = *dm().RST_DOC;
            figures.ms[kList].push_back(timed([&] {
                dm().DisableAllCondition(&list);
                dm().RunCondition(&list, true, d.tpl, "templates", "TEMPLATE");
            }));
            figures.ms[kCreate].push_back(timed([&] {
                list.append();
                list.setValue("ID_DOC", d.tpl);
                list.setValue("DOC_NAME", d.name);
                list.post();
                // The id is read after post(), once the new row is stored.
                d.id = list.asInt("ID");
            }));
            figures.ms[kFields].push_back(timed([&] { data::createFieldRows(dm(), d.id); }));
            owned.push_back(d);
            // The clerk types a few values straight away.
            data::Dataset& values = *dm().RST_DOC_FIELD_EDIT;
            // Close and reopen so the grid holds the new document's value rows.
            values.close();
            values.open();
            // Two plus a random draw, capped at the grid's row count.
            const int n = std::min(values.rowCount(), 2 + rng_.below(4));
            for (int i = 0; i < n; ++i) {
                think();
                typeValue(owned.back(), i);
            }
        };
        // retry_ stays set if doCreate throws and is cleared only after it returns.
        retry_ = doCreate;
        doCreate();
        retry_ = nullptr;
    }

    // Returns the first matching id, or nothing when the read query finds no row.
    std::optional<std::int64_t> findByName(const std::string& name) {
        auto q = dm().readQuery();
        q.setSql("SELECT ID FROM TBL_DOC WHERE DOC_NAME = :N");
        q.setParam("N", name);
        q.exec();
        std::optional<std::int64_t> id;
        if (!q.eof()) id = q.asInt("ID");
        q.close();
        return id;
    }

    // Types a value into row `row` of the open value grid and saves it.
    void typeValue(OwnedDoc& d, int row) {
        data::Dataset& values = *dm().RST_DOC_FIELD_EDIT;
        // A row index past the grid's end types nothing.
        if (!values.setCurrentRow(row)) return;
        const std::int64_t field = values.asInt("ID_FIELD_REF");
        const std::string v = valueFor(field, false);
        values.setValue("FIELD_VALUE", v);
        const std::int64_t docId = d.id;
        // Until the save returns the value may or may not be stored.
        d.maybe[field].insert(v);
        // An index instead of a reference, so the retry still finds the document if owned
        // reallocates before it runs.
        const size_t at = static_cast<size_t>(&d - owned.data());
        // The retry repositions the list and the grid from scratch, since after a reconnect the
        // earlier cursor positions cannot be relied on.
        retry_ = [this, at, docId, field, v] {
            OwnedDoc& doc = owned[at];
            if (!position(doc.tpl, docId)) return;
            data::Dataset& vals = *dm().RST_DOC_FIELD_EDIT;
            if (!vals.locate("ID_FIELD_REF", field)) return;
            vals.setValue("FIELD_VALUE", v);
            figures.ms[kSave].push_back(timed([&] { vals.post(); }));
            doc.values[field] = v;
            doc.maybe.erase(field);
        };
        figures.ms[kSave].push_back(timed([&] { values.post(); }));
        retry_ = nullptr;
        // Reached only when post() returned: the value is now told saved and its uncertain entries
        // are dropped.
        d.values[field] = v;
        d.maybe.erase(field);
    }

    void editOwn(OwnedDoc& d) {
        // A live document of this desk that cannot be found is counted as an unexpected error.
        if (!position(d.tpl, d.id)) {
            ++figures.errors;
            if (figures.errorTexts.size() < 3) figures.errorTexts.push_back("own document not found: " + d.name);
            return;
        }
        data::Dataset& values = *dm().RST_DOC_FIELD_EDIT;
        if (values.rowCount() == 0) return;
        think();
        typeValue(d, rng_.below(values.rowCount()));
    }

    void search() {
        const std::string& term = kSearchTerms[static_cast<size_t>(rng_.below(static_cast<int>(kSearchTerms.size())))];
        // Only applying the condition is timed; the matching rows are not fetched.
        figures.ms[kSearch].push_back(timed([&] {
            dm().DisableAllCondition(dm().RST_DOC.get());
            dm().RunCondition(dm().RST_DOC.get(), true, term, "findname", "DNAME");
        }));
    }

    void remove(OwnedDoc& d) {
        const std::int64_t id = d.id;
        // Kept as an index for the same reason as in typeValue.
        const size_t at = static_cast<size_t>(&d - owned.data());
        auto doRemove = [this, at, id] {
            OwnedDoc& doc = owned[at];
            // Only when the name is gone too is the document marked deleted; if it is still found
            // by name, deleted stays false.
            if (!position(doc.tpl, id)) {  // a delete cut off by the lost server did get through
                if (!findByName(doc.name)) doc.deleted = true;
                return;
            }
            // Deletes the list's current row, the one position() located.
            figures.ms[kDelete].push_back(timed([&] { dm().RST_DOC->remove(); }));
            doc.deleted = true;
        };
        retry_ = doRemove;
        doRemove();
        retry_ = nullptr;
    }

    // A value of a document every desk works on: read, typed over, saved.
    void editShared() {
        // The shared documents come from the generated content, so their template is read from the
        // database before positioning.
        const std::int64_t doc = shared_[static_cast<size_t>(rng_.below(static_cast<int>(shared_.size())))];
        data::Dataset& list = *dm().RST_DOC;
        dm().DisableAllCondition(&list);
        std::int64_t tpl = 0;
        {
            auto q = dm().readQuery();
            q.setSql("SELECT ID_DOC FROM TBL_DOC WHERE ID = :D");
            q.setParam("D", doc);
            q.exec();
            tpl = q.asInt("ID_DOC");
            q.close();
        }
        if (!position(tpl, doc)) return;
        data::Dataset& values = *dm().RST_DOC_FIELD_EDIT;
        if (values.rowCount() == 0) return;
        // Only the first three rows, or fewer, are picked, which concentrates desks on the same
        // values so that concurrent saves collide.
        values.setCurrentRow(rng_.below(std::min(3, values.rowCount())));
        const std::int64_t field = values.asInt("ID_FIELD_REF");
        const std::string before = values.text("FIELD_VALUE");
        const std::string v = valueFor(field, true);
        values.setValue("FIELD_VALUE", v);
        // The pause between typing and saving widens the window in which another desk can save the
        // same value first.
        think();  // another desk may save meanwhile
        try {
            figures.ms[kSharedSave].push_back(timed([&] { values.post(); }));
        } catch (const db::Error& e) {
            // A prefix test on the error text; the text is Russian because main sets CurrentLang
            // to Russian. A conflict writes nothing, so it is not added to the ledger.
            if (std::string(e.what()).rfind("Запись изменил другой пользователь", 0) == 0) {
                ++figures.conflicts;
                values.cancel();  // the clerk looks at what the other saved and leaves it
                return;
            }
            // Any other failure may or may not have stored the value, so it is recorded
            // unacknowledged and rethrown for step() to classify.
            ledger_.add(doc, field, {before, v, false});
            throw;
        }
        ledger_.add(doc, field, {before, v, true});
    }

    int no_;
    const std::vector<std::int64_t>& templates_;
    const std::vector<std::int64_t>& shared_;
    Ledger& ledger_;
    const Options& o_;
    bench::Rng rng_;
    data::AppState state_;
    // Set around each action that can be cut off and cleared once it completes.
    std::function<void()> retry_;  // the action the lost server cut off, done again first
    const char* action_ = "";      // named with its error
    // Numbers this desk's document names, so names stay distinct within a desk.
    int created_ = 0;
    // Numbers the unique suffixes from valueFor.
    long serial_ = 0;
};

// ---------------------------------------------------------------- checks

struct Check {
    // Counts every failed check; only the first 10 notes are kept.
    long lost = 0;
    std::vector<std::string> notes;
    void fail(const std::string& s) {
        ++lost;
        if (notes.size() < 10) notes.push_back(s);
    }
};

// Runs after all desk threads have joined, over a fresh attachment. For each document: a deleted
// one must be absent, a live one present, and each value told saved stored, or else one of the
// values an interrupted save may have written. Then the count of names with the desk's prefix must
// equal its live documents; a desk with 10 documents, 2 deleted, expects 8, and a 9th found, for
// example from a doubled create, fails.
void checkSaved(const std::string& address, const std::vector<std::unique_ptr<Desk>>& desks, Ledger& ledger, Check& c) {
    data::AppState st;
    std::string error;
    if (!st.TryConnect(address, "SYSDBA", kPassword, error)) throw db::Error(error);
    st.createDataModule();
    st.startTransactions();
    db::Transaction& t = st.trRead;
    db::Statement count(t, "SELECT COUNT(*) FROM TBL_DOC WHERE DOC_NAME STARTING WITH :P");
    db::Statement values(t, "SELECT ID_FIELD_REF, FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID_DOC = :D");
    db::Statement exists(t, "SELECT COUNT(*) FROM TBL_DOC WHERE ID = :D");
    for (const auto& d : desks) {
        char prefix[16];
        // The prefix, as formatted, fits the 16-byte buffer: "Д" takes two bytes in UTF-8, plus
        // two digits, the dash and the terminator.
        std::snprintf(prefix, sizeof prefix, "Д%02d-", d->no());
        long live = 0;
        for (const OwnedDoc& doc : d->owned) {
            exists.setParam("D", doc.id);
            exists.execute();
            exists.fetch();
            const bool there = exists.getInt("COUNT") > 0;
            exists.close();
            if (doc.deleted) {
                if (there) c.fail("deleted document is still there: " + doc.name);
                continue;
            }
            ++live;
            if (!there) {
                c.fail("document lost: " + doc.name);
                continue;
            }
            std::map<std::int64_t, std::string> stored;
            values.setParam("D", doc.id);
            values.execute();
            while (values.fetch()) stored[values.getInt("ID_FIELD_REF")] = values.getString("FIELD_VALUE");
            // Only fields with a value told saved are compared; fields touched only by a cut-off
            // save are not.
            for (const auto& [field, v] : doc.values) {
                auto it = stored.find(field);
                if (it == stored.end()) {
                    c.fail("value row lost: " + doc.name);
                } else if (it->second != v) {
                    auto m = doc.maybe.find(field);
                    if (m == doc.maybe.end() || !m->second.count(it->second))
                        c.fail("value lost in " + doc.name + ": told saved \"" + v + "\", stored \"" + it->second +
                               "\"");
                }
            }
        }
        count.setParam("P", std::string(prefix));
        count.execute();
        count.fetch();
        const long inDb = static_cast<long>(count.getInt("COUNT"));
        count.close();
        if (inDb != live)
            c.fail(std::string("desk ") + prefix + " holds " + std::to_string(inDb) + " documents, was told " +
                   std::to_string(live));
    }
    // Shared values: every acknowledged save continued what was there.
    db::Statement one(t, "SELECT FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID_DOC = :D AND ID_FIELD_REF = :F");
    // Two acknowledged saves starting from the same value mean both desks read one value and both
    // were told they saved over it; for example A and B both read "x [1.1]" and both succeed.
    for (const auto& [key, edits] : ledger.shared) {
        std::map<std::string, int> fromCount;
        for (const SharedEdit& e : edits)
            if (e.acknowledged && ++fromCount[e.from] > 1)
                c.fail("two saves told done over one value \"" + e.from + "\": one was overwritten silently");
        one.setParam("D", key.first);
        one.setParam("F", key.second);
        one.execute();
        one.fetch();
        const std::string now = one.getString("FIELD_VALUE");
        one.close();
        // Values are unique: a save told done that started from the value now
        // stored was lost; a stored value that no save wrote is none of theirs.
        bool anyAck = false, written = false;
        for (const SharedEdit& e : edits) {
            anyAck = anyAck || e.acknowledged;
            written = written || e.to == now;
            if (e.acknowledged && e.from == now) c.fail("a shared save told done is missing: \"" + e.to + "\"");
        }
        if (anyAck && !written) c.fail("shared value \"" + now + "\" is none of the saves");
    }
}

// gfix -v -full through the server; "" when it reports nothing.
std::string validate(const Server& s) {
    const std::string cmd =
        "ISC_USER=SYSDBA ISC_PASSWORD=" + std::string(kPassword) + " gfix -v -full '" + s.address() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "gfix could not be started";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    const int rc = pclose(p);
    // pclose returns a wait status, not the plain exit code; exit code 1 shows here as 256.
    if (rc != 0 && out.empty()) out = "gfix exit status " + std::to_string(rc);
    return out;
}

// The server's transactions started and pages written so far: what the desks
// cost the disk, a commit and a transaction start each writing through.
struct ServerCounters {
    std::int64_t transactions = 0, pageWrites = 0;
};
// On failure the error is printed and zeros are returned.
ServerCounters serverCounters(const std::string& address) {
    ServerCounters out;
    try {
        db::Connection c;
        c.attach(db::ConnectParams{address, "SYSDBA", kPassword, {}});
        {
            db::Transaction t(c, db::tpbRead());
            db::Statement s(t,
                            "SELECT D.MON$NEXT_TRANSACTION, I.MON$PAGE_WRITES FROM MON$DATABASE D "
                            "JOIN MON$IO_STATS I ON I.MON$STAT_ID = D.MON$STAT_ID");
            s.execute();
            if (s.fetch()) {
                out.transactions = s.getInt("MON$NEXT_TRANSACTION");
                out.pageWrites = s.getInt("MON$PAGE_WRITES");
            }
            s.close();
        }
        c.detach();
    } catch (const db::Error& e) { std::fprintf(stderr, "load: no server counters: %s\n", e.what()); }
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: load [--desks N] [--seconds S] [--kill-at SECONDS] [--think-ms MS] [--templates N] "
                 "[--docs N] [--seed S] [--async-writes] [--without-search] [--keep]\n");
    // Exit status 2 marks bad arguments, as opposed to 1 for a failed run.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The three flags without values are handled first; every other option consumes the next
        // argument.
        if (a == "--keep" || a == "--async-writes") {
            (a == "--keep" ? o.keep : o.asyncWrites) = true;
            continue;
        }
        if (a == "--without-search") {
            o.searches = false;
            continue;
        }
        // An option missing its value ends with usage.
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--desks") o.desks = std::stoi(v);
        else if (a == "--seconds") o.seconds = std::stod(v);
        else if (a == "--kill-at") o.killAt = std::stod(v);
        else if (a == "--think-ms") o.thinkMs = std::stoi(v);
        else if (a == "--templates") o.templates = std::stoi(v);
        else if (a == "--docs") o.docs = std::stoi(v);
        else if (a == "--seed") o.seed = std::stoull(v);
        else return usage();
    }
    if (o.desks < 1 || o.seconds <= 0) return usage();
    // The desks recognise a conflict by its Russian message text, so the language must be set
    // before any desk runs.
    CurrentLang = Lang::Rus;
    // A write to a dropped server socket then returns an error instead of killing the process,
    // which matters when the engine is killed mid-run.
    signal(SIGPIPE, SIG_IGN);

    Server server;
    {
        std::string tmpl = (fs::temp_directory_path() / "vxload-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return 1;
        server.dir = tmpl;
    }
    int rc = 1;
    try {
        server.port = Server::freePort();
        if (!server.start()) throw db::Error("the server did not start");
        std::fprintf(stderr, "load: server on port %d, %s\n", server.port, server.dir.c_str());

        // Starting content through the data module, over the server.
        bench::GenOptions g;
        g.templates = o.templates;
        g.documents = o.docs;
        g.dictionary = 120;
        g.folders = 20;
        g.seed = o.seed;
        bench::GenResult content;
        // Forced writes are off only while the starting content is generated.
        bench::setForcedWrites(server.address(), kPassword,
                               false);  // filled faster; the desks get every commit on disk
        {
            data::AppState st;
            std::string error;
            if (!st.TryConnect(server.address(), "SYSDBA", kPassword, error)) throw db::Error(error);
            st.createDataModule();
            st.startTransactions();
            content = bench::generate(*st.dm(), g);
        }
        // Turned back on before the desks start unless --async-writes asked for them off during
        // the run.
        if (!o.asyncWrites) bench::setForcedWrites(server.address(), kPassword, true);
        // The first (up to ten) generated documents become the ones every desk edits in
        // editShared.
        std::vector<std::int64_t> shared(content.documents.begin(),
                                         content.documents.begin() + std::min<size_t>(10, content.documents.size()));
        if (shared.empty()) throw db::Error("no starting documents");
        std::fprintf(stderr, "load: %zu templates, %zu documents; %d desks for %.0f s\n", content.templates.size(),
                     content.documents.size(), o.desks, o.seconds);

        Ledger ledger;
        std::vector<std::unique_ptr<Desk>> desks;
        // Desks connect one after another on the main thread before any thread starts, so the
        // timed run begins with every desk attached.
        for (int d = 0; d < o.desks; ++d)
            desks.push_back(std::make_unique<Desk>(d + 1, server.address(), content.templates, shared, ledger, o));

        const ServerCounters before = serverCounters(server.address());
        const auto t0 = Clock::now();
        const auto until = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
        std::vector<std::thread> threads;
        // Each thread captures a reference to its unique_ptr; the vector is left unchanged until
        // after the joins.
        for (auto& d : desks) threads.emplace_back([&d, until] { d->run(until); });
        double downSeconds = 0;
        bool killed = false;
        // The kill happens only inside the run's window; downSeconds covers the kill and the wait
        // for serve-db's ready line.
        if (o.killAt >= 0 && o.killAt < o.seconds) {
            std::this_thread::sleep_until(
                t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.killAt)));
            const auto k0 = Clock::now();
            killed = server.kill9();
            if (!killed) std::fprintf(stderr, "load: no engine process to kill\n");
            if (!server.start()) throw db::Error("the server did not start again");
            downSeconds = std::chrono::duration<double>(Clock::now() - k0).count();
            std::fprintf(stderr, "load: server killed at %.1f s, serving again after %.1f s\n", o.killAt, downSeconds);
        }
        for (auto& t : threads) t.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        const ServerCounters after = serverCounters(server.address());

        Figures all;
        // Merged only after every join, so no desk is still writing its figures.
        for (auto& d : desks) all.merge(d->figures);
        long ops = 0;
        std::printf("%-12s %8s %8s %8s %8s %8s\n", "operation", "count", "ops/s", "p50 ms", "p95 ms", "p99 ms");
        for (int k = 0; k < kKinds; ++k) {
            ops += static_cast<long>(all.ms[k].size());
            std::printf("%-12s %8zu %8.1f %8.1f %8.1f %8.1f\n", kKindNames[k], all.ms[k].size(),
                        static_cast<double>(all.ms[k].size()) / elapsed, percentile(all.ms[k], 50),
                        percentile(all.ms[k], 95), percentile(all.ms[k], 99));
        }
        std::printf(
            "conflicts told %ld, unexpected errors %ld, actions cut off by the lost server %ld, reconnects %ld, "
            "actions put off while it was away %ld\n",
            all.conflicts, all.errors, all.interrupted, all.reconnects, all.waits);
        for (const auto& e : all.errorTexts) std::printf("  error: %s\n", e.c_str());
        // The server's transaction and page-write rates are printed only when no kill happened.
        if (killed)
            std::printf("server killed (SIGKILL) at %.1f s and serving again %.1f s later\n", o.killAt, downSeconds);
        else
            std::printf("server: %.1f transactions/s, %.1f pages written/s\n",
                        static_cast<double>(after.transactions - before.transactions) / elapsed,
                        static_cast<double>(after.pageWrites - before.pageWrites) / elapsed);

        Check check;
        checkSaved(server.address(), desks, ledger, check);
        // Destroying the desks ends their attachments before gfix runs.
        desks.clear();  // every desk's attachment ends before the validation
        for (const auto& n : check.notes) std::printf("  lost: %s\n", n.c_str());
        std::printf("read back: %ld values and documents told saved are missing\n", check.lost);
        const std::string gfix = validate(server);
        std::printf("gfix -v -full: %s\n", gfix.empty() ? "no errors" : gfix.c_str());

        // The one summary line; its error count adds 1 when gfix reported anything.
        std::printf("desks %d ops/s %.0f save p95 %.1f ms lost %ld errors %ld\n", o.desks,
                    static_cast<double>(ops) / elapsed, percentile(all.ms[kSave], 95), check.lost,
                    all.errors + (gfix.empty() ? 0 : 1));
        // The exit status is 0 only when nothing was lost, no unexpected errors occurred, gfix was
        // clean and, if a kill was asked for, it happened; --kill-at 70 with --seconds 60 never
        // kills and so ends with 1.
        rc = check.lost == 0 && all.errors == 0 && gfix.empty() && (o.killAt < 0 || killed) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load: %s\n", e.what());
        rc = 1;
    }
    // Reached after success and after any exception caught above, so serve-db is always stopped.
    server.stop();
    // --keep leaves the folder with the database and the serve-db logs for inspection.
    if (!o.keep) {
        std::error_code ec;
        fs::remove_all(server.dir, ec);
    } else {
        std::fprintf(stderr, "load: kept %s\n", server.dir.c_str());
    }
    return rc;
}
