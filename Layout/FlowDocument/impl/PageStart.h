// The record pagination builds when a page begins: it fixes the page's
// extents in the placement context, begins the page in the output, marks
// the header position and paints the document's page background.
#pragma once

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/Gradient.h"

namespace zel {
namespace Layout {

// The page size of a section, in points.
struct PageSectionSize {
  double width = 0;
  double height = 0;
};

class PageEnder {
 public:
  PageEnder(const PageSectionSize& section, iContentHandler& output, iPageStartContext& context);

  UInt32 m_actual_page_num = 0;
  iPageStartContext* m_context = nullptr;
  const PageSectionSize* m_section = nullptr;
  iContentHandler* m_output = nullptr;
};

}  // namespace Layout
}  // namespace zel
