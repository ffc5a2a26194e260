// Writing a finished page's body content: under the page content clip and
// transform the page description asks for, shifted down when the body
// section centres its content vertically or aligns it to the bottom.
#pragma once

#include <array>

#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {

struct PageContentSettings {
  // 2 centres the content in the available height, 3 aligns it to the
  // bottom; anything else leaves it in place.
  UInt8 vertical_alignment = 0;
  // Layout units.
  Int32 available_height = 0;
  bool has_clip = false;
  Int32 clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
  bool has_transform = false;
  double transform[6] = {1, 0, 0, 1, 0, 0};
};

// The settings of a page: a clip from the description's extra insets
// (x0, y0, x1, y1) when either corner is non-zero, as the rectangle
// (-x0, -y0) to (page width - x1, page height - y1); its transform when it
// is not the identity.
PageContentSettings MakePageContentSettings(const SimpleSectionDescription& page, Int32 page_width,
                                            Int32 page_height, UInt8 vertical_alignment, Int32 available_height);

// The distance the content moves down: (A - H) / 2 for centring, A - H for
// bottom alignment, never negative, where H is the height from the top of
// the highest drawn item to the bottom of the lowest.
Int32 PageContentShift(const PageContentBuffer& content, const PageContentSettings& settings);

// Writes `content` into `out`: the clip "page_content_clipping", then the
// transform "page_content_transform" when set, the content moved by the
// shift, and the scopes closed in reverse order.
void FlushPageContent(const PageContentBuffer& content, const PageContentSettings& settings, iContentHandler& out);

}  // namespace Layout
}  // namespace zel
