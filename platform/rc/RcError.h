#pragma once
// Errors of the resource compiler: the script, the line and what was expected against what was found.

#include <stdexcept>
#include <string>

namespace sdrc {

class RcError : public std::runtime_error {
public:
    /// `line` is 1-based; 0 when the error concerns the script as a whole.
    RcError(int line, const std::string& message)
        : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message),
          line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

} // namespace sdrc
