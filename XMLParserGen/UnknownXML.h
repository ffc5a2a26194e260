// An element that the schema does not place where it was met, kept whole:
// its name, namespace, every attribute and its mixed content, so that it is
// written back as it was read.
#pragma once

#include "Common/FlexVector.h"
#include "XMLParserGen/MixedParserBranch.h"

namespace zel {
namespace XML {

class UnknownXML : public MixedParserBranch {
 public:
  // Namespace identifier of attributes in the XML namespace when the schema
  // has no record for it; they are written with the "xml" prefix.
  static constexpr UInt32 kXmlNamespaceID = 0xFFFFFFFFu;
  // Attributes kept at most: the limit of the record array.
  static constexpr UInt32 kMaxAttributes = 107374080u;

  struct Attribute {
    StringRef local;
    StringRef value;
    UInt32 ns;
  };

  // The local name must live in the document's string storage.
  UnknownXML(ParserRootBase& root, StringRef local, UInt32 ns);

  UInt16 GetTypeID() const override { return kTypeUnknown; }
  // Keeps every attribute; setting one that is already held replaces it.
  void SetAttribute(StringRef ns, StringRef local, StringRef value) override;
  void WriteAttributes(Filters::FilterWriter& w) const override;
  void CopyAttributes(const ParserBranchBase& source) override;
  StringRef GetElementName() const override { return m_local; }

  UInt32 GetFullNamespaceID() const noexcept { return m_ns; }
  const FlexVector<Attribute, 4>& GetAttributes() const noexcept { return m_attributes; }

 private:
  StringRef m_local;
  UInt32 m_ns;
  FlexVector<Attribute, 4> m_attributes;
};

}  // namespace XML
}  // namespace zel
