/*
 * Keeps a markup reader's place in the document tree on the element stack and edits the tree
 * around that place. A step finds the parent node, paragraph and run by their distance from the
 * top, changes the tree, then puts the resulting paragraph and run back on the stack so that the
 * next step goes on from there. m_accounted is the length of the current run's text already dealt
 * with, and it decides whether a split leaves that run behind or moves it on. A step that misses
 * an entry it needs returns without changing the tree.
 */
#include "Layout/FlowDocument/MarkupBuilder.h"

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"

namespace zel {
namespace Layout {

namespace {

constexpr Int32 kNewList = static_cast<Int32>(0x80000000u);

// The type mask is tested first and the cast second, and both must hold. A null element gives
// null, so stack entries and copy results can be passed in unchecked.
template <class T>
T* Typed(iContentElement* e, TypeMaskBits kind) {
  if (e == nullptr || !IsOfKind(e->TypeMask(), kind)) return nullptr;
  return dynamic_cast<T*>(e);
}

}  // namespace

// The stack holds plain pointers, so destroying the builder deletes no element of the tree.
MarkupBuilder::~MarkupBuilder() = default;

iTextRun* MarkupBuilder::CurrentRun() const {
  return m_stack.empty() ? nullptr : Typed<iTextRun>(m_stack.back(), TypeMask::kSimpleTextRun);
}

iParagraph* MarkupBuilder::EnclosingParagraph() const {
  return m_stack.size() < 2 ? nullptr : Typed<iParagraph>(m_stack[m_stack.size() - 2], TypeMask::kParagraphKind);
}

iContentNode* MarkupBuilder::ParentNode() const {
  return m_stack.size() < 3 ? nullptr : Typed<iContentNode>(m_stack[m_stack.size() - 3], TypeMask::kContentNode);
}

// Keeps the depth and the parent below. `run` may be null when a copy failed its type test;
// CurrentRun then answers null and the text steps do nothing.
void MarkupBuilder::ReplaceTop(iParagraph* paragraph, iTextRun* run) {
  if (m_stack.size() >= 2) {
    m_stack[m_stack.size() - 2] = paragraph;
    m_stack.back() = run;
  }
}

// Leaves the old paragraph on the stack, so a caller that wants to go on in the new one must call
// ReplaceTop itself.
iParagraph* MarkupBuilder::SplitAfterCurrentRun() {
  iParagraph* paragraph = EnclosingParagraph();
  iTextRun* run = CurrentRun();
  iContentNode* parent = ParentNode();
  if (paragraph == nullptr || run == nullptr || parent == nullptr) return nullptr;
  // With "abc" in the run and m_accounted 0, an empty copy goes in front of it and the split after
  // that copy carries "abc" into the new paragraph. With m_accounted 3 the run stays where it is.
  if (run->Text().size() > m_accounted) {
    // The text not yet accounted for moves on with the run; an empty copy
    // stays behind as the current run.
    iContentElement* copy = run->CopyInto(paragraph, CopyFlags::kNoText, kInsertBefore, run);
    if (auto* copied = Typed<iTextRun>(copy, TypeMask::kSimpleTextRun)) {
      m_stack.back() = copied;
      run = copied;
    }
  }
  iContentNode* made = paragraph->Split(kInsertAfter, static_cast<iContentElement*>(run), parent, 0, nullptr);
  // The mark goes on the paragraph that was split, not on the new one.
  paragraph->SetFlags(kSplitByReader);
  return Typed<iParagraph>(made, TypeMask::kParagraphKind);
}

iParagraph* MarkupBuilder::ContinueInNewParagraph() {
  iParagraph* paragraph = EnclosingParagraph();
  iTextRun* run = CurrentRun();
  iContentNode* parent = ParentNode();
  if (paragraph == nullptr || run == nullptr || parent == nullptr) return nullptr;
  iParagraph* next_paragraph = nullptr;
  iTextRun* next_run = nullptr;
  // Content after the run has to move on, which takes a split. Without any, an empty copy of the
  // paragraph is enough.
  if (iContentElement* sibling = run->Next()) {
    // Read before the split, which moves the sibling to the new paragraph.
    const bool sibling_is_run = IsOfKind(sibling->TypeMask(), TypeMask::kSimpleTextRun);
    next_paragraph = SplitAfterCurrentRun();
    if (next_paragraph == nullptr) return nullptr;
    if (!sibling_is_run) {
      // Asks the stack again instead of using `run`, because the split may have put an empty copy
      // in its place. The new paragraph starts with something other than a run, so it gets a
      // textless one to write into.
      iContentElement* copy = CurrentRun()->CopyInto(next_paragraph, CopyFlags::kNoText, kInsertAtPosition, PositionRef(0));
      if (copy != nullptr) copy->SetFlags(kMadeByReader);
      next_run = Typed<iTextRun>(copy, TypeMask::kSimpleTextRun);
    } else {
      next_run = Typed<iTextRun>(next_paragraph->FirstChild(), TypeMask::kSimpleTextRun);
    }
  } else {
    iContentElement* copy = paragraph->CopyInto(parent, CopyFlags::kNoChildren, kInsertAfter,
                                                static_cast<iContentElement*>(paragraph));
    next_paragraph = Typed<iParagraph>(copy, TypeMask::kParagraphKind);
    if (next_paragraph == nullptr) return nullptr;
    next_paragraph->SetFlags(kMadeByReader);
    next_run = Typed<iTextRun>(run->CopyInto(next_paragraph, CopyFlags::kNoText, kInsertAtPosition, PositionRef(0)),
                               TypeMask::kSimpleTextRun);
  }
  ReplaceTop(next_paragraph, next_run);
  // The count belongs to the run on top, which is now another one. Text that run already holds
  // counts as not accounted for, so a later split moves it on.
  m_accounted = 0;
  return next_paragraph;
}

void MarkupBuilder::StartParagraph() {
  iParagraph* current = EnclosingParagraph();
  iContentNode* parent = ParentNode();
  SimpleParagraph* made = nullptr;
  // With a paragraph open, the top two entries are exchanged and the depth stays the same.
  // Otherwise two entries are pushed on top of the node.
  if (current != nullptr && parent != nullptr) {
    made = AddParagraph(*parent, kInsertAfter, static_cast<iContentElement*>(current));
    if (made == nullptr) return;
    iTextRun* run = made->AppendText(StringRef());
    ReplaceTop(made, run);
  } else {
    iContentElement* top = m_stack.empty() ? nullptr : m_stack.back();
    auto* node = Typed<iContentNode>(top, TypeMask::kContentNode);
    if (node == nullptr) return;
    made = AddParagraph(*node, kInsertAtPosition, PositionRef(-1));
    if (made == nullptr) return;
    Push(made);
    Push(made->AppendText(StringRef()));
  }
  m_accounted = 0;
  m_paragraph_started = true;
}

void MarkupBuilder::AppendPlainText(const StringRef& text) {
  iTextRun* run = CurrentRun();
  if (run == nullptr || text.size() == 0) return;
  run->InsertText(text, run->Text().size());
  // Takes in the whole run, including text it held before this call, so a split right after leaves
  // the run in place.
  m_accounted = run->Text().size();
}

void MarkupBuilder::Text(const StringRef& text) {
  if (!m_paragraph_started) StartParagraph();
  // The target is not cleared here: later texts become links too until SetPendingTarget or Reset
  // changes it.
  if (!m_pending_target.empty()) {
    HyperLinkRun(text);
  } else {
    AppendPlainText(text);
  }
}

StyleHandle MarkupBuilder::HyperLinkStyle(iTextRun& run, iParagraph& paragraph) {
  const iTextStyle* own = run.TextStyle();
  iStyleManager* manager = paragraph.StyleManager();
  if (own == nullptr || manager == nullptr) return StyleHandle();
  return manager->CreateTextStyleFrom(*own);
}

iTextRun* MarkupBuilder::HyperLinkRun(const StringRef& text) {
  iTextRun* run = CurrentRun();
  iParagraph* paragraph = EnclosingParagraph();
  if (run == nullptr || paragraph == nullptr) return nullptr;
  const StyleHandle style = HyperLinkStyle(*run, *paragraph);
  const StringRef target(m_pending_target.data(), static_cast<UInt32>(m_pending_target.size()));
  SimpleHyperLinkTextRun* link = AddHyperLinkTextRun(*paragraph, text, style, target, kInsertAfter,
                                                     static_cast<iContentElement*>(run));
  if (link == nullptr) return nullptr;
  link->SetFlags(kMadeByReader);
  // The link takes the old run's place on the stack, so a following link is inserted after this
  // one and the order of the text is kept.
  m_stack.back() = link;
  m_accounted = text.size();
  return link;
}

Int32 MarkupBuilder::Break(Int32 kind) {
  if (kind == 3) {
    // Goes through Text, so a line break can start a paragraph, and it becomes part of a link
    // while a target is pending.
    Text(StringRef("\n"));
  } else if (kind == 4) {
    iParagraph* paragraph = ContinueInNewParagraph();
    if (paragraph == nullptr) return kind;
    // Position 0 puts the rule ahead of the paragraph's empty run.
    SimpleBox* rule = paragraph->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(0));
    if (rule != nullptr) {
      // Marked without a change report.
      rule->SetFlagsWord(static_cast<UInt16>(rule->Flags() | kMadeByReader));
      rule->SetHeight(1.5);
      rule->SetHorizontalScalability(7);
      rule->SetBackgroundColor(0xFF808080u);
    }
    // The next text starts a paragraph of its own after the one that holds the rule.
    m_paragraph_started = false;
  }
  return kind;
}

iParagraph* MarkupBuilder::ContinueForListItem() {
  iParagraph* paragraph = ContinueInNewParagraph();
  if (paragraph != nullptr && paragraph->FirstChild() != nullptr) {
    // The second split leaves the first paragraph with the run on top, or its empty copy, and the
    // item is made of what follows.
    if (iParagraph* again = SplitAfterCurrentRun()) {
      if (again != paragraph) {
        ReplaceTop(again, Typed<iTextRun>(again->FirstChild(), TypeMask::kSimpleTextRun));
        paragraph = again;
      }
    }
  }
  return paragraph;
}

iParagraph* MarkupBuilder::ListItem(Int32 list_id, const StyleHandle& list_style, Int32 level) {
  iParagraph* paragraph = ContinueForListItem();
  if (paragraph == nullptr) return nullptr;
  iListItemInfo* item = nullptr;
  if (list_id == kNewList) {
    item = paragraph->MakeListItemInNewList(list_style);
  } else if (paragraph->ListItem() != nullptr && paragraph->ListItem()->ListId() == list_id) {
    item = paragraph->ListItem();
  } else {
    item = paragraph->MakeListItem(list_id, list_style);
  }
  if (item != nullptr) item->SetIndentLevel(level);
  // The version here returns at once on empty text, so this call matters to a reader that
  // overrides AppendPlainText.
  AppendPlainText(StringRef());
  return paragraph;
}

void WriteDocumentMarkers(iBasicContentHandler& handler, const StringRef& language, const StringRef& metadata_json) {
  if (language.size() != 0) {
    // Marker and value travel in one signal: the language "en" is sent as "{{lang}}en".
    std::string text = "{{lang}}";
    text.reserve(512);
    text.append(language.Data(), language.size());
    handler.OnTextSignal(TextView(text.data(), static_cast<UInt32>(text.size())));
  }
  if (metadata_json.size() != 0) {
    std::string text = "{{metadata}}";
    text.reserve(512);
    text.append(metadata_json.Data(), metadata_json.size());
    handler.OnTextSignal(TextView(text.data(), static_cast<UInt32>(text.size())));
  }
}

}  // namespace Layout
}  // namespace zel
