// References carry a second body of content (their target group) beside
// their children; signals are text-styled elements without text that tell
// layout what to do at their place (tabs, breaks, structure tags, hints).
#pragma once

#include <memory>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/SignalTypes.h"

namespace zel {
namespace Layout {

class SimpleGroup;

class iReference : public iContentNode {
 public:
  ~iReference() override;
  virtual Int32 ReferenceKind() const = 0;
  virtual SimpleGroup* Target() const = 0;

 protected:
  using iContentNode::iContentNode;
};

class SimpleReference final : public iReference {
 public:
  SimpleReference(iContentNodeBase* container, Int32 kind);
  SimpleReference(iResourceProvider* owner, Int32 kind);
  ~SimpleReference() override;
  // Inserts a reference of `kind` into the node's content root; its own
  // paragraph style starts as a copy of the node's.
  static SimpleReference* Add(iContentNode& node, Int32 kind, Int32 mode, const void* reference);

  TypeMaskBits TypeMask() const override { return TypeMask::kReference; }
  Int32 ReferenceKind() const override { return m_kind; }
  SimpleGroup* Target() const override { return m_target; }
  UInt32 Id() const { return m_id; }
  bool IsTextContent() const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  void MakeTarget();

  Int32 m_kind;
  UInt32 m_id = 0;
  SimpleGroup* m_target = nullptr;
};

class iSignal : public iTextStyledElement {
 public:
  ~iSignal() override;
  virtual iSignal& CopySignalProperties(const iSignal& source) = 0;
  virtual Int32 GetSignalType() const = 0;
  virtual iSignal& SetSignalType(Int32 type) = 0;
  virtual const ElementStructureProps* GetStructProps() const = 0;
  // Copies the record; null removes it.
  virtual iSignal& SetStructProps(const ElementStructureProps* props) = 0;
  virtual ElementStructureProps& CreateStructProps() = 0;

 protected:
  using iTextStyledElement::iTextStyledElement;
};

class SimpleSignal final : public iSignal {
 public:
  SimpleSignal(iContentNodeBase* container, Int32 type) : iSignal(container), m_type(type) {}
  ~SimpleSignal() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kSignal; }
  iSignal& CopySignalProperties(const iSignal& source) override;
  Int32 GetSignalType() const override { return m_type; }
  iSignal& SetSignalType(Int32 type) override {
    m_type = type;
    return *this;
  }
  const ElementStructureProps* GetStructProps() const override { return m_props.get(); }
  iSignal& SetStructProps(const ElementStructureProps* props) override;
  ElementStructureProps& CreateStructProps() override;
  StyleHandle& TextStyleLink() override { return m_style; }
  const StyleHandle& TextStyleLink() const override { return m_style; }
  // Holds the new entry and releases the old one (nothing for the same link).
  void AssignTextStyle(const StyleHandle& link);

  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  bool IsMarker() const override;
  bool IsPageBreak() const override { return m_type == SignalPageBreak; }
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  Int32 m_type;
  std::unique_ptr<ElementStructureProps> m_props;
  StyleHandle m_style;
};

}  // namespace Layout
}  // namespace zel
