/*
 * Builds comparing, copying, serializing and keyed property access on the style's own getters and
 * setters, so the same code serves styles that hold their values and styles that take them from
 * parents. SetProperty first asks TextSetIndexOfKey whether a key belongs to text, then passes the
 * value to the matching setter. GetHash runs Serialize into a hashing serializer, so whatever
 * Serialize writes or leaves out decides the hash.
 */
#include "Layout/FlowDocument/iTextStyle.h"

#include "Common/CSSColorNames.h"
#include "Common/CSSText.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"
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

// Splits the first separator-delimited word off `text`.
StringRef TakeWord(StringRef& text) {
  const char* p = text.Data();
  const char* end = p + text.size();
  while (p < end && IsSeparator(*p)) ++p;
  const char* start = p;
  while (p < end && !IsSeparator(*p)) ++p;
  const StringRef word(start, static_cast<UInt32>(p - start));
  while (p < end && IsSeparator(*p)) ++p;
  // Trailing separators are skipped too, so an empty rest means no further word: "  underline
  // red" gives "underline" and leaves "red".
  text = StringRef(p, static_cast<UInt32>(end - p));
  return word;
}

UInt32 ReadCssColorWord(const StringRef& word) {
  const CssColor c = ParseCssColor(word);
  return c.valid ? c.packed : Common::LookupCSSColorName(word);
}

Int32 UnderlineStyleKeyword(const StringRef& word) {
  if (word == StringRef("solid")) return 2;
  if (word == StringRef("double")) return 8;
  if (word == StringRef("dotted")) return 64;
  if (word == StringRef("dashed")) return 256;
  if (word == StringRef("wavy")) return 65536;
  return 2;
}

}  // namespace

iDrawableBox::~iDrawableBox() = default;

void DrawTextBackground(UInt32 argb, const PaddingX4& rect, iContentHandler&, iContentHandler& before) {
  if ((argb >> 24) == 0) return;
  before.SetFillColor(argb);
  // The padding reaches left and up from the text origin, hence the negated corner: with left 2
  // and up 10 the rectangle starts at (-2, -10).
  before.Rect(-rect.left, -rect.up, static_cast<Int32>(rect.Width()), static_cast<Int32>(rect.Height()));
}
iTextStyle::~iTextStyle() = default;

// Code 2 and any unknown code set no bit, and FlowDirectionFromFlags reads a word without these
// bits back as 2.
UInt32 FlowDirectionBits(UInt8 code) noexcept {
  switch (code) {
    case 0: return 1u << 16;
    case 1: return 1u << 15;
    case 3: return 1u << 14;
    default: return 0;
  }
}

// If several direction bits are set, bit 15 wins over bit 14, and bit 14 over bit 16.
UInt8 FlowDirectionFromFlags(UInt32 flags) noexcept {
  if (flags & (1u << 15)) return 1;
  if (flags & (1u << 14)) return 3;
  if (flags & (1u << 16)) return 0;
  return 2;
}

void iTextStyle::Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const {
  DrawTextBackground(GetTextBackgroundColor(), rect, after, before);
}

// Compares effective values only, so styles with different parents can be equal here. Locale, name
// and inheritance are left to Equals.
bool iTextStyle::EqualsTextProps(const iTextStyle& o) const {
  if (&o == this) return true;
  if (!(GetFontSize() == o.GetFontSize())) return false;
  const iBorder* ba = GetTextBorder();
  const iBorder* bb = o.GetTextBorder();
  // The same pointer, two nulls included, counts as equal; the contents are compared only when
  // both borders exist and are different objects.
  if (ba != bb && (ba == nullptr || bb == nullptr || !ba->Equals(*bb))) return false;
  if (GetFontFace() != o.GetFontFace()) return false;
  if (GetSpacingAdjustment() != o.GetSpacingAdjustment()) return false;
  const TextColor ca = GetColor(), cb = o.GetColor();
  // Two automatic colours match whatever their argb; in all other cases argb alone decides, so an
  // automatic colour equals an explicit one with the same argb.
  if (!(ca.automatic && cb.automatic) && ca.argb != cb.argb) return false;
  if (GetStrokeColor() != o.GetStrokeColor() || GetStrokeWidth() != o.GetStrokeWidth() ||
      GetTextBackgroundColor() != o.GetTextBackgroundColor())
    return false;
  if (!(GetXScaling() == o.GetXScaling())) return false;
  if (GetUnderlineStyle() != o.GetUnderlineStyle() || GetUnderlineColor() != o.GetUnderlineColor())
    return false;
  if (GetFlags() != o.GetFlags()) return false;
  if (GetTextClass() != o.GetTextClass()) return false;
  return GetVerticalPositionAdjustment() == o.GetVerticalPositionAdjustment();
}

// Stricter than EqualsTextProps: for inheritable styles the own set masks and parent lists must
// match as well, so a style that sets a value itself differs from one that inherits the same
// value.
bool iTextStyle::Equals(const iTextStyle& o) const {
  if (!EqualsTextProps(o)) return false;
  if (GetLocale() != o.GetLocale() || GetName() != o.GetName()) return false;
  if (GetPropertyMask() != o.GetPropertyMask()) return false;
  const iInheritableStyle* ia = AsInheritable();
  const iInheritableStyle* ib = o.AsInheritable();
  if (ia == nullptr || ib == nullptr) return ia == ib;
  return SameInheritance(*ia, *ib);
}

// Reads the source's effective values, so values the source merely inherits are passed to the
// setters here as well. Name and parents are not copied.
iTextStyle& iTextStyle::CopyFrom(const iTextStyle& o) {
  if (&o == this) return *this;
  SetFontSize(o.GetFontSize());
  // A source without a text border passes nothing on, and this style keeps the border it has.
  if (const iBorder* b = o.GetTextBorder()) SetTextBorder(*b);
  SetFontFace(o.GetFontFace());
  SetBold(o.GetBold());
  SetTextClass(o.GetTextClass());
  SetItalic(o.GetItalic());
  SetAllCaps(o.GetAllCaps());
  SetSmallCaps(o.GetSmallCaps());
  SetSuperscript(o.GetSuperscript());
  SetSpacingAdjustment(o.GetSpacingAdjustment());
  SetSubscript(o.GetSubscript());
  SetUnderlineStyle(o.GetUnderlineStyle());
  SetUnderlineColor(o.GetUnderlineColor());
  SetStrikethrough(o.GetStrikethrough());
  SetDoubleStrikethrough(o.GetDoubleStrikethrough());
  SetColor(o.GetColor());
  SetStrokeColor(o.GetStrokeColor());
  SetStrokeWidth(o.GetStrokeWidth());
  SetFlowDirection(o.GetFlowDirection());
  SetKerning(o.GetKerning());
  SetStandardLigatures(o.GetStandardLigatures());
  SetContextualLigatures(o.GetContextualLigatures());
  SetContextualAlternatives(o.GetContextualAlternatives());
  SetHistoricalLigatures(o.GetHistoricalLigatures());
  SetDiscretionaryLigatures(o.GetDiscretionaryLigatures());
  SetRightToLeft(o.GetRightToLeft());
  SetTextBackgroundColor(o.GetTextBackgroundColor());
  SetUsePreciseAscender(o.GetUsePreciseAscender());
  SetUsePreciseDescender(o.GetUsePreciseDescender());
  SetXScaling(o.GetXScaling());
  SetLocale(o.GetLocale());
  SetVerticalPositionAdjustment(o.GetVerticalPositionAdjustment());
  return *this;
}

// Names, order and conditions here all feed GetHash, so changing any of them changes hashes. Font
// size, family, spacing and locale are written unconditionally. Because the locale is among them,
// two styles that EqualsTextProps accepts can still hash differently.
void iTextStyle::Serialize(iTreeSerializer& out) const {
  out.PutDouble(Int32{kKeyFontSize}, GetFontSize());
  if (const iBorder* b = GetTextBorder()) {
    out.StartObject(StringRef("TextBorder"));
    b->Serialize(out, 0);
    out.EndObject();
  }
  out.PutText(StringRef("Family"), GetFontFace());
  if (GetFlowDirection() != 2) out.PutInt32(StringRef("FlowDirection"), GetFlowDirection());
  auto flag = [&](const char* key, bool on) {
    if (on) out.PutBool(StringRef(key), true);
  };
  flag("Bold", GetBold());
  if (GetTextClass() != 0) out.PutInt32(StringRef("TextClass"), GetTextClass());
  flag("Italic", GetItalic());
  flag("AllCaps", GetAllCaps());
  flag("SmallCaps", GetSmallCaps());
  flag("SuperScript", GetSuperscript());
  out.PutInt32(StringRef("SpacingAdjust"), GetSpacingAdjustment());
  flag("SubScript", GetSubscript());
  if (GetUnderlineStyle() != 0) out.PutInt32(StringRef("UnderlineStyle"), GetUnderlineStyle());
  if (GetUnderlineColor() != 0) out.PutUInt32(StringRef("UnderlineColor"), GetUnderlineColor());
  flag("StrikeThrough", GetStrikethrough());
  flag("DoubleStrikeThrough", GetDoubleStrikethrough());
  const TextColor c = GetColor();
  // Opaque black is left out even when it is automatic; "auto" appears only for an automatic
  // colour with another argb.
  if (c.argb != 0xFF000000u) {
    if (c.automatic) out.PutText(StringRef("Color"), StringRef("auto"));
    else out.PutUInt32(StringRef("Color"), c.argb);
  }
  if ((GetStrokeColor() >> 24) != 0) out.PutUInt32(StringRef("StrokeColor"), GetStrokeColor());
  if (GetStrokeWidth() > 0) out.PutInt32(StringRef("StrokeWidth"), GetStrokeWidth());
  flag("Kerning", GetKerning());
  flag("StandardLigatures", GetStandardLigatures());
  flag("ContextualLigatures", GetContextualLigatures());
  flag("ContextualAlternates", GetContextualAlternatives());
  flag("HistoricalLigatures", GetHistoricalLigatures());
  flag("DiscretionaryLigatures", GetDiscretionaryLigatures());
  flag("RightToLeft", GetRightToLeft());
  if ((GetTextBackgroundColor() >> 24) != 0)
    out.PutUInt32(StringRef("TextBackgroundColor"), GetTextBackgroundColor());
  flag("UsePreciseAscender", GetUsePreciseAscender());
  flag("UsePreciseDescender", GetUsePreciseDescender());
  if (GetXScaling() != 1.0) out.PutDouble(StringRef("XScaling"), GetXScaling());
  out.PutText(StringRef("Locale"), GetLocale());
  if (GetVerticalPositionAdjustment() != 0.0)
    out.PutDouble(StringRef("VerticalPositionAdjustment"), GetVerticalPositionAdjustment());
}

// A key that is not a text key is refused with false. A recognised key can answer true without
// changing anything, as the border key does for a value that is no object.
bool iTextStyle::SetProperty(PropertyKey key, const PropertyValue& v, Int32) {
  const UInt32 set = TextSetIndexOfKey(key);
  if (set == kNotATextKey) return false;
  // A none value clears the property instead of setting it. Keys mapped to kNone have no set index
  // to clear and are simply accepted. Both strikethrough keys map to kStrike, so a none value for
  // either one clears that shared index.
  if (v.IsNone()) {
    if (set != TextSet::kNone) ClearProperty(set);
    return true;
  }
  switch (key) {
// ZEL_TEXT_SWITCHES produces the boolean cases both here and in TextSetIndexOfKey, so a new entry
// in that list reaches both switches.
#define ZEL_SET_SWITCH(Name, Bit, SetIdx, Key) \
  case Key: Set##Name(v.AsBool()); return true;
    ZEL_TEXT_SWITCHES(ZEL_SET_SWITCH)
#undef ZEL_SET_SWITCH
    case kKeyStrikethrough: SetStrikethrough(v.AsBool()); return true;
    case kKeyDoubleStrikethrough: SetDoubleStrikethrough(v.AsBool()); return true;
    case kKeyUsePreciseAscender: SetUsePreciseAscender(v.AsBool()); return true;
    case kKeyUsePreciseDescender: SetUsePreciseDescender(v.AsBool()); return true;
    case kKeyColor:
      // Only the text "auto" gives the default TextColor; any other value is read as a number, cut
      // to its low 32 bits and marked as not automatic.
      if (v.type == PropertyValue::kText && v.AsText() == StringRef("auto")) SetColor(TextColor{});
      else SetColor(TextColor{TruncToLow32(v.AsNumber()), false});
      return true;
    // The keys written as bare numbers must also be in ZEL_TEXT_SCALARS; otherwise
    // TextSetIndexOfKey does not know them and the check at the top returns before this switch.
    case 45: SetStrokeColor(TruncToLow32(v.AsNumber())); return true;
    case 49: SetTextBackgroundColor(TruncToLow32(v.AsNumber())); return true;
    case 52: SetUnderlineColor(TruncToLow32(v.AsNumber())); return true;
    case 51: SetTextClass(static_cast<Int32>(TruncToLow32(v.AsNumber()))); return true;
    case 53: SetUnderlineStyle(static_cast<Int32>(TruncToLow32(v.AsNumber()))); return true;
    case 42: SetSpacingAdjustment(TruncToInt32(v.AsNumber())); return true;
    case 46: SetStrokeWidth(TruncToInt32(v.AsNumber())); return true;
    case kKeyFlowDirection: SetFlowDirection(static_cast<UInt8>(TruncToLow32(v.AsNumber()))); return true;
    case kKeyFontSize: SetFontSize(v.AsNumber()); return true;
    case 57: SetXScaling(v.AsNumber()); return true;
    case kKeyVerticalPosition: SetVerticalPositionAdjustment(v.AsNumber()); return true;
    case kKeyFontFamily: SetFontFace(v.AsText()); return true;
    case kKeyLocale: SetLocale(v.AsText()); return true;
    case kKeyTextBorder:
      // Only an object value carries a border; anything else leaves it.
      if (v.type == PropertyValue::kObject && v.data != nullptr)
        SetTextBorder(*static_cast<const iBorder*>(v.data));
      return true;
    default: return false;
  }
}

iSettableProperties* iTextStyle::GetPropertySet(PropertyKey key, Int32) {
  if (key == kKeyTextBorder) return &GetTextBorderForEdit();
  return nullptr;
}

UInt32 iTextStyle::GetHash() const {
  HashingTreeSerializer h;
  Serialize(h);
  return h.GetHash();
}

// Styles that do not override these keep the empty bodies, so SetProperty can call ClearProperty
// on any style; there a none value is accepted and changes nothing.
void iTextStyle::AddParentStyle(const iTextStyle&, UInt32, UInt32) {}
void iTextStyle::RemoveParentStyle(const iTextStyle&) {}
void iTextStyle::RemovePrimaryParentStyle(UInt32) {}
void iTextStyle::ClearProperty(UInt32) {}
void iTextStyle::ClearProperties(UInt64) {}

bool iTextStyle::HasVisibleBox() const {
  // Above 0xFFFFFF means a non-zero alpha byte: 0x00FFFFFF is invisible, 0x01000000 counts as
  // visible.
  if (GetTextBackgroundColor() > 0xFFFFFFu) return true;
  const iBorder* b = GetTextBorder();
  return b != nullptr && b->GetColor() > 0xFFFFFFu;
}

// In the result zero means no underline; in the stored underline colour it means that the text
// colour is used.
UInt32 iTextStyle::EffectiveUnderlineColor() const {
  if (GetUnderlineStyle() == 0) return 0;
  if (GetUnderlineColor() != 0) return GetUnderlineColor();
  return GetColor().argb;
}

// Reads words by position: decoration, colour, style. "underline red dotted" sets the colour found
// for "red" and style 64, while "underline" alone sets style 2 and leaves the underline colour as
// it was. Any other first word turns the underline off and leaves the rest of `value` unread.
void iTextStyle::ApplyTextDecoration(StringRef& value) {
  const StringRef word = TakeWord(value);
  const bool underline = word == StringRef("underline");
  SetUnderlineStyle(underline ? 2 : 0);
  SetStrikethrough(word == StringRef("line-through"));
  if (!underline) return;
  if (!value.empty()) SetUnderlineColor(ReadCssColorWord(TakeWord(value)));
  if (!value.empty()) SetUnderlineStyle(UnderlineStyleKeyword(TakeWord(value)));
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

}  // namespace Layout
}  // namespace zel
