#pragma once
// The search box over a list of documents or templates: the grey hint is the
// box's placeholder, never its text; Enter (or the window's "Поиск") searches
// the names and texts, Esc or leaving the box empty shows the whole list again.
#include <QObject>
#include <QString>
#include <functional>

#include "data/dm/dm.h"

class QLineEdit;

namespace vx::docs {

class TSearchBox : public QObject {
    Q_OBJECT
public:
    // after: what the window does once its list was re-read (open the details).
    TSearchBox(QLineEdit* box, data::TDM& dm, data::Dataset& list, std::function<void()> after = {});

    static QString hintText();
    QLineEdit* box() const { return box_; }
    // Searches for the box's text; an empty box shows the list without search.
    void RunSearch();
    // Empties the box (the hint shows) and removes the search from the list.
    void ResetSearch();
    // The text the list is searched for now ("" when no search is in force).
    QString activeSearch() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box_;
    data::TDM& dm_;
    data::Dataset& list_;
    std::function<void()> after_;
};

}  // namespace vx::docs
