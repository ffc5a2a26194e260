// A Markdown text parsed by cmark-gfm (smart punctuation, the table and
// strike-through extensions) and walked node by node: every node event
// goes to one virtual operation. The defaults route everything a subclass
// does not take to UnhandledBranchItem / UnhandledLeaf, which do nothing
// here; a reader that must refuse what it does not support overrides them.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/Template/MarkdownArena.h"

struct cmark_parser;
struct cmark_node;
struct cmark_iter;

namespace zel {
namespace cmark {

// Node type codes of cmark-gfm.
namespace NodeType {
inline constexpr Int32 kDocument = 0x8001;
inline constexpr Int32 kBlockQuote = 0x8002;
inline constexpr Int32 kList = 0x8003;
inline constexpr Int32 kItem = 0x8004;
inline constexpr Int32 kCodeBlock = 0x8005;
inline constexpr Int32 kHtmlBlock = 0x8006;
inline constexpr Int32 kParagraph = 0x8008;
inline constexpr Int32 kHeading = 0x8009;
inline constexpr Int32 kThematicBreak = 0x800A;
inline constexpr Int32 kText = 0xC001;
inline constexpr Int32 kSoftBreak = 0xC002;
inline constexpr Int32 kLineBreak = 0xC003;
inline constexpr Int32 kCode = 0xC004;
inline constexpr Int32 kHtmlInline = 0xC005;
inline constexpr Int32 kEmphasis = 0xC007;
inline constexpr Int32 kStrong = 0xC008;
inline constexpr Int32 kLink = 0xC009;
inline constexpr Int32 kImage = 0xC00A;
}  // namespace NodeType

class MarkdownHandler {
 public:
  // Texts longer than this are refused (TemplateException): the parser's
  // time on hostile input grows faster than its length.
  static constexpr UInt32 kMaxInputBytes = 32u * 1024u * 1024u;

  explicit MarkdownHandler(const StringRef& text);
  MarkdownHandler(const MarkdownHandler&) = delete;
  MarkdownHandler& operator=(const MarkdownHandler&) = delete;
  virtual ~MarkdownHandler();

  // Walks the document to its end, dispatching every event.
  void Walk();

  virtual void LeafNode(Int32 type);
  virtual void EnterNode(Int32 type);
  virtual void ExitNode(Int32 type);
  virtual void UnhandledBranchItem() {}
  virtual void UnhandledLeaf() {}
  virtual void EnterParagraph() { UnhandledBranchItem(); }
  virtual void ExitParagraph() {}
  virtual void EnterList(bool ordered) {
    (void)ordered;
    UnhandledBranchItem();
  }
  virtual void ExitList() {}
  virtual void EnterItem() { UnhandledBranchItem(); }
  virtual void ExitItem() {}
  virtual void EnterBlockQuote() { UnhandledBranchItem(); }
  virtual void ExitBlockQuote() {}
  virtual void EnterHeading(Int32 level) {
    (void)level;
    UnhandledBranchItem();
  }
  virtual void ExitHeading() {}
  virtual void EnterEmphasis() { UnhandledBranchItem(); }
  virtual void ExitEmphasis() {}
  virtual void EnterStrong() { UnhandledBranchItem(); }
  virtual void ExitStrong() {}
  virtual void EnterStrikethrough() { UnhandledBranchItem(); }
  virtual void ExitStrikethrough() {}
  virtual void EnterImage() { UnhandledBranchItem(); }
  virtual void ExitImage() {}
  virtual void EnterLink() { UnhandledBranchItem(); }
  virtual void ExitLink() {}
  virtual void HtmlBlockOrCode() { UnhandledLeaf(); }
  virtual void ThematicBreak() { UnhandledLeaf(); }
  virtual void CodeBlock() { UnhandledLeaf(); }
  virtual void TextLeaf(const StringRef& literal) {
    (void)literal;
    UnhandledLeaf();
  }
  virtual void InlineHtml(const StringRef& literal) {
    (void)literal;
    UnhandledLeaf();
  }
  virtual void LineBreak() { UnhandledLeaf(); }

  // Of the node of the current event.
  StringRef CurrentTypeName() const;
  StringRef CurrentLiteral() const;
  StringRef CurrentUrl() const;

 protected:
  bool IsStrikethrough(cmark_node* node) const;

 private:
  // Holds the parser, the tree and the iterator: all three go with it.
  mutable ParseArena m_arena;
  cmark_parser* m_parser = nullptr;
  cmark_node* m_root = nullptr;
  cmark_iter* m_iter = nullptr;
  cmark_node* m_node = nullptr;
};

}  // namespace cmark
}  // namespace zel
