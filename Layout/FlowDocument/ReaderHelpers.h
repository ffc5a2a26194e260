// Small helpers of the input readers: Markdown syntax extensions and node
// texts, forwarding HTML events with pending text, attribute look-up, token
// counts, joined names and a document-order walk of an element path.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Common/StringRef.h"
#include "Layout/FlowDocument/FlowContract.h"

struct cmark_syntax_extension;
struct cmark_node;
struct cmark_parser;

namespace zel {
namespace Layout {

// The Markdown library's syntax extension of that name, or null (null or
// empty names register nothing). The first call registers the library's
// core extensions, once.
cmark_syntax_extension* FindMarkdownExtension(const char* name);
// How many times the core extensions were registered (0 or 1).
UInt32 MarkdownExtensionRegistrations() noexcept;

// A parser, its parsed document and a rendered output, freed together.
class MarkdownParserHolder {
 public:
  MarkdownParserHolder() noexcept = default;
  MarkdownParserHolder(const MarkdownParserHolder&) = delete;
  MarkdownParserHolder& operator=(const MarkdownParserHolder&) = delete;
  ~MarkdownParserHolder();

  cmark_parser* m_parser = nullptr;
  cmark_node* m_document = nullptr;
  char* m_output = nullptr;  // from the library's allocator (malloc)
};

// The literal text of a Markdown node; empty when it has none. Text and
// inline HTML are read where they lie; other nodes through the library's
// getter, which may cut a terminated copy from the parser's memory.
StringRef MarkdownNodeText(cmark_node* node);

// Keeps one pending text for an HTML event handler and hands it over before
// the next element starts. The handler answers Text(StringRef),
// StartElement(...), EndElement(...) and EmptyElement(...). The pending view
// is the forwarder's own, or one its owner keeps (a tokenizer whose text
// step hands it out as well).
template <class Handler>
class PendingTextForwarder {
 public:
  explicit PendingTextForwarder(Handler& handler) noexcept : m_handler(handler), m_pending(&m_own) {}
  PendingTextForwarder(Handler& handler, StringRef& pending) noexcept : m_handler(handler), m_pending(&pending) {}
  PendingTextForwarder(const PendingTextForwarder&) = delete;
  PendingTextForwarder& operator=(const PendingTextForwarder&) = delete;

  void SetPending(const StringRef& text) noexcept { *m_pending = text; }
  const StringRef& Pending() const noexcept { return *m_pending; }
  bool InsideElement() const noexcept { return m_inside; }

  template <class... Args>
  void StartElement(Args&&... args) {
    Flush();
    m_handler.StartElement(std::forward<Args>(args)...);
    m_inside = true;
  }
  template <class... Args>
  void EndElement(Args&&... args) {
    m_handler.EndElement(std::forward<Args>(args)...);
    m_inside = false;
    *m_pending = StringRef();
  }
  template <class... Args>
  void EmptyElement(Args&&... args) {
    Flush();
    m_handler.EmptyElement(std::forward<Args>(args)...);
    m_inside = false;
  }

 private:
  void Flush() {
    if (m_pending->size() == 0) return;
    const StringRef text = *m_pending;
    *m_pending = StringRef();
    m_handler.Text(text);
  }

  Handler& m_handler;
  StringRef m_own;
  StringRef* m_pending;
  bool m_inside = false;
};

// The first attribute whose name (`name_of(attribute)`, a StringRef) equals
// `name` by `equal(name_of(attribute), name)`, or null. Without `equal` the
// names are compared bytewise.
template <class List, class NameOf, class Equal>
auto FindAttribute(List& attributes, const StringRef& name, NameOf&& name_of, Equal&& equal)
    -> decltype(&*std::begin(attributes)) {
  for (auto& a : attributes)
    if (equal(StringRef(name_of(a)), name)) return &a;
  return nullptr;
}
template <class List, class NameOf>
auto FindAttribute(List& attributes, const StringRef& name, NameOf&& name_of) -> decltype(&*std::begin(attributes)) {
  return FindAttribute(attributes, name, name_of, [](const StringRef& a, const StringRef& b) { return a == b; });
}
// An XML reader's attribute array (name, value, name, value, ..., null):
// the first pair whose name is `name`, or null.
const char* const* FindAttribute(const char* const* attributes, const StringRef& name);

// The tokens of `text` between single spaces that equal `word`.
UInt32 CountMatchingTokens(const StringRef& text, const StringRef& word);

// The names joined by ",".
std::string JoinNames(const std::vector<std::string>& names);
// The names of a provider's named entries for `argument`, joined by ",";
// the provider answers NamedEntries(argument) with names.
template <class Provider, class Argument>
std::string JoinNames(Provider& provider, const Argument& argument) {
  std::vector<std::string> names;
  for (const auto& n : provider.NamedEntries(argument)) names.emplace_back(StringRef(n).ToStdString());
  return JoinNames(names);
}

// A path of elements from the walk's start down to its current element.
class ElementPathIterator {
 public:
  explicit ElementPathIterator(iContentElement* start) {
    if (start != nullptr) m_path.push_back(start);
  }
  // The walk from a path already taken (outer to inner).
  explicit ElementPathIterator(std::vector<iContentElement*> path) noexcept : m_path(std::move(path)) {}
  // Moves on in document order inside `root`: into the first child of a
  // node (unless it is `stop`), else to the next sibling of the deepest
  // element that has one. False at the end, at `stop`, or at the root.
  bool Next(const iContentElement* stop, const iContentElement* root);
  // Steps onto `element` when it is the next sibling of an element of the
  // path (the deepest such): that entry becomes it and the path ends
  // there. False, with the path unchanged, when it is none of them.
  bool StepOnto(const iContentElement* element);
  iContentElement* Current() const { return m_path.empty() ? nullptr : m_path.back(); }
  const std::vector<iContentElement*>& Path() const noexcept { return m_path; }

 private:
  std::vector<iContentElement*> m_path;
};

}  // namespace Layout
}  // namespace zel
