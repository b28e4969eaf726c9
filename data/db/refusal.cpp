/*
 * Turns a database engine's error text into an explanation the user can read, by looking for known
 * constraint or exception names inside that text. refusalMessage puts the explanation first and
 * keeps the engine's own text below it; when no name matches, it falls back to the caller's lead
 * followed by the raw text.
 */
#include "data/db/refusal.h"

#include "core/lang.h"

namespace vx::data {

namespace {
struct Known {
    const char* mark;  // part of the engine's text naming the constraint or exception
    const char* rus;
    const char* kaz;
};

// Entries are checked in this order and the first match wins, so a mark that also appears inside
// another mark must come after it.
const Known kKnown[] = {
    {"E_BUILTIN_CATALOGUE",
     "Каталог «Документы без каталога» встроен в программу: в нём начинается каждый новый документ. Его нельзя "
     "удалить или перенумеровать.",
     "«Каталогсыз құжаттар» каталогы бағдарламаға кірістірілген: әрбір жаңа құжат сонда басталады. Оны жоюға немесе "
     "нөмірін өзгертуге болмайды."},
    {"\"FK_TBL_DOC_TEMPLATE\"", "По этому шаблону созданы документы: сначала удалите их.",
     "Бұл үлгі бойынша құжаттар жасалған: алдымен оларды жойыңыз."},
    {"\"FK_TBL_DOC_FIELD_FIELD\"", "В документах есть значения этого поля: сначала удалите эти документы.",
     "Құжаттарда бұл өрістің мәндері бар: алдымен ол құжаттарды жойыңыз."},
    {"\"FK_REF_DOC_FIELD_FIELD\"", "Это поле используется в шаблонах: сначала уберите его из них.",
     "Бұл өріс үлгілерде қолданылады: алдымен оны үлгілерден алып тастаңыз."},
    {"\"FK_TBL_DOC_FOLDER\"", "В каталоге есть документы: сначала перенесите или удалите их.",
     "Каталогта құжаттар бар: алдымен оларды басқа каталогқа ауыстырыңыз немесе жойыңыз."},
    {"\"FK_REF_DOC_TYPE\"", "К этому типу относятся шаблоны: сначала перенесите или удалите их.",
     "Бұл түрге үлгілер жатады: алдымен оларды ауыстырыңыз немесе жойыңыз."},
    {"violation of PRIMARY or UNIQUE KEY constraint", "Такая запись уже есть: её ключ должен быть единственным.",
     "Мұндай жазба бар: оның кілті қайталанбауы керек."},
};
}  // namespace

std::string explainRefusal(const std::string& engineText) {
    // This is a plain substring search, so the quotes in the foreign-key marks keep them from
    // matching a longer constraint name that shares the same prefix.
    for (const Known& k : kKnown)
        if (engineText.find(k.mark) != std::string::npos) return LangStr(k.rus, k.kaz);
    return {};
}

// This works only while the table holds this exact mark; if the mark is renamed, this returns an
// empty string.
std::string builtinCatalogueRefusal() { return explainRefusal("E_BUILTIN_CATALOGUE"); }

std::string refusalMessage(const std::string& lead, const std::string& engineText) {
    const std::string why = explainRefusal(engineText);
    // An unknown refusal gets an empty explanation, and the lead is joined to the engine's text
    // with nothing in between, so the lead must end with its own separator.
    if (why.empty()) return lead + engineText;
    return why + "\n\n" + engineText;
}

}  // namespace vx::data
