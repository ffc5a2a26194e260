// Whether two paths name one file (links followed), to detect saving over
// the file a document was opened from.
#pragma once

#include <string>

namespace zel {
namespace Common {

// Two empty paths are the same; one empty path is not. False when `b`
// cannot be looked at or does not exist.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace Common
}  // namespace zel
