// What the document and template windows ask of the data module, without a window.
#include <gtest/gtest.h>

#include "data/dm/documents.h"
#include "data/dm/templates.h"
#include "dbtest.h"

using namespace vx;
using namespace vx::data;
using db::Value;
using vxtest::exec;
using vxtest::scalar;

namespace {

Value i64(std::int64_t v) { return Value{v}; }

// Two types; a Russian template with its Kazakh companion in the first, a
// Kazakh one of the same name in the second; FIO in both languages' templates.
class DataModuleDocuments : public vxtest::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (1000, 'Договоры')");
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (2000, 'Письма')");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (1000, 1000, 'Договор (РУС)', 1)");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (1001, 1000, 'Договор (КАЗ)', 2)");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (2001, 2000, 'Хат (КАЗ)', 2)");
        exec(c(), "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_LANG) VALUES (2002, 1000, 'Хат (РУС)', 1)");
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, \"SORT\", FIELD_LANG) VALUES (1000, 'FIO', 1, 1)");
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, \"SORT\", FIELD_LANG) VALUES (1001, 'CITY', 2, 0)");
        exec(c(), "INSERT INTO REF_FIELD (ID, FIELD_NAME, \"SORT\", FIELD_LANG) VALUES (1002, 'FIO', 3, 2)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1000, 1000, 1000)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1001, 1000, 1001)");
        exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1002, 1001, 1002)");
    }
    // Keys far above what GEN_TBL_DOC hands out meanwhile.
    void addDoc(std::int64_t id, std::int64_t tpl, std::int64_t folder = 0) {
        exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (:ID, :T, 'Д', :F)",
             {{"ID", id}, {"T", tpl}, {"F", folder}});
    }
    void setValue(std::int64_t doc, std::int64_t field, const Value& v) {
        exec(c(), "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = :V WHERE ID_DOC = :D AND ID_FIELD_REF = :F",
             {{"V", v}, {"D", doc}, {"F", field}});
    }
    Value count(const std::string& where) { return scalar(c(), "SELECT COUNT(*) FROM TBL_DOC_FIELD WHERE " + where); }
};

}  // namespace

TEST(DataModuleCompanion, NameByThePairRule) {
    struct Case {
        const char* name;
        const char* companion;
    } cases[] = {
        {"Доверенность (РУС)", "Доверенность (КАЗ)"},
        {"Акт (КАЗ)", "Акт (РУС)"},
        {"(КАЗ)", "(РУС)"},
        {"Акт12", "(КАЗ)"},          // five characters: nothing is left
        {"Акт1", "(КАЗ)"},           // fewer
        {"Договор_1", "Дого(КАЗ)"},  // characters, not bytes, are cut
        {"Report-2024", "Report(КАЗ)"},
    };
    for (const auto& c : cases) EXPECT_EQ(companionName(c.name), c.companion) << c.name;
}

TEST_F(DataModuleDocuments, FieldRowsFollowTheTemplateAndKeepTheirValues) {
    addDoc(9001, 1000);
    createFieldRows(*dm_, 9001);
    EXPECT_EQ(count("ID_DOC = 9001"), i64(2));
    setValue(9001, 1000, std::string("Иванов"));
    // The template loses CITY and gains the Kazakh FIO: the rows follow it,
    // the value typed for a field it keeps stays.
    exec(c(), "DELETE FROM REF_DOC_FIELD WHERE ID = 1001");
    exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1003, 1000, 1002)");
    createFieldRows(*dm_, 9001);
    EXPECT_EQ(count("ID_DOC = 9001"), i64(2));
    EXPECT_EQ(count("ID_DOC = 9001 AND ID_FIELD_REF = 1001"), i64(0));
    EXPECT_EQ(scalar(c(), "SELECT FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID_DOC = 9001 AND ID_FIELD_REF = 1000"),
              Value{std::string("Иванов")});
    EXPECT_FALSE(trWrite_->active());  // committed
}

TEST_F(DataModuleDocuments, CompanionIsFoundInTheSameTypeAndStoredWithTheValues) {
    addDoc(9001, 1000);
    createFieldRows(*dm_, 9001);
    setValue(9001, 1000, std::string("Иванов"));
    const auto found = findCompanion(*dm_, 9001);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Договор (КАЗ)");
    EXPECT_EQ(found->templateId, 1001);
    createCompanion(*dm_, *found, 9001);
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM TBL_DOC WHERE ID_DOC = 1001 AND DOC_NAME = 'Договор (КАЗ)'"), i64(1));
    // The value of the field of the same name crosses over.
    EXPECT_EQ(scalar(c(),
                     "SELECT V.FIELD_VALUE FROM TBL_DOC_FIELD V JOIN TBL_DOC D ON D.ID = V.ID_DOC "
                     "WHERE D.ID_DOC = 1001"),
              Value{std::string("Иванов")});

    // The other way round, the Russian one.
    addDoc(9002, 1001);
    EXPECT_EQ(findCompanion(*dm_, 9002)->templateId, 1000);
    // "Хат (РУС)" of type 1000 has its "Хат (КАЗ)" only in another type.
    addDoc(9003, 2002);
    EXPECT_FALSE(findCompanion(*dm_, 9003));
    EXPECT_FALSE(findCompanion(*dm_, 999999));  // no such document
}

TEST_F(DataModuleDocuments, DefaultFolderNameIsReadAsStoredNow) {
    EXPECT_EQ(defaultFolderName(*dm_), std::optional<std::string>("Документы без каталога"));
    exec(c(), "UPDATE REF_FOLDER_DOC SET FOLDER_NAME = 'Входящие' WHERE ID = 0");
    EXPECT_EQ(defaultFolderName(*dm_), std::optional<std::string>("Входящие"));
}

TEST_F(DataModuleDocuments, EarlierValuesOfEveryFieldOfTheNameNewestFirst) {
    // FIO of both languages; the document being typed, blanks and repeats do not count.
    addDoc(9001, 1000);
    addDoc(9002, 1001);
    addDoc(9003, 1000);
    addDoc(9004, 1000);
    for (std::int64_t d : {9001, 9002, 9003, 9004}) createFieldRows(*dm_, d);
    setValue(9001, 1000, std::string("Иванов"));
    setValue(9002, 1002, std::string("Сидоров"));
    setValue(9003, 1000, std::string("  "));
    setValue(9004, 1000, std::string("Иванов"));
    exec(c(), "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (9005, 1000, 'Мой', 0)");
    createFieldRows(*dm_, 9005);
    setValue(9005, 1000, std::string("Петров"));
    EXPECT_EQ(earlierValues(*dm_, 1000, 9005), (std::vector<std::string>{"Иванов", "Сидоров"}));
    EXPECT_EQ(earlierValues(*dm_, 1002, 9004), (std::vector<std::string>{"Петров", "Сидоров", "Иванов"}));
    EXPECT_EQ(earlierValues(*dm_, 1000, 0, 1), (std::vector<std::string>{"Петров"}));
    EXPECT_TRUE(earlierValues(*dm_, 1001, 0).empty());
}

TEST_F(DataModuleDocuments, TemplatesStoredOneAfterAnotherARefusedOneLeavesTheOthers) {
    const Value before = scalar(c(), "SELECT COUNT(*) FROM REF_DOC");
    {
        TemplateInserter ins(*trWrite_);
        ins.insert(i64(1000), "Акт", std::string("PK\x03\x04", 4), 1, "текст акта");
        EXPECT_THROW(ins.insert(i64(777), "Без типа", "x", 1, ""), vx::Error);  // no such type
        ins.insert(i64(2000), "", "y", 2, "");
        trWrite_->commit();
    }
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT COUNT(*) FROM REF_DOC")), std::get<std::int64_t>(before) + 2);
    EXPECT_EQ(scalar(c(), "SELECT DOC_TEXT FROM REF_DOC WHERE DOC_NAME = 'Акт' AND DOC_LANG = 1 AND R_NAME = 0"),
              Value{std::string("текст акта")});
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM REF_DOC WHERE DOC_NAME IS NULL AND ID_DOC_TYPE = 2000"), i64(1));
}

TEST_F(DataModuleDocuments, DetectedFieldsAreLinkedOnceWithTheirExample) {
    exec(c(), "UPDATE REF_FIELD SET FIELD_TEXT_PRIMER = 'Алматы' WHERE ID = 1001");
    exec(c(), "DELETE FROM REF_DOC_FIELD WHERE ID = 1001");
    {
        db::WriteGuard g(*trWrite_);
        TemplateFieldLinker link(*trWrite_, i64(1000), i64(1));
        EXPECT_FALSE(link.link("FIO", "Иванов"));  // linked already
        EXPECT_TRUE(link.link("CITY", "Астана"));  // the dictionary's own, its example kept
        EXPECT_TRUE(link.link("SUMMA", "100"));    // new to the dictionary
        EXPECT_FALSE(link.link("SUMMA", "200"));   // seen by the look-up in the same transaction
        EXPECT_TRUE(link.link("D_DATE", ""));
        g.commit();
    }
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM REF_DOC_FIELD WHERE ID_DOC = 1000"), i64(4));
    EXPECT_EQ(scalar(c(), "SELECT FIELD_TEXT_PRIMER FROM REF_FIELD WHERE ID = 1001"), Value{std::string("Алматы")});
    EXPECT_EQ(scalar(c(), "SELECT FIELD_TEXT_PRIMER FROM REF_FIELD WHERE FIELD_NAME = 'SUMMA'"),
              Value{std::string("100")});
    EXPECT_EQ(scalar(c(), "SELECT FIELD_TEXT_PRIMER FROM REF_FIELD WHERE FIELD_NAME = 'D_DATE'"), Value{});
    // The Kazakh FIO is not the Russian template's field.
    EXPECT_EQ(scalar(c(), "SELECT COUNT(*) FROM REF_DOC_FIELD WHERE ID_DOC = 1000 AND ID_FIELD = 1002"), i64(0));
}
