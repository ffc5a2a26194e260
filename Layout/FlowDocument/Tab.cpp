/*
 * Implements a tab stop as a small property set that can be filled by key, compared, copied and
 * written out, plus sorting and searching for arrays of stops. The search relies on the order the
 * sort creates, so sort again after changing positions.
 */
#include "Layout/FlowDocument/Tab.h"

#include <algorithm>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {
namespace {
constexpr PropertyKey kKeyFillString = 108;
constexpr PropertyKey kKeyPosition = 109;
constexpr PropertyKey kKeyAlignment = 110;
constexpr PropertyKey kKeyIsListIndentTab = 111;
}  // namespace

Tab::~Tab() = default;

bool Tab::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case kKeyFillString: SetFillString(value.AsText()); return true;
    case kKeyPosition: SetPosition(value.AsInt32()); return true;
    case kKeyAlignment: SetAlignment(static_cast<Int32>(value.AsUInt32Bits())); return true;
    case kKeyIsListIndentTab: SetListIndentTab(value.AsBool()); return true;
    default: return false;
  }
}

void Tab::Assign(const Tab& other) {
  if (&other == this) return;
  // Copying goes through the virtual accessors, so an overriding class takes part. The extra flag
  // has no virtual pair and is copied directly.
  SetFillString(other.GetFillString());
  SetPosition(other.GetPosition());
  SetAlignment(other.GetAlignment());
  SetListIndentTab(other.IsListIndentTab());
  m_extra = other.m_extra;
}

void Tab::CopyFrom(const Tab& other) { Assign(other); }

bool Tab::Equals(const Tab& other) const {
  return GetFillString() == other.GetFillString() && GetAlignment() == other.GetAlignment() &&
         GetPosition() == other.GetPosition() && IsListIndentTab() == other.IsListIndentTab();
}

void Tab::Serialize(iTreeSerializer& out, UInt32 flags) const {
  const bool all = (flags & 1u) != 0;
  const StringRef fill = GetFillString();
  // Defaults are left out unless bit 0 asks for them: a plain right-aligned stop at 720 writes
  // just keys 109 and 110.
  if (!fill.empty() || all) out.PutText(Int32{kKeyFillString}, fill);
  out.PutInt32(Int32{kKeyPosition}, GetPosition());
  if (GetAlignment() != TabDirectionLeft || all) out.PutInt32(Int32{kKeyAlignment}, GetAlignment());
  if (IsListIndentTab() || all) out.PutBool(Int32{kKeyIsListIndentTab}, IsListIndentTab());
}

Tab& Tab::SetFillString(const StringRef& fill) {
  // Passing back the stop's own whole fill text changes nothing.
  if (fill.Data() == m_fill.data() && fill.size() == m_fill.size()) return *this;
  if (fill.empty()) m_fill.clear();
  else m_fill.assign(fill.Data(), fill.size());
  return *this;
}

Tab& Tab::SetPosition(Int32 position) {
  m_position = position;
  return *this;
}

Tab& Tab::SetAlignment(Int32 alignment) {
  m_alignment = alignment;
  return *this;
}

Tab& Tab::SetListIndentTab(bool on) {
  m_list_indent = on;
  return *this;
}

const Tab* TabStopAfter(const Tab* tabs, UInt32 count, Int32 x) noexcept {
  UInt32 lo = 0, hi = count;
  // Stops before lo are at or before x, stops from hi on lie beyond it. With 720, 1440, 2160 and x
  // = 1440, lo moves to 2 and the stop at 2160 is found; x = 2160 or an empty list gives null.
  while (lo < hi) {
    const UInt32 mid = lo + (hi - lo) / 2;
    if (tabs[mid].GetPosition() > x) hi = mid;
    else lo = mid + 1;
  }
  return lo < count ? tabs + lo : nullptr;
}

void SortTabsByPosition(Tab* tabs, UInt32 count) {
  // std::sort is not stable, so stops at equal positions may change places.
  std::sort(tabs, tabs + count,
            [](const Tab& a, const Tab& b) { return a.GetPosition() < b.GetPosition(); });
}

}  // namespace Layout
}  // namespace zel
