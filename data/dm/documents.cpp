/*
 * Database work the document windows need: stepping the document lists back into place, making
 * value rows, finding and storing a document's companion in the other language, and suggesting
 * values typed before. Writes go through writeQuery, which commits after each execution. Reads use
 * readQuery or RST_DOC's read transaction. Callers reopen the lists after a write to see its
 * effect.
 */
#include "data/dm/documents.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace vx::data {

std::int64_t currentDocumentId(const TDM& dm) {
    const Dataset& doc = *dm.RST_DOC;
    // Gives 0 when the list is closed, stands on no row, or its ID is not an integer (for example
    // NULL).
    if (!doc.active() || doc.currentRow() < 0) return 0;
    const Value id = doc.value("ID");
    auto* i = std::get_if<std::int64_t>(&id);
    return i ? *i : 0;
}

void reopenDocumentLists(TDM& dm, std::int64_t id) {
    // The catalogue list is reread only if it is already open. The document and field lists are
    // opened either way.
    if (dm.RST_REF_FOLDER_VIEW->active()) {
        dm.RST_REF_FOLDER_VIEW->reopen();
        dm.RST_REF_FOLDER_VIEW->fetchAllRows();
    }
    Dataset& doc = *dm.RST_DOC;
    if (doc.active()) doc.reopen();
    else doc.open();
    doc.fetchAllRows();
    // All rows are fetched before the search for the document key.
    if (id != 0) doc.locate("ID", id);
    Dataset& fields = *dm.RST_DOC_FIELD;
    if (fields.active()) fields.reopen();
    else fields.open();
    fields.fetchAllRows();
}

void clearDocumentFilter(TDM& dm, std::int64_t current) {
    // Runs first because it closes the list and leaves it shut. The loop below reopens it along
    // with the other two lists.
    dm.DisableAllCondition(dm.RST_DOC.get());
    for (Dataset* d : {dm.RST_REF_FOLDER_VIEW.get(), dm.RST_DOC.get(), dm.RST_DOC_FIELD.get()}) {
        if (d->active()) d->reopen();
        else d->open();
        if (d == dm.RST_DOC.get() && current != 0) d->locate("ID", current);
    }
}

void createFieldRows(TDM& dm, std::int64_t idDoc) {
    Query w = dm.writeQuery();
    w.setSql("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)");
    w.setParam("ID", idDoc);
    w.exec();
}

namespace {
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
}  // namespace

// Worked cases: "Договор(КАЗ)" gives "Договор(РУС)". "Договор(РУС)" loses its last five characters
// and gives "Договор(КАЗ)". "Акт" (three characters) and "(РУС)" itself (cut reaches 0) both give
// just "(КАЗ)".
std::string companionName(const std::string& templateName) {
    static constexpr std::string_view kaz = "(КАЗ)", rus = "(РУС)";
    // A Kazakh template's companion is the Russian one: the rule read backwards.
    if (endsWith(templateName, kaz)) return templateName.substr(0, templateName.size() - kaz.size()) + std::string(rus);
    // Five characters off the end, counted as characters, not bytes.
    std::size_t cut = templateName.size();
    int chars = 0;
    while (cut > 0 && chars < 5) {
        --cut;
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so each Cyrillic letter counts once,
        // not twice.
        if ((static_cast<unsigned char>(templateName[cut]) & 0xC0) != 0x80) ++chars;
    }
    const bool longer = chars == 5 && cut > 0;
    return (longer ? templateName.substr(0, cut) : std::string()) + std::string(kaz);
}

std::optional<Companion> findCompanion(TDM& dm, std::int64_t idDoc) {
    Query q = dm.readQuery();
    q.setSql("SELECT ID_DOC, DOC_NAME_REF, ID_DOC_TYPE FROM VIEW_DOC WHERE ID = :ID");
    q.setParam("ID", idDoc);
    q.exec();
    // No row, or a document without a type, means there is no companion to look for.
    if (q.eof() || db::isNull(q.value("ID_DOC_TYPE"))) return std::nullopt;
    const std::string templateName = q.asString("DOC_NAME_REF");
    const std::int64_t type = q.asInt("ID_DOC_TYPE");
    const std::int64_t own = q.asInt("ID_DOC");
    // Closed before setSql reuses the same query for the second select.
    q.close();
    Companion c{companionName(templateName), 0};
    q.setSql(
        "SELECT ID FROM VIEW_REF_DOC WHERE VIEW_REF_DOC.DOC_NAME LIKE :DOCNAME AND ID_DOC_TYPE = :DOC_TYPE "
        "AND ID <> :OWN");  // never the document's own template
    // The name is bound as a LIKE pattern, so any "%" or "_" in it acts as a wildcard. Only the
    // first matching row is used.
    q.setParam("DOCNAME", c.name);
    q.setParam("DOC_TYPE", type);
    q.setParam("OWN", own);
    q.exec();
    if (q.eof()) return std::nullopt;
    c.templateId = q.asInt("ID");
    return c;
}

void createCompanion(TDM& dm, const Companion& c, std::int64_t idDoc) {
    Query w = dm.writeQuery();
    w.setSql("EXECUTE PROCEDURE LANG_CLONE_DOC(:DOC_NAME, :ID_DOC_TYPE, :ID_D)");
    w.setParam("DOC_NAME", c.name);
    w.setParam("ID_DOC_TYPE", c.templateId);
    w.setParam("ID_D", idDoc);
    w.exec();
}

std::optional<std::string> defaultFolderName(TDM& dm) {
    Query q = dm.readQuery();
    // Looks up the catalogue with key 0; no row gives nullopt.
    q.setSql("SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 0");
    q.exec();
    if (q.eof()) return std::nullopt;
    return q.asString("FOLDER_NAME");
}

namespace {
// Newest value rows of one field first; the descending index on
// (ID_FIELD_REF, ID) lets the engine stop after the first rows read.
const char* kValues =
    "SELECT V.ID, V.FIELD_VALUE FROM TBL_DOC_FIELD V\n"
    "WHERE V.ID_FIELD_REF = :F AND V.ID_DOC <> :D AND V.FIELD_VALUE IS NOT NULL\n"
    "ORDER BY V.ID_FIELD_REF DESC, V.ID DESC";
const char* kSameName =
    "SELECT S.ID FROM REF_FIELD S WHERE S.FIELD_NAME = (SELECT R.FIELD_NAME FROM REF_FIELD R WHERE R.ID = :F)";
// Rows read per field at most: repeats of a few common values must not make
// the list slow on a large database.
constexpr int kScanPerField = 400;
}  // namespace

// Collects every field sharing fieldRef's FIELD_NAME; fieldRef alone is used when none is found.
// For each field, newest value rows are read until `limit` distinct values are found or
// kScanPerField rows are read. The per-field lists are then merged by row id. Example with limit
// 2: A gives (90,"X"),(50,"Y") and B gives (70,"X"). Sorted: 90 X, 70 X, 50 Y; result: "X","Y".
std::vector<std::string> earlierValues(TDM& dm, std::int64_t fieldRef, std::int64_t exceptDoc, int limit) {
    db::Transaction& t = dm.RST_DOC->readTransaction();
    std::vector<std::int64_t> fields;
    {
        db::Statement s(t, kSameName);
        s.setParam("F", fieldRef);
        s.execute();
        while (s.fetch()) fields.push_back(s.getInt("ID"));
    }
    if (fields.empty()) fields.push_back(fieldRef);

    // (value row id, text): each field's newest distinct values, then merged by recency.
    std::vector<std::pair<std::int64_t, std::string>> found;
    // Prepared once and re-executed per field, closed after each so the next execution starts
    // fresh.
    db::Statement s(t, kValues);
    for (std::int64_t f : fields) {
        std::set<std::string> seen;
        s.setParam("F", f);
        s.setParam("D", exceptDoc);
        s.execute();
        int read = 0;
        while (static_cast<int>(seen.size()) < limit && read < kScanPerField && s.fetch()) {
            ++read;
            std::string v = s.getString("FIELD_VALUE");
            // Values that are only blanks are skipped. They still count against kScanPerField but
            // not against the limit.
            if (v.find_first_not_of(" \t\r\n") == std::string::npos) continue;
            if (seen.insert(v).second) found.emplace_back(s.getInt("ID"), std::move(v));
        }
        s.close();
    }
    // Stable sort, so equal ids keep the order of the fields they came from.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& [id, v] : found) {
        if (static_cast<int>(out.size()) >= limit) break;
        // A value found under two fields appears once, at its most recent place.
        if (seen.insert(v).second) out.push_back(std::move(v));
    }
    return out;
}

}  // namespace vx::data
