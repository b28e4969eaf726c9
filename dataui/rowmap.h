#pragma once
// What the cursor link needs from a model: which dataset row an index shows,
// and the index of a dataset row.
#include <QModelIndex>
#include <vector>

#include "data/dataset.h"

namespace vx::dataui {

class DatasetRowMap {
public:
    virtual ~DatasetRowMap() = default;
    virtual std::vector<data::Dataset*> datasets() const = 0;
    virtual data::Dataset* datasetAt(const QModelIndex& index) const = 0;
    virtual int datasetRow(const QModelIndex& index) const = 0;  // -1 when none
    virtual QModelIndex indexOfRow(const data::Dataset& ds, int row) const = 0;
};

// A dataset row change announced after the fact: while the model tells its
// views about it, rows it still numbers the old way map to the dataset's new
// numbering through this.
struct PendingShift {
    int at = -1;
    int delta = 0;  // +1 a row was inserted at `at`, -1 the row at `at` was removed
    int map(int oldRow) const {
        if (delta > 0) return oldRow >= at ? oldRow + 1 : oldRow;
        if (delta < 0) return oldRow == at ? -1 : (oldRow > at ? oldRow - 1 : oldRow);
        return oldRow;
    }
};

}  // namespace vx::dataui
