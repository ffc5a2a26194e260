/*
 * Interns border contents by hash and sends writes to one scratch object per manager. Every setter
 * goes through Edit, which makes its border the one in edit, so one border at a time holds
 * uncommitted content. A commit either swaps the scratch for an equal interned content or interns
 * the scratch itself; interned contents are shared between borders and must not be written.
 */
#include "Layout/FlowDocument/FrugalBoxBorder.h"

#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace Layout {

UInt32 HashBoxBorder(const SimpleBoxBorder& border) {
  HashingTreeSerializer h;
  border.Serialize(h, 0);
  return h.GetHash();
}

FrugalBoxBorderManager::FrugalBoxBorderManager()
    : m_table(10),  // room for a table's usual handful of distinct borders
      m_default(std::make_shared<SimpleBoxBorder>()),
      m_scratch(std::make_shared<SimpleBoxBorder>()) {
  // The default is interned like any other content, so a border edited back to the defaults shares
  // it again.
  m_table[HashBoxBorder(*m_default)].push_back(m_default);
}

UInt32 FrugalBoxBorderManager::InternedCount() const noexcept {
  UInt32 n = 0;
  for (const auto& bucket : m_table) n += static_cast<UInt32>(bucket.second.size());
  return n;
}

void FrugalBoxBorderManager::BeginBorderEdit(FrugalBoxBorder* border) {
  if (border == m_in_edit) return;
  if (FrugalBoxBorder* previous = m_in_edit) {
    m_in_edit = nullptr;
    std::vector<std::shared_ptr<SimpleBoxBorder>>& bucket = m_table[HashBoxBorder(*m_scratch)];
    std::shared_ptr<SimpleBoxBorder> equal;
    // Different borders can have the same hash, so Equals decides whether a content is reused.
    for (const auto& c : bucket)
      if (c->Equals(*m_scratch)) equal = c;
    if (equal) {
      previous->SetContent(std::move(equal));
    } else {
      // `previous` already holds the scratch, which now becomes shared content. A new scratch must
      // replace it, or the next edit would write into each border sharing it.
      bucket.push_back(m_scratch);
      m_scratch = std::make_shared<SimpleBoxBorder>();
    }
  }
  m_in_edit = border;
  if (border != nullptr && border->SharedContent() != m_scratch) {
    *m_scratch = *border->SharedContent();
    border->SetContent(m_scratch);
  }
}

FrugalBoxBorder::FrugalBoxBorder(std::shared_ptr<FrugalBoxBorderManager> manager)
    : m_manager(std::move(manager)), m_content(m_manager->DefaultContent()) {}

FrugalBoxBorder::~FrugalBoxBorder() {
  // Without this the manager would keep a pointer to a destroyed border and use it at the next
  // commit.
  if (m_manager->BorderInEdit() == this) m_manager->BeginBorderEdit(nullptr);
}

// The reference serves this border only until another border of the manager is edited; then the
// object is either shared content or the other border's scratch.
SimpleBoxBorder& FrugalBoxBorder::Edit() {
  m_manager->BeginBorderEdit(this);
  return *m_content;
}

iBoxBorder& FrugalBoxBorder::SetSidesThickness(const UInt8* edges, UInt32 count, Int32 value) {
  Edit().SetSidesThickness(edges, count, value);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetSidesOffset(const UInt8* edges, UInt32 count, Int32 value) {
  Edit().SetSidesOffset(edges, count, value);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetSidesColor(const UInt8* edges, UInt32 count, UInt32 value) {
  Edit().SetSidesColor(edges, count, value);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetAllThickness(Int32 value) {
  Edit().SetAllThickness(value);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetAllOffset(Int32 value) {
  Edit().SetAllOffset(value);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetAllColor(UInt32 value) {
  Edit().SetAllColor(value);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetAllGradient(const Gradient& gradient) {
  Edit().SetAllGradient(gradient);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetAllStyle(Int32 style) {
  Edit().SetAllStyle(style);
  return *this;
}
iBoxBorder& FrugalBoxBorder::CopyFrom(const iBoxBorder& other) {
  // When `other` is the border in edit, Edit commits it before the scratch is overwritten, so its
  // content is still intact to copy from.
  if (&other != this) Edit().CopyFrom(other);
  return *this;
}
bool FrugalBoxBorder::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  return Edit().SetProperty(key, value, index);
}
// Asking for the set starts an edit, even if nothing is then written through it.
iSettableProperties* FrugalBoxBorder::GetPropertySet(PropertyKey key, UInt32 index) {
  return Edit().GetPropertySet(key, index);
}
iBoxBorder& FrugalBoxBorder::CopySideFrom(UInt8 side, const iBorder& border) {
  Edit().CopySideFrom(side, border);
  return *this;
}
iBoxBorder& FrugalBoxBorder::CopyDiagonalFrom(UInt8 index, const iBorder& border) {
  Edit().CopyDiagonalFrom(index, border);
  return *this;
}
iBoxBorder& FrugalBoxBorder::SetClipping(const PaddingX4* clipping) {
  Edit().SetClipping(clipping);
  return *this;
}

}  // namespace Layout
}  // namespace zel
