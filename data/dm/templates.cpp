/*
 * Stores template documents and links the field names found in a template to it, through
 * statements that each class prepares once on the caller's transaction and rebinds on every call.
 * TemplateInserter makes sure the transaction is running before it prepares and again before each
 * insert. TemplateFieldLinker first looks the name up among the fields already linked to the
 * template. When the name is absent, it registers it through a stored procedure and then fills in
 * an example text that is still empty.
 */
#include "data/dm/templates.h"

namespace vx::data {

namespace {
// The key comes from the GEN_REF_DOC sequence inside the statement itself, and R_NAME is always
// written as 0; the other five values are bound per call.
const char* kInsertTemplate =
    "INSERT INTO VIEW_REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_LANG, DOC_TEXT) "
    "VALUES (NEXT VALUE FOR GEN_REF_DOC, :ID_DOC_TYPE, :DOC_NAME, :DOC_DATA, 0, :DOC_LANG, :DOC_TEXT)";

// Finds a dictionary field named :FLDS, in language 0 or :LNG, that is already linked to document
// :IDDC; any row means the link exists.
const char* kLookup =
    "SELECT REF_FIELD.FIELD_NAME, REF_FIELD.ID, REF_FIELD.FIELD_LANG FROM REF_FIELD WHERE ((REF_FIELD.FIELD_NAME = "
    ":FLDS) AND (REF_FIELD.FIELD_LANG IN (0, :LNG)) AND ( REF_FIELD.ID IN (SELECT VIEW_REF_DOC_FIELD.ID_FIELD FROM "
    "VIEW_REF_DOC_FIELD WHERE VIEW_REF_DOC_FIELD.ID_DOC = :IDDC)))";
const char* kRegister = "EXECUTE PROCEDURE SP_INSRT_FLD_NAME(:LNG, :ID_DOC, :FIELD_NAME)";
// The bookmark's text as the example of the field just linked, unless the
// dictionary field already had one.
const char* kPrimer =
    "UPDATE REF_FIELD SET FIELD_TEXT_PRIMER = :P WHERE FIELD_TEXT_PRIMER IS NULL AND FIELD_NAME = :N "
    "AND COALESCE(FIELD_LANG, 0) IN (0, COALESCE(:LNG, 0)) "
    "AND ID IN (SELECT ID_FIELD FROM REF_DOC_FIELD WHERE ID_DOC = :IDDC)";
// Returns the transaction it started, so the transaction can be started inside the
// member-initializer list before ins_ is built from it.
db::Transaction& started(db::Transaction& t) {
    t.startIfNeeded();
    return t;
}
}  // namespace

TemplateInserter::TemplateInserter(db::Transaction& t) : t_(t), ins_(started(t), kInsertTemplate) {}

void TemplateInserter::insert(const Value& type, const std::string& name, std::string bytes, std::int64_t lang,
                              const std::string& text) {
    ins_.setParam("ID_DOC_TYPE", type);
    // An empty name is stored as NULL rather than as an empty string.
    ins_.setParam("DOC_NAME", name.empty() ? Value{} : Value{name});
    ins_.setParam("DOC_DATA", db::Bytes{std::move(bytes)});
    ins_.setParam("DOC_LANG", lang);
    ins_.setParam("DOC_TEXT", text);
    // The caller may have committed since the last insert; this restarts the transaction so the
    // insert still has one.
    t_.startIfNeeded();
    ins_.execute();
}

TemplateFieldLinker::TemplateFieldLinker(db::Transaction& t, Value idTemplate, Value lang)
    : id_(std::move(idTemplate)), lang_(std::move(lang)), look_(t, kLookup), reg_(t, kRegister), primer_(t, kPrimer) {}

bool TemplateFieldLinker::link(const std::string& name, const std::string& example) {
    try {
        look_.setParam("FLDS", name);
        look_.setParam("LNG", lang_);
        look_.setParam("IDDC", id_);
        look_.execute();
        // The cursor is closed on both paths, here and in the catch, so that a later execute of
        // look_ never finds a cursor still open on it.
        const bool present = look_.fetch();
        look_.close();
        if (present) return false;
    } catch (...) {
        look_.close();
        throw;
    }
    reg_.setParam("LNG", lang_);
    reg_.setParam("ID_DOC", id_);
    reg_.setParam("FIELD_NAME", name);
    reg_.execute();
    // An empty example leaves FIELD_TEXT_PRIMER untouched; the UPDATE itself only fills rows where
    // it is still NULL.
    if (!example.empty()) {
        primer_.setParam("P", example);
        primer_.setParam("N", name);
        primer_.setParam("LNG", lang_);
        primer_.setParam("IDDC", id_);
        primer_.execute();
    }
    return true;
}

}  // namespace vx::data
