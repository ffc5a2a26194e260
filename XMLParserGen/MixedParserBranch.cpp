/*
 * Turns text found between child elements into text nodes, extending a text node that is already
 * last so that two never follow each other here.
 */
#include "XMLParserGen/MixedParserBranch.h"

#include <cstring>

#include "Common/StringStream.h"
#include "XMLParserGen/LeafParserBranch.h"
#include "XMLParserGen/ParserRootBase.h"

namespace zel {
namespace XML {

void MixedParserBranch::OnCharacterData(StringRef text) {
  ParserRootBase& root = GetRoot();
  ParserBranchBase* last = GetChildCount() > 0 ? GetChild(GetChildCount() - 1) : nullptr;
  if (last && last->GetTypeID() == kTypeInnerText) {
    InnerText& node = static_cast<InnerText&>(*last);
    FlexStringStream<512> joined(node.GetText());
    if (!text.empty()) {
      BufferSpan span = joined.Grow(text.size());
      std::memcpy(span.data, text.Data(), text.size());
    }
    node.m_value.Set(root.Intern(joined.GetContents()));
    return;
  }
  // The constructor of the new node copies the preserve-space flag from the top of the stack, so
  // this element has to be the top first.
  root.MakeCurrent(*this);
  ParserBranchBase* node = root.CreateChild(*this, kTypeInnerText, static_cast<UInt32>(GetChildCount()),
                                            StringRef(), StringRef());
  root.RaiseChildCount(*this);
  node->OnCharacterData(text);
}

}  // namespace XML
}  // namespace zel
