/*
 * Turns start tags, attributes and text into typed values inside element objects, guided by the
 * tables each class supplies. A start tag goes to the open element, which looks the name up in its
 * content model, has the root create the child and hands the tag on to it. Values sit at byte
 * offsets inside the object, while children sit in level arrays of the root's storage, so an
 * element reaches them through its root.
 */
#include "XMLParserGen/ParserBranchBase.h"

#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRootBase.h"
#include "XMLParserGen/UnknownXML.h"

namespace zel {
namespace XML {

// The document node is level 0 at the bottom of the stack, so the stack depth is the level just
// below the current top. With the document and one element open, depth 2 gives level 2.
ParserBranchBase::ParserBranchBase(ParserRootBase& root)
    : mp_root(&root), m_level(static_cast<Int32>(root.Depth())), m_first_child(0) {
  if (const ParserStorage::LevelArray* a = root.FindLevel(static_cast<UInt32>(m_level)))
    m_first_child = static_cast<Int32>(a->size());
  if (const ParserBranchBase* top = root.Top()) m_preserve_space = top->m_preserve_space;
}

ParserBranchBase::~ParserBranchBase() {
  ParserBranchBase* const* children = GetChildren();
  for (Int32 i = m_child_count; i > 0; --i) children[i - 1]->~ParserBranchBase();
}

AttributeTable ParserBranchBase::GetAttributeTable() const { return AttributeTable(); }
UInt16 ParserBranchBase::GetTypeID() const { return kTypeAny; }
const TextDescriptor* ParserBranchBase::GetTextDescriptor() const { return nullptr; }
bool ParserBranchBase::IsOrdered() const { return false; }

void ParserBranchBase::OnCharacterData(StringRef text) {
  if (const TextDescriptor* t = GetTextDescriptor()) ParseValue(HolderAt(t->place), *t->type, text, mp_root);
}

// Only an empty URI gives id 0, and that also matches entries whose namespace is written without a
// prefix. Any other id must equal the entry's namespace. An attribute that matches no entry is
// dropped.
void ParserBranchBase::SetAttribute(StringRef ns, StringRef local, StringRef value) {
  const UInt8 id = mp_root->StaticNamespaceID(ns);
  for (const AttributeDescriptor& a : GetAttributeTable()) {
    if (a.local != local) continue;
    if (id != 0 ? a.ns == id : (a.ns == 0 || a.qualified == 0)) {
      ParseValue(HolderAt(a.place), *a.type, value, mp_root);
      return;
    }
  }
}

void ParserBranchBase::WriteAttributes(Filters::FilterWriter& w) const {
  for (const AttributeDescriptor& a : GetAttributeTable()) {
    const void* holder = HolderAt(a.place);
    if (!IsValueSet(holder, *a.type)) continue;
    w.WriteUChar(' ');
    if (a.qualified) mp_root->WritePrefix(w, a.ns);
    w.WriteBytes(a.local);
    w.WriteString("=\"");
    WriteValue(holder, *a.type, w, true);
    w.WriteUChar('"');
  }
}

void ParserBranchBase::CopyAttributes(const ParserBranchBase& source) {
  // Offsets from this class's table are applied to both objects below, which holds only when both
  // have the same type.
  if (source.GetTypeID() != GetTypeID()) return;
  const ParserRootBase& from_root = source.GetRoot();
  for (const AttributeDescriptor& a : GetAttributeTable()) {
    const void* from = source.HolderAt(a.place);
    if (!IsValueSet(from, *a.type)) continue;
    CopyValue(HolderAt(a.place), *a.type, from, mp_root);
    if (a.ns != kNamespaceMarkupCompatibility || a.local != StringRef("Requires") ||
        a.type->kind != kKindString)
      continue;
    // Namespaces named by prefix in Requires must exist in this document too.
    StringRef rest = static_cast<const StringHolder*>(from)->View();
    while (!rest.empty()) {
      StringPair token = rest.NextToken(" ");
      rest = token.second;
      if (token.first.empty()) break;
      const UInt32 id = from_root.PrefixNamespaceID(token.first);
      if (id == 0) continue;
      // StartNamespace ignores a URI that the schema or this document already knows, so copying
      // the same value again adds no second record.
      if (const NamespaceRecord* r = from_root.NamespaceRecordOf(id)) mp_root->StartNamespace(r->uri, token.first);
    }
  }
}

StringRef ParserBranchBase::GetElementName() const {
  const SchemaRecord& s = mp_root->GetSchema();
  if (m_element_id < s.element_name_count && s.element_names[m_element_id])
    return StringRef(s.element_names[m_element_id]);
  return StringRef();
}

ParserBranchBase* ParserBranchBase::AppendChild(UInt16 element, UInt16 type) {
  const SchemaRecord& s = mp_root->GetSchema();
  const UInt16 my_type = GetTypeID();
  const ContentModel* model = my_type < s.model_count ? s.models[my_type] : nullptr;
  const ContentModelEntry* entry = SearchContentModel(model, element, 0, type);
  if (!entry) return nullptr;
  // Must precede CreateChild: the child inherits the flag of the stack top, and the Push below has
  // to land directly on this element.
  mp_root->MakeCurrent(*this);
  ParserBranchBase* child =
      mp_root->CreateChild(*this, entry->type, static_cast<UInt32>(m_child_count), StringRef(), StringRef());
  child->m_element_id = element;
  child->m_namespace_id = entry->ns;
  // Raised only after CreateChild, which takes the old count as the place behind the last child.
  ++m_child_count;
  mp_root->Push(*child);
  return child;
}

void ParserBranchBase::SetText(StringRef text) {
  OnCharacterData(text);
  // For example, " a" and "a\tb" are marked but "a b" is not. The mark is stored only if the class
  // lists such an attribute.
  if (text.StartsWithChar(' ') || text.EndsWithChar(' ') || text.Contains('\t'))
    SetAttribute(StringRef(kXmlNamespaceUri), StringRef("space"), StringRef("preserve"));
}

void ParserBranchBase::TakeStartTag(StringRef ns, StringRef local, AttributeList attributes) {
  ParserRootBase& root = *mp_root;
  // Runs twice per tag. The open element is the top and goes on to create the child; the child's
  // own call finds it is not yet the top, pushes it and reads the attributes.
  if (!root.IsTop(*this)) {
    root.Push(*this);
    TakeAttributes(attributes);
    return;
  }
  const SchemaRecord& s = root.GetSchema();
  const UInt8 ns_id = root.StaticNamespaceID(ns);
  const UInt16 element = s.element_lookup ? s.element_lookup(local) : 0;
  const UInt16 my_type = GetTypeID();
  const ContentModel* model = my_type < s.model_count ? s.models[my_type] : nullptr;
  const ContentModelEntry* entry = SearchContentModel(model, element, ns_id, kTypeAny);
  if (!entry) {
    if (const UInt8 retry = root.RemapNamespace(*this, element, ns_id))
      entry = SearchContentModel(model, element, retry, kTypeAny);
  }
  ParserBranchBase* child;
  if (entry) {
    child = root.CreateChild(*this, entry->type, static_cast<UInt32>(m_child_count), StringRef(), StringRef());
    child->m_element_id = element;
    child->m_namespace_id = entry->ns;
  } else {
    // A tag the content model does not list still becomes a node that keeps its name and
    // namespace, so its subtree has a parent to attach to.
    child = root.CreateChild(*this, kTypeUnknown, static_cast<UInt32>(m_child_count), local, ns);
    child->m_element_id = element;
    child->m_namespace_id = ns_id;
  }
  ++m_child_count;
  child->TakeStartTag(ns, local, attributes);
}

void ParserBranchBase::TakeAttributes(AttributeList attributes) {
  for (const AttributeRecord& a : attributes) {
    // Set before any child is created, because children copy the flag when they are constructed.
    if (a.ns == StringRef(kXmlNamespaceUri) && a.local == StringRef("space") && a.value == StringRef("preserve"))
      m_preserve_space = 1;
    SetAttribute(a.ns, a.local, a.value);
  }
}

ParserBranchBase* const* ParserBranchBase::GetChildren() const {
  if (m_child_count <= 0) return nullptr;
  const ParserStorage::LevelArray* a = mp_root->FindLevel(static_cast<UInt32>(m_level));
  // Points into the shared array: first child 2 and count 3 mean entries 2, 3 and 4. Creating an
  // element may move or shift that array, so don't keep the pointer across CreateChild.
  return a ? a->data() + m_first_child : nullptr;
}

ParserBranchBase* ParserBranchBase::GetChild(Int32 i) const {
  if (i < 0 || i >= m_child_count) return nullptr;
  return GetChildren()[i];
}

bool ParserBranchBase::HasTextValue() const {
  const TextDescriptor* t = GetTextDescriptor();
  return t && IsValueSet(HolderAt(t->place), *t->type);
}

}  // namespace XML
}  // namespace zel
