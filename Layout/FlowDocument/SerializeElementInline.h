// One element written as an inline object tree into a binary key/value
// serializer, as the serialized state of a tracked property change keeps
// it.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {
class BinaryKeyValueSerializer;
}
namespace Layout {

class iConstElement;

// Modes 3 and 5 write the element's properties (flag 0x2: without its
// tracked-change records); other modes first put under key 1 the kind code
// of the element's type bits, then its properties.
void SerializeElementInline(UInt8 mode, UInt8 flags, const iConstElement& element,
                            Common::BinaryKeyValueSerializer& serializer);

}  // namespace Layout
}  // namespace zel
