#pragma once
// Values typed earlier for a field, offered while a value is being typed.
#include <cstdint>
#include <string>
#include <vector>

#include "data/dm/dm.h"

namespace vx::docs {

// The values stored for the dictionary field fieldRef, and for every field of
// the same FIELD_NAME, in documents other than exceptDoc: most recent first,
// without repeats or empty values, at most `limit`.
std::vector<std::string> EarlierValues(data::TDM& dm, std::int64_t fieldRef, std::int64_t exceptDoc, int limit = 10);

}  // namespace vx::docs
