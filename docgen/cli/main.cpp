// vornexdoc-fill: fills a template from the command line with the same code
// the application uses, for batch documents and benchmarks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/clilang.h"
#include "core/csv.h"
#include "docgen/batch.h"
#include "docgen/fill.h"
#include "docgen/office.h"

namespace {

void usage() {
    std::fputs(vx::cli::say(
        "usage: vornexdoc-fill [--engine office|native] TEMPLATE OUTPUT NAME=VALUE...\n"
        "       vornexdoc-fill [--engine office|native] --text TEMPLATE\n"
        "       vornexdoc-fill [--engine office|native] --bookmarks TEMPLATE\n"
        "       vornexdoc-fill --fields TEMPLATE   (the fields detection registers: NAME<TAB>EXAMPLE)\n"
        "       vornexdoc-fill --show TEMPLATE NAME=VALUE...   (fill and leave it open in the office)\n"
        "       vornexdoc-fill [--engine office|native] --rows TABLE.csv TEMPLATE OUTDIR\n"
        "                      [--name PATTERN] [--pdf [--keep]]\n"
        "--lang ru|kk (before the rest, default ru): the template's language for bookmarks\n"
        "named NAME_WORDS, NAME_MONEY, NAME_DATE, which take NAME's value in words.\n"
        "OUTPUT's extension picks the format (.docx .odt .rtf .doc .pdf .txt with the office;\n"
        "the template's own format with the native engine). --bookmarks prints NAME<TAB>TEXT,\n"
        "with tab, line feed and backslash in TEXT written as \\t, \\n and \\\\.\n"
        "--rows fills TEMPLATE once per data row of a UTF-8 CSV table (comma or semicolon; the\n"
        "header names the fields) and writes one file per row into OUTDIR, named by PATTERN over\n"
        "the row's values, e.g. \"{Name} - letter\" ({#} is the row's number); an existing file\n"
        "is never replaced. --pdf writes PDF instead, --keep the document beside it. Written\n"
        "files are listed on standard output; failed rows on standard error (exit status 1).\n",
        "использование: vornexdoc-fill [--engine office|native] ШАБЛОН РЕЗУЛЬТАТ ИМЯ=ЗНАЧЕНИЕ...\n"
        "       vornexdoc-fill [--engine office|native] --text ШАБЛОН\n"
        "       vornexdoc-fill [--engine office|native] --bookmarks ШАБЛОН\n"
        "       vornexdoc-fill --show ШАБЛОН ИМЯ=ЗНАЧЕНИЕ...   (заполнить и оставить открытым в LibreOffice)\n"
        "       vornexdoc-fill [--engine office|native] --rows ТАБЛИЦА.csv ШАБЛОН ПАПКА\n"
        "                      [--name ОБРАЗЕЦ] [--pdf [--keep]]\n"
        "Формат РЕЗУЛЬТАТА задаёт его расширение (.docx .odt .rtf .doc .pdf .txt через LibreOffice;\n"
        "формат самого шаблона без него). --bookmarks выводит ИМЯ<TAB>ТЕКСТ, где табуляция,\n"
        "перевод строки и обратная косая черта в ТЕКСТЕ записаны как \\t, \\n и \\\\.\n"
        "--rows заполняет ШАБЛОН по каждой строке данных таблицы CSV в UTF-8 (запятая или точка\n"
        "с запятой; заголовок называет поля) и пишет по файлу на строку в ПАПКУ; имя файла даёт\n"
        "ОБРАЗЕЦ из значений строки, например \"{ФИО} — заявление\" ({#} — номер строки);\n"
        "существующий файл никогда не заменяется. --pdf пишет PDF, --keep ещё и документ рядом.\n"
        "Записанные файлы перечисляются в стандартном выводе, строки с ошибкой — в стандартном\n"
        "потоке ошибок (код завершения 1).\n",
        "қолданылуы: vornexdoc-fill [--engine office|native] ҮЛГІ НӘТИЖЕ АТЫ=МӘНІ...\n"
        "       vornexdoc-fill [--engine office|native] --text ҮЛГІ\n"
        "       vornexdoc-fill [--engine office|native] --bookmarks ҮЛГІ\n"
        "       vornexdoc-fill --show ҮЛГІ АТЫ=МӘНІ...   (толтырып, LibreOffice-те ашық қалдыру)\n"
        "       vornexdoc-fill [--engine office|native] --rows КЕСТЕ.csv ҮЛГІ ҚАЛТА\n"
        "                      [--name АТАУ_ҮЛГІСІ] [--pdf [--keep]]\n"
        "НӘТИЖЕНІҢ пішімін оның кеңейтімі анықтайды (LibreOffice арқылы .docx .odt .rtf .doc .pdf\n"
        ".txt; онсыз үлгінің өз пішімі). --bookmarks АТЫ<TAB>МӘТІНІ түрінде шығарады, МӘТІНДЕГІ\n"
        "табуляция, жол ауысуы және кері қиғаш сызық \\t, \\n және \\\\ болып жазылады.\n"
        "--rows ҮЛГІНІ UTF-8 кодтауындағы CSV кестесінің әр деректер жолы бойынша толтырады (үтір\n"
        "немесе нүктелі үтір; тақырып жолы өрістерді атайды) және әр жолға бір файлды ҚАЛТАҒА\n"
        "жазады; файл атауын жол мәндерінен АТАУ_ҮЛГІСІ құрайды, мысалы \"{ТАӘ} — өтініш\"\n"
        "({#} — жолдың нөмірі); бар файл ешқашан ауыстырылмайды. --pdf PDF жазады, --keep қасына\n"
        "құжаттың өзін де қалдырады. Жазылған файлдар стандартты шығысқа, қатесі бар жолдар\n"
        "стандартты қателер ағынына шығарылады (аяқталу коды 1).\n").c_str(),
        stderr);
}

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

vx::docgen::Document openDoc(std::shared_ptr<vx::docgen::OfficeApp>& app, const std::string& path) {
    vx::docgen::CheckTemplateFile(path);
    app = vx::docgen::CreateOfficeApp("Word.Application");
    if (!app) throw vx::docgen::Error(vx::docgen::kNoWordMessage);
    return app->documents().add(path, false);
}

// Fields whose value a place in words could not read: named on standard error.
void reportUnreadable(const std::vector<std::string>& fields, const char* prefix = "") {
    if (!fields.empty()) std::fprintf(stderr, "vornexdoc-fill: %s%s\n", prefix, vx::docgen::unreadableMessage(fields).c_str());
}

// --rows TABLE TEMPLATE OUTDIR [--name PATTERN] [--pdf [--keep]]
int runRows(std::vector<std::string> args, vx::inwords::Lang lang) {
    using namespace vx::docgen;
    std::vector<std::string> pos;
    std::string pattern;
    bool pdf = false, keep = false, named = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--name" && i + 1 < args.size()) {
            pattern = args[++i];
            named = true;
        } else if (args[i] == "--pdf") {
            pdf = true;
        } else if (args[i] == "--keep") {
            keep = true;
        } else if (args[i].rfind("--", 0) == 0) {
            usage();
            return 2;
        } else {
            pos.push_back(args[i]);
        }
    }
    if (pos.size() != 3 || (keep && !pdf)) {
        usage();
        return 2;
    }
    const std::string& tablePath = pos[0];
    const std::string& templatePath = pos[1];
    const std::filesystem::path outDir = pos[2];
    vx::csv::Table table = vx::csv::readFile(tablePath);
    if (!named) {
        // The template's name and the row's number; braces in it are literal.
        for (char c : std::filesystem::path(templatePath).stem().string()) {
            pattern += c;
            if (c == '{' || c == '}') pattern += c;
        }
        pattern += " {#}";
    }
    checkBatchPattern(pattern, table.header);
    BatchFiller filler(templatePath, lang);
    std::filesystem::create_directories(outDir);
    std::vector<std::string> exts;
    if (!pdf || keep) exts.push_back(filler.extension());
    if (pdf) exts.push_back(".pdf");

    const bool progress = ::isatty(2) == 1;
    const size_t total = table.rows.size();
    size_t failed = 0;
    for (size_t r = 0; r < total; ++r) {
        const auto& row = table.rows[r];
        if (progress) std::fprintf(stderr, "\r%zu/%zu", r + 1, total), std::fflush(stderr);
        if (std::string ragged = vx::csv::raggedMessage(table, row); !ragged.empty()) {
            ++failed;
            std::fprintf(stderr, "%svornexdoc-fill: %s\n", progress ? "\n" : "", ragged.c_str());
            continue;
        }
        std::vector<std::filesystem::path> files;
        try {
            std::vector<FieldValue> values;
            for (size_t k = 0; k < table.header.size(); ++k) values.push_back({table.header[k], row.fields[k]});
            std::string stem = batchName(pattern, table.header, row.fields, static_cast<int>(r + 1));
            files = reserveFiles(outDir, stem, exts);
            filler.fill(values, files);
            for (const auto& f : files) std::printf("%s\n", f.string().c_str());
            const std::string where = "Строка " + std::to_string(row.line) + ": ";
            reportUnreadable(filler.unreadable(), where.c_str());
        } catch (const std::exception& e) {
            ++failed;
            // Files reserved for the row and still empty are ours to take back.
            for (const auto& f : files) {
                std::error_code ec;
                if (std::filesystem::file_size(f, ec) == 0 && !ec) std::filesystem::remove(f, ec);
            }
            std::fprintf(stderr, "%svornexdoc-fill: %s %d: %s\n", progress ? "\n" : "",
                         vx::cli::say("Row", "Строка", "Жол").c_str(), row.line, e.what());
        }
    }
    if (progress) std::fputc('\n', stderr);
    if (failed) {
        const std::string n = std::to_string(failed), of = std::to_string(total);
        std::fprintf(stderr, "vornexdoc-fill: %s\n",
                     vx::cli::say((n + " of " + of + " rows failed").c_str(),
                                  ("строк с ошибкой: " + n + " из " + of).c_str(),
                                  ("қатесі бар жолдар: " + n + " / " + of).c_str())
                         .c_str());
    }
    return failed ? 1 : 0;
}

int run(int argc, char** argv) {
    using namespace vx::docgen;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool explicitOffice = false;
    vx::inwords::Lang lang = vx::inwords::Lang::Ru;
    while (args.size() >= 2 && (args[0] == "--engine" || args[0] == "--lang")) {
        if (args[0] == "--lang" && (args[1] == "ru" || args[1] == "kk")) lang = args[1] == "kk" ? vx::inwords::Lang::Kk : vx::inwords::Lang::Ru;
        else if (args[0] == "--lang") { usage(); return 2; }
        else if (args[1] == "office") { setEngine(Engine::Office); explicitOffice = true; }
        else if (args[1] == "native") setEngine(Engine::Native);
        else { usage(); return 2; }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (!args.empty() && args[0] == "--rows") return runRows({args.begin() + 1, args.end()}, lang);
    if (args.size() == 2 && args[0] == "--fields") {
        for (const auto& f : DetectFields(args[1])) std::printf("%s\t%s\n", f.name.c_str(), f.example.c_str());
        return 0;
    }
    if (args.size() == 2 && (args[0] == "--text" || args[0] == "--bookmarks")) {
        const std::string& path = args[1];
        if (!explicitOffice && engine() != Engine::Office) {
            // Same road as the application: native reading where it can.
            OfficeSlots slots;
            if (args[0] == "--text") {
                std::string text = LoadDocText(slots, path);
                std::fwrite(text.data(), 1, text.size(), stdout);
                std::fputc('\n', stdout);
            } else {
                for (const auto& b : ReadBookmarks(path))
                    std::printf("%s\t%s\n", b.name.c_str(), escaped(b.text).c_str());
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
            for (int i = 1; i <= marks.count(); ++i)
                std::printf("%s\t%s\n", marks.item(i).name().c_str(), escaped(marks.item(i).range().text()).c_str());
        }
        doc.close();
        app->quit();
        return 0;
    }
    bool show = !args.empty() && args[0] == "--show";
    if (show) {
        if (engine() == Engine::Native)
            throw Error(vx::cli::say("--show needs LibreOffice", "для --show нужен LibreOffice", "--show үшін LibreOffice керек"));
        setEngine(Engine::Office);
        args.erase(args.begin());
        args.insert(args.begin() + 1, std::string());  // no OUTPUT
    }
    if (args.size() < 2 || args[0].rfind("--", 0) == 0) {
        usage();
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> values;
    for (size_t i = 2; i < args.size(); ++i) {
        auto eq = args[i].find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "vornexdoc-fill: %s \"%s\"\n",
                         vx::cli::say("expected NAME=VALUE, got", "ожидалось ИМЯ=ЗНАЧЕНИЕ, а дано", "АТЫ=МӘНІ күтілген, берілгені")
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
    if (show) {
        app->setVisible(true);
        return 0;
    }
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
    constexpr std::size_t kPad = std::size_t(64) << 20;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes: big buffers from the heap too
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, kPad);
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile grow = std::malloc(16 << 20);  // volatile: the pair must not be optimised away
    std::free(grow);
    const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t from = (before + kHuge - 1) & ~(kHuge - 1);
    if (from < top) madvise(reinterpret_cast<void*>(from), top - from, MADV_HUGEPAGE);  // a hint: failing is fine
}
}  // namespace

int main(int argc, char** argv) {
    prepareHeap();
    vx::cli::setUpLanguage();
    int rc;
    try {
        rc = run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vornexdoc-fill: %s\n", e.what());
        rc = 1;
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) rc = rc ? rc : 1;
    vx::docgen::shutdownOffices();
    return rc;
}
