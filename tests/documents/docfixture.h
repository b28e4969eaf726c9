#pragma once
// The sample templates in a fresh database, the document lists open as the
// main window keeps them, and helpers that act on the modal windows the
// actions open, as a user would.
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "core/lang.h"
#include "data/firstrun/samples.h"
#include "dataui/datasettreemodel.h"
#include "documents/docactions.h"
#include "documents/frmedtdoc.h"
#include "references/treeref.h"
#include "reffixture.h"

namespace vxtest {

class DocTest : public RefTest {
protected:
    vx::LangScope russian_{vx::Lang::Rus};
    void SetUp() override {
        RefTest::SetUp();
        vx::firstrun::loadSampleTemplates(c());
        dm().FTemp = (testRoot() / "tmp").string() + "/";
        dm().RST_REF_FOLDER_VIEW->open();
        dm().RST_DOC->open();
        dm().RST_DOC_FIELD->open();
    }
    void TearDown() override {
        for (vx::data::Dataset* d : dm().all()) d->close();
        RefTest::TearDown();
    }

    // Types text as keys would (any alphabet).
    static void typeText(QWidget* w, const QString& text) {
        for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }

    std::int64_t templateId(const std::string& name) {
        auto v = scalar(c(), "SELECT ID FROM REF_DOC WHERE DOC_NAME = :N", {{"N", name}});
        auto* id = std::get_if<std::int64_t>(&v);
        EXPECT_NE(id, nullptr) << name;
        return id ? *id : -1;
    }
    std::int64_t count(const std::string& sql) { return std::get<std::int64_t>(scalar(c(), sql)); }
    // The Kazakh template "Шарт" (tests/docgen/fixtures/words.docx): SUM in figures,
    // in words and as money, D as typed and in full, NUM in words.
    std::int64_t addWordsTemplate() {
        std::ifstream in(VX_WORDS_TEMPLATE, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty());
        const std::int64_t tpl =
            std::get<std::int64_t>(scalar(c(), "SELECT NEXT VALUE FOR GEN_REF_DOC FROM RDB$DATABASE"));
        exec(c(),
             "INSERT INTO VIEW_REF_DOC (ID, ID_DOC_TYPE, DOC_NAME, DOC_DATA, R_NAME, DOC_LANG) VALUES (:I, "
             "(SELECT MIN(ID) FROM REF_DOC_TYPE), 'Шарт', :B, 0, 2)",
             {{"I", tpl}, {"B", vx::db::Bytes{bytes}}});
        for (const char* f : {"SUM", "D", "NUM"})
            exec(c(), "EXECUTE PROCEDURE SP_INSRT_FLD_NAME(2, :T, :F)", {{"T", tpl}, {"F", std::string(f)}});
        exec(c(),
             "UPDATE REF_FIELD SET FIELD_NAME_TEXT = 'Поле ' || FIELD_NAME WHERE FIELD_NAME IN ('SUM', 'D', 'NUM')");
        return tpl;
    }

    // Runs `act` on the next modal window of class T once it shows.
    template <class T>
    static void onModalOf(std::function<void(T*)> act) {
        auto* t = new QTimer;
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, [t, act] {
            if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
                t->stop();
                t->deleteLater();
                act(w);
            }
        });
        t->start();
    }

    // In the template tree: focuses the node showing `text` and presses "Выбрать".
    static void pickInTree(const QString& text) {
        onModalOf<vx::refs::TfrmTreeRef>([text](vx::refs::TfrmTreeRef* w) {
            const auto hits = w->model()->match(w->model()->index(0, 1), Qt::DisplayRole, text, 1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(hits.isEmpty()) << text.toStdString();
            w->cxTree->selectionModel()->setCurrentIndex(
                hits.first(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QCoreApplication::processEvents();
            w->actSelect->trigger();
        });
    }

    // Creates a document: `inEditor` runs in the open editor, which it must close.
    void create(std::function<void(vx::docs::TFrmEdtDoc*)> inEditor, bool bothLanguages = false) {
        bool ran = false;
        onModalOf<vx::docs::TFrmEdtDoc>([&](vx::docs::TFrmEdtDoc* f) {
            ran = true;
            inEditor(f);
        });
        vx::docs::actDocAddExecute(nullptr, dm(), [bothLanguages] { return bothLanguages; });
        EXPECT_TRUE(ran);
    }

    // A stored document of template `tpl` named `name`, with values by field name.
    std::int64_t storeDocument(const std::string& tpl, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& values,
                               const std::string& created = "2026-03-01 10:00:00") {
        const std::int64_t id =
            std::get<std::int64_t>(scalar(c(), "SELECT NEXT VALUE FOR GEN_TBL_DOC FROM RDB$DATABASE"));
        exec(c(),
             "INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, DATE_CREATE, ID_FOLDER) VALUES (:I, :T, :N, "
             "CAST(:D AS TIMESTAMP), 0)",
             {{"I", id}, {"T", templateId(tpl)}, {"N", name}, {"D", created}});
        exec(c(), "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(:I)", {{"I", id}});
        for (const auto& [field, value] : values)
            exec(c(),
                 "UPDATE TBL_DOC_FIELD SET FIELD_VALUE = :V WHERE ID_DOC = :I AND ID_FIELD_REF IN "
                 "(SELECT ID FROM REF_FIELD WHERE FIELD_NAME = :F)",
                 {{"V", value}, {"I", id}, {"F", field}});
        return id;
    }
    void reopenDocuments() {
        dm().RST_REF_FOLDER_VIEW->reopen();
        dm().RST_DOC->reopen();
        dm().RST_DOC->fetchAllRows();
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> out;
        auto& d = *dm().RST_DOC;
        d.fetchAllRows();
        const int f = d.fieldIndex("DOC_NAME");
        for (int r = 0; r < d.rowCount(); ++r) out.push_back(d.text(r, f));
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace vxtest
