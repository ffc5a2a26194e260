// The CSS named-colour table: lower-case names in byte order, each with its
// colour packed as alpha, red, green, blue from the high byte down.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

struct CSSColorNameEntry {
  const char* name;
  UInt32 packed;
};

inline constexpr UInt32 kCSSColorNameCount = 148;
extern const CSSColorNameEntry kCSSColorNames[kCSSColorNameCount];

}  // namespace Common
}  // namespace zel
