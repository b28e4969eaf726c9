/*
 * Fills a database with a repeatable catalogue and then documents, writing every row through the
 * data module's datasets. generateCatalogue adds document types, a field dictionary and folders,
 * then templates in Russian and Kazakh pairs with their field links and some attachments, and
 * records each template id in GenResult. generateDocuments consumes those ids, so generate runs
 * the two in that order. It favours a few templates, reads each template's fields once, and fills
 * values whose kind kindOfField infers from the field name. Each stage draws from its own Rng
 * seeded from GenOptions::seed, and setForcedWrites switches the database's write mode through
 * gfix.
 */
#include "bench/data/generator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>

namespace vx::bench {

using db::Value;

namespace {

using Words = std::vector<std::string>;

// Male and female forms side by side.
const Words kSurnamesRu = {"Иванов",  "Петров",    "Сидоров", "Смирнов", "Кузнецов", "Попов",    "Васильев",
                           "Соколов", "Михайлов",  "Новиков", "Фёдоров", "Морозов",  "Волков",   "Алексеев",
                           "Лебедев", "Семёнов",   "Егоров",  "Павлов",  "Козлов",   "Степанов", "Николаев",
                           "Орлов",   "Андреев",   "Макаров", "Захаров", "Зайцев",   "Соловьёв", "Борисов",
                           "Яковлев", "Григорьев", "Романов", "Воробьёв"};
const Words kSurnamesKz = {"Ахметов",   "Жумабаев",     "Сулейменов", "Нурланов",   "Кенжебеков", "Абдрахманов",
                           "Тулегенов", "Искаков",      "Байжанов",   "Омаров",     "Сарсенбаев", "Есенов",
                           "Мукашев",   "Жаксылыков",   "Тоқтаров",   "Бекмуханов", "Садыков",    "Амангельдиев",
                           "Шаяхметов", "Әбдірахманов", "Қасымов",    "Өтепов",     "Ұзақбаев",   "Нұрғалиев",
                           "Серікбаев", "Жұмағұлов"};
// Patronymics in both languages are built from the male first-name lists.
const Words kMaleRu = {"Александр", "Сергей",  "Дмитрий",  "Андрей", "Алексей", "Максим", "Евгений", "Иван",
                       "Михаил",    "Николай", "Владимир", "Олег",   "Павел",   "Виктор", "Юрий",    "Игорь"};
const Words kFemaleRu = {"Елена", "Ольга",     "Наталья", "Татьяна", "Ирина",   "Светлана", "Анна",
                         "Мария", "Екатерина", "Юлия",    "Галина",  "Людмила", "Марина",   "Надежда"};
const Words kMaleKz = {"Нурлан", "Ерлан", "Асхат", "Бауыржан", "Данияр", "Жандос", "Қайрат",    "Серік",
                       "Арман",  "Ғалым", "Мұрат", "Талғат",   "Ержан",  "Әділет", "Нұрсұлтан", "Дәурен"};
const Words kFemaleKz = {"Айгүл", "Гүлнар",  "Динара",  "Жанар",  "Сәуле", "Әйгерім",  "Мөлдір",
                         "Айжан", "Ботагөз", "Гүлмира", "Жұлдыз", "Назым", "Салтанат", "Ақмарал"};
const Words kCitiesRu = {"Алматы",    "Астана",   "Шымкент",          "Караганда",   "Актобе",
                         "Тараз",     "Павлодар", "Усть-Каменогорск", "Семей",       "Костанай",
                         "Кызылорда", "Атырау",   "Петропавловск",    "Талдыкорган", "Туркестан"};
const Words kCitiesKz = {"Алматы",    "Астана",   "Шымкент",   "Қарағанды",   "Ақтөбе",
                         "Тараз",     "Павлодар", "Өскемен",   "Семей",       "Қостанай",
                         "Қызылорда", "Атырау",   "Петропавл", "Талдықорған", "Түркістан"};
const Words kStreetsRu = {"Абая",       "Сейфуллина",      "Толе би",  "Жибек жолы", "Достык",
                          "Назарбаева", "Фурманова",       "Гагарина", "Маметовой",  "Байтурсынова",
                          "Ауэзова",    "Кабанбай батыра", "Желтоксан"};
const Words kStreetsKz = {"Абай",        "Сейфуллин",      "Төле би",  "Жібек жолы", "Достық",
                          "Бейбітшілік", "Әл-Фараби",      "Гагарин",  "Мәметова",   "Байтұрсынұлы",
                          "Әуезов",      "Қабанбай батыр", "Желтоқсан"};
const Words kOrgWords = {"Алтын Дала", "Береке",     "Жетісу Строй", "Казахстан Темир", "Сункар",
                         "Нұр Жол",    "Ақ Жайық",   "Медеу",        "Байтерек",        "Самұрық Сервис",
                         "Тениз Ойл",  "Арна Трейд", "Көктем",       "Тұлпар"};
const Words kPositionsRu = {"директор",  "главный бухгалтер", "юрисконсульт",       "менеджер",
                            "инженер",   "специалист",        "заведующий складом", "начальник отдела кадров",
                            "экономист", "водитель"};
const Words kPositionsKz = {"директор",          "бас бухгалтер",          "заңгер",    "менеджер", "инженер", "маман",
                            "қойма меңгерушісі", "кадр бөлімінің бастығы", "экономист", "жүргізуші"};
const Words kMonthsRu = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
const Words kMonthsKz = {"қаңтар", "ақпан", "наурыз",   "сәуір", "мамыр",  "маусым",
                         "шілде",  "тамыз", "қыркүйек", "қазан", "қараша", "желтоқсан"};
const Words kTextsRu = {"в соответствии с законодательством Республики Казахстан",
                        "без замечаний",
                        "в двух экземплярах",
                        "по месту требования",
                        "на срок один год",
                        "оплата по факту"};
const Words kTextsKz = {"Қазақстан Республикасының заңнамасына сәйкес",
                        "ескертусіз",
                        "екі данада",
                        "талап етілген жерге",
                        "бір жыл мерзімге",
                        "іс жүзінде төлеу"};

// prefix ties a dictionary field name to its kind through kindOfField; text and primer fill the
// dictionary row.
struct Concept {
    const char* prefix;
    ValueKind kind;
    const char* text;    // the field's description
    const char* primer;  // its example
};
// Dictionary entry i takes concept i % 11, so reordering these renames and retypes every generated
// field. bench_scale finds the city and person fields by the GOROD and FIO prefixes.
const Concept kConcepts[] = {
    {"FIO", ValueKind::Person, "ФИО", "Иванов Иван Иванович"},
    {"ADRES", ValueKind::Address, "Адрес", "г. Алматы, ул. Абая, д. 1, кв. 1"},
    {"SUMMA", ValueKind::Sum, "Сумма", "100 000,00 тенге"},
    {"DATA", ValueKind::Date, "Дата", "01.01.2024"},
    {"IIN", ValueKind::Iin, "ИИН", "850101300123"},
    {"TEL", ValueKind::Phone, "Телефон", "+7 701 000 00 00"},
    {"ORG", ValueKind::Organisation, "Организация", "ТОО «Береке»"},
    {"DOLZH", ValueKind::Position, "Должность", "директор"},
    {"GOROD", ValueKind::City, "Город", "Алматы"},
    {"NOMER", ValueKind::Number, "Номер", "№ 12/3"},
    {"PRIM", ValueKind::Text, "Примечание", "без замечаний"},
};
constexpr int kConceptCount = static_cast<int>(std::size(kConcepts));
// There are 18 roles; with 11 concepts that gives 198 field descriptions before the dictionary
// starts a numbered second round.
const Words kRoles = {"заявителя", "получателя",   "директора",  "представителя", "арендатора", "арендодателя",
                      "продавца",  "покупателя",   "доверителя", "поверенного",   "заказчика",  "исполнителя",
                      "работника", "работодателя", "наследника", "свидетеля",     "супруга",    "поручителя"};
// The first types made are these, at the top of the type tree.
const Words kTypes = {"Договоры", "Заявления", "Доверенности", "Справки",     "Приказы",    "Акты",
                      "Письма",   "Протоколы", "Расписки",     "Уведомления", "Соглашения", "Характеристики"};
const Words kTypeSingular = {"Договор", "Заявление", "Доверенность", "Справка",     "Приказ",     "Акт",
                             "Письмо",  "Протокол",  "Расписка",     "Уведомление", "Соглашение", "Характеристика"};
const Words kKindsOfTypes = {"граждан", "организаций", "по кадрам", "по имуществу", "по наследству", "по земле"};
const Words kTemplateSubjects = {"аренды нежилого помещения",
                                 "купли-продажи автомобиля",
                                 "на получение справки",
                                 "о приёме на работу",
                                 "об увольнении",
                                 "на представление интересов",
                                 "о регистрации по месту жительства",
                                 "дарения квартиры",
                                 "займа денег",
                                 "оказания услуг",
                                 "подряда",
                                 "о выдаче дубликата",
                                 "об отпуске",
                                 "приёма-передачи имущества",
                                 "о вступлении в наследство"};

// Left-pads with zeros to the width and keeps wider numbers whole: pad(7, 2) is "07", pad(123, 2)
// is "123".
std::string pad(int v, int width) {
    std::string s = std::to_string(v);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

std::string feminine(const std::string& surname) {
    // Every surname above ends with -ов/-ев/-ёв or -ин; Kazakh ones the same.
    return surname + "а";
}

// lang 2 always uses Kazakh names; other languages use them 60 percent of the time. The patronymic
// ending follows lang, not the names chosen, so a lang 1 person with Kazakh names still gets -ович
// or -овна.
std::string person(Rng& r, int lang) {
    const bool female = r.chance(45);
    const bool kz = lang == 2 || r.chance(60);
    std::string surname = r.pick(kz ? kSurnamesKz : kSurnamesRu);
    if (female) surname = feminine(surname);
    const std::string& first = r.pick(female ? (kz ? kFemaleKz : kFemaleRu) : (kz ? kMaleKz : kMaleRu));
    const std::string& father = r.pick(kz ? kMaleKz : kMaleRu);
    std::string patronymic;
    if (lang == 2) patronymic = father + (female ? "қызы" : "ұлы");
    else patronymic = father + (female ? "овна" : "ович");
    return surname + " " + first + " " + patronymic;
}

// Builds thousands plus a multiple of ten, grouped by spaces from the right. v = 1234560 has seven
// digits, so spaces go before indexes 1 and 4, giving "1 234 560". A comma and two padded digits
// follow.
std::string money(Rng& r) {
    long long v = 1000LL * (1 + r.below(5000)) + 10LL * r.below(100);
    std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out + "," + pad(r.below(100), 2);
}

// Converts a day count since 1970-01-01 to a civil date through std::chrono.
std::chrono::year_month_day dayOf(int daysSinceEpoch) {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{daysSinceEpoch}}};
}

// 2019-01-01 .. 2025-12-31 in days since 1970-01-01.
constexpr int kFirstDay = 17897;
constexpr int kLastDay = 20453;

}  // namespace

// A prefix matches only when a digit follows it, as in generated names: "GOROD9" gives City, while
// "GOROD" alone or "GORODX" falls through. Prefixes are tried in table order, and anything
// unmatched is Text.
ValueKind kindOfField(const std::string& name) {
    for (const Concept& c : kConcepts)
        if (name.rfind(c.prefix, 0) == 0 && name.size() > std::string(c.prefix).size() &&
            std::isdigit(static_cast<unsigned char>(name[std::string(c.prefix).size()])))
            return c.kind;
    return ValueKind::Text;
}

// Only lang 2 gives Kazakh forms and every other language gets Russian ones, except Person, whose
// helper mixes names itself.
std::string makeValue(Rng& r, ValueKind k, int lang) {
    const bool kz = lang == 2;
    switch (k) {
    case ValueKind::Person: return person(r, lang);
    case ValueKind::Address:
        if (kz)
            return r.pick(kCitiesKz) + " қ., " + r.pick(kStreetsKz) + " к-сі, " + std::to_string(1 + r.below(180)) +
                   " үй, " + std::to_string(1 + r.below(240)) + " пәтер";
        return "г. " + r.pick(kCitiesRu) + ", ул. " + r.pick(kStreetsRu) + ", д. " + std::to_string(1 + r.below(180)) +
               ", кв. " + std::to_string(1 + r.below(240));
    case ValueKind::Sum: return money(r) + (kz ? " теңге" : " тенге");
    case ValueKind::Date: {
        // Draws a day from the seven-year range, written in one of the three styles chosen below.
        const auto d = dayOf(kFirstDay + r.below(kLastDay - kFirstDay));
        const int day = static_cast<int>(static_cast<unsigned>(d.day()));
        const int month = static_cast<int>(static_cast<unsigned>(d.month()));
        const int year = static_cast<int>(d.year());
        switch (r.below(3)) {
        case 0: return pad(day, 2) + "." + pad(month, 2) + "." + std::to_string(year);
        case 1:
            return kz ? std::to_string(year) + " жылғы " + std::to_string(day) + " " +
                            kMonthsKz[static_cast<size_t>(month - 1)]
                      : "«" + std::to_string(day) + "» " + kMonthsRu[static_cast<size_t>(month - 1)] + " " +
                            std::to_string(year) + " г.";
        default:
            return kz ? std::to_string(day) + " " + kMonthsKz[static_cast<size_t>(month - 1)] + " " +
                            std::to_string(year) + " ж."
                      : std::to_string(day) + " " + kMonthsRu[static_cast<size_t>(month - 1)] + " " +
                            std::to_string(year) + " года";
        }
    }
    case ValueKind::Iin: {
        // Six digits shaped like a two-digit year, a month and a day, with the day kept within 28,
        // then six random digits: twelve in all.
        std::string s = pad(50 + r.below(50), 2) + pad(1 + r.below(12), 2) + pad(1 + r.below(28), 2);
        for (int i = 0; i < 6; ++i) s += static_cast<char>('0' + r.below(10));
        return s;
    }
    case ValueKind::Phone:
        return "+7 7" + pad(r.below(100), 2) + " " + pad(r.below(1000), 3) + " " + pad(r.below(100), 2) + " " +
               pad(r.below(100), 2);
    case ValueKind::Organisation: return kz ? "«" + r.pick(kOrgWords) + "» ЖШС" : "ТОО «" + r.pick(kOrgWords) + "»";
    case ValueKind::Position: return r.pick(kz ? kPositionsKz : kPositionsRu);
    case ValueKind::City: return r.pick(kz ? kCitiesKz : kCitiesRu);
    case ValueKind::Number: return "№ " + std::to_string(1 + r.below(999)) + "/" + std::to_string(1 + r.below(30));
    case ValueKind::Text: return r.pick(kz ? kTextsKz : kTextsRu);
    }
    // Reached only for a kind outside the switch, and gives an empty value.
    return {};
}

namespace {

// A small RTF file with a bookmark per field, as a word processor keeps a template.
std::string templateFile(const std::string& name, const std::vector<std::string>& fields) {
    // Each byte of 128 or above in the name is written as '?', so only the ASCII parts of the
    // title survive. The field names used as bookmarks are a prefix and digits, so they stay
    // intact.
    std::string s = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 ";
    for (unsigned char c : name) s += c < 128 ? std::string(1, static_cast<char>(c)) : "?";
    s += "\\par ";
    // Each field gets an empty bookmark, with its start and end side by side.
    for (const std::string& f : fields) s += "{\\*\\bkmkstart " + f + "}{\\*\\bkmkend " + f + "}\\par ";
    return s + "}";
}

// Writes one line per field: its description, a blank and filler text. Descriptions such as
// Примечание свидетеля are what the template-text search in bench_scale looks for.
std::string templateText(Rng& r, const std::string& name, const std::vector<std::string>& fieldTexts, int lang) {
    std::string t = name + "\n";
    const Words& filler = lang == 2 ? kTextsKz : kTextsRu;
    for (const std::string& f : fieldTexts) {
        t += f + ": ________ ";
        t += r.pick(filler);
        t += lang == 2 ? ". Осы құжат " : ". Настоящий документ составлен ";
        t += r.pick(filler) + ".\n";
    }
    return t;
}

}  // namespace

void generateCatalogue(data::TDM& dm, const GenOptions& o, GenResult& out) {
    // Every random choice in the catalogue comes from this one generator, in the order below.
    // Changing the draws of any step shifts everything after it.
    Rng r(o.seed);
    auto report = [&](const char* stage, int done, int total) {
        if (o.progress) o.progress(stage, done, total);
    };

    // Document types: a dozen at the top, the rest beneath them.
    data::Dataset& types = *dm.RST_DOC_TYPE;
    types.open();
    std::vector<std::int64_t> typeIds;
    for (int i = 0; i < o.types; ++i) {
        types.append();
        // The first kTypes.size() types are top level. Each later one adds a kind to a base name
        // and is parented to the top type of that name: i = 13 gives "Заявления организаций" under
        // typeIds[1], Заявления.
        const bool top = i < static_cast<int>(kTypes.size()) || typeIds.empty();
        const std::string& base = kTypes[static_cast<size_t>(i) % kTypes.size()];
        types.setValue("DOC_TYPE",
                       top ? base : base + " " + kKindsOfTypes[static_cast<size_t>(i) % kKindsOfTypes.size()]);
        types.setValue("ID_PARENT", top ? Value{} : Value{typeIds[static_cast<size_t>(i) % kTypes.size()]});
        types.post();
        // The id is read back after post, so later types can name it as their parent.
        typeIds.push_back(types.asInt("ID"));
    }

    // The field dictionary: each concept for each role.
    data::Dataset& dict = *dm.RST_REF_FIELD;
    dict.open();
    struct Field {
        std::int64_t id;
        std::string name, text;
    };
    std::vector<Field> fields;
    // The concept varies fastest, then the role, then the round. i = 200 takes concept 200 % 11 =
    // 2 (SUMMA), role 18 % 18 = 0 (заявителя) and round 1, so its name is SUMMA201 and its text
    // "Сумма заявителя (2)".
    for (int i = 0; i < o.dictionary; ++i) {
        const Concept& c = kConcepts[i % kConceptCount];
        const std::string role = kRoles[static_cast<size_t>(i / kConceptCount) % kRoles.size()];
        const int round = i / (kConceptCount * static_cast<int>(kRoles.size()));
        Field f;
        f.name = std::string(c.prefix) + std::to_string(i + 1);
        f.text = std::string(c.text) + " " + role + (round ? " (" + std::to_string(round + 1) + ")" : "");
        dict.append();
        dict.setValue("FIELD_NAME", f.name);
        dict.setValue("FIELD_NAME_TEXT", f.text);
        dict.setValue("FIELD_TEXT_PRIMER", std::string(c.primer));
        // SORT follows creation order.
        dict.setValue("SORT", std::int64_t{i + 1});
        dict.setValue("FIELD_LANG", std::int64_t{0});
        dict.post();
        f.id = dict.asInt("ID");
        fields.push_back(std::move(f));
    }
    dict.close();

    // Catalogues.
    data::Dataset& folders = *dm.RST_REF_FOLDER;
    folders.open();
    for (int i = 0; i < o.folders; ++i) {
        folders.append();
        // Three kinds of name take turns by i % 3: a numbered department with a year, a person, or
        // a type with a year.
        std::string name = i % 3 == 0 ? "Отдел " + std::to_string(i / 3 + 1) + " — " + std::to_string(2019 + i % 7)
                           : i % 3 == 1 ? person(r, 1)
                                        : r.pick(kTypes) + " " + std::to_string(2019 + i % 7);
        folders.setValue("FOLDER_NAME", name);
        folders.post();
    }
    folders.close();

    // Templates in language pairs, their field links and some attachments.
    data::Dataset& tpl = *dm.RST_REF_DOC;
    data::Dataset& links = *dm.RST_REF_DOC_FIELD;
    data::Dataset& att = *dm.RST_ATT;
    tpl.open();
    links.open();
    att.open();
    // At least one pair is made, so a request for 0 or 1 templates still yields two; an odd count
    // is rounded down.
    const int pairs = std::max(1, o.templates / 2);
    std::map<std::int64_t, int> perType;
    for (int p = 0; p < pairs; ++p) {
        const std::int64_t type = typeIds[static_cast<size_t>(r.below(static_cast<int>(typeIds.size())))];
        // A drawn type id that cannot be located stops generation with an error.
        if (!types.locate("ID", type)) throw db::Error("no type " + std::to_string(type));
        // One pair in every wideEvery gets 50 fields, in the middle of its block: wideEvery 10
        // marks pairs 5, 15, 25 and so on. A value of 0 or less turns this off. bench_scale needs
        // at least one such template.
        const bool wide = o.wideEvery > 0 && p % o.wideEvery == o.wideEvery / 2;
        const int nFields = wide ? 50 : o.fieldsPerTemplate;
        std::vector<const Field*> chosen;
        std::vector<bool> taken(fields.size(), false);
        // Picks distinct fields by drawing again on repeats. The target is capped at the
        // dictionary's size, so the loop ends even when a template asks for more fields than
        // exist.
        while (static_cast<int>(chosen.size()) < std::min<int>(nFields, static_cast<int>(fields.size()))) {
            const size_t k = static_cast<size_t>(r.below(static_cast<int>(fields.size())));
            if (taken[k]) continue;
            taken[k] = true;
            chosen.push_back(&fields[k]);
        }
        std::vector<std::string> names, texts;
        for (const Field* f : chosen) names.push_back(f->name), texts.push_back(f->text);
        // The per-type counter and the pair number make each base name unique. Both languages
        // share this name and the same field set.
        const std::string base = r.pick(kTypeSingular) + " " + r.pick(kTemplateSubjects) + " № " +
                                 std::to_string(++perType[type]) + "-" + std::to_string(p + 1);
        // Russian comes first, then Kazakh, each with its own suffix, field links and separate
        // chance of an attachment.
        for (int lang : {1, 2}) {
            const std::string name = base + (lang == 1 ? " (РУС)" : " (КАЗ)");
            tpl.append();
            tpl.setValue("DOC_NAME", name);
            tpl.setValue("DOC_LANG", std::int64_t{lang});
            tpl.setValue("R_NAME", std::int64_t{0});
            tpl.setValue("DOC_DATA", db::Bytes{templateFile(name, names)});
            tpl.setValue("DOC_TEXT", templateText(r, name, texts, lang));
            tpl.post();
            const std::int64_t id = tpl.asInt("ID");
            out.templates.push_back(id);
            for (const Field* f : chosen) {
                links.append();
                links.setValue("ID_DOC", id);
                links.setValue("ID_FIELD", f->id);
                links.post();
            }
            if (r.chance(o.attachmentPercent)) {
                att.append();
                att.setValue("ID_DOC", id);
                att.setValue("AT_NAME", std::string(lang == 1 ? "Приложение к " : "Қосымша ") + name + ".rtf");
                att.setValue("AT_DATA", db::Bytes{templateFile("Приложение", {})});
                att.post();
            }
        }
        // Progress counts templates, two per pair.
        report("templates", 2 * (p + 1), 2 * pairs);
    }
    att.close();
    links.close();
    tpl.close();
    types.close();
}

void generateDocuments(data::TDM& dm, const GenOptions& o, GenResult& out) {
    // Without templates there is nothing to make documents from, so out.documents stays empty.
    if (out.templates.empty()) return;
    // A second stream derived from the seed, so the documents' draws do not depend on how many
    // draws the catalogue used.
    Rng r(o.seed * 7919 + 17);
    // Every template's fields and language, read once through the data module.
    struct Tpl {
        int lang = 1;
        std::vector<std::pair<std::int64_t, ValueKind>> fields;
        std::string name;
    };
    std::map<std::int64_t, Tpl> cache;
    // 0 stands for no folder and is a valid pick. Folder rows with ID 0 are skipped, so it appears
    // in the list once.
    std::vector<std::int64_t> folderIds{0};
    {
        data::Dataset& folders = *dm.RST_REF_FOLDER;
        folders.open();
        folders.fetchAllRows();
        for (int i = 0; i < folders.rowCount(); ++i) {
            folders.setCurrentRow(i);
            if (folders.asInt("ID") != 0) folderIds.push_back(folders.asInt("ID"));
        }
        folders.close();
    }
    // Reads a template's fields and name once and caches them. The returned reference stays valid
    // because std::map does not move its nodes on insert.
    auto templateOf = [&](std::int64_t id) -> const Tpl& {
        auto it = cache.find(id);
        if (it != cache.end()) return it->second;
        Tpl t;
        for (const auto& f : dm.TemplateFields(id)) t.fields.emplace_back(f.id, kindOfField(f.name));
        {
            data::Query q = dm.readQuery();
            q.setSql("SELECT DOC_NAME, DOC_LANG FROM VIEW_REF_DOC WHERE ID = :ID");
            q.setParam("ID", id);
            q.exec();
            t.name = q.asString("DOC_NAME");
            t.lang = static_cast<int>(q.asInt("DOC_LANG"));
        }
        // Drops the language suffix. " (РУС)" and " (КАЗ)" have the same byte length, so the same
        // cut removes either.
        if (t.name.size() > 6) t.name = t.name.substr(0, t.name.size() - std::string(" (РУС)").size());
        return cache.emplace(id, std::move(t)).first->second;
    };

    // Dates climb with the documents, as a real office's do, over seven years.
    const int span = kLastDay - kFirstDay;
    std::vector<std::pair<std::int64_t, std::string>> values;
    for (int i = 0; i < o.documents; ++i) {
        // A few templates are used far more than the rest.
        const size_t n = out.templates.size();
        // Half the picks come from the first n / 20 templates, at least one. With 2000 templates,
        // the first 100 share half of all documents between them, plus their part of the uniform
        // half.
        const size_t pick = r.chance(50) ? static_cast<size_t>(r.below(static_cast<int>(std::max<size_t>(1, n / 20))))
                                         : static_cast<size_t>(r.below(static_cast<int>(n)));
        const std::int64_t id = out.templates[pick];
        const Tpl& t = templateOf(id);
        values.clear();
        std::string who;
        for (const auto& [field, kind] : t.fields) {
            std::string v = makeValue(r, kind, t.lang);
            // The first Person value names the document by its surname, the text before the first
            // space, as in "<template name> — Ахметов". This is what bench_scale's surname search
            // matches.
            if (kind == ValueKind::Person && who.empty()) who = v;
            values.emplace_back(field, std::move(v));
        }
        const std::string docName = t.name + (who.empty() ? "" : " — " + who.substr(0, who.find(' ')));
        // Dates rise linearly with the document index across the span, minus a small jitter. The
        // product is taken in long long so it cannot overflow an int. With 100000 documents, i =
        // 50000 lands on kFirstDay + 1278.
        const int day =
            kFirstDay + static_cast<int>(static_cast<long long>(span) * i / std::max(1, o.documents)) - r.below(3);
        const auto ymd = dayOf(day);
        db::Timestamp ts{{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                          static_cast<int>(static_cast<unsigned>(ymd.day()))},
                         {9 + r.below(9), r.below(60), r.below(60), 0}};
        // 30 percent of documents go to no folder (0). The rest pick from folderIds, which itself
        // includes 0.
        const std::int64_t folder =
            r.chance(30) ? 0 : folderIds[static_cast<size_t>(r.below(static_cast<int>(folderIds.size())))];
        out.documents.push_back(dm.CreateDocWithValues(id, docName, folder, values, ts));
        out.values += static_cast<std::int64_t>(values.size());
        // Reports progress every 500 documents and once at the end.
        if ((i + 1) % 500 == 0 || i + 1 == o.documents) {
            if (o.progress) o.progress("documents", i + 1, o.documents);
        }
    }
}

// Runs gfix to switch synchronous writes on or off. The path is wrapped in single quotes, and each
// embedded quote is written as '\'' so the shell reads it literally: a'b becomes 'a'\''b'.
void setForcedWrites(const std::string& database, const std::string& password, bool on) {
    std::string quoted = "'";
    for (char c : database) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string cmd =
        "ISC_USER=SYSDBA ISC_PASSWORD='" + password + "' gfix -write " + (on ? "sync " : "async ") + quoted + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) throw db::Error("gfix could not be started");
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // gfix is expected to print nothing on success, so any output or a nonzero exit status raises
    // an error carrying that output.
    if (pclose(p) != 0 || !out.empty()) throw db::Error("gfix -write: " + out);
}

// The catalogue must come first, because generateDocuments draws only from the template ids it
// leaves in out.
GenResult generate(data::TDM& dm, const GenOptions& o) {
    GenResult out;
    generateCatalogue(dm, o, out);
    generateDocuments(dm, o, out);
    return out;
}

}  // namespace vx::bench
