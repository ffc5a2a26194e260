// CSS colour keywords ("aliceblue", "RebeccaPurple") and the four-channel
// form in which gradient stops are serialised. Colours are packed as
// alpha << 24 | red << 16 | green << 8 | blue.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

class KeyValueSerializerBase;

// The colour of one of the 148 CSS named colours, matched without regard to
// ASCII case and without trimming. Any other text gives opaque black
// (0xFF000000), the same value as "black" itself.
UInt32 LookupCSSColorName(const StringRef& name);

// Puts "Red", "Green", "Blue" and "Alpha" as 32-bit integers, in that order.
void WriteColorChannels(UInt32 color, KeyValueSerializerBase& serializer);

}  // namespace Common
}  // namespace zel
