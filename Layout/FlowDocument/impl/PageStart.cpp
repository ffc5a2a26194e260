/*
 * Starts a page: the constructor sizes the four sides in the placement context, resets placement,
 * then begins the page in the output and marks its header. At most one background follows: a
 * gradient wins over a colour, and a background drawing is used only when there is neither.
 */
#include "Layout/FlowDocument/impl/PageStart.h"

#include <string>

#include "Layout/FlowDocument/impl/PaginationRules.h"

namespace zel {
namespace Layout {

namespace {

// Page 3 with the header prefix gives "<<&Header:3:>>".
std::string PageMarker(const char* prefix, UInt32 page) {
  return std::string(prefix) + std::to_string(page) + ":>>";
}

TextView View(const std::string& s) { return TextView(s.data(), static_cast<UInt32>(s.size())); }

}  // namespace

PageEnder::PageEnder(const PageSectionSize& section, iContentHandler& output,
                     iPageStartContext& context)
    : m_actual_page_num(context.PageCounter()), m_context(&context), m_section(&section),
      m_output(&output) {
  const Int32 h = LengthToUnits(section.height);
  const Int32 w = LengthToUnits(section.width);
  Int32* extents = context.RegionExtents();
  Int32* insets = context.RegionInsets();
  // Directions index the four sides, and (d + 2) & 3 is the side opposite d: with across 0 and
  // flow 1, slots 0 and 1 get w and h, slots 2 and 3 get 0.
  const UInt8 sd = context.AcrossDirection() & 3;
  const UInt8 fd = context.FlowDirection() & 3;
  extents[sd] = w;
  extents[(sd + 2) & 3] = 0;
  extents[(fd + 2) & 3] = 0;
  extents[fd] = h;
  for (int i = 0; i < 4; ++i) insets[i] = 0;
  context.ResetPlacementForNewPage();

  output.BeginPage(w, h);
  const std::string header = PageMarker("<<&Header:", m_actual_page_num);
  output.BeginStructure(View(header));
  output.EndStructure(View(header));
  output.SetMiterLimit(10);

  const UInt32 color = context.BackgroundColor();
  const Gradient* gradient = context.BackgroundGradient();
  // Colour 0 counts as no background colour.
  if (color == 0 && !gradient) {
    if (context.HasBackgroundDrawing()) context.DrawBackgroundDrawing(output);
    return;
  }
  const std::string background = PageMarker("<<Background::", m_actual_page_num);
  output.BeginStructure(View(background));
  output.SetStrokeColor(0);
  if (gradient) {
    const Gradient copy = *gradient;
    output.SetFillGradient(copy);
  } else {
    output.SetFillColor(color);
  }
  // The four relative steps sum to zero, so the outline ends where it began.
  output.LineRelative(w, 0);
  output.LineRelative(0, h);
  output.LineRelative(-w, 0);
  output.LineRelative(0, -h);
  output.ClosePath();
  output.EndStructure(View(background));
}

}  // namespace Layout
}  // namespace zel
