/*
 * Paginates a document onto a single page the size of the given box, in a fixed sequence: describe
 * the page, create the pagination, place one page, finish.
 */
#include "Layout/FlowDocument/impl/LayoutFlowBox.h"

#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"

namespace zel {
namespace Layout {

Int32 LayoutFlowBox(SimpleFlowDocument& document, iContentHandler& output, double width, double height,
                    FlowBoxGlyphs glyphs) {
  SimpleSectionDescription box;
  box.SetPageSize(width, height);
  box.SetTransform(Common::Matrix2D());
  PaginationDescription description;
  description.SetDefaultDescription(box);
  std::unique_ptr<SimplePagination> pagination = document.CreatePagination(description, output, nullptr);
  if (glyphs == FlowBoxGlyphs::kDraw) pagination->EnableGlyphOutput();
  pagination->PaginateNextPage();
  pagination->Finish();
  // The box height converted to units, however much of it the content used.
  return LengthToUnits(height);
}

}  // namespace Layout
}  // namespace zel
