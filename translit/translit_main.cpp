// vornexdoc-translit --to latin|cyrillic [--db PATH] [FILE [OUT]]
// Converts UTF-8 text from FILE (or standard input) to standard output with
// the letter table of the user's database; the text keeps its line breaks and
// blanks as they stand. With OUT the result goes there instead, and a .docx,
// .odt or .rtf FILE becomes a document of its own format with every text
// converted and the rest kept. Exit codes: 0 done, 1 unreadable, invalid or
// unsupported input (or OUT not written), 2 wrong arguments, 3 the database
// cannot be read.
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "core/clilang.h"
#include "core/config.h"
#include "core/error.h"
#include "core/lang.h"
#include "core/oserror.h"
#include "data/db/database.h"
#include "data/dm/dm.h"
#include "translit/document.h"
#include "translit/letters.h"

using namespace vx;

namespace {

const char* kName = "vornexdoc-translit";

// A message already in the user's language.
int fail(int code, const std::string& said) {
    std::cerr << kName << ": " << said << "\n";
    return code;
}

int fail(int code, const std::string& en, const std::string& rus, const std::string& kaz) {
    std::cerr << kName << ": " << cli::say(en.c_str(), rus.c_str(), kaz.c_str()) << "\n";
    return code;
}

std::string helpText() {
    return cli::say(
        "usage: vornexdoc-translit --to latin|cyrillic [--db DATABASE] [FILE [OUTPUT]]\n"
        "UTF-8 text from FILE or standard input is written in the other alphabet;\n"
        "with OUTPUT it goes there, and a .docx, .odt or .rtf document keeps its formatting.",
        "использование: vornexdoc-translit --to latin|cyrillic [--db ФАЙЛ_БАЗЫ] [ФАЙЛ [РЕЗУЛЬТАТ]]\n"
        "Текст UTF-8 из ФАЙЛА или стандартного ввода выводится в другом алфавите;\n"
        "с РЕЗУЛЬТАТОМ он пишется туда, а документ .docx, .odt или .rtf сохраняет оформление.",
        "қолданылуы: vornexdoc-translit --to latin|cyrillic [--db ДЕРЕКҚОР_ФАЙЛЫ] [ФАЙЛ [НӘТИЖЕ]]\n"
        "ФАЙЛДАҒЫ немесе стандартты енгізудегі UTF-8 мәтіні басқа әліпбимен шығарылады;\n"
        "НӘТИЖЕ берілсе, ол соған жазылады, ал .docx, .odt не .rtf құжаты пішімін сақтайды.");
}

int usage() {
    std::cerr << helpText() << "\n";
    return 2;
}

// The application's configuration file: the command sits beside the application.
std::string appConfigFile() {
    const std::filesystem::path exe = utf8ToPath(executablePath());
    return pathToUtf8(exe.parent_path() / "VornexDoc.cfg");
}

translit::LetterTable tableOf(const std::string& database) {
    if (db::isLocalDatabase(database)) {
        // Nothing of the engine's is made beside a file that is no database.
        if (!db::looksLikeDatabase(database))
            throw vx::Error(LangStr("файл не является базой данных", "файл дерекқор емес"));
        db::prepareEmbeddedEngine(database);
    }
    db::Connection c;
    const std::string timeout = readIniValue(appConfigFile(), "Database", "connect_timeout", "");
    c.attach(db::ConnectParams{database,
                               "SYSDBA",
                               readIniValue(appConfigFile(), "Database", "password", databasePassword()),
                               {},
                               std::atoi(timeout.c_str()) > 0 ? std::atoi(timeout.c_str()) : databaseConnectTimeout()});
    translit::LetterTable t;
    {
        db::Transaction trRead(c, db::tpbRead()), trWrite(c, db::tpbWrite());
        trRead.start();
        data::TDM dm(c, trRead, trWrite);
        t = translit::readLetters(*dm.RST_TRANSLITE);
    }
    c.detach();
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    cli::setUpLanguage();

    std::string to, dbFile, file, outFile;
    bool dbGiven = false, fileGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--to" && i + 1 < argc) to = argv[++i];
        else if (a == "--db" && i + 1 < argc) dbFile = argv[++i], dbGiven = true;
        else if (a == "--help" || a == "-h") return std::cout << helpText() << "\n", 0;
        else if ((a == "-" || a.rfind("-", 0) != 0) && !fileGiven) file = a, fileGiven = true;
        else if (a.rfind("-", 0) != 0 && file != "-" && outFile.empty() && !a.empty()) outFile = a;
        else return usage();
    }
    if (to != "latin" && to != "cyrillic") return usage();

    std::optional<translit::Source> doc;  // FILE OUT: checked before the database is read
    if (!outFile.empty()) {
        try {
            doc = translit::readSource(utf8ToPath(file), utf8ToPath(outFile));
        } catch (const translit::ArgumentError& e) { return fail(2, e.what()); } catch (const vx::Error& e) {
            return fail(1, e.what());
        }
    }

    std::string input;
    if (!doc && (!fileGiven || file == "-")) {
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!doc) {
        std::error_code ec;
        std::ifstream in(utf8ToPath(file), std::ios::binary);
        if (!in || std::filesystem::is_directory(utf8ToPath(file), ec))
            return fail(1, "cannot read the file " + file, "не удалось прочитать файл " + file,
                        file + " файлын оқу мүмкін болмады");
        std::ostringstream ss;
        ss << in.rdbuf();
        if (in.bad())
            return fail(1, "cannot read the file " + file, "не удалось прочитать файл " + file,
                        file + " файлын оқу мүмкін болмады");
        input = std::move(ss).str();
    }
    const std::string source = fileGiven && file != "-" ? file : "stdin";

    translit::LetterTable table;
    try {
        // As the application: a server named in its configuration, else the local file.
        const std::string server =
            dbGiven ? std::string() : readIniValue(appConfigFile(), "Database", "server", databaseServer());
        if (!server.empty()) dbFile = server, dbGiven = true;
        if (!dbGiven) dbFile = db::databasePath(GetSpecialFolderPath(nullptr, CSIDL_LOCAL_APPDATA));
        std::error_code ec;
        if (!dbGiven && (dbFile.empty() || !std::filesystem::exists(utf8ToPath(dbFile), ec))) {
            // No database yet: the table a new one would get; nothing is created.
            table = translit::LetterTable(translit::lettersFromScript(db::seedScript()));
        } else if (db::isLocalDatabase(dbFile) && !std::filesystem::exists(utf8ToPath(dbFile), ec)) {
            return fail(3, "no database file " + dbFile, "нет файла базы данных " + dbFile,
                        dbFile + " дерекқор файлы жоқ");
        } else {
            table = tableOf(dbFile);
        }
    } catch (const vx::Error& e) {
        return fail(3, "cannot read the letter table from " + dbFile + ": " + e.what(),
                    "не удалось прочитать таблицу букв из " + dbFile + ": " + e.what(),
                    dbFile + " ішінен әріптер кестесін оқу мүмкін болмады: " + e.what());
    }

    if (doc) {
        try {
            const auto d = to == "latin" ? translit::Direction::ToLatin : translit::Direction::ToCyrillic;
            translit::writeResult(utf8ToPath(outFile), translit::convertSource(table, d, std::move(*doc)));
            return 0;
        } catch (const vx::Error& e) { return fail(1, e.what()); }
    }
    std::string out;
    try {
        out = to == "latin" ? table.latinOf(input) : table.cyrillicOf(input);
    } catch (const translit::InvalidUtf8& e) {
        const std::string at = std::to_string(e.offset);
        return fail(1, source + ": the text is not UTF-8 (byte " + at + ")",
                    source + ": текст не в кодировке UTF-8 (байт " + at + ")",
                    source + ": мәтін UTF-8 кодтауында емес (" + at + "-байт)");
    }
    // Written straight to the descriptor: a full disk or a closed pipe is told, not swallowed.
    for (size_t done = 0; done < out.size();) {
        const ssize_t n = ::write(1, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            return fail(1, "cannot write the result: " + osErrorText(err),
                        "не удалось вывести результат: " + osErrorText(err),
                        "нәтижені шығару мүмкін болмады: " + osErrorText(err));
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}
