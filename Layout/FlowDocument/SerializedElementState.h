// What a tracked property change keeps of its element: where the element
// sits (the child positions from the document root) and its state before
// the change (and, once read back, after it) as binary key/value streams.
// In the holding mode the record keeps the element itself, lent by the
// document, instead of a written copy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {
class BinaryKeyValueSerializer;
}
namespace Layout {

class ElementPosition;
class iContentElement;
class iResourceProvider;

class SerializedElementState {
 public:
  // The mode in which the element itself is kept.
  static constexpr UInt8 kHoldingMode = 2;
  // The mode in which tracked property changes capture their element: its
  // own serialise operation writes it.
  static constexpr UInt8 kPropertyChangeMode = 3;
  // Flags: never keep the element itself; write it without its
  // tracked-change records.
  static constexpr UInt8 kNeverHold = 0x1;
  static constexpr UInt8 kWithoutTrackedChanges = 0x2;
  // The element flag a held element carries while the record lends it:
  // removing it from the tree then unlinks it and never destroys it.
  static constexpr UInt16 kLentFlag = 0x40;
  // Element kinds that are never held: table cells and rows.
  static constexpr UInt64 kNeverHeldKinds = 0x4000 | 0x10000;

  // Captures the last element of `at`'s path; an empty path captures
  // nothing. A failing write leaves nothing behind.
  SerializedElementState(UInt8 mode, const ElementPosition& at, iResourceProvider* document, UInt8 flags);
  // A copy for another change: the positions, both streams' bytes and the
  // text; never the held element.
  SerializedElementState(const SerializedElementState& other);
  SerializedElementState& operator=(const SerializedElementState&) = delete;
  // Gives a held element back (its lent flag cleared).
  ~SerializedElementState();

  const std::vector<UInt32>& Positions() const noexcept { return m_positions; }
  const Common::BinaryKeyValueSerializer* PreChange() const noexcept { return m_pre.get(); }
  const Common::BinaryKeyValueSerializer* PostChange() const noexcept { return m_post.get(); }
  // The two states as read back from a document's tracked changes.
  void SetStates(StringRef pre, StringRef post);
  iContentElement* HeldElement() const noexcept { return mp_held; }
  iResourceProvider* Document() const noexcept { return mp_document; }
  UInt8 Mode() const noexcept { return m_mode; }
  UInt8 Flags() const noexcept { return m_flags; }
  std::string& Text() noexcept { return m_text; }

 private:
  std::vector<UInt32> m_positions;
  std::unique_ptr<Common::BinaryKeyValueSerializer> m_pre;
  std::unique_ptr<Common::BinaryKeyValueSerializer> m_post;
  std::string m_text;
  iResourceProvider* mp_document = nullptr;
  iContentElement* mp_held = nullptr;
  UInt8 m_mode = 0;
  UInt8 m_flags = 0;
  bool m_flag_was_set = false;
};

}  // namespace Layout
}  // namespace zel
