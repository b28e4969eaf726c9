// The database objects the application relies on.
#include <gtest/gtest.h>

#include "dbtest.h"

using namespace vx::db;
using vxtest::exec;
using vxtest::scalar;

namespace {

// Wrap plain numbers and C strings as Value for the parameter lists.
Value I(std::int64_t v) { return v; }
Value S(const char* v) { return std::string(v); }

// Each test gets its own database, named after the test, so no test sees another's rows.
class Schema : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<vxtest::FreshDb>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    Connection& c() { return db_->conn; }

    // A default Value binds NULL as the parent, making a root type.
    std::int64_t addType(const char* name, Value parent = {}) {
        auto id = c().nextValue("GEN_REF_DOC_TYPE");
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, ID_PARENT, DOC_TYPE) VALUES (:ID, :P, :N)",
             {{"ID", id}, {"P", parent}, {"N", S(name)}});
        return id;
    }
    // Inserts through VIEW_REF_DOC; DOC_TYPE_NAME is given as 'ignored' because the view looks the
    // name up from ID_DOC_TYPE, as the first test checks. A null text stores NULL in DOC_TEXT.
    std::int64_t addTemplate(const char* name, std::int64_t type, int lang = 1, const char* text = nullptr) {
        auto id = c().nextValue("GEN_REF_DOC");
        exec(
            c(),
            "INSERT INTO VIEW_REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_TYPE_NAME, DOC_LANG, DOC_TEXT, "
            "\"DESC\") VALUES (:ID, :ID_DOC_TYPE, :DOC_NAME, :DOC_DATA, :R_NAME, :DOC_TYPE_NAME, :DOC_LANG, :DOC_TEXT, "
            ":DESC)",
            {{"ID", id},
             {"ID_DOC_TYPE", type},
             {"DOC_NAME", S(name)},
             {"DOC_DATA", Bytes{"PK\x03\x04 file"}},
             {"R_NAME", I(0)},
             {"DOC_TYPE_NAME", S("ignored")},
             {"DOC_LANG", I(lang)},
             {"DOC_TEXT", text ? S(text) : Value{}},
             {"DESC", S("Описание")}});
        return id;
    }
    // A field with FIELD_LANG 0 is reused by templates of any language in the detection test.
    std::int64_t addField(const char* name, int lang = 0, int sort = 0) {
        auto id = c().nextValue("REF_FIELD");
        exec(
            c(),
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\", FIELD_LANG) VALUES (:ID, :N, :T, :S, :L)",
            {{"ID", id}, {"N", S(name)}, {"T", S(name)}, {"S", I(sort)}, {"L", I(lang)}});
        return id;
    }
    // The view's name columns and SORT get placeholders; the link test shows the view keeps only
    // the keys and reads names and SORT from the template and field.
    void link(std::int64_t tpl, std::int64_t field) {
        exec(c(),
             "INSERT INTO VIEW_REF_DOC_FIELD (ID, ID_DOC, ID_FIELD, DOC_NAME, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") "
             "VALUES (:ID, :ID_DOC, :ID_FIELD, :DOC_NAME, :FIELD_NAME, :FIELD_NAME_TEXT, :SORT)",
             {{"ID", c().nextValue("GEN_REF_DOC_FIELD")},
              {"ID_DOC", tpl},
              {"ID_FIELD", field},
              {"DOC_NAME", S("x")},
              {"FIELD_NAME", S("x")},
              {"FIELD_NAME_TEXT", S("x")},
              {"SORT", I(99)}});
    }
    // Every looked-up column gets junk, and the tests check each one comes back from the template,
    // type or folder instead; a default folder binds NULL for ID_FOLDER, which reads back as
    // catalogue 0.
    std::int64_t addDocument(std::int64_t tpl, const char* name, Value folder = {}) {
        auto id = c().nextValue("GEN_TBL_DOC");
        exec(c(),
             "INSERT INTO VIEW_DOC (ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER, DOC_NAME_REF, DOC_TYPE_NAME, R_NAME, "
             "DOC_DATA, ID_DOC_TYPE, DOC_LANG, DOC_TEXT, \"DESC\", FOLDER_NAME) VALUES (:ID, :ID_DOC, :DOC_NAME, "
             ":DATE_CREATE, :ID_FOLDER, :DOC_NAME_REF, :DOC_TYPE_NAME, :R_NAME, :DOC_DATA, :ID_DOC_TYPE, :DOC_LANG, "
             ":DOC_TEXT, :DESC, :FOLDER_NAME)",
             {{"ID", id},
              {"ID_DOC", tpl},
              {"DOC_NAME", S(name)},
              {"DATE_CREATE", Timestamp{{2026, 3, 1}, {9, 30, 0, 0}}},
              {"ID_FOLDER", folder},
              {"DOC_NAME_REF", S("junk")},
              {"DOC_TYPE_NAME", S("junk")},
              {"R_NAME", I(5)},
              {"DOC_DATA", Value{}},
              {"ID_DOC_TYPE", I(-1)},
              {"DOC_LANG", I(9)},
              {"DOC_TEXT", S("junk")},
              {"DESC", S("junk")},
              {"FOLDER_NAME", S("junk")}});
        return id;
    }
    void call(const std::string& sql, std::initializer_list<std::pair<const char*, Value>> p) { exec(c(), sql, p); }
    // Assumes the query returns one integer column, as COUNT(*) does; any other type makes
    // std::get throw.
    std::int64_t count(const std::string& sql) { return std::get<std::int64_t>(scalar(c(), sql)); }
    // The document's values by field name, as "NAME=value;" in field-name order.
    std::string values(std::int64_t doc) {
        Transaction t(c(), tpbRead());
        Statement s(t,
                    "SELECT F.FIELD_NAME, V.FIELD_VALUE FROM TBL_DOC_FIELD V JOIN REF_FIELD F ON F.ID = V.ID_FIELD_REF "
                    "WHERE V.ID_DOC = :D ORDER BY F.FIELD_NAME");
        s.setParam("D", doc);
        s.execute();
        std::string r;
        while (s.fetch()) r += s.getString("FIELD_NAME") + "=" + s.getString("FIELD_VALUE") + ";";
        return r;
    }
    // The field is found by name only, so where two fields share a name, as DATE does in the clone
    // test, the value is set by ID_FIELD_REF instead.
    void setValue(std::int64_t doc, const char* field, const char* value) {
        exec(c(),
             "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = :V WHERE ID_DOC = :D AND ID_FIELD_REF = "
             "(SELECT ID FROM REF_FIELD WHERE FIELD_NAME = :F)",
             {{"V", S(value)}, {"D", doc}, {"F", S(field)}});
    }
    std::unique_ptr<vxtest::FreshDb> db_;
};

}  // namespace

TEST_F(Schema, TemplateViewStoresOwnColumnsAndLooksUpTheTypeName) {
    auto type = addType("Договоры"), type2 = addType("Письма");
    auto tpl = addTemplate("Договор подряда", type);
    EXPECT_EQ(scalar(c(), "SELECT DOC_TYPE_NAME FROM VIEW_REF_DOC WHERE ID = :ID", {{"ID", tpl}}), S("Договоры"));
    EXPECT_EQ(scalar(c(), "SELECT \"DESC\" FROM VIEW_REF_DOC WHERE ID = :ID", {{"ID", tpl}}), S("Описание"));
    EXPECT_EQ(scalar(c(), "SELECT DOC_DATA FROM VIEW_REF_DOC WHERE ID = :ID", {{"ID", tpl}}),
              Value{Bytes{"PK\x03\x04 file"}});

    // The view is updated and deleted by :OLD_ID, and DOC_TYPE_NAME is again ignored and
    // recomputed from the new type.
    exec(c(), "UPDATE VIEW_REF_DOC SET ID_DOC_TYPE = :T, DOC_NAME = :N, DOC_TYPE_NAME = 'ignored' WHERE ID = :OLD_ID",
         {{"T", type2}, {"N", S("Письмо")}, {"OLD_ID", tpl}});
    EXPECT_EQ(scalar(c(), "SELECT DOC_TYPE_NAME || '/' || DOC_NAME FROM VIEW_REF_DOC WHERE ID = :ID", {{"ID", tpl}}),
              S("Письма/Письмо"));
    // DOC_LANG, absent from the update, keeps its value 1.
    EXPECT_EQ(scalar(c(), "SELECT DOC_LANG FROM VIEW_REF_DOC WHERE ID = :ID", {{"ID", tpl}}), I(1));

    exec(c(), "DELETE FROM VIEW_REF_DOC WHERE ID = :OLD_ID", {{"OLD_ID", tpl}});
    // Deleting through the view removes the underlying REF_DOC row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC"), 0);
}

TEST_F(Schema, FieldLinkViewAndDocumentViewFollowWhatTheirKeysDesignate) {
    auto type = addType("Заявления");
    auto tpl = addTemplate("Заявление на отпуск", type, 1, "Прошу предоставить отпуск");
    auto fio = addField("FIO", 0, 5);
    link(tpl, fio);
    // The placeholders link passed are replaced: names come from the template and field, SORT 5
    // from the field.
    EXPECT_EQ(
        scalar(c(), "SELECT DOC_NAME || '|' || FIELD_NAME || '|' || \"SORT\" FROM VIEW_REF_DOC_FIELD WHERE ID_DOC = :T",
               {{"T", tpl}}),
        S("Заявление на отпуск|FIO|5"));

    auto doc = addDocument(tpl, "Отпуск Иванова");
    Transaction t(c(), tpbRead());
    Statement s(t, "SELECT * FROM VIEW_DOC WHERE ID = :ID");
    s.setParam("ID", doc);
    s.execute();
    ASSERT_TRUE(s.fetch());
    // ID_FOLDER was bound NULL and reads back as 0, the built-in catalogue.
    EXPECT_EQ(s.getInt("ID_FOLDER"), 0);  // never given a catalogue
    EXPECT_EQ(s.getString("FOLDER_NAME"), "Документы без каталога");
    EXPECT_EQ(s.getString("DOC_NAME_REF"), "Заявление на отпуск");
    EXPECT_EQ(s.getString("DOC_TYPE_NAME"), "Заявления");
    EXPECT_EQ(s.getInt("R_NAME"), 0);
    EXPECT_EQ(s.getInt("DOC_LANG"), 1);
    EXPECT_EQ(s.getInt("ID_DOC_TYPE"), type);
    EXPECT_EQ(s.getString("DOC_TEXT"), "Прошу предоставить отпуск");
    EXPECT_EQ(s.getString("DESC"), "Описание");
    // DOC_DATA was bound NULL for the document; the view shows the template's bytes.
    EXPECT_EQ(s.getBytes("DOC_DATA").data, "PK\x03\x04 file");
    // The timestamp prints day, month, year, hours and minutes, without seconds.
    EXPECT_EQ(formatTimestamp(s.getTimestamp("DATE_CREATE")), "01.03.2026 09:30");
    s.close();
    t.commit();

    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (:ID, 'Кадры')",
         {{"ID", c().nextValue("GEN_REF_DOC")}});
    // FOLDER_NAME 'junk' is ignored; the view shows the new folder's own name.
    exec(c(),
         "UPDATE VIEW_DOC SET ID_FOLDER = (SELECT ID FROM REF_FOLDER_DOC WHERE FOLDER_NAME = 'Кадры'), "
         "DOC_NAME = 'Отпуск', FOLDER_NAME = 'junk' WHERE ID = :OLD_ID",
         {{"OLD_ID", doc}});
    EXPECT_EQ(scalar(c(), "SELECT FOLDER_NAME || '/' || DOC_NAME FROM VIEW_DOC WHERE ID = :ID", {{"ID", doc}}),
              S("Кадры/Отпуск"));

    call("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", doc}});
    // The rows SP_INSERT_DOC_FIELD created just before make this delete also a check of the
    // cascade.
    exec(c(), "DELETE FROM VIEW_DOC WHERE ID = :OLD_ID", {{"OLD_ID", doc}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC_FIELD"), 0);  // the values went with their document

    exec(c(), "DELETE FROM VIEW_REF_DOC_FIELD WHERE ID_DOC = :T", {{"T", tpl}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_FIELD"), 0);
    // Removing the links leaves the field itself in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_FIELD"), 1);
}

TEST_F(Schema, DocumentFieldRowsFollowTheTemplateAndKeepTypedValues) {
    auto type = addType("Договоры");
    auto a = addTemplate("Договор А", type), b = addTemplate("Договор Б", type);
    auto fio = addField("FIO"), date = addField("DATE"), sum = addField("SUM");
    link(a, fio);
    link(a, date);
    link(a, date);  // linked twice: still one value row
    link(b, fio);
    link(b, sum);
    auto doc = addDocument(a, "Документ");

    call("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", doc}});
    // Only template A's distinct fields get rows, listed by field name.
    EXPECT_EQ(values(doc), "DATE=;FIO=;");
    setValue(doc, "FIO", "Иванов И.И.");
    setValue(doc, "DATE", "01.02.2026");

    call("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", doc}});  // re-run changes nothing
    EXPECT_EQ(values(doc), "DATE=01.02.2026;FIO=Иванов И.И.;");

    // Switching the document to template B: the re-run removes DATE, which B lacks, keeps FIO with
    // its typed value and adds an empty SUM.
    exec(c(), "UPDATE VIEW_DOC SET ID_DOC = :T WHERE ID = :OLD_ID", {{"T", b}, {"OLD_ID", doc}});
    call("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", doc}});
    EXPECT_EQ(values(doc), "FIO=Иванов И.И.;SUM=;");
}

TEST_F(Schema, FieldDetectionReusesOrCreatesAndLinksOnce) {
    auto type = addType("Доверенности");
    auto ru = addTemplate("Доверенность", type, 1), kz = addTemplate("Сенімхат", type, 2);
    auto shared = addField("FIO", 0, 10);
    auto ruOnly = addField("CITY", 1, 20);

    // SP_INSRT_FLD_NAME takes a language, a template and a field name found in it, and must link
    // an existing field of that language or of language 0, or else create one.
    auto detect = [&](int lng, std::int64_t tpl, const char* name) {
        call("EXECUTE PROCEDURE SP_INSRT_FLD_NAME(:LNG, :ID_DOC, :FIELD_NAME)",
             {{"LNG", I(lng)}, {"ID_DOC", tpl}, {"FIELD_NAME", S(name)}});
    };
    detect(1, ru, "FIO");
    // A repeated detection must not add a second link.
    detect(1, ru, "FIO");
    detect(1, ru, "CITY");
    detect(2, kz, "CITY");  // the Russian CITY does not serve Kazakh: a new one
    detect(2, kz, "NUMBER");

    // FIO (shared) and CITY (Russian): two links, both to the existing fields.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_FIELD WHERE ID_DOC = " + std::to_string(ru)), 2);
    EXPECT_EQ(scalar(c(), "SELECT ID_FIELD FROM REF_DOC_FIELD WHERE ID_DOC = :T AND ID_FIELD = :F",
                     {{"T", ru}, {"F", shared}}),
              Value{shared});
    EXPECT_EQ(scalar(c(), "SELECT ID_FIELD FROM REF_DOC_FIELD WHERE ID_DOC = :T AND ID_FIELD = :F",
                     {{"T", ru}, {"F", ruOnly}}),
              Value{ruOnly});
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_FIELD WHERE FIELD_NAME = 'CITY'"), 2);
    // New fields get the highest SORT so far plus one: with 10 and 20 present, the Kazakh CITY
    // gets 21 and NUMBER, created next, 22, both in language 2.
    EXPECT_EQ(scalar(c(), "SELECT FIELD_LANG || '/' || \"SORT\" FROM REF_FIELD WHERE FIELD_NAME = 'NUMBER'"),
              S("2/22"));
    EXPECT_EQ(scalar(c(), "SELECT FIELD_LANG || '/' || \"SORT\" FROM REF_FIELD WHERE FIELD_NAME = 'CITY' AND ID <> :F",
                     {{"F", ruOnly}}),
              S("2/21"));
}

TEST_F(Schema, LanguageCloneMakesTheCompanionDocument) {
    auto type = addType("Заявления");
    auto ru = addTemplate("Заявление на отпуск (РУС)", type, 1), kz = addTemplate("Заявление на отпуск (КАЗ)", type, 2);
    // DATE exists once per language, so the clone must carry values by field name rather than by
    // field id; LAUAZYM exists only for the Kazakh template.
    auto fio = addField("FIO"), dateRu = addField("DATE", 1), dateKz = addField("DATE", 2),
         kzOnly = addField("LAUAZYM", 2);
    link(ru, fio);
    link(ru, dateRu);
    link(kz, fio);
    link(kz, dateKz);
    link(kz, kzOnly);
    auto folder = c().nextValue("GEN_REF_DOC");
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (:ID, 'Отпуска')", {{"ID", folder}});
    auto doc = addDocument(ru, "Отпуск", folder);
    call("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", doc}});
    setValue(doc, "FIO", "Сейітқали Әлия");
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = '12.12.2026' WHERE ID_DOC = :D AND ID_FIELD_REF = :F",
         {{"D", doc}, {"F", dateRu}});

    // The parameter named ID_DOC_TYPE receives the Kazakh template's id; ID_D is the source
    // document.
    call("EXECUTE PROCEDURE LANG_CLONE_DOC(:DOC_NAME, :ID_DOC_TYPE, :ID_D)",
         {{"DOC_NAME", S("Заявление на отпуск (КАЗ)")}, {"ID_DOC_TYPE", kz}, {"ID_D", doc}});

    // Only the source and the clone exist, so the one other row is the clone.
    auto clone = std::get<std::int64_t>(scalar(c(), "SELECT ID FROM VIEW_DOC WHERE ID <> :D", {{"D", doc}}));
    // The clone takes the given name, points at the Kazakh template, stays in the source's folder
    // and has language 2.
    EXPECT_EQ(scalar(c(),
                     "SELECT DOC_NAME || '|' || DOC_NAME_REF || '|' || FOLDER_NAME || '|' || DOC_LANG FROM VIEW_DOC "
                     "WHERE ID = :ID",
                     {{"ID", clone}}),
              S("Заявление на отпуск (КАЗ)|Заявление на отпуск (КАЗ)|Отпуска|2"));
    // A count of 1 means the clone kept the source's creation time exactly.
    EXPECT_EQ(scalar(c(),
                     "SELECT COUNT(*) FROM VIEW_DOC A JOIN VIEW_DOC B ON A.DATE_CREATE = B.DATE_CREATE "
                     "WHERE A.ID = :X AND B.ID = :Y",
                     {{"X", doc}, {"Y", clone}}),
              I(1));
    // FIO was copied as the shared field, the Russian DATE value landed in the Kazakh DATE, and
    // LAUAZYM starts empty.
    EXPECT_EQ(values(clone), "DATE=12.12.2026;FIO=Сейітқали Әлия;LAUAZYM=;");
    EXPECT_EQ(values(doc), "DATE=12.12.2026;FIO=Сейітқали Әлия;");  // the source is untouched
}

TEST_F(Schema, SearchFindsNameAndTextWithoutRegardToCase) {
    auto type = addType("Договоры");
    auto named = addTemplate("Договор аренды", type, 1, "Текст без ключевого слова");
    auto texted = addTemplate("Соглашение", type, 1, "Настоящий ДОГОВОР заключён ...");
    auto kazakh = addTemplate("Өтініш", type, 2, "ҚАЗАҚСТАН РЕСПУБЛИКАСЫ, ӘКІМДІК");
    addTemplate("Письмо", type, 1, "ничего");
    for (auto t : {named, texted, kazakh}) addDocument(t, "Документ");
    // The parameter is wrapped in '%' and both sides go through UPPER, so a fragment matches
    // anywhere in either column.
    const char* findname =
        "SELECT COUNT(*) FROM VIEW_DOC WHERE (UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or "
        "(UPPER(DOC_TEXT) LIKE UPPER('%'||:DNAME||'%')))";
    // All documents are named "Документ", so only the one whose template text holds "ДОГОВОР"
    // matches.
    EXPECT_EQ(scalar(c(), findname, {{"DNAME", S("дог")}}), I(1));  // by its template's text only
    const char* templates =
        "SELECT COUNT(*) FROM VIEW_REF_DOC WHERE (UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or "
        "(UPPER(DOC_TEXT) LIKE UPPER('%'||:DNAME||'%')))";
    // Among templates, "Договор аренды" matches by name and "Соглашение" by text.
    EXPECT_EQ(scalar(c(), templates, {{"DNAME", S("дог")}}), I(2));
    // These check that UPPER folds Kazakh letters such as Қ, Ә and Ө, not only Russian ones.
    EXPECT_EQ(scalar(c(), templates, {{"DNAME", S("қазақстан")}}), I(1));
    EXPECT_EQ(scalar(c(), templates, {{"DNAME", S("әкімдік")}}), I(1));
    EXPECT_EQ(scalar(c(), templates, {{"DNAME", S("өтін")}}), I(1));
    exec(c(), "UPDATE TBL_DOC SET DOC_NAME = 'Договор №7'");
    // Once every document is renamed, all three match by name even with an upper-case pattern.
    EXPECT_EQ(scalar(c(), findname, {{"DNAME", S("ДОГ")}}), I(3));
}

TEST_F(Schema, WhatUsersTypedIsNeverDeletedSilently) {
    auto type = addType("Договоры");
    // A three-level type tree in which only the middle type has a template.
    auto child = addType("Аренда", type), grandchild = addType("Офисы", child);
    auto tpl = addTemplate("Договор", child);
    auto fio = addField("FIO");
    link(tpl, fio);
    auto folder = c().nextValue("GEN_REF_DOC");
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (:ID, 'Архив')", {{"ID", folder}});
    auto doc = addDocument(tpl, "Документ", folder);
    call("EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", doc}});

    struct Refused {
        std::string sql;
        std::int64_t id;
    } refused[] = {
        {"DELETE FROM VIEW_REF_DOC WHERE ID = :OLD_ID", tpl},       // documents use it
        {"DELETE FROM REF_FIELD WHERE ID = :OLD_ID", fio},          // it holds values
        {"DELETE FROM REF_FOLDER_DOC WHERE ID = :OLD_ID", folder},  // it holds documents
        {"DELETE FROM REF_DOC_TYPE WHERE ID = :OLD_ID", type},      // a child type holds a template
    };
    // Each delete must throw an Error mentioning FOREIGN KEY; an accepted delete is reported as a
    // failure.
    for (const auto& r : refused) {
        try {
            exec(c(), r.sql, {{"OLD_ID", r.id}});
            ADD_FAILURE() << "accepted: " << r.sql;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("FOREIGN KEY"), std::string::npos) << e.what();
        }
    }
    // Builds an SQL list such as "(3,4,5)" from the three type ids.
    const std::string ours =
        "(" + std::to_string(type) + "," + std::to_string(child) + "," + std::to_string(grandchild) + ")";
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID IN " + ours), 3);
    // The refused deletes left the one value row in place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM TBL_DOC_FIELD"), 1);

    // Without the document and template, the type goes with all its children.
    exec(c(), "DELETE FROM VIEW_DOC WHERE ID = :OLD_ID", {{"OLD_ID", doc}});
    // An attachment is added to the template after the document is gone, to show it is removed
    // with the template along with the field links.
    exec(c(), "INSERT INTO ATTACHMENT (ID, ID_DOC, AT_NAME) VALUES (:ID, :T, 'Приложение')",
         {{"ID", c().nextValue("GEN_ATT")}, {"T", tpl}});
    exec(c(), "DELETE FROM VIEW_REF_DOC WHERE ID = :OLD_ID", {{"OLD_ID", tpl}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ATTACHMENT"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_FIELD"), 0);
    // The root type now deletes and takes child and grandchild with it.
    exec(c(), "DELETE FROM REF_DOC_TYPE WHERE ID = :OLD_ID", {{"OLD_ID", type}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_DOC_TYPE WHERE ID IN " + ours), 0);
    // With no values or documents left, the field and the folder delete too.
    exec(c(), "DELETE FROM REF_FIELD WHERE ID = :OLD_ID", {{"OLD_ID", fio}});
    exec(c(), "DELETE FROM REF_FOLDER_DOC WHERE ID = :OLD_ID", {{"OLD_ID", folder}});
}

TEST_F(Schema, FirstRunDataIsInPlace) {
    // REF_ABC is seeded with 84 rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_ABC"), 84);
    Transaction t(c(), tpbRead());
    Statement s(t, "SELECT ORIGINAL_SPELLING, LAT_SOUND FROM REF_ABC ORDER BY ID");
    s.execute();
    std::string upper, lower;
    // Pairs are appended in ID order, so the expected strings also fix the relative order of the
    // chosen letters.
    while (s.fetch()) {
        std::string o = s.getString("ORIGINAL_SPELLING"), l = s.getString("LAT_SOUND");
        if (o == "Ә" || o == "Щ" || o == "Я" || o == "І") upper += o + ">" + l + " ";
        if (o == "ә" || o == "щ" || o == "я" || o == "і" || o == "ъ") lower += o + ">" + l + " ";
    }
    EXPECT_EQ(upper, "Ә>Ä І>I Щ>Şç Я>Ia ");
    // The hard sign maps to an empty sound, so nothing follows its '>'.
    EXPECT_EQ(lower, "ә>ä і>ı щ>şç я>ıa ъ> ");
    // Language 4 is absent from the seeded fields and rejected on insert by the CHK_REF_FIELD_LANG
    // check.
    EXPECT_EQ(count("SELECT COUNT(*) FROM REF_FIELD WHERE FIELD_LANG = 4"), 0);
    try {
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_LANG) VALUES (1, 'X', 4)");
        ADD_FAILURE() << "FIELD_LANG 4 accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("CHK_REF_FIELD_LANG"), std::string::npos) << e.what();
    }
}
