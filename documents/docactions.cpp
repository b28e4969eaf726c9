#include "documents/docactions.h"

#include <QApplication>
#include <QString>
#include <memory>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "dataui/report.h"
#include "documents/frmedtdoc.h"
#include "documents/frmfilterdoc.h"

namespace vx::docs {

namespace {

bool currentIdIsZero(data::TDM& dm) {
    const data::Dataset& doc = *dm.RST_DOC;
    if (!doc.active() || doc.currentRow() < 0) return true;
    const db::Value id = doc.value("ID");
    auto* i = std::get_if<std::int64_t>(&id);
    return !i || *i == 0;
}

// Restores the cursor however generation ends.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The companion in the other language (steps after the editor closed).
void makeCompanion(QWidget* owner, data::TDM& dm, std::int64_t idDoc) {
    std::string companion;
    std::int64_t companionId = 0;
    try {
        auto& q = dm.qQueryRead;
        q.setSql("SELECT ID_DOC, DOC_NAME_REF, ID_DOC_TYPE FROM VIEW_DOC WHERE ID = :ID");
        q.setParam("ID", idDoc);
        q.exec();
        if (q.eof() || db::isNull(q.value("ID_DOC_TYPE"))) {
            q.close();
            return;
        }
        const std::string templateName = q.asString("DOC_NAME_REF");
        const std::int64_t type = q.asInt("ID_DOC_TYPE");
        const std::int64_t own = q.asInt("ID_DOC");
        q.close();
        companion = CompanionName(templateName);
        q.setSql(
            "SELECT * FROM VIEW_REF_DOC WHERE VIEW_REF_DOC.DOC_NAME LIKE :DOCNAME AND ID_DOC_TYPE = :DOC_TYPE "
            "AND ID <> :OWN");  // never the document's own template
        q.setParam("DOCNAME", companion);
        q.setParam("DOC_TYPE", type);
        q.setParam("OWN", own);
        q.exec();
        const bool found = !q.eof();
        if (found) companionId = q.asInt("ID");
        q.close();
        if (!found) return;
        if (ui().messageBox(LangStr("Создать документ для двух языков?", "Құжатты екі тілде жасау керек пе?"),
                            confirmCaption(), MsgIcon::Question, MsgButtons::YesNo,
                            owner) != MsgResult::Yes)
            return;
    } catch (const vx::Error& e) {
        // Only a read: closing the query is enough, the lists keep their cursors.
        dm.qQueryRead.close();
        reportError(owner, errorText(e.what()));
        return;
    }
    try {
        auto& w = dm.qQueryWrite;
        w.setSql("EXECUTE PROCEDURE LANG_CLONE_DOC(:DOC_NAME, :ID_DOC_TYPE, :ID_D)");
        w.setParam("DOC_NAME", companion);
        w.setParam("ID_DOC_TYPE", companionId);
        w.setParam("ID_D", idDoc);
        w.exec();  // commits, or rolls back and raises
    } catch (const vx::Error& e) {
        reportError(owner, errorText(e.what()));
        return;
    }
    reopenDocumentLists(dm);
}

}  // namespace

void reopenDocumentLists(data::TDM& dm, std::int64_t id) {
    if (dm.RST_REF_FOLDER_VIEW->active()) {
        dm.RST_REF_FOLDER_VIEW->reopen();
        dm.RST_REF_FOLDER_VIEW->fetchAllRows();
    }
    data::Dataset& doc = *dm.RST_DOC;
    if (doc.active()) doc.reopen();
    else doc.open();
    doc.fetchAllRows();
    if (id != 0) doc.locate("ID", id);
    data::Dataset& fields = *dm.RST_DOC_FIELD;
    if (fields.active()) fields.reopen();
    else fields.open();
    fields.fetchAllRows();
}

std::string CompanionName(const std::string& templateName) {
    static const QString kaz = QStringLiteral("(КАЗ)"), rus = QStringLiteral("(РУС)");
    const QString name = QString::fromStdString(templateName);
    // A Kazakh template's companion is the Russian one: the rule read backwards.
    if (name.endsWith(kaz)) return (name.chopped(kaz.size()) + rus).toStdString();
    const std::u32string chars = name.toStdU32String();
    std::u32string kept = chars.size() > 5 ? chars.substr(0, chars.size() - 5) : std::u32string();
    return (QString::fromStdU32String(kept) + kaz).toStdString();
}

void actDocAddExecute(QWidget* owner, data::TDM& dm, const std::function<bool()>& createDocSetting) {
    try {
        std::unique_ptr<TFrmEdtDoc> f(new TFrmEdtDoc(owner, dm));
        data::Dataset& doc = *dm.RST_DOC;
        if (!doc.active()) doc.open();
        // The key is reserved now; the row is stored once a template is chosen.
        doc.append();
        f->FIdDoc = doc.asInt("ID");
        f->FFlagView = false;
        f->setCaptions(true);
        doc.setValue("ID_FOLDER", std::int64_t{0});
        {
            db::Statement q(doc.readTransaction(), "SELECT FOLDER_NAME FROM REF_FOLDER_DOC WHERE ID = 0");
            q.execute();
            if (q.fetch()) doc.setValue("FOLDER_NAME", q.getString("FOLDER_NAME"));
        }
        const bool ok = f->exec() == QDialog::Accepted;
        const bool stored = f->stored();
        const std::int64_t id = f->FIdDoc;
        // A change made in the settings window meanwhile applies.
        const bool both = createDocSetting ? createDocSetting() : false;
        if (ok && both && stored) makeCompanion(owner, dm, id);
    } catch (const vx::Error& e) {
        reportError(owner, e);
    }
}

void actEdtDocExecute(QWidget* owner, data::TDM& dm) {
    try {
        if (currentIdIsZero(dm)) return;
        std::unique_ptr<TFrmEdtDoc> f(new TFrmEdtDoc(owner, dm));
        f->setCaptions(false);
        f->FIdDoc = dm.RST_DOC->asInt("ID");
        f->FFlagView = true;
        f->exec();
    } catch (const vx::Error& e) {
        reportError(owner, e);
    }
}

void actDelDocExecute(QWidget* owner, data::TDM& dm, std::int64_t thenCurrent) {
    try {
        if (currentIdIsZero(dm)) return;
        data::Dataset& doc = *dm.RST_DOC;
        std::string text = LangStr("%s от %s", "%s (%s)");
        text.replace(text.find("%s"), 2, doc.text("DOC_NAME"));
        text.replace(text.find("%s"), 2, doc.text("DATE_CREATE"));
        if (!confirmDelete(owner, text)) return;
        dm.DeleteRecord(&doc);
        // A catalogue left without documents leaves the list.
        if (dm.RST_REF_FOLDER_VIEW->active()) dm.RST_REF_FOLDER_VIEW->reopen();
        if (thenCurrent != 0) doc.locate("ID", thenCurrent);
    } catch (const vx::Error& e) {
        reportError(owner, e);
    }
}

void actShowDocExecute(QWidget* owner, data::TDM& dm) {
    if (currentIdIsZero(dm)) return;
    std::string failure;
    std::vector<std::string> unreadable;
    {
        BusyCursor busy;
        try {
            unreadable = dm.ShowDoc();
        } catch (const vx::Error& e) {
            failure = e.what();
        }
    }
    if (!failure.empty()) reportError(owner, failure);
    // The document is open with those places as typed; the user is told which.
    reportUnreadable(owner, unreadable);
}

void reportUnreadable(QWidget* owner, const std::vector<std::string>& fields) {
    if (fields.empty()) return;
    ui().messageBox(docgen::unreadableMessage(fields), LangStr("Сообщение", "Хабарлама"), MsgIcon::Warning,
                    MsgButtons::Ok, owner);
}

void actFilterExecute(QWidget* owner, data::TDM& dm) {
    try {
        TFrmFilterDoc f(owner, dm, DocFilter::load());
        f.setWindowTitle(QString::fromStdString(LangStr("Фильтр", "Сүзгіш")));
        f.exec();
        // Kept however the window closed; keeping them never applies them.
        f.settings().save();
    } catch (const vx::Error& e) {
        reportError(owner, e);
    }
}

void actDelFilterExecute(QWidget* owner, data::TDM& dm) {
    try {
        // The document the user stands on stays the current one in the whole list.
        const std::int64_t current = currentIdIsZero(dm) ? 0 : dm.RST_DOC->asInt("ID");
        dm.DisableAllCondition(dm.RST_DOC.get());
        for (data::Dataset* d : {dm.RST_REF_FOLDER_VIEW.get(), dm.RST_DOC.get(), dm.RST_DOC_FIELD.get()}) {
            if (d->active()) d->reopen();
            else d->open();
            if (d == dm.RST_DOC.get() && current != 0) d->locate("ID", current);
        }
    } catch (const vx::Error& e) {
        reportError(owner, e);
    }
}

}  // namespace vx::docs
