// The command vornexdoc-translit: files, standard input, bad input, the table it uses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "dbtest.h"
#include "docgen/native/doctext.h"

namespace {

struct Result {
    int code;
    QByteArray out, err;
};

// Runs the command with a Russian locale so its messages can be matched as Russian text. Entries
// in env are applied after LANG, so a caller can replace it, as the Kazakh cases do. Exit code,
// standard output and standard error come back together.
Result run(const QStringList& args, const QByteArray& input = {}, const QMap<QString, QString>& env = {}) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("LC_ALL"));  // would outweigh LANG
    // LC_MESSAGES also outranks LANG for the language of messages under the usual locale
    // precedence, so it is removed too.
    e.remove(QStringLiteral("LC_MESSAGES"));
    e.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    for (auto it = env.cbegin(); it != env.cend(); ++it) e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VX_TRANSLIT_CMD), args);
    EXPECT_TRUE(p.waitForStarted());
    // The input is written and the channel closed before waiting. A command that reads standard
    // input then sees end of input instead of blocking until the timeout.
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    // A run that did not end normally reports -1. No case expects that value, so a crash never
    // passes for one of the exit codes 0 to 3.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Writes bytes into a file named inside d and returns its full path. The QFile closes as it leaves
// scope, so the bytes are on disk before the command reads them.
QString write(const QTemporaryDir& d, const char* name, const QByteArray& bytes) {
    QFile f(d.filePath(QString::fromUtf8(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

}  // namespace

TEST(Command, ConvertsAFileOrStandardInputAsItStands) {
    QTemporaryDir home, dir;
    // XDG_DATA_HOME points at an empty temporary folder. No database is found there, so the
    // command works from its first-run table.
    const QMap<QString, QString> noDb{{QStringLiteral("XDG_DATA_HOME"), home.path()}};
    const QString f = write(dir, "мәтін.txt", "  Баяндама\r\nШал\n\nҚала");
    Result r = run({QStringLiteral("--to"), QStringLiteral("latin"), f}, {}, noDb);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Unlike the window's shown conversion, the command keeps leading blanks, CR LF and bare LF
    // exactly as given.
    EXPECT_EQ(r.out, QByteArray("  Baıandama\r\nŞal\n\nQala"));

    // On standard input "Sh" is read as one letter, Ш, and "ıa" as я, so "Shahar baıandama" comes
    // back as "Шахар баяндама".
    r = run({QStringLiteral("--to"), QStringLiteral("cyrillic")}, "Shahar baıandama\n", noDb);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("Шахар баяндама\n"));
    // With no database yet the first-run table served, and nothing was created.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Exit code 1 covers unreadable text or files, 2 wrong usage and 3 a database that is missing or
// not a database. In the first case Қ, а, л and а take two bytes each, so the bad byte sits at
// offset 8. A folder given as the file is refused like a missing one.
TEST(Command, RefusesBadInputWithAMessageAndNoOutput) {
    QTemporaryDir home, dir;
    const QMap<QString, QString> noDb{{QStringLiteral("XDG_DATA_HOME"), home.path()}};
    const struct {
        QStringList args;
        QByteArray input;
        int code;
        QByteArray message;
    } cases[] = {
        {{"--to", "latin"}, "Қала\xff\xfe", 1, "stdin: текст не в кодировке UTF-8 (байт 8)"},
        {{"--to", "latin", write(dir, "bad.txt", "\xd0")}, {}, 1, "bad.txt: текст не в кодировке UTF-8 (байт 0)"},
        {{"--to", "latin", dir.filePath("missing.txt")}, {}, 1, "не удалось прочитать файл"},
        {{"--to", "latin", dir.path()}, {}, 1, "не удалось прочитать файл"},
        {{"--to", "greek"}, "x", 2, "использование"},
        {{"latin"}, "x", 2, "использование"},
        {{"--to", "latin", "--db", dir.filePath("none.fdb")}, "x", 3, "нет файла базы данных"},
        {{"--to", "latin", "--db", write(dir, "notes.fdb", QByteArray(4096, 'x'))}, "x", 3, "не является базой данных"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args, c.input, noDb);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        // Every refusal leaves standard output empty, so nothing partial can be piped on.
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // Nothing of the engine's was put beside the file that is no database.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("engine")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("lock")));
    // The same refusal under a Kazakh locale must be worded in Kazakh. "\x80" is a UTF-8
    // continuation byte with no lead byte before it.
    auto kk = noDb;
    kk.insert(QStringLiteral("LANG"), QStringLiteral("kk_KZ.UTF-8"));
    const Result r = run({"--to", "cyrillic"}, "\x80", kk);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("мәтін UTF-8 кодтауында емес")) << r.err.toStdString();
}

// A result that cannot be written is said, not dropped with a bare status.
TEST(Command, AnOutputThatCannotBeWrittenIsSaid) {
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    p.setProcessEnvironment(e);
    // Every write to /dev/full fails with "no space left on device". The command's output of its
    // result therefore fails after conversion, and it must report that on standard error with exit
    // code 1.
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(QStringLiteral(VX_TRANSLIT_CMD), {QStringLiteral("--to"), QStringLiteral("latin")});
    ASSERT_TRUE(p.waitForStarted());
    p.write("Қала");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("не удалось вывести результат: нет места на диске"));
}

TEST(Command, UsesTheLetterTableOfTheGivenDatabase) {
    vxtest::FreshDb db("command");
    // Ш's Latin spelling is changed in this database only. "Schal" can therefore come only from
    // the table named by --db, never from the first-run table.
    vxtest::exec(db.conn, "UPDATE REF_ABC SET LAT_SOUND = 'Sch' WHERE ORIGINAL_SPELLING = 'Ш'");
    const Result r =
        run({QStringLiteral("--to"), QStringLiteral("latin"), QStringLiteral("--db"), QString::fromStdString(db.path)},
            "Шал");
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QByteArray("Schal"));
}

// Given an output path, the converted document goes to that file in the input's format and nothing
// goes to standard output. Reading the file back through documentParagraphs checks that its text
// is in Latin.
TEST(Command, ConvertsADocumentIntoAFileOfItsFormat) {
    QTemporaryDir home, dir;
    const QMap<QString, QString> noDb{{QStringLiteral("XDG_DATA_HOME"), home.path()}};
    const QString corpus = QStringLiteral(VX_TRANSLIT_CORPUS) + "/corpus";
    for (const char* ext : {".docx", ".odt", ".rtf"}) {
        // Output names hold Cyrillic letters, a space and parentheses, so such paths are exercised
        // too.
        const QString in = corpus + ext, out = dir.filePath(QStringLiteral("шарт (latin)") + ext);
        const Result r = run({"--to", "latin", in, out}, {}, noDb);
        EXPECT_EQ(r.code, 0) << ext << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ext;
        const std::string text = [&] {
            std::string all;
            for (const auto& p : vx::docgen::native::documentParagraphs(f.readAll().toStdString())) all += p + "\n";
            return all;
        }();
        EXPECT_NE(text.find("Qazaqstan Respublikasy"), std::string::npos) << ext << text;
    }
    // Plain text with an output file: converted as it stands.
    const QString txt = write(dir, "хат.txt", "Шал\r\n");
    // A text file written to an output path keeps its CR LF, just as on standard output.
    Result r = run({"--to", "latin", txt, dir.filePath("хат (latin).txt")}, {}, noDb);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QFile t(dir.filePath("хат (latin).txt"));
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("Şal\r\n"));
}

// Each refusal, whatever its code, must leave the output folder empty, so no partial or empty
// result file remains. Code 2 is a wrong output format or an output equal to the input. Code 1 is
// unreadable, broken or unsupported input or an output that cannot be written. Code 3 is a missing
// database.
TEST(Command, RefusedDocumentsLeaveNoFileBehind) {
    QTemporaryDir home, dir, out;
    const QMap<QString, QString> noDb{{QStringLiteral("XDG_DATA_HOME"), home.path()}};
    const QString docx = QStringLiteral(VX_TRANSLIT_CORPUS) + "/corpus.docx";
    const struct {
        QStringList args;
        int code;
        QByteArray message;
    } cases[] = {
        {{"--to", "latin", docx, out.filePath("x.odt")}, 2, "результат должен быть в формате исходного файла (.docx)"},
        {{"--to", "latin", write(dir, "a.txt", "Шал"), out.filePath("x.rtf")}, 2, "(текст)"},
        {{"--to", "latin", docx, docx}, 2, "файл результата совпадает с исходным"},
        {{"--to", "latin", write(dir, "broken.docx", "PK\x03\x04 not a zip"), out.filePath("x.docx")},
         1,
         "Файл повреждён"},
        {{"--to", "latin",
          write(dir, "old.doc", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 0)),
          out.filePath("x.doc")},
         1,
         "(.doc) не поддерживается"},
        {{"--to", "latin", dir.filePath("missing.docx"), out.filePath("x.docx")}, 1, "не удалось прочитать файл"},
        {{"--to", "latin", docx, out.filePath("no/such/folder/x.docx")}, 1, "не удалось записать файл"},
        {{"--to", "latin", "--db", dir.filePath("none.fdb"), docx, out.filePath("x.docx")}, 3, "нет файла базы данных"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args, {}, noDb);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // The folder is checked after every case, so a file left by one case cannot be credited to
        // another.
        EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << c.args.join(' ').toStdString();
    }
    // Under a Kazakh locale both the format refusal and a cut archive are reported in Kazakh.
    auto kk = noDb;
    kk.insert(QStringLiteral("LANG"), QStringLiteral("kk_KZ.UTF-8"));
    Result r = run({"--to", "latin", docx, out.filePath("x.rtf")}, {}, kk);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("нәтиже бастапқы файлдың пішімінде болуы керек (.docx)")) << r.err.toStdString();
    r = run({"--to", "latin", write(dir, "cut.odt", "PK\x03\x04"), out.filePath("x.odt")}, {}, kk);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Файл бүлінген")) << r.err.toStdString();
}
