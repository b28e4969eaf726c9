// The data module's document generation: reads what to fill from the
// database and hands it to the engine.
#include "data/dm/dm.h"
#include "data/dm/docconvert.h"

#include "core/error.h"
#include "core/lang.h"

namespace vx::data {

namespace {
// Posts any pending edit or insert in both datasets, so typed values are stored before they are
// read back. Only `field` is then closed, reopened and fully fetched; fieldEdit keeps its state.
void postAndReread(Dataset& field, Dataset& fieldEdit) {
    for (Dataset* d : {&field, &fieldEdit})
        if (d->state() == DataState::Edit || d->state() == DataState::Insert) d->post();
    field.close();
    field.open();
    field.fetchAllRows();
}
}  // namespace

// A nonzero R_NAME marks a spreadsheet template. When the template row no longer exists, the list
// row's own R_NAME decides instead.
bool TDM::CurrentTemplateIsSheet() {
    // The template as stored now: the list's copy of it is as old as the list.
    Query q = readQuery();
    q.setSql("SELECT R_NAME FROM REF_DOC WHERE ID = :ID");
    q.setParam("ID", RST_DOC->value("ID_DOC"));
    q.exec();
    return !q.eof() ? q.asInt("R_NAME") != 0 : RST_DOC->asInt("R_NAME") != 0;
}

// Values are posted before the sheet check, so even a spreadsheet template's typed values are
// saved.
std::vector<std::string> TDM::ShowDoc() {
    postAndReread(*RST_DOC_FIELD, *RST_DOC_FIELD_EDIT);
    // A spreadsheet template is not filled.
    if (CurrentTemplateIsSheet()) return {};
    return PrintWord();
}

// Same steps as ShowDoc, except that a spreadsheet template raises a bilingual error instead of
// returning nothing. The unreadable field names gathered in words are not passed on.
void showDocConverted(TDM& dm, const docgen::native::TextConverter& convert) {
    postAndReread(*dm.RST_DOC_FIELD, *dm.RST_DOC_FIELD_EDIT);
    if (dm.CurrentTemplateIsSheet())
        throw vx::Error(LangStr("В другом алфавите можно показать только документ Word",
                                "Басқа әліпбимен тек Word құжатын көрсетуге болады"));
    const std::string bytes = dm.CurrentTemplateData();
    docgen::ValueWords words{inwords::langOfDoc(dm.RST_DOC->asInt("DOC_LANG")), {}};
    docgen::FillTemplateConverted(dm.office(), dm.FTemp, dm.RST_DOC->text("DOC_NAME"), bytes, documentValues(dm),
                                  convert, &words);
}

// Each stored value row is paired with its field's FIELD_NAME, in no set order. A NULL value
// becomes nullopt.
std::vector<docgen::FieldValue> documentValues(TDM& dm) {
    Query q = dm.readQuery();
    Dataset& RST_DOC = *dm.RST_DOC;
    std::vector<docgen::FieldValue> values;
    q.setSql(
        "SELECT TBL_DOC_FIELD.FIELD_VALUE, VIEW_REF_DOC_FIELD.FIELD_NAME FROM TBL_DOC_FIELD INNER JOIN "
        "VIEW_REF_DOC_FIELD ON (VIEW_REF_DOC_FIELD.ID_FIELD = TBL_DOC_FIELD.ID_FIELD_REF) WHERE TBL_DOC_FIELD.ID_DOC = "
        ":ID_DOC");
    q.setParam("ID_DOC", RST_DOC.value("ID"));
    q.exec();
    for (; !q.eof(); q.next()) {
        Value v = q.value("FIELD_VALUE");
        values.push_back({q.asString("FIELD_NAME"),
                          db::isNull(v) ? std::nullopt : std::optional<std::string>(db::toDisplayString(v))});
    }
    return values;
}

// Posts nothing: it fills from whatever is stored at this moment. words.unreadable is filled
// during FillTemplate and returned to the caller.
std::vector<std::string> TDM::PrintWord() {
    std::vector<docgen::FieldValue> values = documentValues(*this);
    const std::string bytes = CurrentTemplateData();
    docgen::ValueWords words{inwords::langOfDoc(RST_DOC->asInt("DOC_LANG")), {}};
    docgen::FillTemplate(office_, FTemp, RST_DOC->text("DOC_NAME"), bytes, values, &words);
    return words.unreadable;
}

std::string TDM::CurrentTemplateData() {
    // Read at each generation: a template changed in the catalogue since the
    // list was read fills with its new file.
    db::Statement q(RST_DOC->readTransaction(), "SELECT DOC_DATA FROM REF_DOC WHERE ID = :ID");
    q.setParam("ID", RST_DOC->value("ID_DOC"));
    q.execute();
    // When the template row is gone, the list's older copy of DOC_DATA is used instead.
    const Value v = q.fetch() ? q.value("DOC_DATA") : RST_DOC->value("DOC_DATA");
    q.close();
    return db::blobBytes(v);
}

// Uses rst's own DOC_DATA as the list read it, without reading the catalogue again.
void TDM::PrintPreview(Dataset* rst, const std::string& DocName) {
    docgen::PreviewTemplate(office_, FTemp, DocName, db::blobBytes(rst->value("DOC_DATA")));
}

std::string TDM::LoadDocText(const std::string& Path) { return docgen::LoadDocText(office_, Path); }

void TDM::OpenTemplate(const std::string& templatePath) { docgen::OpenTemplate(office_, templatePath); }

}  // namespace vx::data
