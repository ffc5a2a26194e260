// Small elements for the model tests: a text run stand-in (mask 0x73) and a
// fixture of a fake document with a root group.
#pragma once

#include <string>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/TextRun.h"
#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace testing_elements {

// Builds small content trees for tests and reads them back. Tree adds SimpleGroup and FakeRun
// nodes under one root through AddChild, and Children turns a node's direct children into one
// string, so a test can check order with a single comparison. FakeRun holds its text and style in
// its own members, which its copy, layout, serialize and dump methods draw on.
class FakeRun : public iTextRun {
 public:
  FakeRun(iContentNodeBase* container, std::string text) : iTextRun(container), m_text(std::move(text)) {}
  StringRef Text() const override { return StringRef(m_text.data(), static_cast<UInt32>(m_text.size())); }
  void SetText(const StringRef& text) override { m_text = text.ToStdString(); }
  // Edits by position are ignored here and in EraseText, so after construction only SetText
  // changes m_text.
  void InsertText(const StringRef&, UInt32) override {}
  void EraseText(UInt32, UInt32) override {}
  StringRef LinkTarget() const override { return StringRef(); }
  iResourceProvider* Owner() const override { return OwnerDocument(); }
  TypeMaskBits TypeMask() const override { return TypeMask::kSimpleTextRun; }
  bool IsTextContent() const override { return true; }
  StyleHandle& TextStyleLink() override { return m_style; }
  const StyleHandle& TextStyleLink() const override { return m_style; }
  iContentElement* CopyInto(iContentNode* target, UInt32, Int32 mode, const void* reference) const override {
    // The text goes in through the constructor and the flags word is set afterwards. When AddChild
    // yields no run, the null is handed back to the caller.
    FakeRun* copy = target->AddChild<FakeRun>(mode, reference, m_text);
    if (copy != nullptr) copy->SetFlagsWord(Flags());
    return copy;
  }
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override {
    // A null mutable takes precedence: if one is made, it is the result and the context gets no
    // layout request.
    if (iMutableElement* n = CreateNullMutable(previous, context)) return n;
    LaidOutRequest request;
    request.kind = kPoolTextRun;
    request.previous = previous;
    request.source = this;
    return context->CreateLaidOut(request);
  }
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override {
    serializer.PutText(static_cast<Int32>(Key::Text), StringRef(m_text.data(), static_cast<UInt32>(m_text.size())));
    SerializeTextStyle(serializer, flags);
  }
  void Dump(iTreeSerializer& serializer) const override {
    serializer.StartObject(StringRef());
    serializer.PutText("Type", "Run");
    serializer.PutText("Text", StringRef(m_text.data(), static_cast<UInt32>(m_text.size())));
    serializer.EndObject();
  }
  const std::string& String() const { return m_text; }

 private:
  std::string m_text;
  StyleHandle m_style;
};

// A group that answers the paragraph mask.
class FakeParagraph : public SimpleGroup {
 public:
  using SimpleGroup::SimpleGroup;
  // Code that tests the mask takes this for a paragraph, while its other behaviour stays that of
  // SimpleGroup.
  TypeMaskBits TypeMask() const override { return TypeMask::kParagraph; }
};

// A document with a root group; the root is destroyed before the document.
struct Tree {
  test::FakeFlowDocument doc;
  // Must stay declared after doc: members are built in order and destroyed in reverse, and root is
  // given the document's address.
  SimpleGroup root{&doc};

  SimpleGroup* Group(iContentNode* parent = nullptr, Int32 position = -1) {
    // A null parent means the root group.
    return (parent != nullptr ? parent : &root)->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(position));
  }
  FakeRun* Run(const std::string& text, iContentNode* parent = nullptr, Int32 position = -1) {
    return (parent != nullptr ? parent : static_cast<iContentNode*>(&root))
        ->AddChild<FakeRun>(kInsertAtPosition, PositionRef(position), text);
  }
};

// The text runs of a node's children as "a,b,c" (other elements as "*").
inline std::string Children(iContentNodeBase& node) {
  std::string out;
  for (iContentElement* e = node.FirstChild(); e != nullptr; e = e->Next()) {
    if (!out.empty()) out += ",";
    // Groups are not descended into: run a, a group, then run b gives "a,*,b". A node without
    // children gives an empty string.
    auto* run = dynamic_cast<FakeRun*>(e);
    out += run != nullptr ? run->String() : "*";
  }
  return out;
}

}  // namespace testing_elements
}  // namespace Layout
}  // namespace zel
