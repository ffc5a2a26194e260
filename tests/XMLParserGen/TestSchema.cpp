/*
 * Supplies the tables from which the framework learns the test elements: lookups, names,
 * namespaces, content models and factories, joined in one SchemaRecord. The tables are indexed by
 * the element, type and namespace numbers of the header, so an entry's position matters as much as
 * its content. Attribute tables tie a name to a value type and to the field that holds it. Dump
 * turns a tree into text for comparisons.
 */
#include "TestSchema.h"

namespace zel {
namespace XML {
namespace test_schema {

namespace {

const char* const kTokens[] = {"", "red", "green", "blue"};

// The match is exact, so "Green" finds nothing. The result 0 means no token, which is why the
// search skips entry 0.
UInt16 LookupColour(StringRef text) {
  for (UInt16 i = 1; i < 4; ++i)
    if (text == StringRef(kTokens[i])) return i;
  return 0;
}

UInt8 LookupNamespace(StringRef uri) {
  if (uri == StringRef("urn:test")) return kTestNs;
  if (uri == StringRef(kMarkupCompatibilityUri)) return kNamespaceMarkupCompatibility;
  if (uri == StringRef(kXmlNamespaceUri)) return kXmlNs;
  return 0;
}

const char* const kNames[] = {"", "", "doc", "item", "note", "para", "box"};

// Element numbers start at 2. Starting there also keeps an empty name from matching the two empty
// entries at the front of kNames.
UInt16 LookupElement(StringRef local) {
  for (UInt16 i = 2; i < kElementCount; ++i)
    if (local == StringRef(kNames[i])) return i;
  return 0;
}

// Position is the namespace number: mc is 2, kTestNs is 3 and kXmlNs is 4. Namespaces met while
// reading are numbered after these, from 5 on.
const NamespaceRecord kNamespaces[] = {
    {StringRef(), StringRef(), 0},
    {StringRef(), StringRef(), 0},
    {StringRef("mc"), StringRef(kMarkupCompatibilityUri), 0},
    {StringRef("t"), StringRef("urn:test"), 0},
    {StringRef("xml"), StringRef(kXmlNamespaceUri), 0},
};

const ContentModelEntry kDocumentEntries[] = {{kDoc, kDocType, kTestNs, 0}};
const ContentModelEntry kDocEntries[] = {{kItem, kItemType, kTestNs, 0},
                                         {kNote, kNoteType, kTestNs, 0},
                                         {kPara, kParaType, kTestNs, 0}};
// The box reaches its children through a group, shifted by one position.
const ContentModelEntry kBoxGroupEntries[] = {{kNote, kNoteType, kTestNs, 1}, {kItem, kItemType, kTestNs, 2}};
const ContentModel kBoxGroup{kBoxGroupEntries, 2, nullptr, 0};
// The shift is added to the group's positions, so note stands at 2 and item at 3 within the box.
const GroupReference kBoxGroups[] = {{&kBoxGroup, 1}};
const ContentModelEntry kDocBoxEntry[] = {{kBox, kBoxType, kTestNs, 0}};
const ContentModel kDocBoxGroup{kDocBoxEntry, 1, nullptr, 0};
const GroupReference kDocGroups[] = {{&kDocBoxGroup, 0}};

const ContentModel kEmpty{};
const ContentModel kDocumentModel{kDocumentEntries, 1, nullptr, 0};
const ContentModel kDocModel{kDocEntries, 3, kDocGroups, 1};
const ContentModel kBoxModel{nullptr, 0, kBoxGroups, 1};
// Indexed by type number: 4 is Document, 5 is Doc and 9 is Box. Item, Note and Para list no child
// elements and share the empty model.
const ContentModel* const kModels[] = {&kEmpty,        &kEmpty,    &kEmpty, &kEmpty, &kDocumentModel,
                                       &kDocModel,     &kEmpty,    &kEmpty, &kEmpty, &kBoxModel};

const ElementFactory kFactories[] = {nullptr,
                                     nullptr,
                                     &MakeBranch<InnerText>,
                                     nullptr,
                                     &MakeBranch<Document>,
                                     &MakeBranch<Doc>,
                                     &MakeBranch<Item>,
                                     &MakeBranch<Note>,
                                     &MakeBranch<Para>,
                                     &MakeBranch<Box>};

// The counts are the lengths of the tables beside them, so a table that grows needs its count
// raised as well.
const SchemaRecord kSchema{&LookupNamespace, &LookupElement, kNames,      kElementCount, kNamespaces, 5,
                           kFactories,       kTypeCount,     kModels,     kTypeCount};

}  // namespace

const TypeDescriptor& ColourType() {
  static const TypeDescriptor t{kKindEnumeration, nullptr, 0, &LookupColour, kTokens, 4};
  return t;
}

const TypeDescriptor& ColourOrTextType() {
  // Order decides here: the string type takes any text, so placed first it would win every time
  // and no token would be chosen.
  static const UnionMember members[] = {{&ColourType(), offsetof(UnionTokenString, token)},
                                        {&StringType(), offsetof(UnionTokenString, text)}};
  static const TypeDescriptor t{kKindUnion, members, 2};
  return t;
}

AttributeTable Doc::GetAttributeTable() const {
  // Attributes are written in the order of this table. The last column is 1 for names that must
  // carry a prefix, as in t:qual or mc:Requires, and 0 for those written bare.
  static const AttributeDescriptor table[] = {
      {StringRef("id"), &PlainType(kKindInt), ZEL_XML_PLACE(Doc, id), kTestNs, 0},
      {StringRef("flag"), &PlainType(kKindBoolean), ZEL_XML_PLACE(Doc, flag), kTestNs, 0},
      {StringRef("name"), &StringType(), ZEL_XML_PLACE(Doc, name), kTestNs, 0},
      {StringRef("qual"), &StringType(), ZEL_XML_PLACE(Doc, qual), kTestNs, 1},
      {StringRef("Requires"), &StringType(), ZEL_XML_PLACE(Doc, requires_), kNamespaceMarkupCompatibility, 1},
  };
  return AttributeTable{table, 5};
}

AttributeTable Item::GetAttributeTable() const {
  static const AttributeDescriptor table[] = {
      {StringRef("v"), &PlainType(kKindHex16), ZEL_XML_PLACE(Item, v), kTestNs, 0},
      {StringRef("data"), &PlainType(kKindHexBinary), ZEL_XML_PLACE(Item, data), kTestNs, 0},
      {StringRef("b64"), &PlainType(kKindBase64Binary), ZEL_XML_PLACE(Item, b64), kTestNs, 0},
      {StringRef("kind"), &ColourOrTextType(), ZEL_XML_PLACE(Item, kind), kTestNs, 0},
  };
  return AttributeTable{table, 4};
}

AttributeTable Note::GetAttributeTable() const {
  static const AttributeDescriptor table[] = {
      {StringRef("space"), &StringType(), ZEL_XML_PLACE(Note, space), kXmlNs, 1},
  };
  return AttributeTable{table, 1};
}

const SchemaRecord& Schema() { return kSchema; }

std::string Dump(const ParserBranchBase& e) {
  Filters::MemoryFilter out(64, false);
  Filters::FilterWriter w(out);
  e.WriteAttributes(w);
  if (e.HasTextValue()) {
    const TextDescriptor* t = e.GetTextDescriptor();
    w.WriteString(" text=");
    WriteValue(e.HolderAt(t->place), *t->type, w, false);
  }
  w.Flush();
  // A note holding x gives "(7 note ns3 text=x)"; children follow inside the parentheses, so
  // nesting shows in the result.
  std::string s = "(" + std::to_string(e.GetTypeID()) + " " + e.GetElementName().ToStdString() + " ns" +
                  std::to_string(e.GetNamespaceID()) +
                  std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
  for (Int32 i = 0; i < e.GetChildCount(); ++i) s += Dump(*e.GetChild(i));
  return s + ")";
}

}  // namespace test_schema
}  // namespace XML
}  // namespace zel
