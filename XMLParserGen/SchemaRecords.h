// The static records through which a schema describes its element classes
// to the XML element framework: attribute tables, text descriptors, content
// models, namespace records and the schema record that binds them together.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StartupTables.h"
#include "Common/StringRef.h"
#include "XMLParserGen/TypeDescriptor.h"

namespace zel {
namespace XML {

class ParserBranchBase;
class ParserRootBase;

// Type identifiers the framework itself uses.
constexpr UInt16 kTypeAny = 1;
constexpr UInt16 kTypeInnerText = 2;
constexpr UInt16 kTypeUnknown = 3;
constexpr UInt16 kTypeDocument = 4;
// Namespace identifiers every schema shares.
constexpr UInt8 kNamespaceNone = 0;
constexpr UInt8 kNamespaceForeign = 1;
constexpr UInt8 kNamespaceMarkupCompatibility = 2;

extern const char kXmlNamespaceUri[];
inline constexpr const char* kMarkupCompatibilityUri = Common::kXmlNamespaces[kNamespaceMarkupCompatibility].uri;
extern const char kWordprocessingMLUri[];

struct AttributeDescriptor {
  StringRef local;
  const TypeDescriptor* type;
  // Offset of the holder from the start of the element object.
  UInt32 place;
  UInt8 ns;
  // Written (and matched) with its namespace prefix.
  UInt8 qualified;
};

struct AttributeTable {
  const AttributeDescriptor* entries = nullptr;
  UInt32 count = 0;

  const AttributeDescriptor* begin() const noexcept { return entries; }
  const AttributeDescriptor* end() const noexcept { return entries + count; }
};

struct TextDescriptor {
  const TypeDescriptor* type;
  UInt32 place;
};

struct ContentModelEntry {
  UInt16 element;
  UInt16 type;
  UInt8 ns;
  // The child's place in the parent's content order.
  UInt8 position;
};

struct ContentModel;

struct GroupReference {
  const ContentModel* model;
  UInt8 position_offset;
};

struct ContentModel {
  const ContentModelEntry* entries = nullptr;
  UInt32 count = 0;
  const GroupReference* groups = nullptr;
  UInt32 group_count = 0;
};

struct NamespaceRecord {
  StringRef prefix;
  StringRef uri;
  // Set for namespaces the schema does not know (listed as ignorable).
  UInt8 ignorable;
};

using ElementFactory = ParserBranchBase* (*)(ParserRootBase& root, UInt16 type, StringRef local,
                                              StringRef ns);

struct SchemaRecord {
  UInt8 (*namespace_lookup)(StringRef uri);
  UInt16 (*element_lookup)(StringRef local);
  const char* const* element_names;
  UInt32 element_name_count;
  const NamespaceRecord* namespaces;
  UInt8 namespace_count;
  const ElementFactory* factories;
  UInt32 factory_count;
  const ContentModel* const* models;
  UInt32 model_count;
};

// Empty base of the identifier classes that supply a schema record.
class ParserID {};

// Finds the first entry of the model (then of its groups, depth first)
// matching the element, the namespace (0: any) and the type (kTypeAny:
// any). The position includes the offsets of the groups passed through.
const ContentModelEntry* SearchContentModel(const ContentModel* model, UInt16 element, UInt8 ns,
                                            UInt16 type, UInt32* position = nullptr);

}  // namespace XML
}  // namespace zel
