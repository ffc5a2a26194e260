// Expat driver of the XML element framework. It owns its input filter,
// feeds the whole document to Expat in 8192-byte chunks and hands each
// event to four virtual handlers with names already split into namespace
// URI and local name. All views passed to the handlers point into Expat's
// buffers and are valid only during the call.
//
// Documents with a document type declaration are refused, so no entity is
// ever declared or expanded; nesting deeper than kMaxDepth is refused too.
#pragma once

#include <exception>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Filters/Filter.h"

struct XML_ParserStruct;

namespace zel {
namespace XML {

// One attribute of a start tag; ns is empty for an attribute in no namespace.
struct AttributeRecord {
  StringRef ns;
  StringRef local;
  StringRef value;
};

// A view of the attributes of one start tag.
struct AttributeList {
  const AttributeRecord* data = nullptr;
  UInt32 count = 0;

  const AttributeRecord* begin() const noexcept { return data; }
  const AttributeRecord* end() const noexcept { return data + count; }
};

class XMLCallbackParserBase {
 public:
  virtual ~XMLCallbackParserBase();
  virtual void StartElement(StringRef ns, StringRef local, AttributeList attributes) = 0;
  // The qualified name: the URI, the byte 0xFE and the local name, or the
  // local name alone for an element in no namespace.
  virtual void EndElement(StringRef qualified_name) = 0;
  virtual void CharacterData(StringRef text) = 0;
  // A namespace declaration; the prefix is empty for a default namespace.
  virtual void StartNamespace(StringRef uri, StringRef prefix);
};

class XMLCallbackParser : public XMLCallbackParserBase {
 public:
  // Separates the namespace URI from the local name; never occurs in UTF-8.
  static constexpr char kNamespaceSeparator = '\xFE';
  static constexpr UInt32 kChunkBytes = 8192;
  static constexpr Int32 kMaxDepth = 256;

  // Takes ownership of the input, which may be null.
  explicit XMLCallbackParser(Filters::Filter::Ptr input);
  XMLCallbackParser(const XMLCallbackParser&) = delete;
  XMLCallbackParser& operator=(const XMLCallbackParser&) = delete;
  ~XMLCallbackParser() override;

  // Makes the parser ready for a new document read from input.
  void Reset(Filters::Filter::Ptr input);
  // Parses until the document is complete (true; also without input) or,
  // with a limit other than -1, until at least limit bytes were read in this
  // call and more remain (false). Chunks are whole, so a call may read up
  // to one chunk past the limit.
  bool ParseImpl(Int32 limit);
  // Reset, then ParseImpl without a limit.
  bool Parse(Filters::Filter::Ptr input);

 private:
  static void OnStart(void* user, const char* name, const char** attributes);
  static void OnEnd(void* user, const char* name);
  static void OnText(void* user, const char* text, int length);
  static void OnNamespace(void* user, const char* prefix, const char* uri);
  static void OnDoctype(void* user, const char* name, const char* sysid, const char* pubid,
                        int has_internal_subset);
  void CreateParser();
  void InstallHandlers();
  void Abort(std::exception_ptr error);

  XML_ParserStruct* m_parser = nullptr;
  Filters::Filter::Ptr m_input;
  bool m_doctype = false;
  Int32 m_depth = 0;
  std::exception_ptr m_pending;
  FlexVector<AttributeRecord, 16> m_attributes;
};

}  // namespace XML
}  // namespace zel
