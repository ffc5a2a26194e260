#include "XMLParserGen/SchemaRecords.h"

namespace zel {
namespace XML {

const char kXmlNamespaceUri[] = "http://www.w3.org/XML/1998/namespace";
const char kWordprocessingMLUri[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

namespace {

// Model groups nest only as deep as a schema writes them; the bound keeps a
// faulty table with a cycle from recursing without end.
constexpr int kMaxGroupDepth = 16;

const ContentModelEntry* Search(const ContentModel* model, UInt16 element, UInt8 ns, UInt16 type,
                                UInt32 offset, UInt32* position, int depth) {
  if (!model || depth > kMaxGroupDepth) return nullptr;
  for (UInt32 i = 0; i < model->count; ++i) {
    const ContentModelEntry& e = model->entries[i];
    if (e.element == element && (ns == 0 || e.ns == ns) && (type == kTypeAny || e.type == type)) {
      if (position) *position = offset + e.position;
      return &e;
    }
  }
  for (UInt32 g = 0; g < model->group_count; ++g) {
    const GroupReference& ref = model->groups[g];
    if (const ContentModelEntry* e =
            Search(ref.model, element, ns, type, offset + ref.position_offset, position, depth + 1))
      return e;
  }
  return nullptr;
}

}  // namespace

const ContentModelEntry* SearchContentModel(const ContentModel* model, UInt16 element, UInt8 ns,
                                            UInt16 type, UInt32* position) {
  return Search(model, element, ns, type, 0, position, 0);
}

}  // namespace XML
}  // namespace zel
