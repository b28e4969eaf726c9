#pragma once
// A document on the first sample template, focused in the main window, with a
// text typed into its first value cell and not confirmed (the editor still open).
#include <QAbstractItemView>
#include <QLineEdit>
#include <QTableView>
#include <string>

#include "app/frmmain.h"

namespace vxtest {

// Returns the key of the value row typed into; -1 when the editor did not open.
inline long long typeUnconfirmed(vx::app::TFrmMain& m, const QString& text, long long docId) {
    auto q = m.dm()->writeQuery();
    const std::string id = std::to_string(docId);
    for (const std::string& sql : {"INSERT INTO TBL_DOC (ID, ID_DOC, DOC_NAME, ID_FOLDER) VALUES (" + id +
                                       ", (SELECT MIN(ID) FROM REF_DOC), 'Набранный', 0)",
                                   "EXECUTE PROCEDURE SP_INSERT_DOC_FIELD(" + id + ")"}) {
        q.setSql(sql);
        q.exec();
    }
    m.TabSettingClick(0);
    if (!m.dm()->RST_DOC->locate("ID", static_cast<std::int64_t>(docId))) return -1;
    auto& fields = *m.dm()->RST_DOC_FIELD;
    if (!fields.active() || fields.isEmpty()) return -1;
    QTableView* grid = m.cxGrid2;
    const QModelIndex cell = grid->model()->index(0, 1);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(cell));
    if (!editor) return -1;
    editor->setText(text);
    fields.setCurrentRow(0);
    return std::get<std::int64_t>(fields.value("ID"));
}

}  // namespace vxtest
