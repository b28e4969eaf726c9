/*
 * Helpers for the template tests: scratch folders, whole-file reading and writing, generated .docx
 * files, and a fixture that seeds the database through plain SQL and positions the catalogue's
 * datasets. docxWithBookmarks feeds docxWithMarks, which keeps a sample .docx as the container and
 * swaps only its document body. addTemplate writes rows behind the datasets' backs, so openOn has
 * to come after it for those rows to be seen. linkedFields and count read the database each in
 * their own read transaction, apart from the data module.
 */
#include "tplfixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "docgen/native/zipio.h"

namespace fs = std::filesystem;

namespace vxtest {

Folder::Folder() {
    std::string tmpl = (fs::temp_directory_path() / "vxtpl-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside the buffer, hence the writable string; failure aborts,
    // since no test can run without the folder.
    if (!mkdtemp(tmpl.data())) std::abort();
    path_ = tmpl;
}

Folder::~Folder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    fs::remove_all(path_, ec);
}

fs::path samplesDir() { return fs::path(VX_SAMPLES_DIR); }

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string rather than an error.
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
    // trunc replaces any earlier content whole.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string docxWithBookmarks(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, std::string>> marks;
    for (const auto& t : texts) marks.emplace_back(t, t);
    return docxWithMarks(marks);
}

std::string docxWithMarks(const std::vector<std::pair<std::string, std::string>>& marks) {
    // The sample supplies the package's other parts; only word/document.xml is replaced.
    auto zip = vx::docgen::native::ZipArchive::read(readFile(samplesDir() / "Доверенность (РУС).docx"));
    std::string body;
    for (size_t i = 0; i < marks.size(); ++i) {
        const std::string id = std::to_string(i);
        // Each paragraph has plain text, then the bookmarked run; start and end share the index as
        // id, so the second mark gets w:id="1".
        body += "<w:p><w:r><w:t xml:space=\"preserve\">Текст </w:t></w:r><w:bookmarkStart w:id=\"" + id +
                "\" w:name=\"" + marks[i].first + "\"/><w:r><w:t xml:space=\"preserve\">" + marks[i].second +
                "</w:t></w:r><w:bookmarkEnd w:id=\"" + id + "\"/></w:p>";
    }
    zip.replace("word/document.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document "
                "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                    body + "</w:body></w:document>");
    return zip.serialize();
}

void TemplateTest::SetUp() {
    RefTest::SetUp();
    knownTypes();
}

void TemplateTest::addTemplate(std::int64_t id, std::int64_t type, const std::string& name, std::int64_t lang,
                               const std::string& bytes) {
    exec(c(),
         "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_LANG) VALUES (:I, :T, :N, :D, 0, :L)",
         {{"I", id}, {"T", type}, {"N", name}, {"D", vx::db::Bytes{bytes}}, {"L", lang}});
}

void TemplateTest::openOn(std::int64_t typeId, std::int64_t templateId) {
    auto& d = dm();
    d.RST_DOC_TYPE->open();
    // All rows are fetched before locate searches them.
    d.RST_DOC_TYPE->fetchAllRows();
    ASSERT_TRUE(d.RST_DOC_TYPE->locate("ID", vx::db::Value{typeId}));
    d.RST_REF_DOC->close();  // rows added behind its back
    d.RST_REF_DOC->open();
    d.RST_REF_DOC_FIELD->open();
    // A templateId of 0 leaves the template dataset on whatever row it opened at.
    if (templateId) { ASSERT_TRUE(d.RST_REF_DOC->locate("ID", vx::db::Value{templateId})); }
}

std::vector<std::string> TemplateTest::linkedFields(std::int64_t templateId) {
    vx::db::Transaction t(c(), vx::db::tpbRead());
    vx::db::Statement s(
        t, "SELECT F.FIELD_NAME FROM REF_DOC_FIELD L JOIN REF_FIELD F ON F.ID = L.ID_FIELD WHERE L.ID_DOC = :D");
    s.setParam("D", templateId);
    s.execute();
    std::vector<std::string> out;
    while (s.fetch()) out.push_back(s.getString("FIELD_NAME"));
    // Sorted so tests can compare against literal vectors.
    std::sort(out.begin(), out.end());
    return out;
}

// The scalar must hold its int64 alternative; std::get throws bad_variant_access otherwise.
std::int64_t TemplateTest::count(const std::string& sql) { return std::get<std::int64_t>(scalar(c(), sql)); }

}  // namespace vxtest
