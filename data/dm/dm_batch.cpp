// The data module's part in making many documents at once: the template's
// fields, a document stored with its values, a document written to a file.
#include <filesystem>

#include "core/tempfile.h"
#include "data/dm/dm.h"
#include "docgen/batch.h"
#include "docgen/native/native.h"

namespace vx::data {

// DISTINCT removes repeated links of one field to the template, and SORT is in the select list so
// that the DISTINCT rows can be ordered by it. Ties on SORT fall back to ID, so the order is the
// same on every call.
std::vector<TDM::TemplateField> TDM::TemplateFields(std::int64_t idTemplate) {
    std::vector<TemplateField> out;
    db::Statement q(RST_DOC->readTransaction(),
                    "SELECT DISTINCT F.ID, F.FIELD_NAME, F.FIELD_NAME_TEXT, F.\"SORT\" FROM REF_DOC_FIELD L "
                    "JOIN REF_FIELD F ON F.ID = L.ID_FIELD WHERE L.ID_DOC = :ID ORDER BY F.\"SORT\", F.ID");
    q.setParam("ID", idTemplate);
    q.execute();
    while (q.fetch()) out.push_back({q.getInt("ID"), q.getString("FIELD_NAME"), q.getString("FIELD_NAME_TEXT")});
    return out;
}

// A missing template raises an error rather than returning empty bytes. The blob value is taken
// before the statement closes and is turned into bytes afterwards.
std::string TDM::TemplateData(std::int64_t idTemplate) {
    db::Statement q(RST_DOC->readTransaction(), "SELECT DOC_DATA FROM REF_DOC WHERE ID = :ID");
    q.setParam("ID", idTemplate);
    q.execute();
    if (!q.fetch()) throw Error("Шаблон не найден");
    const Value v = q.value("DOC_DATA");
    q.close();
    return db::blobBytes(v);
}

std::int64_t TDM::TemplateLang(std::int64_t idTemplate) {
    db::Statement q(RST_DOC->readTransaction(), "SELECT DOC_LANG FROM REF_DOC WHERE ID = :ID");
    q.setParam("ID", idTemplate);
    q.execute();
    // Same rule as TemplateData: an unknown key raises an error instead of giving 0, which would
    // read as "not set".
    if (!q.fetch()) throw Error("Шаблон не найден");
    return q.getInt("DOC_LANG");
}

// The key comes from the generator before anything is written. The insert, the procedure and the
// updates all need it, and it is what the caller gets back. All three steps run in the write
// transaction under one guard, and only g.commit() at the end makes them count.
std::int64_t TDM::CreateDocWithValues(std::int64_t idTemplate, const std::string& docName, std::int64_t idFolder,
                                      const std::vector<std::pair<std::int64_t, std::string>>& values,
                                      const std::optional<db::Timestamp>& created) {
    db::Transaction& t = RST_DOC->writeTransaction();
    t.renewIfUnused();
    db::WriteGuard g(t);
    const std::int64_t id = db_.nextValue("GEN_TBL_DOC");
    {
        db::Statement ins(t,
                          "INSERT INTO VIEW_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER, DATE_CREATE) "
                          "VALUES (:ID, :TPL, :NAME, :FOLDER, :CREATED)");
        ins.setParam("ID", id);
        // An empty Value binds NULL to DATE_CREATE when no moment is given.
        ins.setParam("CREATED", created ? Value{*created} : Value{});
        ins.setParam("TPL", idTemplate);
        ins.setParam("NAME", docName);
        ins.setParam("FOLDER", idFolder);
        ins.execute();
    }
    {
        // Makes one value row per field of the template. The updates below only change existing
        // rows, so they depend on this step coming first.
        db::Statement sp(t, "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)");
        sp.setParam("ID", id);
        sp.execute();
    }
    // Prepared once and re-executed for each pair. A field id the template lacks matches no row
    // and is stored nowhere. When a field appears twice, the later pair's value is the one kept.
    db::Statement upd(t, "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = :V WHERE ID_DOC = :ID AND ID_FIELD_REF = :F");
    for (const auto& [field, value] : values) {
        upd.setParam("V", value);
        upd.setParam("ID", id);
        upd.setParam("F", field);
        upd.execute();
    }
    g.commit();
    return id;
}

// Fills from the values as stored: unlike ShowDoc, nothing being typed is posted first. A NULL
// value reaches the filler as nullopt, not as empty text.
std::vector<std::string> TDM::SaveDocAs(const std::string& path) {
    std::vector<docgen::FieldValue> values;
    {
        db::Statement q(RST_DOC->readTransaction(),
                        "SELECT V.FIELD_VALUE, F.FIELD_NAME FROM TBL_DOC_FIELD V JOIN REF_FIELD F ON F.ID = "
                        "V.ID_FIELD_REF WHERE V.ID_DOC = :ID ORDER BY F.\"SORT\", F.ID");
        q.setParam("ID", RST_DOC->value("ID"));
        q.execute();
        while (q.fetch()) {
            Value v = q.value("FIELD_VALUE");
            values.push_back({q.getString("FIELD_NAME"),
                              db::isNull(v) ? std::nullopt : std::optional<std::string>(db::toDisplayString(v))});
        }
    }
    const std::string bytes = CurrentTemplateData();
    // The template bytes go to a temporary ".dot" under FTemp, named after the document. tpl lives
    // until the return, so the file exists while the filler reads it.
    const TempFile tpl(docgen::safeTempPath(FTemp, RST_DOC->text("DOC_NAME"), ".dot"));
    docgen::native::writeFileBytes(tpl.path(), bytes);
    docgen::BatchFiller filler(tpl.path(), inwords::langOfDoc(RST_DOC->asInt("DOC_LANG")));
    // The document is written to the single output path given.
    filler.fill(values, {std::filesystem::path(path)});
    return filler.unreadable();
}

}  // namespace vx::data
