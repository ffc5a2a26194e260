// A text style that stores only the properties set on it and takes every
// other value from its parents, depth first, and then from the manager's
// root style. The contents behind the manager's compact text styles.
#pragma once

#include <type_traits>

#include "Layout/FlowDocument/InheritableStyle.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"

namespace zel {
namespace Layout {

template <typename Plain>
class InheritableTextStyleT : public InheritableStyle, public Plain {
 public:
  explicit InheritableTextStyleT(iStyleManager* manager) noexcept : InheritableStyle(manager) {}
  // Holds as own values what tells `source` apart from its parents.
  InheritableTextStyleT(iStyleManager* manager, const iTextStyle& source);
  InheritableTextStyleT(const InheritableTextStyleT& other) = default;
  // Field-for-field copy: parents, primary parent, set mask, own values.
  InheritableTextStyleT& operator=(const InheritableTextStyleT& other);
  ~InheritableTextStyleT() override;

  // iInheritableStyle
  const iTextStyle* AsTextStyle() const override { return this; }
  iTextStyle* AsTextStyle() override { return this; }
  const iParagraphStyle* AsParagraphStyle() const override {
    if constexpr (std::is_base_of_v<iParagraphStyle, Plain>) return this;
    else return nullptr;
  }
  iParagraphStyle* AsParagraphStyle() override {
    if constexpr (std::is_base_of_v<iParagraphStyle, Plain>) return this;
    else return nullptr;
  }
  void ResolveFlags(UInt32& word) const override;

  // iTextStyle
  iInheritableStyle* AsInheritable() override { return this; }
  iBorder& GetTextBorderForEdit() override;
  iTextStyle& CopyFrom(const iTextStyle& other) override;
  // The numeric-key form; flags 0x1 writes nulls for unset groups, 0x10
  // the compact form that hashing uses.
  void Serialize(iTreeSerializer& out) const override { SerializeFlags(out, 0); }
  void SerializeFlags(iTreeSerializer& out, UInt32 flags) const;
  // The own values in numeric-key form, without the parents; the border
  // opens a "Border" node when `typed_border`, a plain object otherwise.
  void SerializeOwnText(iTreeSerializer& out, UInt32 flags, bool typed_border) const;
  // Key 10 "Bases" with a text names a parent; the rest as a text style.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  // Parents (by name, or inline when unnamed) and the own set groups.
  UInt32 GetHash() const override;
  void AddParentStyle(const iTextStyle& parent, UInt32 flag, UInt32 position) override;
  bool IsPropertySet(UInt32 set_index) const override { return IsSet(set_index); }
  void ClearProperty(UInt32 set_index) override { ClearSet(set_index); }
  void ClearProperties(UInt64 mask) override { ClearSetBits(mask); }

  double GetFontSize() const override;
  iTextStyle& SetFontSize(double points) override;
  const iBorder* GetTextBorder() const override;
  iTextStyle& SetTextBorder(const iBorder& border) override;
  StringRef GetFontFace() const override;
  iTextStyle& SetFontFace(const StringRef& face) override;

#define ZEL_INH_SWITCH(Name, Bit, SetIdx, Key) \
  bool Get##Name() const override;             \
  iTextStyle& Set##Name(bool on) override;
  ZEL_TEXT_SWITCHES(ZEL_INH_SWITCH)
  ZEL_INH_SWITCH(Strikethrough, 0, 0, 0)
  ZEL_INH_SWITCH(DoubleStrikethrough, 0, 0, 0)
#undef ZEL_INH_SWITCH
#define ZEL_INH_SCALAR(Name, Type, SetIdx, Key) \
  Type Get##Name() const override;              \
  iTextStyle& Set##Name(Type v) override;
  ZEL_TEXT_SCALARS(ZEL_INH_SCALAR)
#undef ZEL_INH_SCALAR
  TextColor GetColor() const override;
  iTextStyle& SetColor(const TextColor& color) override;
  UInt8 GetFlowDirection() const override;
  iTextStyle& SetFlowDirection(UInt8 code) override;
  UInt32 GetFlags() const override;
  double GetVerticalPositionAdjustment() const override;
  iTextStyle& SetVerticalPositionAdjustment(double points) override;
  StringRef GetLocale() const override;
  iTextStyle& SetLocale(const StringRef& locale) override;

  // Forgets the parents and the set mask; own values stay.
  void Reset() override;

  // Cuts the parents to `position` and appends the style registered under
  // `name` (text styles first, then paragraph styles), unless that would
  // make a cycle.
  void SetParentByName(UInt32 position, const StringRef& name);

  // The style that answers a property group: the own part, a defining
  // ancestor's text face, or the root.
  const iTextStyle& Source(UInt32 set_index) const;
  // Equals for two styles of this class, reading own values only: with the
  // same set mask and parents every unset property resolves through the
  // same styles, so only the set ones can differ.
  bool EqualsOwnValues(const InheritableTextStyleT& other) const;
  // A hash that agrees with Equals (equal styles hash equal): the set mask,
  // parents, name and the set face, size, colour and switches.
  UInt32 InternHash() const noexcept;

 protected:
  // Copies the set groups of `source` through this style's setters.
  void CopySetTextProperties(const iTextStyle& source);
};

using InheritableTextStyle = InheritableTextStyleT<SimpleTextStyle>;

// The parent list under "Bases": names, or inline records when unnamed.
// Written when there are parents or `always`.
void SerializeParents(const iInheritableStyle& style, iTreeSerializer& out, bool always);

// The flag-word bits a text set mask covers.
UInt32 FlagBitsOfSetMask(UInt64 mask) noexcept;

// The root's stand-in for styles without a manager: Arial, 11 pt.
const iTextStyle& FallbackRootTextStyle();

}  // namespace Layout
}  // namespace zel
