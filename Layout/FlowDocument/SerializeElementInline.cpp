/*
 * Writes one element through a temporary inlining serializer that passes its output to the
 * caller's key/value serializer.
 */
#include "Layout/FlowDocument/SerializeElementInline.h"

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

void SerializeElementInline(UInt8 mode, UInt8 flags, const iConstElement& element,
                            Common::BinaryKeyValueSerializer& serializer) {
  InliningTreeSerializer inline_serializer;
  inline_serializer.SetImpl(&serializer);
  if (mode == 3 || mode == 5) {
    // 77 is 13 with bit 0x40 added, so flag 0x2 changes just that one bit of the write flags.
    element.Serialize(inline_serializer, (flags & 0x2) != 0 ? 77u : 13u);
  } else {
    inline_serializer.PutUInt32(static_cast<Int32>(Key::Type), static_cast<UInt32>(KindCode(element.TypeMask())));
    element.Serialize(inline_serializer, 0);
  }
}

}  // namespace Layout
}  // namespace zel
