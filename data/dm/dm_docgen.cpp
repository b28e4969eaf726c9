// The data module's document generation: reads what to fill from the
// database and hands it to the engine.
#include "data/dm/dm.h"

#include "core/lang.h"
#include "core/uiservice.h"

namespace vx::data {

void TDM::ShowDoc() {
    for (Dataset* d : {RST_DOC_FIELD.get(), RST_DOC_FIELD_EDIT.get()})
        if (d->state() == DataState::Edit || d->state() == DataState::Insert) d->post();
    RST_DOC_FIELD->close();
    RST_DOC_FIELD->open();
    RST_DOC_FIELD->fetchAllRows();
    if (RST_DOC->asInt("R_NAME") != 0)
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
    const Value data = RST_DOC->value("DOC_DATA");
    const std::string bytes = std::holds_alternative<db::Bytes>(data) ? std::get<db::Bytes>(data).data : std::string();
    docgen::ValueWords words{inwords::langOfDoc(RST_DOC->asInt("DOC_LANG")), {}};
    const bool shown = docgen::FillTemplate(office_, FTemp, RST_DOC->text("DOC_NAME"), bytes, values, &words);
    // The document is open with those places as typed; the user is told which.
    if (shown && !words.unreadable.empty())
        ui().messageBox(docgen::unreadableMessage(words.unreadable), LangStr("Сообщение", "Хабарлама"),
                        MsgIcon::Warning, MsgButtons::Ok);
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
