// A paragraph style that stores only what was set on it and inherits the
// rest, text and paragraph values alike, from its parents and then from
// the manager's root; and that root, which sets every group.
#pragma once

#include "Layout/FlowDocument/InheritableTextStyle.h"
#include "Layout/FlowDocument/SimpleParagraphStyle.h"

namespace zel {
namespace Layout {

class InheritableParagraphStyle : public InheritableTextStyleT<SimpleParagraphStyle> {
 public:
  using Base = InheritableTextStyleT<SimpleParagraphStyle>;

  explicit InheritableParagraphStyle(iStyleManager* manager) noexcept : Base(manager) {}
  // Equal in every resolved value to `source`, own values only where it
  // differs from the copied parents.
  InheritableParagraphStyle(iStyleManager* manager, const iParagraphStyle& source);
  InheritableParagraphStyle(const InheritableParagraphStyle& other) = default;
  InheritableParagraphStyle& operator=(const InheritableParagraphStyle& other);
  ~InheritableParagraphStyle() override;

  // The generic copy through getters and setters.
  iTextStyle& CopyFrom(const iTextStyle& other) override;
  // An exact copy of an inheritable source; all groups of a plain one.
  iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;
  using SimpleParagraphStyle::Equals;

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // "Bases" makes a new paragraph style of the manager its parent at the
  // index; "TextBorder" as a text style; nothing else.
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void Serialize(iTreeSerializer& out) const override { SerializeParagraph(out, 0); }
  // Flags 0x1 nulls for unset groups, 0x10 the compact form.
  void SerializeParagraph(iTreeSerializer& out, UInt32 flags) const;
  UInt32 GetHash() const override;

#define ZEL_IPS_SCALAR(Name, Type, SetIdx, Key) \
  Type Get##Name() const override;              \
  iParagraphStyle& Set##Name(Type v) override;
  ZEL_PARA_SCALARS(ZEL_IPS_SCALAR)
#undef ZEL_IPS_SCALAR
#define ZEL_IPS_GIVEN(Name, Type, SetIdx, Key, Bit) ZEL_IPS_SCALAR(Name, Type, SetIdx, Key)
#define ZEL_IPS_SCALAR(Name, Type, SetIdx, Key) \
  Type Get##Name() const override;              \
  iParagraphStyle& Set##Name(Type v) override;
  ZEL_PARA_GIVEN(ZEL_IPS_GIVEN)
#undef ZEL_IPS_GIVEN
#define ZEL_IPS_SWITCH(Name, SetIdx, Key, Bit) ZEL_IPS_SCALAR(Name, bool, SetIdx, Key)
  ZEL_PARA_SWITCHES(ZEL_IPS_SWITCH)
#undef ZEL_IPS_SWITCH
#undef ZEL_IPS_SCALAR

  double GetLineHeight() const override;
  iBoxBorder& GetBordersForEdit() override;
  bool HasBorders() const override;
  const iBoxBorder& GetBorders() const override;
  iParagraphStyle& SetBorders(const iBoxBorder& border) override;
  double GetDefaultTabStop() const override;
  iParagraphStyle& SetDefaultTabStop(double points) override;
  double GetLineHeightExactly() const override;
  iParagraphStyle& SetLineHeightExactly(double points) override;
  double GetLineHeightAtLeast() const override;
  iParagraphStyle& SetLineHeightAtLeast(double points) override;
  TabSpan GetTabStops() const override;
  iParagraphStyle& SetTabStops(TabSpan tabs) override;
  iParagraphStyle& AddTabStop(const Tab& tab) override;

  // The style that answers a paragraph group.
  const iParagraphStyle& ParagraphSource(UInt32 set_index) const;

  // Equals for two styles of this class, reading own values only (as the
  // text part's EqualsOwnValues): the same set mask and parents, and equal
  // own values in every set group, text and paragraph.
  bool EqualsOwnParagraphValues(const InheritableParagraphStyle& other) const;
  // A hash that agrees with EqualsOwnParagraphValues: the text part's
  // InternHash and the set paragraph scalars.
  UInt32 ParagraphInternHash() const noexcept;

 protected:
  void CopySetParagraphProperties(const iParagraphStyle& source);
};

class DefaultInheritableParagraphStyle final : public InheritableParagraphStyle {
 public:
  // Every group set, Arial at 11 pt.
  explicit DefaultInheritableParagraphStyle(iStyleManager* manager);
  ~DefaultInheritableParagraphStyle() override;
  // Values only: parents and set mask stay, so the root stays complete. A
  // source without a font face leaves the root's face as it is.
  iTextStyle& CopyFrom(const iTextStyle& other) override;
  iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;
};

constexpr UInt64 kAllStyleGroups = 0x1FFFFFFFFFFFFF;

// The root's stand-in for paragraph styles without a manager.
const iParagraphStyle& FallbackRootParagraphStyle();

}  // namespace Layout
}  // namespace zel
