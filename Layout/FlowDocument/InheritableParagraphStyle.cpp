/*
 * Answers each paragraph property from the nearest style that sets it: this one, a parent, the
 * manager's default style, or a shared static root when there is no manager. A bit in the set mask
 * decides whether the value held in the SimpleParagraphStyle part counts, so setters mark the
 * group as well as store the value. Copying between styles carries over parents and set groups,
 * while serializing, comparing and hashing look at own values and not at resolved ones. The root
 * class at the end sets every group, which is where the search for a value ends.
 */
#include "Layout/FlowDocument/InheritableParagraphStyle.h"

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/TextStyleDifferences.h"

namespace zel {
namespace Layout {
namespace {

// SetProperty and GetPropertySet match the first two when a style is read; SerializeParagraph
// writes borders and tab stops under the last two.
constexpr PropertyKey kKeyBases = 10;
constexpr PropertyKey kKeyTextBorder = 50;
constexpr PropertyKey kKeyBorders = 81;
constexpr PropertyKey kKeyTabStops = 92;

// Groups whose own values travel in the compact form's flags word.
constexpr UInt64 kCompactFlagGroups =
    (UInt64{1} << 27) | (UInt64{1} << 30) | (UInt64{1} << 31) | (UInt64{1} << 37) | (UInt64{1} << 38) |
    (UInt64{1} << 39) | (UInt64{1} << 40) | (UInt64{1} << 41) | (UInt64{1} << 42) | (UInt64{1} << 43) |
    (UInt64{1} << 52);

}  // namespace

// Built on first use and shared from then on. It has no manager, but its mask sets every group, so
// ParagraphSource answers with the root itself and never comes back here.
const iParagraphStyle& FallbackRootParagraphStyle() {
  static const DefaultInheritableParagraphStyle root(nullptr);
  return root;
}

InheritableParagraphStyle::InheritableParagraphStyle(iStyleManager* manager, const iParagraphStyle& source)
    : Base(manager) {
  // Parents come first because the two difference steps below measure against them: where a parent
  // gives 10 pt after and the source resolves to 10, nothing is set; where it resolves to 12, an
  // own 12 is. A plain source brings no parents, so the comparison is with the default style.
  if (const iInheritableStyle* inh = InheritableOf(source)) {
    const Parents ps = inh->GetParents();
    for (UInt32 i = 0; i < ps.count; ++i) AddParent(ps.data[i], 1, i);
  }
  // This style is its own base: what it inherits now is what the source
  // must depart from to be set here, paragraph properties first.
  SetParagraphOverrides(*this, *this, source);
  CopyTextStyleDifferences(*this, *this, source);
  if (source.GetName() != GetName()) SetName(source.GetName());
}

InheritableParagraphStyle& InheritableParagraphStyle::operator=(const InheritableParagraphStyle& other) {
  Base::operator=(other);
  return *this;
}

InheritableParagraphStyle::~InheritableParagraphStyle() = default;

// The order is own value, parents, default style. A style found among the parents may hold the
// group without being a paragraph style; it cannot answer paragraph getters, so the default style
// does.
const iParagraphStyle& InheritableParagraphStyle::ParagraphSource(UInt32 set_index) const {
  if (IsSet(set_index)) return *this;
  if (ParentCount() != 0) {
    if (const iInheritableStyle* d = FindStyleWithProperty(set_index)) {
      if (const iParagraphStyle* p = d->AsParagraphStyle()) return *p;
    }
  }
  const iStyleManager* m = GetStyleManager();
  return m != nullptr ? m->GetDefaultParagraphStyle() : FallbackRootParagraphStyle();
}

// Forms a whole getter body. The qualified call reads the own value directly; a virtual call on
// this style would enter the same getter again without end. Another source is asked virtually, so
// that it resolves the value in its own way.
#define ZEL_PRESOLVE(Getter, SetIdx)                         \
  const iParagraphStyle& src = ParagraphSource(SetIdx);     \
  return &src == this ? SimpleParagraphStyle::Getter() : src.Getter();

// The setter marks the group and then stores the value; without the mark the getter would go on
// answering with the inherited one.
#define ZEL_IPS_DEF(Name, Type, SetIdx, Key)                                                 \
  Type InheritableParagraphStyle::Get##Name() const { ZEL_PRESOLVE(Get##Name, SetIdx) }      \
  iParagraphStyle& InheritableParagraphStyle::Set##Name(Type v) {                            \
    MarkSet(SetIdx);                                                                         \
    return SimpleParagraphStyle::Set##Name(v);                                               \
  }
// The other two lists pass an extra Bit, and the switches no type, so small adapters drop the one
// and supply bool for the other.
ZEL_PARA_SCALARS(ZEL_IPS_DEF)
#define ZEL_IPS_GIVEN_DEF(Name, Type, SetIdx, Key, Bit) ZEL_IPS_DEF(Name, Type, SetIdx, Key)
ZEL_PARA_GIVEN(ZEL_IPS_GIVEN_DEF)
#undef ZEL_IPS_GIVEN_DEF
#define ZEL_IPS_SWITCH_DEF(Name, SetIdx, Key, Bit) ZEL_IPS_DEF(Name, bool, SetIdx, Key)
ZEL_PARA_SWITCHES(ZEL_IPS_SWITCH_DEF)
#undef ZEL_IPS_SWITCH_DEF
#undef ZEL_IPS_DEF

double InheritableParagraphStyle::GetLineHeight() const { ZEL_PRESOLVE(GetLineHeight, ParagraphSet::kLineHeight) }
double InheritableParagraphStyle::GetLineHeightExactly() const {
  ZEL_PRESOLVE(GetLineHeightExactly, ParagraphSet::kLineHeight)
}
// The exact and at-least heights share one group. Setting either stops both from being inherited,
// and the other then answers with whatever this style's own part holds.
iParagraphStyle& InheritableParagraphStyle::SetLineHeightExactly(double points) {
  MarkSet(ParagraphSet::kLineHeight);
  return SimpleParagraphStyle::SetLineHeightExactly(points);
}
double InheritableParagraphStyle::GetLineHeightAtLeast() const {
  ZEL_PRESOLVE(GetLineHeightAtLeast, ParagraphSet::kLineHeight)
}
iParagraphStyle& InheritableParagraphStyle::SetLineHeightAtLeast(double points) {
  MarkSet(ParagraphSet::kLineHeight);
  return SimpleParagraphStyle::SetLineHeightAtLeast(points);
}
double InheritableParagraphStyle::GetDefaultTabStop() const {
  ZEL_PRESOLVE(GetDefaultTabStop, ParagraphSet::kDefaultTabStop)
}
iParagraphStyle& InheritableParagraphStyle::SetDefaultTabStop(double points) {
  MarkSet(ParagraphSet::kDefaultTabStop);
  return SimpleParagraphStyle::SetDefaultTabStop(points);
}
bool InheritableParagraphStyle::HasBorders() const { ZEL_PRESOLVE(HasBorders, ParagraphSet::kBorders) }
const iBoxBorder& InheritableParagraphStyle::GetBorders() const { ZEL_PRESOLVE(GetBorders, ParagraphSet::kBorders) }
iParagraphStyle& InheritableParagraphStyle::SetBorders(const iBoxBorder& border) {
  MarkSet(ParagraphSet::kBorders);
  return SimpleParagraphStyle::SetBorders(border);
}
TabSpan InheritableParagraphStyle::GetTabStops() const { ZEL_PRESOLVE(GetTabStops, ParagraphSet::kTabStops) }
iParagraphStyle& InheritableParagraphStyle::SetTabStops(TabSpan tabs) {
  MarkSet(ParagraphSet::kTabStops);
  PlainSetTabStops(tabs);
  return *this;
}
#undef ZEL_PRESOLVE

// While a property is inherited, its own value is whatever it was before
// it was cleared; an edit starts from the inherited value instead.
iBoxBorder& InheritableParagraphStyle::GetBordersForEdit() {
  // The inherited borders must be copied before MarkSet: once the group is marked, HasBorders and
  // GetBorders read the own part. Where nothing is inherited a blank border is stored, so that an
  // old own one does not come back.
  if (!IsSet(ParagraphSet::kBorders)) {
    if (HasBorders()) SimpleParagraphStyle::SetBorders(GetBorders());
    else SimpleParagraphStyle::SetBorders(SimpleBoxBorder());
  }
  MarkSet(ParagraphSet::kBorders);
  return SimpleParagraphStyle::GetBordersForEdit();
}

iParagraphStyle& InheritableParagraphStyle::AddTabStop(const Tab& tab) {
  // Same order as for borders: adding a stop at 108 where 36 and 72 are inherited starts from
  // those two, not from an empty or outdated own list.
  if (!IsSet(ParagraphSet::kTabStops)) PlainSetTabStops(GetTabStops());
  MarkSet(ParagraphSet::kTabStops);
  PlainAddTabStop(tab);
  return *this;
}

iTextStyle& InheritableParagraphStyle::CopyFrom(const iTextStyle& other) {
  CopyTextStyle(*this, other);
  return *this;
}

iParagraphStyle& InheritableParagraphStyle::CopyFrom(const iParagraphStyle& other) {
  // Without this check ClearParents would wipe the source too.
  if (&other == this) return *this;
  if (const iInheritableStyle* inh = InheritableOf(other)) {
    ClearParents();
    const Parents ps = inh->GetParents();
    for (UInt32 i = 0; i < ps.count; ++i) AddParent(ps.data[i], 1, i);
    SetPrimaryParentField(inh->GetPrimaryParent(0));
  } else {
    ClearParents();
  }
  // Own values and marks are cleared after the parents are in place, so that only groups set in
  // the source end up set here; the rest resolve through the copied parents.
  ResetAll();
  SetSetMask(0);
  CopySetTextProperties(other);
  CopySetParagraphProperties(other);
  return *this;
}

// Goes through this class's setters, which mark each group they write. Groups unset in the source
// are not touched.
void InheritableParagraphStyle::CopySetParagraphProperties(const iParagraphStyle& s) {
  using namespace ParagraphSet;
  auto set = [&](UInt32 i) { return s.IsPropertySet(i); };
  if (set(kSpaceAfter)) SetSpaceAfter(s.GetSpaceAfter());
  // This group holds a line count and a percentage; the percentage is passed on only when it is
  // above 0.
  if (set(kSpaceAfterLines)) {
    SetSpaceAfterLines(s.GetSpaceAfterLines());
    if (s.GetSpaceAfterPercent() > 0) SetSpaceAfterPercent(s.GetSpaceAfterPercent());
  }
  if (set(kSpaceAfterAuto)) SetSpaceAfterAuto(s.GetSpaceAfterAuto());
  if (set(kSpaceBefore)) SetSpaceBefore(s.GetSpaceBefore());
  if (set(kSpaceBeforeLines)) {
    SetSpaceBeforeLines(s.GetSpaceBeforeLines());
    if (s.GetSpaceBeforePercent() > 0) SetSpaceBeforePercent(s.GetSpaceBeforePercent());
  }
  if (set(kSpaceBeforeAuto)) SetSpaceBeforeAuto(s.GetSpaceBeforeAuto());
  if (set(kStartIndent)) SetStartIndent(s.GetStartIndent());
  if (set(kEndIndent)) SetEndIndent(s.GetEndIndent());
  if (set(kTextIndent)) SetTextIndent(s.GetTextIndent());
  if (set(kTextIndentChar)) SetTextIndentChar(s.GetTextIndentChar());
  if (set(kBackground)) SetBackground(s.GetBackground());
  if (set(kLineBreakingRule)) SetLineBreakingRule(s.GetLineBreakingRule());
  if (set(kJustification)) SetJustification(s.GetJustification());
  if (set(kBorders)) {
    // The group is copied as set either way; the box border only when
    // one side has borders.
    if (s.HasBorders() || SimpleParagraphStyle::HasBorders()) SetBorders(s.GetBorders());
    // A source can set the group to mean no borders. Without the mark that would be lost and the
    // parents' borders would show through.
    MarkSet(kBorders);
  }
  if (set(kDefaultTabStop)) SetDefaultTabStop(s.GetDefaultTabStop());
  if (set(kSpacesPerTab)) SetSpacesPerTab(s.GetSpacesPerTab());
  if (set(kStackingDirection)) SetStackingDirection(s.GetStackingDirection());
  if (set(kLineHeightMultiple)) SetLineHeightMultiple(s.GetLineHeightMultiple());
  // The mode comes last, so the source's mode stands whatever the two height setters do.
  if (set(kLineHeight)) {
    SetLineHeightExactly(s.GetLineHeightExactly());
    SetLineHeightAtLeast(s.GetLineHeightAtLeast());
    SetLineHeightMode(s.GetLineHeightMode());
  }
  // An empty list is copied as well: the marked group then hides the tab stops of the parents.
  if (set(kTabStops)) SetTabStops(s.GetTabStops());
  if (set(kShouldSkipLineNumbering)) SetShouldSkipLineNumbering(s.GetShouldSkipLineNumbering());
  if (set(kDisplayRtl)) SetDisplayRtl(s.GetDisplayRtl());
  if (set(kKeepWithNext)) SetKeepWithNext(s.GetKeepWithNext());
  if (set(kKeepLinesTogether)) SetKeepLinesTogether(s.GetKeepLinesTogether());
  if (set(kOrphanLineLimit)) SetOrphanLineLimit(s.GetOrphanLineLimit());
  if (set(kWidowLineLimit)) SetWidowLineLimit(s.GetWidowLineLimit());
  if (set(kPageBreakBefore)) SetPageBreakBefore(s.GetPageBreakBefore());
  if (set(kOutlineLevel)) SetOutlineLevel(s.GetOutlineLevel());
  if (set(kSuppressAutoHyphens)) SetSuppressAutoHyphens(s.GetSuppressAutoHyphens());
}

bool InheritableParagraphStyle::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  // The key counts as handled even when the value is not text; no parent is set then. Other keys
  // are tried as paragraph properties first, and the text style's answer is final.
  if (key == kKeyBases) {
    if (value.tag == PropertyValue::kText) SetParentByName(index, value.AsText());
    return true;
  }
  if (SetParagraphProperty(*this, key, value)) return true;
  return SetTextStyleProperty(*this, key, value);
}

// Serves the keys whose value is an object to be filled property by property; the answer is null
// for other keys.
iSettableProperties* InheritableParagraphStyle::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == kKeyTextBorder) return &GetTextBorderForEdit();
  // A new unnamed parent at `index`, for the reader to fill.
  if (key == kKeyBases) return AddUnnamedParent(*this, index);
  return nullptr;
}

void InheritableParagraphStyle::SerializeParagraph(iTreeSerializer& out, UInt32 flags) const {
  const bool nulls = (flags & 1u) != 0;
  const bool compact = (flags & 0x10u) != 0;
  SerializeParents(*this, out, nulls);
  // The compact form begins the text border as a plain object under its
  // key; the full form writes it as a typed "Border" node.
  SerializeOwnText(out, flags, !compact);
  // The getters are virtual, so calls through this reference still reach the resolving versions.
  // Inside `put` the group is known to be set, and they therefore answer with own values.
  const SimpleParagraphStyle& own = *this;
  // An unset group writes nothing, or a null under its key when nulls are asked for. A group with
  // several keys, such as the line height with 89, 90 and 91, passes here once for each.
  auto put = [&](UInt32 set_index, Int32 key, auto&& write) {
    if (IsSet(set_index)) write(key);
    else if (nulls) out.PutNull(key);
  };
  using namespace ParagraphSet;
  if (compact) {
    // One number stands for all these groups and is left out when none of them is set; the nulls
    // flag has no effect on them in this form.
    if ((OwnMask() & kCompactFlagGroups) != 0) out.PutInt32(StringRef(), static_cast<Int32>(own.GetParagraphFlags()));
  } else {
    put(kDisplayRtl, 94, [&](Int32 k) { out.PutBool(k, own.GetDisplayRtl()); });
    put(kKeepWithNext, 95, [&](Int32 k) { out.PutBool(k, own.GetKeepWithNext()); });
    put(kPageBreakBefore, 100, [&](Int32 k) { out.PutBool(k, own.GetPageBreakBefore()); });
    put(kKeepLinesTogether, 96, [&](Int32 k) { out.PutBool(k, own.GetKeepLinesTogether()); });
    put(kShouldSkipLineNumbering, 93, [&](Int32 k) { out.PutBool(k, own.GetShouldSkipLineNumbering()); });
    put(kSuppressAutoHyphens, 194, [&](Int32 k) { out.PutBool(k, own.GetSuppressAutoHyphens()); });
  }
  put(kBackground, 17, [&](Int32 k) { out.PutUInt32(k, own.GetBackground()); });
  put(kSpaceAfter, 67, [&](Int32 k) { out.PutDouble(k, own.GetSpaceAfter()); });
  put(kSpaceAfterAuto, 68, [&](Int32 k) { out.PutBool(k, own.GetSpaceAfterAuto()); });
  put(kSpaceAfterLines, 70, [&](Int32 k) { out.PutUInt32(k, static_cast<UInt32>(own.GetSpaceAfterLines())); });
  put(kSpaceAfterLines, 69, [&](Int32 k) { out.PutDouble(k, own.GetSpaceAfterPercent()); });
  put(kSpaceBefore, 63, [&](Int32 k) { out.PutDouble(k, own.GetSpaceBefore()); });
  put(kSpaceBeforeAuto, 64, [&](Int32 k) { out.PutBool(k, own.GetSpaceBeforeAuto()); });
  put(kSpaceBeforeLines, 66, [&](Int32 k) { out.PutUInt32(k, static_cast<UInt32>(own.GetSpaceBeforeLines())); });
  put(kSpaceBeforeLines, 65, [&](Int32 k) { out.PutDouble(k, own.GetSpaceBeforePercent()); });
  put(kLineBreakingRule, 72, [&](Int32 k) { out.PutInt32(k, own.GetLineBreakingRule()); });
  put(kJustification, 73, [&](Int32 k) { out.PutInt32(k, own.GetJustification()); });
  put(kBorders, kKeyBorders, [&](Int32 k) {
    // Each opening call needs its own closing counterpart below, so both tests must stay alike.
    if (compact) out.StartObject(k);
    else out.BeginNode(StringRef("Borders"), k);
    own.GetBorders().Serialize(out, flags);
    if (compact) out.EndObject();
    else out.EndNode();
  });
  put(kDefaultTabStop, 85, [&](Int32 k) { out.PutDouble(k, own.GetDefaultTabStop()); });
  put(kSpacesPerTab, 86, [&](Int32 k) { out.PutUInt32(k, static_cast<UInt32>(own.GetSpacesPerTab())); });
  put(kStackingDirection, 87, [&](Int32 k) { out.PutInt32(k, own.GetStackingDirection()); });
  put(kLineHeightMultiple, 88, [&](Int32 k) { out.PutDouble(k, own.GetLineHeightMultiple()); });
  put(kLineHeight, 89, [&](Int32 k) { out.PutDouble(k, own.GetLineHeightExactly()); });
  put(kLineHeight, 90, [&](Int32 k) { out.PutDouble(k, own.GetLineHeightAtLeast()); });
  put(kLineHeight, 91, [&](Int32 k) { out.PutInt32(k, own.GetLineHeightMode()); });
  put(kStartIndent, 59, [&](Int32 k) { out.PutDouble(k, own.GetStartIndent()); });
  put(kEndIndent, 60, [&](Int32 k) { out.PutDouble(k, own.GetEndIndent()); });
  put(kTextIndent, 61, [&](Int32 k) { out.PutDouble(k, own.GetTextIndent()); });
  put(kTextIndentChar, 62, [&](Int32 k) { out.PutDouble(k, own.GetTextIndentChar()); });
  put(kTabStops, kKeyTabStops, [&](Int32 k) {
    out.StartArray(k);
    const TabSpan tabs = own.SimpleParagraphStyle::GetTabStops();
    for (UInt32 i = 0; i < tabs.count; ++i) {
      out.StartObject(StringRef());
      // The compact form hands down 0x10 alone: flags of 0x11 lose the nulls bit for the tabs,
      // while in the full form 0x1 is passed on unchanged.
      tabs.data[i].Serialize(out, compact ? 0x10 : flags);
      out.EndObject();
    }
    out.EndArray();
  });
  put(kOrphanLineLimit, 97, [&](Int32 k) { out.PutUInt32(k, static_cast<UInt32>(own.GetOrphanLineLimit())); });
  put(kWidowLineLimit, 98, [&](Int32 k) { out.PutUInt32(k, static_cast<UInt32>(own.GetWidowLineLimit())); });
  put(kOutlineLevel, 71, [&](Int32 k) { out.PutInt32(k, own.GetOutlineLevel()); });
}

bool InheritableParagraphStyle::EqualsOwnParagraphValues(const InheritableParagraphStyle& o) const {
  if (this == &o) return true;
  // This also compares set masks and parents, so below it is enough to ask this style which groups
  // are set.
  if (!EqualsOwnValues(o)) return false;
  const SimpleParagraphStyle& a = *this;
  const SimpleParagraphStyle& b = o;
// The qualified getters skip inheritance. The trailing dots swallow the Key and Bit arguments,
// which lets one macro serve all the lists.
#define ZEL_OWN_EQ(Name, Type, SetIdx, ...) \
  if (IsSet(SetIdx) && !(a.SimpleParagraphStyle::Get##Name() == b.SimpleParagraphStyle::Get##Name())) return false;
#define ZEL_OWN_SWITCH_EQ(Name, SetIdx, ...) ZEL_OWN_EQ(Name, bool, SetIdx)
  ZEL_PARA_SCALARS(ZEL_OWN_EQ)
  ZEL_PARA_GIVEN(ZEL_OWN_EQ)
  ZEL_PARA_SWITCHES(ZEL_OWN_SWITCH_EQ)
  ZEL_OWN_EQ(DefaultTabStop, double, ParagraphSet::kDefaultTabStop)
  ZEL_OWN_EQ(LineHeightExactly, double, ParagraphSet::kLineHeight)
#undef ZEL_OWN_SWITCH_EQ
#undef ZEL_OWN_EQ
  // Read from the own part whatever the set mask says.
  if (a.SimpleParagraphStyle::GetAdjustRightIndent() != b.SimpleParagraphStyle::GetAdjustRightIndent()) return false;
  if (a.SimpleParagraphStyle::GetExcelLineAngle() != b.SimpleParagraphStyle::GetExcelLineAngle()) return false;
  if (IsSet(ParagraphSet::kBorders)) {
    // Border contents are compared only when both sides have borders; two set groups without any
    // are equal.
    const bool has = a.SimpleParagraphStyle::HasBorders();
    if (has != b.SimpleParagraphStyle::HasBorders()) return false;
    if (has && !a.SimpleParagraphStyle::GetBorders().Equals(b.SimpleParagraphStyle::GetBorders())) return false;
  }
  if (IsSet(ParagraphSet::kTabStops)) {
    const TabSpan ta = a.SimpleParagraphStyle::GetTabStops(), tb = b.SimpleParagraphStyle::GetTabStops();
    // Equal counts keep the loop below within both lists.
    if (ta.count != tb.count) return false;
    for (UInt32 i = 0; i < ta.count; ++i)
      if (!ta.data[i].Equals(tb.data[i])) return false;
  }
  return true;
}

// Mixes only values that equal styles must share. Groups left out, such as borders and tab stops,
// can cause collisions but never make equal styles hash apart, so a match still has to be
// confirmed by EqualsOwnParagraphValues.
UInt32 InheritableParagraphStyle::ParagraphInternHash() const noexcept {
  UInt64 h = InternHash();
  auto mix = [&h](UInt64 v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  const SimpleParagraphStyle& own = *this;
  // Values in 1/64 pt: equal values mix alike (0 and -0 too); huge and NaN
  // ones mix one constant, as their cast would be undefined.
  auto mix_real = [&mix](double v) {
    // 12.5 pt gives 800, and 12.505 pt gives 800.32, which is cut to 800 as well: close values may
    // collide.
    const double scaled = v * 64.0;
    mix(scaled > -1e15 && scaled < 1e15 ? static_cast<UInt64>(static_cast<Int64>(scaled)) : 1u);
  };
#define ZEL_OWN_MIX(Name, Type, SetIdx, ...) \
  if (IsSet(SetIdx)) mix_real(own.SimpleParagraphStyle::Get##Name());
  ZEL_OWN_MIX(StartIndent, double, ParagraphSet::kStartIndent)
  ZEL_OWN_MIX(TextIndent, double, ParagraphSet::kTextIndent)
  ZEL_OWN_MIX(SpaceBefore, double, ParagraphSet::kSpaceBefore)
  ZEL_OWN_MIX(SpaceAfter, double, ParagraphSet::kSpaceAfter)
#undef ZEL_OWN_MIX
  if (IsSet(ParagraphSet::kJustification)) mix(own.SimpleParagraphStyle::GetJustification());
  if (IsSet(ParagraphSet::kOutlineLevel)) mix(static_cast<UInt32>(own.SimpleParagraphStyle::GetOutlineLevel()));
  // Folds the upper half in, so that it still counts after the cut to 32 bits.
  return static_cast<UInt32>(h ^ (h >> 32));
}

// Hashes the compact serialized form, parents included and without nulls. It is a different number
// from ParagraphInternHash, and the two must not be mixed as keys of one table.
UInt32 InheritableParagraphStyle::GetHash() const {
  HashingTreeSerializer h;
  SerializeParagraph(h, 0x10);
  return h.GetHash();
}

DefaultInheritableParagraphStyle::DefaultInheritableParagraphStyle(iStyleManager* manager)
    : InheritableParagraphStyle(manager) {
  // Marks bits 0 to 52, so a group not assigned here still counts as set and answers with the
  // initial value of the own part.
  SetSetMask(kAllStyleGroups);
  SetFontFace(StringRef("Arial"));
  SetFontSize(11.0);
}

DefaultInheritableParagraphStyle::~DefaultInheritableParagraphStyle() = default;

iTextStyle& DefaultInheritableParagraphStyle::CopyFrom(const iTextStyle& other) {
  if (&other == this) return *this;
  // The root always has a face: a source without one leaves it and gives
  // everything else.
  CopyTextStyle(*this, other, true);
  return *this;
}

iParagraphStyle& DefaultInheritableParagraphStyle::CopyFrom(const iParagraphStyle& other) {
  if (&other == this) return *this;
  // The cast picks the text overload; without it this function would call itself without end.
  // Neither step here clears parents or resets the mask, unlike the base class's copy.
  CopyFrom(static_cast<const iTextStyle&>(other));
  CopyParagraphProps(*this, other);
  return *this;
}

}  // namespace Layout
}  // namespace zel
