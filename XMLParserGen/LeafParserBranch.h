// Text-only elements (one typed value that the element's text is parsed
// into) and the text nodes of mixed content.
#pragma once

#include "XMLParserGen/ParserBranchBase.h"
#include "XMLParserGen/TypeDescriptor.h"

namespace zel {
namespace XML {
namespace ST {

// The simple type of a plain string value.
struct StringBase {
  using Holder = StringHolder;
  static const TypeDescriptor& Descriptor() { return StringType(); }
};

}  // namespace ST

template <typename T>
class LeafParserBranch : public ParserBranchBase {
 public:
  explicit LeafParserBranch(ParserRootBase& root) : ParserBranchBase(root) {}

  const TextDescriptor* GetTextDescriptor() const override {
    static const TextDescriptor descriptor{
        &T::Descriptor(),
        static_cast<UInt32>(reinterpret_cast<const char*>(&m_value) -
                            reinterpret_cast<const char*>(static_cast<const ParserBranchBase*>(this)))};
    return &descriptor;
  }

  typename T::Holder m_value;
};

// A run of text among the children of a mixed-content element.
class InnerText : public LeafParserBranch<ST::StringBase> {
 public:
  using LeafParserBranch::LeafParserBranch;
  UInt16 GetTypeID() const override { return kTypeInnerText; }
  StringRef GetText() const noexcept { return m_value.View(); }
};

}  // namespace XML
}  // namespace zel
