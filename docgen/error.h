#pragma once
#include <stdexcept>
#include <string>

namespace vx::docgen {

// Every failure inside document generation; the text is what the user sees.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vx::docgen
