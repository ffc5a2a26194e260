/*
 * Builds the element tree from parser events and keeps its ranges, open-element stack and
 * namespace numbers consistent. Character data collects in a pending buffer until the next start
 * or end tag, which first delivers it to the element on top of the stack. A start tag then goes to
 * that element, which creates its child through CreateChild, and an end tag pops the stack. The
 * array at index n holds the elements of level n + 1, and each element owns a contiguous range of
 * the array at its own level, so one insertion shifts the ranges of later elements too.
 */
#include "XMLParserGen/ParserRootBase.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Allocator.h"
#include "Common/Exception.h"
#include "XMLParserGen/UnknownXML.h"

namespace zel {
namespace XML {

ParserRootBase::ParserRootBase(Filters::Filter::Ptr input, const SchemaRecord& schema,
                               StringStorage strings, UInt32 block_size)
    : XMLCallbackParser(std::move(input)),
      ParserStorage(block_size),
      mp_schema(&schema),
      m_strings(strings ? std::move(strings) : std::make_shared<SlabAllocator>(4096)) {
  ZEL_VERIFY(schema.factory_count > kTypeDocument && schema.factories[kTypeDocument],
             "The schema has no document node");
  // Made while the stack is still empty, so the element constructor sees depth 0 and no top to
  // inherit from. Only then is it pushed as the bottom entry.
  mp_document = schema.factories[kTypeDocument](*this, kTypeDocument, StringRef(), StringRef());
  ZEL_VERIFY_T(Common::BadAllocException, mp_document != nullptr, "Bad Allocation");
  mp_document->m_level = 0;
  mp_document->m_first_child = 0;
  m_stack.PushBack(mp_document);
}

ParserRootBase::~ParserRootBase() {
  // Destroying the document node destroys the whole tree through the element destructors. They
  // read the level arrays, which still exist here because bases are destroyed after this body.
  if (mp_document) mp_document->~ParserBranchBase();
}

ParserBranchBase* ParserRootBase::GetTopElement() const {
  const LevelArray* top = FindLevel(0);
  return top && !top->empty() ? top->front() : nullptr;
}

StringRef ParserRootBase::Intern(StringRef text) { return StrDup(*m_strings, text); }

// Namespaces.

UInt8 ParserRootBase::StaticNamespaceID(StringRef uri) const {
  if (uri.empty()) return kNamespaceNone;
  const UInt8 id = mp_schema->namespace_lookup ? mp_schema->namespace_lookup(uri) : 0;
  // A URI unknown to the schema gets one shared id here; FullNamespaceID tells such namespaces
  // apart.
  return id != 0 ? id : kNamespaceForeign;
}

UInt32 ParserRootBase::FullNamespaceID(StringRef uri) const {
  if (uri.empty()) return 0;
  if (mp_schema->namespace_lookup) {
    if (const UInt8 id = mp_schema->namespace_lookup(uri)) return id;
  }
  auto it = m_uri_map.find(uri);
  // Dynamic ids follow the static ones: with a count of 30, the dynamic record at index 1 has id
  // 31. A URI that was never registered gives 0.
  return it != m_uri_map.end() ? mp_schema->namespace_count + it->second : 0;
}

UInt32 ParserRootBase::PrefixNamespaceID(StringRef prefix) const {
  if (prefix.empty()) return 0;
  for (UInt32 i = 0; i < mp_schema->namespace_count; ++i)
    if (mp_schema->namespaces[i].prefix == prefix) return i;
  auto it = m_prefix_map.find(prefix);
  return it != m_prefix_map.end() ? mp_schema->namespace_count + it->second : 0;
}

const NamespaceRecord* ParserRootBase::NamespaceRecordOf(UInt32 id) const {
  if (id < mp_schema->namespace_count) return &mp_schema->namespaces[id];
  // Reverses the numbering of FullNamespaceID: with a count of 30, id 31 is dynamic record 1.
  const UInt32 d = id - mp_schema->namespace_count;
  return d < m_dynamic.Size() ? &m_dynamic[d] : nullptr;
}

bool ParserRootBase::PrefixTaken(StringRef prefix) const {
  if (m_prefix_map.count(prefix) != 0) return true;
  // Static prefixes count too, so that no two declarations share a prefix.
  for (UInt32 i = 0; i < mp_schema->namespace_count; ++i)
    if (!prefix.empty() && mp_schema->namespaces[i].prefix == prefix) return true;
  return prefix == StringRef("xml") || prefix == StringRef("xmlns");
}

// A taken prefix grows underscores until it is free, so a second "a" becomes "a_" and a third
// "a__". Without a prefix the search starts at "u_".
void ParserRootBase::AddDynamicNamespace(StringRef uri, StringRef prefix) {
  std::string candidate = prefix.empty() ? std::string("u_") : prefix.ToStdString();
  if (!prefix.empty() && !PrefixTaken(prefix)) candidate = prefix.ToStdString();
  else if (!prefix.empty()) candidate += '_';
  while (PrefixTaken(StringRef(candidate))) candidate += '_';
  // The maps and the record store only views, so both texts need copies that last as long as the
  // string storage.
  const StringRef kept_uri = Intern(uri);
  const StringRef kept_prefix = Intern(StringRef(candidate));
  // The index stored in both maps must equal the record's position in the list, so it is taken
  // before the record is appended.
  const UInt32 index = m_dynamic.Size();
  m_uri_map.emplace(kept_uri, index);
  m_prefix_map.emplace(kept_prefix, index);
  m_dynamic.PushBack(NamespaceRecord{kept_prefix, kept_uri, 1});
}

// Tree building.

ParserBranchBase* ParserRootBase::FindParent(const ParserBranchBase& e) const {
  if (e.m_level <= 0) return nullptr;
  if (e.m_level == 1) return mp_document;
  // An element is listed in the array one below its level, and its parent in the array below that.
  const LevelArray* own = FindLevel(static_cast<UInt32>(e.m_level - 1));
  const LevelArray* above = FindLevel(static_cast<UInt32>(e.m_level - 2));
  if (!own || !above) return nullptr;
  auto it = std::find(own->rbegin(), own->rend(), &e);
  if (it == own->rend()) return nullptr;
  // Converts the reverse iterator to a forward index: in an array of 5, the last element gives 4.
  const Int32 index = static_cast<Int32>(own->rend() - it - 1);
  for (auto p = above->rbegin(); p != above->rend(); ++p) {
    const ParserBranchBase& c = **p;
    // The owner is the element whose half-open range holds the index: first child 3 and count 2
    // cover 3 and 4. An empty range matches nothing.
    if (c.m_first_child <= index && index < c.m_first_child + c.m_child_count) return *p;
  }
  return nullptr;
}

void ParserRootBase::MakeCurrent(ParserBranchBase& e) {
  const UInt32 level = static_cast<UInt32>(e.m_level);
  // An element's level is also its index in the stack, so if it is already open, popping what lies
  // above it is enough. For level 2 the stack shrinks to 3 entries.
  if (level < m_stack.Size() && m_stack[level] == &e) {
    while (m_stack.Size() > level + 1) m_stack.PopBack();
    return;
  }
  // Rebuild the stack as the path from the document node down to e.
  FlexVector<ParserBranchBase*, 16> path;
  for (ParserBranchBase* p = &e; p; p = FindParent(*p)) path.PushBack(p);
  // The climb ends early for an element that no range contains, and then the last entry is not the
  // document node.
  ZEL_VERIFY(path.Back() == mp_document, "The element is not part of this document");
  m_stack.Clear();
  for (UInt32 i = path.Size(); i > 0; --i) m_stack.PushBack(path[i - 1]);
}

ParserBranchBase* ParserRootBase::CreateChild(ParserBranchBase& parent, UInt16 type, UInt32 place,
                                              StringRef local, StringRef ns) {
  ZEL_VERIFY(parent.m_level + 1 <= kMaxLevel, "XML nesting deeper than %d elements", int(kMaxLevel - 1));
  // A place equal to the count appends; a smaller one inserts before an existing child. The caller
  // must raise the count afterwards, as until then the parent's range does not cover the insertion
  // fully.
  ZEL_VERIFY(place <= static_cast<UInt32>(parent.m_child_count), "Bad child place %u", place);
  const UInt32 level = static_cast<UInt32>(parent.m_level);
  Level(level + 1);  // make both arrays first: growth of the level vector moves them
  LevelArray& siblings = Level(level);
  const UInt32 pos = static_cast<UInt32>(parent.m_first_child) + place;
  ZEL_VERIFY(pos <= siblings.size(), "Bad child place %u", place);

  ParserBranchBase* child;
  if (type == kTypeUnknown) {
    const StringRef name = Intern(local);
    const UInt32 ns_id = FullNamespaceID(ns);
    child = ::new (AllocateElement(sizeof(UnknownXML))) UnknownXML(*this, name, ns_id);
  } else {
    const ElementFactory factory = type < mp_schema->factory_count ? mp_schema->factories[type] : nullptr;
    ZEL_VERIFY(factory != nullptr, "No element class for type %u", unsigned(type));
    child = factory(*this, type, local, ns);
    ZEL_VERIFY_T(Common::BadAllocException, child != nullptr, "Bad Allocation");
  }
  child->m_level = parent.m_level + 1;
  // The new, empty range sits where the range of the element before it ends,
  // so ranges stay in the order of their owners.
  child->m_first_child = 0;
  if (pos > 0) {
    const ParserBranchBase& before = *siblings[pos - 1];
    // If the element before owns 2 children from index 4, the new range starts at 6.
    child->m_first_child = before.m_first_child + before.m_child_count;
  }
  siblings.insert(siblings.begin() + pos, child);
  // Every element after the parent on its own level has its range moved
  // behind the new child.
  if (parent.m_level >= 1) {
    // The insertion moved all later entries of the children's array up by one, so each range
    // behind the parent's must start one further on. The document node is alone on its level and
    // needs no such step.
    LevelArray& own = Level(level - 1);
    auto it = std::find(own.rbegin(), own.rend(), &parent);
    ZEL_VERIFY(it != own.rend(), "The parent is not part of this document");
    for (auto later = own.rbegin(); later != it; ++later) ++(*later)->m_first_child;
  }
  return child;
}

// By default there is no second lookup, and an unlisted tag becomes an unknown element.
UInt8 ParserRootBase::RemapNamespace(ParserBranchBase&, UInt16, UInt8) { return 0; }

// Reading.

void ParserRootBase::StartElement(StringRef ns, StringRef local, AttributeList attributes) {
  if (m_start_hook) m_start_hook(ns, local, attributes);
  // Pending text precedes this tag, so it must reach the open element before the new child is
  // added, or the order of mixed content would change.
  if (m_pending.GetContents().size() != 0) FlushPendingText(ns, false);
  Top()->TakeStartTag(ns, local, attributes);
}

void ParserRootBase::EndElement(StringRef qualified_name) {
  if (m_pending.GetContents().size() != 0) {
    const UInt32 sep = qualified_name.FindChar(kNamespaceSeparator);
    // Has to run before Pop, since the text goes to the element on top of the stack. A name
    // without a separator has no namespace.
    FlushPendingText(sep == StringRef::npos ? StringRef() : qualified_name.SubStr(0, sep), true);
  }
  Pop();
}

void ParserRootBase::CharacterData(StringRef text) {
  if (text.empty()) return;
  // Expat may report one run of text in several pieces, so they are joined here and parsed as a
  // whole at the next tag.
  BufferSpan span = m_pending.Grow(text.size());
  std::memcpy(span.data, text.Data(), text.size());
}

void ParserRootBase::StartNamespace(StringRef uri, StringRef prefix) {
  if (uri.empty()) return;
  if (mp_schema->namespace_lookup && mp_schema->namespace_lookup(uri) != 0) return;
  if (m_uri_map.count(uri) != 0) return;
  AddDynamicNamespace(uri, prefix);
}

void ParserRootBase::FlushPendingText(StringRef ns, bool at_end_tag) {
  ParserBranchBase& top = *Top();
  // The flag may be inherited from an ancestor, so the element that receives the text is marked
  // itself.
  if (top.m_preserve_space)
    top.SetAttribute(StringRef(kXmlNamespaceUri), StringRef("space"), StringRef("preserve"));
  // This is the namespace of the tag that ended the text, which at a start tag is the new child's
  // and not that of the element receiving the text.
  if (ns == StringRef(kWordprocessingMLUri)) {
    std::string text = m_pending.GetContents().ToStdString();
    for (char& c : text) {
      if (c == '\n' || c == '\r' || (!top.m_preserve_space && c == '\t')) c = ' ';
    }
    if (!top.m_preserve_space) {
      // Leading spaces go only if no child came before, and trailing ones only at the end tag, so
      // spaces next to child elements survive. For "\n a b " in a childless element, the end tag
      // leaves "a b".
      if (top.m_child_count == 0) text.erase(0, text.find_first_not_of(' ') == std::string::npos
                                                      ? text.size()
                                                      : text.find_first_not_of(' '));
      if (at_end_tag) {
        const size_t last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
      }
    }
    m_pending.Clear();
    top.OnCharacterData(StringRef(text));
    return;
  }
  // The text view must outlive the call; the pending buffer is cleared after.
  top.OnCharacterData(m_pending.GetContents());
  m_pending.Clear();
}

}  // namespace XML
}  // namespace zel
