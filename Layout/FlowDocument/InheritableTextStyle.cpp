#include "Layout/FlowDocument/InheritableTextStyle.h"

#include <cstdint>
#include <cstring>

#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "Layout/FlowDocument/TextStyleDifferences.h"

#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace Layout {
namespace {

constexpr PropertyKey kKeyBases = 10;
constexpr PropertyKey kKeyTextBorder = 50;

// Flag-word bits per set index of the ten groups kept in the word.
struct FlagGroup {
  UInt32 set_index;
  UInt32 bits;
};
constexpr FlagGroup kFlagGroups[] = {
    {TextSet::kBold, 0x1},           {TextSet::kCaps, 0x30},       {TextSet::kContextualAlternatives, 0x2000},
    {TextSet::kFlowDirection, 0x1C000}, {TextSet::kItalic, 0x2},   {TextSet::kKerning, 0x200},
    {TextSet::kLigatures, 0x1D00},   {TextSet::kRightToLeft, 0x20000}, {TextSet::kStrike, 0xC},
    {TextSet::kScript, 0xC0},
};
constexpr UInt64 kAllFlagGroups = 0x95DB;

}  // namespace

UInt32 FlagBitsOfSetMask(UInt64 mask) noexcept {
  UInt32 bits = 0;
  for (const FlagGroup& g : kFlagGroups)
    if ((mask >> g.set_index) & 1u) bits |= g.bits;
  return bits;
}

const iTextStyle& FallbackRootTextStyle() {
  static const SimpleTextStyle root = [] {
    SimpleTextStyle s;
    s.SetFontFace(StringRef("Arial"));
    s.SetFontSize(11.0);
    return s;
  }();
  return root;
}

template <typename Plain>
InheritableTextStyleT<Plain>::InheritableTextStyleT(iStyleManager* manager, const iTextStyle& source)
    : InheritableStyle(manager) {
  if (const iInheritableStyle* inh = InheritableOf(source)) {
    const Parents ps = inh->GetParents();
    for (UInt32 i = 0; i < ps.count; ++i) AddParent(ps.data[i], 1, i);
  }
  // This style is its own reference: what it inherits now is what the
  // source must depart from to be set here.
  CopyTextStyleDifferences(*this, *this, source);
  if (source.GetName() != this->GetName()) this->SetName(source.GetName());
}

template <typename Plain>
InheritableTextStyleT<Plain>& InheritableTextStyleT<Plain>::operator=(const InheritableTextStyleT& other) {
  if (this == &other) return *this;
  InheritableStyle::operator=(other);
  Plain::operator=(other);
  return *this;
}

template <typename Plain>
InheritableTextStyleT<Plain>::~InheritableTextStyleT() = default;

template <typename Plain>
const iTextStyle& InheritableTextStyleT<Plain>::Source(UInt32 set_index) const {
  if (IsSet(set_index)) return *this;
  if (ParentCount() != 0) {
    if (const iInheritableStyle* d = FindStyleWithProperty(set_index)) {
      if (const iTextStyle* t = d->AsTextStyle()) return *t;
    }
  }
  const iStyleManager* m = GetStyleManager();
  return m != nullptr ? m->GetDefaultTextStyle() : FallbackRootTextStyle();
}

// Own values are read through the plain part; everything else through the
// style that defines the group.
#define ZEL_RESOLVE(Getter, SetIdx)                                 \
  const iTextStyle& src = Source(SetIdx);                          \
  return &src == this ? Plain::Getter() : src.Getter();

template <typename Plain>
double InheritableTextStyleT<Plain>::GetFontSize() const { ZEL_RESOLVE(GetFontSize, TextSet::kFontSize) }
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetFontSize(double points) {
  MarkSet(TextSet::kFontSize);
  return Plain::SetFontSize(points);
}
template <typename Plain>
const iBorder* InheritableTextStyleT<Plain>::GetTextBorder() const { ZEL_RESOLVE(GetTextBorder, TextSet::kTextBorder) }
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetTextBorder(const iBorder& border) {
  MarkSet(TextSet::kTextBorder);
  return Plain::SetTextBorder(border);
}
template <typename Plain>
iBorder& InheritableTextStyleT<Plain>::GetTextBorderForEdit() {
  MarkSet(TextSet::kTextBorder);
  return Plain::GetTextBorderForEdit();
}
template <typename Plain>
StringRef InheritableTextStyleT<Plain>::GetFontFace() const { ZEL_RESOLVE(GetFontFace, TextSet::kFontFamily) }
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetFontFace(const StringRef& face) {
  // Checked before the group is marked, so a refused face changes nothing.
  if (face.empty()) return Plain::SetFontFace(face);  // throws the plain style's check
  MarkSet(TextSet::kFontFamily);
  return Plain::SetFontFace(face);
}

#define ZEL_INH_SWITCH_DEF(Name, Bit, SetIdx, Key)                     \
  template <typename Plain>                                           \
  bool InheritableTextStyleT<Plain>::Get##Name() const { ZEL_RESOLVE(Get##Name, SetIdx) } \
  template <typename Plain>                                           \
  iTextStyle& InheritableTextStyleT<Plain>::Set##Name(bool on) {      \
    MarkSet(SetIdx);                                                  \
    return Plain::Set##Name(on);                            \
  }
ZEL_TEXT_SWITCHES(ZEL_INH_SWITCH_DEF)
ZEL_INH_SWITCH_DEF(Strikethrough, 0, TextSet::kStrike, 0)
ZEL_INH_SWITCH_DEF(DoubleStrikethrough, 0, TextSet::kStrike, 0)
#undef ZEL_INH_SWITCH_DEF
#define ZEL_INH_SCALAR_DEF(Name, Type, SetIdx, Key)                    \
  template <typename Plain>                                           \
  Type InheritableTextStyleT<Plain>::Get##Name() const { ZEL_RESOLVE(Get##Name, SetIdx) } \
  template <typename Plain>                                           \
  iTextStyle& InheritableTextStyleT<Plain>::Set##Name(Type v) {       \
    MarkSet(SetIdx);                                                  \
    return Plain::Set##Name(v);                             \
  }
ZEL_TEXT_SCALARS(ZEL_INH_SCALAR_DEF)
#undef ZEL_INH_SCALAR_DEF

template <typename Plain>
TextColor InheritableTextStyleT<Plain>::GetColor() const { ZEL_RESOLVE(GetColor, TextSet::kColor) }
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetColor(const TextColor& color) {
  MarkSet(TextSet::kColor);
  return Plain::SetColor(color);
}
template <typename Plain>
UInt8 InheritableTextStyleT<Plain>::GetFlowDirection() const { ZEL_RESOLVE(GetFlowDirection, TextSet::kFlowDirection) }
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetFlowDirection(UInt8 code) {
  MarkSet(TextSet::kFlowDirection);
  return Plain::SetFlowDirection(code);
}
template <typename Plain>
double InheritableTextStyleT<Plain>::GetVerticalPositionAdjustment() const {
  ZEL_RESOLVE(GetVerticalPositionAdjustment, TextSet::kVerticalPosition)
}
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetVerticalPositionAdjustment(double points) {
  MarkSet(TextSet::kVerticalPosition);
  return Plain::SetVerticalPositionAdjustment(points);
}
template <typename Plain>
StringRef InheritableTextStyleT<Plain>::GetLocale() const { ZEL_RESOLVE(GetLocale, TextSet::kLocale) }
template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::SetLocale(const StringRef& locale) {
  MarkSet(TextSet::kLocale);
  return Plain::SetLocale(locale);
}
#undef ZEL_RESOLVE

template <typename Plain>
UInt32 InheritableTextStyleT<Plain>::GetFlags() const {
  const UInt32 own = Plain::GetFlags();
  if ((OwnMask() & kAllFlagGroups) == kAllFlagGroups) return own;
  if (ParentCount() == 0) {
    // Every group not set here comes from the root: one word of it.
    static const UInt32 kGroupBits = FlagBitsOfSetMask(~UInt64{0});
    const UInt32 m = FlagBitsOfSetMask(OwnMask());
    const iStyleManager* manager = GetStyleManager();
    const iTextStyle& root = manager != nullptr ? manager->GetDefaultTextStyle() : FallbackRootTextStyle();
    return (own & m) | (root.GetFlags() & kGroupBits & ~m);
  }
  // Per group, the word of the style that defines it (the same result as
  // merging the parents last to first and then the own bits).
  UInt32 w = 0;
  for (const FlagGroup& g : kFlagGroups) {
    const iTextStyle& src = Source(g.set_index);
    w |= (&src == this ? own : src.GetFlags()) & g.bits;
  }
  return w;
}

template <typename Plain>
void InheritableTextStyleT<Plain>::ResolveFlags(UInt32& word) const {
  const Parents ps = GetParents();
  for (UInt32 i = ps.count; i-- > 0;) ps.data[i]->ResolveFlags(word);
  const UInt32 m = FlagBitsOfSetMask(OwnMask());
  word = (Plain::GetFlags() & m) | (word & ~m);
}

template <typename Plain>
void InheritableTextStyleT<Plain>::Reset() {
  SetSetMask(0);
  ClearParents();
  SetPrimaryParentField(nullptr);
}

template <typename Plain>
void InheritableTextStyleT<Plain>::AddParentStyle(const iTextStyle& parent, UInt32 flag, UInt32 position) {
  const iInheritableStyle* inh = InheritableOf(parent);
  if (inh != nullptr) AddParent(const_cast<iInheritableStyle*>(inh), flag, position);
}

template <typename Plain>
iTextStyle& InheritableTextStyleT<Plain>::CopyFrom(const iTextStyle& other) {
  if (&other == this) return *this;
  if (const iInheritableStyle* inh = InheritableOf(other)) {
    ClearParents();
    const Parents ps = inh->GetParents();
    for (UInt32 i = 0; i < ps.count; ++i) AddParent(ps.data[i], 1, i);
    SetPrimaryParentField(inh->GetPrimaryParent(0));
  } else {
    ClearParents();
  }
  SetSetMask(0);
  CopySetTextProperties(other);
  return *this;
}

template <typename Plain>
void InheritableTextStyleT<Plain>::CopySetTextProperties(const iTextStyle& s) {
  if (!s.GetName().empty()) this->SetName(s.GetName());
  auto set = [&](UInt32 i) { return s.IsPropertySet(i); };
  if (set(TextSet::kFontSize)) SetFontSize(s.GetFontSize());
  if (set(TextSet::kTextBorder))
    if (const iBorder* b = s.GetTextBorder()) SetTextBorder(*b);
  if (set(TextSet::kFontFamily) && !s.GetFontFace().empty()) SetFontFace(s.GetFontFace());
  if (set(TextSet::kBold)) SetBold(s.GetBold());
  if (set(TextSet::kTextClass)) SetTextClass(s.GetTextClass());
  if (set(TextSet::kItalic)) SetItalic(s.GetItalic());
  if (set(TextSet::kCaps)) SetAllCaps(s.GetAllCaps()), SetSmallCaps(s.GetSmallCaps());
  if (set(TextSet::kScript)) SetSuperscript(s.GetSuperscript()), SetSubscript(s.GetSubscript());
  if (set(TextSet::kSpacingAdjustment)) SetSpacingAdjustment(s.GetSpacingAdjustment());
  if (set(TextSet::kUnderlineStyle)) SetUnderlineStyle(s.GetUnderlineStyle());
  if (set(TextSet::kUnderlineColor)) SetUnderlineColor(s.GetUnderlineColor());
  if (set(TextSet::kStrike)) {
    SetStrikethrough(s.GetStrikethrough());
    if (s.GetDoubleStrikethrough()) SetDoubleStrikethrough(true);
  }
  if (set(TextSet::kColor)) SetColor(s.GetColor());
  if (set(TextSet::kStrokeColor)) SetStrokeColor(s.GetStrokeColor());
  if (set(TextSet::kStrokeWidth)) SetStrokeWidth(s.GetStrokeWidth());
  if (set(TextSet::kFlowDirection)) SetFlowDirection(s.GetFlowDirection());
  if (set(TextSet::kKerning)) SetKerning(s.GetKerning());
  if (set(TextSet::kLigatures)) {
    SetStandardLigatures(s.GetStandardLigatures());
    SetContextualLigatures(s.GetContextualLigatures());
    SetHistoricalLigatures(s.GetHistoricalLigatures());
    SetDiscretionaryLigatures(s.GetDiscretionaryLigatures());
  }
  if (set(TextSet::kContextualAlternatives)) SetContextualAlternatives(s.GetContextualAlternatives());
  if (set(TextSet::kRightToLeft)) SetRightToLeft(s.GetRightToLeft());
  if (set(TextSet::kTextBackgroundColor)) SetTextBackgroundColor(s.GetTextBackgroundColor());
  if (set(TextSet::kXScaling)) SetXScaling(s.GetXScaling());
  if (set(TextSet::kLocale)) SetLocale(s.GetLocale());
  if (set(TextSet::kVerticalPosition)) SetVerticalPositionAdjustment(s.GetVerticalPositionAdjustment());
}

template <typename Plain>
bool InheritableTextStyleT<Plain>::SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) {
  if (key != kKeyBases) return SetTextStyleProperty(*this, key, value);
  if (value.tag == PropertyValue::kText) SetParentByName(index, value.AsText());
  return true;
}

template <typename Plain>
iSettableProperties* InheritableTextStyleT<Plain>::GetPropertySet(PropertyKey key, UInt32 index) {
  if (key == kKeyTextBorder) return &GetTextBorderForEdit();
  // A new unnamed parent at `index`, for the reader to fill.
  if (key == kKeyBases) return AddUnnamedParent(*this, index);
  return nullptr;
}

template <typename Plain>
void InheritableTextStyleT<Plain>::SetParentByName(UInt32 position, const StringRef& name) {
  TruncateParents(position);
  iStyleManager* m = GetStyleManager();
  if (m == nullptr) return;
  iTextStyle* found = nullptr;
  const StyleHandle t = m->FindNamedTextStyle(name);
  if (!t.IsEmpty()) found = m->GetTextStyle(t.index);
  if (found == nullptr || found->AsInheritable() == nullptr) {
    const StyleHandle p = m->FindNamedParagraphStyle(name);
    found = p.IsEmpty() ? nullptr : m->GetParagraphStyle(p.index);
  }
  if (found == nullptr) return;
  iInheritableStyle* inh = found->AsInheritable();
  if (inh != nullptr) AddParent(inh, 1, ParentCount());
}

void SerializeParents(const iInheritableStyle& style, iTreeSerializer& out, bool always) {
  const iInheritableStyle::Parents ps = style.GetParents();
  if (ps.count == 0 && !always) return;
  out.StartArray(Int32{kKeyBases});
  for (UInt32 i = 0; i < ps.count; ++i) {
    const iTextStyle* face = ps.data[i]->AsTextStyle();
    if (face == nullptr) continue;
    if (!face->GetName().empty()) {
      out.PutText(StringRef(), face->GetName());
    } else {
      out.BeginNode(StringRef(face->AsParagraphStyle() != nullptr ? "PStyle" : "TStyle"), StringRef());
      face->Serialize(out);
      out.EndNode();
    }
  }
  out.EndArray();
}

template <typename Plain>
void InheritableTextStyleT<Plain>::SerializeFlags(iTreeSerializer& out, UInt32 flags) const {
  SerializeParents(*this, out, (flags & 1u) != 0);
  SerializeOwnText(out, flags, true);
}

template <typename Plain>
void InheritableTextStyleT<Plain>::SerializeOwnText(iTreeSerializer& out, UInt32 flags, bool typed_border) const {
  const bool nulls = (flags & 1u) != 0;
  const bool compact = (flags & 0x10u) != 0;
  // Only set values are written, so the plain part's own values are read
  // directly, without the resolving getters.
  const Plain& own = *this;
  if (!own.Plain::GetName().empty()) out.PutText(Int32{8}, own.Plain::GetName());
  auto put = [&](UInt32 set_index, Int32 key, auto&& write) {
    if (IsSet(set_index)) write(key);
    else if (nulls) out.PutNull(key);
  };
  put(TextSet::kFontSize, 34, [&](Int32 k) { out.PutDouble(k, own.Plain::GetFontSize()); });
  put(TextSet::kTextBorder, kKeyTextBorder, [&](Int32 k) {
    if (typed_border) out.BeginNode(StringRef("Border"), k);
    else out.StartObject(k);
    own.Plain::GetOwnBorder().Serialize(out, flags);
    if (typed_border) out.EndNode();
    else out.EndObject();
  });
  put(TextSet::kFontFamily, 28, [&](Int32 k) { out.PutText(k, own.Plain::GetFontFace()); });
  put(TextSet::kUnderlineStyle, 53, [&](Int32 k) { out.PutInt32(k, own.Plain::GetUnderlineStyle()); });
  put(TextSet::kUnderlineColor, 52, [&](Int32 k) { out.PutUInt32(k, own.Plain::GetUnderlineColor()); });
  put(TextSet::kSpacingAdjustment, 42, [&](Int32 k) { out.PutInt32(k, own.Plain::GetSpacingAdjustment()); });
  put(TextSet::kColor, 23, [&](Int32 k) {
    const TextColor c = own.Plain::GetColor();
    if (c.automatic) out.PutText(k, StringRef("auto"));
    else out.PutUInt32(k, c.argb);
  });
  put(TextSet::kStrokeColor, 45, [&](Int32 k) { out.PutUInt32(k, own.Plain::GetStrokeColor()); });
  put(TextSet::kStrokeWidth, 46, [&](Int32 k) { out.PutInt32(k, own.Plain::GetStrokeWidth()); });
  put(TextSet::kTextBackgroundColor, 49, [&](Int32 k) { out.PutUInt32(k, own.Plain::GetTextBackgroundColor()); });
  put(TextSet::kXScaling, 57, [&](Int32 k) { out.PutDouble(k, own.Plain::GetXScaling()); });
  put(TextSet::kLocale, 32, [&](Int32 k) { out.PutText(k, own.Plain::GetLocale()); });
  put(TextSet::kVerticalPosition, 56, [&](Int32 k) { out.PutDouble(k, own.Plain::GetVerticalPositionAdjustment()); });
  if (compact) {
    if ((OwnMask() & kAllFlagGroups) != 0) out.PutUInt32(StringRef(), this->Plain::GetFlags());
    return;
  }
  auto flag = [&](UInt32 set_index, Int32 key, bool v) {
    put(set_index, key, [&](Int32 k) { out.PutBool(k, v); });
  };
  put(TextSet::kFlowDirection, 29, [&](Int32 k) { out.PutInt32(k, own.Plain::GetFlowDirection()); });
  flag(TextSet::kBold, 22, own.Plain::GetBold());
  put(TextSet::kTextClass, 51, [&](Int32 k) { out.PutInt32(k, own.Plain::GetTextClass()); });
  flag(TextSet::kItalic, 31, own.Plain::GetItalic());
  flag(TextSet::kCaps, 21, own.Plain::GetAllCaps());
  flag(TextSet::kCaps, 41, own.Plain::GetSmallCaps());
  flag(TextSet::kScript, 48, own.Plain::GetSuperscript());
  flag(TextSet::kScript, 47, own.Plain::GetSubscript());
  flag(TextSet::kStrike, 44, own.Plain::GetStrikethrough());
  flag(TextSet::kStrike, 27, own.Plain::GetDoubleStrikethrough());
  flag(TextSet::kKerning, 58, own.Plain::GetKerning());
  flag(TextSet::kLigatures, 43, own.Plain::GetStandardLigatures());
  flag(TextSet::kLigatures, 25, own.Plain::GetContextualLigatures());
  flag(TextSet::kLigatures, 30, own.Plain::GetHistoricalLigatures());
  flag(TextSet::kLigatures, 26, own.Plain::GetDiscretionaryLigatures());
  flag(TextSet::kRightToLeft, 33, own.Plain::GetRightToLeft());
  flag(TextSet::kContextualAlternatives, 24, own.Plain::GetContextualAlternatives());
}

template <typename Plain>
UInt32 InheritableTextStyleT<Plain>::GetHash() const {
  HashingTreeSerializer h;
  SerializeParents(*this, h, false);
  SerializeOwnText(h, 0x10, true);
  return h.GetHash();
}

template <typename Plain>
bool InheritableTextStyleT<Plain>::EqualsOwnValues(const InheritableTextStyleT& o) const {
  if (this == &o) return true;
  const UInt64 mask = OwnMask();
  if (mask != o.OwnMask() || !SameInheritance(*this, o)) return false;
  if (this->GetPropertyMask() != o.GetPropertyMask()) return false;
  if (Plain::GetName() != o.Plain::GetName()) return false;
  auto set = [mask](UInt32 index) { return ((mask >> index) & 1) != 0; };
  if (set(TextSet::kFontSize) && !(Plain::GetFontSize() == o.Plain::GetFontSize())) return false;
  if (set(TextSet::kTextBorder)) {
    const iBorder* ba = Plain::GetTextBorder();
    const iBorder* bb = o.Plain::GetTextBorder();
    if (ba != bb && (ba == nullptr || bb == nullptr || !ba->Equals(*bb))) return false;
  }
  if (set(TextSet::kFontFamily) && Plain::GetFontFace() != o.Plain::GetFontFace()) return false;
  if (set(TextSet::kColor)) {
    const TextColor ca = Plain::GetColor(), cb = o.Plain::GetColor();
    if (!(ca.automatic && cb.automatic) && ca.argb != cb.argb) return false;
  }
#define ZEL_OWN_SCALAR(Name, Type, SetIdx, Key) \
  if (set(SetIdx) && !(Plain::Get##Name() == o.Plain::Get##Name())) return false;
  ZEL_TEXT_SCALARS(ZEL_OWN_SCALAR)
#undef ZEL_OWN_SCALAR
  if ((mask & kAllFlagGroups) == kAllFlagGroups) {
    if (Plain::GetFlags() != o.Plain::GetFlags()) return false;
  } else {
    const UInt32 bits = FlagBitsOfSetMask(mask);
    if ((Plain::GetFlags() & bits) != (o.Plain::GetFlags() & bits)) return false;
  }
  if (set(TextSet::kVerticalPosition) &&
      !(Plain::GetVerticalPositionAdjustment() == o.Plain::GetVerticalPositionAdjustment()))
    return false;
  if (set(TextSet::kLocale) && Plain::GetLocale() != o.Plain::GetLocale()) return false;
  return true;
}

template <typename Plain>
UInt32 InheritableTextStyleT<Plain>::InternHash() const noexcept {
  UInt64 h = 0x9E3779B97F4A7C15ull;
  auto mix = [&h](UInt64 v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  };
  auto mix_text = [&](const StringRef& t) {
    UInt64 x = 1469598103934665603ull;
    for (UInt32 i = 0; i < t.size(); ++i) x = (x ^ static_cast<unsigned char>(t.Data()[i])) * 1099511628211ull;
    mix(x);
  };
  const UInt64 mask = OwnMask();
  mix(mask);
  const Parents ps = GetParents();
  for (UInt32 i = 0; i < ps.count; ++i) mix(reinterpret_cast<std::uintptr_t>(ps.data[i]));
  mix_text(Plain::GetName());
  auto set = [mask](UInt32 index) { return ((mask >> index) & 1) != 0; };
  if (set(TextSet::kFontFamily)) mix_text(Plain::GetFontFace());
  if (set(TextSet::kFontSize)) {
    const double size = Plain::GetFontSize();
    // 0 and -0 compare equal; NaN never equals, so its bits do not matter.
    if (size != 0.0) {
      UInt64 bits;
      std::memcpy(&bits, &size, sizeof bits);
      mix(bits);
    }
  }
  if (set(TextSet::kColor)) {
    const TextColor c = Plain::GetColor();
    mix(c.automatic ? 1 : (UInt64{c.argb} << 1));
  }
  mix((mask & kAllFlagGroups) == kAllFlagGroups ? Plain::GetFlags() : (Plain::GetFlags() & FlagBitsOfSetMask(mask)));
  return static_cast<UInt32>(h ^ (h >> 32));
}

template class InheritableTextStyleT<SimpleTextStyle>;
template class InheritableTextStyleT<SimpleParagraphStyle>;

}  // namespace Layout
}  // namespace zel
