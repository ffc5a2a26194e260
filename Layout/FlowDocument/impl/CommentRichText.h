// The rich-text form of a comment for the output stage: an XHTML fragment
// ("body", "p", one "span" per run with a CSS-like style) and the plain
// text beside it, sent as one "{{comment}}" signal with the comment's own
// properties in JSON.
#pragma once

#include <memory>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace Filters {
class FilterWriter;
class MemoryFilter;
class XmlWriter;
}  // namespace Filters
namespace Layout {

class iContentHandler;

struct CommentRunStyle {
  UInt32 color = 0xFF000000;  // ARGB
  std::string family;
  double size = 12;
  bool bold = false;
  bool italic = false;
  Int32 underline = 0;
};

// "color:#rrggbb;font-family:'Arial';font-size:12..." The family is quoted
// with the characters that could end the quote or the declaration dropped,
// so a family from data never adds declarations of its own.
std::string CommentSpanStyle(const CommentRunStyle& style);

// Writes through an XML writer (no declaration, no indentation) into a
// memory filter of its own.
class CommentRichTextWriter {
 public:
  static constexpr UInt64 kInitialCapacity = 4096;

  CommentRichTextWriter();
  ~CommentRichTextWriter();
  CommentRichTextWriter(const CommentRichTextWriter&) = delete;
  CommentRichTextWriter& operator=(const CommentRichTextWriter&) = delete;
  // A paragraph after the first is preceded by a line-break span.
  void BeginParagraph();
  void AddRun(const std::string& utf8, const CommentRunStyle& style);
  // Closes the open elements; answers the XHTML.
  const std::string& Finish();
  const std::string& PlainText() const noexcept { return m_plain; }

 private:
  void Span(const std::string* style, const std::string& text);

  std::unique_ptr<Filters::MemoryFilter> m_filter;
  std::unique_ptr<Filters::FilterWriter> m_writer;
  std::unique_ptr<Filters::XmlWriter> m_xml;
  std::string m_xhtml;
  std::string m_plain;
  bool m_first_paragraph = true;
  bool m_finished = false;
};

// Sends "{{comment}}" + the JSON of `properties` with "rich_text" and
// "plain_text" added; a properties value that is not a dictionary sends
// nothing and answers false.
bool ExportCommentSignal(const Common::WorkerVar& properties, CommentRichTextWriter& writer,
                         iContentHandler& output);

}  // namespace Layout
}  // namespace zel
