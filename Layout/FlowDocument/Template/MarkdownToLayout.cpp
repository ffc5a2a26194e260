/*
 * Turns the Markdown walk's events into calls on the inherited writer, which keeps the open
 * paragraph, style and link target between events.
 */
#include "Layout/FlowDocument/Template/MarkdownToLayout.h"

#include "Layout/FlowDocument/Template/ReaderMessages.h"

namespace zel {
namespace Layout {
namespace Template {

void MarkdownToLayout::UnhandledBranchItem() {
  ThrowTemplateError("false", __LINE__, ReaderText::kMarkupSource, "UnhandledBranchItem",
                     ReaderText::kMarkdownUnsupported, CurrentTypeName());
}

void MarkdownToLayout::EnterParagraph() {
  // A list item has already opened its paragraph, so its first text block goes there; a second
  // starts anew.
  if (!m_paragraph_open) BeginParagraph(BaseStyle());
}

void MarkdownToLayout::EnterHeading(Int32 level) {
  const iTextStyle& heading = ResolveHeadingStyle(level < 1 ? 1 : level > 6 ? 6 : level);
  BeginParagraph(heading);
}

void MarkdownToLayout::EnterLink() {
  const StringRef url = CurrentUrl();
  // Only web and mail links are kept: other targets read as plain text.
  if (!IsAllowedLinkTarget(url)) return;
  LinkTarget().assign(url.Data() != nullptr ? url.Data() : "", url.size());
  CurrentStyle().SetColor(TextColor{0xFF0000FFu, false});
}

void MarkdownToLayout::ExitLink() {
  // Still empty after a refused target, whose text kept its colour.
  if (LinkTarget().empty()) return;
  LinkTarget().clear();
  CurrentStyle().SetColor(BaseStyle().GetColor());
}

void MarkdownToLayout::InlineHtml(const StringRef& literal) {
  // Each literal gets its own tokenizer; open tags wait on the writer's stack for a later literal.
  HTMLTokenizer tokenizer(*this, literal, true, false, false);
  tokenizer.Run();
}

}  // namespace Template
}  // namespace Layout
}  // namespace zel
