// A paragraph style handle of the style manager: reads forward to the
// shared content, writes go through the manager's copy-on-write step.
#pragma once

#include "Layout/FlowDocument/FrugalTextStyle.h"
#include "Layout/FlowDocument/InheritableParagraphStyle.h"

namespace zel {
namespace Layout {

// Callers hold this handle while the content behind it may be swapped: an edit points it at a
// private copy, and a commit may point it at an equal content shared with other handles. A
// reference obtained from a getter therefore belongs to the content of that moment, not to the
// handle.
class FrugalParagraphStyle final : public FrugalStyleT<InheritableParagraphStyle, iParagraphStyle> {
 public:
  using Base = FrugalStyleT<InheritableParagraphStyle, iParagraphStyle>;
  using Base::Base;
  ~FrugalParagraphStyle() override;

  using Base::CopyFrom;
  using Base::Equals;
  bool Equals(const iParagraphStyle& other) const override { return Read().Equals(other); }
  bool EqualsParagraphProps(const iParagraphStyle& other) const override {
    return Read().EqualsParagraphProps(other);
  }
  // Calling this opens an edit even if the caller then changes nothing. Use the reference before
  // another style is edited, because that commits the content.
  iBoxBorder& GetBordersForEdit() override { return Edit().GetBordersForEdit(); }
  iParagraphStyle& AddTabStop(const Tab& tab) override;
  Tab GetNextTabStop(Int32 position) const override { return Read().GetNextTabStop(position); }
  iParagraphStyle& CopyFromWithoutSpacing(const iParagraphStyle& other) override;
  double GetLineHeight() const override { return Read().GetLineHeight(); }
  iParagraphStyle& CopyFrom(const iParagraphStyle& other) override;

// Generates one forwarding pair: ZEL_FPS_RW(double, LineHeightExactly, double) gives
// GetLineHeightExactly and SetLineHeightExactly. The setter returns the handle rather than the
// content's own result, which would let a chained call bypass Edit().
#define ZEL_FPS_RW(Type, Name, Arg)                                  \
  Type Get##Name() const override { return Read().Get##Name(); }    \
  iParagraphStyle& Set##Name(Arg v) override {                      \
    Edit().Set##Name(v);                                            \
    return *this;                                                   \
  }
#define ZEL_FPS_SCALAR(Name, Type, SetIdx, Key) ZEL_FPS_RW(Type, Name, Type)
  // A property added to this list gets its forwarders here without further work, as long as the
  // interfaces declare the pair.
  ZEL_PARA_SCALARS(ZEL_FPS_SCALAR)
#undef ZEL_FPS_SCALAR
#define ZEL_FPS_GIVEN(Name, Type, SetIdx, Key, Bit) ZEL_FPS_RW(Type, Name, Type)
  ZEL_PARA_GIVEN(ZEL_FPS_GIVEN)
#undef ZEL_FPS_GIVEN
#define ZEL_FPS_SWITCH(Name, SetIdx, Key, Bit) ZEL_FPS_RW(bool, Name, bool)
  ZEL_PARA_SWITCHES(ZEL_FPS_SWITCH)
#undef ZEL_FPS_SWITCH
  ZEL_FPS_RW(bool, AdjustRightIndent, bool)
  ZEL_FPS_RW(double, DefaultTabStop, double)
  ZEL_FPS_RW(double, LineHeightExactly, double)
  ZEL_FPS_RW(double, LineHeightAtLeast, double)
  ZEL_FPS_RW(Int8, ExcelLineAngle, Int8)
#undef ZEL_FPS_RW
  bool HasBorders() const override { return Read().HasBorders(); }
  const iBoxBorder& GetBorders() const override { return Read().GetBorders(); }
  iParagraphStyle& SetBorders(const iBoxBorder& border) override;
  TabSpan GetTabStops() const override { return Read().GetTabStops(); }
  iParagraphStyle& SetTabStops(TabSpan tabs) override;
  // The new tab stop is filled in through the returned reference, so finish with it before editing
  // another style.
  Tab& AppendTabStop() override { return Edit().AppendTabStop(); }
};

}  // namespace Layout
}  // namespace zel
