// The tokenizer of the template readers' HTML subset: it cuts a text into
// start tags, end tags, void tags, text and white space and hands each to
// an HTMLHandler. Syntax errors are reported to the handler's ParseError
// and reading goes on; comments and declarations are skipped. Nothing is
// fetched and nothing is executed: the tokenizer only reads bytes.
#pragma once

#include <string>
#include <deque>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/CharacterReferences.h"
#include "Layout/FlowDocument/ReaderHelpers.h"

namespace zel {
namespace Layout {

// Tag kinds of the subset; every other name is kind 0.
namespace HTMLTag {
enum Kind : Int32 {
  kUnlisted = 0, kP = 1, kA = 2, kBr = 3, kHr = 4, kB = 5, kStrong = 6, kEm = 7, kI = 8, kU = 9,
  kIns = 10, kOl = 11, kUl = 12, kLi = 13, kH1 = 14, kH2 = 15, kH3 = 16, kH4 = 17, kH5 = 18, kH6 = 19,
  kSpan = 20,
};
}  // namespace HTMLTag

struct HTMLAttribute {
  StringRef name;
  StringRef value;    // empty when written without "="
  UInt8 no_value = 0;  // 1 for an attribute written without "="
};

// One tag as the handler sees it; the views live until the handler returns.
struct HTMLTagRecord {
  Int32 kind = HTMLTag::kUnlisted;
  const HTMLAttribute* attributes = nullptr;
  UInt32 count = 0;

  // The value of the first attribute of that name (ASCII case ignored), or
  // null.
  const HTMLAttribute* Find(const StringRef& name) const;
};

class HTMLHandler {
 public:
  virtual ~HTMLHandler() = default;
  virtual void StartElement(const HTMLTagRecord& tag) = 0;
  virtual void EndElement(const HTMLTagRecord& tag) = 0;
  virtual void VoidElement(const HTMLTagRecord& tag) = 0;
  virtual void Text(const StringRef& text) = 0;
  virtual void Space(const StringRef& space) = 0;
  virtual void ParseError(UInt32 position, const StringRef& message) = 0;
};

// The kind of a tag name: lower-cased (simple Unicode case mapping), then
// looked up; an unknown name or one that is not valid UTF-8 is kind 0.
Int32 LookupHTMLTagKind(const StringRef& name);

class HTMLTokenizer final : private iHTMLTextHandler {
 public:
  // Whole HTML texts use (true, true, true); inline HTML of Markdown uses
  // (true, false, false). The text must outlive the tokenizer.
  HTMLTokenizer(HTMLHandler& handler, const StringRef& text, bool at_start, bool split_at_space,
                bool defer_space);

  bool AtEnd() const noexcept { return m_state.input.empty(); }
  // One token; nothing at the end.
  void Step();
  void Run() {
    while (!AtEnd()) Step();
  }

 private:
  void OnText(StringRef text) override { m_handler.Text(text); }
  void OnPendingText(StringRef text) override { m_handler.Space(text); }
  void OnMessage(UInt32 offset, StringRef message) override { m_handler.ParseError(offset, message); }

  void ReadTag();
  void Report(const char* message) { m_handler.ParseError(m_state.Offset(), StringRef(message)); }

  // The element events as the pending-text forwarder sends them: the
  // pending text it hands over is the deferred white space.
  struct ElementEvents {
    HTMLHandler& handler;
    void Text(const StringRef& space) { handler.Space(space); }
    void StartElement(const HTMLTagRecord& tag) { handler.StartElement(tag); }
    void EndElement(const HTMLTagRecord& tag) { handler.EndElement(tag); }
    void EmptyElement(const HTMLTagRecord& tag) { handler.VoidElement(tag); }
  };

  HTMLHandler& m_handler;
  HTMLTokenizerState m_state;
  bool m_defer_space;
  ElementEvents m_events;
  // Deferred white space waits in the state's pending text, which the text
  // step hands out before text and this forwarder before a start or void
  // tag; an end tag drops it.
  PendingTextForwarder<ElementEvents> m_forward;
  // The attributes of the tag being read and their decoded values.
  std::vector<HTMLAttribute> m_attributes;
  std::deque<std::string> m_decoded;
};

}  // namespace Layout
}  // namespace zel
