#include "data/dm/dm.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/searchindex.h"

namespace vx::data {

using db::Error;

// ---------------------------------------------------------------- Query

void Query::setSql(const std::string& sql) {
    close();
    sql_ = sql;
    stmt_ = std::make_unique<db::Statement>(t_, sql_);
}

void Query::setParam(const std::string& name, const Value& v) {
    if (!stmt_) throw Error("Текст запроса не задан");
    stmt_->setParam(name, v);
}

void Query::exec() {
    if (!stmt_) throw Error("Текст запроса не задан");
    t_.startIfNeeded();
    if (commit_) {
        db::WriteGuard g(t_);
        stmt_->execute();
        g.commit();
        eof_ = true;
        return;
    }
    stmt_->execute();
    eof_ = !(stmt_->isSelect() ? stmt_->fetch() : false);
}

void Query::next() {
    if (!eof_) eof_ = !stmt_->fetch();
}

Value Query::value(const std::string& field) const {
    if (!stmt_ || eof_) return Value{};
    return stmt_->value(field);
}

std::string Query::asString(const std::string& field) const {
    if (!stmt_ || eof_) return {};
    return stmt_->getString(field);
}

std::int64_t Query::asInt(const std::string& field) const {
    if (!stmt_ || eof_) return 0;
    return stmt_->getInt(field);
}

void Query::close() {
    if (stmt_) stmt_->close();
    eof_ = true;
}

// ---------------------------------------------------------------- definitions

namespace {

FieldDef F(const char* name, FieldKind kind, const char* label = "", bool visible = true, int size = 0) {
    FieldDef f;
    f.name = name;
    f.kind = kind;
    f.label = label;
    f.visible = visible;
    f.size = size;
    return f;
}
FieldDef hidden(const char* name, FieldKind kind = FieldKind::Integer) { return F(name, kind, "", false); }
FieldDef str(const char* name, const char* label, int size = 255) {
    return F(name, FieldKind::String, label, true, size);
}
FieldDef tagged(FieldDef f, int tag) {
    f.tag = tag;
    return f;
}
FieldDef width(FieldDef f, int w) {
    f.displayWidth = w;
    return f;
}
FieldDef deflt(FieldDef f, Value v) {
    f.defaultValue = std::move(v);
    return f;
}

// Insert, update, delete and refresh statements over one object.
void writes(Dataset& d, const std::string& object, const std::vector<std::string>& cols, const std::string& refresh) {
    std::string names = "ID", values = ":ID", sets = "ID = :ID";
    for (const auto& c : cols) {
        std::string param = c == "\"DESC\"" ? "DESC" : c == "\"SORT\"" ? "SORT" : c;
        names += ", " + c;
        values += ", :" + param;
        sets += ", " + c + " = :" + param;
    }
    d.insertSql = "INSERT INTO " + object + " (" + names + ") VALUES (" + values + ")";
    d.updateSql = "UPDATE " + object + " SET " + sets + " WHERE ID = :OLD_ID";
    d.deleteSql = "DELETE FROM " + object + " WHERE ID = :OLD_ID";
    d.refreshSql = refresh;
    d.keyField = "ID";
}

// The name or the template's text, without regard to case. The text part is
// decided once per template (their upper-case copies, searched in one pass)
// rather than once per document row: the same rows, without folding 20 KB of
// text again for every document. The documents list adds the values typed;
// it holds this text only until the search index resolves it.
std::string findName(const char* templateKey, bool typedValues = false) {
    std::string s =
        std::string(
            "(UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or (CAST(:DNAME_TEMPLATES AS BLOB SUB_TYPE TEXT) CONTAINING '|' || ") +
        templateKey + " || '|')";
    if (typedValues)
        s += "\n or EXISTS (SELECT 1 FROM TBL_DOC_FIELD V WHERE V.ID_DOC = VIEW_DOC.ID AND "
             "UPPER(V.FIELD_VALUE) LIKE UPPER('%'||:DNAME||'%'))";
    return s + ")";
}

// The documents list's order (ID_FOLDER, DATE_CREATE DESC, ID DESC) as one
// ascending key, the expression of IX_TBL_DOC_LIST and IX_TBL_DOC_LIST_END.
const char* kListKey =
    "LPAD(COALESCE(ID_FOLDER, -1), 11, '0') || (500000000000000 - CAST(DATEDIFF(MILLISECOND FROM TIMESTAMP '2000-01-01 00:00:00' TO COALESCE(DATE_CREATE, TIMESTAMP '1900-01-01 00:00:00')) AS BIGINT)) || LPAD(2147483647 - ID, 10, '0')";

// The same order within one template, its key first: the expression of
// IX_TBL_DOC_TEMPLATE_LIST.
const std::string kTemplateListKey = std::string("LPAD(COALESCE(ID_DOC, -1), 11, '0') || ") + kListKey;

// Up to a twentieth of all documents found are listed in the statement, where
// the primary key finds each; more are a bitmap over their span (6 bits a
// character from '0', 4,000 characters a parameter) checked row by row, which
// then costs less than the long list's preparing and look-ups.
constexpr std::size_t kListedAtLeast = 100, kListedAtMost = 3000;
constexpr std::size_t kInList = 1000;  // the engine takes 1,500 at most
// A row walked copies its span's parameter whole, so spans are kept short;
// but each span is one more term every row walked is tested against, and one
// more to prepare: at 100,000 documents 4,000 characters (5 spans) cost less
// than 1,000 (17).
constexpr std::int64_t kBitmapChars = 4000;
constexpr std::int64_t kBitmapSpan = kBitmapChars * 6;

// True when the documents found are listed one by one (few of them).
bool listedOneByOne(std::size_t found, std::size_t total) {
    return found <= std::clamp(total / 20, kListedAtLeast, kListedAtMost);
}

std::string foundIds(Dataset& d, const std::vector<std::int64_t>& docs, std::size_t total) {
    if (docs.empty()) return "ID IS NULL";  // read through the key, unlike a false constant
    std::string s;
    if (listedOneByOne(docs.size(), total)) {
        for (std::size_t i = 0; i < docs.size(); ++i) {
            s += i == 0 ? "ID IN (" : i % kInList == 0 ? ") OR ID IN (" : ",";
            s += std::to_string(docs[i]);
        }
        return s + ")";
    }
    int n = 0;
    for (std::size_t i = 0; i < docs.size();) {
        const std::int64_t lo = docs[i];
        std::string bits;
        std::int64_t hi = lo;
        for (; i < docs.size() && docs[i] - lo < kBitmapSpan; ++i) {
            hi = docs[i];
            const auto at = static_cast<std::size_t>((docs[i] - lo) / 6);
            if (bits.size() <= at) bits.resize(at + 1, '\0');
            bits[at] = static_cast<char>(bits[at] | (1 << ((docs[i] - lo) % 6)));
        }
        for (char& ch : bits) ch = static_cast<char>(ch + '0');
        const std::string p = "DNAME_BITS" + std::to_string(n++), from = std::to_string(lo);
        d.setParamAlways(p, bits);
        if (!s.empty()) s += " OR ";
        // ABS: the engine may work the bit out for a row outside the span
        // too, where a negative shift is an error; inside it changes nothing.
        s += "(ID + 0 BETWEEN " + from + " AND " + std::to_string(hi) + " AND BIN_AND(ASCII_VAL(SUBSTRING(CAST(:" + p +
             " AS VARCHAR(" + std::to_string(kBitmapChars) + ") CHARACTER SET OCTETS) FROM ABS(ID - " + from +
             ") / 6 + 1 FOR 1)) - 48, BIN_SHL(1, MOD(ABS(ID - " + from + "), 6))) <> 0)";
    }
    return s;
}

// Resolves the documents list's search through the index: the statement
// then reads the rows found, not every document. True when it found few
// enough to be listed one by one, which are then sorted rather than looked
// for along the whole order.
bool resolveSearch(Dataset& d, SearchIndex& index) {
    Condition* c = d.condition("findname");
    if (!c) return false;
    c->resolved.clear();
    if (!c->enabled) return false;
    const auto text = d.paramValue("DNAME");
    std::vector<std::int64_t> docs;
    if (text && !db::isNull(*text)) docs = index.find(d.readTransaction(), db::toDisplayString(*text));
    c->resolved = foundIds(d, docs, index.documents());
    return listedOneByOne(docs.size(), index.documents());
}

// The list narrowed to one template walks that template's stretch of
// IX_TBL_DOC_TEMPLATE_LIST, found by the prefix of its key. A database
// without the index keeps the plain condition.
bool resolveTemplate(Dataset& d, bool indexed) {
    Condition* c = d.condition("templates");
    if (!c) return false;
    c->resolved.clear();
    if (!c->enabled || !indexed) return false;
    // The filter window gives the key as text.
    const auto v = d.paramValue("TEMPLATE");
    std::string key;
    if (const auto* n = v ? std::get_if<std::int64_t>(&*v) : nullptr) key = std::to_string(*n);
    else if (const auto* t = v ? std::get_if<std::string>(&*v) : nullptr) key = *t;
    if (key.empty() || key.size() > 10 || key.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(key) > INT32_MAX)
        return false;
    key = std::to_string(std::stoll(key));  // as the engine writes it: without leading zeros
    key.insert(0, 11 - key.size(), '0');
    d.setParamAlways("TEMPLATE_KEY", key);
    c->resolved = kTemplateListKey + " STARTING WITH CAST(:TEMPLATE_KEY AS VARCHAR(11))";
    return true;
}

bool hasIndex(db::Transaction& t, const char* name) {
    db::Statement s(
        t, "SELECT COUNT(*) AS N FROM RDB$INDICES WHERE RDB$INDEX_NAME = :I AND RDB$INDEX_INACTIVE IS DISTINCT FROM 1");
    s.setParam("I", std::string(name));
    s.execute();
    const bool found = s.fetch() && s.getInt("N") > 0;
    s.close();
    return found;
}

const char* kFoundTemplates =
    "SELECT LIST('|' || ID || '|', '') FROM REF_DOC WHERE DOC_TEXT_UP LIKE '%' || UPPER(:DNAME) || '%'";

const char* kRefDocCols = "ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_TYPE_NAME, DOC_LANG, DOC_TEXT, \"DESC\"";
const char* kDocCols =
    "ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER, DOC_NAME_REF, DOC_TYPE_NAME, R_NAME, DOC_DATA, ID_DOC_TYPE, "
    "DOC_LANG, DOC_TEXT, \"DESC\", FOLDER_NAME";
// How the documents list reads its order: walking an index of the order up
// to the first packet, the conditions sifting the rows on the way (the
// engine takes the keys their own indexes find as a filter, so only the rows
// shown are read), or, when a search found few documents, sorting just those.
enum class ListOrder { Walk, WalkTemplate, Sort };

std::string listSql(ListOrder order) {
    return std::string("SELECT ") + kDocCols + ",\n" +
           (order == ListOrder::WalkTemplate ? kTemplateListKey : kListKey) + " AS LIST_KEY\nFROM VIEW_DOC\nORDER BY " +
           (order == ListOrder::Sort ? "ID_FOLDER, DATE_CREATE DESC, ID DESC" : "LIST_KEY");
}

const char* kDocFieldSelect =
    "SELECT TBL_DOC_FIELD.ID, TBL_DOC_FIELD.ID_DOC, TBL_DOC_FIELD.FIELD_VALUE, TBL_DOC_FIELD.ID_FIELD_REF, "
    // A field without a description is shown by its name: detected fields have none.
    "COALESCE(NULLIF(TRIM(REF_FIELD.FIELD_NAME_TEXT), ''), REF_FIELD.FIELD_NAME) AS FIELD_NAME_TEXT, "
    "REF_FIELD.FIELD_TEXT_PRIMER, REF_FIELD.\"SORT\"\n"
    "FROM TBL_DOC_FIELD INNER JOIN REF_FIELD ON (REF_FIELD.ID = TBL_DOC_FIELD.ID_FIELD_REF)\n";

std::vector<FieldDef> refDocFields() {
    return {hidden("ID"),
            hidden("ID_DOC_TYPE"),
            str("DOC_NAME", "Наименование документа"),
            F("DOC_DATA", FieldKind::Blob, "Тело документа", false),
            deflt(F("R_NAME", FieldKind::Integer, "Расширение документа", false), std::int64_t{0}),
            width(str("DOC_TYPE_NAME", "Тип документа"), 150),
            deflt(F("DOC_LANG", FieldKind::Integer), std::int64_t{0}),
            hidden("DOC_TEXT", FieldKind::TextBlob),
            F("DESC", FieldKind::TextBlob, "Дополнительная информация")};
}

std::vector<FieldDef> docFieldFields() {
    return {hidden("ID"),
            hidden("ID_FIELD_REF"),
            hidden("ID_DOC"),
            str("FIELD_NAME_TEXT", "Описание"),
            width(str("FIELD_TEXT_PRIMER", "Пример заполнения поля"), 150),
            deflt(F("SORT", FieldKind::Integer, "Сортировка"), std::int64_t{0}),
            F("FIELD_VALUE", FieldKind::TextBlob, "Значение")};
}

std::vector<FieldDef> attFields() {
    return {hidden("ID"), hidden("ID_DOC"), hidden("AT_DATA", FieldKind::Blob), str("AT_NAME", "Название файла")};
}

void name(Dataset& d) {
    for (auto& f : d.fields) f.component = d.name + f.name;
}

}  // namespace

TDM::TDM(db::Connection& database, db::Transaction& trRead, db::Transaction& trWrite)
    : db_(database), trRead_(trRead), trWrite_(trWrite), search_(std::make_unique<SearchIndex>()) {
    auto make = [&](const char* n) { return std::make_unique<Dataset>(n, trRead, trWrite); };

    RST_DOC_TYPE = make("RST_DOC_TYPE");
    RST_DOC_TYPE->selectSql = "SELECT ID, ID_PARENT, DOC_TYPE FROM REF_DOC_TYPE\nORDER BY DOC_TYPE";
    writes(*RST_DOC_TYPE, "REF_DOC_TYPE", {"ID_PARENT", "DOC_TYPE"},
           "SELECT ID, ID_PARENT, DOC_TYPE FROM REF_DOC_TYPE WHERE ID = :ID");
    RST_DOC_TYPE->generator = "GEN_REF_DOC_TYPE";
    RST_DOC_TYPE->fields = {hidden("ID"), width(tagged(str("DOC_TYPE", "Тип документа"), 67), 150),
                            hidden("ID_PARENT")};

    RST_REF_DOC = make("RST_REF_DOC");
    RST_REF_DOC->selectSql =
        std::string("SELECT ") + kRefDocCols + "\nFROM VIEW_REF_DOC\nWHERE ID_DOC_TYPE = ?ID\nORDER BY DOC_NAME";
    // Only the view's own columns are written and compared before a write: a
    // looked-up one (the type's name) changed elsewhere is no change of this row.
    writes(*RST_REF_DOC, "VIEW_REF_DOC",
           {"ID_DOC_TYPE", "DOC_NAME", "DOC_DATA", "R_NAME", "DOC_LANG", "DOC_TEXT", "\"DESC\""},
           std::string("SELECT ") + kRefDocCols + " FROM VIEW_REF_DOC WHERE ID = :ID");
    RST_REF_DOC->generator = "GEN_REF_DOC";
    RST_REF_DOC->fields = refDocFields();
    RST_REF_DOC->conditions = {{"rus", "doc_lang = 1"}, {"kaz", "doc_lang = 2"}};

    RST_REF_FIELD = make("RST_REF_FIELD");
    RST_REF_FIELD->selectSql =
        "SELECT ID, FIELD_NAME, FIELD_NAME_TEXT, FIELD_TEXT_PRIMER, \"SORT\", FIELD_LANG FROM REF_FIELD\nORDER BY \"SORT\"";
    writes(
        *RST_REF_FIELD, "REF_FIELD", {"FIELD_NAME", "FIELD_NAME_TEXT", "FIELD_TEXT_PRIMER", "\"SORT\"", "FIELD_LANG"},
        "SELECT ID, FIELD_NAME, FIELD_NAME_TEXT, FIELD_TEXT_PRIMER, \"SORT\", FIELD_LANG FROM REF_FIELD WHERE ID = :ID");
    RST_REF_FIELD->generator = "REF_FIELD";
    {
        FieldDef lang = deflt(F("FIELD_LANG", FieldKind::Integer, "Язык(0-для всех, 1-рус, 2-каз)"), std::int64_t{0});
        lang.maxValue = 3;
        RST_REF_FIELD->fields = {tagged(hidden("ID"), 67),
                                 tagged(str("FIELD_NAME", "Имя поля в документе"), 67),
                                 tagged(str("FIELD_NAME_TEXT", "Описание поля"), 67),
                                 tagged(str("FIELD_TEXT_PRIMER", "Пример заполнения поля"), 67),
                                 tagged(deflt(F("SORT", FieldKind::Integer, "Сортировка"), std::int64_t{0}), 67),
                                 tagged(lang, 67)};
    }

    RST_REF_DOC_FIELD = make("RST_REF_DOC_FIELD");
    RST_REF_DOC_FIELD->selectSql =
        "SELECT ID, ID_DOC, ID_FIELD, DOC_NAME, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\"\nFROM VIEW_REF_DOC_FIELD\n"
        "WHERE ID_DOC = ?ID\nORDER BY \"SORT\"";
    writes(
        *RST_REF_DOC_FIELD, "VIEW_REF_DOC_FIELD", {"ID_DOC", "ID_FIELD"},
        "SELECT ID, ID_DOC, ID_FIELD, DOC_NAME, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\" FROM VIEW_REF_DOC_FIELD WHERE ID = :ID");
    RST_REF_DOC_FIELD->generator = "GEN_REF_DOC_FIELD";
    RST_REF_DOC_FIELD->fields = {hidden("ID"),
                                 hidden("ID_DOC"),
                                 hidden("ID_FIELD"),
                                 str("DOC_NAME", "Наименование документа"),
                                 str("FIELD_NAME", "Имя поля в документе"),
                                 str("FIELD_NAME_TEXT", "Имя поля"),
                                 F("SORT", FieldKind::Integer, "Сортировка")};

    RST_DOC = make("RST_DOC");
    // Newest first within each catalogue (beforeOpen chooses how it is read).
    RST_DOC->selectSql = listSql(ListOrder::Walk);
    // The template's and the catalogue's columns are shown, not written: saving the
    // template (a new attachment) must not make a document's rename a conflict.
    writes(*RST_DOC, "VIEW_DOC", {"ID_DOC", "DOC_NAME", "DATE_CREATE", "ID_FOLDER"},
           std::string("SELECT ") + kDocCols + " FROM VIEW_DOC WHERE ID = :ID");
    RST_DOC->generator = "GEN_TBL_DOC";
    {
        FieldDef date = F("DATE_CREATE", FieldKind::DateTime, "Дата создания");
        date.defaultNow = true;
        date.displayFormat = "dd.mm.yyyy hh:mm";
        RST_DOC->fields = {hidden("ID"),
                           date,
                           deflt(F("R_NAME", FieldKind::Integer, "Расширение"), std::int64_t{0}),
                           hidden("DOC_DATA", FieldKind::Blob),
                           hidden("ID_DOC"),
                           str("DOC_NAME_REF", "Документ"),
                           F("ID_DOC_TYPE", FieldKind::Integer),
                           deflt(F("DOC_LANG", FieldKind::Integer), std::int64_t{0}),
                           F("DESC", FieldKind::TextBlob, "Дополнительная информация"),
                           str("DOC_NAME", "Имя документа"),
                           str("DOC_TYPE_NAME", "Тип"),
                           str("FOLDER_NAME", "", 80),
                           deflt(F("ID_FOLDER", FieldKind::Integer), std::int64_t{0}),
                           hidden("DOC_TEXT", FieldKind::TextBlob),
                           hidden("LIST_KEY", FieldKind::String)};
    }
    RST_DOC->conditions = {{"templates", "ID_DOC = :template"},
                           {"types", "ID_DOC_TYPE = :typ"},
                           {"dt", "DATE_CREATE >= :dat"},
                           {"rus", "doc_lang = 1"},
                           {"kaz", "doc_lang = 2"},
                           {"findname", findName("ID_DOC", true)}};
    // Ctrl+End in a long list reads its last rows, not every one before them.
    RST_DOC->readsEndFirst = true;
    RST_DOC->beforeOpen = [this, known = std::make_shared<std::pair<std::uint64_t, bool>>(0, false)](Dataset& d) {
        // Looked up once per attachment: a reconnect may find the index made meanwhile.
        db::Transaction& t = d.readTransaction();
        if (known->first != t.connection().generation())
            *known = {t.connection().generation(), hasIndex(t, "IX_TBL_DOC_TEMPLATE_LIST")};
        const bool few = resolveSearch(d, *search_);
        const bool byTemplate = resolveTemplate(d, known->second);
        // A copy given a statement of its own keeps it.
        if (d.selectSql == listSql(ListOrder::Walk) || d.selectSql == listSql(ListOrder::WalkTemplate) ||
            d.selectSql == listSql(ListOrder::Sort))
            d.selectSql = listSql(few ? ListOrder::Sort : byTemplate ? ListOrder::WalkTemplate : ListOrder::Walk);
    };
    RST_DOC->derivedParams = {{"DNAME_TEMPLATES", kFoundTemplates}};

    RST_DOC_FIELD = make("RST_DOC_FIELD");
    RST_DOC_FIELD->selectSql =
        std::string(kDocFieldSelect) + "WHERE TBL_DOC_FIELD.ID_DOC = ?ID\nORDER BY REF_FIELD.\"SORT\"";
    writes(*RST_DOC_FIELD, "TBL_DOC_FIELD", {"ID_FIELD_REF", "ID_DOC", "FIELD_VALUE"},
           std::string(kDocFieldSelect) + "WHERE TBL_DOC_FIELD.ID = :ID");
    RST_DOC_FIELD->generator = "GEN_TBL_DOC_FIELD";
    RST_DOC_FIELD->fields = docFieldFields();

    RST_DOC_FIELD_EDIT = RST_DOC_FIELD->clone();
    RST_DOC_FIELD_EDIT->name = "RST_DOC_FIELD_EDIT";

    RST_ATT = make("RST_ATT");
    RST_ATT->selectSql = "SELECT ID, ID_DOC, AT_DATA, AT_NAME FROM ATTACHMENT\nWHERE ID_DOC = ?ID";
    writes(*RST_ATT, "ATTACHMENT", {"ID_DOC", "AT_DATA", "AT_NAME"},
           "SELECT ID, ID_DOC, AT_DATA, AT_NAME FROM ATTACHMENT WHERE ID = :ID");
    RST_ATT->generator = "GEN_ATT";
    RST_ATT->fields = attFields();

    RST_ATT_DATA = RST_ATT->clone();
    RST_ATT_DATA->name = "RST_ATT_DATA";
    RST_ATT_DATA->selectSql = "SELECT ID, ID_DOC, AT_DATA, AT_NAME FROM ATTACHMENT\nWHERE ID_DOC = ?ID_DOC";

    RST_REF_DOC_VIEW_ALL = make("RST_REF_DOC_VIEW_ALL");
    RST_REF_DOC_VIEW_ALL->selectSql =
        "SELECT 0 AS ID, T.DOC_TYPE AS DOC_NAME, T.ID AS ID_TYPE, T.ID_PARENT, CAST(NULL AS BLOB SUB_TYPE BINARY) AS DOC_DATA\n"
        "FROM REF_DOC_TYPE T\n"
        "UNION\n"
        "SELECT V.ID, V.DOC_NAME, T.ID, T.ID, V.DOC_DATA\n"
        "FROM VIEW_REF_DOC V INNER JOIN REF_DOC_TYPE T ON (T.ID = V.ID_DOC_TYPE)";
    RST_REF_DOC_VIEW_ALL->fetchAll = true;
    RST_REF_DOC_VIEW_ALL->fields = {hidden("ID"), tagged(str("DOC_NAME", "Документ"), 37), hidden("ID_TYPE"),
                                    hidden("ID_PARENT"), hidden("DOC_DATA", FieldKind::Blob)};

    RST_GRID_REF_DOC = make("RST_GRID_REF_DOC");
    RST_GRID_REF_DOC->selectSql =
        "SELECT ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_TYPE_NAME, DOC_LANG\nFROM VIEW_REF_DOC\nORDER BY DOC_NAME";
    RST_GRID_REF_DOC->fields = {F("ID", FieldKind::Integer),
                                F("ID_DOC_TYPE", FieldKind::Integer),
                                str("DOC_NAME", "Наименование документа"),
                                F("DOC_DATA", FieldKind::Blob),
                                F("R_NAME", FieldKind::Integer),
                                str("DOC_TYPE_NAME", "Тип документа"),
                                F("DOC_LANG", FieldKind::Integer)};
    RST_GRID_REF_DOC->keyField = "ID";
    RST_GRID_REF_DOC->conditions = {{"findname", findName("ID")}};
    RST_GRID_REF_DOC->derivedParams = {{"DNAME_TEMPLATES", kFoundTemplates}};

    RST_REF_DOC_VIEW = make("RST_REF_DOC_VIEW");
    RST_REF_DOC_VIEW->selectSql =
        std::string("SELECT ") + kRefDocCols + "\nFROM VIEW_REF_DOC\nWHERE ID = :ID\nORDER BY DOC_NAME";
    RST_REF_DOC_VIEW->fields = refDocFields();
    for (auto& f : RST_REF_DOC_VIEW->fields) f.label.clear(), f.visible = true;
    RST_REF_DOC_VIEW->keyField = "ID";

    RST_REF_FOLDER = make("RST_REF_FOLDER");
    RST_REF_FOLDER->selectSql = "SELECT ID, FOLDER_NAME FROM REF_FOLDER_DOC";
    writes(*RST_REF_FOLDER, "REF_FOLDER_DOC", {"FOLDER_NAME"},
           "SELECT ID, FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = :ID");
    RST_REF_FOLDER->generator = "GEN_REF_DOC";
    RST_REF_FOLDER->fields = {hidden("ID"), tagged(str("FOLDER_NAME", "Каталог", 80), 3)};

    RST_REF_FOLDER_VIEW = make("RST_REF_FOLDER_VIEW");
    RST_REF_FOLDER_VIEW->selectSql =
        "SELECT ID, FOLDER_NAME FROM REF_FOLDER_DOC\nWHERE ID IN (SELECT TBL_DOC.ID_FOLDER FROM TBL_DOC)\nORDER BY ID";
    RST_REF_FOLDER_VIEW->fields = {hidden("ID"), tagged(str("FOLDER_NAME", "Каталог", 80), 3)};
    RST_REF_FOLDER_VIEW->keyField = "ID";

    RST_TRANSLITE = make("RST_TRANSLITE");
    RST_TRANSLITE->selectSql = "SELECT ID, ORIGINAL_SPELLING, LAT_SOUND FROM REF_ABC\nORDER BY ID";
    RST_TRANSLITE->keyField = "ID";
    RST_TRANSLITE->fetchAll = true;

    for (Dataset* d : all()) name(*d);

    // Master-detail links.
    RST_REF_DOC->setMaster(RST_DOC_TYPE.get(), {{"ID", "ID"}});
    RST_REF_DOC_FIELD->setMaster(RST_REF_DOC.get(), {{"ID", "ID"}});
    RST_DOC_FIELD->setMaster(RST_DOC.get(), {{"ID", "ID"}});
    RST_DOC_FIELD_EDIT->setMaster(RST_DOC.get(), {{"ID", "ID"}});
    RST_ATT->setMaster(RST_REF_DOC.get(), {{"ID", "ID"}});
    RST_ATT_DATA->setMaster(RST_DOC.get(), {{"ID_DOC", "ID_DOC"}});
}

TDM::~TDM() {
    // Details first: they listen to their masters.
    RST_ATT_DATA.reset();
    RST_ATT.reset();
    RST_DOC_FIELD_EDIT.reset();
    RST_DOC_FIELD.reset();
    RST_REF_DOC_FIELD.reset();
    RST_REF_DOC.reset();
}

std::vector<Dataset*> TDM::all() const {
    std::vector<Dataset*> v;
    for (auto* p : {&RST_DOC_TYPE, &RST_REF_DOC, &RST_REF_FIELD, &RST_REF_DOC_FIELD, &RST_DOC, &RST_DOC_FIELD,
                    &RST_DOC_FIELD_EDIT, &RST_ATT, &RST_ATT_DATA, &RST_REF_DOC_VIEW_ALL, &RST_GRID_REF_DOC,
                    &RST_REF_DOC_VIEW, &RST_REF_FOLDER, &RST_REF_FOLDER_VIEW, &RST_TRANSLITE})
        if (*p) v.push_back(p->get());
    return v;
}

// ---------------------------------------------------------------- routines

namespace {
// Back to the plain list's statement; the documents list's beforeOpen
// chooses how a narrowed one is read.
void orderDocuments(Dataset* rst, const Dataset* docs) {
    if (rst == docs) rst->selectSql = listSql(ListOrder::Walk);
}
}  // namespace

void TDM::RunCondition(Dataset* RST_TMP, bool OpenDSet, const Value& value, const std::string& name,
                       const std::string& param) {
    RST_TMP->setConditionEnabled(name, true);
    RST_TMP->close();
    orderDocuments(RST_TMP, RST_DOC.get());
    RST_TMP->prepare();
    if (!param.empty()) RST_TMP->setParamValue(param, value);
    if (OpenDSet) RST_TMP->open();
}

void TDM::DisableCondition(Dataset* rst, const std::string& NameCondition, bool FlagOpen) {
    try {
        rst->close();
        rst->setConditionEnabled(NameCondition, false);
        orderDocuments(rst, RST_DOC.get());
        rst->prepare();
        if (FlagOpen) rst->open();
    } catch (const Error& e) {
        rst->close();
        std::string text = "Ошибка открытия набора данных, описание: %s";
        text.replace(text.find("%s"), 2, e.what());
        throw Error(text);
    }
}

void TDM::DisableAllCondition(Dataset* rst) {
    rst->close();
    for (auto& c : rst->conditions) c.enabled = false;
    orderDocuments(rst, RST_DOC.get());
    rst->prepare();
}

void TDM::DeleteRecord(Dataset* DSet) { DSet->remove(); }

// A local file only: a server's lost connection is counted for every
// attachment of the process, so a reading ahead cut off with it would make the
// clerk's own next action take the server for gone before it is told so.
void TDM::preloadSearch() {
    if (db::isLocalDatabase(db_.params().database)) search_->preload(db_.params());
}

}  // namespace vx::data
