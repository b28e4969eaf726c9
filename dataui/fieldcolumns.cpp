/*
 * Maps model columns to dataset field indexes, rebuilt either from the named fields or from field
 * visibility, and answers header captions from the caller's overrides or the fields' labels.
 */
#include "dataui/fieldcolumns.h"

namespace vx::dataui {

void FieldColumns::rebuild(const data::Dataset& ds) {
    cols_.clear();
    if (!names_.isEmpty()) {
        // Names the dataset lacks are skipped, so there can be fewer columns than names.
        for (const QString& n : names_)
            if (const int f = ds.fieldIndex(stdstr(n)); f >= 0) cols_.push_back(f);
    } else {
        for (size_t f = 0; f < ds.fields.size(); ++f)
            if (ds.fields[f].visible || includeHidden_) cols_.push_back(static_cast<int>(f));
    }
    // With keepOne_ the model still has one column; field(0) then gives -1, and header gives a
    // caller caption or null.
    if (cols_.empty() && keepOne_) cols_.push_back(-1);
}

int FieldColumns::column(int field) const {
    if (field < 0) return -1;
    for (size_t c = 0; c < cols_.size(); ++c)
        if (cols_[c] == field) return static_cast<int>(c);
    return -1;
}

QVariant FieldColumns::header(const data::Dataset& ds, int section) const {
    if (const QString* c = captions_.find(section)) return *c;
    const int f = field(section);
    if (f < 0 || f >= static_cast<int>(ds.fields.size())) return {};
    return fieldLabel(ds.fields[static_cast<size_t>(f)]);
}

}  // namespace vx::dataui
