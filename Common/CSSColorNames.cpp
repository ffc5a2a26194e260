#include "Common/CSSColorNames.h"

#include <algorithm>
#include <cstring>

#include "Common/CSSColorNamesData.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/StackBackedString.h"
#include "Common/ToLowerAsciiInPlace.h"

namespace zel {
namespace Common {

namespace {

constexpr UInt32 kOpaqueBlack = 0xFF000000u;

}  // namespace

UInt32 LookupCSSColorName(const StringRef& name) {
  // Names up to 15 bytes are lower-cased without a heap block.
  StackBackedString<16> lower(name);
  ToLowerAsciiInPlace(lower.MutableData(), lower.Length());
  const StringRef key(lower.Data(), lower.Length());
  const CSSColorNameEntry* const begin = kCSSColorNames;
  const CSSColorNameEntry* const end = kCSSColorNames + kCSSColorNameCount;
  const CSSColorNameEntry* it = std::lower_bound(
      begin, end, key, [](const CSSColorNameEntry& e, const StringRef& k) { return StringRef(e.name) < k; });
  if (it != end && StringRef(it->name) == key) return it->packed;
  return kOpaqueBlack;
}

void WriteColorChannels(UInt32 color, KeyValueSerializerBase& serializer) {
  serializer.PutInt32(StringRef("Red"), static_cast<Int32>((color >> 16) & 0xFF));
  serializer.PutInt32(StringRef("Green"), static_cast<Int32>((color >> 8) & 0xFF));
  serializer.PutInt32(StringRef("Blue"), static_cast<Int32>(color & 0xFF));
  serializer.PutInt32(StringRef("Alpha"), static_cast<Int32>(color >> 24));
}

}  // namespace Common
}  // namespace zel
