// A text style that stores one value for every property and has no
// parents: the style of stand-alone content, the text part of paragraph
// styles and the own part of inheritable styles.
#pragma once

#include <string>

#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/TextStyleBase.h"

namespace zel {
namespace Layout {

template <typename Base>
class SimpleTextStyleT : public Base {
 public:
  SimpleTextStyleT() { m_XScaling = 1.0; }
  SimpleTextStyleT(const SimpleTextStyleT& other) = default;
  // A flattened copy of what `source` resolves to; a non-zero `size`
  // (1/40 pt) replaces the font size.
  SimpleTextStyleT(const iTextStyle& source, Int32 size);
  SimpleTextStyleT& operator=(const SimpleTextStyleT& other);
  ~SimpleTextStyleT() override;

  // Copies the resolved values of any text style; not the name.
  SimpleTextStyleT& AssignFrom(const iTextStyle& source);

  iBorder& GetTextBorderForEdit() override { return m_border; }
  bool IsPropertySet(UInt32) const override { return true; }

  StringRef GetName() const override { return StringRef(m_name); }
  iTextStyle& SetName(const StringRef& name) override;
  double GetFontSize() const override { return UnitsToPoints(m_font_size); }
  iTextStyle& SetFontSize(double points) override;
  const iBorder* GetTextBorder() const override { return &m_border; }
  iTextStyle& SetTextBorder(const iBorder& border) override;
  StringRef GetFontFace() const override { return StringRef(m_face); }
  iTextStyle& SetFontFace(const StringRef& face) override;

#define ZEL_PLAIN_SWITCH(Name, Bit, SetIdx, Key)                                   \
  bool Get##Name() const override { return (m_flags & (Bit)) != 0; }            \
  iTextStyle& Set##Name(bool on) override {                                     \
    m_flags = on ? (m_flags | (Bit)) : (m_flags & ~UInt32{Bit});                \
    return *this;                                                               \
  }
  ZEL_TEXT_SWITCHES(ZEL_PLAIN_SWITCH)
  ZEL_PLAIN_SWITCH(UsePreciseAscender, TextFlags::kUsePreciseAscender, 0, 0)
  ZEL_PLAIN_SWITCH(UsePreciseDescender, TextFlags::kUsePreciseDescender, 0, 0)
#undef ZEL_PLAIN_SWITCH
  bool GetStrikethrough() const override { return (m_flags & TextFlags::kStrikethrough) != 0; }
  iTextStyle& SetStrikethrough(bool on) override;
  bool GetDoubleStrikethrough() const override { return (m_flags & TextFlags::kDoubleStrikethrough) != 0; }
  iTextStyle& SetDoubleStrikethrough(bool on) override;

#define ZEL_PLAIN_SCALAR(Name, Type, SetIdx, Key)       \
  Type Get##Name() const override { return m_##Name; } \
  iTextStyle& Set##Name(Type v) override {             \
    m_##Name = v;                                      \
    return *this;                                      \
  }
  ZEL_TEXT_SCALARS(ZEL_PLAIN_SCALAR)
#undef ZEL_PLAIN_SCALAR

  TextColor GetColor() const override { return m_color; }
  iTextStyle& SetColor(const TextColor& color) override;
  UInt8 GetFlowDirection() const override { return FlowDirectionFromFlags(m_flags); }
  iTextStyle& SetFlowDirection(UInt8 code) override;
  UInt32 GetFlags() const override { return m_flags; }
  double GetVerticalPositionAdjustment() const override { return UnitsToPoints(m_vertical); }
  iTextStyle& SetVerticalPositionAdjustment(double points) override;
  StringRef GetLocale() const override { return StringRef(m_locale); }
  iTextStyle& SetLocale(const StringRef& locale) override;

  // Back to the defaults; the name and the text border stay.
  virtual void Reset();
  virtual void SetFlags(UInt32 flags) { m_flags = flags; }

  // Whether every stored value, the name and the border included, equals
  // `other`'s (a copy made from either resolves the same).
  bool SameValues(const SimpleTextStyleT& other) const {
    if (m_font_size != other.m_font_size || m_vertical != other.m_vertical || m_flags != other.m_flags ||
        !(m_color == other.m_color))
      return false;
#define ZEL_PLAIN_SAME(Name, Type, SetIdx, Key) \
  if (!(m_##Name == other.m_##Name)) return false;
    ZEL_TEXT_SCALARS(ZEL_PLAIN_SAME)
#undef ZEL_PLAIN_SAME
    return m_face == other.m_face && m_name == other.m_name && m_locale == other.m_locale &&
           m_border.Equals(other.m_border);
  }

  // Raw stored values in layout units.
  Int32 GetFontSizeUnits() const noexcept { return m_font_size; }
  Int32 GetVerticalUnits() const noexcept { return m_vertical; }
  const SimpleBorder& GetOwnBorder() const noexcept { return m_border; }

 protected:
  // Stores the face without the empty check; callers check first.
  void StoreFontFace(const StringRef& face) { m_face.assign(face.Data() ? face.Data() : "", face.size()); }

 private:
  std::string m_face;
  std::string m_name;
  SimpleBorder m_border;
  Int32 m_font_size = 480;
  Int32 m_vertical = 0;
  TextColor m_color;
  UInt32 m_flags = 0;
#define ZEL_PLAIN_FIELD(Name, Type, SetIdx, Key) Type m_##Name = Type{};
  ZEL_TEXT_SCALARS(ZEL_PLAIN_FIELD)
#undef ZEL_PLAIN_FIELD
  std::string m_locale;
};

using SimpleTextStyle = SimpleTextStyleT<TextStyleBase>;

// The check of an empty font face: throws with the fixed texts of the
// style class named by `source` ("Layout/FlowDocument/SimpleTextStyle").
[[noreturn]] void ThrowEmptyFontFace(const char* condition, const char* source);

}  // namespace Layout
}  // namespace zel
