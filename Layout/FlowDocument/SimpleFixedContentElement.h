// Fixed-content elements: drawing content recorded once (paths, text and
// images sent to a content handler) and replayed at layout time as one
// unbreakable piece, optionally inside a margin and justified within it.
#pragma once

#include "Common/StackBackedString.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"

namespace zel {
namespace Layout {

class iFixedContentElement : public iContentNode {
 public:
  ~iFixedContentElement() override;
  // The sink a producer records the drawing content into.
  virtual ContentBufferSink& ContentBuffer() = 0;
  virtual iFixedContentElement& ClearContent() = 0;
  // Passes the recorded items to the handler (none: a null list).
  virtual void ReplayContent(iContentHandler& handler) const = 0;
  virtual iFixedContentElement& CopyFixedContentProperties(const iFixedContentElement& source) = 0;
  virtual Int32 GetMargin(UInt8 direction) const = 0;
  virtual iFixedContentElement& SetMargin(UInt8 direction, Int32 value) = 0;
  virtual UInt8 GetHorizontalJustification() const = 0;
  virtual iFixedContentElement& SetHorizontalJustification(UInt8 value) = 0;
  virtual UInt8 GetVerticalJustification() const = 0;
  virtual iFixedContentElement& SetVerticalJustification(UInt8 value) = 0;
  virtual StringRef GetAlias() const = 0;
  virtual iFixedContentElement& SetAlias(const StringRef& alias) = 0;
  // The explicit extents when present, else null.
  virtual const PaddingX4* GetExplicitExtents() const = 0;
  // Copies the record and marks it present; nothing for null.
  virtual iFixedContentElement& SetExplicitExtents(const PaddingX4* extents) = 0;
  virtual UInt32 Id() const = 0;
  virtual const PaddingX4& Margin() const = 0;

 protected:
  using iContentNode::iContentNode;
};

class SimpleFixedContentElement final : public iFixedContentElement {
 public:
  explicit SimpleFixedContentElement(iContentNodeBase* container);
  ~SimpleFixedContentElement() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kFixedContent; }
  ContentBufferSink& ContentBuffer() override { return m_content; }
  iFixedContentElement& ClearContent() override;
  void ReplayContent(iContentHandler& handler) const override;
  iFixedContentElement& CopyFixedContentProperties(const iFixedContentElement& source) override;
  Int32 GetMargin(UInt8 direction) const override { return m_margin.Side(direction & 3); }
  iFixedContentElement& SetMargin(UInt8 direction, Int32 value) override {
    m_margin.Side(direction & 3) = value;
    return *this;
  }
  UInt8 GetHorizontalJustification() const override { return m_horizontal_justification; }
  iFixedContentElement& SetHorizontalJustification(UInt8 value) override {
    m_horizontal_justification = value;
    return *this;
  }
  UInt8 GetVerticalJustification() const override { return m_vertical_justification; }
  iFixedContentElement& SetVerticalJustification(UInt8 value) override {
    m_vertical_justification = value;
    return *this;
  }
  StringRef GetAlias() const override { return m_alias.View(); }
  iFixedContentElement& SetAlias(const StringRef& alias) override {
    m_alias = alias;
    return *this;
  }
  const PaddingX4* GetExplicitExtents() const override { return m_has_extents ? &m_extents : nullptr; }
  iFixedContentElement& SetExplicitExtents(const PaddingX4* extents) override;
  UInt32 Id() const override { return m_id; }
  const PaddingX4& Margin() const override { return m_margin; }

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  // The laid-out fixed content, inside a laid-out box when it has a margin
  // on both axes or a justification other than 1.
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;

 private:
  ContentBufferSink m_content;
  PaddingX4 m_margin;
  UInt8 m_horizontal_justification = 1;
  UInt8 m_vertical_justification = 1;
  StackBackedString<16> m_alias;
  PaddingX4 m_extents;
  bool m_has_extents = false;
  UInt32 m_id = 0;
};

SimpleFixedContentElement* AddFixedContentElement(iContentNode& node, Int32 mode, const void* reference);

}  // namespace Layout
}  // namespace zel
