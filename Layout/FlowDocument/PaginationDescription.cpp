/*
 * Stores page geometry per section and resolves which description a section uses. Keyed settings
 * arrive in 1/40 pt, are kept through setters that take points, and are written out again as whole
 * units. A lookup tries the node's own entry, then follows copy links back to a source, and ends
 * at the default description. Both maps are keyed by node address, so a section must be forgotten
 * before its address can be reused, or a new node would inherit the old entry.
 */
#include "Layout/FlowDocument/PaginationDescription.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

namespace {

// One unit is 0.025 pt, so 2880 becomes 72 pt.
double Points(const PropertyValue& value) noexcept { return value.AsInt32() * 0.025; }

}  // namespace

// Writes straight through to the owning record; callers reach it with the Margin key of
// GetPropertySet.
bool SectionDescriptionRecord::MarginSetter::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case Key::Left: m_owner.SetMarginLeft(Points(value)); return true;
    case Key::Up: m_owner.SetMarginTop(Points(value)); return true;
    case Key::Right: m_owner.SetMarginRight(Points(value)); return true;
    case Key::Down: m_owner.SetMarginBottom(Points(value)); return true;
    default: return false;
  }
}

bool SectionDescriptionRecord::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case Key::HeaderMargin: SetHeaderMargin(Points(value)); return true;
    case Key::FooterMargin: SetFooterMargin(Points(value)); return true;
    case Key::PageWidth: SetPageWidth(Points(value)); return true;
    case Key::PageHeight: SetPageHeight(Points(value)); return true;
    case Key::FirstPageNumber: SetFirstPageNumber(value.AsInt32()); return true;
    case Key::ChapterStyle: SetChapterStyle(value.AsInt32()); return true;
    case Key::GridCharSpace: SetGridCharSpace(Points(value)); return true;
    default: return false;
  }
}

// The returned setter is a member of this record, so it must not be used after the record is gone.
iSettableProperties* SectionDescriptionRecord::GetPropertySet(PropertyKey key, UInt32) {
  return key == Key::Margin ? &m_margin_setter : nullptr;
}

void SectionDescriptionRecord::Serialize(iTreeSerializer& s, UInt32 flags) const {
  const bool all = (flags & SerializeFlags::kDefaults) != 0;
  const std::array<Int32, 4>& margins = Margins();
  if (all || margins[0] != 0 || margins[1] != 0 || margins[2] != 0 || margins[3] != 0) {
    s.StartObject(static_cast<Int32>(Key::Margin));
    // Relies on the keys Left, Up, Right and Down being consecutive and in the same order as the
    // margin array.
    for (UInt32 side = 0; side < 4; ++side)
      if (all || margins[side] != 0) s.PutInt32(static_cast<Int32>(Key::Left + side), margins[side]);
    s.EndObject();
  }
  // The comparison is made after rounding to units, so a difference that rounds away is not
  // written.
  auto length = [&](PropertyKey key, double points, Int32 fallback) {
    const Int32 units = PointsToUnits(points);
    if (all || units != fallback) s.PutInt32(static_cast<Int32>(key), units);
  };
  length(Key::HeaderMargin, GetHeaderMargin(), 0);
  length(Key::FooterMargin, GetFooterMargin(), 0);
  // The page fallbacks are 612 by 792 pt; a reader has to start from the same values, since a page
  // of that size is left out.
  length(Key::PageWidth, GetPageWidth(), 24480);
  length(Key::PageHeight, GetPageHeight(), 31680);
  if (all || GetFirstPageNumber() != kUnsetPageNumber)
    s.PutInt32(static_cast<Int32>(Key::FirstPageNumber), GetFirstPageNumber());
  if (all || GetChapterStyle() != -1) s.PutInt32(static_cast<Int32>(Key::ChapterStyle), GetChapterStyle());
  length(Key::GridCharSpace, GetGridCharSpace(), 0);
}

PaginationDescription::PaginationDescription() {
  // One inch all round; headers and footers keep the description's own
  // distance from the page edge (none unless set).
  m_default.SetMargins(72.0, 72.0, 72.0, 72.0);
}

const SectionDescriptionRecord* PaginationDescription::FindDescription(const iContentElement* node) const {
  // Bounded: copy links never loop, but a damaged map must not hang.
  for (UInt32 step = 0; node != nullptr && step < 1024; ++step) {
    // The own entry is tested before the link at every step, so the nearest description wins. If C
    // was copied from B and B from A, C uses A's entry until B gets one.
    auto own = m_own.find(node);
    if (own != m_own.end()) return own->second.get();
    auto link = m_copied_from.find(node);
    node = link != m_copied_from.end() ? link->second : nullptr;
  }
  return nullptr;
}

const SimpleSectionDescription& PaginationDescription::DescriptionFor(const iContentElement* node) const {
  const SectionDescriptionRecord* found = FindDescription(node);
  return found != nullptr ? *found : m_default;
}

SectionDescriptionRecord& PaginationDescription::EditDescription(const iContentElement* node) {
  // A new entry stops the node from inheriting through its copy link or from the default. Entries
  // are held by pointer, so a returned reference survives later growth of the map.
  std::unique_ptr<SectionDescriptionRecord>& slot = m_own[node];
  if (!slot) slot = std::make_unique<SectionDescriptionRecord>();
  return *slot;
}

void PaginationDescription::SetDefaultDescription(const iSectionDescription& d) {
  SimpleSectionDescription converted;
  converted.CopyFrom(d);
  m_default.Assign(converted);
}

void PaginationDescription::AddExpectedNumPages(Int32 delta) noexcept {
  // Summed in 64 bits, then held within 0 and INT32_MAX: 3 expected pages and a delta of -5 give
  // 0.
  const Int64 sum = static_cast<Int64>(m_expected_pages) + delta;
  m_expected_pages = sum < 0 ? 0 : sum > INT32_MAX ? INT32_MAX : static_cast<Int32>(sum);
}

void PaginationDescription::CopyFrom(const PaginationDescription& other) {
  if (this == &other) return;
  // The cast selects the overload that assigns the fields directly, without the rounding of the
  // getter-based one.
  SetDefaultDescription(static_cast<const SimpleSectionDescription&>(other.m_default));
  SetExpectedNumPages(other.m_expected_pages);
}

void PaginationDescription::Serialize(Common::KeyValueSerializerBase& s) const {
  s.PutText("Type", "PaginationDescription");
  s.PutInt32("ExpectedNumPages", m_expected_pages);
}

void PaginationDescription::NoteCopy(const iContentElement* source, const iContentElement* copy) {
  // A self link would only make the lookup circle until its step limit. Noting the same copy again
  // replaces its earlier source.
  if (source != nullptr && copy != nullptr && source != copy) m_copied_from[copy] = source;
}

void PaginationDescription::Forget(const iContentElement* section) {
  m_own.erase(section);
  m_copied_from.erase(section);
  // Links are keyed by the copy, so finding those that point to this section takes a full scan. A
  // copy that relied on it and has no entry of its own falls back to the default description.
  for (auto it = m_copied_from.begin(); it != m_copied_from.end();) {
    if (it->second == section) {
      it = m_copied_from.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace Layout
}  // namespace zel
