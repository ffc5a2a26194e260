// The tree steps of the markup readers (HTML, Markdown). A reader writes
// through an element stack whose top is the current text run, with the
// enclosing paragraph below it and that paragraph's parent below that; the
// steps here split and continue paragraphs, write hyperlink runs, breaks
// and rules, and turn paragraphs into list items. The page markers for the
// document's language and metadata are written here too.
#pragma once

#include <string>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class iContentNode;
class iParagraph;
class iTextRun;
class SimpleParagraph;

class MarkupBuilder {
 public:
  // Elements the builder made to continue content.
  static constexpr UInt16 kMadeByReader = ElementFlags::kReaderMark;
  // A paragraph the builder split.
  static constexpr UInt16 kSplitByReader = ElementFlags::kReaderSplit;

  virtual ~MarkupBuilder();

  // The stack, bottom first.
  void Push(iContentElement* element) { m_stack.push_back(element); }
  void Pop() {
    if (!m_stack.empty()) m_stack.pop_back();
  }
  UInt32 Depth() const noexcept { return static_cast<UInt32>(m_stack.size()); }
  iContentElement* At(UInt32 i) const { return i < m_stack.size() ? m_stack[i] : nullptr; }

  // The entries by role, each after its type test (null when it fails).
  iTextRun* CurrentRun() const;
  iParagraph* EnclosingParagraph() const;
  iContentNode* ParentNode() const;

  UInt32 AccountedLength() const noexcept { return m_accounted; }
  void SetAccountedLength(UInt32 length) noexcept { m_accounted = length; }
  const std::string& PendingTarget() const noexcept { return m_pending_target; }
  void SetPendingTarget(const StringRef& target) { m_pending_target = target.ToStdString(); }
  bool ParagraphStarted() const noexcept { return m_paragraph_started; }
  void SetParagraphStarted(bool started) noexcept { m_paragraph_started = started; }
  // Empties the stack and the reader state, keeping the room they had.
  void Reset() {
    m_stack.clear();
    m_accounted = 0;
    m_pending_target.clear();
    m_paragraph_started = false;
  }

  // Splits the enclosing paragraph after the current run; the new
  // paragraph, or null.
  iParagraph* SplitAfterCurrentRun();
  // Continues in a new paragraph after the current one (block elements,
  // list items, rules); the new paragraph, or null.
  iParagraph* ContinueInNewParagraph();
  // The reader's text event.
  void Text(const StringRef& text);
  // Writes `text` as a hyperlink run to the pending target after the
  // current run; the new run becomes the current run.
  iTextRun* HyperLinkRun(const StringRef& text);
  // Kind 3 a line break, kind 4 a horizontal rule; answers the kind.
  Int32 Break(Int32 kind);
  // Makes the paragraph to continue in an item of the list `list_id`
  // (0x80000000: a new list) at `level`.
  iParagraph* ListItem(Int32 list_id, const StyleHandle& list_style, Int32 level);

 protected:
  // Starts a paragraph with an empty run: after the enclosing paragraph
  // when there is one, else at the end of the node on top of the stack.
  virtual void StartParagraph();
  // Appends plain text to the current run.
  virtual void AppendPlainText(const StringRef& text);
  // The style of a hyperlink run about to follow `run` in `paragraph`: a
  // new style made from the run's own. A reader that keeps a markup style
  // of its own answers that instead.
  virtual StyleHandle HyperLinkStyle(iTextRun& run, iParagraph& paragraph);
  // The paragraph a list item is made of: the reader continues in a new
  // paragraph, split again after the current run when it already has
  // children. A reader that gives its items a paragraph style of their own
  // starts the paragraph itself.
  virtual iParagraph* ContinueForListItem();
  // Replaces the paragraph and the run on top of the stack.
  void ReplaceTop(iParagraph* paragraph, iTextRun* run);

 private:
  std::vector<iContentElement*> m_stack;
  UInt32 m_accounted = 0;
  std::string m_pending_target;
  bool m_paragraph_started = false;
};

// The page markers: "{{lang}}" and the language when there is one, then
// "{{metadata}}" and the metadata's JSON text when there is any, each
// through the handler's text signal.
void WriteDocumentMarkers(iBasicContentHandler& handler, const StringRef& language, const StringRef& metadata_json);

}  // namespace Layout
}  // namespace zel
