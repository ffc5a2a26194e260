// Markdown inserted through the markup writer: paragraphs, headings,
// emphasis, strong, strike-through, links, line breaks, thematic breaks,
// lists and inline HTML (read by the HTML tokenizer into the same writer).
// Everything else (block quotes, code, HTML blocks, images, tables) throws
// "Template error: Unsupported markdown feature: ...".
#pragma once

#include "Layout/FlowDocument/Template/MarkdownHandler.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"

namespace zel {
namespace Layout {
namespace Template {

class MarkdownToLayout final : public cmark::MarkdownHandler, public HTMLToLayout {
 public:
  MarkdownToLayout(const StringRef& text, const iTextStyle* root_style, const ElementPath& path,
                   const TemplateOptions* options)
      : MarkdownHandler(text), HTMLToLayout(root_style, path, options) {}

  void UnhandledBranchItem() override;
  void UnhandledLeaf() override { UnhandledBranchItem(); }
  void EnterParagraph() override;
  void ExitParagraph() override { m_paragraph_open = false; }
  void ExitItem() override { m_paragraph_open = false; }
  void ExitHeading() override { m_paragraph_open = false; }
  void EnterList(bool ordered) override { BeginList(ordered); }
  void ExitList() override { EndList(); }
  void EnterItem() override { BeginListItem(); }
  void EnterHeading(Int32 level) override;
  void EnterEmphasis() override { CurrentStyle().SetItalic(true); }
  void ExitEmphasis() override { CurrentStyle().SetItalic(false); }
  void EnterStrong() override { CurrentStyle().SetBold(true); }
  void ExitStrong() override { CurrentStyle().SetBold(false); }
  void EnterStrikethrough() override { CurrentStyle().SetStrikethrough(true); }
  void ExitStrikethrough() override { CurrentStyle().SetStrikethrough(false); }
  void EnterLink() override;
  void ExitLink() override;
  void ThematicBreak() override { InsertRule(); }
  void TextLeaf(const StringRef& literal) override { Text(literal); }
  void LineBreak() override { InsertLineBreak(); }
  void InlineHtml(const StringRef& literal) override;
};

}  // namespace Template
}  // namespace Layout
}  // namespace zel
