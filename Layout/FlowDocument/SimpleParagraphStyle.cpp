/*
 * Implements a self-contained paragraph style: copying, comparing, keyed reading, writing and
 * hashing its values, and working out spacing and tab positions from them. Keyed input tries the
 * paragraph keys first and the text keys second, while nested values such as borders and tab stops
 * are filled through objects handed out for editing. Lengths held as integers are in 1/40 pt, and
 * the line height is one number plus a mode that tells how to read it. The tab list is expected to
 * be sorted by position, because lookups search it by halving. The free functions work through the
 * style interface, so they accept other implementations too.
 */
#include "Layout/FlowDocument/SimpleParagraphStyle.h"

#include <algorithm>

#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace Layout {
namespace {

// These keys are not in the header's property tables because their values are nested objects or
// converted lengths. Some also appear as bare numbers in SetParagraphProperty (85, 89, 90), so the
// two places must agree.
constexpr PropertyKey kKeyBorders = 81;
constexpr PropertyKey kKeyDefaultTabStop = 85;
constexpr PropertyKey kKeyLineHeightExactly = 89;
constexpr PropertyKey kKeyLineHeightAtLeast = 90;
constexpr PropertyKey kKeyTabStops = 92;
constexpr PropertyKey kKeyTextBorder = 50;

}  // namespace

// The assignment does the paragraph half, so the field list is kept in one place.
SimpleParagraphStyle::SimpleParagraphStyle(const SimpleParagraphStyle& other) : TextPart(other) {
  *this = other;
}

// Every paragraph field has to be listed here; one left out would be lost by the copy constructor
// and would survive ResetAll, which assigns a fresh style.
SimpleParagraphStyle& SimpleParagraphStyle::operator=(const SimpleParagraphStyle& o) {
  if (this == &o) return *this;
  TextPart::operator=(o);
  // The flags word holds the "given" bits of the auto, percent and line spacing. It must travel
  // with those raw fields, since their getters return zero or false while the bit is off.
  m_para_flags = o.m_para_flags;
  m_has_borders = o.m_has_borders;
  m_borders = o.m_borders;
  m_StartIndent = o.m_StartIndent, m_EndIndent = o.m_EndIndent, m_TextIndent = o.m_TextIndent;
  m_TextIndentChar = o.m_TextIndentChar, m_SpaceBefore = o.m_SpaceBefore, m_SpaceAfter = o.m_SpaceAfter;
  m_Background = o.m_Background;
  m_Justification = o.m_Justification;
  m_StackingDirection = o.m_StackingDirection;
  m_LineHeightMultiple = o.m_LineHeightMultiple;
  m_line_height = o.m_line_height;
  m_LineBreakingRule = o.m_LineBreakingRule;
  m_LineHeightMode = o.m_LineHeightMode;
  m_default_tab = o.m_default_tab;
  m_OutlineLevel = o.m_OutlineLevel;
  m_SpacesPerTab = o.m_SpacesPerTab;
  m_OrphanLineLimit = o.m_OrphanLineLimit;
  m_WidowLineLimit = o.m_WidowLineLimit;
  PlainSetTabStops(o.GetTabStops());
  m_SpaceBeforePercent = o.m_SpaceBeforePercent, m_SpaceAfterPercent = o.m_SpaceAfterPercent;
  m_SpaceBeforeAuto = o.m_SpaceBeforeAuto, m_SpaceAfterAuto = o.m_SpaceAfterAuto;
  m_line_angle = o.m_line_angle;
  m_SpaceBeforeLines = o.m_SpaceBeforeLines, m_SpaceAfterLines = o.m_SpaceAfterLines;
  return *this;
}

SimpleParagraphStyle::~SimpleParagraphStyle() = default;

void SimpleParagraphStyle::ResetAll() {
  TextPart::Reset();
  const SimpleParagraphStyle fresh;
  // Name and text border are copied out before the assignment below and set again after it, so
  // both outlast the reset. The null check is needed because std::string must not be built from a
  // null pointer.
  const std::string name(GetName().Data() ? GetName().Data() : "", GetName().size());
  SimpleBorder border;
  border.Assign(GetOwnBorder());
  *this = fresh;
  SetName(StringRef(name));
  SetTextBorder(border);
}

// Compares through the getters, with exact equality for doubles, so two lengths that differ only
// by rounding count as different.
bool ParagraphPropsEqual(const iParagraphStyle& a, const iParagraphStyle& b) {
  if (&a == &b) return true;
  // Borders on one side only make the styles unequal, even if those borders hold nothing but
  // defaults. The contents are compared only when both sides have them.
  if (a.HasBorders() || b.HasBorders()) {
    if (!(a.HasBorders() && b.HasBorders()) || !a.GetBorders().Equals(b.GetBorders())) return false;
  }
#define ZEL_EQ(Get) \
  if (!(a.Get() == b.Get())) return false;
  ZEL_EQ(GetLineHeight) ZEL_EQ(GetSpaceAfterPercent) ZEL_EQ(GetSpaceBeforePercent) ZEL_EQ(GetStartIndent)
  ZEL_EQ(GetTextIndent) ZEL_EQ(GetTextIndentChar) ZEL_EQ(GetEndIndent) ZEL_EQ(GetSpaceBefore)
  ZEL_EQ(GetSpaceBeforeAuto) ZEL_EQ(GetSpaceAfterAuto) ZEL_EQ(GetSpaceBeforeLines) ZEL_EQ(GetSpaceAfterLines)
  ZEL_EQ(GetBackground) ZEL_EQ(GetOutlineLevel) ZEL_EQ(GetSpaceAfter) ZEL_EQ(GetLineBreakingRule)
  ZEL_EQ(GetJustification) ZEL_EQ(GetDefaultTabStop) ZEL_EQ(GetSpacesPerTab) ZEL_EQ(GetStackingDirection)
  ZEL_EQ(GetLineHeightMultiple) ZEL_EQ(GetLineHeightExactly) ZEL_EQ(GetLineHeightAtLeast) ZEL_EQ(GetLineHeightMode)
  const TabSpan ta = a.GetTabStops(), tb = b.GetTabStops();
  if (ta.count != tb.count) return false;
  // Two spans over the same storage with the same count need no element check.
  if (ta.data != tb.data)
    for (UInt32 i = 0; i < ta.count; ++i)
      if (!ta.data[i].Equals(tb.data[i])) return false;
  ZEL_EQ(GetShouldSkipLineNumbering) ZEL_EQ(GetDisplayRtl) ZEL_EQ(GetKeepWithNext) ZEL_EQ(GetKeepLinesTogether)
  ZEL_EQ(GetOrphanLineLimit) ZEL_EQ(GetWidowLineLimit) ZEL_EQ(GetAdjustRightIndent) ZEL_EQ(GetPageBreakBefore)
  ZEL_EQ(GetExcelLineAngle) ZEL_EQ(GetSuppressAutoHyphens)
#undef ZEL_EQ
  return true;
}

// Differs from EqualsParagraphProps only in the text half: TextStylesEqual here, TextPropsEqual
// there.
bool SimpleParagraphStyle::Equals(const iParagraphStyle& o) const {
  if (&o == this) return true;
  return ParagraphPropsEqual(*this, o) && TextStylesEqual(*this, o);
}

bool SimpleParagraphStyle::EqualsParagraphProps(const iParagraphStyle& o) const {
  if (&o == this) return true;
  return ParagraphPropsEqual(*this, o) && TextPropsEqual(*this, o);
}

// Asking for the editable borders already marks them as present, which changes comparison, copying
// and written output even if the caller edits nothing. Use GetBorders for reading.
iBoxBorder& SimpleParagraphStyle::GetBordersForEdit() {
  m_has_borders = true;
  return m_borders;
}

iParagraphStyle& SimpleParagraphStyle::SetBorders(const iBoxBorder& border) {
  m_borders.CopyFrom(border);
  m_has_borders = true;
  return *this;
}

iParagraphStyle& SimpleParagraphStyle::SetDefaultTabStop(double points) {
  m_default_tab = PointsToUnits(points);
  return *this;
}

// Shares one stored height with SetLineHeightAtLeast, so the later call decides both height and
// mode. For example, 12 pt stores 480 units and mode 3; a following at-least call with 10 pt
// leaves 400 units and mode 2.
iParagraphStyle& SimpleParagraphStyle::SetLineHeightExactly(double points) {
  m_line_height = PointsToUnits(points);
  m_LineHeightMode = 3;
  return *this;
}

iParagraphStyle& SimpleParagraphStyle::SetLineHeightAtLeast(double points) {
  m_line_height = PointsToUnits(points);
  m_LineHeightMode = 2;
  return *this;
}

// Lower-bound search; the list must be sorted. With stops at 720, 1440 and 2880, position 1000
// gives 1440, position 1440 gives that same stop, and 3000 gives null. The pointer refers to the
// style's own list, so it must not be kept across changes to it.
const Tab* SimpleParagraphStyle::FindTabAtOrAfter(Int32 position) const {
  UInt32 lo = 0, hi = m_tabs.Size();
  const Tab* tabs = m_tabs.Data();
  while (lo < hi) {
    const UInt32 mid = lo + (hi - lo) / 2;
    if (tabs[mid].GetPosition() < position) lo = mid + 1;
    else hi = mid;
  }
  return lo < m_tabs.Size() ? tabs + lo : nullptr;
}

void SimpleParagraphStyle::PlainSetTabStops(TabSpan tabs) {
  // Passing the style's own list back in just sorts it in place, which is how stops added through
  // AppendTabStop can be put in order.
  if (tabs.data == m_tabs.Data() && tabs.count == m_tabs.Size()) {
    SortTabsByPosition(m_tabs.Data(), m_tabs.Size());
    return;
  }
  // The new list is built completely before the old one is replaced, because the span may point
  // into part of m_tabs. Stops at equal positions are all kept here, unlike in PlainAddTabStop.
  StackBackedStorage<Tab, 2> fresh;
  fresh.EnsureCapacity(tabs.count);
  for (UInt32 i = 0; i < tabs.count; ++i) fresh.PushBack(tabs.data[i]);
  m_tabs = std::move(fresh);
  SortTabsByPosition(m_tabs.Data(), m_tabs.Size());
}

// Keeps the list sorted with at most one stop added per position. With stops at 720 and 1440,
// adding 2880 is a plain append, adding 1000 appends and sorts, and adding 1440 changes only the
// alignment of the existing stop.
void SimpleParagraphStyle::PlainAddTabStop(const Tab& tab) {
  if (m_tabs.Size() != 0 && m_tabs.Data()[m_tabs.Size() - 1].GetPosition() >= tab.GetPosition()) {
    const Tab* at = FindTabAtOrAfter(tab.GetPosition());
    if (at != nullptr && at->GetPosition() == tab.GetPosition()) {
      // The cast is allowed because the stop lives in this non-const object's own list; only the
      // search function is const.
      const_cast<Tab*>(at)->SetAlignment(tab.GetAlignment());
      return;
    }
    m_tabs.PushBack(tab);
    SortTabsByPosition(m_tabs.Data(), m_tabs.Size());
    return;
  }
  m_tabs.PushBack(tab);
}

iParagraphStyle& SimpleParagraphStyle::SetTabStops(TabSpan tabs) {
  PlainSetTabStops(tabs);
  return *this;
}

iParagraphStyle& SimpleParagraphStyle::AddTabStop(const Tab& tab) {
  PlainAddTabStop(tab);
  return *this;
}

// Adds a default stop at the end without sorting, since the caller sets its position afterwards.
// The reference should be used before the list is changed again.
Tab& SimpleParagraphStyle::AppendTabStop() { return m_tabs.EmplaceBack(); }

Tab SimpleParagraphStyle::GetNextTabStop(Int32 position) const {
  const TabSpan tabs = GetTabStops();
  if (const Tab* t = TabStopAfter(tabs.data, tabs.count, position)) return *t;
  // With no explicit stop left, the next one comes from an even grid. For a grid of 1440, position
  // 1500 gives (1500 / 1440 + 1) * 1440 = 2880, and position 1440 also moves on to 2880. A grid of
  // zero returns the position itself, which avoids a division by zero.
  const Int64 g = PointsToUnits(GetDefaultTabStop());
  const Int64 p = position;
  Int64 at = p;
  if (g != 0) at = p >= 0 ? (p / g + 1) * g : (p / g) * g;
  Tab grid;
  // The sum is done in 64 bits because the next multiple after a position near INT32_MAX would not
  // fit; it is capped here instead of wrapping.
  grid.SetPosition(at > INT32_MAX ? INT32_MAX : static_cast<Int32>(at));
  grid.SetExtraFlag(1);
  return grid;
}

// The zeros must come after the copy, which would otherwise overwrite them. The empty span removes
// the copied tab stops.
iParagraphStyle& SimpleParagraphStyle::CopyFromWithoutSpacing(const iParagraphStyle& other) {
  CopyFrom(other);
  SetStartIndent(0);
  SetEndIndent(0);
  SetSpaceBefore(0);
  SetSpaceAfter(0);
  SetTabStops(TabSpan{});
  return *this;
}

// Goes through virtual getters and setters, so source and destination may be different kinds of
// style.
void CopyParagraphProps(iParagraphStyle& d, const iParagraphStyle& s) {
  // Spacing is written only when the source has a value, so a zero or false leaves the
  // destination's spacing as it was and does not turn on its "given" bit.
  if (s.GetSpaceAfterLines() != 0) d.SetSpaceAfterLines(s.GetSpaceAfterLines());
  if (s.GetSpaceAfterPercent() > 0) d.SetSpaceAfterPercent(s.GetSpaceAfterPercent());
  if (s.GetSpaceAfterAuto()) d.SetSpaceAfterAuto(true);
  if (s.GetSpaceAfter() != 0.0) d.SetSpaceAfter(s.GetSpaceAfter());
  if (s.GetSpaceBeforeLines() != 0) d.SetSpaceBeforeLines(s.GetSpaceBeforeLines());
  if (s.GetSpaceBeforePercent() > 0) d.SetSpaceBeforePercent(s.GetSpaceBeforePercent());
  if (s.GetSpaceBeforeAuto()) d.SetSpaceBeforeAuto(true);
  if (s.GetSpaceBefore() != 0.0) d.SetSpaceBefore(s.GetSpaceBefore());
  d.SetStartIndent(s.GetStartIndent());
  d.SetEndIndent(s.GetEndIndent());
  d.SetTextIndent(s.GetTextIndent());
  d.SetTextIndentChar(s.GetTextIndentChar());
  d.SetBackground(s.GetBackground());
  d.SetLineBreakingRule(s.GetLineBreakingRule());
  d.SetJustification(s.GetJustification());
  // Also runs when only the destination has borders, so that its old ones are overwritten.
  if (s.HasBorders() || d.HasBorders()) d.SetBorders(s.GetBorders());
  d.SetDefaultTabStop(s.GetDefaultTabStop());
  d.SetSpacesPerTab(s.GetSpacesPerTab());
  d.SetStackingDirection(s.GetStackingDirection());
  d.SetLineHeightMultiple(s.GetLineHeightMultiple());
  d.SetLineHeightExactly(s.GetLineHeightExactly());
  d.SetLineHeightAtLeast(s.GetLineHeightAtLeast());
  // Must follow the two height setters: in SimpleParagraphStyle each of them forces its own mode,
  // 3 and then 2, and this line puts the source's mode back.
  d.SetLineHeightMode(s.GetLineHeightMode());
  d.SetTabStops(s.GetTabStops());
  d.SetShouldSkipLineNumbering(s.GetShouldSkipLineNumbering());
  d.SetDisplayRtl(s.GetDisplayRtl());
  d.SetKeepWithNext(s.GetKeepWithNext());
  d.SetKeepLinesTogether(s.GetKeepLinesTogether());
  d.SetOrphanLineLimit(s.GetOrphanLineLimit());
  d.SetWidowLineLimit(s.GetWidowLineLimit());
  d.SetOutlineLevel(s.GetOutlineLevel());
  d.SetAdjustRightIndent(s.GetAdjustRightIndent());
  d.SetPageBreakBefore(s.GetPageBreakBefore());
  d.SetExcelLineAngle(s.GetExcelLineAngle());
  d.SetSuppressAutoHyphens(s.GetSuppressAutoHyphens());
}

iParagraphStyle& SimpleParagraphStyle::CopyFrom(const iParagraphStyle& other) {
  if (&other == this) return *this;
  CopyTextStyle(*this, other);
  CopyParagraphProps(*this, other);
  return *this;
}

// Works in two steps: the first switch finds the property's set index and turns away foreign keys,
// the second stores the value. A key added to the header tables also needs a case in the second
// switch, or it is accepted without being stored.
bool SetParagraphProperty(iParagraphStyle& s, PropertyKey key, const PropertyValue& v) {
  UInt32 set = 0xFFFFFFFFu;
  switch (key) {
#define ZEL_KEY_SCALAR(Name, Type, SetIdx, Key) case Key: set = SetIdx; break;
    ZEL_PARA_SCALARS(ZEL_KEY_SCALAR)
#undef ZEL_KEY_SCALAR
#define ZEL_KEY_GIVEN(Name, Type, SetIdx, Key, Bit) case Key: set = SetIdx; break;
    ZEL_PARA_GIVEN(ZEL_KEY_GIVEN)
#undef ZEL_KEY_GIVEN
#define ZEL_KEY_SWITCH(Name, SetIdx, Key, Bit) case Key: set = SetIdx; break;
    ZEL_PARA_SWITCHES(ZEL_KEY_SWITCH)
#undef ZEL_KEY_SWITCH
    case kKeyBorders: set = ParagraphSet::kBorders; break;
    case kKeyDefaultTabStop: set = ParagraphSet::kDefaultTabStop; break;
    case kKeyLineHeightExactly: case kKeyLineHeightAtLeast: set = ParagraphSet::kLineHeight; break;
    case kKeyTabStops: set = ParagraphSet::kTabStops; break;
    default: return false;
  }
  // An empty value clears the whole set, and some keys share one: 65 and 66 clear together, as do
  // 89, 90 and 91.
  if (v.tag == PropertyValue::kNone) {
    s.ClearProperty(set);
    return true;
  }
  switch (key) {
    case 17: s.SetBackground(v.AsUInt32Bits()); break;
    case 59: s.SetStartIndent(v.AsDouble()); break;
    case 60: s.SetEndIndent(v.AsDouble()); break;
    case 61: s.SetTextIndent(v.AsDouble()); break;
    case 62: s.SetTextIndentChar(v.AsDouble()); break;
    case 63: s.SetSpaceBefore(v.AsDouble()); break;
    case 64: s.SetSpaceBeforeAuto(v.AsBool()); break;
    case 65: s.SetSpaceBeforePercent(v.AsDouble()); break;
    // Signed counts travel as unsigned bits, so -1 is written as 0xFFFFFFFF and the cast turns it
    // back into -1.
    case 66: s.SetSpaceBeforeLines(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 67: s.SetSpaceAfter(v.AsDouble()); break;
    case 68: s.SetSpaceAfterAuto(v.AsBool()); break;
    case 69: s.SetSpaceAfterPercent(v.AsDouble()); break;
    case 70: s.SetSpaceAfterLines(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 71: s.SetOutlineLevel(v.AsInt32()); break;
    case 72: s.SetLineBreakingRule(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 73: s.SetJustification(static_cast<UInt8>(v.AsUInt32Bits())); break;
    case 85: s.SetDefaultTabStop(v.AsDouble()); break;
    case 86: s.SetSpacesPerTab(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 87: s.SetStackingDirection(static_cast<UInt8>(v.AsUInt32Bits())); break;
    case 88: s.SetLineHeightMultiple(v.AsDouble()); break;
    case 89: s.SetLineHeightExactly(v.AsDouble()); break;
    case 90: s.SetLineHeightAtLeast(v.AsDouble()); break;
    case 91: s.SetLineHeightMode(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 93: s.SetShouldSkipLineNumbering(v.AsBool()); break;
    case 94: s.SetDisplayRtl(v.AsBool()); break;
    case 95: s.SetKeepWithNext(v.AsBool()); break;
    case 96: s.SetKeepLinesTogether(v.AsBool()); break;
    case 97: s.SetOrphanLineLimit(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 98: s.SetWidowLineLimit(static_cast<Int32>(v.AsUInt32Bits())); break;
    case 100: s.SetPageBreakBefore(v.AsBool()); break;
    case 194: s.SetSuppressAutoHyphens(v.AsBool()); break;
    default: break;  // Borders and TabStops arrive as nested sets
  }
  return true;
}

// A false result from the paragraph half means the key was not one of its own and nothing changed,
// so the text half can still try it. The index is not used.
bool SimpleParagraphStyle::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  if (SetParagraphProperty(*this, key, value)) return true;
  return SetTextStyleProperty(*this, key, value);
}

iSettableProperties* SimpleParagraphStyle::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == kKeyBorders) return &GetBordersForEdit();
  if (key == kKeyTabStops) {
    // Index 0 starts a new list, so reading indexes 0, 1 and 2 replaces the old stops with three
    // new ones. A read that starts at a higher index adds to what is there.
    if (index == 0) m_tabs.Clear();
    return &AppendTabStop();
  }
  if (key == kKeyTextBorder) return &GetTextBorderForEdit();
  return nullptr;
}

namespace {

// The array is written even when there are no stops.
void SerializeTabList(const TabSpan& tabs, iTreeSerializer& out, UInt32 flags) {
  out.StartArray(Int32{kKeyTabStops});
  for (UInt32 i = 0; i < tabs.count; ++i) {
    out.StartObject(StringRef());
    tabs.data[i].Serialize(out, flags);
    out.EndObject();
  }
  out.EndArray();
}

// The paragraph values of a plain style in their written order; `hash`
// writes the borders as a plain object and the tab stops compactly.
void SerializePlainParagraph(const SimpleParagraphStyle& s, iTreeSerializer& out, UInt32 flags, bool hash) {
  out.PutDouble(69, s.GetSpaceAfterPercent());
  out.PutDouble(65, s.GetSpaceBeforePercent());
  out.PutDouble(59, s.GetStartIndent());
  out.PutDouble(60, s.GetEndIndent());
  out.PutDouble(61, s.GetTextIndent());
  out.PutDouble(62, s.GetTextIndentChar());
  out.PutDouble(63, s.GetSpaceBefore());
  out.PutBool(64, s.GetSpaceBeforeAuto());
  out.PutBool(68, s.GetSpaceAfterAuto());
  out.PutUInt32(66, static_cast<UInt32>(s.GetSpaceBeforeLines()));
  out.PutUInt32(70, static_cast<UInt32>(s.GetSpaceAfterLines()));
  out.PutUInt32(17, s.GetBackground());
  out.PutInt32(71, s.GetOutlineLevel());
  out.PutDouble(67, s.GetSpaceAfter());
  out.PutInt32(72, s.GetLineBreakingRule());
  out.PutInt32(73, s.GetJustification());
  // Absent borders are left out entirely. The hash form uses the fixed flags 0x10 for nested
  // values and ignores the flags argument.
  if (s.HasBorders()) {
    if (hash) out.StartObject(Int32{kKeyBorders});
    else out.BeginNode(StringRef("Borders"), Int32{kKeyBorders});
    s.GetBorders().Serialize(out, hash ? 0x10 : flags);
    if (hash) out.EndObject();
    else out.EndNode();
  }
  out.PutDouble(Int32{kKeyDefaultTabStop}, s.GetDefaultTabStop());
  out.PutUInt32(86, static_cast<UInt32>(s.GetSpacesPerTab()));
  out.PutInt32(87, s.GetStackingDirection());
  out.PutDouble(88, s.GetLineHeightMultiple());
  // Both heights come from the same stored number. They are written before the mode because
  // reading either one back sets a mode, and key 91 must have the last word.
  out.PutDouble(89, s.GetLineHeightExactly());
  out.PutDouble(90, s.GetLineHeightAtLeast());
  out.PutInt32(91, s.GetLineHeightMode());
  SerializeTabList(s.GetTabStops(), out, hash ? 0x10 : flags);
  out.PutBool(93, s.GetShouldSkipLineNumbering());
  out.PutBool(94, s.GetDisplayRtl());
  out.PutBool(95, s.GetKeepWithNext());
  out.PutBool(100, s.GetPageBreakBefore());
  out.PutBool(96, s.GetKeepLinesTogether());
  out.PutUInt32(97, static_cast<UInt32>(s.GetOrphanLineLimit()));
  out.PutUInt32(98, static_cast<UInt32>(s.GetWidowLineLimit()));
  out.PutBool(99, s.GetAdjustRightIndent());
  out.PutInt8(183, s.GetExcelLineAngle());
  out.PutBool(194, s.GetSuppressAutoHyphens());
}

}  // namespace

void SimpleParagraphStyle::Serialize(iTreeSerializer& out) const {
  SerializePlainParagraph(*this, out, 0, false);
  SerializeNamedTextStyle(*this, out);
}

UInt32 SimpleParagraphStyle::GetHash() const {
  HashingTreeSerializer h;
  SerializePlainParagraph(*this, h, 0x10, true);
  // The text part is hashed separately and enters the paragraph hash as a single number.
  HashingTreeSerializer text;
  SerializeNamedTextStyle(*this, text);
  h.PutUInt32(StringRef("TextStyle"), text.GetHash());
  return h.GetHash();
}

// A character indent of 2 at font size 10.5 gives 21 pt and hides TextIndent. If either factor is
// zero, TextIndent applies.
double GetEffectiveTextIndent(const iParagraphStyle& s) {
  const double by_chars = s.GetTextIndentChar() * s.GetFontSize();
  return by_chars != 0 ? by_chars : s.GetTextIndent();
}

// The first source that is set wins: auto, then lines, then percent, then the plain value. Lines
// count in hundredths of the reference size, so 50 lines at 12 pt give 50 * 480 / 100 = 240 units.
Int32 GetEffectiveSpaceAfter(const iParagraphStyle& s, double reference_size) {
  Int64 v;
  if (s.GetSpaceAfterAuto()) {
    v = PointsToUnits(reference_size);
  } else if (s.GetSpaceAfterLines() != 0) {
    // Signed and 64-bit: a negative line count gives no space, not a wrap.
    v = Int64{s.GetSpaceAfterLines()} * PointsToUnits(reference_size) / 100;
  } else if (s.GetSpaceAfterPercent() != 0.0) {
    v = PointsToUnits(s.GetSpaceAfterPercent() * 0.0012 * reference_size);
  } else {
    v = PointsToUnits(s.GetSpaceAfter());
  }
  // Negative results become zero and oversized ones stop at INT32_MAX, so the narrowing cast
  // cannot change the value.
  if (v < 0) v = 0;
  return v > INT32_MAX ? INT32_MAX : static_cast<Int32>(v);
}

}  // namespace Layout
}  // namespace zel
