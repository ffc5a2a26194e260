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

// The placement context as the page start sees it: a region of four extents
// and four insets indexed by direction, the across and flow directions, the
// new-page reset, and the pagination core's page counter and document.
class iPageStartContext {
 public:
  virtual ~iPageStartContext() = default;
  virtual Int32* RegionExtents() = 0;  // four, by direction
  virtual Int32* RegionInsets() = 0;   // four, by direction
  virtual UInt8 AcrossDirection() const = 0;
  virtual UInt8 FlowDirection() const = 0;
  virtual void ResetPlacementForNewPage() = 0;
  virtual UInt32 PageCounter() const = 0;
  // The document's page background: a colour (0 = none), a gradient or a
  // drawing that paints itself.
  virtual UInt32 BackgroundColor() const = 0;
  virtual const Gradient* BackgroundGradient() const = 0;
  virtual bool HasBackgroundDrawing() const = 0;
  virtual void DrawBackgroundDrawing(iContentHandler& output) = 0;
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
