#include "XMLParserGen/UnknownXML.h"

#include "Common/AlignedBufferStorage.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRootBase.h"

namespace zel {
namespace XML {

UnknownXML::UnknownXML(ParserRootBase& root, StringRef local, UInt32 ns)
    : MixedParserBranch(root), m_local(local), m_ns(ns) {}

void UnknownXML::SetAttribute(StringRef ns, StringRef local, StringRef value) {
  ParserRootBase& root = GetRoot();
  UInt32 id = root.FullNamespaceID(ns);
  if (id == 0 && ns == StringRef(kXmlNamespaceUri)) id = kXmlNamespaceID;
  for (Attribute& a : m_attributes) {
    if (a.ns == id && a.local == local) {
      a.value = root.Intern(value);
      return;
    }
  }
  if (m_attributes.Size() >= kMaxAttributes)
    throw StorageCapacityException("m_attributes.Size() < kMaxAttributes", __LINE__, __FILE__, __func__,
                                   "required buffer exceeds maximum size");
  m_attributes.PushBack(Attribute{root.Intern(local), root.Intern(value), id});
}

void UnknownXML::WriteAttributes(Filters::FilterWriter& w) const {
  const ParserRootBase& root = GetRoot();
  for (const Attribute& a : m_attributes) {
    w.WriteUChar(' ');
    root.WritePrefix(w, a.ns);
    w.WriteBytes(a.local);
    w.WriteString("=\"");
    WriteEscaped(w, a.value, true);
    w.WriteUChar('"');
  }
}

void UnknownXML::CopyAttributes(const ParserBranchBase& source) {
  if (source.GetTypeID() != kTypeUnknown) return;
  const UnknownXML& from = static_cast<const UnknownXML&>(source);
  const ParserRootBase& from_root = from.GetRoot();
  for (const Attribute& a : from.m_attributes) {
    StringRef uri;
    if (a.ns == kXmlNamespaceID) {
      uri = StringRef(kXmlNamespaceUri);
    } else if (const NamespaceRecord* r = from_root.NamespaceRecordOf(a.ns)) {
      uri = r->uri;
    }
    SetAttribute(uri, a.local, a.value);
  }
}

}  // namespace XML
}  // namespace zel
