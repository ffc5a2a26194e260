// Page fields: a page number, footnote number or page count shown in flow
// content, its text computed when it is placed. One line of fixed height.
#pragma once

#include <string>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class PaginationContext;

enum PageFieldType : Int32 {
  kFieldPageNumber = 1,
  kFieldFootnoteNumber = 2,
  kFieldDocumentPageCount = 3,
  kFieldSectionPageCount = 4,
  kFieldRunningHeading = 9,
};

class PageFieldElement final : public iContentElement {
 public:
  // The height of the line a field takes: 12 pt.
  static constexpr Int32 kLineHeight = 480;

  PageFieldElement(iContentNodeBase* container, Int32 type, std::string text);
  ~PageFieldElement() override;

  Int32 FieldType() const noexcept { return m_type; }
  const std::string& OwnText() const noexcept { return m_text; }
  bool IsTextContent() const override { return true; }
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

 private:
  Int32 m_type;
  std::string m_text;
};

// The text a field shows on the page being placed: the display page number;
// the current footnote number; the document page count (the context's
// value, else the expected count, else the field's text or "N"); the
// section page count the same way; other types their own text.
// A running heading shows the heading its text names (and marks the page as
// showing one).
std::string PageFieldText(Int32 type, const std::string& own_text, PaginationContext& context);

}  // namespace Layout
}  // namespace zel
