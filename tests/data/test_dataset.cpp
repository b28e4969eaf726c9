// Datasets and the data module against the real embedded engine.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/dm.h"
#include "data/dm/searchindex.h"
#include "dbtest.h"

using namespace vx;
using namespace vx::data;
using db::Value;
using vxtest::exec;
using vxtest::scalar;

TEST(Conditions, StatementIsRebuiltFromTheBaseStatement) {
    struct Case {
        std::string base;
        std::vector<Condition> conds;
        std::string expected;
    } cases[] = {
        {"SELECT * FROM VIEW_DOC\nORDER BY ID_FOLDER",
         {{"rus", "doc_lang = 1", true}, {"findname", "X LIKE :DNAME", true}},
         "SELECT * FROM VIEW_DOC\nWHERE (doc_lang = 1)\n\n and (X LIKE :DNAME)\nORDER BY ID_FOLDER"},
        {"SELECT * FROM V\nWHERE ID_DOC_TYPE = ?ID\nORDER BY DOC_NAME",
         {{"rus", "doc_lang = 1", true}, {"kaz", "doc_lang = 2", false}},
         "SELECT * FROM V\nWHERE ID_DOC_TYPE = ?ID\nand (doc_lang = 1)\nORDER BY DOC_NAME"},
        {"SELECT ID FROM F\nWHERE ID IN (SELECT D.ID_FOLDER FROM D WHERE D.X = 1 ORDER BY 1)",
         {{"a", "ID > 0", true}},
         "SELECT ID FROM F\nWHERE ID IN (SELECT D.ID_FOLDER FROM D WHERE D.X = 1 ORDER BY 1)\nand (ID > 0)\n"},
        {"SELECT 'where' AS W FROM T",
         {{"a", "A = 1", true}, {"empty", "", true}},
         "SELECT 'where' AS W FROM T\nWHERE (A = 1)\n"},
        {"SELECT * FROM T ORDER BY A", {{"a", "A = 1", false}}, "SELECT * FROM T ORDER BY A"},
    };
    for (const auto& c : cases) EXPECT_EQ(applyConditions(c.base, c.conds), c.expected) << c.base;
}

TEST(Formats, DisplayFormatsOfFields) {
    FieldDef dt;
    dt.displayFormat = "dd.mm.yyyy hh:mm";
    EXPECT_EQ(formatValue(db::Timestamp{{2026, 1, 5}, {7, 4, 9, 0}}, dt), "05.01.2026 07:04");
    FieldDef money;
    money.displayFormat = "0.00";
    EXPECT_EQ(formatValue(12.5, money), "12.50");
    EXPECT_EQ(formatValue(Value{}, money), "");
    EXPECT_EQ(formatValue(std::string("текст"), FieldDef{}), "текст");
}

TEST(Values, OneComparisonForSortLocateAndKeys) {
    struct Case {
        Value a, b;
        int expected;
    } cases[] = {
        {std::int64_t{5}, 5.0, 0},
        {5.0, std::int64_t{5}, 0},
        {std::int64_t{5}, 5.5, -1},
        {6.5, std::int64_t{6}, 1},
        {true, std::int64_t{1}, 0},
        {Value{}, std::int64_t{0}, -1},
        {std::string("5"), std::int64_t{5}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db::compareValues(c.a, c.b), c.expected)
            << db::toDisplayString(c.a) << " ? " << db::toDisplayString(c.b);
        EXPECT_EQ(db::sameKey(c.a, c.b), c.expected == 0);
        EXPECT_EQ(db::keyOf(c.a) == db::keyOf(c.b), c.expected == 0);  // what the models' key maps rely on
    }
}

namespace {

class DataModule : public vxtest::DataModuleTest {
protected:
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override {
        DataModuleTest::SetUp();
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (1000, 'Договоры')");
        exec(c(),
             "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG, DOC_TEXT) VALUES "
             "(1000, 1000, 'Договор аренды', 1, 'Арендодатель FIO')");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (1001, 1000, 'Шарт (КАЗ)', 2)");
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES (1000, 'FIO', 'ФИО', 2)");
        exec(c(),
             "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\") VALUES (1001, 'CITY', 'Город', 1)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1000, 1000, 1000)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1001, 1000, 1001)");
    }
    std::int64_t addDoc(std::int64_t id, std::int64_t tpl, const char* name, std::int64_t folder = 0) {
        exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (:ID, :T, :N, :F)",
             {{"ID", id}, {"T", tpl}, {"N", std::string(name)}, {"F", folder}});
        exec(c(), "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:ID)", {{"ID", id}});
        return id;
    }
    std::vector<std::string> column(Dataset& d, const char* field) {
        std::vector<std::string> v;
        for (int r = 0; r < d.rowCount(); ++r) v.push_back(d.text(r, d.fieldIndex(field)));
        return v;
    }
    // The keys the documents search finds for text, ascending, comma-separated.
    std::string foundIds(const std::string& text) {
        Dataset& d = *dm_->RST_DOC;
        dm_->DisableAllCondition(&d);
        dm_->RunCondition(&d, true, text, "findname", "DNAME");
        d.sort("ID", true);
        std::string got;
        for (int r = 0; r < d.rowCount(); ++r) got += (got.empty() ? "" : ",") + d.text(r, d.fieldIndex("ID"));
        return got;
    }
};

}  // namespace

TEST_F(DataModule, NamedConditionsFilterDocumentsAndResetToTheBase) {
    addDoc(1, 1000, "Аренда офиса");
    addDoc(2, 1001, "Жалдау шарты");
    Dataset& d = *dm_->RST_DOC;
    const std::string base = d.currentSql();
    dm_->RunCondition(&d, false, Value{}, "rus", "");
    dm_->RunCondition(&d, true, std::string("офис"), "findname", "DNAME");
    EXPECT_NE(d.currentSql().find("(doc_lang = 1)\n\n and ((UPPER(DOC_NAME) LIKE"), std::string::npos)
        << d.currentSql();
    EXPECT_EQ(column(d, "DOC_NAME"), std::vector<std::string>{"Аренда офиса"});

    // The search text is kept when the statement is rebuilt for another condition.
    dm_->DisableCondition(&d, "rus", true);
    EXPECT_EQ(column(d, "DOC_NAME"), std::vector<std::string>{"Аренда офиса"});

    dm_->DisableAllCondition(&d);
    EXPECT_FALSE(d.active());
    EXPECT_EQ(d.currentSql(), base);
    d.open();
    EXPECT_EQ(d.rowCount(), 2);

    // An unknown parameter name sets nothing, and the dataset still opens.
    dm_->RunCondition(&d, true, std::int64_t{5}, "kaz", "NO_SUCH");
    EXPECT_TRUE(d.active());
    EXPECT_EQ(column(d, "DOC_NAME"), std::vector<std::string>{"Жалдау шарты"});
    EXPECT_TRUE(ui_.messages.empty());
}

// The data module shows no box: the action that asked reports the error.
TEST_F(DataModule, FailingReopenIsAnErrorAndLeavesTheDatasetClosed) {
    Dataset& d = *dm_->RST_DOC;
    d.conditions.push_back({"broken", "NO_SUCH_COLUMN = 1", true});
    d.conditions.push_back({"other", "doc_lang = 1", true});
    std::string error;
    try {
        dm_->DisableCondition(&d, "other", true);
    } catch (const vx::Error& e) { error = e.what(); }
    EXPECT_FALSE(d.active());
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(error.rfind("Ошибка открытия набора данных, описание: ", 0), 0u) << error;
    EXPECT_NE(error.find("NO_SUCH_COLUMN"), std::string::npos) << error;
}

TEST_F(DataModule, DeleteRecordRemovesTheDocumentWithItsValues) {
    addDoc(1, 1000, "Аренда");
    Dataset& d = *dm_->RST_DOC;
    d.open();
    dm_->DeleteRecord(&d);
    EXPECT_TRUE(ui_.messages.empty());  // the window asks, not the data module
    EXPECT_EQ(d.rowCount(), 0);
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM TBL_DOC"), Value{std::int64_t{0}});
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM TBL_DOC_FIELD"), Value{std::int64_t{0}});
}

TEST_F(DataModule, CatalogueLevelListsOnlyCataloguesHoldingDocuments) {
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (50, 'Кадры')");
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (51, 'Пустой')");
    Dataset& f = *dm_->RST_REF_FOLDER_VIEW;
    f.open();
    EXPECT_EQ(f.rowCount(), 0);
    addDoc(1, 1000, "Приказ", 50);
    addDoc(2, 1000, "Без каталога");
    f.reopen();
    auto names = column(f, "FOLDER_NAME");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Документы без каталога", "Кадры"}));
    exec(c(), "DELETE FROM TBL_DOC WHERE ID = 1");
    f.reopen();
    EXPECT_EQ(column(f, "FOLDER_NAME"), std::vector<std::string>{"Документы без каталога"});
}

TEST_F(DataModule, DetailFollowsItsMaster) {
    addDoc(1, 1000, "Первый");
    addDoc(2, 1000, "Второй");
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Иванов' WHERE ID_DOC = 2 AND ID_FIELD_REF = 1000");
    Dataset &doc = *dm_->RST_DOC, &val = *dm_->RST_DOC_FIELD;
    doc.open();
    val.open();
    ASSERT_TRUE(doc.locate("ID", std::int64_t{1}));
    EXPECT_EQ(column(val, "FIELD_NAME_TEXT"), (std::vector<std::string>{"Город", "ФИО"}));  // by SORT
    EXPECT_EQ(column(val, "FIELD_VALUE"), (std::vector<std::string>{"", ""}));
    ASSERT_TRUE(doc.locate("ID", std::int64_t{2}));
    EXPECT_EQ(column(val, "FIELD_VALUE"), (std::vector<std::string>{"", "Иванов"}));
    // A field found in the template has no description yet: its name stands there.
    exec(c(), "UPDATE REF_FIELD SET FIELD_NAME_TEXT = NULL WHERE ID = 1001");
    val.reopen();
    EXPECT_EQ(column(val, "FIELD_NAME_TEXT"), (std::vector<std::string>{"CITY", "ФИО"}));
    exec(c(), "UPDATE REF_FIELD SET FIELD_NAME_TEXT = 'Город' WHERE ID = 1001");
    val.reopen();

    // The attachments of the document's template follow through ID_DOC.
    exec(c(), "INSERT INTO ATTACHMENT (ID, ID_DOC, AT_NAME, AT_DATA) VALUES (1, 1000, 'Акт', 'bytes')");
    Dataset& att = *dm_->RST_ATT_DATA;
    att.open();
    EXPECT_EQ(column(att, "AT_NAME"), std::vector<std::string>{"Акт"});
    EXPECT_EQ(att.value("AT_DATA"), Value{db::Bytes{"bytes"}});
}

TEST_F(DataModule, NewRecordGetsItsKeyAndDefaultsBeforeAnythingIsTypedAndIsReReadAfterPost) {
    Dataset& d = *dm_->RST_DOC;
    d.open();
    d.append();
    EXPECT_EQ(d.state(), DataState::Insert);
    const Value key = d.value("ID");
    ASSERT_TRUE(std::holds_alternative<std::int64_t>(key));
    EXPECT_EQ(d.value("ID_FOLDER"), Value{std::int64_t{0}});
    EXPECT_TRUE(std::holds_alternative<db::Timestamp>(d.value("DATE_CREATE")));
    d.setValue("ID_DOC", std::int64_t{1000});
    d.setValue("DOC_NAME", std::string("Новый"));
    d.post();
    EXPECT_EQ(d.state(), DataState::Browse);
    EXPECT_EQ(d.value("ID"), key);
    EXPECT_EQ(d.value("DOC_NAME_REF"), Value{std::string("Договор аренды")});  // re-read by key
    EXPECT_EQ(d.value("FOLDER_NAME"), Value{std::string("Документы без каталога")});
    d.reopen();
    ASSERT_TRUE(d.locate("ID", key));
    EXPECT_EQ(d.text("DOC_NAME"), "Новый");
}

TEST_F(DataModule, ValuesAreCheckedAndEmptyTextIsStoredAsNull) {
    Dataset& f = *dm_->RST_REF_FIELD;
    f.open();
    f.append();
    f.setValue("FIELD_NAME", std::string("DATE"));
    f.setValue("FIELD_TEXT_PRIMER", std::string(""));
    f.setValue("FIELD_LANG", std::int64_t{4});
    try {
        f.post();
        FAIL() << "FIELD_LANG 4 accepted";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Значение поля \"Язык(0-для всех, 1-рус, 2-каз)\" должно быть не больше 3");
    }
    EXPECT_FALSE(trWrite_->active());  // nothing ran
    EXPECT_EQ(f.state(), DataState::Insert);
    f.setValue("FIELD_LANG", std::int64_t{3});
    f.post();
    EXPECT_EQ(scalar(c(),
                     "SELECT COUNT(*) FROM REF_FIELD WHERE FIELD_NAME = 'DATE' AND FIELD_TEXT_PRIMER IS NULL "
                     "AND FIELD_LANG = 3"),
              Value{std::int64_t{1}});
}

TEST_F(DataModule, RefusedPostKeepsTheRecordInEditWithTheEngineText) {
    Dataset& t = *dm_->RST_DOC_TYPE;
    t.open();
    ASSERT_TRUE(t.locate("ID", std::int64_t{1000}));
    t.setValue("DOC_TYPE", std::string(300, 'x'));
    try {
        t.post();
        FAIL() << "300 characters accepted into 255";
    } catch (const db::Error& e) {
        EXPECT_NE(std::string(e.what()).find("string right truncation"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.state(), DataState::Edit);
    EXPECT_FALSE(trWrite_->active());
    t.setValue("DOC_TYPE", std::string("Договоры и соглашения"));
    t.post();
    t.reopen();
    ASSERT_TRUE(t.locate("ID", 1000.0));  // a whole-number fraction finds the integer key
    EXPECT_EQ(t.text("DOC_TYPE"), "Договоры и соглашения");
}

// A document and its companion share their creation time: sorted by it, they keep
// one order (by key, in the sort's direction), whatever order the rows had before,
// so that a re-read after a delete does not swap them on screen.
TEST_F(DataModule, EqualValuesSortByKeyWhateverTheOrderBefore) {
    for (int i = 1; i <= 4; ++i)
        exec(c(),
             "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, DATE_CREATE) VALUES (:ID, 1000, :N, '2026-12-13 21:24:00')",
             {{"ID", std::int64_t{i}}, {"N", std::string(i % 2 ? "Б" : "А") + std::to_string(i)}});
    Dataset& d = *dm_->RST_DOC;
    auto ids = [&] {
        std::vector<std::int64_t> out;
        for (int r = 0; r < d.rowCount(); ++r) out.push_back(std::get<std::int64_t>(d.value(r, d.fieldIndex("ID"))));
        return out;
    };
    for (const char* before : {"", "DOC_NAME"}) {
        SCOPED_TRACE(before);
        d.reopen();
        if (*before) d.sort(before, true);
        d.sort("DATE_CREATE", true);
        EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 2, 3, 4}));
        d.sort("DATE_CREATE", false);
        EXPECT_EQ(ids(), (std::vector<std::int64_t>{4, 3, 2, 1}));
    }
}

TEST_F(DataModule, FetchOnDemandSortInMemoryAndCopies) {
    for (int i = 0; i < 250; ++i)
        exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (:ID, 1000, :N)",
             {{"ID", std::int64_t{i + 1}}, {"N", "Д" + std::to_string(1000 + i)}});
    Dataset& d = *dm_->RST_DOC;
    d.fetchPacket = 50;
    d.open();
    EXPECT_EQ(d.rowCount(), 50);
    EXPECT_FALSE(d.allFetched());
    ASSERT_TRUE(d.setCurrentRow(120));
    EXPECT_GE(d.rowCount(), 121);
    d.sort("DOC_NAME", false);
    EXPECT_EQ(d.rowCount(), 250);
    EXPECT_EQ(d.text(0, d.fieldIndex("DOC_NAME")), "Д1249");
    EXPECT_EQ(d.text(249, d.fieldIndex("DOC_NAME")), "Д1000");
    d.sort("DOC_NAME", true);
    EXPECT_EQ(d.text(0, d.fieldIndex("DOC_NAME")), "Д1000");

    dm_->RunCondition(&d, false, std::string("Д12"), "findname", "DNAME");
    auto copy = d.clone();
    EXPECT_FALSE(copy->active());
    EXPECT_EQ(copy->currentSql(), d.currentSql());
    copy->open();
    EXPECT_EQ(copy->rowCount(), 50);  // Д1200..Д1249
    copy->append();
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(copy->value("ID")));
    copy->cancel();
    EXPECT_EQ(copy->rowCount(), 50);
}

// Ctrl+End reads the last rows through the reversed order; the middle is
// read on from either side until both meet, giving exactly the rows and the
// order a read from the top gives. Folders with NULL and equal dates make the
// order rest on its later columns.
TEST_F(DataModule, TheEndIsReadFirstAndTheMiddleFromEitherSide) {
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (10, 'Аренда')");
    struct Case {
        int docs, packet;
        const char* sides;  // t: read on from the top, e: back from the end
    } cases[] = {{57, 5, "eeteet"}, {8, 5, "t"}, {10, 5, "t"}, {10, 5, "e"}, {6, 5, "e"}, {23, 4, "tttttt"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.docs) + " documents, packets of " + std::to_string(k.packet));
        exec(c(), "DELETE FROM TBL_DOC");
        exec(c(),
             "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(k.docs) +
                 ") DO BEGIN INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER, DATE_CREATE) VALUES "
                 "(:I, 1000, 'Д' || :I, IIF(MOD(:I, 4) = 0, NULL, IIF(MOD(:I, 3) = 0, 10, 0)), "
                 "DATEADD(MOD(:I, 3) MILLISECOND TO DATEADD(MOD(:I, 5) * 7 YEAR TO TIMESTAMP '1995-01-05 07:04:09'))); "
                 "I = I + 1; END END");
        Dataset& d = *dm_->RST_DOC;
        auto ids = [&] {
            std::vector<std::int64_t> v;
            for (int r = 0; r < d.rowCount(); ++r) v.push_back(std::get<std::int64_t>(d.value(r, d.fieldIndex("ID"))));
            return v;
        };
        d.close();
        d.fetchPacket = 1000;
        d.open();
        const std::vector<std::int64_t> whole = ids();
        ASSERT_EQ(whole.size(), static_cast<size_t>(k.docs));
        {
            // The list's own order, by its columns.
            std::vector<std::int64_t> byColumns;
            db::Transaction t(c(), db::tpbRead());
            db::Statement q(t, "SELECT ID FROM TBL_DOC ORDER BY ID_FOLDER, DATE_CREATE DESC, ID DESC");
            q.execute();
            while (q.fetch()) byColumns.push_back(q.getInt("ID"));
            EXPECT_EQ(whole, byColumns);
        }

        d.close();
        d.fetchPacket = k.packet;
        d.open();
        ASSERT_TRUE(d.last());
        EXPECT_EQ(d.asInt("ID"), whole.back());
        EXPECT_EQ(d.currentRow(), d.rowCount() - 1);
        EXPECT_LE(d.rowCount(), 2 * k.packet) << "the middle was read";
        if (k.docs > 2 * k.packet) {
            EXPECT_EQ(d.gapAt(), k.packet);
            EXPECT_FALSE(d.allFetched());
        }
        for (const char* side = k.sides; d.gapAt() >= 0; side = *(side + 1) ? side + 1 : side) {
            const int before = d.rowCount();
            if (*side == 't') d.fetchMore(k.packet);
            else d.fetchBefore(k.packet);
            ASSERT_LE(d.rowCount() - before, k.packet);
            ASSERT_TRUE(d.gapAt() < 0 || d.rowCount() > before) << "neither side reads on";
        }
        EXPECT_TRUE(d.allFetched());
        EXPECT_EQ(ids(), whole);
        EXPECT_EQ(d.asInt("ID"), whole.back()) << "the current row moved with the rows put before it";
    }
}

TEST_F(DataModule, AfterReadingTheEndRowsAreFoundKeptAndAdded) {
    exec(c(),
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 40) DO BEGIN "
         "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (1000 + :I, 1000, 'Д' || :I); I = I + 1; END END");
    Dataset& d = *dm_->RST_DOC;
    d.fetchPacket = 5;
    d.open();
    ASSERT_TRUE(d.last());
    ASSERT_EQ(d.gapAt(), 5);
    const std::int64_t lastId = d.asInt("ID");

    // Stepping back over the gap reads the row before it.
    ASSERT_TRUE(d.setCurrentRow(d.gapAt()));
    const std::int64_t tailFirst = d.asInt("ID");
    ASSERT_TRUE(d.prior());
    EXPECT_EQ(d.asInt("ID"), tailFirst + 1);  // newest first: the row before has the next key
    EXPECT_EQ(d.rowCount(), 15);

    // A reopen on a row of the end reads the end again, not the middle.
    d.last();
    d.reopen();
    EXPECT_EQ(d.asInt("ID"), lastId);
    EXPECT_GE(d.gapAt(), 0);

    // A row of the end is found without the middle; one of the middle reads it.
    ASSERT_TRUE(d.locate("ID", lastId + 2));
    EXPECT_GE(d.gapAt(), 0);
    ASSERT_TRUE(d.locate("ID", std::int64_t{1020}));
    EXPECT_TRUE(d.allFetched());
    EXPECT_EQ(d.rowCount(), 40);

    // A new document goes to the end without reading the middle.
    d.reopen();
    d.last();
    d.append();
    d.setValue("ID_DOC", std::int64_t{1000});
    d.setValue("DOC_NAME", std::string("Новый"));
    d.post();
    EXPECT_EQ(d.currentRow(), d.rowCount() - 1);
    EXPECT_GE(d.gapAt(), 0);
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM TBL_DOC")), 41);
    // Removing a row before the gap keeps the gap in its place.
    const int gap = d.gapAt();
    d.setCurrentRow(0);
    d.remove();
    EXPECT_EQ(d.gapAt(), gap - 1);
    d.fetchAllRows();
    EXPECT_EQ(d.rowCount(), 40);

    // An order the dataset cannot reverse reads every row, as before.
    auto byName = d.clone();
    byName->selectSql = "SELECT ID, DOC_NAME FROM TBL_DOC ORDER BY DOC_NAME, ID";
    byName->fields.clear();
    byName->open();
    ASSERT_TRUE(byName->last());
    EXPECT_TRUE(byName->allFetched());
    EXPECT_EQ(byName->rowCount(), 40);
}

TEST_F(DataModule, TemplateTreeListHoldsTypesAndTemplates) {
    Dataset& d = *dm_->RST_REF_DOC_VIEW_ALL;
    d.open();
    EXPECT_TRUE(d.allFetched());
    int types = 0, templates = 0;
    for (int r = 0; r < d.rowCount(); ++r) {
        if (std::get<std::int64_t>(d.value(r, d.fieldIndex("ID"))) == 0) {
            ++types;
        } else {
            ++templates;
            EXPECT_EQ(d.value(r, d.fieldIndex("ID_PARENT")), Value{std::int64_t{1000}});
            EXPECT_EQ(d.value(r, d.fieldIndex("ID_TYPE")), Value{std::int64_t{1000}});
        }
    }
    EXPECT_EQ(templates, 2);
    EXPECT_EQ(types, std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_DOC_TYPE")));
}

TEST_F(DataModule, FreeQueries) {
    Query r = dm_->readQuery();
    r.setSql("SELECT FULL_NAME, ID FROM SYS_USERS WHERE SYS_USERS.LOGIN_USER = :USER");
    r.setParam("USER", std::string("SYSDBA"));
    r.exec();
    EXPECT_EQ(r.asString("FULL_NAME"), "Администратор");
    EXPECT_EQ(r.asInt("ID"), 1);
    r.close();

    addDoc(7, 1000, "Д");
    Query w = dm_->writeQuery();
    w.setSql("EXECUTE PROCEDURE SP_INSRT_FLD_NAME(:LNG, :ID_DOC, :FIELD_NAME)");
    w.setParam("LNG", std::int64_t{1});
    w.setParam("ID_DOC", std::int64_t{1000});
    w.setParam("FIELD_NAME", std::string("SUMMA"));
    w.exec();
    EXPECT_FALSE(trWrite_->active());  // committed
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM VIEW_REF_DOC_FIELD WHERE ID_DOC = 1000"), Value{std::int64_t{3}});
}

TEST_F(DataModule, SearchGivesTheRowsOfThePlainNameOrTextMatch) {
    exec(c(), "UPDATE REF_DOC SET DOC_TEXT = 'Жалға алушы: ҚАЗАҚСТАН; 100%_совпадение' WHERE ID = 1001");
    exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (1002, 1000, 'Без текста', 1)");
    const char* names[] = {"Аренда офиса", "Жалдау", "договор купли", "Прочее", "Иное"};
    const std::int64_t tpls[] = {1000, 1001, 1002, 1002, 1000};
    for (int i = 0; i < 5; ++i) addDoc(i + 1, tpls[i], names[i]);
    const std::string plain =
        "SELECT LIST(ID, ',') FROM (SELECT ID FROM VIEW_DOC WHERE (UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or "
        "(UPPER(DOC_TEXT) LIKE UPPER('%'||:DNAME||'%'))) ORDER BY ID)";
    Dataset& d = *dm_->RST_DOC;
    for (const char* text : {"дог", "FIO", "fio", "қазақ", "ҚАЗАҚСТАН;", "%_с", "аренд", "нет такого", ""}) {
        dm_->DisableAllCondition(&d);
        dm_->RunCondition(&d, true, std::string(text), "findname", "DNAME");
        d.sort("ID", true);
        std::string got;
        for (int r = 0; r < d.rowCount(); ++r) got += (got.empty() ? "" : ",") + d.text(r, d.fieldIndex("ID"));
        Value expected = scalar(c(), plain, {{"DNAME", std::string(text)}});
        EXPECT_EQ(got, db::isNull(expected) ? "" : std::get<std::string>(expected)) << text;
    }
    // Template search over the templates themselves.
    Dataset& g = *dm_->RST_GRID_REF_DOC;
    dm_->RunCondition(&g, true, std::string("қазақ"), "findname", "DNAME");
    EXPECT_EQ(column(g, "DOC_NAME"), std::vector<std::string>{"Шарт (КАЗ)"});
}

TEST_F(DataModule, DatasetsOpenAgainAfterTheConnectionWasRenewed) {
    addDoc(1, 1000, "Аренда");
    Dataset& d = *dm_->RST_DOC;
    d.open();
    d.close();
    trRead_->commit();
    c().detach();
    c().attach(vxtest::paramsFor(db_->path));  // as the language switch does
    d.open();                                  // its old statement belonged to the previous attachment
    EXPECT_EQ(column(d, "DOC_NAME"), std::vector<std::string>{"Аренда"});
    d.setValue("DOC_NAME", std::string("Аренда склада"));
    d.post();
    EXPECT_EQ(d.text("DOC_NAME_REF"), "Договор аренды");  // re-read after the post
    d.remove();
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM TBL_DOC"), Value{std::int64_t{0}});
}

// A new detail row takes its master's value in the field the detail's select
// compares with the master, and keeps the key the generator gave it.
TEST_F(DataModule, DetailRowsGetGeneratorKeysAndTheirMastersLink) {
    addDoc(1, 1001, "Без полей");  // the template 1001 has no fields, so the document has no values yet
    struct Case {
        const char* detail;
        const char* table;
        const char* linkField;
        std::int64_t link;  // the master's value the new rows must carry
        const char* generator;
        std::vector<std::pair<const char*, Value>> first, second;
    };
    const std::vector<Case> cases = {
        {"RST_REF_DOC",
         "REF_DOC",
         "ID_DOC_TYPE",
         1000,
         "GEN_REF_DOC",
         {{"DOC_NAME", std::string("Новый шаблон")}},
         {{"DOC_NAME", std::string("Ещё шаблон")}}},
        {"RST_REF_DOC_FIELD",
         "REF_DOC_FIELD",
         "ID_DOC",
         1001,
         "GEN_REF_DOC_FIELD",
         {{"ID_FIELD", std::int64_t{1000}}},
         {{"ID_FIELD", std::int64_t{1001}}}},
        {"RST_ATT",
         "ATTACHMENT",
         "ID_DOC",
         1001,
         "GEN_ATT",
         {{"AT_NAME", std::string("Акт")}},
         {{"AT_NAME", std::string("Счёт")}}},
        {"RST_DOC_FIELD",
         "TBL_DOC_FIELD",
         "ID_DOC",
         1,
         "GEN_TBL_DOC_FIELD",
         {{"ID_FIELD_REF", std::int64_t{1000}}},
         {{"ID_FIELD_REF", std::int64_t{1001}}}},
        {"RST_DOC_FIELD_EDIT",
         "TBL_DOC_FIELD",
         "ID_DOC",
         1,
         "GEN_TBL_DOC_FIELD",
         {{"ID_FIELD_REF", std::int64_t{1000}}},
         {{"ID_FIELD_REF", std::int64_t{1001}}}},
        {"RST_ATT_DATA",
         "ATTACHMENT",
         "ID_DOC",
         1001,
         "GEN_ATT",
         {{"AT_NAME", std::string("Опись")}},
         {{"AT_NAME", std::string("Расписка")}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.detail);
        exec(c(), "DELETE FROM TBL_DOC_FIELD");  // one value per field and document: both copies store the same
        for (Dataset* d : dm_->all()) d->close();
        dm_->RST_DOC_TYPE->open();
        ASSERT_TRUE(dm_->RST_DOC_TYPE->locate("ID", std::int64_t{1000}));
        dm_->RST_REF_DOC->open();
        ASSERT_TRUE(dm_->RST_REF_DOC->locate("ID", std::int64_t{1001}));
        dm_->RST_DOC->open();
        ASSERT_TRUE(dm_->RST_DOC->locate("ID", std::int64_t{1}));
        Dataset* d = nullptr;
        for (Dataset* x : dm_->all())
            if (x->name == k.detail) d = x;
        ASSERT_NE(d, nullptr);
        d->open();
        std::vector<std::int64_t> keys;
        for (const auto* values : {&k.first, &k.second}) {
            d->append();
            EXPECT_EQ(d->value(k.linkField), Value{k.link});
            const Value key = d->value("ID");
            EXPECT_EQ(key, scalar(c(), std::string("SELECT GEN_ID(") + k.generator + ", 0) FROM RDB$DATABASE"));
            for (const auto& [f, v] : *values) d->setValue(f, v);
            d->post();
            EXPECT_EQ(d->value("ID"), key);
            keys.push_back(std::get<std::int64_t>(key));
        }
        EXPECT_NE(keys[0], keys[1]);
        for (std::int64_t key : keys)
            EXPECT_EQ(
                scalar(c(), std::string("SELECT ") + k.linkField + " FROM " + k.table + " WHERE ID = :K", {{"K", key}}),
                Value{k.link})
                << "row " << key;
    }
}

// A list read before the connection was renewed (the language switch) is not
// read further through the old cursor nor its blob ids: it ends where it was,
// closes quietly and reads everything again when reopened.
TEST_F(DataModule, CursorOfAnEarlierAttachmentCountsAsClosed) {
    for (int i = 0; i < 120; ++i)
        exec(c(), "INSERT INTO ATTACHMENT (ID, ID_DOC, AT_NAME, AT_DATA) VALUES (:I, 1000, :N, 'bytes')",
             {{"I", std::int64_t{i + 1}}, {"N", "Файл " + std::to_string(i)}});
    auto att = dm_->RST_ATT->clone();  // no master: every attachment
    att->selectSql = "SELECT ID, ID_DOC, AT_DATA, AT_NAME FROM ATTACHMENT ORDER BY ID";
    att->fetchPacket = 50;
    att->open();
    ASSERT_EQ(att->rowCount(), 50);
    ASSERT_FALSE(att->allFetched());
    trRead_->commit();
    c().detach();
    c().attach(vxtest::paramsFor(db_->path));
    trRead_->start();
    EXPECT_TRUE(att->allFetched());
    EXPECT_EQ(att->fetchMore(50), 0);
    EXPECT_TRUE(att->last());  // the last row read before; nothing more is read
    EXPECT_EQ(att->rowCount(), 50);
    try {
        att->value("AT_DATA");
        FAIL() << "a blob id of the earlier attachment was read";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Данные устарели после переподключения к базе данных, обновите список");
    }
    att->reopen();
    att->last();
    EXPECT_EQ(att->rowCount(), 120);
    EXPECT_EQ(att->value("AT_DATA"), Value{db::Bytes{"bytes"}});
    att->close();
}

// Registrations end with their handles; a dataset that goes away leaves its
// listeners' handles inert and its details without a master.
TEST_F(DataModule, ListenerHandlesAndDatasetsThatGoAway) {
    auto master = dm_->RST_DOC_TYPE->clone();
    auto detail = dm_->RST_REF_DOC->clone();
    detail->setMaster(master.get(), {{"ID", "ID"}});
    std::vector<DsEvent> seen;
    data::Subscription s = master->subscribe([&](DsEvent e, int) { seen.push_back(e); });
    {
        data::Subscription gone = master->subscribe([&](DsEvent, int) { FAIL() << "a dropped listener was called"; });
    }
    master->open();
    EXPECT_FALSE(seen.empty());
    EXPECT_TRUE(s.attached());
    s.reset();
    seen.clear();
    master->close();
    EXPECT_TRUE(seen.empty());

    data::Subscription kept = master->subscribe([&](DsEvent e, int) { seen.push_back(e); });
    master.reset();
    EXPECT_EQ(seen, std::vector<DsEvent>{DsEvent::Destroyed});
    EXPECT_FALSE(kept.attached());
    EXPECT_EQ(detail->master(), nullptr);
    detail->open();  // reads nothing from the master that went
    EXPECT_TRUE(detail->isEmpty());
}

// Every change of the row set reaches the listeners as an announcement made
// while the rows are still the old ones, then a report once they are the new
// ones, one pair after another, never nested, also when a listener reads on
// from inside a report (as a tree does) or moves the row while one is announced.
TEST_F(DataModule, RowChangesAreAnnouncedBeforeTheyAreMade) {
    exec(c(),
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20) DO BEGIN "
         "INSERT INTO REF_FIELD (ID, FIELD_NAME, \"SORT\") VALUES (2000 + :I, 'F' || :I, :I - 100); "
         "I = I + 1; END END");
    Dataset& ds = *dm_->RST_REF_FIELD;
    ds.fetchPacket = 5;
    struct Seen {
        DsEvent e;
        int row, count;
    };
    std::vector<Seen> seen;
    bool readOn = false;  // the second listener reads every row from inside a report
    bool movedInside = false;
    data::Subscription log = ds.subscribe([&](DsEvent e, int row) { seen.push_back({e, row, ds.rowCount()}); });
    data::Subscription reader = ds.subscribe([&](DsEvent e, int) {
        if (isAnnouncement(e) && ds.active() && ds.rowCount() > 1) movedInside |= ds.setCurrentRow(1);
        if (readOn && (e == DsEvent::Opened || e == DsEvent::RowsFetched)) ds.fetchAllRows();
    });
    auto fill = [](Dataset& d) {
        d.setValue("FIELD_NAME", std::string("NEW") + std::to_string(d.rowCount()));
        d.setValue("SORT", std::int64_t{100});  // kept from deleting the first row below
        d.post();
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        bool readOn = false;
    } cases[] = {
        {"open", [&] { ds.open(); }},
        {"fetch", [&] { ds.fetchMore(5); }},
        {"insert, cancel", [&] { ds.setCurrentRow(2), ds.insert(), ds.cancel(); }},
        {"insert, move away", [&] { ds.setCurrentRow(2), ds.insert(), ds.setCurrentRow(4); }},
        {"insert, post", [&] { ds.setCurrentRow(2), ds.insert(), fill(ds); }},
        {"delete the last row read", [&] { ds.setCurrentRow(ds.rowCount() - 1), ds.remove(); }},
        {"reopen with a reader", [&] { ds.reopen(); }, true},
        {"append, post", [&] { ds.append(), fill(ds); }},
        {"append, cancel", [&] { ds.append(), ds.cancel(); }},
        {"delete the first row", [&] { ds.setCurrentRow(0), ds.remove(); }},
        {"sort", [&] { ds.sort("FIELD_NAME", false); }},
        {"close", [&] { ds.close(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        seen.clear();
        readOn = k.readOn;
        movedInside = false;
        const int before = ds.rowCount();
        ASSERT_NO_THROW(k.run());
        EXPECT_FALSE(movedInside) << "the row moved while a change was announced";
        int count = before, pairs = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            const Seen& a = seen[i];
            if (!isAnnouncement(a.e)) continue;
            ++pairs;
            EXPECT_EQ(a.count, count) << "rows changed before the announcement";
            size_t j = i + 1;
            while (j < seen.size() && !isAnnouncement(seen[j].e) && seen[j].e == DsEvent::RowChanged) ++j;
            ASSERT_LT(j, seen.size()) << "an announcement without its report";
            const Seen& r = seen[j];
            switch (a.e) {
            case DsEvent::AboutToReset: EXPECT_TRUE(r.e == DsEvent::Opened || r.e == DsEvent::Closed); break;
            case DsEvent::RowsAboutToBeFetched:
                EXPECT_EQ(r.e, DsEvent::RowsFetched);
                EXPECT_EQ(r.row, a.count);
                EXPECT_EQ(r.count, a.row + 1);
                break;
            case DsEvent::RowAboutToBeInserted:
                EXPECT_EQ(r.e, DsEvent::RowInserted);
                EXPECT_EQ(r.row, a.row);
                EXPECT_EQ(r.count, a.count + 1);
                break;
            default:
                EXPECT_EQ(r.e, DsEvent::RowRemoved);
                EXPECT_EQ(r.row, a.row);
                EXPECT_LT(a.row, a.count);
                EXPECT_EQ(r.count, a.count - 1);
                break;
            }
            count = r.count;
            i = j;
        }
        EXPECT_GT(pairs, 0);
        EXPECT_EQ(count, ds.rowCount()) << "rows changed without an announcement";
        if (k.readOn) { EXPECT_TRUE(ds.allFetched()); }
    }
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_FIELD WHERE FIELD_NAME LIKE 'NEW%'")), 2);
}

// Typed values are found like names: the same rows as the database's own
// UPPER .. LIKE over the values, wildcards and Kazakh letters included, and a
// value typed on another desk is found at the next search.
TEST_F(DataModule, SearchFindsValuesTypedIntoDocumentsOnAnyDesk) {
    const char* names[] = {"Аренда офиса", "Жалдау", "Прочее", "Иное", "Пустой"};
    const std::int64_t tpls[] = {1000, 1001, 1000, 1000, 1000};
    for (int i = 0; i < 5; ++i) addDoc(i + 1, tpls[i], names[i]);
    auto type = [&](std::int64_t doc, std::int64_t field, const std::string& v) {
        exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = :V WHERE ID_DOC = :D AND ID_FIELD_REF = :F",
             {{"V", v}, {"D", doc}, {"F", field}});
    };
    type(1, 1001, "г. АЛМАТЫ");
    type(2, 1000, "Өскемен қаласы");
    type(3, 1000, "Иванов И.И.\nвторая строка 100%");
    type(4, 1001, std::string(3000, 'x') + " Алматы");  // longer than a row carries
    const std::string reference =
        "SELECT LIST(ID, ',') FROM (SELECT ID FROM VIEW_DOC WHERE UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or "
        "UPPER(DOC_TEXT) LIKE UPPER('%'||:DNAME||'%') or EXISTS (SELECT 1 FROM TBL_DOC_FIELD V WHERE V.ID_DOC = "
        "VIEW_DOC.ID AND UPPER(V.FIELD_VALUE) LIKE UPPER('%'||:DNAME||'%')) ORDER BY ID)";
    auto expected = [&](const std::string& text) {
        Value v = scalar(c(), reference, {{"DNAME", text}});
        return db::isNull(v) ? std::string() : std::get<std::string>(v);
    };
    for (const char* text : {"алматы", "ӨСКЕМЕН", "қаласы", "ал_аты", "ива%строка", "0%", "%\n%", "_", "ы",
                             "нет такого", "аренд", "г.%алм%ы", "Өскемен  қаласы"}) {
        EXPECT_EQ(foundIds(text), expected(text)) << text;
    }
    EXPECT_EQ(foundIds("алматы"), "1,4");

    // Another desk types, changes and clears values; this one keeps its list.
    db::Connection other;
    other.attach(vxtest::paramsFor(db_->path));
    exec(other, "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Караганда' WHERE ID_DOC = 5 AND ID_FIELD_REF = 1001");
    EXPECT_EQ(foundIds("КАРАГАНДА"), "5");
    exec(other, "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Астана' WHERE ID_DOC = 1 AND ID_FIELD_REF = 1001");
    EXPECT_EQ(foundIds("алматы"), "4");
    exec(other, "DELETE FROM TBL_DOC WHERE ID = 4");
    EXPECT_EQ(foundIds("алматы"), "");
    EXPECT_EQ(foundIds("астана"), "1");
}

// The search's copy follows every change - this desk's saves, another desk's,
// deletions, renamed documents, a template's new text - by reading again only
// the documents changed, also when a later change commits first.
TEST_F(DataModule, SearchFollowsChangesWithoutReadingEverythingAgain) {
    const char* names[] = {"Аренда офиса", "Жалдау", "Прочее"};
    const std::int64_t tpls[] = {1000, 1001, 1000};
    for (int i = 0; i < 3; ++i) addDoc(i + 11, tpls[i], names[i]);  // clear of the key generator's first keys
    Dataset& d = *dm_->RST_DOC;
    EXPECT_EQ(foundIds("нет такого"), "");
    const SearchIndex& index = dm_->searchIndex();
    ASSERT_EQ(index.fullLoads(), 1);

    // This desk: a new document with its values, a value typed, a rename, a deletion.
    const std::int64_t made = dm_->CreateDocWithValues(1000, "Новый", 0, {{1000, "Сейфуллин С."}});
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Тараз' WHERE ID_DOC = 11 AND ID_FIELD_REF = 1001");
    EXPECT_EQ(foundIds("тараз"), "11");
    d.close();
    trRead_->commit();  // a read-only commit passes the log's commit trigger
    exec(c(), "UPDATE TBL_DOC SET DOC_NAME = 'Ёлка' WHERE ID = 13");
    EXPECT_EQ(foundIds("ёлка"), "13");
    EXPECT_EQ(foundIds("прочее"), "");
    EXPECT_EQ(foundIds("сейфуллин"), std::to_string(made));
    ASSERT_TRUE(d.locate("ID", made));
    d.remove();
    EXPECT_EQ(foundIds("сейфуллин"), "");

    // Another desk: a template's text, a document moved to another template.
    db::Connection other;
    other.attach(vxtest::paramsFor(db_->path));
    exec(other, "UPDATE REF_DOC SET DOC_TEXT = 'Жалға алушы: Қызылорда' WHERE ID = 1001");
    EXPECT_EQ(foundIds("қызылорда"), "12");
    exec(other, "UPDATE TBL_DOC SET ID_DOC = 1001 WHERE ID = 11");
    EXPECT_EQ(foundIds("қызылорда"), "11,12");
    EXPECT_EQ(foundIds("арендодатель"), "13");

    // Two transactions: the one begun first commits last, after a search.
    db::Transaction first(other, db::tpbWrite()), second(other, db::tpbWrite());
    first.start();
    second.start();
    db::Statement a(first,
                    "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Первая правка' WHERE ID_DOC = 11 AND ID_FIELD_REF = 1000");
    a.execute();
    db::Statement b(second,
                    "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Вторая правка' WHERE ID_DOC = 13 AND ID_FIELD_REF = 1000");
    b.execute();
    second.commit();
    EXPECT_EQ(foundIds("правка"), "13");
    first.commit();
    EXPECT_EQ(foundIds("правка"), "11,13");

    EXPECT_EQ(index.fullLoads(), 1);
    EXPECT_GE(index.documentsReread(), 7);
}

// The search looks only at documents holding the pattern's trigrams: it
// gives the database's own UPPER .. LIKE answer for wildcards, runs too
// short for a trigram, Kazakh letters and digits, after documents were
// renamed, retyped, moved, deleted and added, and after so many changed that
// the trigrams were made again from the copy.
TEST_F(DataModule, SearchByTrigramsGivesTheDatabasesAnswer) {
    exec(c(), "UPDATE REF_DOC SET DOC_TEXT = 'Жалға беруші: Үшарал' WHERE ID = 1001");
    auto make = [&](int from, int to) {
        exec(c(),
             "EXECUTE BLOCK (A INTEGER = :A, B INTEGER = :B) AS DECLARE I INTEGER; BEGIN I = A; "
             "WHILE (I <= B) DO BEGIN "
             "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (:I, IIF(MOD(:I, 9) = 0, 1001, 1000), "
             "DECODE(MOD(:I, 6), 0, 'Договор № ', 1, 'шарт № ', 2, 'Әлия ', 3, 'ғабит-', 4, 'Іле ', 'Һ') || :I); "
             "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:I); "
             "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = DECODE(MOD(:I, 7), 0, 'Қайрат Шыңғыс', 1, 'өмір ұлан', "
             "2, 'Үміт', 3, NULL, 4, 'Иванов И.И. 100%', 5, 'Ақтөбе', 'x') WHERE ID_DOC = :I AND ID_FIELD_REF = 1000; "
             "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = DECODE(MOD(:I, 5), 0, 'г. Алматы', 1, 'өскемен қаласы', "
             "2, 'Қызылорда', 3, 'Шымкент ' || :I, 'Тараз') WHERE ID_DOC = :I AND ID_FIELD_REF = 1001; "
             "I = I + 1; END END",
             {{"A", std::int64_t{from}}, {"B", std::int64_t{to}}});
    };
    make(1, 2200);
    const std::string reference =
        "SELECT LIST(ID, ',') FROM (SELECT ID FROM VIEW_DOC WHERE UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or "
        "UPPER(DOC_TEXT) LIKE UPPER('%'||:DNAME||'%') or EXISTS (SELECT 1 FROM TBL_DOC_FIELD V WHERE V.ID_DOC = "
        "VIEW_DOC.ID AND UPPER(V.FIELD_VALUE) LIKE UPPER('%'||:DNAME||'%')) ORDER BY ID)";
    auto compare = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* text :
             {"алматы",    "ҚЫЗЫЛОРДА", "өск%ала", "ақ_өбе",       "ш_мк%т 1",    "№ 1%5", "№ 12_",  "шыңғыс",
              "өмір ұлан", "ӘЛИЯ 21",   "ғабит-",  "іле 1",        "һ22",         "үміт",  "үшарал", "ұлытау",
              "ақсу",      "100%",      "0%",      "нет такого",   "1",           "әл",    "г.",     "и.и",
              "%ыз%",      "а_а",       "_",       "Шымкент 2000", "арендодатель"}) {
            Value v = scalar(c(), reference, {{"DNAME", std::string(text)}});
            EXPECT_EQ(foundIds(text), db::isNull(v) ? std::string() : std::get<std::string>(v)) << text;
        }
    };
    compare("as made");
    const SearchIndex& index = dm_->searchIndex();
    EXPECT_EQ(index.postingBuilds(), 1);

    exec(c(), "UPDATE TBL_DOC SET DOC_NAME = 'Ұлытау ' || ID WHERE ID BETWEEN 100 AND 149");
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'ақсу' WHERE ID_DOC BETWEEN 200 AND 260 AND ID_FIELD_REF = 1001");
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = NULL WHERE ID_DOC BETWEEN 261 AND 280");
    exec(c(), "DELETE FROM TBL_DOC WHERE ID BETWEEN 300 AND 320");
    exec(c(), "UPDATE TBL_DOC SET ID_DOC = 1001 WHERE ID BETWEEN 400 AND 410");
    exec(c(), "UPDATE TBL_DOC SET ID_DOC = NULL WHERE ID BETWEEN 411 AND 415");
    make(5000, 5010);
    compare("after changes");
    EXPECT_EQ(index.postingBuilds(), 1);

    // Two rounds each within what is read again one by one, past what the
    // trigrams stay valid for together.
    exec(c(), "UPDATE TBL_DOC SET DOC_NAME = 'Ұлытау ' || ID WHERE ID BETWEEN 1 AND 1200");
    compare("after many changes");
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Ақсу ' || ID_DOC WHERE ID_DOC > 1200 AND ID_FIELD_REF = 1000");
    compare("after the trigrams were made again");
    EXPECT_EQ(index.postingBuilds(), 2);
    EXPECT_EQ(index.fullLoads(), 1);
}

// The copy read ahead on an attachment of its own serves the first search as
// the copy read by it would, changes made meanwhile included; a data module
// let go while it reads leaves no attachment behind.
TEST_F(DataModule, SearchCopyReadAheadServesTheFirstSearch) {
    for (int i = 1; i <= 300; ++i)
        addDoc(i, i % 3 ? 1000 : 1001, (std::string(i % 2 ? "Договор № " : "Шарт № ") + std::to_string(i)).c_str());
    exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = 'Өскемен ' || ID_DOC WHERE ID_FIELD_REF = 1001");
    dm_->preloadSearch();
    exec(c(), "UPDATE TBL_DOC SET DOC_NAME = 'Ұлытау ' || ID WHERE ID BETWEEN 10 AND 19");
    exec(c(), "DELETE FROM TBL_DOC WHERE ID BETWEEN 20 AND 29");
    const std::string reference =
        "SELECT LIST(ID, ',') FROM (SELECT ID FROM VIEW_DOC WHERE UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') or "
        "UPPER(DOC_TEXT) LIKE UPPER('%'||:DNAME||'%') or EXISTS (SELECT 1 FROM TBL_DOC_FIELD V WHERE V.ID_DOC = "
        "VIEW_DOC.ID AND UPPER(V.FIELD_VALUE) LIKE UPPER('%'||:DNAME||'%')) ORDER BY ID)";
    for (const char* text : {"ұлытау", "№ 2", "өскемен 25", "шарт", "арендодатель"}) {
        Value v = scalar(c(), reference, {{"DNAME", std::string(text)}});
        EXPECT_EQ(foundIds(text), db::isNull(v) ? std::string() : std::get<std::string>(v)) << text;
    }
    EXPECT_EQ(dm_->searchIndex().fullLoads(), 1) << "the copy read ahead is the one used";

    const char* attachments = "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0";
    const Value before = scalar(c(), attachments);
    {
        vx::db::Transaction read(c(), vx::db::tpbRead()), write(c(), vx::db::tpbWrite());
        vx::data::TDM other(c(), read, write);
        other.preloadSearch();
    }
    EXPECT_EQ(scalar(c(), attachments), before);
}

// A list narrowed by a template, a date or a search gives its first rows, its
// last ones and all between in the list's own order (catalogue, newest first),
// whether it walks an index of that order or sorts the few rows it found.
// Template keys of different lengths keep to their own documents; the filter
// window gives the template's key as text.
TEST_F(DataModule, NarrowedListsKeepTheListOrderFromTheTopAndTheEnd) {
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (10, 'Аренда')");
    exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (100, 1000, 'Справка', 1)");
    exec(c(),
         "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 300) DO BEGIN "
         "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER, DATE_CREATE) VALUES (:I, "
         "DECODE(MOD(:I, 3), 0, 100, 1, 1000, 1001), IIF(MOD(:I, 5) = 0, 'Справка ', 'Пакет ') || :I, "
         "IIF(MOD(:I, 7) = 0, NULL, IIF(MOD(:I, 2) = 0, 10, 0)), "
         "DATEADD(MOD(:I, 11) DAY TO TIMESTAMP '2026-01-01 09:00:00')); I = I + 1; END END");
    struct Narrowing {
        const char* condition;
        const char* param;
        Value value;
    };
    struct Case {
        std::vector<Narrowing> by;
        const char* where;  // the same rows in the database's own words
    } cases[] = {
        {{{"templates", "TEMPLATE", std::int64_t{100}}}, "ID_DOC = 100"},
        {{{"templates", "TEMPLATE", std::string("1000")}}, "ID_DOC = 1000"},
        {{{"dt", "DAT", db::Timestamp{{2026, 1, 7}, {0, 0, 0, 0}}}}, "DATE_CREATE >= TIMESTAMP '2026-01-07 00:00:00'"},
        {{{"findname", "DNAME", std::string("пакет")}},
         "UPPER(DOC_NAME) LIKE '%ПАКЕТ%'"},  // many: not listed one by one
        {{{"findname", "DNAME", std::string("справка 1")}}, "UPPER(DOC_NAME) LIKE '%СПРАВКА 1%'"},
        {{{"templates", "TEMPLATE", std::int64_t{1001}}, {"findname", "DNAME", std::string("пакет")}},
         "ID_DOC = 1001 AND UPPER(DOC_NAME) LIKE '%ПАКЕТ%'"},
    };
    Dataset& d = *dm_->RST_DOC;
    auto ids = [&] {
        std::vector<std::int64_t> v;
        for (int r = 0; r < d.rowCount(); ++r) v.push_back(std::get<std::int64_t>(d.value(r, d.fieldIndex("ID"))));
        return v;
    };
    const int packet = 9;
    d.fetchPacket = packet;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        std::vector<std::int64_t> expected;
        {
            db::Transaction t(c(), db::tpbRead());
            db::Statement q(t, std::string("SELECT ID FROM VIEW_DOC WHERE ") + k.where +
                                   " ORDER BY ID_FOLDER, DATE_CREATE DESC, ID DESC");
            q.execute();
            while (q.fetch()) expected.push_back(q.getInt("ID"));
        }
        ASSERT_GT(expected.size(), 2u * packet);
        dm_->DisableAllCondition(&d);
        for (size_t i = 0; i < k.by.size(); ++i)
            dm_->RunCondition(&d, i + 1 == k.by.size(), k.by[i].value, k.by[i].condition, k.by[i].param);
        ASSERT_TRUE(d.active());
        EXPECT_EQ(ids(), std::vector<std::int64_t>(expected.begin(), expected.begin() + packet)) << "the first packet";
        ASSERT_TRUE(d.last());
        EXPECT_EQ(d.asInt("ID"), expected.back());
        d.fetchBefore(packet);
        d.fetchAllRows();
        EXPECT_EQ(ids(), expected);
        EXPECT_EQ(d.asInt("ID"), expected.back());
    }
    d.fetchPacket = 100;
}

// A database made before the list's indexes lists the same rows without them,
// and gets them on the next attach.
TEST_F(DataModule, ADatabaseWithoutTheListIndexesGetsThemOnAttach) {
    exec(c(), "INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (10, 'Аренда')");
    for (int i = 1; i <= 40; ++i) addDoc(i, i % 2 ? 1000 : 1001, ("Д" + std::to_string(i)).c_str(), i % 3 ? 0 : 10);
    exec(c(), "DROP INDEX IX_TBL_DOC_TEMPLATE_LIST");
    exec(c(), "DROP INDEX IX_TBL_DOC_LIST_END");
    Dataset& d = *dm_->RST_DOC;
    auto templateList = [&] {
        dm_->DisableAllCondition(&d);
        dm_->RunCondition(&d, true, std::int64_t{1001}, "templates", "TEMPLATE");
        d.fetchAllRows();
        std::vector<std::string> v = column(d, "DOC_NAME");
        d.close();
        return v;
    };
    auto reattach = [&](bool throughOpenOrCreate) {
        d.close();
        trRead_->commit();
        if (trWrite_->active()) trWrite_->commit();
        const db::ConnectParams p = c().params();
        c().detach();
        if (throughOpenOrCreate) db::openOrCreate(c(), p);
        else c().attach(p);
        trRead_->start();
    };
    const std::vector<std::string> withIndexes = templateList();
    ASSERT_EQ(withIndexes.size(), 20u);
    reattach(false);
    EXPECT_EQ(templateList(), withIndexes);

    reattach(true);
    auto present = [&](const char* name) {
        return scalar(c(), "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = :N", {{"N", std::string(name)}}) ==
               Value{std::int64_t{1}};
    };
    EXPECT_TRUE(present("IX_TBL_DOC_TEMPLATE_LIST"));
    EXPECT_TRUE(present("IX_TBL_DOC_LIST_END"));
    EXPECT_EQ(templateList(), withIndexes);
    EXPECT_TRUE(db::addMissingIndexes(c()).empty()) << "made twice";
}

// Many documents found - more than the statement lists one by one, over a
// span of keys wider than one bitmap parameter covers - give the same rows as
// the database's own LIKE over the names.
TEST_F(DataModule, SearchFindingThousandsGivesTheSameRows) {
    exec(
        c(),
        "EXECUTE BLOCK AS DECLARE K INTEGER = 0; BEGIN WHILE (K < 3500) DO BEGIN "
        "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME) VALUES (1000 + :K * 61, 1000, 'Пакет ' || :K); K = K + 1; END END");
    const std::string reference =
        "SELECT LIST(ID, ',') FROM (SELECT ID FROM VIEW_DOC WHERE UPPER(DOC_NAME) LIKE UPPER('%'||:DNAME||'%') ORDER BY ID)";
    Dataset& d = *dm_->RST_DOC;
    for (const char* text : {"пакет", "пакет 1", "ПАКЕТ 34__", "нет такого"}) {
        dm_->DisableAllCondition(&d);
        dm_->RunCondition(&d, true, std::string(text), "findname", "DNAME");
        d.sort("ID", true);
        std::string got;
        for (int r = 0; r < d.rowCount(); ++r) got += (got.empty() ? "" : ",") + d.text(r, d.fieldIndex("ID"));
        Value expected = scalar(c(), reference, {{"DNAME", std::string(text)}});
        EXPECT_EQ(got, db::isNull(expected) ? "" : std::get<std::string>(expected)) << text;
    }
}
