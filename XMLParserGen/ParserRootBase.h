// The document root of the XML element framework: it drives Expat (as an
// XMLCallbackParser), owns the element storage, interns every text of the
// document, numbers namespaces and builds, reads and writes element trees.
//
// Namespace identifiers: 0 none, 1 a namespace the schema does not know,
// 2 markup compatibility, 3 up to the schema's count its own namespaces,
// and from there on the namespaces declared in a read document that the
// schema does not know (dynamic, in declaration order).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "Common/FlexVector.h"
#include "Common/SlabAllocator.h"
#include "Common/StringStream.h"
#include "XMLParserGen/ParserBranchBase.h"
#include "XMLParserGen/ParserStorage.h"
#include "XMLParserGen/XMLCallbackParser.h"

namespace zel {
namespace XML {

class ParserRootBase : public XMLCallbackParser, public ParserStorage {
 public:
  using StringStorage = std::shared_ptr<SlabAllocator>;
  using StartHook = std::function<void(StringRef ns, StringRef local, AttributeList attributes)>;
  // Deepest element level a tree may have, read or built.
  static constexpr Int32 kMaxLevel = XMLCallbackParser::kMaxDepth + 1;

  // Without a string storage a fresh one with 4096-byte slabs is made. The
  // document node is made through the schema's factory for kTypeDocument.
  ParserRootBase(Filters::Filter::Ptr input, const SchemaRecord& schema, StringStorage strings,
                 UInt32 block_size);
  ~ParserRootBase() override;

  const SchemaRecord& GetSchema() const noexcept { return *mp_schema; }
  ParserBranchBase& GetDocumentNode() const noexcept { return *mp_document; }
  // The first top element, or null.
  ParserBranchBase* GetTopElement() const;
  const StringStorage& GetStringStorage() const noexcept { return m_strings; }

  // Copies the text into the string storage; an empty text gives an empty
  // view with no pointer.
  StringRef Intern(StringRef text);

  UInt8 StaticNamespaceID(StringRef uri) const;
  UInt32 FullNamespaceID(StringRef uri) const;
  UInt32 PrefixNamespaceID(StringRef prefix) const;
  // Static or dynamic record, or null for an identifier beyond both.
  const NamespaceRecord* NamespaceRecordOf(UInt32 id) const;
  UInt32 NamespaceCount() const noexcept { return mp_schema->namespace_count + m_dynamic.Size(); }
  // Registers a declared namespace the schema does not know, with a prefix
  // no other namespace of the document uses.
  void AddDynamicNamespace(StringRef uri, StringRef prefix);

  // Open-element stack; the document node stays at its bottom.
  void Push(ParserBranchBase& e) { m_stack.PushBack(&e); }
  void Pop() noexcept {
    if (m_stack.Size() > 1) m_stack.PopBack();
  }
  ParserBranchBase* Top() const noexcept { return m_stack.empty() ? nullptr : m_stack.Back(); }
  UInt32 Depth() const noexcept { return m_stack.Size(); }
  bool IsTop(const ParserBranchBase& e) const noexcept { return Top() == &e; }
  // Makes the stack the path from the document node to e.
  void MakeCurrent(ParserBranchBase& e);
  // The element whose children include e; null for the document node.
  ParserBranchBase* FindParent(const ParserBranchBase& e) const;

  // Creates a child of parent at a place among its children (the caller
  // raises the parent's count). Type kTypeUnknown keeps the local name and
  // namespace; other types come from the schema's factories.
  ParserBranchBase* CreateChild(ParserBranchBase& parent, UInt16 type, UInt32 place, StringRef local,
                                StringRef ns);
  void RaiseChildCount(ParserBranchBase& parent) noexcept { ++parent.m_child_count; }

  // A namespace to retry a failed child lookup with; 0 for none.
  virtual UInt8 RemapNamespace(ParserBranchBase& parent, UInt16 element, UInt8 ns);

  void SetElementStartHook(StartHook hook) { m_start_hook = std::move(hook); }

  // Reads a document into the tree.
  bool Parse(Filters::Filter::Ptr input) { return XMLCallbackParser::Parse(std::move(input)); }

  // Writes the XML declaration and the first top element with its subtree,
  // then flushes the writer. Elements of default_ns carry no prefix.
  void WriteDocument(Filters::FilterWriter& w, UInt8 default_ns) const;
  void WriteElement(Filters::FilterWriter& w, const ParserBranchBase& e, bool top, UInt8 default_ns) const;
  // Declarations of every namespace the tree uses, and the ignorable list.
  void WriteNamespaceDeclarations(Filters::FilterWriter& w, UInt8 default_ns) const;
  // "prefix:" of a namespace identifier; nothing for 0 or an empty prefix.
  void WritePrefix(Filters::FilterWriter& w, UInt32 ns) const;
  // Place of a child in its parent's content order (0 when unlisted).
  UInt32 PositionOf(const ParserBranchBase& child, const ParserBranchBase& parent) const;

  // Reading handlers.
  void StartElement(StringRef ns, StringRef local, AttributeList attributes) override;
  void EndElement(StringRef qualified_name) override;
  void CharacterData(StringRef text) override;
  void StartNamespace(StringRef uri, StringRef prefix) override;

 private:
  struct ViewHash {
    size_t operator()(const StringRef& s) const noexcept { return s.Hash(); }
  };
  using ViewMap = std::unordered_map<StringRef, UInt32, ViewHash>;

  void FlushPendingText(StringRef ns, bool at_end_tag);
  void MarkNamespaces(const ParserBranchBase& e, FlexVector<UInt8, 128>& marks) const;
  void WriteQualifiedName(Filters::FilterWriter& w, const ParserBranchBase& e, UInt8 default_ns) const;
  bool PrefixTaken(StringRef prefix) const;

  const SchemaRecord* mp_schema;
  StringStorage m_strings;
  FlexVector<ParserBranchBase*, 16> m_stack;
  FlexStringStream<128> m_pending;
  FlexVector<NamespaceRecord, 4> m_dynamic;
  ViewMap m_uri_map;
  ViewMap m_prefix_map;
  ParserBranchBase* mp_document = nullptr;
  StartHook m_start_hook;
};

// Factory of the schema tables for a class constructed from the root.
template <typename T>
ParserBranchBase* MakeBranch(ParserRootBase& root, UInt16, StringRef, StringRef) {
  void* memory = root.AllocateElement(sizeof(T));
  return ::new (memory) T(root);
}

}  // namespace XML
}  // namespace zel
