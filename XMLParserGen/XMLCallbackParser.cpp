/*
 * Pulls bytes from a filter into Expat and turns its C callbacks into virtual calls on the parser
 * object. An exception must not unwind through Expat's C frames, so the handlers that call a
 * virtual method catch it, keep it in m_pending and stop the parser; ParseImpl rethrows it once
 * XML_ParseBuffer has returned. A completed document frees the Expat parser and drops the input,
 * after which ParseImpl just returns true until Reset supplies a new input.
 */
#include "XMLParserGen/XMLCallbackParser.h"

#include <expat.h>

#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace XML {

namespace {

// Splits an Expat name at its separator into (namespace URI, local name).
void SplitName(const char* name, StringRef& ns, StringRef& local) {
  // The results are views into name. For example, "urn:a", the byte 0xFE and "b" give the
  // namespace "urn:a" and the local name "b".
  const char* sep = std::strchr(name, XMLCallbackParser::kNamespaceSeparator);
  if (sep) {
    ns = StringRef(name, sep);
    local = StringRef(sep + 1);
  } else {
    ns = StringRef();
    local = StringRef(name);
  }
}

}  // namespace

XMLCallbackParserBase::~XMLCallbackParserBase() = default;
void XMLCallbackParserBase::StartNamespace(StringRef, StringRef) {}

XMLCallbackParser::XMLCallbackParser(Filters::Filter::Ptr input) : m_input(std::move(input)) {
  CreateParser();
}

XMLCallbackParser::~XMLCallbackParser() {
  if (m_parser) XML_ParserFree(m_parser);
}

void XMLCallbackParser::CreateParser() {
  m_parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
  ZEL_VERIFY(m_parser, "XML parser create");
  InstallHandlers();
}

// Runs after XML_ParserReset as well as after creation, because a reset clears the user data and
// the handlers. The per-document state starts over here too.
void XMLCallbackParser::InstallHandlers() {
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, &XMLCallbackParser::OnStart, &XMLCallbackParser::OnEnd);
  XML_SetCharacterDataHandler(m_parser, &XMLCallbackParser::OnText);
  XML_SetStartNamespaceDeclHandler(m_parser, &XMLCallbackParser::OnNamespace);
  XML_SetStartDoctypeDeclHandler(m_parser, &XMLCallbackParser::OnDoctype);
  m_doctype = false;
  m_depth = 0;
  m_pending = nullptr;
}

void XMLCallbackParser::Reset(Filters::Filter::Ptr input) {
  if (!m_parser) {
    CreateParser();
  } else {
    XML_ParserReset(m_parser, nullptr);
    InstallHandlers();
  }
  m_input = std::move(input);
}

bool XMLCallbackParser::Parse(Filters::Filter::Ptr input) {
  Reset(std::move(input));
  return ParseImpl(-1);
}

void XMLCallbackParser::Abort(std::exception_ptr error) {
  // The first exception wins. XML_FALSE makes the stop final, so XML_ParseBuffer then returns an
  // error status.
  if (!m_pending) m_pending = error;
  XML_StopParser(m_parser, XML_FALSE);
}

void XMLCallbackParser::OnStart(void* user, const char* name, const char** attributes) {
  XMLCallbackParser& p = *static_cast<XMLCallbackParser*>(user);
  // Expat can still deliver some events after XML_StopParser, so each handler that calls a virtual
  // method first checks for a stored exception.
  if (p.m_pending) return;
  try {
    // Checked before counting: the 256th open element passes and the 257th throws.
    ZEL_VERIFY(p.m_depth < kMaxDepth, "XML nesting deeper than %d elements", int(kMaxDepth));
    ++p.m_depth;
    StringRef ns, local;
    SplitName(name, ns, local);
    p.m_attributes.Clear();
    // Expat passes names and values in turn, ended by a null name.
    for (const char** a = attributes; a[0]; a += 2) {
      AttributeRecord& r = p.m_attributes.EmplaceBack();
      SplitName(a[0], r.ns, r.local);
      r.value = StringRef(a[1]);
    }
    p.StartElement(ns, local, AttributeList{p.m_attributes.Data(), p.m_attributes.Size()});
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

void XMLCallbackParser::OnEnd(void* user, const char* name) {
  XMLCallbackParser& p = *static_cast<XMLCallbackParser*>(user);
  if (p.m_pending) return;
  try {
    --p.m_depth;
    p.EndElement(StringRef(name));
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

void XMLCallbackParser::OnText(void* user, const char* text, int length) {
  XMLCallbackParser& p = *static_cast<XMLCallbackParser*>(user);
  if (p.m_pending) return;
  try {
    p.CharacterData(StringRef(text, static_cast<UInt32>(length)));
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

void XMLCallbackParser::OnNamespace(void* user, const char* prefix, const char* uri) {
  XMLCallbackParser& p = *static_cast<XMLCallbackParser*>(user);
  if (p.m_pending) return;
  try {
    // Expat gives a null prefix for a default namespace and a null URI for xmlns="", which
    // undeclares it; both become empty views.
    p.StartNamespace(uri ? StringRef(uri) : StringRef(), prefix ? StringRef(prefix) : StringRef());
  } catch (...) {
    p.Abort(std::current_exception());
  }
}

void XMLCallbackParser::OnDoctype(void* user, const char*, const char*, const char*, int) {
  XMLCallbackParser& p = *static_cast<XMLCallbackParser*>(user);
  p.m_doctype = true;
  XML_StopParser(p.m_parser, XML_FALSE);
}

bool XMLCallbackParser::ParseImpl(Int32 limit) {
  if (!m_input) return true;
  Filters::FilterReader reader(*m_input);
  Int64 total = 0;
  for (;;) {
    // With a limit of 10000 and full reads, the call stops at 16384 bytes. The Expat parser and
    // the input are kept, so a later call goes on with the same document.
    if (limit != -1 && total >= limit) {
      reader.Commit();
      return false;
    }
    void* buffer = XML_GetBuffer(m_parser, static_cast<int>(kChunkBytes));
    ZEL_VERIFY(buffer, "could not allocate buffer to hold XML data");
    const std::size_t count = reader.Read(buffer, kChunkBytes);
    total += static_cast<Int64>(count);
    // The empty read is still passed on as the final chunk, which lets Expat report a document
    // that ends too early.
    const bool final = count == 0;
    const XML_Status status = XML_ParseBuffer(m_parser, static_cast<int>(count), final);
    // Tested before the status, since a stop by Abort also shows up as an Expat error and would
    // hide the real exception.
    if (m_pending) {
      std::exception_ptr e = m_pending;
      m_pending = nullptr;
      std::rethrow_exception(e);
    }
    if ((status == XML_STATUS_OK && final) || status == XML_STATUS_SUSPENDED) {
      XML_ParserFree(m_parser);
      m_parser = nullptr;
      // The reader lives until the function returns, so it must let go of the filter before
      // m_input does.
      reader.AttachFilter(nullptr);
      m_input.reset();
      return true;
    }
    if (status == XML_STATUS_OK) continue;
    // OnDoctype only sets the flag and stops Expat; testing it before the general error gives the
    // refusal its own message.
    if (m_doctype) ZEL_THROW("DOCTYPE is not allowed");
    ZEL_VERIFY(status != XML_STATUS_ERROR, "XML parse error: %s",
               XML_ErrorString(XML_GetErrorCode(m_parser)));
  }
}

}  // namespace XML
}  // namespace zel
