#pragma once
// Result codes of the host's user-input functions and LISP results.

namespace TsRt {

constexpr int Normal = 5100;   // the input was given
constexpr int None = 5000;     // nothing was given (Enter on an empty line where that is allowed)
constexpr int Error = -5001;
constexpr int Cancel = -5002;
constexpr int Reject = -5003;
constexpr int Keyword = -5005;

}  // namespace TsRt
