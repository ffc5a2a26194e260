/*
 * Supports the input readers with Markdown node access, attribute and token look-up, and a walk
 * over a path of flow elements. Texts are handed out as views into the Markdown tree or parser
 * memory, so whatever owns the tree must outlive them. The walk keeps the whole chain from its
 * start to the current element; both of its moves replace one entry by a sibling and cut off what
 * lay below.
 */
#include "Layout/FlowDocument/ReaderHelpers.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
// The node layout of the installed library: text literals are read in place.
extern "C" {
#include <cmark-gfm/node.h>
}

#include "Layout/FlowDocument/ContentNode.h"

namespace zel {
namespace Layout {

namespace {
std::atomic<UInt32> g_registrations{0};
}  // namespace

cmark_syntax_extension* FindMarkdownExtension(const char* name) {
  if (name == nullptr || name[0] == 0) return nullptr;
  // The static initialiser runs once, even with concurrent first calls, so the counter never
  // passes 1.
  static const bool registered = [] {
    cmark_gfm_core_extensions_ensure_registered();
    g_registrations.fetch_add(1);
    return true;
  }();
  (void)registered;
  return cmark_find_syntax_extension(name);
}

UInt32 MarkdownExtensionRegistrations() noexcept { return g_registrations.load(); }

MarkdownParserHolder::~MarkdownParserHolder() {
  if (m_output != nullptr) std::free(m_output);
  m_output = nullptr;
  if (m_document != nullptr) cmark_node_free(m_document);
  if (m_parser != nullptr) cmark_parser_free(m_parser);
  m_document = nullptr;
  m_parser = nullptr;
}

StringRef MarkdownNodeText(cmark_node* node) {
  if (node == nullptr) return StringRef();
  // Text and inline HTML keep their literal as a counted chunk: no
  // terminated copy is made of it.
  const cmark_node_type type = cmark_node_get_type(node);
  if (type == CMARK_NODE_TEXT || type == CMARK_NODE_HTML_INLINE) {
    const cmark_chunk& literal = node->as.literal;
    if (literal.len <= 0 || literal.data == nullptr) return StringRef();
    return StringRef(reinterpret_cast<const char*>(literal.data), static_cast<UInt32>(literal.len));
  }
  // This view ends at the first zero byte, whereas the counted chunk above may contain one.
  const char* text = cmark_node_get_literal(node);
  if (text == nullptr) return StringRef();
  return StringRef(text, static_cast<UInt32>(std::strlen(text)));
}

const char* const* FindAttribute(const char* const* attributes, const StringRef& name) {
  // Steps by pairs, so a value that happens to equal `name` is never taken for a match. The caller
  // finds the value at index 1 of the result.
  for (const char* const* a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    if (StringRef(a[0], static_cast<UInt32>(std::strlen(a[0]))) == name) return a;
  return nullptr;
}

// Each single space separates, so "a  a" holds three tokens, "a", "" and "a": the word "a" counts
// 2 and an empty word counts 1.
UInt32 CountMatchingTokens(const StringRef& text, const StringRef& word) {
  UInt32 count = 0;
  const char* p = text.Data();
  const char* end = text.End();
  if (p == nullptr) return 0;
  for (;;) {
    const char* space = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
    const char* token_end = space != nullptr ? space : end;
    if (StringRef(p, static_cast<UInt32>(token_end - p)) == word) ++count;
    if (space == nullptr) break;
    p = space + 1;
  }
  return count;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ",";
    out += n;
  }
  return out;
}

bool ElementPathIterator::Next(const iContentElement* stop, const iContentElement* root) {
  if (m_path.empty()) return false;
  iContentElement* last = m_path.back();
  if (iContentNode* node = last->AsNode()) {
    iContentElement* first = node->FirstChild();
    if (first != nullptr && first != stop) {
      m_path.push_back(first);
      return true;
    }
  }
  // Looks for the deepest entry with a next sibling. With path [root, A, B], B last and A followed
  // by C, the path becomes [root, C].
  for (size_t i = m_path.size(); i-- > 0;) {
    iContentElement* e = m_path[i];
    if (e == root) return false;
    // Never climb past the root.
    if (i > 0 && m_path[i - 1] == root && e->Next() == nullptr) return false;
    if (iContentElement* next = e->Next()) {
      if (next == stop) return false;
      m_path[i] = next;
      m_path.resize(i + 1);
      return true;
    }
  }
  return false;
}

bool ElementPathIterator::StepOnto(const iContentElement* element) {
  if (element == nullptr) return false;
  for (size_t i = m_path.size(); i-- > 0;) {
    iContentElement* next = m_path[i]->Next();
    if (next != element) continue;
    // Overwriting the entry before the cut makes `element` the new last entry; deeper entries
    // belonged to the sibling just left.
    m_path[i] = next;
    m_path.resize(i + 1);
    return true;
  }
  return false;
}

}  // namespace Layout
}  // namespace zel
