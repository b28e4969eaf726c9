// vornexdoc-fill: fills a template from the command line with the same code
// the application uses, for batch documents and benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <csignal>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/clilang.h"
#include "core/csv.h"
#include "core/lang.h"
#include "docgen/batch.h"
#include "docgen/fill.h"
#include "docgen/office.h"

namespace {

void usage(std::FILE* to = stderr) {
    std::fputs(
        vx::cli::say(
            "usage: vornexdoc-fill [--engine office|native] TEMPLATE OUTPUT NAME=VALUE...\n"
            "       vornexdoc-fill [--engine office|native] --text TEMPLATE\n"
            "       vornexdoc-fill [--engine office|native] --bookmarks TEMPLATE\n"
            "       vornexdoc-fill --fields TEMPLATE   (the fields detection registers: NAME<TAB>EXAMPLE)\n"
            "       vornexdoc-fill --show TEMPLATE NAME=VALUE...   (fill and leave it open in the office)\n"
            "       vornexdoc-fill [--engine office|native] --rows TABLE.csv TEMPLATE OUTDIR\n"
            "                      [--name PATTERN] [--pdf [--keep]] [--resume] [--strict]\n"
            "--lang ru|kk (before the rest, default ru): the template's language for bookmarks\n"
            "named NAME_WORDS, NAME_MONEY, NAME_DATE, which take NAME's value in words.\n"
            "OUTPUT's extension picks the format (.docx .odt .rtf .doc .pdf .txt with the office;\n"
            "the template's own format with the native engine). --bookmarks prints NAME<TAB>TEXT,\n"
            "with tab, line feed and backslash in both written as \\t, \\n and \\\\.\n"
            "--rows fills TEMPLATE once per data row of a UTF-8 CSV table (comma or semicolon; the\n"
            "header names the fields) and writes one file per row into OUTDIR, named by PATTERN over\n"
            "the row's values, e.g. \"{Name} - letter\" ({#} is the row's number); an existing file\n"
            "is never replaced. --pdf writes PDF instead, --keep the document beside it. Written\n"
            "files are listed on standard output as each is made; failed rows on standard error\n"
            "(exit status 1). A file appears under its name only complete. --resume writes only the\n"
            "rows a run of the same command did not write before (OUTDIR keeps a record of them).\n"
            "SIGINT or SIGTERM stops after the current row (exit status 130 or 143).\n"
            "Template fields no column fills and columns that fill no field are told on standard\n"
            "error before the first row; --strict makes an unfilled field an error (exit status 2).\n",
            "использование: vornexdoc-fill [--engine office|native] ШАБЛОН РЕЗУЛЬТАТ ИМЯ=ЗНАЧЕНИЕ...\n"
            "       vornexdoc-fill [--engine office|native] --text ШАБЛОН\n"
            "       vornexdoc-fill [--engine office|native] --bookmarks ШАБЛОН\n"
            "       vornexdoc-fill --show ШАБЛОН ИМЯ=ЗНАЧЕНИЕ...   (заполнить и оставить открытым в LibreOffice)\n"
            "       vornexdoc-fill [--engine office|native] --rows ТАБЛИЦА.csv ШАБЛОН ПАПКА\n"
            "                      [--name ОБРАЗЕЦ] [--pdf [--keep]] [--resume] [--strict]\n"
            "Формат РЕЗУЛЬТАТА задаёт его расширение (.docx .odt .rtf .doc .pdf .txt через LibreOffice;\n"
            "формат самого шаблона без него). --bookmarks выводит ИМЯ<TAB>ТЕКСТ, где табуляция,\n"
            "перевод строки и обратная косая черта в ТЕКСТЕ записаны как \\t, \\n и \\\\.\n"
            "--rows заполняет ШАБЛОН по каждой строке данных таблицы CSV в UTF-8 (запятая или точка\n"
            "с запятой; заголовок называет поля) и пишет по файлу на строку в ПАПКУ; имя файла даёт\n"
            "ОБРАЗЕЦ из значений строки, например \"{ФИО} — заявление\" ({#} — номер строки);\n"
            "существующий файл никогда не заменяется. --pdf пишет PDF, --keep ещё и документ рядом.\n"
            "Записанные файлы перечисляются в стандартном выводе, строки с ошибкой — в стандартном\n"
            "потоке ошибок (код завершения 1). Файл появляется под своим именем только целым.\n"
            "--resume пишет только строки, не записанные прежним запуском той же команды; SIGINT или\n"
            "SIGTERM останавливают после текущей строки (код 130 или 143). Поля шаблона без столбца и\n"
            "столбцы без поля называются до первой строки; --strict делает поле без столбца ошибкой (код 2).\n",
            "қолданылуы: vornexdoc-fill [--engine office|native] ҮЛГІ НӘТИЖЕ АТЫ=МӘНІ...\n"
            "       vornexdoc-fill [--engine office|native] --text ҮЛГІ\n"
            "       vornexdoc-fill [--engine office|native] --bookmarks ҮЛГІ\n"
            "       vornexdoc-fill --show ҮЛГІ АТЫ=МӘНІ...   (толтырып, LibreOffice-те ашық қалдыру)\n"
            "       vornexdoc-fill [--engine office|native] --rows КЕСТЕ.csv ҮЛГІ ҚАЛТА\n"
            "                      [--name АТАУ_ҮЛГІСІ] [--pdf [--keep]] [--resume] [--strict]\n"
            "НӘТИЖЕНІҢ пішімін оның кеңейтімі анықтайды (LibreOffice арқылы .docx .odt .rtf .doc .pdf\n"
            ".txt; онсыз үлгінің өз пішімі). --bookmarks АТЫ<TAB>МӘТІНІ түрінде шығарады, МӘТІНДЕГІ\n"
            "табуляция, жол ауысуы және кері қиғаш сызық \\t, \\n және \\\\ болып жазылады.\n"
            "--rows ҮЛГІНІ UTF-8 кодтауындағы CSV кестесінің әр деректер жолы бойынша толтырады (үтір\n"
            "немесе нүктелі үтір; тақырып жолы өрістерді атайды) және әр жолға бір файлды ҚАЛТАҒА\n"
            "жазады; файл атауын жол мәндерінен АТАУ_ҮЛГІСІ құрайды, мысалы \"{ТАӘ} — өтініш\"\n"
            "({#} — жолдың нөмірі); бар файл ешқашан ауыстырылмайды. --pdf PDF жазады, --keep қасына\n"
            "құжаттың өзін де қалдырады. Жазылған файлдар стандартты шығысқа, қатесі бар жолдар\n"
            "стандартты қателер ағынына шығарылады (аяқталу коды 1). Файл өз атауымен тек толық болып\n"
            "пайда болады. --resume тек сол команданың бұрынғы іске қосылуы жазбаған жолдарды жазады;\n"
            "SIGINT не SIGTERM ағымдағы жолдан кейін тоқтатады (код 130 не 143). Бағаны жоқ үлгі өрістері\n"
            "және өрісі жоқ бағандар бірінші жолға дейін аталады; --strict бағаны жоқ өрісті қатеге айналдырады (код 2).\n")
            .c_str(),
        to);
}

// Makes a bookmark name or its text fit a single NAME<TAB>TEXT line. Backslash is escaped too, so
// the form can be read back without ambiguity: a name made of "a", a tab and "b" prints as the
// four characters a\tb.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// Checks the template file before starting the office into app. The caller keeps app, so it can
// quit the office after closing the returned document.
vx::docgen::Document openDoc(std::shared_ptr<vx::docgen::OfficeApp>& app, const std::string& path) {
    vx::docgen::CheckTemplateFile(path);
    app = vx::docgen::CreateWordApp();
    return app->documents().add(path, false);
}

// Fields whose value a place in words could not read: named on standard error.
void reportUnreadable(const std::vector<std::string>& fields, const char* prefix = "") {
    // prefix goes before the message. An empty list prints nothing.
    if (!fields.empty())
        std::fprintf(stderr, "vornexdoc-fill: %s%s\n", prefix, vx::docgen::unreadableMessage(fields).c_str());
}

// The signal that asks the row loop to stop (SIGINT, SIGTERM), 0 while none came.
volatile std::sig_atomic_t gStop = 0;

// Joins with ", ". An empty vector gives an empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
}

// Only stores the signal number. runRows later returns 128 plus it, so SIGINT (2) exits with 130
// and SIGTERM (15) with 143.
void onStopSignal(int sig) { gStop = sig; }

// What makes a batch the same one again for --resume.
std::string batchKey(const std::string& table, const std::string& tpl, const std::string& pattern,
                     const std::vector<std::string>& exts) {
    // Absolute paths give the same key when the table or template is named through a different
    // relative path or working directory. Each part goes on its own line.
    std::error_code ec;
    std::string key = std::filesystem::absolute(table, ec).string() + '\n' +
                      std::filesystem::absolute(tpl, ec).string() + '\n' + pattern;
    // The output extensions are part of the key, so a run with --pdf is not taken for an earlier
    // run that wrote documents.
    for (const auto& e : exts) key += '\n' + e;
    return key;
}

// SIGINT and SIGTERM ask the row loop to stop after the current row while it runs.
struct StopSignals {
    // The dispositions that were in place before, which the destructor puts back.
    struct sigaction oldInt {
    }, oldTerm{};
    // SA_RESTART lets system calls interrupted by the signal resume, so only gStop tells the row
    // loop to stop.
    StopSignals() {
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &oldInt);
        sigaction(SIGTERM, &sa, &oldTerm);
    }
    // Once runRows returns, SIGINT and SIGTERM act as they did before it.
    ~StopSignals() {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
};

// --rows TABLE TEMPLATE OUTDIR [--name PATTERN] [--pdf [--keep]]
int runRows(std::vector<std::string> args, vx::inwords::Lang lang) {
    using namespace vx::docgen;
    std::vector<std::string> pos;
    std::string pattern;
    // named tells an explicit --name apart from the default pattern built below.
    bool pdf = false, keep = false, named = false, resume = false, strict = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // --name takes the next argument. Given last, with no value, it falls through to the
        // unknown-option branch and prints usage.
        if (args[i] == "--name" && i + 1 < args.size()) {
            pattern = args[++i];
            named = true;
        } else if (args[i] == "--pdf") {
            pdf = true;
        } else if (args[i] == "--keep") {
            keep = true;
        } else if (args[i] == "--resume") {
            resume = true;
        } else if (args[i] == "--strict") {
            strict = true;
        } else if (args[i].rfind("--", 0) == 0) {
            usage();
            return 2;
        } else {
            pos.push_back(args[i]);
        }
    }
    // Exactly TABLE, TEMPLATE and OUTDIR are required, and --keep is rejected without --pdf.
    if (pos.size() != 3 || (keep && !pdf)) {
        usage();
        return 2;
    }
    const std::string& tablePath = pos[0];
    const std::string& templatePath = pos[1];
    const std::filesystem::path outDir = pos[2];
    vx::csv::Table table = vx::csv::readFile(tablePath);
    // For a template "Letter{1}.docx" the default pattern is "Letter{{1}} {#}", so files are named
    // by the template's stem and the row's number.
    if (!named) {
        // The template's name and the row's number; braces in it are literal.
        for (char c : std::filesystem::path(templatePath).stem().string()) {
            pattern += c;
            if (c == '{' || c == '}') pattern += c;
        }
        pattern += " {#}";
    }
    BatchRun run(table, BatchRun::everyColumn(table.header), pattern);
    // A misspelt column would leave the template's own text in every document.
    const ColumnMatch match = matchColumns(table.header, ReadBookmarks(templatePath));
    if (!match.unfilledFields.empty())
        std::fprintf(stderr, "vornexdoc-fill: %s%s\n",
                     vx::cli::say("template fields no column fills: ", "поля шаблона, которые таблица не заполняет: ",
                                  "кесте толтырмайтын үлгі өрістері: ")
                         .c_str(),
                     joined(match.unfilledFields).c_str());
    if (!match.unmatchedColumns.empty())
        std::fprintf(stderr, "vornexdoc-fill: %s%s\n",
                     vx::cli::say("columns that fill no template field: ", "столбцы, которых нет среди полей шаблона: ",
                                  "үлгі өрістерінде жоқ бағандар: ")
                         .c_str(),
                     joined(match.unmatchedColumns).c_str());
    // --strict stops only after both lists have been printed, and before any file is written.
    if (strict && !match.unfilledFields.empty()) return 2;
    // No --pdf writes documents, --pdf with --keep writes both, and --pdf alone writes only PDF.
    run.writeFiles(outDir, templatePath, lang,
                   !pdf   ? BatchFormat::Document
                   : keep ? BatchFormat::Both
                          : BatchFormat::Pdf);
    // With --resume, rows are skipped only when the table, template, pattern and output extensions
    // all give the same batchKey as the earlier run.
    run.recordRows(batchKey(tablePath, templatePath, pattern, run.extensions()), resume);
    // The handlers are installed only here, so a signal during the checks above still ends the
    // process the default way.
    StopSignals stopSignals;

    // Progress is shown only when standard error is a terminal, so a redirected log does not fill
    // with carriage-return counters.
    const bool progress = ::isatty(2) == 1;
    const size_t total = table.rows.size();
    run.stopRequested = [] { return gStop != 0; };
    // A carriage return rewrites one line in place, as in "3/10", and the flush shows it before
    // the row's work starts.
    if (progress) run.beforeRow = [&](int r) { std::fprintf(stderr, "\r%d/%zu", r, total), std::fflush(stderr); };
    // Listed the moment they exist.
    run.onWritten = [](const std::vector<std::filesystem::path>& files) {
        for (const auto& f : files) std::printf("%s\n", f.string().c_str());
        std::fflush(stdout);
    };
    // The progress line has no line feed of its own, so while it is shown a message starts with
    // one to begin on a fresh line.
    run.onFailure = [&](const BatchFailure& f) {
        const char* nl = progress ? "\n" : "";
        switch (f.kind) {
        case BatchFailure::Kind::Ragged: std::fprintf(stderr, "%svornexdoc-fill: %s\n", nl, f.text.c_str()); break;
        case BatchFailure::Kind::Failed:
            std::fprintf(stderr, "%svornexdoc-fill: %s %d: %s\n", nl, vx::cli::say("Row", "Строка", "Жол").c_str(),
                         f.line, f.text.c_str());
            break;
        case BatchFailure::Kind::Unreadable:
            std::fprintf(stderr, "vornexdoc-fill: %s%d: %s\n", vx::cli::say("Row ", "Строка ", "Жол ").c_str(), f.line,
                         f.text.c_str());
            break;
        }
    };
    run.run();
    if (progress) std::fputc('\n', stderr);
    // run() has finished, so these counters are final.
    const size_t failed = static_cast<size_t>(run.failedRows()), skipped = static_cast<size_t>(run.skipped());
    const size_t written = static_cast<size_t>(run.written());
    if (skipped)
        std::fprintf(stderr, "vornexdoc-fill: %s%zu\n",
                     vx::cli::say("rows written before and skipped: ", "строк, записанных прежде и пропущенных: ",
                                  "бұрын жазылып, өткізілген жолдар: ")
                         .c_str(),
                     skipped);
    if (failed) {
        const std::string n = std::to_string(failed), of = std::to_string(total);
        std::fprintf(
            stderr, "vornexdoc-fill: %s\n",
            vx::cli::say((n + " of " + of + " rows failed").c_str(), ("строк с ошибкой: " + n + " из " + of).c_str(),
                         ("қатесі бар жолдар: " + n + " / " + of).c_str())
                .c_str());
    }
    // A stop by signal sets the exit status and takes precedence over the status 1 for failed
    // rows.
    if (gStop) {
        std::fprintf(stderr, "vornexdoc-fill: %s %d; %s %zu / %zu\n",
                     vx::cli::say("stopped by signal", "прервано сигналом", "сигналмен тоқтатылды").c_str(),
                     static_cast<int>(gStop),
                     vx::cli::say("rows written:", "записано строк:", "жазылған жолдар:").c_str(), written, total);
        return 128 + gStop;
    }
    return failed ? 1 : 0;
}

// Reads the leading --lang and --engine pairs, then runs one mode: --rows, --fields, --text or
// --bookmarks, --show, or a plain fill of TEMPLATE into OUTPUT. Usage errors return 2. Errors
// thrown by the fill reach main.
int run(int argc, char** argv) {
    using namespace vx::docgen;
    std::vector<std::string> args(argv + 1, argv + argc);
    // --help or -h is honoured only as the sole argument. Anywhere else it is an unknown option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        usage(stdout);
        return 0;
    }
    bool explicitOffice = false;
    vx::inwords::Lang lang = vx::inwords::Lang::Ru;
    // The leading pairs may come in any order and repeat, and the last one wins. For example,
    // "--lang kk --engine native T O" leaves T O.
    while (args.size() >= 2 && (args[0] == "--engine" || args[0] == "--lang")) {
        if (args[0] == "--lang" && (args[1] == "ru" || args[1] == "kk"))
            lang = args[1] == "kk" ? vx::inwords::Lang::Kk : vx::inwords::Lang::Ru;
        else if (args[0] == "--lang") {
            usage();
            return 2;
        } else if (args[1] == "office") {
            setEngine(Engine::Office);
            explicitOffice = true;
        } else if (args[1] == "native") setEngine(Engine::Native);
        else {
            usage();
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    // --rows is recognised only after the leading options. Everything after it, including its own
    // options, goes to runRows.
    if (!args.empty() && args[0] == "--rows") return runRows({args.begin() + 1, args.end()}, lang);
    if (args.size() == 2 && args[0] == "--fields") {
        for (const auto& f : DetectFields(args[1])) std::printf("%s\t%s\n", f.name.c_str(), f.example.c_str());
        return 0;
    }
    if (args.size() == 2 && (args[0] == "--text" || args[0] == "--bookmarks")) {
        const std::string& path = args[1];
        // The native route is taken unless --engine office was given or engine() reports the
        // office.
        if (!explicitOffice && engine() != Engine::Office) {
            // Same road as the application: native reading where it can.
            OfficeSlots slots;
            if (args[0] == "--text") {
                std::string text = LoadDocText(slots, path);
                std::fwrite(text.data(), 1, text.size(), stdout);
                std::fputc('\n', stdout);
            } else {
                for (const auto& b : ReadBookmarks(path))
                    std::printf("%s\t%s\n", escaped(b.name).c_str(), escaped(b.text).c_str());
            }
            return 0;
        }
        std::shared_ptr<OfficeApp> app;
        Document doc = openDoc(app, path);
        if (args[0] == "--text") {
            std::string text = doc.range().text();
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
        } else {
            Bookmarks marks = doc.bookmarks();
            // Office bookmarks are numbered from 1 to count().
            for (int i = 1; i <= marks.count(); ++i)
                std::printf("%s\t%s\n", escaped(marks.item(i).name()).c_str(),
                            escaped(marks.item(i).range().text()).c_str());
        }
        doc.close();
        app->quit();
        return 0;
    }
    bool show = !args.empty() && args[0] == "--show";
    if (show) {
        // --show needs the office window, so the native engine is an error. The Error it throws
        // makes main exit with 1.
        if (engine() == Engine::Native)
            throw Error(vx::cli::say("--show needs LibreOffice", "для --show нужен LibreOffice",
                                     "--show үшін LibreOffice керек"));
        setEngine(Engine::Office);
        args.erase(args.begin());
        // The empty OUTPUT keeps the TEMPLATE OUTPUT NAME=VALUE layout for the code below. It is
        // never saved, because --show returns before saveAs.
        args.insert(args.begin() + 1, std::string());  // no OUTPUT
    }
    // At least TEMPLATE and OUTPUT are needed, and an unknown leading option lands here.
    if (args.size() < 2 || args[0].rfind("--", 0) == 0) {
        usage();
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 2; i < args.size(); ++i) {
        auto eq = args[i].find('=');
        // Only the first '=' splits, so "A=b=c" sets A to "b=c". An empty value is allowed, but an
        // empty name is not.
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "vornexdoc-fill: %s \"%s\"\n",
                         vx::cli::say("expected NAME=VALUE, got", "ожидалось ИМЯ=ЗНАЧЕНИЕ, а дано",
                                      "АТЫ=МӘНІ күтілген, берілгені")
                             .c_str(),
                         args[i].c_str());
            return 2;
        }
        values.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
    }
    std::shared_ptr<OfficeApp> app;
    Document doc = openDoc(app, args[0]);
    ValueWords words{lang, {}};
    std::vector<FieldValue> given;
    // Values are filled in command-line order, and every one shares words, so unreadable values
    // are collected across all of them.
    for (const auto& [name, value] : values) {
        FillBookmarks(doc, name, value, &words);
        given.push_back({name, value});
    }
    reportUnreadable(words.unreadable);
    // Told, never lost silently; the file is still written.
    const FillReport report = fillReport(doc, given);
    for (const auto& f : report.unplaced)
        std::fprintf(stderr, "vornexdoc-fill: %s: нет места в шаблоне (ни закладки, ни поля формы)\n", f.c_str());
    for (const auto& p : report.problems) std::fprintf(stderr, "vornexdoc-fill: %s\n", p.c_str());
    // The document stays open and the office stays visible for the user. Nothing is saved or
    // closed.
    if (show) {
        app->setVisible(true);
        return 0;
    }
    // The extension of args[1] picks the saved format.
    doc.saveAs(args[1]);
    doc.close();
    app->quit();
    return 0;
}

}  // namespace

namespace {
// A one-shot fill of a large document spends much of its time taking fresh
// memory pages one fault at a time. The heap is grown once, kept when freed,
// and offered to the kernel's huge pages (where it has them, a 2 MB page
// costs one fault instead of 512).
void prepareHeap() {
    // With a 64 MiB top pad, every growth of the heap takes that much extra, so later allocations
    // rarely move the break.
    constexpr std::size_t kPad = std::size_t(64) << 20;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // Allocations up to 32 MiB come from the heap, not from separate mappings that each start with
    // fresh pages.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes: big buffers from the heap too
    // Up to 512 MiB of free memory at the top of the heap stays mapped after free, so it is not
    // handed back and faulted in again.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, kPad);
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // malloc then free moves the break up by the request plus the top pad, and the trim threshold
    // keeps that memory after the free.
    void* volatile grow = std::malloc(16 << 20);  // volatile: the pair must not be optimised away
    std::free(grow);
    const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Rounds before up to a 2 MiB boundary, so that only whole huge-page-aligned ranges are
    // advised; for example, 0x5555001230000 rounds up to 0x5555001400000.
    const std::uintptr_t from = (before + kHuge - 1) & ~(kHuge - 1);
    if (from < top) madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);  // a hint: failing is fine
}
}  // namespace

int main(int argc, char** argv) {
    // The heap is prepared before anything else allocates, so later allocations find the grown
    // heap.
    prepareHeap();
    // The language is set before any message, so usage and errors come out in the chosen language.
    vx::cli::setUpLanguage();
    int rc;
    // An exception from any mode is printed as one line on standard error and gives exit status 1.
    try {
        rc = run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornexdoc-fill: %s\n", e.what());
        rc = 1;
    }
    std::fflush(stdout);
    // A failed write to standard output, such as a full disk or a closed pipe, turns success into
    // 1 and keeps any other status.
    if (std::ferror(stdout)) rc = rc ? rc : 1;
    // Offices are shut down after output has been flushed, including on error paths.
    vx::docgen::shutdownOffices();
    return rc;
}
