// The data module's document generation: reads what to fill from the
// database and hands it to the engine.
#include "data/dm/dm.h"

namespace vx::data {

void TDM::ShowDoc() {
    for (Dataset* d : {RST_DOC_FIELD.get(), RST_DOC_FIELD_EDIT.get()})
        if (d->state() == DataState::Edit || d->state() == DataState::Insert) d->post();
    RST_DOC_FIELD->close();
    RST_DOC_FIELD->open();
    RST_DOC_FIELD->fetchAllRows();
    // The template as stored now: the list's copy of it is as old as the list.
    qQueryRead.setSql("SELECT R_NAME FROM REF_DOC WHERE ID = :ID");
    qQueryRead.setParam("ID", RST_DOC->value("ID_DOC"));
    qQueryRead.exec();
    const bool sheet = !qQueryRead.eof() ? qQueryRead.asInt("R_NAME") != 0 : RST_DOC->asInt("R_NAME") != 0;
    qQueryRead.close();
    if (sheet)
        PrintExcel();
    else
        PrintWord();
}

void TDM::PrintWord() {
    std::vector<docgen::FieldValue> values;
    qQueryRead.setSql(
        "SELECT TBL_DOC_FIELD.FIELD_VALUE, VIEW_REF_DOC_FIELD.FIELD_NAME FROM TBL_DOC_FIELD INNER JOIN "
        "VIEW_REF_DOC_FIELD ON (VIEW_REF_DOC_FIELD.ID_FIELD = TBL_DOC_FIELD.ID_FIELD_REF) WHERE TBL_DOC_FIELD.ID_DOC = "
        ":ID_DOC");
    qQueryRead.setParam("ID_DOC", RST_DOC->value("ID"));
    qQueryRead.exec();
    for (; !qQueryRead.eof(); qQueryRead.next()) {
        Value v = qQueryRead.value("FIELD_VALUE");
        values.push_back({qQueryRead.asString("FIELD_NAME"),
                          db::isNull(v) ? std::nullopt : std::optional<std::string>(db::toDisplayString(v))});
    }
    qQueryRead.close();
    const std::string bytes = CurrentTemplateData();
    docgen::FillTemplate(office_, FTemp, RST_DOC->text("DOC_NAME"), bytes, values);
}

std::string TDM::CurrentTemplateData() {
    // Read at each generation: a template changed in the catalogue since the
    // list was read fills with its new file.
    db::Statement q(RST_DOC->readTransaction(), "SELECT DOC_DATA FROM REF_DOC WHERE ID = :ID");
    q.setParam("ID", RST_DOC->value("ID_DOC"));
    q.execute();
    const Value v = q.fetch() ? q.value("DOC_DATA") : RST_DOC->value("DOC_DATA");
    q.close();
    if (auto* b = std::get_if<db::Bytes>(&v)) return b->data;
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

void TDM::PrintPreview(Dataset* rst, const std::string& DocName) {
    const Value data = rst->value("DOC_DATA");
    const std::string bytes = std::holds_alternative<db::Bytes>(data) ? std::get<db::Bytes>(data).data : std::string();
    docgen::PreviewTemplate(office_, FTemp, DocName, bytes);
}

std::string TDM::LoadDocText(const std::string& Path) { return docgen::LoadDocText(office_, Path); }

void TDM::OpenTemplate(const std::string& Programs, const std::string& templatePath) {
    docgen::OpenTemplate(office_, Programs, templatePath);
}

}  // namespace vx::data
