/*
 * Holds a flat text style: values sit in plain fields, sizes and offsets in layout units of 1/40
 * pt, and on/off settings plus the flow direction share one flag word. Setters convert on the way
 * in and return the style for chaining. AssignFrom reads another style through its public getters,
 * so it stores what that style resolves to, while operator= copies the stored fields one to one.
 * An empty font face is refused by the setter, yet it is the state of a new or reset style.
 */
#include "Layout/FlowDocument/SimpleTextStyle.h"

#include <string>
#include <type_traits>

#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

void ThrowEmptyFontFace(const char* condition, const char* source) {
  // Line 116 is the fixed line these checks report.
  // The message is the condition without its parentheses.
  std::string message(condition);
  // Only the opening parenthesis is tested and the last character goes with it, so a condition
  // must close what it opens: "(face.size()!=0)" becomes "face.size()!=0".
  if (message.size() >= 2 && message.front() == '(') message = message.substr(1, message.size() - 2);
  throw LayoutAssertException(condition, 116, source, "SetFontFace", message.c_str());
}

template <typename B>
SimpleTextStyleT<B>::SimpleTextStyleT(const iTextStyle& source, Int32 size) : SimpleTextStyleT() {
  AssignFrom(source);
  // Applied after the copy so that it wins. It is already in layout units: 400 gives 10 pt, and 0
  // keeps the source's size.
  if (size != 0) m_font_size = size;
}

template <typename B>
SimpleTextStyleT<B>::~SimpleTextStyleT() = default;

template <typename B>
SimpleTextStyleT<B>& SimpleTextStyleT<B>::operator=(const SimpleTextStyleT& other) {
  if (this == &other) return *this;
  m_face = other.m_face;
  m_name = other.m_name;
  m_border = other.m_border;
  m_font_size = other.m_font_size;
  m_vertical = other.m_vertical;
  m_color = other.m_color;
  m_flags = other.m_flags;
// Expands to one assignment per entry of the scalar list, so a new scalar is copied here without
// an edit. AssignFrom and Reset name their scalars one by one and do need one.
#define ZEL_COPY_FIELD(Name, Type, SetIdx, Key) m_##Name = other.m_##Name;
  ZEL_TEXT_SCALARS(ZEL_COPY_FIELD)
#undef ZEL_COPY_FIELD
  m_locale = other.m_locale;
  return *this;
}

template <typename B>
SimpleTextStyleT<B>& SimpleTextStyleT<B>::AssignFrom(const iTextStyle& s) {
  if (&s == this) return *this;
  m_font_size = PointsToUnits(s.GetFontSize());
  // A source without a border leaves the present border as it is.
  if (const iBorder* b = s.GetTextBorder()) m_border.Assign(*b);
  // Throws when the source has no face, for instance after its Reset. Size and border have been
  // replaced by then; the remaining properties have not.
  SetFontFace(s.GetFontFace());
  SetBold(s.GetBold());
  m_TextClass = s.GetTextClass();
  SetItalic(s.GetItalic());
  SetAllCaps(s.GetAllCaps());
  SetSmallCaps(s.GetSmallCaps());
  SetSuperscript(s.GetSuperscript());
  m_SpacingAdjustment = s.GetSpacingAdjustment();
  SetSubscript(s.GetSubscript());
  m_UnderlineStyle = s.GetUnderlineStyle();
  m_UnderlineColor = s.GetUnderlineColor();
  // The two strikethrough bits exclude each other. If a source reports both, the double one is
  // handled last and clears the single one.
  if (s.GetStrikethrough()) SetStrikethrough(true);
  else m_flags &= ~TextFlags::kStrikethrough;
  if (s.GetDoubleStrikethrough()) SetDoubleStrikethrough(true);
  else m_flags &= ~TextFlags::kDoubleStrikethrough;
  m_color = s.GetColor();
  m_StrokeColor = s.GetStrokeColor();
  m_StrokeWidth = s.GetStrokeWidth();
  SimpleTextStyleT::SetFlowDirection(s.GetFlowDirection());
  SetKerning(s.GetKerning());
  SetStandardLigatures(s.GetStandardLigatures());
  SetContextualLigatures(s.GetContextualLigatures());
  SetContextualAlternatives(s.GetContextualAlternatives());
  SetHistoricalLigatures(s.GetHistoricalLigatures());
  SetDiscretionaryLigatures(s.GetDiscretionaryLigatures());
  SetRightToLeft(s.GetRightToLeft());
  m_TextBackgroundColor = s.GetTextBackgroundColor();
  SetUsePreciseAscender(s.GetUsePreciseAscender());
  SetUsePreciseDescender(s.GetUsePreciseDescender());
  m_XScaling = s.GetXScaling();
  SimpleTextStyleT::SetLocale(s.GetLocale());
  m_vertical = PointsToUnits(s.GetVerticalPositionAdjustment());
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetName(const StringRef& name) {
  // An empty view may carry a null pointer, which std::string must not be given, hence the "" in
  // its place.
  m_name.assign(name.Data() ? name.Data() : "", name.size());
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetFontSize(double points) {
  m_font_size = PointsToUnits(points);
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetTextBorder(const iBorder& border) {
  m_border.Assign(border);
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetFontFace(const StringRef& face) {
  // Refused before storing, so the previous face stays. A paragraph style
  // reports the refusal as its own check.
  if (face.empty()) {
    // The base class picks the texts at compile time. Neither call returns, so the store below is
    // reached with a non-empty face only.
    if (std::is_base_of<iParagraphStyle, B>::value)
      ThrowEmptyFontFace("(face.size() != 0)", "Layout/FlowDocument/SimpleParagraphStyle");
    ThrowEmptyFontFace("(face.size()!=0)", "Layout/FlowDocument/SimpleTextStyle");
  }
  StoreFontFace(face);
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetStrikethrough(bool on) {
  // Switching on removes the double line in the same step; switching off leaves the double line
  // alone.
  if (on) m_flags = (m_flags | TextFlags::kStrikethrough) & ~TextFlags::kDoubleStrikethrough;
  else m_flags &= ~TextFlags::kStrikethrough;
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetDoubleStrikethrough(bool on) {
  if (on) m_flags = (m_flags | TextFlags::kDoubleStrikethrough) & ~TextFlags::kStrikethrough;
  else m_flags &= ~TextFlags::kDoubleStrikethrough;
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetColor(const TextColor& color) {
  m_color = color;
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetFlowDirection(UInt8 code) {
  // The old direction field is cleared first, otherwise the bits of both codes would mix.
  m_flags = (m_flags & ~TextFlags::kFlowDirection) | FlowDirectionBits(code);
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetVerticalPositionAdjustment(double points) {
  m_vertical = PointsToUnits(points);
  return *this;
}

template <typename B>
iTextStyle& SimpleTextStyleT<B>::SetLocale(const StringRef& locale) {
  // A view of the style's own whole locale, as GetLocale returns, needs no work.
  if (locale.Data() == m_locale.data() && locale.size() == m_locale.size()) return *this;
  m_locale.assign(locale.Data() ? locale.Data() : "", locale.size());
  return *this;
}

template <typename B>
void SimpleTextStyleT<B>::Reset() {
  // Cleared directly because SetFontFace would throw on an empty face.
  m_face.clear();
  // 480 units are 12 pt, the same default as the field's initializer.
  m_font_size = 480;
  m_color = TextColor{};
  m_XScaling = 1.0;
  m_locale.clear();
  m_flags = 0;
  m_vertical = 0;
  m_SpacingAdjustment = 0;
  m_StrokeColor = 0;
  m_StrokeWidth = 0;
  m_UnderlineColor = 0;
  m_TextBackgroundColor = 0;
  m_UnderlineStyle = 0;
  m_TextClass = 0;
}

// The member bodies live in this source file, so a style on a further base needs its own
// instantiation here.
template class SimpleTextStyleT<TextStyleBaseT<iTextStyle>>;
template class SimpleTextStyleT<TextStyleBaseT<iParagraphStyle>>;

}  // namespace Layout
}  // namespace zel
