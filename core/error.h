#pragma once
// The one error the layers throw for a failed user action; the text is what
// the user sees. The application and its windows catch this.
#include <stdexcept>
#include <string>

namespace vx {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vx
