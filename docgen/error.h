#pragma once
#include <string>

#include "core/error.h"

namespace vx::docgen {

// Every failure inside document generation; the text is what the user sees.
class Error : public vx::Error {
public:
    using vx::Error::Error;
};

}  // namespace vx::docgen
