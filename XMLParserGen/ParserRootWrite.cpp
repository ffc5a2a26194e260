// The document writer of ParserRootBase: one XML document without line
// breaks, names from the schema tables, values by their kind, and every
// namespace the tree uses declared once on the top element.
#include <string>

#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRootBase.h"
#include "XMLParserGen/UnknownXML.h"

namespace zel {
namespace XML {

namespace {

// WriteDocument puts this out before the top element and with no line break after it, so both end
// up on one line.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

bool IsUnknown(const ParserBranchBase& e) { return e.GetTypeID() == kTypeUnknown; }

// The marks hold one byte per namespace id and are indexed by it. An id at or beyond their size is
// dropped, so a stray id cannot write outside the vector.
void Mark(FlexVector<UInt8, 128>& marks, UInt32 id) {
  if (id < marks.Size()) marks[id] = 1;
}

// Sorts stably with a comparison that need not be a strict weak order; an
// insertion sort stays within bounds whatever the comparison answers.
template <typename Less>
void InsertionSort(FlexVector<const ParserBranchBase*, 16>& v, Less less) {
  for (UInt32 i = 1; i < v.Size(); ++i) {
    const ParserBranchBase* x = v[i];
    UInt32 j = i;
    // The scan stops at the first neighbour that x does not precede. Equal items therefore keep
    // their order, and an item that compares false with everything acts as a barrier that nothing
    // crosses.
    while (j > 0 && less(x, v[j - 1])) {
      v[j] = v[j - 1];
      --j;
    }
    v[j] = x;
  }
}

}  // namespace

// Writes the prefix and its colon, or nothing when the namespace is 0, has no record or has an
// empty prefix. The xml prefix is tested before the record lookup because it is fixed by the XML
// standard.
void ParserRootBase::WritePrefix(Filters::FilterWriter& w, UInt32 ns) const {
  if (ns == 0) return;
  if (ns == UnknownXML::kXmlNamespaceID) {
    w.WriteString("xml:");
    return;
  }
  const NamespaceRecord* r = NamespaceRecordOf(ns);
  if (!r || r->prefix.empty()) return;
  w.WriteBytes(r->prefix);
  w.WriteUChar(':');
}

// Looks the child up by element and namespace in the content model of the parent's type and
// returns its place, group offsets included: an entry at 2 in a group with offset 4 gives 6. A
// result of 0 means that the model has no such child or that the type has no model, and
// WriteElement treats it as no known place.
UInt32 ParserRootBase::PositionOf(const ParserBranchBase& child, const ParserBranchBase& parent) const {
  const ParserBranchBase* c = &child;
  // A markup-compatibility wrapper sorts where its first child would.
  while (c->GetNamespaceID() == kNamespaceMarkupCompatibility && c->GetChildCount() > 0) c = c->GetChild(0);
  const UInt16 type = parent.GetTypeID();
  const ContentModel* model = type < mp_schema->model_count ? mp_schema->models[type] : nullptr;
  UInt32 position = 0;
  if (!SearchContentModel(model, c->GetElementID(), c->GetNamespaceID(), kTypeAny, &position)) return 0;
  return position;
}

// Both the start and the end tag go through here with the same default_ns, which keeps the two
// names identical.
void ParserRootBase::WriteQualifiedName(Filters::FilterWriter& w, const ParserBranchBase& e,
                                        UInt8 default_ns) const {
  if (IsUnknown(e)) {
    // The default namespace is declared without a prefix, so its elements
    // must carry none either.
    const UInt32 ns = static_cast<const UnknownXML&>(e).GetFullNamespaceID();
    if (ns != default_ns) WritePrefix(w, ns);
  } else if (e.GetNamespaceID() != 0 && e.GetNamespaceID() != default_ns &&
             e.GetNamespaceID() < mp_schema->namespace_count) {
    WritePrefix(w, e.GetNamespaceID());
  }
  w.WriteBytes(e.GetElementName());
}

// Without a top element nothing is written, not even the declaration.
void ParserRootBase::WriteDocument(Filters::FilterWriter& w, UInt8 default_ns) const {
  const ParserBranchBase* top = GetTopElement();
  if (!top) return;
  w.WriteString(kDeclaration);
  WriteElement(w, *top, true, default_ns);
  w.Flush();
}

void ParserRootBase::WriteElement(Filters::FilterWriter& w, const ParserBranchBase& e, bool top,
                                  UInt8 default_ns) const {
  // An inner text node is bare character data: it writes its value without tags and has no
  // children to visit.
  if (e.GetTypeID() == kTypeInnerText) {
    if (e.HasTextValue()) {
      const TextDescriptor* t = e.GetTextDescriptor();
      WriteValue(e.HolderAt(t->place), *t->type, w, false);
    }
    return;
  }
  FlexVector<const ParserBranchBase*, 16> children;
  for (Int32 i = 0; i < e.GetChildCount(); ++i) children.PushBack(e.GetChild(i));
  // The sort works on a local list of pointers, so writing a const tree never reorders the tree
  // itself. A first pass only looks for a child placed below the highest position so far: 1, 3, 2
  // needs sorting, while 1, 1, 3 is written as it stands.
  if (!children.empty() && e.IsOrdered()) {
    bool out_of_order = false;
    UInt32 highest = 0;
    for (const ParserBranchBase* c : children) {
      if (c->GetElementID() == 0) continue;
      const UInt32 pos = PositionOf(*c, e);
      if (highest != 0 && pos < highest) out_of_order = true;
      if (pos != 0 && pos > highest) highest = pos;
    }
    if (out_of_order) {
      InsertionSort(children, [&](const ParserBranchBase* x, const ParserBranchBase* y) {
        // Children with element id 0 compare false both ways, so no sibling moves across them.
        // With positions 3, 1 the 1 moves forward, but with 3, an id 0 child, 1 the order stays.
        if (x->GetElementID() == 0 || y->GetElementID() == 0) return false;
        const UInt32 py = PositionOf(*y, e);
        return py != 0 && PositionOf(*x, e) < py;
      });
    }
  }

  w.WriteUChar('<');
  WriteQualifiedName(w, e, default_ns);
  e.WriteAttributes(w);
  // The declarations must come before the start tag is closed. Prefixes already used in this tag's
  // name and attributes are still covered, since a declaration applies to the whole element that
  // carries it. Nested elements pass false and rely on these.
  if (top) WriteNamespaceDeclarations(w, default_ns);
  const bool has_text = e.HasTextValue();
  if (children.empty() && !has_text) {
    w.WriteString("/>");
    return;
  }
  w.WriteUChar('>');
  if (has_text) {
    const TextDescriptor* t = e.GetTextDescriptor();
    WriteValue(e.HolderAt(t->place), *t->type, w, false);
  }
  for (const ParserBranchBase* c : children) WriteElement(w, *c, false, default_ns);
  w.WriteString("</");
  WriteQualifiedName(w, e, default_ns);
  w.WriteUChar('>');
}

// Walks the whole subtree and marks each namespace that its output may name, so that the top
// element can declare them all.
void ParserRootBase::MarkNamespaces(const ParserBranchBase& e, FlexVector<UInt8, 128>& marks) const {
  Mark(marks, e.GetNamespaceID());
  if (IsUnknown(e)) {
    const UnknownXML& u = static_cast<const UnknownXML&>(e);
    Mark(marks, u.GetFullNamespaceID());
    for (const UnknownXML::Attribute& a : u.GetAttributes()) Mark(marks, a.ns);
  } else {
    for (const AttributeDescriptor& a : e.GetAttributeTable()) {
      const void* holder = e.HolderAt(a.place);
      if (!IsValueSet(holder, *a.type)) continue;
      if (a.qualified) Mark(marks, a.ns);
      // The value of a Requires attribute is a list of prefixes separated by spaces. They occur
      // only inside text, so they are resolved to ids here; otherwise their namespaces could go
      // undeclared.
      if (a.ns == kNamespaceMarkupCompatibility && a.local == StringRef("Requires") &&
          a.type->kind == kKindString) {
        StringRef rest = static_cast<const StringHolder*>(holder)->View();
        while (!rest.empty()) {
          StringPair token = rest.NextToken(" ");
          rest = token.second;
          if (token.first.empty()) break;
          Mark(marks, PrefixNamespaceID(token.first));
        }
      }
    }
  }
  for (Int32 i = 0; i < e.GetChildCount(); ++i) MarkNamespaces(*e.GetChild(i), marks);
}

void ParserRootBase::WriteNamespaceDeclarations(Filters::FilterWriter& w, UInt8 default_ns) const {
  const ParserBranchBase* top = GetTopElement();
  if (!top) return;
  FlexVector<UInt8, 128> marks;
  marks.Resize(NamespaceCount());
  for (UInt8& m : marks) m = 0;
  MarkNamespaces(*top, marks);

  std::string ignorable;
  for (UInt32 id = 0; id < marks.Size(); ++id) {
    const NamespaceRecord* r = NamespaceRecordOf(id);
    if (!marks[id] || !r || !r->ignorable) continue;
    if (!ignorable.empty()) ignorable += ' ';
    ignorable.append(r->prefix.Data(), r->prefix.size());
  }
  // The Ignorable attribute written below carries the markup-compatibility prefix itself, so that
  // namespace has to be marked before the declarations are written.
  if (!ignorable.empty()) Mark(marks, kNamespaceMarkupCompatibility);

  // Starts at 2 because ids 0 and 1 stand for no namespace and a foreign one. The xml namespace is
  // skipped since XML binds its prefix without a declaration.
  for (UInt32 id = 2; id < marks.Size(); ++id) {
    const NamespaceRecord* r = NamespaceRecordOf(id);
    if (!marks[id] || !r || r->uri == StringRef(kXmlNamespaceUri)) continue;
    if (id == default_ns) {
      w.WriteString(" xmlns=\"");
    } else {
      w.WriteString(" xmlns:");
      w.WriteBytes(r->prefix);
      w.WriteString("=\"");
    }
    // Read URIs are unescaped text; escaping keeps the output well-formed.
    WriteEscaped(w, r->uri, true);
    w.WriteUChar('"');
  }
  // The count check guards the index into the schema's namespace table.
  if (!ignorable.empty() && mp_schema->namespace_count > kNamespaceMarkupCompatibility) {
    w.WriteUChar(' ');
    w.WriteBytes(mp_schema->namespaces[kNamespaceMarkupCompatibility].prefix);
    w.WriteString(":Ignorable=\"");
    WriteEscaped(w, StringRef(ignorable), true);
    w.WriteUChar('"');
  }
}

}  // namespace XML
}  // namespace zel
