// Paragraphs: content nodes whose children are text runs, signals, inline
// boxes and, for tabbed layouts, nested paragraphs. A paragraph carries its
// paragraph style (the style also holds its border), a document-unique id,
// an optional list item and a few bytes that line building reads.
#pragma once

#include <string>

#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/TextRun.h"

namespace zel {
namespace Layout {

class iParagraph : public iContentNode {
 public:
  ~iParagraph() override;

  // A new run holding `text` in a text style made from the paragraph style.
  virtual iTextRun* AppendText(const StringRef& text) = 0;
  // A new run with the text of `run` and a copy of its style.
  virtual iTextRun* AppendRunCopy(const iTextRun& run) = 0;
  // A child paragraph whose style is a copy of this paragraph's.
  virtual iParagraph* AddNestedParagraph() = 0;
  virtual UInt32 ParagraphId() const = 0;
  virtual const StyleHandle& ParagraphStyleLink() const = 0;
  virtual StyleHandle& ParagraphStyleLink() = 0;
  // A new text style made from the paragraph style.
  virtual StyleHandle NewTextStyleLink() = 0;
  virtual void SetLineBuilderFlag() = 0;
  virtual bool IsListItem() const = 0;
  virtual iListItemInfo* ListItem() = 0;
  virtual const iListItemInfo* ListItem() const = 0;
  // Makes the paragraph an item of the list `list_id` (made with
  // `list_style` when missing); null without a list manager.
  virtual iListItemInfo* MakeListItem(Int32 list_id, const StyleHandle& list_style) = 0;
  // As MakeListItem, in a list with the next free id.
  virtual iListItemInfo* MakeListItemInNewList(const StyleHandle& list_style) = 0;
  virtual void RemoveListItem() = 0;
  virtual void SetParagraphByte1(UInt8 value) = 0;
  virtual UInt8 ParagraphByte1() const = 0;
  virtual void SetParagraphByte2(UInt8 value) = 0;
  virtual UInt8 ParagraphByte2() const = 0;
  virtual void SetParagraphByte3(UInt8 value) = 0;
  virtual UInt8 ParagraphByte3() const = 0;
  virtual void SetParagraphByte4(UInt8 value) = 0;
  virtual UInt8 ParagraphByte4() const = 0;

 protected:
  using iContentNode::iContentNode;
};

class SimpleParagraph final : public iParagraph {
 public:
  // A paragraph under `container` holding one reference on `style`.
  SimpleParagraph(iContentNodeBase* container, const StyleHandle& style);
  ~SimpleParagraph() override;

  // The message of a nested paragraph without a tab.
  static constexpr const char* kNestedWithoutTab = "Have a nested paragraphwithout tabs: malformed flow document";

  TypeMaskBits TypeMask() const override { return TypeMask::kParagraph; }
  iTextRun* AppendText(const StringRef& text) override;
  iTextRun* AppendRunCopy(const iTextRun& run) override;
  iParagraph* AddNestedParagraph() override;
  UInt32 ParagraphId() const override { return m_id; }
  const StyleHandle& ParagraphStyleLink() const override { return m_style; }
  StyleHandle& ParagraphStyleLink() override { return m_style; }
  StyleHandle NewTextStyleLink() override;
  void SetLineBuilderFlag() override { m_line_builder_flag = 1; }
  UInt8 LineBuilderFlag() const { return m_line_builder_flag; }
  bool IsListItem() const override { return m_list_item != nullptr; }
  iListItemInfo* ListItem() override { return m_list_item; }
  const iListItemInfo* ListItem() const override { return m_list_item; }
  // The list item whose label the paragraph shows in the context's view of
  // tracked changes (its own one without a change manager or context).
  iListItemInfo* ShownListItem(const iPaginationContext* context) const;
  iListItemInfo* MakeListItem(Int32 list_id, const StyleHandle& list_style) override;
  iListItemInfo* MakeListItemInNewList(const StyleHandle& list_style) override;
  void RemoveListItem() override;
  void SetParagraphByte1(UInt8 v) override { m_bytes[0] = v; }
  UInt8 ParagraphByte1() const override { return m_bytes[0]; }
  void SetParagraphByte2(UInt8 v) override { m_bytes[1] = v; }
  UInt8 ParagraphByte2() const override { return m_bytes[1]; }
  void SetParagraphByte3(UInt8 v) override { m_bytes[2] = v; }
  UInt8 ParagraphByte3() const override { return m_bytes[2]; }
  void SetParagraphByte4(UInt8 v) override { m_bytes[3] = v; }
  UInt8 ParagraphByte4() const override { return m_bytes[3]; }
  // Settings that line building reads: the paragraph's lines take no
  // notice of floats (they run across them); its lines are not shifted by
  // their alignment while more of it follows or once a line of it stands
  // in the area (right-to-left lines of document modes 1 and 3 still are);
  // its space before stays where it would be dropped at the top of an area.
  void SetIgnoresFloats(bool v) noexcept { m_ignores_floats = v; }
  bool IgnoresFloats() const noexcept { return m_ignores_floats; }
  void SetLinesAreDistributed(bool v) noexcept { m_lines_distributed = v; }
  bool LinesAreDistributed() const noexcept { return m_lines_distributed; }
  void SetForcesSpaceBefore(bool v) noexcept { m_forces_space_before = v; }
  bool ForcesSpaceBefore() const noexcept { return m_forces_space_before; }

  // The paragraph's border is its style's.
  iBoxBorder* Border() override;
  const iBoxBorder* ConstBorder() const override;
  iElementBorders& SetBorder(const iBoxBorder* source) override;
  iBoxBorder& EditBorder(const iBoxBorder* source) override;
  iBoxBorder& EnsureBorder() override { return EditBorder(nullptr); }
  // New child paragraphs start from this paragraph's style.
  const iParagraphStyle* ChildParagraphStyle() const override;
  StyleHandle EditChildParagraphStyle() override { return m_style; }
  const iParagraphStyle* ParagraphStyle() const;

  StringRef TypeName() const override { return "Paragraph"; }
  // "<<", the prefix, "H" and the outline level + 1 or "P", the list part
  // (":OL|level_id:" or "::"), the id, ">>", and for headings a space and
  // the plain text.
  std::string StructureIdText(const StringRef& prefix) const;
  // The plain text of the paragraph's runs (signals as spaces), outside
  // tables and floating boxes.
  std::string PlainText() const;
  void Dump(iTreeSerializer& serializer) const override;

  iMutableElement* MutableFirstChild(iPaginationContext* context) override;
  bool CheckElement(ValidationMessages* errors) const override;
  void SwapContents(iContentNode* other) override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  UInt16 SetFlags(UInt16 bits) override;
  UInt16 ClearFlags(UInt16 bits) override;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;
  bool IsSuppressed(iPaginationContext* context) const override;
  // Merges the paragraphs whose paragraph mark a tracked change deletes,
  // then asks pagination for the laid-out paragraph.
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Unregister() override;
  void Register() override;

  // The laid-out run that stands for the paragraph mark at the end of the
  // paragraph: one zero-width no-break space in the paragraph's style, with
  // the laid-out flag 0x10 when the paragraph is the last of its parent,
  // its first byte is 0, `state_flag` is clear and the placement's state
  // word (`placement_states`, the axis states of where the paragraph is
  // placed) has no bit of 0x424: table cell content (0x4), header and
  // footer content (0x400). Among those, in layout mode 1 with a float
  // setting (the document's compatibility level) of at most 14, when the
  // laid-out paragraph follows a laid-out element that is not a laid-out
  // paragraph (`after_other_kind`), no run is made (null).
  iMutableElement* CreateParagraphMark(iPaginationContext* context, bool state_flag, UInt32 placement_states,
                                       double float_setting, bool after_other_kind) const;

  // Appends an empty run in a default text style that takes the content
  // root's paragraph style, then sets `text` when given (rich-text readers).
  SimpleTextRun* AppendDefaultStyledRun(const StringRef* text);

 private:
  iListManager* ListManager() const;
  // The chain of the list label before `next`; `next` when there is none.
  iMutableElement* BuildListLabel(iListItemInfo& item, iMutableElement* next, iPaginationContext* context) const;

  StyleHandle m_style;
  UInt32 m_id = 0;
  UInt8 m_line_builder_flag = 0;
  UInt8 m_bytes[4] = {0, 0, 0, 0};
  bool m_ignores_floats = false;
  bool m_lines_distributed = false;
  bool m_forces_space_before = false;
  iListItemInfo* m_list_item = nullptr;
};

// The factories of paragraphs and runs (content root of `node`, then
// InsertChild at (mode, reference)); null when the allocator has no memory.
SimpleParagraph* AddParagraph(iContentNode& node, const StyleHandle& style, Int32 mode, const void* reference);
// With a copy of the content root's child paragraph style.
SimpleParagraph* AddParagraph(iContentNode& node, Int32 mode, const void* reference);
SimpleTextRun* AddTextRun(iContentNode& node, const StringRef& text, const StyleHandle& style, Int32 mode,
                          const void* reference);
SimpleHyperLinkTextRun* AddHyperLinkTextRun(iContentNode& node, const StringRef& text, const StyleHandle& style,
                                            const StringRef& target, Int32 mode, const void* reference);

// A list label's picture, when laid out as a box, is scaled so that its
// height is 0.944 x `font_size` (the plain label style's size), its width
// in proportion, and both scaling bytes set to 2. A picture of no height
// (or a size that is not finite) is left as it is.
void ScaleListLabelPicture(iMutableElement& picture, double font_size);

}  // namespace Layout
}  // namespace zel
