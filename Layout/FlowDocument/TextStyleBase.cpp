#include "Layout/FlowDocument/TextStyleBase.h"

#include "Common/CSSColorNames.h"
#include "Common/CSSText.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/Template/CSSToLayout.h"
#include "Layout/FlowDocument/iInheritableStyle.h"

namespace zel {
namespace Layout {
namespace {

constexpr PropertyKey kKeyColor = 23;
constexpr PropertyKey kKeyFontFamily = 28;
constexpr PropertyKey kKeyFlowDirection = 29;
constexpr PropertyKey kKeyLocale = 32;
constexpr PropertyKey kKeyFontSize = 34;
constexpr PropertyKey kKeyTextBorder = 50;
constexpr PropertyKey kKeyVerticalPosition = 56;
constexpr PropertyKey kKeyUsePreciseAscender = 54;
constexpr PropertyKey kKeyUsePreciseDescender = 55;
constexpr PropertyKey kKeyStrikethrough = 44;
constexpr PropertyKey kKeyDoubleStrikethrough = 27;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Splits the first separator-delimited word off `text`, separators before
// it passed over.
StringRef TakeWord(StringRef& text) {
  const char* p = text.Data();
  const char* end = p + text.size();
  while (p < end && IsSeparator(*p)) ++p;
  text = StringRef(p, static_cast<UInt32>(end - p));
  return ReadCSSWord(text);
}

}  // namespace

template <typename I>
TextStyleBaseT<I>::~TextStyleBaseT() = default;



UInt32 FlowDirectionBits(UInt8 code) noexcept {
  switch (code) {
    case 0: return 1u << 16;
    case 1: return 1u << 15;
    case 3: return 1u << 14;
    default: return 0;
  }
}

UInt8 FlowDirectionFromFlags(UInt32 flags) noexcept {
  if (flags & (1u << 15)) return 1;
  if (flags & (1u << 14)) return 3;
  if (flags & (1u << 16)) return 0;
  return 2;
}

template <typename I>
void TextStyleBaseT<I>::Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const {
  DrawTextBackground(this->GetTextBackgroundColor(), rect, after, before);
}

bool TextPropsEqual(const iTextStyle& a, const iTextStyle& o) {
  if (&o == &a) return true;
  // Every value must match; those that tell styles apart most often (the
  // flags, the colour) are compared first and the border last, as it costs
  // the most.
  if (a.GetFlags() != o.GetFlags()) return false;
  const TextColor ca = a.GetColor(), cb = o.GetColor();
  if (!(ca.automatic && cb.automatic) && ca.argb != cb.argb) return false;
  if (!(a.GetFontSize() == o.GetFontSize())) return false;
  if (a.GetFontFace() != o.GetFontFace()) return false;
  if (a.GetSpacingAdjustment() != o.GetSpacingAdjustment()) return false;
  if (a.GetStrokeColor() != o.GetStrokeColor() || a.GetStrokeWidth() != o.GetStrokeWidth() ||
      a.GetTextBackgroundColor() != o.GetTextBackgroundColor())
    return false;
  if (!(a.GetXScaling() == o.GetXScaling())) return false;
  if (a.GetUnderlineStyle() != o.GetUnderlineStyle() || a.GetUnderlineColor() != o.GetUnderlineColor())
    return false;
  if (a.GetTextClass() != o.GetTextClass()) return false;
  if (!(a.GetVerticalPositionAdjustment() == o.GetVerticalPositionAdjustment())) return false;
  const iBorder* ba = a.GetTextBorder();
  const iBorder* bb = o.GetTextBorder();
  return ba == bb || (ba != nullptr && bb != nullptr && ba->Equals(*bb));
}

bool TextStylesEqual(const iTextStyle& a, const iTextStyle& o) {
  if (!a.EqualsTextProps(o)) return false;
  if (a.GetLocale() != o.GetLocale() || a.GetName() != o.GetName()) return false;
  if (a.GetPropertyMask() != o.GetPropertyMask()) return false;
  const iInheritableStyle* ia = InheritableOf(a);
  const iInheritableStyle* ib = InheritableOf(o);
  if (ia == nullptr || ib == nullptr) return ia == ib;
  return SameInheritance(*ia, *ib);
}

void CopyTextStyle(iTextStyle& a, const iTextStyle& o, bool keep_own_face) {
  if (&o == &a) return;
  a.SetFontSize(o.GetFontSize());
  if (const iBorder* b = o.GetTextBorder()) a.SetTextBorder(*b);
  if (!keep_own_face || !o.GetFontFace().empty()) a.SetFontFace(o.GetFontFace());
  a.SetBold(o.GetBold());
  a.SetTextClass(o.GetTextClass());
  a.SetItalic(o.GetItalic());
  a.SetAllCaps(o.GetAllCaps());
  a.SetSmallCaps(o.GetSmallCaps());
  a.SetSuperscript(o.GetSuperscript());
  a.SetSpacingAdjustment(o.GetSpacingAdjustment());
  a.SetSubscript(o.GetSubscript());
  a.SetUnderlineStyle(o.GetUnderlineStyle());
  a.SetUnderlineColor(o.GetUnderlineColor());
  a.SetStrikethrough(o.GetStrikethrough());
  a.SetDoubleStrikethrough(o.GetDoubleStrikethrough());
  a.SetColor(o.GetColor());
  a.SetStrokeColor(o.GetStrokeColor());
  a.SetStrokeWidth(o.GetStrokeWidth());
  a.SetFlowDirection(o.GetFlowDirection());
  a.SetKerning(o.GetKerning());
  a.SetStandardLigatures(o.GetStandardLigatures());
  a.SetContextualLigatures(o.GetContextualLigatures());
  a.SetContextualAlternatives(o.GetContextualAlternatives());
  a.SetHistoricalLigatures(o.GetHistoricalLigatures());
  a.SetDiscretionaryLigatures(o.GetDiscretionaryLigatures());
  a.SetRightToLeft(o.GetRightToLeft());
  a.SetTextBackgroundColor(o.GetTextBackgroundColor());
  a.SetUsePreciseAscender(o.GetUsePreciseAscender());
  a.SetUsePreciseDescender(o.GetUsePreciseDescender());
  a.SetXScaling(o.GetXScaling());
  a.SetLocale(o.GetLocale());
  a.SetVerticalPositionAdjustment(o.GetVerticalPositionAdjustment());
}

void SerializeNamedTextStyle(const iTextStyle& a, iTreeSerializer& out) {
  out.PutDouble(Int32{kKeyFontSize}, a.GetFontSize());
  if (const iBorder* b = a.GetTextBorder()) {
    out.StartObject(StringRef("TextBorder"));
    b->Serialize(out, 0);
    out.EndObject();
  }
  out.PutText(StringRef("Family"), a.GetFontFace());
  if (a.GetFlowDirection() != 2) out.PutInt32(StringRef("FlowDirection"), a.GetFlowDirection());
  auto flag = [&](const char* key, bool on) {
    if (on) out.PutBool(StringRef(key), true);
  };
  flag("Bold", a.GetBold());
  if (a.GetTextClass() != 0) out.PutInt32(StringRef("TextClass"), a.GetTextClass());
  flag("Italic", a.GetItalic());
  flag("AllCaps", a.GetAllCaps());
  flag("SmallCaps", a.GetSmallCaps());
  flag("SuperScript", a.GetSuperscript());
  out.PutInt32(StringRef("SpacingAdjust"), a.GetSpacingAdjustment());
  flag("SubScript", a.GetSubscript());
  if (a.GetUnderlineStyle() != 0) out.PutInt32(StringRef("UnderlineStyle"), a.GetUnderlineStyle());
  if (a.GetUnderlineColor() != 0) out.PutUInt32(StringRef("UnderlineColor"), a.GetUnderlineColor());
  flag("StrikeThrough", a.GetStrikethrough());
  flag("DoubleStrikeThrough", a.GetDoubleStrikethrough());
  const TextColor c = a.GetColor();
  if (c.argb != 0xFF000000u) {
    if (c.automatic) out.PutText(StringRef("Color"), StringRef("auto"));
    else out.PutUInt32(StringRef("Color"), c.argb);
  }
  if ((a.GetStrokeColor() >> 24) != 0) out.PutUInt32(StringRef("StrokeColor"), a.GetStrokeColor());
  if (a.GetStrokeWidth() > 0) out.PutInt32(StringRef("StrokeWidth"), a.GetStrokeWidth());
  flag("Kerning", a.GetKerning());
  flag("StandardLigatures", a.GetStandardLigatures());
  flag("ContextualLigatures", a.GetContextualLigatures());
  flag("ContextualAlternates", a.GetContextualAlternatives());
  flag("HistoricalLigatures", a.GetHistoricalLigatures());
  flag("DiscretionaryLigatures", a.GetDiscretionaryLigatures());
  flag("RightToLeft", a.GetRightToLeft());
  if ((a.GetTextBackgroundColor() >> 24) != 0)
    out.PutUInt32(StringRef("TextBackgroundColor"), a.GetTextBackgroundColor());
  flag("UsePreciseAscender", a.GetUsePreciseAscender());
  flag("UsePreciseDescender", a.GetUsePreciseDescender());
  if (a.GetXScaling() != 1.0) out.PutDouble(StringRef("XScaling"), a.GetXScaling());
  out.PutText(StringRef("Locale"), a.GetLocale());
  if (a.GetVerticalPositionAdjustment() != 0.0)
    out.PutDouble(StringRef("VerticalPositionAdjustment"), a.GetVerticalPositionAdjustment());
}

bool SetTextStyleProperty(iTextStyle& a, PropertyKey key, const PropertyValue& v) {
  const UInt32 set = TextSetIndexOfKey(key);
  if (set == kNotATextKey) return false;
  if (v.tag == PropertyValue::kNone) {
    if (set != TextSet::kNone) a.ClearProperty(set);
    return true;
  }
  switch (key) {
#define ZEL_SET_SWITCH(Name, Bit, SetIdx, Key) \
  case Key: a.Set##Name(v.AsBool()); return true;
    ZEL_TEXT_SWITCHES(ZEL_SET_SWITCH)
#undef ZEL_SET_SWITCH
    case kKeyStrikethrough: a.SetStrikethrough(v.AsBool()); return true;
    case kKeyDoubleStrikethrough: a.SetDoubleStrikethrough(v.AsBool()); return true;
    case kKeyUsePreciseAscender: a.SetUsePreciseAscender(v.AsBool()); return true;
    case kKeyUsePreciseDescender: a.SetUsePreciseDescender(v.AsBool()); return true;
    case kKeyColor:
      if (v.tag == PropertyValue::kText && v.AsText() == StringRef("auto")) a.SetColor(TextColor{});
      else a.SetColor(TextColor{v.AsUInt32Bits(), false});
      return true;
    case 45: a.SetStrokeColor(v.AsUInt32Bits()); return true;
    case 49: a.SetTextBackgroundColor(v.AsUInt32Bits()); return true;
    case 52: a.SetUnderlineColor(v.AsUInt32Bits()); return true;
    case 51: a.SetTextClass(static_cast<Int32>(v.AsUInt32Bits())); return true;
    case 53: a.SetUnderlineStyle(static_cast<Int32>(v.AsUInt32Bits())); return true;
    case 42: a.SetSpacingAdjustment(v.AsInt32()); return true;
    case 46: a.SetStrokeWidth(v.AsInt32()); return true;
    case kKeyFlowDirection: a.SetFlowDirection(static_cast<UInt8>(v.AsUInt32Bits())); return true;
    case kKeyFontSize: a.SetFontSize(v.AsDouble()); return true;
    case 57: a.SetXScaling(v.AsDouble()); return true;
    case kKeyVerticalPosition: a.SetVerticalPositionAdjustment(v.AsDouble()); return true;
    case kKeyFontFamily: a.SetFontFace(v.AsText()); return true;
    case kKeyLocale: a.SetLocale(v.AsText()); return true;
    case kKeyTextBorder:
      // Only an object value carries a border; anything else leaves it.
      if (v.tag == PropertyValue::kObject && v.data != nullptr)
        a.SetTextBorder(*static_cast<const iBorder*>(v.data));
      return true;
    default: return false;
  }
}

template <typename I>
iSettableProperties* TextStyleBaseT<I>::GetPropertySet(PropertyKey key, UInt32) {
  if (key == kKeyTextBorder) return &this->GetTextBorderForEdit();
  return nullptr;
}

template <typename I>
UInt32 TextStyleBaseT<I>::GetHash() const {
  HashingTreeSerializer h;
  this->Serialize(h);
  return h.GetHash();
}

template <typename I>
bool TextStyleBaseT<I>::Equals(const iTextStyle& other) const { return TextStylesEqual(*this, other); }
template <typename I>
bool TextStyleBaseT<I>::EqualsTextProps(const iTextStyle& other) const { return TextPropsEqual(*this, other); }
template <typename I>
iTextStyle& TextStyleBaseT<I>::CopyFrom(const iTextStyle& other) {
  CopyTextStyle(*this, other);
  return *this;
}
template <typename I>
void TextStyleBaseT<I>::Serialize(iTreeSerializer& out) const { SerializeNamedTextStyle(*this, out); }
template <typename I>
bool TextStyleBaseT<I>::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  return SetTextStyleProperty(*this, key, value);
}

bool HasVisibleBox(const iTextStyle& a) {
  if (a.GetTextBackgroundColor() > 0xFFFFFFu) return true;
  const iBorder* b = a.GetTextBorder();
  return b != nullptr && b->GetColor() > 0xFFFFFFu;
}

UInt32 EffectiveUnderlineColor(const iTextStyle& a) {
  if (a.GetUnderlineStyle() == 0) return 0;
  if (a.GetUnderlineColor() != 0) return a.GetUnderlineColor();
  return a.GetColor().argb;
}

void ApplyTextDecoration(iTextStyle& a, StringRef& value) {
  const StringRef word = TakeWord(value);
  const bool underline = word == StringRef("underline");
  a.SetUnderlineStyle(underline ? 2 : 0);
  a.SetStrikethrough(word == StringRef("line-through"));
  if (!underline) return;
  // The colour and the line style are read as the CSS reader reads them.
  if (!value.empty()) a.SetUnderlineColor(ReadCSSColor(NextWord(value)));
  if (!value.empty()) a.SetUnderlineStyle(ReadUnderlineStyleKeyword(NextWord(value)));
}

UInt32 TextSetIndexOfKey(PropertyKey key) noexcept {
  switch (key) {
#define ZEL_KEY_SWITCH(Name, Bit, SetIdx, Key) \
  case Key: return SetIdx;
    ZEL_TEXT_SWITCHES(ZEL_KEY_SWITCH)
#undef ZEL_KEY_SWITCH
#define ZEL_KEY_SCALAR(Name, Type, SetIdx, Key) \
  case Key: return SetIdx;
    ZEL_TEXT_SCALARS(ZEL_KEY_SCALAR)
#undef ZEL_KEY_SCALAR
    case kKeyStrikethrough: case kKeyDoubleStrikethrough: return TextSet::kStrike;
    case kKeyUsePreciseAscender: case kKeyUsePreciseDescender: return TextSet::kNone;
    case kKeyColor: return TextSet::kColor;
    case kKeyFlowDirection: return TextSet::kFlowDirection;
    case kKeyFontSize: return TextSet::kFontSize;
    case kKeyVerticalPosition: return TextSet::kVerticalPosition;
    case kKeyFontFamily: return TextSet::kFontFamily;
    case kKeyLocale: return TextSet::kLocale;
    case kKeyTextBorder: return TextSet::kTextBorder;
    default: return kNotATextKey;
  }
}

template class TextStyleBaseT<iTextStyle>;
template class TextStyleBaseT<iParagraphStyle>;

}  // namespace Layout
}  // namespace zel
