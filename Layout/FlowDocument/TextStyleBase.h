// Text style helpers: the property tables by key, flag bit and set index,
// and the base class that implements the shared text-style behaviour.
// Lengths are given in points and stored in 1/40 pt; setters chain.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

class iInheritableStyle;

// Flags word bits.
namespace TextFlags {
constexpr UInt32 kBold = 1u << 0, kItalic = 1u << 1, kDoubleStrikethrough = 1u << 2,
                 kStrikethrough = 1u << 3, kAllCaps = 1u << 4, kSmallCaps = 1u << 5,
                 kSuperscript = 1u << 6, kSubscript = 1u << 7, kStandardLigatures = 1u << 8,
                 kKerning = 1u << 9, kHistoricalLigatures = 1u << 10, kContextualLigatures = 1u << 11,
                 kDiscretionaryLigatures = 1u << 12, kContextualAlternatives = 1u << 13,
                 kFlowDirection = 7u << 14, kRightToLeft = 1u << 17, kUsePreciseAscender = 1u << 18,
                 kUsePreciseDescender = 1u << 19;
}  // namespace TextFlags

// Set indexes of the text properties (bits of an inheritable style's mask).
namespace TextSet {
enum : UInt32 {
  kBold = 0, kCaps = 1, kColor = 2, kContextualAlternatives = 3, kFlowDirection = 4,
  kFontFamily = 5, kItalic = 6, kKerning = 7, kLigatures = 8, kFontSize = 9, kRightToLeft = 10,
  kSpacingAdjustment = 11, kStrike = 12, kStrokeColor = 13, kStrokeWidth = 14, kScript = 15,
  kTextBackgroundColor = 16, kTextBorder = 17, kUnderlineColor = 18, kUnderlineStyle = 19,
  kVerticalPosition = 20, kXScaling = 21, kLocale = 22, kTextClass = 23,
  kNone = 64,  // properties that are never inherited
};
}  // namespace TextSet

// The boolean switches of the flags word: name, bit, set index, key.
#define ZEL_TEXT_SWITCHES(X)                                                      \
  X(Bold, TextFlags::kBold, TextSet::kBold, 22)                                   \
  X(Italic, TextFlags::kItalic, TextSet::kItalic, 31)                             \
  X(AllCaps, TextFlags::kAllCaps, TextSet::kCaps, 21)                             \
  X(SmallCaps, TextFlags::kSmallCaps, TextSet::kCaps, 41)                         \
  X(Superscript, TextFlags::kSuperscript, TextSet::kScript, 48)                   \
  X(Subscript, TextFlags::kSubscript, TextSet::kScript, 47)                       \
  X(Kerning, TextFlags::kKerning, TextSet::kKerning, 58)                          \
  X(StandardLigatures, TextFlags::kStandardLigatures, TextSet::kLigatures, 43)    \
  X(ContextualLigatures, TextFlags::kContextualLigatures, TextSet::kLigatures, 25) \
  X(ContextualAlternatives, TextFlags::kContextualAlternatives, TextSet::kContextualAlternatives, 24) \
  X(HistoricalLigatures, TextFlags::kHistoricalLigatures, TextSet::kLigatures, 30) \
  X(DiscretionaryLigatures, TextFlags::kDiscretionaryLigatures, TextSet::kLigatures, 26) \
  X(RightToLeft, TextFlags::kRightToLeft, TextSet::kRightToLeft, 33)

// Plain scalar properties: name, type, set index, key.
#define ZEL_TEXT_SCALARS(X)                                          \
  X(TextClass, Int32, TextSet::kTextClass, 51)                       \
  X(SpacingAdjustment, Int32, TextSet::kSpacingAdjustment, 42)       \
  X(UnderlineStyle, Int32, TextSet::kUnderlineStyle, 53)             \
  X(UnderlineColor, UInt32, TextSet::kUnderlineColor, 52)            \
  X(StrokeColor, UInt32, TextSet::kStrokeColor, 45)                  \
  X(StrokeWidth, Int32, TextSet::kStrokeWidth, 46)                   \
  X(TextBackgroundColor, UInt32, TextSet::kTextBackgroundColor, 49)  \
  X(XScaling, double, TextSet::kXScaling, 57)

// The shared behaviour of the text style classes: drawing the background,
// comparison, copying, the named serialization, keyed setting and hashing,
// all through the accessors.
template <typename Interface>
class TextStyleBaseT : public Interface {
 public:
  ~TextStyleBaseT() override;
  using iTextStyle::CopyFrom;
  using iTextStyle::Equals;

  // Draws the text background as a box (nothing when it is transparent).
  using iDrawableBox::Draw;
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override;
  // Formatting, locale, name, property mask and inheritance.
  bool Equals(const iTextStyle& other) const override;
  // The formatting values only.
  bool EqualsTextProps(const iTextStyle& other) const override;
  // Every property through the getters and setters; not the name.
  iTextStyle& CopyFrom(const iTextStyle& other) override;
  // The named form ("Family", "SpacingAdjust", ...).
  void Serialize(iTreeSerializer& out) const override;
  // Tag 0 clears the property's set index, wrong tags give false, 0 or
  // empty; keys outside the text table answer false.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // Key 50 gives the text border for editing.
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  UInt32 GetHash() const override;
};

using TextStyleBase = TextStyleBaseT<iTextStyle>;

// The shared pieces, usable on any text style.
bool TextStylesEqual(const iTextStyle& a, const iTextStyle& b);
bool TextPropsEqual(const iTextStyle& a, const iTextStyle& b);
// Every text property through the setters. With `keep_own_face`, a source
// without a face leaves the target's face as it is (setting an empty face
// throws).
void CopyTextStyle(iTextStyle& to, const iTextStyle& from, bool keep_own_face = false);
void SerializeNamedTextStyle(const iTextStyle& style, iTreeSerializer& out);
bool SetTextStyleProperty(iTextStyle& style, PropertyKey key, const PropertyValue& value);

// The inheritable face of a const style.
inline const iInheritableStyle* InheritableOf(const iTextStyle& s) {
  return const_cast<iTextStyle&>(s).AsInheritable();
}

// A visible background or border colour (alpha not 0).
bool HasVisibleBox(const iTextStyle& style);
// 0 without underline, else the underline colour, else the text colour.
UInt32 EffectiveUnderlineColor(const iTextStyle& style);
// Applies a CSS text-decoration value: the first word ("underline",
// "line-through" or anything else), and for an underline an optional
// colour and line-style word. `value` keeps the words not taken.
void ApplyTextDecoration(iTextStyle& style, StringRef& value);

// The set index of a text property key, TextSet::kNone for the two keys
// that are never inherited, kNotATextKey for keys outside the text table.
constexpr UInt32 kNotATextKey = 0xFFFFFFFFu;
UInt32 TextSetIndexOfKey(PropertyKey key) noexcept;

// Draws a text background colour as a box border whose only content is
// that background (no fill for alpha 0).
void DrawTextBackground(UInt32 argb, const PaddingX4& rect, iContentHandler& after, iContentHandler& before);

// Flow direction code to and from bits 14 to 16 of the flags word.
UInt32 FlowDirectionBits(UInt8 code) noexcept;
UInt8 FlowDirectionFromFlags(UInt32 flags) noexcept;

}  // namespace Layout
}  // namespace zel
