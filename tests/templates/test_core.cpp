// Folder import and field detection on the real database with real files.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "core/lang.h"
#include "docgen/native/native.h"
#include "docgen/native/zipio.h"
#include "templates/templatecore.h"
#include "tplfixture.h"

using namespace vx;
using namespace vx::templates;
using vxtest::exec;

namespace {

// Going by the cases, the name loses its last extension and any remaining dots ("a.b.rtf" gives
// "ab", ".doc" gives an empty name). The language is 2 only for an upper-case "КАЗ" or "KAZ" word;
// "kaz" and "(каз)" give 1.
TEST(TemplateNames, ImportAndEditorRules) {
    struct Case {
        const char* file;
        const char* name;
        int lang;
    } cases[] = {
        {"Договор.doc", "Договор", 1},
        {"Договор.docx", "Договор", 1},
        {"a.b.rtf", "ab", 1},
        {"Справка (каз).doc", "Справка (каз)", 1},
        {"Справка КАЗ.docx", "Справка КАЗ", 2},
        {"Contract KAZ.rtf", "Contract KAZ", 2},
        {"Contract kaz.rtf", "Contract kaz", 1},
        {"x.doc", "x", 1},
        {".doc", "", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importedTemplateName(c.file), c.name) << c.file;
        EXPECT_EQ(importedTemplateLang(importedTemplateName(c.file)), c.lang) << c.file;
    }
    // The editor's name box and attachment names keep up to the first ")".
    EXPECT_EQ(nameUpToBracket("Договор (рус).doc"), "Договор (рус)");
    // Everything after the first ")" is dropped, including " образец.docx".
    EXPECT_EQ(nameUpToBracket("Акт (каз) образец.docx"), "Акт (каз)");
    // With no ")" the whole name is kept, extension included.
    EXPECT_EQ(nameUpToBracket("Договор.doc"), "Договор.doc");
    EXPECT_EQ(nameUpToBracket("Приложение (1).pdf"), "Приложение (1)");
    EXPECT_EQ(nameUpToBracket("Схема.png"), "Схема.png");
    // Attachments keep their extension.
    EXPECT_EQ(attachmentName("Приложение (1).pdf"), "Приложение (1).pdf");
    // Cut after the first ")", then the original ".docx" is put back.
    EXPECT_EQ(attachmentName("Акт (каз) образец.docx"), "Акт (каз).docx");
    EXPECT_EQ(attachmentName("Схема.png"), "Схема.png");
    // No extension to put back, so the cut name stands alone.
    EXPECT_EQ(attachmentName("Опись (2)"), "Опись (2)");
    EXPECT_EQ(attachmentName("Смета (v1.2) итог"), "Смета (v1.2)");  // a dot before the cut is no extension
}

// Each hostile name (parent steps, either slash, "..", quotes and reserved characters) must give a
// file directly inside tmp. The extension comes from the content, here a .docx package.
TEST(TemplateNames, WorkingCopyStaysInsideTheTemporaryFolder) {
    vxtest::Folder tmp;
    const std::string docx = vxtest::docxWithBookmarks({"A"});
    for (const char* name : {"../../etc/passwd", "a/b\\c", "..", "Договор: \"№1\"?"}) {
        const std::filesystem::path p = workingCopyPath(tmp.str(), name, docx);
        EXPECT_EQ(p.parent_path(), tmp.path()) << name;
        EXPECT_EQ(p.extension(), ".docx") << name;
    }
    // Bytes of no known format keep the ".doc" the office reads by content anyway.
    EXPECT_EQ(std::filesystem::path(workingCopyPath(tmp.str(), "x", "junk")).extension(), ".doc");
}

TEST(TemplateImport, FileListTakesEveryFormatTheEnginesReadAndNothingElse) {
    vxtest::Folder f;
    for (const char* n : {"b.rtf", "a.docx", "c.doc", "a.doc", "notes.txt", "old.DOC", "x.odt", "y.OTT", "z.dotx",
                          "w.dot", "table.ods", "scan.pdf"})
        vxtest::writeFile(f / n, "x");
    // A folder named like a document must not appear in the list.
    std::filesystem::create_directory(f / "sub.doc");
    EXPECT_EQ(importFileList(f.str()), (std::vector<std::string>{"a.doc", "c.doc", "old.DOC", "a.docx", "b.rtf",
                                                                 "w.dot", "z.dotx", "x.odt", "y.OTT"}));
}

class Import : public vxtest::TemplateTest {
protected:
    // The import's summary is read in Russian.
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override { vxtest::TemplateTest::SetUp(); }
};

// There are eight files: two good ones (Справка КАЗ.docx and a.b.rtf) and six that must be refused
// (random, empty, nopart, cut, secret.docx and secret.doc), hence 2 and 6 in the summary.
TEST_F(Import, BrokenFilesAreReportedEachAndTheRestIsImported) {
    vxtest::Folder f;
    const std::string good = vxtest::readFile(vxtest::samplesDir() / "Доверенность (КАЗ).docx");
    vxtest::writeFile(f / "Справка КАЗ.docx", good);
    vxtest::writeFile(f / "a.b.rtf",
                      vxtest::readFile(vxtest::samplesDir() / "Договор возмездного оказания услуг (РУС).rtf"));
    vxtest::writeFile(f / "random.docx", std::string("\x13\x88garbage\x00bytes", 16));
    vxtest::writeFile(f / "empty.rtf", "");
    {
        // A zip that is no word-processor document: no document part.
        auto zip = docgen::native::ZipArchive::read(good);
        // Every "word/document.xml" is renamed to a name of the same 17 bytes. The archive's
        // recorded lengths and offsets still match, so it opens but has no main part.
        std::string bytes = zip.serialize();
        size_t p;
        while ((p = bytes.find("word/document.xml")) != std::string::npos) bytes.replace(p, 17, "word/documenX.xml");
        vxtest::writeFile(f / "nopart.docx", bytes);
    }
    // The explicit length of 8 keeps the zero bytes of the header prefix.
    vxtest::writeFile(f / "cut.docx",
                      std::string("PK\x03\x04\x14\0\0\0", 8) + "word/document.xml, but no archive follows");
    {
        // Word's password protection: the package encrypted inside a compound file.
        std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        // Zero-padded to 1024 bytes, then the stream name written two bytes per character (each
        // followed by a zero byte), then padded to 2048.
        cfb.resize(1024, '\0');
        for (char c : std::string("EncryptedPackage")) cfb += c, cfb += '\0';
        cfb.resize(2048, '\0');
        vxtest::writeFile(f / "secret.docx", cfb);
    }
    // A .doc saved with a password (Word 97's encryption).
    vxtest::writeFile(f / "secret.doc",
                      vxtest::readFile(std::filesystem::path(VX_DOCGEN_FIXTURES) / "forms-password.doc"));
    // Imports go under the type opened here; the first row below expects ID_DOC_TYPE 2.
    openOn(2);
    // Returns the number of templates stored.
    EXPECT_EQ(importFolder(dm(), f.str(), nullptr), 2);

    // One summary: the count and every refused file with its reason, in our words.
    ASSERT_EQ(ui_.messages.size(), 1u);
    const auto& m = ui_.messages[0];
    // A prefix check: the summary must begin with both counts.
    EXPECT_EQ(m.text.rfind("Загружено шаблонов: 2. Не загружено: 6.", 0), 0u) << m.text;
    EXPECT_EQ(m.caption, "Загрузка из каталога");
    EXPECT_EQ(m.icon, MsgIcon::Warning);
    // Each refusal is a block "\r\n\r\nДокумент: name\r\nreason". For nopart.docx only the name is
    // checked.
    for (const char* part :
         {"\r\n\r\nДокумент: cut.docx\r\nФайл шаблона повреждён или не является документом",
          "\nПодробности: ", "\r\n\r\nДокумент: nopart.docx\r\n",
          "\r\n\r\nДокумент: random.docx\r\nФайл не является документом Word, RTF или OpenDocument",
          "\r\n\r\nДокумент: secret.docx\r\nФайл защищён паролем",
          "\r\n\r\nДокумент: secret.doc\r\nФайл защищён паролем", "\r\n\r\nДокумент: empty.rtf\r\nФайл пуст"})
        EXPECT_NE(m.text.find(part), std::string::npos) << part << "\n" << m.text;
    // The library's words only after "Подробности:".
    const size_t details = m.text.find("Подробности: ");
    // The first "zip" must lie at or after "Подробности: ". If there is none, both sides are npos
    // and the check still holds.
    EXPECT_EQ(m.text.find("zip"), m.text.find("zip", details)) << m.text;
    // Nothing half-made for the broken files; the good ones whole.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 2);
    vx::db::Transaction t(c(), vx::db::tpbRead());
    vx::db::Statement s(t,
                        "SELECT DOC_NAME, DOC_LANG, ID_DOC_TYPE, R_NAME, DOC_TEXT, DOC_DATA FROM REF_DOC ORDER BY ID");
    s.execute();
    // Rows come in ID order. The .docx was imported before the .rtf, as the file list orders them.
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getString("DOC_NAME"), "Справка КАЗ");
    EXPECT_EQ(s.getInt("DOC_LANG"), 2);
    EXPECT_EQ(s.getInt("ID_DOC_TYPE"), 2);
    EXPECT_EQ(s.getInt("R_NAME"), 0);
    // The stored bytes equal the source file, and DOC_TEXT equals the native loader's text of it.
    EXPECT_EQ(s.getBytes("DOC_DATA").data, good);
    EXPECT_EQ(s.getString("DOC_TEXT"), docgen::native::loadDocument(good)->text());
    ASSERT_TRUE(s.fetch());
    // Named by the dot rule above; the RTF's text carries its CONTRACTNO placeholder.
    EXPECT_EQ(s.getString("DOC_NAME"), "ab");
    EXPECT_EQ(s.getInt("DOC_LANG"), 1);
    EXPECT_NE(s.getString("DOC_TEXT").find("CONTRACTNO"), std::string::npos);
}

// An empty folder gives 0 and no message. A progress callback that returns false stops the rest of
// the import.
TEST_F(Import, EmptyFolderImportsNothingSilentlyAndCancelKeepsWhatCameIn) {
    vxtest::Folder empty, f;
    openOn(1);
    EXPECT_EQ(importFolder(dm(), empty.str(), nullptr), 0);
    EXPECT_TRUE(ui_.messages.empty());

    for (int i = 0; i < 5; ++i)
        vxtest::writeFile(f / ("t" + std::to_string(i) + ".docx"), vxtest::docxWithBookmarks({"A"}));
    int calls = 0;
    EXPECT_EQ(importFolder(dm(), f.str(), nullptr,
                           [&](int done, int total) {
                               ++calls;
                               EXPECT_EQ(total, 5);
                               // Returns false once done reaches 2. Exactly two templates must
                               // remain, with Information and no refusals, so cancelling is not
                               // counted as failure.
                               return done < 2;
                           }),
              2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 2);
    // The two kept are t0 and t1, the first by name.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT ID) FROM REF_DOC WHERE DOC_NAME IN ('t0', 't1')"), 2);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, "Загружено шаблонов: 2. Не загружено: 0.");
    EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Information);
}

// The dictionary starts empty, so no seeded field can match a bookmark.
class Detection : public vxtest::TemplateTest {
protected:
    void SetUp() override {
        TemplateTest::SetUp();
        exec(c(), "DELETE FROM REF_FIELD");
    }
};

// Going by the expected result, a name is cut at its first "_", duplicates count once, and "___",
// being empty after the cut, gives nothing.
TEST_F(Detection, EachNameOnceAndASecondRunRegistersNothing) {
    addTemplate(10, 1, "Справка", 1,
                vxtest::docxWithBookmarks({"ФИО_КЛИЕНТА", "CITY", "ФИОКЛИЕНТА", "___", "CITY", "ФИО_КЛИЕНТА"}));
    openOn(1, 10);
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(linkedFields(10), (std::vector<std::string>{"CITY", "ФИО", "ФИОКЛИЕНТА"}));
    // The list shows them at once.
    EXPECT_EQ(dm().RST_REF_DOC_FIELD->rowCount(), 3);

    const auto fields = count("SELECT COUNT(*) FROM REF_FIELD"), links = count("SELECT COUNT(*) FROM REF_DOC_FIELD");
    // A second run adds no dictionary rows and no links. The temporary folder is also left empty.
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_FIELD"), fields);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_FIELD"), links);
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

// Real templates: the bookmark's text is a blank to fill, a sample value or a
// whole paragraph; the field is the bookmark's name, as filling reads it.
TEST_F(Detection, FieldsAreTheBookmarkNamesInDocumentOrderWithTheirTextsAsExamples) {
    // The prefix is 27 characters but 50 bytes of UTF-8, so size() is 320. Cutting 42 bytes of 'x'
    // leaves 278 bytes, which is 27 + 228 = 255 characters.
    const std::string paragraph = "Настоящим подтверждаю, что " + std::string(270, 'x');  // 297 characters
    addTemplate(11, 1, "Заявление", 1,
                vxtest::docxWithMarks({{"_GoBack", ""},
                                       {"SURNAME", "________"},
                                       {"FIO_1", "Иванов И.И."},
                                       {"TEXT", paragraph},
                                       {"_Toc123", "Раздел 1"},
                                       {"fio_2", "Петров"},
                                       {"CITY", ""}}));
    // A dictionary field that has an example keeps it.
    exec(
        c(),
        "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_TEXT_PRIMER, \"SORT\", FIELD_LANG) VALUES (900, 'CITY', 'Астана', 1, 0)");
    // Bookmarks starting with "_" (_GoBack, _Toc123) are not expected as fields. FIO_1 and fio_2
    // both map to FIO.
    openOn(1, 11);
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    EXPECT_TRUE(ui_.messages.empty());

    std::vector<std::string> order;
    auto& f = *dm().RST_REF_DOC_FIELD;
    f.fetchAllRows();
    for (int row = 0; row < f.rowCount(); ++row) order.push_back(f.text(row, f.fieldIndex("FIELD_NAME")));
    // New fields are numbered as their places come; a dictionary field keeps its number.
    EXPECT_EQ(order, (std::vector<std::string>{"CITY", "SURNAME", "FIO", "TEXT"}));

    vx::db::Transaction t(c(), vx::db::tpbRead());
    vx::db::Statement s(t, "SELECT FIELD_NAME, FIELD_TEXT_PRIMER FROM REF_FIELD");
    s.execute();
    std::map<std::string, std::string> primer;
    while (s.fetch()) primer[s.getString("FIELD_NAME")] = s.getString("FIELD_TEXT_PRIMER");
    EXPECT_EQ(primer["SURNAME"], "________");
    EXPECT_EQ(primer["FIO"], "Иванов И.И.");
    EXPECT_EQ(primer["TEXT"], paragraph.substr(0, paragraph.size() - 42)) << "cut to 255 characters";
    // CITY's empty bookmark text leaves the dictionary's example in place.
    EXPECT_EQ(primer["CITY"], "Астана");
}

// A Kazakh template (2) is already linked to a Russian CITY (1). After reading, it must also be
// linked to exactly one CITY of language 0 or 2.
TEST_F(Detection, KazakhTemplateDoesNotCountARussianFieldOfTheSameName) {
    addTemplate(20, 1, "Анықтама", 2, vxtest::docxWithBookmarks({"CITY"}));
    exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_LANG) VALUES (500, 'CITY', 1)");
    exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (500, 20, 500)");
    openOn(1, 20);
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_FIELD L JOIN REF_FIELD F ON F.ID = L.ID_FIELD "
                    "WHERE L.ID_DOC = 20 AND F.FIELD_NAME = 'CITY' AND F.FIELD_LANG IN (0, 2)"),
              1);
}

// Without bookmarks nothing is linked, and the field list closed beforehand is open again
// afterwards.
TEST_F(Detection, NoBookmarksNoFieldsAndAFieldThatCannotBeStoredIsReported) {
    addTemplate(30, 1, "Пусто", 1, vxtest::docxWithBookmarks({}));
    openOn(1, 30);
    dm().RST_REF_DOC_FIELD->close();
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    EXPECT_TRUE(linkedFields(30).empty());
    EXPECT_TRUE(dm().RST_REF_DOC_FIELD->active());

    // A name longer than the dictionary holds: its own message, the next bookmark goes on.
    addTemplate(31, 1, "Длинное", 1, vxtest::docxWithBookmarks({"OK", std::string(300, 'X')}));
    openOn(1, 31);
    ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text.rfind("Ошибка. Описание: ", 0), 0u);
    EXPECT_NE(ui_.messages[0].text.find("\r\nПоле:" + std::string(300, 'X')), std::string::npos);
    EXPECT_EQ(linkedFields(31), std::vector<std::string>{"OK"});
}

// The header line is skipped. Column 0 is the file and column 3 a field name, so each line needs
// at least four columns.
TEST_F(Detection, EverySampleRegistersExactlyItsFields) {
    // fields.tsv: FILE, TEMPLATE_NAME, DOC_LANG, FIELD_NAME, ...
    std::map<std::string, std::vector<std::string>> expected;
    std::istringstream tsv(vxtest::readFile(vxtest::samplesDir() / "fields.tsv"));
    std::string line;
    std::getline(tsv, line);
    while (std::getline(tsv, line)) {
        std::vector<std::string> cols;
        std::istringstream r(line);
        for (std::string col; std::getline(r, col, '\t');) cols.push_back(col);
        expected[cols[0]].push_back(cols[3]);
    }
    std::int64_t id = 100;
    for (auto& [file, names] : expected) {
        // .doc files are skipped here; the comment notes they are read through the office.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".doc") == 0) continue;  // through the office
        SCOPED_TRACE(file);
        // Each sample gets the next ID from 100 and a language from its file name. Names are
        // sorted before they are compared with the links.
        addTemplate(id, 1, file, importedTemplateLang(file), vxtest::readFile(vxtest::samplesDir() / file));
        openOn(1, id);
        ASSERT_TRUE(ReadTemplateFields(dm(), temp_.str(), nullptr));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(linkedFields(id), names);
        ++id;
    }
    EXPECT_TRUE(ui_.messages.empty());
}

}  // namespace
