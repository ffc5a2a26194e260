/*
 * Captures an element when the record is made, either by writing it to a key/value stream or by
 * keeping a pointer to the live element and setting its lent flag. The destructor clears that flag
 * only if this record was the one that set it.
 */
#include "Layout/FlowDocument/SerializedElementState.h"

#include "Common/BinaryKeyValueSerializer.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SerializeElementInline.h"

namespace zel {
namespace Layout {

namespace {

std::unique_ptr<Common::BinaryKeyValueSerializer> CopyOf(const Common::BinaryKeyValueSerializer* s) {
  if (s == nullptr) return nullptr;
  return std::make_unique<Common::BinaryKeyValueSerializer>(s->GetData());
}

}  // namespace

SerializedElementState::SerializedElementState(UInt8 mode, const ElementPosition& at, iResourceProvider* document,
                                               UInt8 flags)
    : mp_document(document), m_mode(mode), m_flags(flags) {
  m_text.reserve(128);
  const std::vector<Int32>& indexes = at.Indexes();
  m_positions.reserve(indexes.size());
  for (Int32 i : indexes) m_positions.push_back(static_cast<UInt32>(i));
  // Without an element the positions stay recorded, but there is neither a stream nor a held
  // element.
  iContentElement* element = at.Path().Back();
  if (element == nullptr) return;
  if (mode == kHoldingMode && (flags & kNeverHold) == 0 && (element->TypeMask() & kNeverHeldKinds) == 0) {
    // Setting the flag tells the element's node of the change. An element
    // that carried it already keeps it when the record goes.
    m_flag_was_set = (element->Flags() & kLentFlag) != 0;
    element->SetFlags(kLentFlag);
    mp_held = element;
    return;
  }
  auto pre = std::make_unique<Common::BinaryKeyValueSerializer>();
  SerializeElementInline(mode, flags, *element, *pre);
  m_pre = std::move(pre);
}

// The held pointer stays null in the copy, so destroying the copy never touches the element's
// flag.
SerializedElementState::SerializedElementState(const SerializedElementState& other)
    : m_positions(other.m_positions),
      m_pre(CopyOf(other.m_pre.get())),
      m_post(CopyOf(other.m_post.get())),
      m_text(other.m_text),
      mp_document(other.mp_document),
      m_mode(other.m_mode),
      m_flags(other.m_flags) {}

SerializedElementState::~SerializedElementState() {
  // The flag is cleared through a plain pointer, so a held element must outlive the record.
  if (mp_held != nullptr && !m_flag_was_set) mp_held->ClearFlags(kLentFlag);
}

void SerializedElementState::SetStates(StringRef pre, StringRef post) {
  m_pre = std::make_unique<Common::BinaryKeyValueSerializer>(pre);
  m_post = std::make_unique<Common::BinaryKeyValueSerializer>(post);
}

}  // namespace Layout
}  // namespace zel
