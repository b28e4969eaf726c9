#pragma once
// The template search window: finds a template by a part of its name or text
// for the document editor, which reads the choice from RST_GRID_REF_DOC.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "data/dm/dm.h"
#include "dataui/frmbase.h"
#include "documents/searchbox.h"

namespace vx::dataui {
class DatasetTableModel;
}

namespace vx::docs {

class TFrmFindDoc : public dataui::TFrmBase {
    Q_OBJECT
public:
    TFrmFindDoc(QWidget* owner, data::TDM& dm);
    ~TFrmFindDoc() override;

    // Captions of the name and the type column.
    void setColumnCaptions(const QString& name, const QString& type);

    QLineEdit* edtFind;
    QTableView* cxGrid1;
    QLabel* Label2;
    QPushButton* Button2;
    QAction *actFind, *actSelect, *actViewDoc;
    TSearchBox* search() const { return search_; }
    dataui::DatasetTableModel* model() const { return model_; }

    void actSelectExecute();
    void actViewDocExecute();

private:
    void FormCreate();
    data::TDM& dm_;
    dataui::DatasetTableModel* model_ = nullptr;
    TSearchBox* search_ = nullptr;
};

}  // namespace vx::docs
