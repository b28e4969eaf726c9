// The search box of both lists and the filter of the documents list, on a real database.
#include <QLineEdit>
#include <QSettings>

#include "dataui/datasettablemodel.h"

#include "documents/docactions.h"
#include "documents/frmfilterdoc.h"
#include "documents/frmfinddoc.h"
#include "documents/searchbox.h"
#include "docfixture.h"

using namespace vx;
using namespace vx::docs;
using vxtest::exec;
using vxtest::scalar;

namespace {

class Search : public vxtest::DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        exec(c(), "UPDATE REF_DOC SET DOC_TEXT = 'Текст шаблона'");
        exec(c(), "UPDATE REF_DOC SET DOC_TEXT = 'Жыл сайынғы демалыс, квартал' WHERE DOC_NAME = :N",
             {{"N", std::string("Заявление на ежегодный отпуск (КАЗ)")}});
        storeDocument("Доверенность (РУС)", "Договор с ТОО", {});
        storeDocument("Доверенность (РУС)", "Әкімге хат", {});
        storeDocument("Доверенность (РУС)", "Акт 1", {});
        storeDocument("Доверенность (РУС)", "Акт 22", {{"CITY", "Өскемен"}, {"AGENT", "Петров Пётр"}});
        storeDocument("Заявление на ежегодный отпуск (КАЗ)", "Письмо", {});
        reopenDocuments();
        box = new QLineEdit;
        search = new TSearchBox(box, dm(), *dm().RST_DOC, [this] { ++afterCalls; });
    }
    void TearDown() override {
        delete box;
        DocTest::TearDown();
    }
    void find(const QString& text) {
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    using Names = std::vector<std::string>;
    QLineEdit* box = nullptr;
    TSearchBox* search = nullptr;
    int afterCalls = 0;
};

TEST_F(Search, NameOrTemplateTextWithoutRegardToCaseAndWildcards) {
    const Names all = listedNames();
    struct Case {
        const char* text;
        Names found;
    } cases[] = {
        {"дог", {"Договор с ТОО"}},
        {"ә", {"Әкімге хат"}},
        {"Акт _", {"Акт 1", "Акт 22"}},
        {"Акт __", {"Акт 22"}},
        {"кім%хат", {"Әкімге хат"}},
        // Only its template's text holds it.
        {"КВАРТАЛ", {"Письмо"}},
        // Only a value typed into it holds it.
        {"өскемен", {"Акт 22"}},
        {"пётр", {"Акт 22"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        find(QString::fromUtf8(k.text));
        EXPECT_EQ(listedNames(), k.found);
    }
    EXPECT_EQ(afterCalls, 8);
    // Esc: the hint shows (the box is empty) and the whole list is back.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(box->placeholderText(), TSearchBox::hintText());
    EXPECT_EQ(listedNames(), all);
    // "Поиск" with only the hint showing searches nothing extra.
    search->RunSearch();
    EXPECT_EQ(listedNames(), all);
    EXPECT_FALSE(dm().RST_DOC->condition("findname")->enabled);
}

TEST_F(Search, SearchNarrowsTheLanguageTabAndSurvivesInTheTemplateWindow) {
    dm().RunCondition(dm().RST_DOC.get(), true, {}, "kaz", "");
    find(QStringLiteral("о"));
    EXPECT_EQ(listedNames(), Names{"Письмо"});

    {
        TFrmFindDoc w(nullptr, dm());
        typeText(w.edtFind, QStringLiteral("довер"));
        QTest::keyClick(w.edtFind, Qt::Key_Return);
        EXPECT_EQ(w.model()->rowCount(), 2);
    }
    // The search of the template list is still in force, and the box says so.
    TFrmFindDoc again(nullptr, dm());
    EXPECT_EQ(again.model()->rowCount(), 2);
    EXPECT_EQ(again.edtFind->text(), QStringLiteral("довер"));
    again.show();
    again.activateWindow();
    again.edtFind->setFocus();
    QTest::keyClick(again.edtFind, Qt::Key_Escape);
    // Esc in the box empties it and shows every template; the window stays.
    EXPECT_TRUE(again.isVisible());
    EXPECT_TRUE(again.edtFind->text().isEmpty());
    EXPECT_GT(again.model()->rowCount(), 2);
}

class Filter : public vxtest::DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "vornex", "doc").remove("uFilterDoc");
        storeDocument("Доверенность (РУС)", "Старая", {}, "2026-02-28 23:59:59");
        storeDocument("Доверенность (РУС)", "Полночь", {}, "2026-03-01 00:00:00");
        storeDocument("Доверенность (КАЗ)", "Казахская", {}, "2026-03-02 09:00:00");
        storeDocument("Заявление на ежегодный отпуск (КАЗ)", "Отпуск", {}, "2026-03-03 09:00:00");
        reopenDocuments();
    }
    // The filter as the main window's action opens it; `act` must close it.
    void useFilter(std::function<void(TFrmFilterDoc*)> act) {
        bool ran = false;
        onModalOf<TFrmFilterDoc>([&ran, act](TFrmFilterDoc* f) {
            ran = true;
            act(f);
        });
        actFilterExecute(nullptr, dm());
        EXPECT_TRUE(ran);
    }
    using Names = std::vector<std::string>;
};

TEST_F(Filter, TemplateTypeAndDateFromMidnightAndRemoval) {
    useFilter([](TFrmFilterDoc* f) {
        // No template chosen yet: the key 0 matches nothing.
        f->ChkTemplate->setChecked(true);
        f->actApply->trigger();
        EXPECT_EQ(f->result(), QDialog::Accepted);
    });
    EXPECT_EQ(listedNames(), Names{});
    useFilter([](TFrmFilterDoc* f) {
        pickInTree(QStringLiteral("Доверенность (РУС)"));
        f->BtnTemplateClick();
        EXPECT_EQ(f->EdtTemplate->text(), QStringLiteral("Доверенность (РУС)"));
        f->actApply->trigger();
    });
    EXPECT_EQ(listedNames(), (Names{"Полночь", "Старая"}));
    useFilter([](TFrmFilterDoc* f) {
        EXPECT_TRUE(f->ChkTemplate->isChecked());  // the last settings
        f->ChkTemplate->setChecked(false);
        pickInTree(QStringLiteral("Доверенности"));
        f->BtnTypeClick();
        EXPECT_EQ(f->EdtType->text(), QStringLiteral("Доверенности"));
        f->ChkType->setChecked(true);
        f->ChkDate->setChecked(true);
        f->EdtDate->setDate(QDate(2026, 3, 1));
        f->actApply->trigger();
    });
    EXPECT_EQ(listedNames(), (Names{"Казахская", "Полночь"}));

    // A search narrows the filter; "Снять фильтр" removes both.
    QLineEdit box;
    TSearchBox search(&box, dm(), *dm().RST_DOC);
    box.setText(QStringLiteral("полн"));
    search.RunSearch();
    EXPECT_EQ(listedNames(), Names{"Полночь"});
    actDelFilterExecute(nullptr, dm());
    EXPECT_EQ(listedNames().size(), 4u);
    for (const auto& cond : dm().RST_DOC->conditions) EXPECT_FALSE(cond.enabled) << cond.name;

    // Closing without "Применить" changes nothing in the list; a blank date matches nothing.
    useFilter([](TFrmFilterDoc* f) {
        f->EdtDate->setDate(f->EdtDate->minimumDate());
        f->close();
    });
    EXPECT_EQ(listedNames().size(), 4u);
    useFilter([](TFrmFilterDoc* f) {
        EXPECT_TRUE(f->dateEmpty());
        f->ChkType->setChecked(false);
        f->actApply->trigger();
    });
    EXPECT_EQ(listedNames(), Names{});
}

TEST_F(Filter, SettingsSurviveARestartAndAreNotApplied) {
    EXPECT_EQ(DocFilter::load(), DocFilter{});  // nothing kept yet
    useFilter([](TFrmFilterDoc* f) {
        pickInTree(QStringLiteral("Доверенность (КАЗ)"));
        f->BtnTemplateClick();
        f->ChkTemplate->setChecked(true);
        f->ChkDate->setChecked(true);
        f->EdtDate->setDate(QDate(2026, 3, 2));
        QTest::keyClick(f, Qt::Key_Escape);
    });
    // A new settings store, as after a restart of the application.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "vornex", "doc");
    s.beginGroup("uFilterDoc");
    EXPECT_EQ(s.value("EdtTemplate.Text").toString(), QStringLiteral("Доверенность (КАЗ)"));
    s.endGroup();
    const DocFilter kept = DocFilter::load();
    EXPECT_TRUE(kept.byTemplate && kept.byDate && !kept.byType);
    EXPECT_GT(kept.templateKey, 0);
    EXPECT_EQ(kept.date, QDate(2026, 3, 2));
    EXPECT_EQ(listedNames().size(), 4u);
    useFilter([](TFrmFilterDoc* f) {
        EXPECT_TRUE(f->ChkTemplate->isChecked());
        EXPECT_FALSE(f->ChkType->isChecked());
        EXPECT_TRUE(f->ChkDate->isChecked());
        EXPECT_EQ(f->EdtDate->date(), QDate(2026, 3, 2));
        EXPECT_EQ(f->EdtTemplate->text(), QStringLiteral("Доверенность (КАЗ)"));
        f->actApply->trigger();
    });
    EXPECT_EQ(listedNames(), Names{"Казахская"});
    // A blank date is kept as none.
    useFilter([](TFrmFilterDoc* f) {
        f->EdtDate->setDate(f->EdtDate->minimumDate());
        f->close();
    });
    EXPECT_FALSE(DocFilter::load().date.isValid());
    EXPECT_TRUE(DocFilter::load().byTemplate);
}

}  // namespace
