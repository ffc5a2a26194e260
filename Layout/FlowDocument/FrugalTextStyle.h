// A text style handle of the style manager: its owner and a shared
// content. Reads forward to the content; writes first make this the style
// in edit (copy-on-write into the manager's scratch content). Parent lists
// hold these handles, so children see a parent's later edits and equal
// styles stay distinct parents.
#pragma once

#include <memory>
#include <type_traits>

#include "Layout/FlowDocument/InheritableTextStyle.h"

namespace zel {
namespace Layout {

class FrugalStyleManager;
class InheritableParagraphStyle;

template <typename ContentT, typename Interface>
class FrugalStyleT : public Interface, public iInheritableStyle {
 public:
  using Content = ContentT;
  FrugalStyleT(FrugalStyleManager* owner, std::shared_ptr<Content> content) noexcept
      : m_owner(owner), m_content(std::move(content)) {}
  ~FrugalStyleT() override;

  const Content& GetContent() const noexcept { return *m_content; }
  const std::shared_ptr<Content>& SharedContent() const noexcept { return m_content; }
  void SetContent(std::shared_ptr<Content> c) noexcept { m_content = std::move(c); }
  FrugalStyleManager* Owner() const noexcept { return m_owner; }
  using iTextStyle::CopyFrom;
  using iTextStyle::Equals;

  // iTextStyle: reads
  using iDrawableBox::Draw;
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override {
    m_content->Draw(rect, after, before);
  }
  bool Equals(const iTextStyle& other) const override { return m_content->Equals(other); }
  // A text content copied from a plain style compares as that style does.
  bool EqualsTextProps(const iTextStyle& other) const override;
  void Serialize(iTreeSerializer& out) const override { m_content->Serialize(out); }
  UInt32 GetHash() const override { return m_content->GetHash(); }
  bool IsPropertySet(UInt32 i) const override { return m_content->IsPropertySet(i); }
  iInheritableStyle* AsInheritable() override { return this; }
  UInt32 GetPropertyMask() const override { return m_content->GetPropertyMask(); }

  // iTextStyle: writes
  iBorder& GetTextBorderForEdit() override;
  iTextStyle& CopyFrom(const iTextStyle& other) override;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void AddParentStyle(const iTextStyle& parent, UInt32 flag, UInt32 position) override;
  void RemoveParentStyle(const iTextStyle& parent) override;
  void ClearProperty(UInt32 i) override;
  void ClearProperties(UInt64 mask) override;

#define ZEL_FRUGAL_RW(Type, Name, Arg)                                  \
  Type Get##Name() const override { return m_content->Get##Name(); }   \
  iTextStyle& Set##Name(Arg v) override;
  ZEL_FRUGAL_RW(StringRef, Name, const StringRef&)
  ZEL_FRUGAL_RW(double, FontSize, double)
  ZEL_FRUGAL_RW(StringRef, FontFace, const StringRef&)
  ZEL_FRUGAL_RW(TextColor, Color, const TextColor&)
  ZEL_FRUGAL_RW(UInt8, FlowDirection, UInt8)
  ZEL_FRUGAL_RW(double, VerticalPositionAdjustment, double)
  ZEL_FRUGAL_RW(StringRef, Locale, const StringRef&)
  ZEL_FRUGAL_RW(bool, Strikethrough, bool)
  ZEL_FRUGAL_RW(bool, DoubleStrikethrough, bool)
  ZEL_FRUGAL_RW(bool, UsePreciseAscender, bool)
  ZEL_FRUGAL_RW(bool, UsePreciseDescender, bool)
#define ZEL_FRUGAL_SWITCH(Name, Bit, SetIdx, Key) ZEL_FRUGAL_RW(bool, Name, bool)
  ZEL_TEXT_SWITCHES(ZEL_FRUGAL_SWITCH)
#undef ZEL_FRUGAL_SWITCH
#define ZEL_FRUGAL_SCALAR(Name, Type, SetIdx, Key) ZEL_FRUGAL_RW(Type, Name, Type)
  ZEL_TEXT_SCALARS(ZEL_FRUGAL_SCALAR)
#undef ZEL_FRUGAL_SCALAR
#undef ZEL_FRUGAL_RW
  const iBorder* GetTextBorder() const override { return m_content->GetTextBorder(); }
  iTextStyle& SetTextBorder(const iBorder& border) override;
  UInt32 GetFlags() const override { return m_content->GetFlags(); }

  // iInheritableStyle: reads forward, writes edit first.
  const iInheritableStyle* FindStyleWithProperty(UInt32 i) const override {
    return m_content->FindStyleWithProperty(i);
  }
  Parents GetParents() const override { return m_content->GetParents(); }
  iInheritableStyle* GetPrimaryParent(UInt32 flag) const override { return m_content->GetPrimaryParent(flag); }
  StringRef GetParentName() const override { return m_content->GetParentName(); }
  iStyleManager* GetStyleManager() const override { return m_content->GetStyleManager(); }
  bool IsSet(UInt32 i) const override { return m_content->IsSet(i); }
  // The shared content's text face: parents read their values from it
  // without the handle's forwarding step.
  const iTextStyle* AsTextStyle() const override { return m_content.get(); }
  iTextStyle* AsTextStyle() override { return m_content.get(); }
  const iParagraphStyle* AsParagraphStyle() const override {
    if constexpr (std::is_same_v<Interface, iParagraphStyle>) return this;
    else return nullptr;
  }
  iParagraphStyle* AsParagraphStyle() override {
    if constexpr (std::is_same_v<Interface, iParagraphStyle>) return this;
    else return nullptr;
  }
  void ResolveFlags(UInt32& word) const override { m_content->ResolveFlags(word); }
  void AddParent(iInheritableStyle* parent, UInt32 flag, UInt32 position) override;
  void RemoveParent(const iInheritableStyle* parent) override;
  void RemovePrimaryParent(UInt32 flag) override;
  UInt64 GetSetMask(bool with_parents) const override { return m_content->GetSetMask(with_parents); }

 protected:
  // Makes this the style in edit of its kind and gives the scratch.
  Content& Edit();
  const Content& Read() const noexcept { return *m_content; }

  FrugalStyleManager* m_owner;
  std::shared_ptr<Content> m_content;
};

using FrugalTextStyle = FrugalStyleT<InheritableTextStyle, iTextStyle>;

}  // namespace Layout
}  // namespace zel
