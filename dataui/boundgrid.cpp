/*
 * Provides the out-of-line parts of BoundGrid and the factory for a document's value-grid model.
 */
#include "dataui/boundgrid.h"

#include "dataui/cursorsync.h"
#include "dataui/datasettablemodel.h"
#include "dataui/emptylist.h"

namespace vx::dataui {

namespace detail {

void showEmptyText(QAbstractItemView* view, const QString& text) {
    // Only direct children are searched, so a view gets at most one empty-list text, and a second
    // call is ignored.
    if (!view->findChild<EmptyListText*>(QString(), Qt::FindDirectChildrenOnly)) installEmptyListText(view, text);
}

QObject* linkCursor(QAbstractItemView* view) { return new DatasetCursorLink(view); }

void letGo(QAbstractItemView* view, QPointer<QObject>& link, QAbstractItemModel* model) {
    // The link is deleted while the view and the model still exist. The view is detached only if
    // it still shows this model, and then the model is deleted. A null QPointer makes the delete
    // do nothing.
    delete link.data();
    link = nullptr;
    if (view && model && view->model() == model) view->setModel(nullptr);
    delete model;
}

}  // namespace detail

std::unique_ptr<DatasetTableModel> valueGridModel(data::Dataset& values) {
    auto m = std::make_unique<DatasetTableModel>(values);
    m->setColumns(
        {QStringLiteral("FIELD_NAME_TEXT"), QStringLiteral("FIELD_VALUE"), QStringLiteral("FIELD_TEXT_PRIMER")});
    m->setEditable(true);
    m->setFieldReadOnly(QStringLiteral("FIELD_NAME_TEXT"), true);
    m->setFieldReadOnly(QStringLiteral("FIELD_TEXT_PRIMER"), true);
    // Value-store failures raised by the model are routed to the UI from here on.
    reportFailuresThroughUi(m.get());
    return m;
}

}  // namespace vx::dataui
