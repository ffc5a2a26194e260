// Every element object of the XML element framework. Generated classes
// supply tables (attributes, text value, content model) and a few constant
// answers; the framework reads, builds, copies and writes through them.
//
// Elements live in their document root's storage and are never deleted one
// by one. The children of all elements of one level share one array of the
// storage; an element knows its range of it (first child and count).
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "XMLParserGen/SchemaRecords.h"
#include "XMLParserGen/XMLCallbackParser.h"

namespace zel {
namespace Filters {
class FilterWriter;
}

namespace XML {

class ParserRootBase;

class ParserBranchBase {
 public:
  // Takes its level and preserve-space flag from the root's open-element
  // stack; the creator fixes level, range and identifiers afterwards.
  explicit ParserBranchBase(ParserRootBase& root);
  ParserBranchBase(const ParserBranchBase&) = delete;
  ParserBranchBase& operator=(const ParserBranchBase&) = delete;
  // Destroys the children, last first; their memory stays in the storage.
  virtual ~ParserBranchBase();

  virtual AttributeTable GetAttributeTable() const;
  virtual UInt16 GetTypeID() const;
  virtual const TextDescriptor* GetTextDescriptor() const;
  // Whether the writer puts the children into content-model order.
  virtual bool IsOrdered() const;
  // Text that belongs to the element: parsed into the text value, or
  // dropped when the class has none.
  virtual void OnCharacterData(StringRef text);
  virtual void SetAttribute(StringRef ns, StringRef local, StringRef value);
  virtual void WriteAttributes(Filters::FilterWriter& w) const;
  // Copies the set attributes of an element of the same class.
  virtual void CopyAttributes(const ParserBranchBase& source);
  virtual StringRef GetElementName() const;

  // Appends a child that the content model lists for (element, type); type
  // kTypeAny takes the first entry of the element. Null when not listed.
  ParserBranchBase* AppendChild(UInt16 element, UInt16 type);
  // Gives the text to OnCharacterData and marks white space that must
  // survive (leading or trailing space, any tab) with xml:space="preserve".
  void SetText(StringRef text);

  // Reading: a start tag met while this element is open (or the tag that
  // made it), and the attributes of its own start tag.
  void TakeStartTag(StringRef ns, StringRef local, AttributeList attributes);
  void TakeAttributes(AttributeList attributes);

  ParserRootBase& GetRoot() const noexcept { return *mp_root; }
  Int32 GetLevel() const noexcept { return m_level; }
  Int32 GetFirstChild() const noexcept { return m_first_child; }
  Int32 GetChildCount() const noexcept { return m_child_count; }
  UInt16 GetElementID() const noexcept { return m_element_id; }
  UInt8 GetNamespaceID() const noexcept { return m_namespace_id; }
  bool PreservesSpace() const noexcept { return m_preserve_space != 0; }
  void SetElementID(UInt16 id) noexcept { m_element_id = id; }
  void SetNamespaceID(UInt8 id) noexcept { m_namespace_id = id; }

  // The children in order; null when there are none.
  ParserBranchBase* const* GetChildren() const;
  ParserBranchBase* GetChild(Int32 i) const;
  // Whether the class has a text value and it is set.
  bool HasTextValue() const;

  // Holder at an offset from the element's start.
  void* HolderAt(UInt32 place) noexcept { return reinterpret_cast<char*>(this) + place; }
  const void* HolderAt(UInt32 place) const noexcept {
    return reinterpret_cast<const char*>(this) + place;
  }

 private:
  friend class ParserRootBase;

  ParserRootBase* mp_root;
  Int32 m_level;
  Int32 m_first_child;
  Int32 m_child_count = 0;
  UInt16 m_element_id = 0;
  UInt8 m_namespace_id = 0;
  UInt8 m_preserve_space = 0;
};

// The offset of a member from the start of an element class, for attribute
// tables. Element classes are not standard-layout, but their polymorphic
// base sits at offset 0, which is all the tables rely on.
#define ZEL_XML_PLACE(Class, member)                                            \
  ([]() -> ::zel::UInt32 {                                                      \
    _Pragma("GCC diagnostic push")                                              \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                    \
    return static_cast<::zel::UInt32>(offsetof(Class, member));                 \
    _Pragma("GCC diagnostic pop")                                               \
  }())

}  // namespace XML
}  // namespace zel
