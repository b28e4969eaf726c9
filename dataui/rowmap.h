#pragma once
// What the cursor link needs from a model: which dataset row an index shows,
// and the index of a dataset row.
#include <QModelIndex>
#include <vector>

#include "data/db/dataset.h"

namespace vx::dataui {

class DatasetRowMap {
public:
    virtual ~DatasetRowMap() = default;
    virtual std::vector<data::Dataset*> datasets() const = 0;
    virtual data::Dataset* datasetAt(const QModelIndex& index) const = 0;
    virtual int datasetRow(const QModelIndex& index) const = 0;  // -1 when none
    virtual QModelIndex indexOfRow(const data::Dataset& ds, int row) const = 0;
};

}  // namespace vx::dataui
