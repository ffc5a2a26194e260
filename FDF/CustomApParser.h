// Rebuilds a PDF object tree from its XML form (a custom appearance carried
// Base64-encoded in XFDF): DICT, ARRAY, STREAM with its DATA, NAME, INT,
// FIXED, BOOL, STRING and NULL elements, keys in "KEY", values in "VAL".
// Streams are created in the given document; Process returns the root.
// Bad numbers, unknown elements and a DATA outside a dictionary raise the
// library's exception naming the element or attribute.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Expat/XMLParser.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace FDF {

class CustomApParser : public XML::XMLParser {
 public:
  CustomApParser(Filters::FilterReader& reader, SDF::SDFDoc& doc);
  ~CustomApParser();

  // The root object; the caller owns it (a stream root is indirect, owned
  // by the document).
  SDF::ObjPtr Process();

  void StartElement(const char* name, const char** attributes) override;
  void EndElement(const char* name) override;
  void CharacterData(const char* text, UInt32 length) override;

 private:
  void CreateStream();

  struct Entry {
    std::string key;
    SDF::Obj* obj;  // owned unless indirect
  };
  std::string m_text;
  SDF::SDFDoc& m_doc;
  std::vector<Entry> m_cur_obj;
  bool m_ascii = false;
  bool m_in_data = false;
  bool m_pending_break = false;
};

// Bytes of element text a custom appearance may hold in all.
inline constexpr size_t kMaxCustomApText = 64u << 20;

}  // namespace FDF
}  // namespace zel
