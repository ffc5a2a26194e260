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
  void BeginParagraph(const iTextStyle& style);
  const iTextStyle& ResolveHeadingStyle(Int32 level);
  void InsertText(const StringRef& text);
  void InsertLinkText(const StringRef& text);
  void InsertRule();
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
    m_current_source = ResolvedStyleStamp();
    return m_current;
  }
  // Copies what `style` resolves to; nothing to copy when the current style
  // was copied from a style that resolves alike and is unchanged since.
  void SetCurrentStyle(const iTextStyle& style);
  std::string& LinkTarget() noexcept { return m_link; }
  bool m_paragraph_open = true;

 private:
  struct Entry {
    Int32 m_tag;
    std::unique_ptr<SimpleTextStyle> m_style;
  };
  iTextStyle& StyleToModify();
  const iTextStyle& NearestOwnStyle() const;
  void SplitRunAtCursor();
  StyleHandle InternCurrentStyle();
  void EnterNewRun(SimpleTextRun* run, UInt32 cursor);
  iStyleManager& Styles() const;

  WarningSink m_warnings;
  StyleHandle m_base;
  const iTextStyle* m_root_style;
  ElementPath m_path;
  UInt32 m_cursor = 0;
  SimpleTextStyle m_current;
  // The style m_current was last copied from, while m_current is unchanged.
  ResolvedStyleStamp m_current_source;
  // The interned form of m_current while it has not changed since.
  StyleHandle m_interned;
  bool m_interned_valid = false;
  // Text for the current run not yet written, to go in at m_pending_at.
  std::string m_pending;
  UInt32 m_pending_at = 0;
  std::string m_link;
  std::vector<Entry> m_node_stack;
  StyleHandle m_list_style;
  Int32 m_list_id = static_cast<Int32>(0x80000000u);
  Int32 m_list_depth = -1;
  SimpleParagraph* m_last_list_paragraph = nullptr;
};

}  // namespace Template
}  // namespace Layout
}  // namespace zel
