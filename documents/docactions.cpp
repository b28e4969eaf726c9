#include "documents/docactions.h"

#include <QApplication>
#include <memory>
#include <optional>

#include "core/error.h"
#include "core/lang.h"
#include "core/uiservice.h"
#include "data/dm/documents.h"
#include "dataui/report.h"
#include "documents/frmedtdoc.h"
#include "documents/frmfilterdoc.h"

namespace vx::docs {

namespace {

// Restores the cursor however generation ends.
struct BusyCursor {
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// The companion in the other language (steps after the editor closed).
void makeCompanion(QWidget* owner, data::TDM& dm, std::int64_t idDoc) {
    std::optional<data::Companion> companion;
    try {
        companion = data::findCompanion(dm, idDoc);
        if (!companion) return;
        if (ui().messageBox(LangStr("Создать документ для двух языков?", "Құжатты екі тілде жасау керек пе?"),
                            confirmCaption(), MsgIcon::Question, MsgButtons::YesNo, owner) != MsgResult::Yes)
            return;
    } catch (const vx::Error& e) {
        // Only a read: the lists keep their cursors.
        reportError(owner, errorText(e.what()));
        return;
    }
    try {
        data::createCompanion(dm, *companion, idDoc);  // commits, or rolls back and raises
    } catch (const vx::Error& e) {
        reportError(owner, errorText(e.what()));
        return;
    }
    data::reopenDocumentLists(dm);
}

}  // namespace

void actDocAddExecute(QWidget* owner, data::TDM& dm, const std::function<bool()>& createDocSetting) {
    try {
        data::Dataset& doc = *dm.RST_DOC;
        if (!doc.active()) doc.open();
        // The key is reserved now; the row is stored once a template is chosen.
        doc.append();
        std::unique_ptr<TFrmEdtDoc> f;
        try {
            f = std::make_unique<TFrmEdtDoc>(owner, dm, doc.asInt("ID"), false);
        } catch (const vx::Error&) {
            doc.cancel();  // no editor, no reserved row left behind
            throw;
        }
        doc.setValue("ID_FOLDER", std::int64_t{0});
        if (const auto folder = data::defaultFolderName(dm)) doc.setValue("FOLDER_NAME", *folder);
        const bool ok = f->exec() == QDialog::Accepted;
        const bool stored = f->stored();
        const std::int64_t id = f->FIdDoc;
        // A change made in the settings window meanwhile applies.
        const bool both = createDocSetting ? createDocSetting() : false;
        if (ok && both && stored) makeCompanion(owner, dm, id);
    } catch (const vx::Error& e) { reportError(owner, e); }
}

void actEdtDocExecute(QWidget* owner, data::TDM& dm) {
    try {
        if (data::currentDocumentId(dm) == 0) return;
        auto f = std::make_unique<TFrmEdtDoc>(owner, dm, dm.RST_DOC->asInt("ID"), true);
        f->exec();
    } catch (const vx::Error& e) { reportError(owner, e); }
}

void actDelDocExecute(QWidget* owner, data::TDM& dm, std::int64_t thenCurrent) {
    try {
        if (data::currentDocumentId(dm) == 0) return;
        data::Dataset& doc = *dm.RST_DOC;
        std::string text = LangStr("%s от %s", "%s (%s)");
        text.replace(text.find("%s"), 2, doc.text("DOC_NAME"));
        text.replace(text.find("%s"), 2, doc.text("DATE_CREATE"));
        if (!confirmDelete(owner, text)) return;
        dm.DeleteRecord(&doc);
        // A catalogue left without documents leaves the list.
        if (dm.RST_REF_FOLDER_VIEW->active()) dm.RST_REF_FOLDER_VIEW->reopen();
        if (thenCurrent != 0) doc.locate("ID", thenCurrent);
    } catch (const vx::Error& e) { reportError(owner, e); }
}

void actShowDocExecute(QWidget* owner, data::TDM& dm) {
    if (data::currentDocumentId(dm) == 0) return;
    std::string failure;
    std::vector<std::string> unreadable;
    {
        BusyCursor busy;
        try {
            unreadable = dm.ShowDoc();
        } catch (const vx::Error& e) { failure = e.what(); }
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
    } catch (const vx::Error& e) { reportError(owner, e); }
}

void actDelFilterExecute(QWidget* owner, data::TDM& dm) {
    try {
        // The document the user stands on stays the current one in the whole list.
        data::clearDocumentFilter(dm, data::currentDocumentId(dm));
    } catch (const vx::Error& e) { reportError(owner, e); }
}

}  // namespace vx::docs
