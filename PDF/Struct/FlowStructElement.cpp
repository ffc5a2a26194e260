#include "PDF/Struct/FlowStructElement.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "Common/UString.h"
#include "PDF/Struct/ContentItemServices.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/StructTree.h"

namespace zel {
namespace PDF {
namespace Struct {

namespace {

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == ':' || c == ';' || c == ',' || c == '{' ||
        c == '}') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// The token as a whole integer of 32 bits, or false.
bool ReadInt(const std::string& token, Int32& value) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(token.c_str(), &end, 10);
  if (errno != 0 || end == token.c_str() || *end != '\0') return false;
  if (v < std::numeric_limits<Int32>::min() || v > std::numeric_limits<Int32>::max()) return false;
  value = static_cast<Int32>(v);
  return true;
}

void PutUtf8Text(SDF::Obj* dict, const char* key, const std::string& text) {
  SDF::PutText(dict, SDF::Name(key), UString::FromUtf8StdString(text));
}

SDF::Obj* NewPropertyDict(SDF::Obj* array, const char* name, const std::string& value) {
  SDF::Obj* d = array->PushBackNew<SDF::Dict>();
  PutUtf8Text(d, "N", name);
  PutUtf8Text(d, "V", value);
  return d;
}

}  // namespace

SDF::Obj* CreateFlowStructElement(FlowStructWriter& writer, const FlowStructNode& node, SDF::Obj* parent) {
  SDF::Obj* elem = writer.doc->CreateIndirectDict();
  SDF::PutName(elem, SDF::Name("S"), node.tag.data(), static_cast<UInt32>(node.tag.size()));
  InsertKid(parent, elem, std::numeric_limits<UInt32>::max());

  if (node.tag == "Figure" || (node.tag == "P" && node.alt_text.size() >= 4)) PutUtf8Text(elem, "Alt", node.alt_text);

  if ((node.tag == "TD" || node.tag == "TH") && !node.attr_text.empty()) {
    SDF::Obj* attrs = SDF::PutDict(elem, SDF::Name("A"));
    SDF::PutName(attrs, SDF::Name("O"), "Table", 5);
    const std::vector<std::string> tokens = Tokens(node.attr_text);
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
      Int32 v = 0;
      if (!ReadInt(tokens[i + 1], v)) continue;
      if (tokens[i] == "rs") SDF::PutNumber(attrs, SDF::Name("RowSpan"), v);
      else if (tokens[i] == "cs") SDF::PutNumber(attrs, SDF::Name("ColSpan"), v);
    }
  } else if (node.tag == "NonStruct") {
    SDF::Obj* attrs = SDF::PutDict(elem, SDF::Name("A"));
    SDF::PutName(attrs, SDF::Name("O"), "UserProperties", 14);
    SDF::Obj* props = SDF::PutArray(attrs, SDF::Name("P"));
    NewPropertyDict(props, "id", node.alt_text);
    NewPropertyDict(props, "alias", node.attr_text);
  } else if (node.tag == "Link") {
    const std::string id = "Link" + node.alt_text;
    for (FlowLinkRecord& link : writer.links) {
      if (link.node != &node) continue;
      link.element = elem;
      SDF::SetIDIfUnused(elem, reinterpret_cast<const Byte*>(id.data()), static_cast<UInt32>(id.size()));
    }
  }
  return elem;
}

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
