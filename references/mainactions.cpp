/*
 * Builds the main window's reference windows. Each create function makes its window from a dataset
 * of the data module, sets a retranslate closure and calls it once so the captions match the
 * current language. showDocTypes runs its window modally and destroys it on return; the other two
 * show theirs modelessly through modeless.
 */
#include "references/mainactions.h"

#include <memory>

#include "core/lang.h"
#include "data/db/refusal.h"
#include "dataui/report.h"
#include "references/gridref.h"
#include "references/treeref.h"

namespace vx::refs {

std::unique_ptr<TfrmTreeRef> createDocTypes(QWidget* owner, data::TDM& dm) {
    auto w = TfrmReference::CreateParam<TfrmTreeRef>(owner, *dm.RST_DOC_TYPE, false, "Типы документов", "ID",
                                                     "ID_PARENT", "DOC_TYPE");
    // Captures the raw window pointer, so moving the unique_ptr out leaves the closure unaffected.
    w->retranslate = [w = w.get()] {
        w->setReferenceCaption(L("Типы документов", "Құжаттардың үлгілері"));
        w->setColumnCaption(1, L("Тип документа", "Құжаттың үлгісі"));
    };
    w->retranslate();
    return w;
}

// exec returns once the window closes, and the temporary unique_ptr then destroys it.
void showDocTypes(QWidget* owner, data::TDM& dm) { createDocTypes(owner, dm)->exec(); }

std::unique_ptr<TfrmGridRef> createFieldRef(QWidget* owner, data::TDM& dm) {
    auto w = TfrmReference::CreateParam<TfrmGridRef>(owner, *dm.RST_REF_FIELD, false, "Поля документов", "ID", "",
                                                     "FIELD_NAME");
    w->retranslate = [w = w.get()] {
        w->setReferenceCaption(L("Поля документов", "Құжаттың аялары"));
        w->setColumnCaption(1, L("Имя поля в документе", "Құжаттағы аяның аталуы"));
        w->setColumnCaption(2, L("Описание поля", "Аяны сипаттау"));
        w->setColumnCaption(3, L("Пример заполнения поля", "Аяны толтыру мысалы"));
        w->setColumnCaption(4, L("Сортировка", "Сұрыптау"));
    };
    w->retranslate();
    return w;
}

std::unique_ptr<TfrmGridRef> createCatalog(QWidget* owner, data::TDM& dm) {
    auto w =
        TfrmReference::CreateParam<TfrmGridRef>(owner, *dm.RST_REF_FOLDER, false, "Каталоги", "ID", "", "FOLDER_NAME");
    // An empty string when no row is current or the ID is not 0; otherwise the refusal text.
    w->deleteRefusal = [w = w.get()]() -> std::string {
        const data::Dataset* d = w->dataset();
        if (!d || !d->active() || d->currentRow() < 0) return {};
        // New documents start in catalogue 0; the database refuses it too.
        return db::sameKey(d->value("ID"), std::int64_t{0}) ? data::builtinCatalogueRefusal() : std::string();
    };
    w->retranslate = [w = w.get()] { w->setReferenceCaption(L("Каталоги", "Каталогтар")); };
    w->retranslate();
    return w;
}

namespace {
// The window frees itself once closed.
TfrmGridRef* modeless(std::unique_ptr<TfrmGridRef> window) {
    // Ownership passes from the unique_ptr to the window's own deleteLater, which runs once the
    // dialog finishes.
    TfrmGridRef* w = window.release();
    QObject::connect(w, &QDialog::finished, w, &QObject::deleteLater);
    w->show();
    return w;
}
}  // namespace

TfrmGridRef* showFieldRef(QWidget* owner, data::TDM& dm) { return modeless(createFieldRef(owner, dm)); }
TfrmGridRef* showCatalog(QWidget* owner, data::TDM& dm) { return modeless(createCatalog(owner, dm)); }

}  // namespace vx::refs
