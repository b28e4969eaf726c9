#pragma once
// The template search window: finds a template by a part of its name or text
// for the document editor, which takes the choice from choose().
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdint>
#include <optional>
#include <string>

#include "data/dm/dm.h"
#include "dataui/boundgrid.h"
#include "dataui/datasettablemodel.h"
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

    struct Choice {
        std::int64_t id;   // the template's key
        std::string name;  // its name
    };
    // Shows the window modally; the template chosen, none when it was closed without.
    std::optional<Choice> choose();

    QLineEdit* edtFind;
    QTableView* cxGrid1;
    QLabel* Label2;
    QPushButton* Button2;
    QAction *actFind, *actSelect, *actViewDoc;
    TSearchBox* search() const { return search_; }
    dataui::DatasetTableModel* model() const { return model_.get(); }

    void actSelectExecute();
    void actViewDocExecute();

private:
    void FormCreate();
    data::TDM& dm_;
    dataui::BoundGrid<dataui::DatasetTableModel> model_;
    TSearchBox* search_ = nullptr;
};

}  // namespace vx::docs
