// A paragraph style that stores every text and paragraph value itself:
// indents, spacing, line height, alignment, background, box borders, tab
// stops and the keep, widow and orphan controls, on top of a plain text
// part. The own part of inheritable paragraph styles.
#pragma once

#include "Common/StackBackedStorage.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/Tab.h"

namespace zel {
namespace Layout {

// Set indexes of the paragraph properties.
namespace ParagraphSet {
enum : UInt32 {
  kBackground = 24, kBorders = 25, kDefaultTabStop = 26, kDisplayRtl = 27, kEndIndent = 28,
  kJustification = 29, kKeepLinesTogether = 30, kKeepWithNext = 31, kLineBreakingRule = 32,
  kLineHeight = 33, kLineHeightMultiple = 34, kOrphanLineLimit = 35, kOutlineLevel = 36,
  kShouldSkipLineNumbering = 37, kSpaceAfter = 38, kSpaceAfterLines = 39, kSpaceAfterAuto = 40,
  kSpaceBefore = 41, kSpaceBeforeLines = 42, kSpaceBeforeAuto = 43, kSpacesPerTab = 44,
  kStackingDirection = 45, kStartIndent = 46, kTabStops = 47, kTextIndent = 48, kTextIndentChar = 49,
  kWidowLineLimit = 50, kPageBreakBefore = 51, kSuppressAutoHyphens = 52,
};
}  // namespace ParagraphSet

// Plain values: name, type, set index, key.
#define ZEL_PARA_SCALARS(X)                                         \
  X(Background, UInt32, ParagraphSet::kBackground, 17)              \
  X(StartIndent, double, ParagraphSet::kStartIndent, 59)            \
  X(EndIndent, double, ParagraphSet::kEndIndent, 60)                \
  X(TextIndent, double, ParagraphSet::kTextIndent, 61)              \
  X(TextIndentChar, double, ParagraphSet::kTextIndentChar, 62)      \
  X(SpaceBefore, double, ParagraphSet::kSpaceBefore, 63)            \
  X(SpaceAfter, double, ParagraphSet::kSpaceAfter, 67)              \
  X(OutlineLevel, Int32, ParagraphSet::kOutlineLevel, 71)           \
  X(LineBreakingRule, Int32, ParagraphSet::kLineBreakingRule, 72)   \
  X(Justification, UInt8, ParagraphSet::kJustification, 73)         \
  X(SpacesPerTab, Int32, ParagraphSet::kSpacesPerTab, 86)           \
  X(StackingDirection, UInt8, ParagraphSet::kStackingDirection, 87) \
  X(LineHeightMultiple, double, ParagraphSet::kLineHeightMultiple, 88) \
  X(LineHeightMode, Int32, ParagraphSet::kLineHeight, 91)           \
  X(OrphanLineLimit, Int32, ParagraphSet::kOrphanLineLimit, 97)     \
  X(WidowLineLimit, Int32, ParagraphSet::kWidowLineLimit, 98)

// Spacing values with a "given" bit: name, type, set index, key, bit.
#define ZEL_PARA_GIVEN(X)                                                     \
  X(SpaceBeforeAuto, bool, ParagraphSet::kSpaceBeforeAuto, 64, 0x10)          \
  X(SpaceBeforePercent, double, ParagraphSet::kSpaceBeforeLines, 65, 0x1)     \
  X(SpaceBeforeLines, Int32, ParagraphSet::kSpaceBeforeLines, 66, 0x40)       \
  X(SpaceAfterAuto, bool, ParagraphSet::kSpaceAfterAuto, 68, 0x20)            \
  X(SpaceAfterPercent, double, ParagraphSet::kSpaceAfterLines, 69, 0x2)       \
  X(SpaceAfterLines, Int32, ParagraphSet::kSpaceAfterLines, 70, 0x80)

// Switches of the paragraph flags word: name, set index, key, bit.
#define ZEL_PARA_SWITCHES(X)                                                   \
  X(DisplayRtl, ParagraphSet::kDisplayRtl, 94, 0x4)                            \
  X(ShouldSkipLineNumbering, ParagraphSet::kShouldSkipLineNumbering, 93, 0x8)  \
  X(KeepWithNext, ParagraphSet::kKeepWithNext, 95, 0x100)                      \
  X(KeepLinesTogether, ParagraphSet::kKeepLinesTogether, 96, 0x200)            \
  X(PageBreakBefore, ParagraphSet::kPageBreakBefore, 100, 0x800)               \
  X(SuppressAutoHyphens, ParagraphSet::kSuppressAutoHyphens, 194, 0x1000)

class SimpleParagraphStyle : public SimpleTextStyleT<TextStyleBaseT<iParagraphStyle>> {
 public:
  using TextPart = SimpleTextStyleT<TextStyleBaseT<iParagraphStyle>>;

  SimpleParagraphStyle() = default;
  SimpleParagraphStyle(const SimpleParagraphStyle& other);
  SimpleParagraphStyle& operator=(const SimpleParagraphStyle& other);
  ~SimpleParagraphStyle() override;

  using iTextStyle::CopyFrom;
  using iTextStyle::Equals;
  bool Equals(const iParagraphStyle& other) const override;
  bool EqualsParagraphProps(const iParagraphStyle& other) const override;
  iBoxBorder& GetBordersForEdit() override;
  iParagraphStyle& AddTabStop(const Tab& tab) override;
  Tab GetNextTabStop(Int32 position) const override;
  iParagraphStyle& CopyFromWithoutSpacing(const iParagraphStyle& other) override;
  double GetLineHeight() const override { return UnitsToPoints(m_line_height); }
  iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;

  // The paragraph keys, then the text keys.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // Borders, TabStops (emptied for index 0, one appended per call) and
  // the text border.
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  // Paragraph values, then the text part's named form.
  void Serialize(iTreeSerializer& out) const override;
  UInt32 GetHash() const override;

#define ZEL_SPS_SCALAR(Name, Type, SetIdx, Key)                  \
  Type Get##Name() const override { return m_##Name; }           \
  iParagraphStyle& Set##Name(Type v) override {                  \
    m_##Name = v;                                                \
    return *this;                                                \
  }
  ZEL_PARA_SCALARS(ZEL_SPS_SCALAR)
#undef ZEL_SPS_SCALAR
#define ZEL_SPS_GIVEN(Name, Type, SetIdx, Key, Bit)                                   \
  Type Get##Name() const override { return (m_para_flags & (Bit)) ? m_##Name : Type{}; } \
  iParagraphStyle& Set##Name(Type v) override {                                       \
    m_##Name = v;                                                                     \
    m_para_flags |= (Bit);                                                            \
    return *this;                                                                     \
  }
  ZEL_PARA_GIVEN(ZEL_SPS_GIVEN)
#undef ZEL_SPS_GIVEN
#define ZEL_SPS_SWITCH(Name, SetIdx, Key, Bit)                                \
  bool Get##Name() const override { return (m_para_flags & (Bit)) != 0; }     \
  iParagraphStyle& Set##Name(bool on) override {                              \
    m_para_flags = on ? (m_para_flags | (Bit)) : (m_para_flags & ~UInt32{Bit}); \
    return *this;                                                             \
  }
  ZEL_PARA_SWITCHES(ZEL_SPS_SWITCH)
  ZEL_SPS_SWITCH(AdjustRightIndent, 0, 99, 0x400)
#undef ZEL_SPS_SWITCH

  bool HasBorders() const override { return m_has_borders; }
  const iBoxBorder& GetBorders() const override { return m_borders; }
  iParagraphStyle& SetBorders(const iBoxBorder& border) override;
  double GetDefaultTabStop() const override { return UnitsToPoints(m_default_tab); }
  iParagraphStyle& SetDefaultTabStop(double points) override;
  double GetLineHeightExactly() const override { return UnitsToPoints(m_line_height); }
  iParagraphStyle& SetLineHeightExactly(double points) override;
  double GetLineHeightAtLeast() const override { return UnitsToPoints(m_line_height); }
  iParagraphStyle& SetLineHeightAtLeast(double points) override;
  TabSpan GetTabStops() const override { return {m_tabs.Size() ? m_tabs.Data() : nullptr, m_tabs.Size()}; }
  iParagraphStyle& SetTabStops(TabSpan tabs) override;
  Int8 GetExcelLineAngle() const override { return m_line_angle; }
  iParagraphStyle& SetExcelLineAngle(Int8 v) override {
    m_line_angle = v;
    return *this;
  }
  Tab& AppendTabStop() override;

  // Raw units and the plain parts for inheritable styles and tests.
  UInt32 GetParagraphFlags() const noexcept { return m_para_flags; }
  Int32 GetDefaultTabUnits() const noexcept { return m_default_tab; }
  Int32 GetLineHeightUnits() const noexcept { return m_line_height; }
  SimpleBoxBorder& OwnBorders() noexcept { return m_borders; }
  void MarkHasBorders() noexcept { m_has_borders = true; }
  // Text defaults (Reset) plus the paragraph defaults, no tab stops.
  void ResetAll();
  // The stop at or after a position in the own sorted list, or null.
  const Tab* FindTabAtOrAfter(Int32 position) const;

 protected:
  // The own-list forms of the tab-stop operations.
  void PlainSetTabStops(TabSpan tabs);
  void PlainAddTabStop(const Tab& tab);

 private:
  UInt32 m_para_flags = 0x400;
  bool m_has_borders = false;
  SimpleBoxBorder m_borders;
  double m_StartIndent = 0, m_EndIndent = 0, m_TextIndent = 0, m_TextIndentChar = 0;
  double m_SpaceBefore = 0, m_SpaceAfter = 0;
  UInt32 m_Background = 0;
  UInt8 m_Justification = 1;
  UInt8 m_StackingDirection = 3;
  double m_LineHeightMultiple = 1.0;
  Int32 m_line_height = 0;
  Int32 m_LineBreakingRule = 1;
  Int32 m_LineHeightMode = 1;
  Int32 m_default_tab = 1440;
  Int32 m_OutlineLevel = -1;
  Int32 m_SpacesPerTab = 0;
  Int32 m_OrphanLineLimit = 2;
  Int32 m_WidowLineLimit = 2;
  StackBackedStorage<Tab, 2> m_tabs;
  double m_SpaceBeforePercent = 0, m_SpaceAfterPercent = 0;
  bool m_SpaceBeforeAuto = false, m_SpaceAfterAuto = false;
  Int8 m_line_angle = 0;
  Int32 m_SpaceBeforeLines = 0, m_SpaceAfterLines = 0;
};

// First-line indent: TextIndentChar times the font size when not zero,
// else TextIndent.
double GetEffectiveTextIndent(const iParagraphStyle& style);
// Space after a paragraph for a reference size in points, in 1/40 pt;
// computed in 64 bits and never negative.
Int32 GetEffectiveSpaceAfter(const iParagraphStyle& style, double reference_size);

// The paragraph value comparison, and the paragraph half of CopyFrom.
bool ParagraphPropsEqual(const iParagraphStyle& a, const iParagraphStyle& b);
void CopyParagraphProps(iParagraphStyle& to, const iParagraphStyle& from);
// The paragraph keys of keyed setting; false for a key that is not one.
bool SetParagraphProperty(iParagraphStyle& style, PropertyKey key, const PropertyValue& value);

}  // namespace Layout
}  // namespace zel
