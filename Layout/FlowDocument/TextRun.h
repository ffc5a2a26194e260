// Text runs: leaf elements holding UTF-8 text with one text style, the
// text content of paragraphs. The text lives in the document allocator;
// the run holds a reference on its style entry.
#pragma once

#include "Common/StackBackedString.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// Signal codes of the start of a text: 1 ordinary text (0 bytes), 2 tab,
// 3 line break (LF, CR LF or LF CR), 4 form feed, 5 carriage return,
// 7 byte-order mark. An empty text fails with LayoutAssertException.
struct TextSignal {
  Int32 code = 1;
  UInt32 bytes = 0;
};
TextSignal GetTextSignal(const StringRef& text);

class iTextRun : public iTextStyledElement {
 public:
  ~iTextRun() override;
  // The run's text, valid until the run changes.
  virtual StringRef Text() const = 0;
  virtual void SetText(const StringRef& text) = 0;
  // At a byte position (past the end: appended).
  virtual void InsertText(const StringRef& text, UInt32 position) = 0;
  // Removes up to `count` bytes from `position`; any count is safe.
  virtual void EraseText(UInt32 position, UInt32 count) = 0;
  virtual StringRef LinkTarget() const = 0;
  virtual iResourceProvider* Owner() const = 0;

 protected:
  using iTextStyledElement::iTextStyledElement;
};

class SimpleTextRun : public iTextRun {
 public:
  SimpleTextRun(iContentNodeBase* container, const StringRef& text, const StyleHandle& style);
  ~SimpleTextRun() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kSimpleTextRun; }
  StringRef Text() const override { return StringRef(m_text, m_length); }
  void SetText(const StringRef& text) override;
  void InsertText(const StringRef& text, UInt32 position) override;
  void EraseText(UInt32 position, UInt32 count) override;
  StringRef LinkTarget() const override { return StringRef(); }
  iResourceProvider* Owner() const override { return m_owner; }
  StyleHandle& TextStyleLink() override { return m_style; }
  const StyleHandle& TextStyleLink() const override { return m_style; }

  bool IsTextContent() const override { return true; }
  bool IsPageBreak() const override { return m_length == 1 && m_text[0] == '\f'; }
  bool IsColumnBreak() const override { return m_length == 1 && m_text[0] == '\r'; }
  bool CheckElement(ValidationMessages* errors) const override;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  void Dump(iTreeSerializer& serializer) const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  // Laid-out runs and signals of the text: the text before each signal, the
  // signal, and the rest.
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;

 private:
  void Store(const StringRef& text, bool grow_only_when_longer);
  void NoteUsed(const StringRef& text);
  BasicAllocator* Allocator() const;

  void FreeBlock();

  // Texts shorter than this live in the run itself.
  static constexpr UInt32 kInlineBytes = 24;

  // The document whose allocator holds longer texts; kept from
  // construction, since a run may outlive its parent's links while a
  // subtree is torn down.
  iResourceProvider* m_owner;
  char* m_text = nullptr;  // m_inline or a block of the allocator
  UInt32 m_length = 0;
  UInt32 m_capacity = 0;  // bytes at m_text, the zero byte included
  StyleHandle m_style;
  char m_inline[kInlineBytes];
};

class SimpleHyperLinkTextRun final : public SimpleTextRun {
 public:
  SimpleHyperLinkTextRun(iContentNodeBase* container, const StringRef& text, const StyleHandle& style,
                         const StringRef& target);
  ~SimpleHyperLinkTextRun() override;
  StringRef LinkTarget() const override { return m_target.View(); }
  void SetLinkTarget(const StringRef& target) { m_target = target; }
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  StackBackedString<16> m_target;
};

}  // namespace Layout
}  // namespace zel
