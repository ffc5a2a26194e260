#include "PDF/Struct/FlowStructElement.h"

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

  if ((node.tag == "TD" || node.tag == "TH") && (node.row_span > 0 || node.col_span > 0)) {
    SDF::Obj* attrs = SDF::PutDict(elem, SDF::Name("A"));
    SDF::PutName(attrs, SDF::Name("O"), "Table", 5);
    if (node.col_span > 0) SDF::PutNumber(attrs, SDF::Name("ColSpan"), node.col_span);
    if (node.row_span > 0) SDF::PutNumber(attrs, SDF::Name("RowSpan"), node.row_span);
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
