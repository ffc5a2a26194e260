// Event-driven XML reader over Expat. It reads its input in 4000-byte chunks
// from a FilterReader and serves two styles at once: subclasses receive
// every start tag, end tag and piece of text through three virtual handlers
// (push), while callers step from element to element with Advance and read
// the fields of the element where the reader stopped (pull).
//
// Names are UTF-8; a name in a namespace reads "<namespace URI>@<local>".
// No external entity is ever loaded, entity expansion stays under Expat's
// amplification limits, and nesting deeper than kMaxDepth is refused.
#pragma once

#include <exception>
#include <string>

#include "Common/BasicTypes.h"

struct XML_ParserStruct;

namespace zel {
namespace Filters {
class FilterReader;
}

namespace XML {

class XMLParser {
 public:
  // Elements open at once beyond which the input is refused.
  static constexpr Int32 kMaxDepth = 256;
  // Bytes handed to Expat per read.
  static constexpr int kChunkBytes = 4000;

  // The reader is borrowed and must outlive the parser. With report_text,
  // character data at the target depth stops Advance as well.
  XMLParser(Filters::FilterReader& reader, bool report_text);
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;
  // Not virtual: a parser is always destroyed as its own type.
  ~XMLParser();

  // Runs to the next stop. True at a new element (or text piece) at the
  // target depth; false when the element enclosing the target depth has
  // ended or the input is exhausted (m_done is then set).
  bool Advance();
  // Feeds the rest of the document through the handlers.
  void ParseToEnd();
  // Inside EndElement: whether the element ending was written as one
  // empty-element tag (<a/>) rather than a start and an end tag.
  bool InEmptyElementTag() const;

  virtual void StartElement(const char* name, const char** attributes);
  virtual void EndElement(const char* name);
  virtual void CharacterData(const char* text, UInt32 length);

  // Read by clients; only m_target_depth is written by them.
  Filters::FilterReader* mp_reader;
  bool m_done = false;
  Int32 m_depth = 0;
  Int32 m_stop_depth = 0;
  Int32 m_target_depth = 0;
  std::string m_element_name;
  // name, value, name, value, ..., null: owned by Expat, valid until the
  // next Advance.
  const char** mp_attributes = nullptr;
  const bool m_report_text;
  std::string m_text;

 private:
  static void OnStart(void* user, const char* name, const char** attributes);
  static void OnEnd(void* user, const char* name);
  static void OnText(void* user, const char* text, int length);
  // Stops Expat for good and keeps the exception to rethrow after it returns.
  void Abort(std::exception_ptr error);
  void RethrowPending();

  XML_ParserStruct* m_parser = nullptr;
  std::exception_ptr m_pending;
  // The last event was an element start; the element ending now was one
  // empty-element tag.
  bool m_after_start = false;
  bool m_empty_tag = false;
};

}  // namespace XML
}  // namespace zel
