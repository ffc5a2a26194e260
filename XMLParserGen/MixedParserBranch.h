// Mixed content: text between the child elements is kept as InnerText
// children in document order.
#pragma once

#include "XMLParserGen/ParserBranchBase.h"

namespace zel {
namespace XML {

class MixedParserBranch : public ParserBranchBase {
 public:
  using ParserBranchBase::ParserBranchBase;
  // Joins the text to a text node that is the last child, or appends one.
  void OnCharacterData(StringRef text) override;
};

}  // namespace XML
}  // namespace zel
