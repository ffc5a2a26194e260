/*
 * Wraps one namespace-aware Expat parser and turns its callbacks both into virtual handler calls
 * and into stops for Advance. Expat reaches the object through the user data pointer; the static
 * callbacks keep the depth count and suspend the parser when an event meets the target depth.
 * Advance then resumes a suspended parser or feeds it the next chunk. An exception raised inside a
 * callback is stored and rethrown after Expat has returned, so it does not unwind through C code.
 */
#include "Expat/XMLParser.h"

#include <expat.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace XML {

XMLParser::XMLParser(Filters::FilterReader& reader, bool report_text)
    : mp_reader(&reader), m_report_text(report_text) {
  const XML_Char separator[] = "@";
  m_parser = XML_ParserCreateNS(nullptr, separator[0]);
  ZEL_VERIFY(m_parser, "XML parser create");
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, &XMLParser::OnStart, &XMLParser::OnEnd);
  XML_SetCharacterDataHandler(m_parser, &XMLParser::OnText);
}

XMLParser::~XMLParser() {
  if (m_parser) XML_ParserFree(m_parser);
}

bool XMLParser::InEmptyElementTag() const { return m_empty_tag; }

void XMLParser::StartElement(const char*, const char**) {}
void XMLParser::EndElement(const char*) {}
void XMLParser::CharacterData(const char*, UInt32) {}

void XMLParser::Abort(std::exception_ptr error) {
  // The first error is kept, as a later one would hide the cause. A stored error also turns the
  // callbacks off, because Expat may still deliver an event after it was told to stop.
  if (!m_pending) m_pending = error;
  XML_StopParser(m_parser, XML_FALSE);
}

void XMLParser::RethrowPending() {
  if (m_pending) {
    std::exception_ptr e = m_pending;
    m_pending = nullptr;
    std::rethrow_exception(e);
  }
}

void XMLParser::OnStart(void* user, const char* name, const char** attributes) {
  XMLParser& p = *static_cast<XMLParser*>(user);
  if (p.m_pending) return;
  try {
    ZEL_VERIFY(p.m_depth < kMaxDepth, "XML nesting deeper than %d elements", int(kMaxDepth));
    // Compared before the depth goes up: the root starts at depth 0, so target 0 stops at the root
    // and target 1 at its children. The stop takes effect after this callback, so StartElement
    // still runs for the element.
    if (p.m_depth == p.m_target_depth) {
      p.m_element_name = name;
      p.mp_attributes = attributes;
      p.m_stop_depth = p.m_depth;
      XML_StopParser(p.m_parser, XML_TRUE);
    }
    ++p.m_depth;
    p.m_after_start = true;
    p.StartElement(name, attributes);
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

void XMLParser::OnEnd(void* user, const char* name) {
  XMLParser& p = *static_cast<XMLParser*>(user);
  if (p.m_pending) return;
  try {
    // Expat reports the end of an empty-element tag on the token of its
    // start, so that end covers no bytes of its own. Text expanded from an
    // entity covers none either, hence the end must follow the start.
    p.m_empty_tag = p.m_after_start && XML_GetCurrentByteCount(p.m_parser) == 0;
    p.m_after_start = false;
    --p.m_depth;
    // With target depth 1, the end of the root brings the depth from 1 to 0 and ends the walk of
    // its children.
    if (p.m_depth < p.m_target_depth) {
      if (p.m_report_text) p.m_text.clear();
      p.m_done = true;
      XML_StopParser(p.m_parser, XML_TRUE);
    }
    p.EndElement(name);
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

void XMLParser::OnText(void* user, const char* text, int length) {
  XMLParser& p = *static_cast<XMLParser*>(user);
  if (p.m_pending) return;
  try {
    p.m_after_start = false;
    if (p.m_report_text && p.m_depth == p.m_target_depth) {
      p.m_text.assign(text, static_cast<size_t>(length));
      XML_StopParser(p.m_parser, XML_TRUE);
    }
    p.CharacterData(text, static_cast<UInt32>(length));
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

bool XMLParser::Advance() {
  m_done = false;
  XML_ParsingStatus status;
  XML_GetParsingStatus(m_parser, &status);
  // A suspended parser may still hold unread bytes of its chunk, so these come before new input.
  if (status.parsing == XML_SUSPENDED) {
    const XML_Status resumed = XML_ResumeParser(m_parser);
    RethrowPending();
    if (resumed == XML_STATUS_SUSPENDED) return !m_done;
    if (resumed == XML_STATUS_ERROR) ZEL_THROW("XML Parsing error");
    XML_GetParsingStatus(m_parser, &status);
    if (status.parsing == XML_FINISHED) {
      m_done = true;
      return false;
    }
  } else if (status.parsing == XML_FINISHED) {
    // The final chunk has been parsed: nothing is left to report.
    m_done = true;
    return false;
  }
  for (;;) {
    void* buffer = XML_GetBuffer(m_parser, kChunkBytes);
    ZEL_VERIFY(buffer, "could not allocate buffer to hold XML data");
    const std::size_t count = mp_reader->Read(buffer, kChunkBytes);
    // A read of 0 bytes is passed on as the final chunk; a document cut short then fails instead
    // of ending quietly.
    const XML_Status parsed = XML_ParseBuffer(m_parser, static_cast<int>(count), count == 0);
    RethrowPending();
    if (parsed == XML_STATUS_OK) {
      if (count == 0) {
        m_done = true;
        return false;
      }
      continue;
    }
    if (parsed == XML_STATUS_SUSPENDED) return !m_done;
    ZEL_THROW("XML Parsing error");
  }
}

void XMLParser::ParseToEnd() {
  // A false Advance means the level has ended, so the target moves one level out; at -1 the whole
  // input has been read.
  while (m_target_depth >= 0) {
    while (Advance()) {
    }
    --m_target_depth;
  }
}

}  // namespace XML
}  // namespace zel
