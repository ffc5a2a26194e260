#include "Layout/FlowDocument/Template/MarkdownHandler.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
// The node and iterator layout of the installed library (its extension
// headers): the walk fetches the next node's fields ahead.
extern "C" {
#include <cmark-gfm/iterator.h>
#include <cmark-gfm/node.h>
}

#include <cstring>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/ReaderHelpers.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"

namespace zel {
namespace cmark {

namespace {

StringRef View(const char* text) {
  return text != nullptr ? StringRef(text, static_cast<UInt32>(std::strlen(text))) : StringRef();
}

bool IsLeafType(Int32 type) {
  switch (type) {
    case NodeType::kCodeBlock: case NodeType::kHtmlBlock: case NodeType::kThematicBreak:
    case NodeType::kText: case NodeType::kSoftBreak: case NodeType::kLineBreak:
    case NodeType::kCode: case NodeType::kHtmlInline:
      return true;
    default:
      return false;
  }
}

// Asks for the lines of `node` that the walk reads: its links, its type and
// the literal or link of its content.
inline void Prefetch(const cmark_node* node) {
  if (node == nullptr) return;
  __builtin_prefetch(&node->next);
  __builtin_prefetch(&node->first_child);
  __builtin_prefetch(&node->type);
  __builtin_prefetch(&node->as);
  __builtin_prefetch(reinterpret_cast<const char*>(&node->as.literal + 1) - 1);
}

}  // namespace

MarkdownHandler::MarkdownHandler(const StringRef& text) {
  if (text.size() > kMaxInputBytes)
    Layout::ThrowTemplateError("text.size() <= kMaxInputBytes", __LINE__, Layout::ReaderText::kMarkupSource,
                               "MarkdownHandler", Layout::ReaderText::kMarkdownTooLarge);
  // Everything the parser allocates comes from the arena, which gives it
  // all back at once when the reader goes.
  ParseArena::Current arena(m_arena);
  m_parser = cmark_parser_new_with_mem(CMARK_OPT_SMART, ParseArena::Routines());
  if (m_parser == nullptr) throw std::bad_alloc();
  for (const char* name : {"table", "strikethrough"}) {
    // The first lookup registers the core extensions, once per process.
    if (cmark_syntax_extension* ext = Layout::FindMarkdownExtension(name))
      cmark_parser_attach_syntax_extension(m_parser, ext);
  }
  cmark_parser_feed(m_parser, text.Data() != nullptr ? text.Data() : "", text.size());
  m_root = cmark_parser_finish(m_parser);
  if (m_root == nullptr) throw std::bad_alloc();
  m_iter = cmark_iter_new(m_root);
  if (m_iter == nullptr) throw std::bad_alloc();
  // Enters the document node.
  cmark_iter_next(m_iter);
  m_node = cmark_iter_get_node(m_iter);
}

// The iterator, the tree and the parser are the arena's: they go with it,
// without a walk over the tree to give back each node.
MarkdownHandler::~MarkdownHandler() = default;

bool MarkdownHandler::IsStrikethrough(cmark_node* node) const {
  cmark_syntax_extension* ext = cmark_node_get_syntax_extension(node);
  return ext != nullptr && std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0;
}

void MarkdownHandler::Walk() {
  ParseArena::Current arena(m_arena);
  for (;;) {
    const cmark_event_type event = cmark_iter_next(m_iter);
    if (event == CMARK_EVENT_DONE || event == CMARK_EVENT_NONE) return;
    m_node = cmark_iter_get_node(m_iter);
    // The node after this one is known now: its links, type and literal
    // are fetched while this event is handled, as a tree larger than the
    // caches is mostly far from the processor.
    Prefetch(m_iter->next.node);
    const Int32 type = static_cast<Int32>(cmark_node_get_type(m_node));
    if (event == CMARK_EVENT_ENTER) {
      if (IsLeafType(type)) LeafNode(type);
      else EnterNode(type);
    } else {
      ExitNode(type);
    }
  }
}

void MarkdownHandler::LeafNode(Int32 type) {
  switch (type) {
    case NodeType::kCodeBlock: CodeBlock(); break;
    case NodeType::kHtmlBlock: case NodeType::kCode: HtmlBlockOrCode(); break;
    case NodeType::kThematicBreak: ThematicBreak(); break;
    case NodeType::kText: TextLeaf(CurrentLiteral()); break;
    case NodeType::kSoftBreak: case NodeType::kLineBreak: LineBreak(); break;
    case NodeType::kHtmlInline: InlineHtml(CurrentLiteral()); break;
    default: UnhandledLeaf(); break;
  }
}

void MarkdownHandler::EnterNode(Int32 type) {
  switch (type) {
    case NodeType::kBlockQuote: EnterBlockQuote(); break;
    case NodeType::kList: EnterList(cmark_node_get_list_type(m_node) == CMARK_ORDERED_LIST); break;
    case NodeType::kItem: EnterItem(); break;
    case NodeType::kParagraph: EnterParagraph(); break;
    case NodeType::kHeading: EnterHeading(cmark_node_get_heading_level(m_node)); break;
    case NodeType::kEmphasis: EnterEmphasis(); break;
    case NodeType::kStrong: EnterStrong(); break;
    case NodeType::kLink: EnterLink(); break;
    case NodeType::kImage: EnterImage(); break;
    default:
      if (IsStrikethrough(m_node)) EnterStrikethrough();
      else UnhandledBranchItem();
      break;
  }
}

void MarkdownHandler::ExitNode(Int32 type) {
  switch (type) {
    case NodeType::kBlockQuote: ExitBlockQuote(); break;
    case NodeType::kList: ExitList(); break;
    case NodeType::kItem: ExitItem(); break;
    case NodeType::kParagraph: ExitParagraph(); break;
    case NodeType::kHeading: ExitHeading(); break;
    case NodeType::kEmphasis: ExitEmphasis(); break;
    case NodeType::kStrong: ExitStrong(); break;
    case NodeType::kLink: ExitLink(); break;
    case NodeType::kImage: ExitImage(); break;
    default:
      if (IsStrikethrough(m_node)) ExitStrikethrough();
      break;
  }
}

StringRef MarkdownHandler::CurrentTypeName() const { return View(cmark_node_get_type_string(m_node)); }
// The literal and URL getters may make a NUL-terminated copy of what they
// read: it is cut from the arena too.
StringRef MarkdownHandler::CurrentLiteral() const {
  ParseArena::Current arena(m_arena);
  return Layout::MarkdownNodeText(m_node);
}
StringRef MarkdownHandler::CurrentUrl() const {
  ParseArena::Current arena(m_arena);
  return View(cmark_node_get_url(m_node));
}

}  // namespace cmark
}  // namespace zel
