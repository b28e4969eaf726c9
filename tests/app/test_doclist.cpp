// The main window's document list: the highlighted row and the current
// document stay one after deletes and re-reads, and the list's order.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <memory>

#include "app/frmmain.h"
#include "app/startup.h"
#include "app/usersettings.h"
#include "core/uiservice.h"
#include "data/dm/dm.h"

using namespace vx;
using vx::app::TFrmMain;

namespace {

// One row of the test list: its own key, the key of its catalogue, its name and its creation
// timestamp. SetUp inserts each of these rows, and idOf maps a name back to its key.
struct Doc {
    long long id;
    long long folder;
    const char* name;
    const char* created;
};
// Catalogues by key; in each, newest first.
const Doc kDocs[] = {
    {9301, 9201, "Акт первый", "2026-12-13 10:00:00"}, {9302, 9201, "Договор второй", "2026-12-13 11:00:00"},
    {9303, 9201, "Акт третий", "2026-12-13 12:00:00"}, {9304, 9202, "Справка", "2026-12-13 09:00:00"},
    {9305, 9203, "Письмо", "2026-12-13 10:30:00"},     {9306, 9203, "Акт новый", "2026-12-13 13:02:00"},
};

// Each case starts its own application session over the six documents of kDocs. They sit in three
// catalogues, all under one template. TearDown deletes these rows and closes the window, so a case
// can call TearDown and then SetUp to start over.
class DocList : public ::testing::Test {
public:  // the cases' own steps reach it too
    // Records every message box the application raises and supplies the scripted answers to
    // confirmations. The cases read and clear messages and set answers.
    ScriptedUi ui_;
    // Declared after ui_, so it is built after it and destroyed before it.
    UiScope scope_{ui_};
    // The running application. Resetting it ends the session, and startApplication gives a new
    // one, which the restart in the sort case relies on.
    std::unique_ptr<app::Session> session_;

    TFrmMain& main() { return session_->main(); }
    data::TDM& dm() { return *main().dm(); }
    // Runs one statement through the data module's write query. SetUp, TearDown and the narrowing
    // steps of the delete cases all use it.
    void exec(const std::string& sql) {
        auto q = dm().writeQuery();
        q.setSql(sql);
        q.exec();
    }
    // Removes the saved list settings first, so each case opens with the default order: creation
    // time, newest first. The inner block ends the settings object before start-up reads the
    // settings.
    void SetUp() override {
        {
            auto s = app::userSettings();
            s->remove(QStringLiteral("docList"));
        }
        session_ = app::startApplication();
        // Clears every document. After this, docCount and the shown list hold only the six rows
        // inserted below.
        exec("DELETE FROM TBL_DOC");
        // A template without text: a search finds names only.
        exec("INSERT INTO REF_DOC (ID, DOC_NAME, DOC_LANG) VALUES (9401, 'Шаблон списка', 1)");
        // Each catalogue is named "Папка <key>". That is the text of its row in the list, which
        // shown() wraps in brackets.
        for (int f : {9201, 9202, 9203})
            exec("INSERT INTO REF_FOLDER_DOC (ID, FOLDER_NAME) VALUES (" + std::to_string(f) + ", 'Папка " +
                 std::to_string(f) + "')");
        // Every document refers to template 9401. The statement is built by joining the constant
        // fields of kDocs.
        for (const Doc& d : kDocs)
            exec("INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER) VALUES (" + std::to_string(d.id) +
                 ", 9401, '" + d.name + "', '" + d.created + "', " + std::to_string(d.folder) + ")");
        // The lists were read when the application started, before these rows existed, so they are
        // read once more here.
        main().actDelFilter->trigger();  // every list read again
    }
    // Runs only with a live session; start-up may have failed and left session_ empty. The delete
    // case also calls it between its cases.
    void TearDown() override {
        if (session_) {
            exec("DELETE FROM TBL_DOC");
            exec("DELETE FROM REF_FOLDER_DOC WHERE ID IN (9201, 9202, 9203)");
            exec("DELETE FROM REF_DOC WHERE ID = 9401");
            main().close();
        }
        session_.reset();
    }

    // The list as shown: catalogue key, then its documents' names in order.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        QAbstractItemModel* m = main().cxGrid1->model();
        for (int c = 0; c < m->rowCount(); ++c) {
            const QModelIndex folder = m->index(c, 0);
            out.push_back("[" + folder.data().toString().toStdString() + "]");
            for (int r = 0; r < m->rowCount(folder); ++r)
                out.push_back(m->index(r, 0, folder).data().toString().toStdString());
        }
        return out;
    }
    // Returns the first row in model order whose text is the name. Each catalogue row is checked
    // before its documents. An invalid index means no row has that name, which is how the delete
    // case sees a row gone.
    QModelIndex rowOf(const std::string& name) {
        QAbstractItemModel* m = main().cxGrid1->model();
        for (int c = 0; c < m->rowCount(); ++c) {
            const QModelIndex folder = m->index(c, 0);
            if (folder.data().toString().toStdString() == name) return folder;
            for (int r = 0; r < m->rowCount(folder); ++r)
                if (m->index(r, 0, folder).data().toString().toStdString() == name) return m->index(r, 0, folder);
        }
        return {};
    }
    // Gives 0 for a name that is not in kDocs. That is the same value highlightedDocument gives on
    // a catalogue row.
    long long idOf(const char* name) {
        for (const Doc& d : kDocs)
            if (std::string(d.name) == name) return d.id;
        return 0;
    }
    // Makes the row the grid's current index, as a user's click would.
    void highlight(const std::string& name) {
        const QModelIndex i = rowOf(name);
        ASSERT_TRUE(i.isValid()) << name;
        main().cxGrid1->setCurrentIndex(i);
    }
    // Counts the rows in the table itself, not in the list, and closes the query before returning.
    long long docCount() {
        auto q = dm().readQuery();
        q.setSql("SELECT COUNT(*) AS N FROM TBL_DOC");
        q.exec();
        const long long n = q.asInt("N");
        q.close();
        return n;
    }
};

// The default sort is column 1, descending. In catalogue 9201 the times are 12:00, 11:00 and
// 10:00, which gives Акт третий, Договор второй, Акт первый.
TEST_F(DocList, NewestFirstInEachCatalogueAndAHeadingClickSortsAndIsKept) {
    using V = std::vector<std::string>;
    const V newest{"[Папка 9201]", "Акт третий",   "Договор второй", "Акт первый", "[Папка 9202]",
                   "Справка",      "[Папка 9203]", "Акт новый",      "Письмо"};
    EXPECT_EQ(shown(), newest);
    QHeaderView* h = main().cxGrid1->header();
    EXPECT_EQ(h->sortIndicatorSection(), 1);
    EXPECT_EQ(h->sortIndicatorOrder(), Qt::DescendingOrder);
    // A click on the name heading: by name.
    h->setSortIndicator(0, Qt::AscendingOrder);
    const V byName{"[Папка 9201]", "Акт первый",   "Акт третий", "Договор второй", "[Папка 9202]",
                   "Справка",      "[Папка 9203]", "Акт новый",  "Письмо"};
    EXPECT_EQ(shown(), byName);
    // The order holds across a re-read and a restart.
    main().actDelFilter->trigger();
    EXPECT_EQ(shown(), byName);
    // A full restart. SetUp removed the saved settings only before the first start, so the name
    // sort chosen above must come back from what this session saved.
    main().close();
    session_.reset();
    session_ = app::startApplication();
    EXPECT_EQ(main().cxGrid1->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(shown(), byName);
    main().cxGrid1->header()->setSortIndicator(1, Qt::AscendingOrder);
    // Ascending by creation time: in 9203, Письмо (10:30) now comes before Акт новый (13:02).
    const V oldest{"[Папка 9201]", "Акт первый",   "Договор второй", "Акт третий", "[Папка 9202]",
                   "Справка",      "[Папка 9203]", "Письмо",         "Акт новый"};
    EXPECT_EQ(shown(), oldest);
    main().cxGrid1->header()->setSortIndicator(1, Qt::DescendingOrder);
    EXPECT_EQ(shown(), newest);
    EXPECT_TRUE(ui_.messages.empty());
}

// End in a list read on demand goes to its last document reading the end
// only; the middle is read as its borders come into sight, in the list's order.
TEST_F(DocList, EndGoesToTheLastDocumentAndTheMiddleIsReadAsItComesIntoSight) {
    // Reads only two rows per packet, so that six documents need more than one read. The old
    // packet size is put back at the end.
    data::Dataset& docs = *dm().RST_DOC;
    const int packet = docs.fetchPacket;
    docs.fetchPacket = 2;
    main().actDelFilter->trigger();
    ASSERT_EQ(docs.rowCount(), 2);
    // Ctrl+End jumps to the last row. Of the six documents, the first two and the last two are
    // read (four in all); Акт первый and Справка are still unread.
    QTest::keyClick(main().cxGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(main().cxGrid1->currentIndex().data().toString().toStdString(), "Письмо");
    EXPECT_EQ(docs.asInt("ID"), idOf("Письмо"));
    EXPECT_EQ(docs.rowCount(), 4) << "more than the two ends was read";
    const std::vector<std::string> newest{"[Папка 9201]", "Акт третий",   "Договор второй",
                                          "Акт первый",   "[Папка 9202]", "Справка",
                                          "[Папка 9203]", "Акт новый",    "Письмо"};
    // Both sides learn they met by reading once more.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == newest && docs.allFetched(); }, 5000))
        << "the middle was not read";
    EXPECT_EQ(shown(), newest);
    EXPECT_EQ(main().cxGrid1->currentIndex().data().toString().toStdString(), "Письмо");
    EXPECT_TRUE(ui_.messages.empty());
    docs.fetchPacket = packet;
}

// Every case first rebuilds the six documents, then narrows the list if it has a step for that. It
// deletes the highlighted row and checks that the list, the grid's current index and RST_DOC all
// stand on the same next document.
TEST_F(DocList, AfterADeleteTheHighlightedRowIsTheCurrentDocument) {
    struct Case {
        const char* where;
        std::function<void(DocList&)> narrow;  // a filter or a search in force
        const char* deleted;
        const char* then;  // highlighted and current afterwards
    } cases[] = {
        {"first", nullptr, "Акт третий", "Договор второй"},
        {"middle", nullptr, "Договор второй", "Акт первый"},
        {"last", nullptr, "Акт первый", "Договор второй"},
        {"the only one of its catalogue", nullptr, "Справка", "Акт новый"},
        {"the only one of the last catalogue",
         [](DocList& t) {
             // Removes Письмо, which leaves Акт новый alone in the last catalogue. Deleting it
             // moves back to Справка, in the catalogue before.
             t.exec("DELETE FROM TBL_DOC WHERE ID = 9305");
             t.main().actDelFilter->trigger();
         },
         "Акт новый", "Справка"},
        {"with a search",
         [](DocList& t) {
             // The search text is in lower case, while the names begin with "Акт". The search
             // hides Договор второй, so the row after Акт третий is Акт первый.
             t.main().edtFind->setText(QStringLiteral("акт"));
             t.main().actFind->trigger();
         },
         "Акт третий", "Акт первый"},
        {"with a filter",
         [](DocList& t) {
             // A condition built by RunCondition with a 10:15 timestamp, followed by a re-read of
             // the document fields.
             t.dm().RunCondition(t.dm().RST_DOC.get(), true, db::Timestamp{db::Date{2026, 12, 13}, db::Time{10, 15, 0}},
                                 "dt", "DAT");
             t.dm().RST_DOC_FIELD->reopen();
         },
         "Договор второй", "Акт третий"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        TearDown();
        SetUp();
        if (k.narrow) k.narrow(*this);
        highlight(k.deleted);
        ASSERT_EQ(main().highlightedDocument(), idOf(k.deleted));
        ui_.messages.clear();
        // One Yes answers the confirmation. Exactly one message must come, and it must name the
        // deleted document.
        ui_.answers = {MsgResult::Yes};
        main().actDelDoc->trigger();
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_NE(ui_.messages[0].text.find(k.deleted), std::string::npos) << ui_.messages[0].text;
        EXPECT_TRUE(rowOf(k.deleted).isValid() == false);
        // One and the same: what is highlighted is what the actions act on.
        EXPECT_EQ(main().highlightedDocument(), idOf(k.then));
        EXPECT_EQ(dm().RST_DOC->asInt("ID"), idOf(k.then));
        EXPECT_EQ(main().cxGrid1->currentIndex().siblingAtColumn(0), rowOf(k.then));
        // A second delete is answered No. Its confirmation must name the new current document,
        // which shows that the action now targets it.
        ui_.messages.clear();
        ui_.answers = {MsgResult::No};
        main().actDelDoc->trigger();
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_NE(ui_.messages[0].text.find(k.then), std::string::npos) << ui_.messages[0].text;
    }
}

// On a catalogue row the highlighted document is 0. None of the three actions raises a message,
// and all six rows stay in the table.
TEST_F(DocList, OnACatalogueRowTheDocumentActionsActOnNothing) {
    highlight("Папка 9202");
    EXPECT_EQ(main().highlightedDocument(), 0);
    main().actDelDoc->trigger();
    main().actShowDoc->trigger();
    main().actEdtDoc->trigger();  // would open a modal editor and wait
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(docCount(), 6);
    // A re-read standing on a document makes it the highlighted one again.
    highlight("Письмо");
    main().actDelFilter->trigger();
    EXPECT_EQ(main().highlightedDocument(), idOf("Письмо"));
}

}  // namespace
