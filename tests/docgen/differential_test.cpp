// Both engines fill the same templates (made by LibreOffice's own filters from
// tests/docgen/corpus/source.fodt) with the same values; what is read back
// from the results must be the same, bookmarks included.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "docgen/fill.h"
#include "docgen/filldoc.h"
#include "docgen/native/native.h"
#include "support.h"

using namespace vx::docgen;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

const std::filesystem::path kCorpus = std::filesystem::path(VX_DOCGEN_FIXTURES) / ".." / "corpus";

const Values kPlain = {
    {"FIO", "Сәтбаев Қаныш"}, {"CITY", "Астана"},  {"YEAR", "2024"},        {"NUM", "77"},
    {"ZIP", "050000 "},       {"TOWN", "Алматы"},  {"ADDR", "пр. Абая, 5"}, {"STREET", "Абылай хана"},
    {"LEFT", "первый"},       {"RIGHT", "второй"}, {"BODY", "Один абзац"},  {"NOTE", "Указ № 5"},
    {"DATE", "02.03.2025"},   {"SUM", "1 500"},    {"ҚАЛА", "Шымкент"},
};
// Line breaks of every kind, control characters, empty values, and the fields in another order.
const Values kAwkward = {
    {"SUM", ""},
    {"NOTE", "a\r\nb"},
    {"DATE",
     "1\x0b"
     "2"},
    {"BODY", "строка\rещё"},
    {"RIGHT", ""},
    {"LEFT", "x\x01y"},
    {"STREET", "\n"},
    {"ADDR",
     "ул.\x1e"
     "1"},
    {"TOWN", "Тараз\n"},
    {"ZIP", "080000"},
    {"NUM", ""},
    {"YEAR", "\x07"},
    {"CITY", "Қ\x1fала"},
    {"FIO",
     "Ким\x0b"
     "Ли"},
    {"ҚАЛА", ""},
};

struct Result {
    std::map<std::string, std::string> marks;
    std::string text;
};

Result readNative(const std::string& bytes) {
    std::shared_ptr<native::NativeDocument> d(native::loadDocument(bytes));
    Document doc(d);
    return {vxtest::bookmarkMap(doc), doc.range().text()};
}

class Differential : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setEngine(Engine::Office);
        app_ = CreateOfficeApp("Word.Application");
    }
    static void TearDownTestSuite() {
        app_.reset();
        shutdownOffices();
    }

    // The office fills; the result is saved by the office as .odt and read natively.
    Result office(const std::string& file, const Values& values) {
        Document doc = app_->documents().add((kCorpus / file).string());
        for (const auto& [f, v] : values) FillBookmarks(doc, f, v);
        auto out = dir_.path() / "office.odt";
        doc.saveAs(out);
        doc.close();
        return readNative(vxtest::readAll(out));
    }
    // One form template filled by the office and, through FillDocument, by the
    // native engine: what each gives, read back by the office.
    struct BothFilled {
        FillReport officeReport, nativeReport;
        std::string officeText, nativeText;
        std::vector<std::string> officeForms, nativeForms;
    };
    template <class State>
    static BothFilled fillWithBoth(const char* file, const std::vector<FieldValue>& values,
                                   const std::string& tempFolder, State state) {
        BothFilled r;
        Document viaOffice = app_->documents().add(vxtest::fixture(file).string());
        for (const auto& v : values) FillBookmarks(viaOffice, v.name, *v.value);
        r.officeReport = fillReport(viaOffice, values);
        r.officeText = viaOffice.range().text();
        r.officeForms = state(viaOffice);
        viaOffice.close();

        Document viaNative =
            FillDocument(*app_, tempFolder, "Форма", vxtest::readAll(vxtest::fixture(file)), values, &r.nativeReport);
        r.nativeText = viaNative.range().text();
        r.nativeForms = state(viaNative);
        viaNative.close();
        return r;
    }
    // The native engine fills and writes the template's own format.
    Result native(const std::string& file, const Values& values) {
        std::shared_ptr<native::NativeDocument> d(native::loadDocument(vxtest::readAll(kCorpus / file)));
        for (const auto& [f, v] : values) FillBookmarks(Document(d), f, v);
        return readNative(d->serialize());
    }

    static std::shared_ptr<OfficeApp> app_;
    vxtest::TempDir dir_;
};
std::shared_ptr<OfficeApp> Differential::app_;

TEST_F(Differential, BothEnginesGiveTheSameDocument) {
    ASSERT_NE(app_, nullptr);
    for (const Values* values : {&kPlain, &kAwkward}) {
        SCOPED_TRACE(values == &kPlain ? "plain values" : "awkward values");
        // The office on its own format is the reference.
        Result ref = office("template.odt", *values);
        // Every bookmark is still there, but the one inside another that was filled.
        std::set<std::string> names, expected;
        for (const auto& [n, t] : ref.marks) names.insert(n);
        for (const auto& [n, t] : readNative(vxtest::readAll(kCorpus / "template.odt")).marks)
            if (n != "STREET") expected.insert(n);
        EXPECT_EQ(names, expected);
        // LibreOffice writes a bookmark across paragraphs into .docx and .rtf as
        // two starts of one name, one never ended: no engine fills it there.
        Values noBody;
        for (const auto& v : *values)
            if (v.first != "BODY") noBody.push_back(v);
        Result refNoBody = office("template.odt", noBody);
        refNoBody.marks.erase("BODY");
        for (const char* f : {"template.docx", "template.odt", "template.rtf"}) {
            SCOPED_TRACE(std::string("native ") + f);
            bool brokenBody = std::string_view(f) != "template.odt";
            Result n = native(f, brokenBody ? noBody : *values);
            if (brokenBody) n.marks.erase("BODY");
            const Result& want = brokenBody ? refNoBody : ref;
            EXPECT_EQ(n.marks, want.marks);
            EXPECT_EQ(n.text, want.text);
        }
        for (const char* f : {"template.docx", "template.doc"}) {
            SCOPED_TRACE(std::string("office ") + f);
            bool docx = std::string_view(f) == "template.docx";
            Result o = office(f, docx ? noBody : *values);
            Result want = docx ? refNoBody : ref;
            if (docx) o.marks.erase("BODY");
            if (!docx) {
                // LibreOffice loses the header's bookmarks when it saves a document it read from .doc.
                for (const char* lost : {"DATE", "NUM_head"}) want.marks.erase(lost);
            }
            EXPECT_EQ(o.marks, want.marks);
            EXPECT_EQ(o.text, want.text);
        }
    }
}

// The office is handed a file the native engine filled (one call over the
// bridge): the document must be the one the office makes when it writes every
// bookmark itself, for each template format, and no temporary file stays.
TEST_F(Differential, OneTripGivesTheDocumentOfBookmarkByBookmark) {
    ASSERT_NE(app_, nullptr);
    vxtest::TempDir temp("docgen-onetrip");
    for (const Values* values : {&kPlain, &kAwkward}) {
        SCOPED_TRACE(values == &kPlain ? "plain values" : "awkward values");
        for (const char* f : {"template.docx", "template.odt", "template.rtf", "template.doc"}) {
            SCOPED_TRACE(f);
            // The bookmark across paragraphs is broken in .docx and .rtf (see above).
            bool brokenBody = std::string_view(f) == "template.docx" || std::string_view(f) == "template.rtf";
            std::vector<FieldValue> fields;
            Values used;
            for (const auto& v : *values)
                if (!brokenBody || v.first != "BODY") {
                    fields.push_back({v.first, v.second});
                    used.push_back(v);
                }
            Document doc =
                FillDocument(*app_, temp.path().string(), "Документ № 1", vxtest::readAll(kCorpus / f), fields);
            EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
            auto out = dir_.path() / "onetrip.odt";
            doc.saveAs(out);
            doc.close();
            Result one = readNative(vxtest::readAll(out));
            // LibreOffice's RTF reader swaps bookmarks that touch: filling an
            // .rtf through it writes values into the wrong places, so the
            // reference for .rtf is the office filling the same template as .odt.
            const bool rtf = std::string_view(f) == "template.rtf";
            Result per = office(rtf ? "template.odt" : f, used);
            if (brokenBody) {
                one.marks.erase("BODY");
                per.marks.erase("BODY");
            }
            EXPECT_EQ(one.text, per.text);
            if (!rtf) {
                EXPECT_EQ(one.marks, per.marks);
            } else {
                // The bookmarks are all there; their bounds are the RTF reader's (see above).
                std::set<std::string> a, b;
                for (const auto& m : one.marks) a.insert(m.first);
                for (const auto& m : per.marks) b.insert(m.first);
                EXPECT_EQ(a, b);
            }
        }
    }
}

// A form made the way Word makes one (legacy form fields in their bookmarks,
// content controls, same-named and hidden bookmarks, a paragraph-long
// bookmark), and what LibreOffice makes of it: the document the application
// hands to the office opens there with the values once, in their places,
// and every other line as the template had it.
TEST_F(Differential, FormsOpenInTheOfficeWithTheValuesAndTheRestUnchanged) {
    ASSERT_NE(app_, nullptr);
    const std::vector<FieldValue> values = {{"SURNAME", "Петров"}, {"AGREE", "да"},        {"COLOR", "Синий"},
                                            {"CITY", "Астана"},    {"DATE", "02.03.2025"}, {"SIZE", "Средний"},
                                            {"KIND", "Иное"},      {"PAID", "1"},          {"FIO", "V1"},
                                            {"TEXT", "Коротко."},  {"NOTE", "Примечание"}};
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::string line;
        for (char c : text + "\n")
            if (c == '\n') out.push_back(line), line.clear();
            else line += c;
        return out;
    };
    vxtest::TempDir temp("docgen-forms");
    for (const char* f : {"forms-word.docx", "forms-word.odt"}) {
        SCOPED_TRACE(f);
        const std::string bytes = vxtest::readAll(vxtest::fixture(f));
        Document before = app_->documents().add(vxtest::fixture(f).string());
        std::vector<std::string> was = lines(before.range().text());
        before.close();
        const bool docx = std::string_view(f) == "forms-word.docx";
        // The note's control holds two paragraphs; its value is one.
        if (docx) was.erase(std::find(was.begin(), was.end(), "Вторая строка примечания."));
        Document doc = FillDocument(*app_, temp.path().string(), "Форма", bytes, values);
        const std::vector<std::string> now = lines(doc.range().text());
        doc.close();
        ASSERT_EQ(now.size(), was.size()) << ::testing::PrintToString(was) << "\n" << ::testing::PrintToString(now);
        std::map<std::string, std::string> changed;
        for (size_t i = 0; i < was.size(); ++i)
            if (now[i] != was[i]) changed[was[i]] = now[i];
        std::map<std::string, std::string> want = {
            {"Фамилия: \u2002\u2002\u2002\u2002\u2002 (полностью).", "Фамилия: Петров (полностью)."},
            {"Заявитель: Иванов, подпись.", "Заявитель: V1, подпись."},
            {was[docx ? 11 : 12], "Коротко."}};
        if (docx) {
            // Content controls: LibreOffice keeps no names of them in .odt.
            want["Город: Click here to enter text.."] = "Город: Астана.";
            want["Первая строка примечания."] = "Примечание";
            want["Дата: 01.01.2024 г."] = "Дата: 02.03.2025 г.";
            want["Размер: Малый, вид: Первичное."] = "Размер: Средний, вид: Иное.";
            want["Оплачено: \u2610 квитанция."] = "Оплачено: \u2612 квитанция.";
        }
        for (const auto& [from, to] : changed) EXPECT_EQ(want.count(from) ? want[from] : from, to) << from;
        for (const auto& [from, to] : want) {
            if (from != "Первая строка примечания.") { EXPECT_TRUE(changed.count(from)) << "unchanged: " << from; }
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

// Same-named bookmarks: the office itself fills the one it keeps, once; the
// native engine gives the same document.
TEST_F(Differential, SameNamedBookmarksAreFilledOnceLikeTheOfficeDoes) {
    ASSERT_NE(app_, nullptr);
    for (const char* f : {"forms-word.docx", "forms-word.rtf"}) {
        SCOPED_TRACE(f);
        Document o = app_->documents().add(vxtest::fixture(f).string());
        FillBookmarks(o, "FIO", "V1");
        FillBookmarks(o, "TEXT", "Коротко.");
        const std::string officeText = o.range().text();
        o.close();
        std::shared_ptr<native::NativeDocument> d(native::loadDocument(vxtest::readAll(vxtest::fixture(f))));
        FillBookmarks(Document(d), "FIO", "V1");
        FillBookmarks(Document(d), "TEXT", "Коротко.");
        const std::string nativeText = Document(d).range().text();
        EXPECT_NE(officeText.find("Заявитель: V1, подпись."), std::string::npos) << officeText;
        EXPECT_NE(nativeText.find("Заявитель: V1, подпись."), std::string::npos) << nativeText;
        EXPECT_NE(officeText.find("\nКоротко.\n"), std::string::npos) << officeText;
        EXPECT_NE(nativeText.find("\nКоротко.\n"), std::string::npos) << nativeText;
    }
}

}  // namespace

// Word's form fields and content controls filled by the office itself give
// the document the native engine gives: the same text, every box, list and
// field in the same state, the same complaints about values a form refuses.
TEST_F(Differential, FormFieldsAreFilledAlikeByBothEngines) {
    ASSERT_NE(app_, nullptr);
    struct Case {
        const char* what;
        std::vector<FieldValue> values;
    };
    const std::vector<Case> cases = {
        {"values every form takes",
         {{"SURNAME", "Петров\nИван"},
          {"AGREE", "да"},
          {"COLOR", "синий"},
          {"CITY", "Астана"},
          {"DATE", "02.03.2025"},
          {"SIZE", "Средний"},
          {"KIND", "Иное"},
          {"PAID", "1"},
          {"FIO", "V1"},
          {"TEXT", "Коротко."}}},
        {"values the forms refuse or clear",
         {{"SURNAME", ""},
          {"AGREE", "может быть"},
          {"COLOR", "Жёлтый"},
          {"SIZE", "Огромный"},
          {"KIND", "повторное"},
          {"PAID", "нет"},
          {"DATE", ""}}},
    };
    auto state = [](const Document& doc) {
        std::vector<std::string> out;
        for (const auto& f : doc.impl()->forms())
            out.push_back(std::to_string(static_cast<int>(f.kind)) + " «" + f.text + "» " + (f.checked ? "x" : "-") +
                          " " + std::to_string(f.selected));
        return out;
    };
    vxtest::TempDir temp("docgen-forms-both");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"forms-word.docx", "forms-word.odt"}) {
            SCOPED_TRACE(f);
            const BothFilled r = fillWithBoth(f, c.values, temp.path().string(), state);
            EXPECT_EQ(r.officeText, r.nativeText);
            // The legacy fields and the content controls the office keeps (in
            // .odt it keeps no plain text ones, and no names of any).
            EXPECT_EQ(r.officeForms.size(), std::string_view(f) == "forms-word.docx" ? 9u : 7u);
            EXPECT_EQ(r.officeForms, r.nativeForms);
            EXPECT_EQ(r.officeReport.problems, r.nativeReport.problems);
            EXPECT_EQ(r.officeReport.unplaced, r.nativeReport.unplaced);
        }
    }
}

// A .doc goes to the office only: its text form field takes the value inside
// the field, the bookmark Word puts around it stays, and field detection
// lists the field once with the field's text.
TEST_F(Differential, FormFieldsOfADocAreFilledInsideTheField) {
    ASSERT_NE(app_, nullptr);
    const auto path = vxtest::fixture("forms-word.doc");
    Document doc = app_->documents().add(path.string());
    FillBookmarks(doc, "SURNAME", "Петров");
    FillBookmarks(doc, "FIO", "V1");
    const std::string text = doc.range().text();
    const std::vector<detail::FormSlot> forms = doc.impl()->forms();
    const auto marks = vxtest::bookmarkMap(doc);
    doc.close();
    EXPECT_NE(text.find("\nФамилия: Петров (полностью).\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nЗаявитель: V1, подпись.\n"), std::string::npos) << text;
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms[0].kind, FormKind::Text);
    EXPECT_EQ(bookmarkFieldName(forms[0].name), "SURNAME");
    EXPECT_EQ(forms[0].text, "Петров");
    ASSERT_EQ(marks.count("SURNAME"), 1u);
    EXPECT_EQ(marks.at("SURNAME"), "Петров");

    const std::vector<DetectedField> fields = DetectFields(path.string());
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f.name);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SURNAME"), 1) << ::testing::PrintToString(names);
    for (const auto& f : fields) {
        if (f.name == "SURNAME") { EXPECT_EQ(f.example, "\u2002\u2002\u2002\u2002\u2002"); }
    }
}

// Word's own RTF form (names, states and lists in \formfield groups, a field
// in the header) and forms in a header and a footer: the office filling them
// itself and the native engine give the same text, the same form states and
// the same complaints.
TEST_F(Differential, RtfAndHeaderFormsAreFilledAlikeByBothEngines) {
    ASSERT_NE(app_, nullptr);
    struct Case {
        const char* file;
        size_t forms;  // what the office finds in the template
        std::vector<FieldValue> values;
    };
    const std::vector<FieldValue> rtfTaken = {
        {"SURNAME", "Петров\nИван"}, {"AGREE", "да"},   {"PAID", "нет"}, {"COLOR", "синий"},
        {"ҚАЛА", "Шымкент"},         {"REGNUM", "№ 7"}, {"FIO", "V1"}};
    const std::vector<FieldValue> rtfRefused = {
        {"SURNAME", ""}, {"AGREE", "может быть"}, {"PAID", "1"}, {"COLOR", "Жёлтый"}, {"REGNUM", "{7}"}};
    const std::vector<FieldValue> headerTaken = {{"REGNUM", "№ 7"}, {"URGENT", "иә"},   {"DEPT", "Бухгалтерия"},
                                                 {"COPY", "копия"}, {"SIGNED", "true"}, {"FIO", "V1"}};
    const std::vector<FieldValue> headerRefused = {
        {"URGENT", "бәлкім"}, {"COPY", "Третий"}, {"SIGNED", "0"}, {"REGNUM", ""}};
    const std::vector<Case> cases = {
        {"forms-wordrtf.rtf", 6, rtfTaken},    {"forms-wordrtf.rtf", 6, rtfRefused},
        {"forms-header.docx", 5, headerTaken}, {"forms-header.docx", 5, headerRefused},
        {"forms-header.odt", 4, headerTaken},  {"forms-header.odt", 4, headerRefused},
    };
    auto state = [](const Document& doc) {
        std::vector<std::string> out;
        for (const auto& f : doc.impl()->forms())
            out.push_back(f.name + " " + std::to_string(static_cast<int>(f.kind)) + " «" + f.text + "» " +
                          (f.checked ? "x" : "-") + " " + std::to_string(f.selected));
        return out;
    };
    vxtest::TempDir temp("docgen-forms-rtf");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.values.front().name + "=" + *c.values.front().value);
        Document template_ = app_->documents().add(vxtest::fixture(c.file).string());
        std::vector<std::string> before;
        try {
            before = state(template_);
        } catch (const std::exception& e) { ADD_FAILURE() << "reading the forms: " << e.what(); }
        template_.close();
        EXPECT_EQ(before.size(), c.forms) << ::testing::PrintToString(before);

        const BothFilled r = fillWithBoth(c.file, c.values, temp.path().string(), state);
        EXPECT_EQ(r.officeText, r.nativeText);
        EXPECT_EQ(r.officeForms, r.nativeForms);
        EXPECT_NE(r.officeForms, before) << "the values went in";
        EXPECT_EQ(r.officeReport.problems, r.nativeReport.problems);
        EXPECT_EQ(r.officeReport.unplaced, r.nativeReport.unplaced);
    }
}

// The native reader reads a template's body as the office does: every
// section, what content controls, custom XML, smart tags, tracked changes,
// hyperlinks and fields hold, symbols and soft hyphens, no list labels, no
// paragraph for a section's or page's break. Word's structures written by
// hand, and what LibreOffice writes of sections, lists and headings.
TEST_F(Differential, NativeReaderReadsTheBodyTheOfficeReads) {
    ASSERT_NE(app_, nullptr);
    for (const char* f :
         {"text-word.docx", "text-word.rtf", "text-sections.docx", "text-sections.odt", "text-sections.rtf",
          "forms-wordrtf.rtf", "forms-word.rtf", "forms-header.docx", "edge.docx", "edge.odt", "edge.rtf"}) {
        SCOPED_TRACE(f);
        OfficeSlots none;
        const std::string native = LoadDocText(none, vxtest::fixture(f).string());
        Document doc = app_->documents().add(vxtest::fixture(f).string());
        const std::string office = doc.range().text();
        doc.close();
        EXPECT_EQ(native, office);
        EXPECT_GT(native.size(), 40u) << "a text to compare";
    }
}
