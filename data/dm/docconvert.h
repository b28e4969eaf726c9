#pragma once
// The current document of the data module in the other alphabet.
#include <vector>

#include "data/dm/dm.h"
#include "docgen/fillconvert.h"

namespace vx::data {

// The current document's field values as its template's fields name them.
std::vector<docgen::FieldValue> documentValues(TDM& dm);
// The current document as ShowDoc makes it, with its text passed through
// convert before it opens; Word templates only.
void showDocConverted(TDM& dm, const docgen::native::TextConverter& convert);

}  // namespace vx::data
