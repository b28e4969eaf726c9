// Data-aware controls bound to fields of the real datasets.
#include <QCalendarWidget>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "dataui/dbcontrols.h"
#include "dataui/qtvalue.h"
#include "dataui/report.h"
#include "fixture.h"

using namespace vx;
using namespace vx::data;
using namespace vx::dataui;
using db::Value;
using vxtest::exec;
using vxtest::scalar;

namespace {

// Key presses carrying the text, as a keyboard sends Cyrillic letters.
void typeText(QWidget* w, const QString& text) {
    // Each character goes as a key event with no key code and the character as its text, so the
    // widget handles it as typed input.
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Two fields, one document type with HTML in its template's DESC, two folders, and two documents
// in different folders with different creation times.
class Controls : public vxtest::DataUi {
protected:
    void SetUp() override {
        DataUi::SetUp();
        exec(
            c(),
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\", FIELD_LANG) VALUES (1, 'FIO', 'ФИО', 1, 1)");
        exec(
            c(),
            "INSERT INTO REF_FIELD (ID, FIELD_NAME, FIELD_NAME_TEXT, \"SORT\", FIELD_LANG) VALUES (2, 'CITY', 'Город', 2, 0)");
        exec(c(), "INSERT INTO REF_DOC_TYPE (ID, DOC_TYPE) VALUES (900, 'Договоры')");
        exec(
            c(),
            "INSERT INTO REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, \"DESC\") VALUES (900, 900, 'Договор', '<b>Жирный</b> текст')");
        addFolder(10, "Аренда");
        addFolder(20, "Кадры");
        addDoc(1, 900, "Первый", 10, "2026-01-05 07:04:09");
        addDoc(2, 900, "Второй", 20, "2025-12-31 23:59:00");
    }
};

}  // namespace

// The edit is bound while the dataset is closed, so the closed state is checked before any row
// exists.
TEST_F(Controls, TypingPutsTheRowIntoEditAndPostStoresIt) {
    Dataset& ds = *dm().RST_REF_FIELD;
    DbLineEdit edit;
    edit.bind(&ds, "FIELD_NAME_TEXT");
    EXPECT_TRUE(edit.isReadOnly());  // closed: empty and read-only
    EXPECT_EQ(edit.text(), "");
    ds.open();
    EXPECT_EQ(edit.text(), "ФИО");
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(edit.maxLength(), 255);

    // The typed words are appended to the shown text, and the first key puts the dataset into
    // Edit.
    typeText(&edit, " полностью");
    EXPECT_EQ(ds.state(), DataState::Edit);
    EXPECT_EQ(std::get<std::string>(ds.value("FIELD_NAME_TEXT")), "ФИО полностью");
    EXPECT_EQ(edit.text(), "ФИО полностью");
    ds.post();
    EXPECT_EQ(std::get<std::string>(scalar(c(), "SELECT FIELD_NAME_TEXT FROM REF_FIELD WHERE ID = 1")),
              "ФИО полностью");

    // It follows the dataset: scrolling, a change made elsewhere, cancel, close.
    ds.next();
    // The second row is CITY's, whose caption is Город.
    EXPECT_EQ(edit.text(), "Город");
    // A value set on the dataset directly shows in the box, and cancel brings back the stored one.
    ds.setValue("FIELD_NAME_TEXT", std::string("Населённый пункт"));
    EXPECT_EQ(edit.text(), "Населённый пункт");
    ds.cancel();
    EXPECT_EQ(edit.text(), "Город");
    // Clearing the box stores NULL, as every empty string field does.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Delete);
    ds.post();
    EXPECT_TRUE(db::isNull(scalar(c(), "SELECT FIELD_NAME_TEXT FROM REF_FIELD WHERE ID = 2")));
    // Closing empties the box and makes it read-only again.
    ds.close();
    EXPECT_EQ(edit.text(), "");
    EXPECT_TRUE(edit.isReadOnly());

    // A read-only flag set on the control holds even when the dataset reopens and could be edited.
    edit.setFieldReadOnly(true);
    ds.open();
    EXPECT_EQ(edit.text(), "ФИО полностью");
    EXPECT_TRUE(edit.isReadOnly());
}

// Both date controls are bound to DATE_CREATE of document 1. The date-time one shows hours and
// minutes, the date one only the day.
TEST_F(Controls, DateControlsShowAndWriteTheValue) {
    Dataset& ds = *dm().RST_DOC;
    ds.open();
    ASSERT_TRUE(ds.locate("ID", std::int64_t{1}));
    DbDateTimeEdit dt;
    dt.bind(&ds, "DATE_CREATE");
    DbDateEdit d;
    d.bind(&ds, "DATE_CREATE");
    EXPECT_EQ(dt.text(), "05.01.2026 07:04");
    EXPECT_EQ(d.text(), "05.01.2026");

    // A new date keeps the time of day of a date-time field.
    d.setDate(QDate(2026, 2, 1));
    // Setting the date through one control edits the dataset, and the other control shows the
    // change at once.
    EXPECT_EQ(ds.state(), DataState::Edit);
    EXPECT_EQ(dt.text(), "01.02.2026 07:04");
    ds.post();
    // Only the date part is compared here; the kept time of day is shown by the text check above.
    EXPECT_EQ(std::get<db::Timestamp>(scalar(c(), "SELECT DATE_CREATE FROM TBL_DOC WHERE ID = 1")).date,
              (db::Date{2026, 2, 1}));
    ASSERT_TRUE(ds.locate("ID", std::int64_t{2}));
    EXPECT_EQ(dt.text(), "31.12.2025 23:59");
    ds.close();
    // Trimmed, so a blank shown as whitespace also passes.
    EXPECT_TRUE(dt.text().trimmed().isEmpty());
    EXPECT_TRUE(dt.isReadOnly());
}

// Each typed form is followed by Enter. Dotted, undotted, one-digit day and month, and a two-digit
// year all give a date. An impossible day or a word leaves the box blank.
TEST(DateBox, TypedDatesAreTakenAndABlankBoxOpensItsCalendarAtTodayInTheLanguageOfTheMoment) {
    struct Case {
        const char* typed;
        QDate taken;  // invalid: the box stays blank
    } cases[] = {
        {"13.12.2026", QDate(2026, 12, 13)},
        {"13122026", QDate(2026, 12, 13)},
        {"1.2.2027", QDate(2027, 2, 1)},
        {"13.12.26", QDate(2026, 12, 13)},
        {"31.02.2026", QDate()},  // no such day
        {"завтра", QDate()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // A new box for each case, so nothing typed before carries over.
        BlankableDateEdit d;
        d.show();
        d.setFocus();
        typeText(&d, QString::fromUtf8(k.typed));
        QTest::keyClick(&d, Qt::Key_Return);
        if (k.taken.isValid()) {
            EXPECT_EQ(d.date(), k.taken);
            EXPECT_EQ(d.text(), k.taken.toString(QStringLiteral("dd.MM.yyyy")));
        } else {
            EXPECT_TRUE(d.isBlank());
        }
    }
    // The default locale is saved and set back at the end, so Kazakh does not leak into later
    // tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Kazakh, QLocale::Kazakhstan));
    BlankableDateEdit d;
    d.show();
    d.setFocus();
    // A fixed size makes the click point, six pixels from the right edge at mid-height, fall on
    // the arrow.
    d.resize(160, 28);
    QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(d.width() - 6, d.height() / 2));  // the arrow opens the calendar
    QCalendarWidget* cal = d.calendarWidget();
    ASSERT_NE(cal, nullptr);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(cal->monthShown(), QDate::currentDate().month());
    EXPECT_EQ(cal->locale().language(), QLocale::Kazakh);
    cal->window()->hide();
    QLocale::setDefault(before);
}

// A box that holds a date, emptied or selected as users do before typing another one:
// the old date must not come back over what is typed.
TEST(DateBox, ADateTypedOverAClearedDateIsTakenAsTyped) {
    struct Clear {
        const char* how;
        std::function<void(QWidget*)> keys;
    } clears[] = {
        {"select all, Backspace",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_Backspace);
         }},
        {"select all, Delete",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_Delete);
         }},
        {"Shift+Home, Backspace",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_End);
             QTest::keyClick(w, Qt::Key_Home, Qt::ShiftModifier);
             QTest::keyClick(w, Qt::Key_Backspace);
         }},
        {"select all, typed over", [](QWidget* w) { QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier); }},
        {"Backspace ten times",
         [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_End);
             // Ten Backspaces from the end remove all ten characters of 01.03.2025.
             for (int i = 0; i < 10; ++i) QTest::keyClick(w, Qt::Key_Backspace);
         }},
    };
    // Five ways of clearing times two typed forms give ten runs, each in a new window.
    for (const Clear& k : clears) {
        for (const char* typed : {"13122026", "13.12.2026"}) {
            SCOPED_TRACE(std::string(k.how) + " / " + typed);
            QWidget window;
            BlankableDateEdit d(&window);
            // A second focusable widget to move focus to, since leaving the box is what makes it
            // take its text.
            QLineEdit other(&window);
            other.move(0, 40);
            d.setDate(QDate(2025, 3, 1));
            window.show();
            window.activateWindow();
            // Waiting for the window to be active lets the focus changes that follow take effect.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            d.setFocus();
            k.keys(&d);
            typeText(&d, QString::fromUtf8(typed));
            // The text must be exactly what was typed, with no digit of 01.03.2025 left in it.
            EXPECT_EQ(d.text().toStdString(), typed);
            other.setFocus();  // leaving the box takes the date, as Enter does
            ASSERT_FALSE(d.hasFocus());
            EXPECT_EQ(d.date(), QDate(2026, 12, 13));
        }
    }
}

// The combo edits ID_FOLDER of the documents and looks its keys up in the folders dataset. It
// lists FOLDER_NAME and follows the current document.
TEST_F(Controls, LookupComboShowsTheListValueForTheKey) {
    Dataset& docs = *dm().RST_DOC;
    Dataset& folders = *dm().RST_REF_FOLDER;
    folders.open();
    docs.open();
    ASSERT_TRUE(docs.locate("ID", std::int64_t{1}));
    DbLookupCombo box;
    box.bind(&docs, "ID_FOLDER");
    box.setLookup(&folders, "ID", "FOLDER_NAME");
    // One entry per folder row.
    EXPECT_EQ(box.count(), folders.rowCount());
    EXPECT_EQ(box.currentText(), "Аренда");
    ASSERT_TRUE(docs.locate("ID", std::int64_t{2}));
    EXPECT_EQ(box.currentText(), "Кадры");

    const int arenda = box.findText("Аренда");
    // The index is set and activated is emitted by hand, so the write goes the way a choice made
    // with the mouse goes.
    box.setCurrentIndex(arenda);
    Q_EMIT box.activated(arenda);  // as the user's choice
    EXPECT_EQ(docs.state(), DataState::Edit);
    docs.post();
    // Document 2 was in folder 20 and now holds 10, Аренда's key.
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT ID_FOLDER FROM TBL_DOC WHERE ID = 2")), 10);

    // A key the list does not hold shows nothing.
    exec(c(), "UPDATE TBL_DOC SET ID_FOLDER = NULL WHERE ID = 1");
    // Reopen rereads the row changed outside the dataset; NULL matches no key in the list, so the
    // index is -1.
    docs.reopen();
    ASSERT_TRUE(docs.locate("ID", std::int64_t{1}));
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(Controls, NumbersTextsAndButtonsFollowTheirFields) {
    Dataset& fields = *dm().RST_REF_FIELD;
    fields.open();
    DbSpinBox sort, lang;
    sort.bind(&fields, "SORT");
    lang.bind(&fields, "FIELD_LANG");
    EXPECT_EQ(sort.value(), 1);
    EXPECT_EQ(lang.maximum(), 3);  // the field's upper bound
    sort.setValue(5);
    EXPECT_EQ(fields.state(), DataState::Edit);
    fields.post();
    EXPECT_EQ(std::get<std::int64_t>(scalar(c(), "SELECT \"SORT\" FROM REF_FIELD WHERE ID = 1")), 5);

    DbButtonEdit name;
    name.bind(&fields, "FIELD_NAME");
    // The button edit's inner line edit shows the field, and one click on its button is counted
    // once by the spy.
    EXPECT_EQ(name.lineEdit()->text(), "FIO");
    QSignalSpy clicked(&name, &DbButtonEdit::buttonClicked);
    QTest::mouseClick(name.button(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    Dataset& docs = *dm().RST_DOC;
    docs.open();
    DbRichView desc;
    desc.bind(&docs, "DESC");
    // The HTML in DESC is rendered, so '<b>Жирный</b> текст' reads as plain 'Жирный текст'.
    EXPECT_EQ(desc.toPlainText(), "Жирный текст");
    EXPECT_TRUE(desc.isReadOnly());

    Dataset& values = *dm().RST_DOC_FIELD;
    // A template link for field 1 plus the procedure give document 1 one value row. The values
    // dataset, opened after document 1 is made current, holds exactly that row.
    exec(c(), "INSERT INTO REF_DOC_FIELD (ID, ID_DOC, ID_FIELD) VALUES (1, 900, 1)");
    exec(c(), "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(1)");
    ASSERT_TRUE(docs.locate("ID", std::int64_t{1}));
    values.open();
    ASSERT_EQ(values.rowCount(), 1);
    DbMemo memo;
    memo.bind(&values, "FIELD_VALUE");
    // Typed text and text inserted by code both reach the field, joined by the newline.
    typeText(&memo, "Иванов");
    memo.insertPlainText("\nИван");
    EXPECT_EQ(values.state(), DataState::Edit);
    values.post();
    EXPECT_EQ(std::get<std::string>(scalar(c(), "SELECT FIELD_VALUE FROM TBL_DOC_FIELD WHERE ID_DOC = 1")),
              "Иванов\nИван");
}

// For each display format, a dataset built by hand over one row of RDB$DATABASE gives a float X of
// 12.3456 and an integer B of 1. The spin box takes as many decimals as the format has digits
// after the point, none for '0' or an empty format.
TEST_F(Controls, DecimalPlacesComeFromTheDisplayFormat) {
    struct Case {
        const char* format;
        int decimals;
    } cases[] = {{"#,##0.00", 2}, {"0.000", 3}, {"0", 0}, {"", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.format);
        Dataset ds("NUMBERS", *trRead_, *trWrite_);
        ds.selectSql = "SELECT CAST(12.3456 AS DOUBLE PRECISION) AS X, 1 AS B FROM RDB$DATABASE";
        FieldDef x;
        x.name = "X";
        x.kind = FieldKind::Float;
        x.displayFormat = k.format;
        FieldDef b;
        b.name = "B";
        b.kind = FieldKind::Integer;
        ds.fields = {x, b};
        ds.open();
        DbDoubleSpinBox spin;
        spin.bind(&ds, "X");
        EXPECT_EQ(spin.decimals(), k.decimals);
        // The shown value is the stored one rounded to those decimals: 12.35 for two, 12.346 for
        // three, 12 for none.
        EXPECT_DOUBLE_EQ(spin.value(), QString::number(12.3456, 'f', k.decimals).toDouble());

        DbCheckBox check;
        check.bind(&ds, "B");
        EXPECT_TRUE(check.isChecked());
        check.click();  // as a mouse click or the space bar does
        // Unchecking writes 0 as a 64-bit integer; cancel then restores 1, and the box follows.
        EXPECT_EQ(ds.value("B"), Value{std::int64_t{0}});
        ds.cancel();
        EXPECT_TRUE(check.isChecked());
    }
}

// The windows' delete question: a "No" keeps the record, the text follows the language.
TEST_F(Controls, DeleteIsAskedInTheCurrentLanguage) {
    Dataset& d = *dm().RST_DOC;
    d.open();
    const int rows = d.rowCount();
    const struct {
        Lang lang;
        MsgResult answer;
        const char *text, *caption;
    } cases[] = {
        {Lang::Rus, MsgResult::No, "Вы действительно хотите удалить: Первый от 05.01.2026 ?", "Подтверждение"},
        {Lang::Kaz, MsgResult::Yes, "Сіз расында жойғыңыз келе ме Первый (05.01.2026)?", "Растамасы"},
    };
    // Each case sets the language, scripts the answer and checks the last message recorded.
    // LangStr picks the first text under Russian and the second under Kazakh.
    for (const auto& k : cases) {
        const LangScope scope(k.lang);
        // The scripted UI returns this answer to the next question asked.
        ui_.answers = {k.answer};
        const std::string what = LangStr("Первый от 05.01.2026", "Первый (05.01.2026)");
        // confirmDelete is true only for Yes: the Russian case answers No, the Kazakh one Yes.
        EXPECT_EQ(confirmDelete(nullptr, what), k.answer == MsgResult::Yes);
        ASSERT_FALSE(ui_.messages.empty());
        EXPECT_EQ(ui_.messages.back().text, k.text);
        EXPECT_EQ(ui_.messages.back().caption, k.caption);
        EXPECT_EQ(ui_.messages.back().icon, MsgIcon::Question);
        EXPECT_EQ(ui_.messages.back().buttons, MsgButtons::YesNo);
    }
    EXPECT_EQ(d.rowCount(), rows);  // asking removes nothing
}

// A failed action shows one error box, captioned in the current language; the window goes on.
TEST_F(Controls, GuardedActionsReportTheirErrorOnce) {
    // One round per language with its expected caption. Messages are cleared first, so exactly one
    // box per round is counted.
    for (const auto& [lang, caption] : {std::pair{Lang::Rus, "Ошибка"}, std::pair{Lang::Kaz, "Қате"}}) {
        const LangScope scope(lang);
        ui_.messages.clear();
        bool after = false;
        // The thrown error is caught inside guarded and shown, so the next guarded call still
        // runs.
        guarded(nullptr, [] { throw vx::Error("Шаблон не найден"); });
        guarded(nullptr, [&] { after = true; });
        EXPECT_TRUE(after);
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].text, "Шаблон не найден");
        EXPECT_EQ(ui_.messages[0].caption, caption);
        EXPECT_EQ(ui_.messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(ui_.messages[0].buttons, MsgButtons::Ok);
    }
}
