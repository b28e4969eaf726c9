#pragma once
// Pieces the template windows share: the white header band, actions with
// names the language files address, Enter as OK anywhere in a dialog, and
// a list box over a column that holds a small code.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <utility>
#include <vector>

#include "dataui/dbcontrols.h"

namespace vx::templates {

// Header with a picture (Image1) and a bold title (Label1).
QWidget* makeHeader(QWidget* parent, QLabel*& image, QLabel*& title);
QAction* makeAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key = {});
// A push button that shows and triggers an action.
QPushButton* actionButton(QWidget* parent, const char* name, QAction* action);

// Return or Enter pressed without modifiers in any widget of the dialog
// triggers `ok`; Shift/Ctrl+Enter keep their meaning (a line break in a memo).
class EnterAsOk : public QObject {
public:
    EnterAsOk(QDialog* dialog, QAction* ok);
    // Call once the dialog's widgets exist.
    void watchChildren();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* dialog_;
    QAction* ok_;
};

// A list of fixed texts, each standing for an integer stored in the field.
class DbCodeCombo : public QComboBox, public dataui::DataControl {
public:
    explicit DbCodeCombo(std::vector<std::pair<QString, int>> items, QWidget* parent = nullptr);
    dataui::FieldLink& link() override { return link_; }

private:
    void reload();
    std::vector<std::pair<QString, int>> items_;
    dataui::FieldLink link_;
};

}  // namespace vx::templates
