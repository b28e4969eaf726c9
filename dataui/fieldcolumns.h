#pragma once
// The columns of a model over a dataset: which field each shows, and the
// captions callers (the language files) set over the fields' own labels.
#include <QStringList>
#include <QVariant>
#include <vector>

#include "data/db/dataset.h"
#include "dataui/qtvalue.h"

namespace vx::dataui {

class FieldColumns {
public:
    // The fields named here in this order; when none are named, the visible
    // fields, and the hidden ones too when asked. Takes effect at rebuild.
    void setNames(const QStringList& names) { names_ = names; }
    void setIncludeHidden(bool include) { includeHidden_ = include; }
    // Keeps one column without a field when no field is shown (a tree still
    // shows its nodes' own text).
    void setKeepOne(bool keep) { keepOne_ = keep; }

    void rebuild(const data::Dataset& ds);
    void clear() { cols_.clear(); }

    int count() const { return static_cast<int>(cols_.size()); }
    int field(int column) const { return column >= 0 && column < count() ? cols_[static_cast<size_t>(column)] : -1; }
    int column(int field) const;  // -1 when the field is not shown

    // The caller's caption, else the field's label; null when neither.
    QVariant header(const data::Dataset& ds, int section) const;
    // Takes a caption of a horizontal header cell; false when the request is not one.
    bool setCaption(int section, Qt::Orientation o, const QVariant& value, int role) {
        return captions_.set(section, count(), o, value, role);
    }

private:
    std::vector<int> cols_;  // field index per column (-1 for the kept one)
    QStringList names_;
    bool includeHidden_ = false;
    bool keepOne_ = false;
    HeaderCaptions captions_;
};

}  // namespace vx::dataui
