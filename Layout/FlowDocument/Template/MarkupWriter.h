// The writer of the template markup readers: HTMLToLayout receives the
// HTML tokenizer's events (and, through MarkdownToLayout, the Markdown
// walker's) and inserts paragraphs, headings, styled and link runs, line
// feeds, rules and list items at a writer position in an existing flow
// document. It never builds a document of its own; what it inserted stays
// when an exception leaves it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Layout/FlowDocument/ContentNodeRef.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/Template/HTMLTokenizer.h"

namespace zel {
namespace Layout {

class SimpleListStyleLevel;
class SimpleParagraph;
class SimpleTextRun;

namespace Template {

class WriterSteps;

// The layout engine's non-fatal warning callback: text, code, source line,
// source path, category.
using WarningSink = std::function<void(const StringRef& text, Int32 code, Int32 line, const char* source,
                                       Int32 category)>;

struct TemplateOptions {
  WarningSink warnings;
  // Template images may name only data: URIs unless the caller allows
  // http and https images (fetched under the URI provider's own policy).
  bool allow_remote_images = false;
};

// Markup kinds of InsertMarkup.
enum MarkupKind : Int32 { kMarkupHtml = 1, kMarkupMarkdown = 2 };

// Inserts `text` at `path` (its last entry a text run, the one before it
// the paragraph holding it, before that the paragraph's container). Throws
// TemplateException for mismatched or unclosed tags and unsupported
// Markdown; `root_style` serves "rem" lengths (may be null).
void InsertMarkup(const StringRef& text, Int32 kind, const iTextStyle* root_style, const ElementPath& path,
                  const TemplateOptions* options);

// Whether a link target is kept: http, https and mailto only.
bool IsAllowedLinkTarget(const StringRef& target);

class HTMLToLayout : public HTMLHandler {
 public:
  // Elements open at once beyond which the text is refused.
  static constexpr UInt32 kMaxOpenElements = 10000;
  // List levels a list style made here has; deeper lists get no level of
  // their own (their items stay at the last level's indent).
  static constexpr Int32 kListLevels = 9;

  HTMLToLayout(const iTextStyle* root_style, const ElementPath& path, const TemplateOptions* options);
  ~HTMLToLayout() override;

  void StartElement(const HTMLTagRecord& tag) override;
  void EndElement(const HTMLTagRecord& tag) override;
  void VoidElement(const HTMLTagRecord& tag) override;
  void Text(const StringRef& text) override;
  void Space(const StringRef& space) override;
  void ParseError(UInt32 position, const StringRef& message) override;

  bool HTMLStackIsEmpty() const noexcept { return m_node_stack.empty(); }
  // Writes the text gathered for the current run into it (runs of plain
  // text are gathered and written once rather than word by word).
  void Flush();

  // The writer operations.
  void BeginParagraph(const iTextStyle& style) { BeginParagraph(style, nullptr); }
  const iTextStyle& ResolveHeadingStyle(Int32 level);
  void InsertText(const StringRef& text);
  void InsertLinkText(const StringRef& text);
  void InsertRule();
  // A line break (<br>, a hard break) is text: after a closed paragraph it
  // opens the next one, as text does, and under a link it joins the link.
  void InsertLineBreak();
  // The level set up for the new depth, or null past kListLevels.
  SimpleListStyleLevel* BeginList(bool ordered);
  void BeginListItem();
  void EndList();

  SimpleTextRun* CurrentRun() const;
  SimpleParagraph* EnclosingParagraph() const;
  iContentNode* EnclosingContainer() const;
  const ElementPath& Path() const noexcept { return m_path; }

 protected:
  iTextStyle& BaseStyle() const;
  // The current text style for a change: the interned copy is made anew.
  SimpleTextStyle& CurrentStyle() noexcept {
    m_interned_valid = false;
    m_matching = StyleHandle();
    m_extending = nullptr;
    m_current_source = ResolvedStyleStamp();
    return m_current;
  }
  // Copies what `style` resolves to; nothing to copy when the current style
  // was copied from a style that resolves alike and is unchanged since.
  void SetCurrentStyle(const iTextStyle& style);
  std::string& LinkTarget() noexcept { return m_link; }
  bool m_paragraph_open = true;

 private:
  // The markup steps reach the writer's paragraph start, text insertion,
  // cursor and current style.
  friend class WriterSteps;
  struct Entry {
    Int32 m_tag;
    std::unique_ptr<SimpleTextStyle> m_style;
  };
  // `own`, when given, is the handle the new paragraph's style is shared
  // from in place of a copy of `style`.
  void BeginParagraph(const iTextStyle& style, const StyleHandle* own);
  // The paragraph style of list items at the current depth, and the label
  // style of a list level at it with marker preset `preset`: each made once
  // per depth through the same steps as before and then shared (null
  // handles when the style manager cannot share styles).
  StyleHandle ListItemStyleTemplate();
  StyleHandle ListLabelStyle(Int32 preset);
  iTextStyle& StyleToModify();
  const iTextStyle& NearestOwnStyle() const;
  // `to` takes what `from` resolves to, exactly as SimpleTextStyle's
  // AssignFrom gives it (`fresh`: as a new SimpleTextStyle would): plain
  // styles of the writer are copied field by field, and styles with a
  // resolved stamp from the copy last made of them.
  void CopyResolved(SimpleTextStyle& to, const iTextStyle& from, bool fresh);
  void SplitRunAtCursor();
  StyleHandle InternCurrentStyle();
  void EnterNewRun(SimpleTextRun* run, UInt32 cursor);
  iStyleManager& Styles() const;

  // Makes `link` (a run the markup steps added) the writer's run, or
  // throws when no run was added.
  void EnterLinkRun(iContentElement* link, UInt32 length);

  std::unique_ptr<WriterSteps> m_steps;
  WarningSink m_warnings;
  StyleReference m_base{StyleTableHolder::kParagraphStyles};
  const iTextStyle* m_root_style;
  ElementPath m_path;
  UInt32 m_cursor = 0;
  SimpleTextStyle m_current;
  // The style m_current was last copied from, while m_current is unchanged.
  ResolvedStyleStamp m_current_source;
  // The interned form of m_current while it has not changed since.
  StyleHandle m_interned;
  bool m_interned_valid = false;
  // A run style handle found to have m_current's text properties, while
  // m_current is unchanged (the writer never edits a run's style).
  StyleHandle m_matching;
  // The run found to take text in m_current's style, while neither has
  // changed since: text for it is gathered without comparing styles again.
  SimpleTextRun* m_extending = nullptr;
  // Text for the current run not yet written, to go in at m_pending_at.
  std::string m_pending;
  UInt32 m_pending_at = 0;
  std::string m_link;
  std::vector<Entry> m_node_stack;
  // The last run and paragraph elements asked for and what they are.
  mutable iContentElement* m_run_element = nullptr;
  mutable SimpleTextRun* m_run = nullptr;
  mutable iContentElement* m_paragraph_element = nullptr;
  mutable SimpleParagraph* m_paragraph = nullptr;
  // The last container element asked for and what it is as a node.
  mutable iContentElement* m_container_element = nullptr;
  mutable iContentNode* m_container = nullptr;
  // Styles of closed elements, kept for the next elements that need one.
  std::vector<std::unique_ptr<SimpleTextStyle>> m_spare_styles;
  // The last copies of styles with a resolved stamp, made by AssignFrom
  // from a style that has a border (so the copy sets every field).
  struct ResolvedCopy {
    ResolvedStyleStamp stamp;
    SimpleTextStyle copy;
  };
  static constexpr std::size_t kResolvedCopies = 4;
  ResolvedCopy m_resolved[kResolvedCopies];
  std::size_t m_resolved_next = 0;
  // The list style of the list being read, held until the outermost list
  // ends.
  StyleReference m_list_style{StyleTableHolder::kListStyles};
  Int32 m_list_id = static_cast<Int32>(0x80000000u);
  Int32 m_list_depth = -1;
  SimpleParagraph* m_last_list_paragraph = nullptr;
  // The item style slot m_last_list_paragraph's style was shared from, or
  // -1 when it was copied.
  Int32 m_last_list_slot = -1;
  // What the style of a last list item shared from the template of `slot`
  // became when its list ended with the base style's space after (or its
  // automatic space after): later such items take it as it is.
  struct EndedItemStyle {
    Int32 slot;
    bool automatic;
    double after;
    std::shared_ptr<const void> content;
  };
  std::vector<EndedItemStyle> m_ended_items;
  // Ends the style of the last list item at `index` from what an earlier
  // one became; false when it is not shared from a template.
  bool EndSharedListItem(Int32 index, bool automatic, double after);
  // The style manager when it can share styles, with the styles made to be
  // shared: list item styles by depth + 1, label styles by depth * 6 +
  // preset, and each preset's "list-style" values once read.
  FrugalStyleManager* m_sharing = nullptr;
  std::vector<StyleHandle> m_item_templates;
  std::vector<StyleHandle> m_label_templates;
  std::vector<std::string> m_preset_list_styles[6];
};

}  // namespace Template
}  // namespace Layout
}  // namespace zel
