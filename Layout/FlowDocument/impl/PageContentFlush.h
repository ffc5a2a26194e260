// Writing a finished page: the page's areas are written into the page's
// box, which holds the page's drawing until the page is complete and then
// writes it out. The header and the footer go first, as one flush of
// their own; the body follows under the page content clip and transform
// the page description asks for, moved down when the body section centres
// its content vertically or aligns it to the bottom. Each flush has its
// floats inserted by the float manager, in their layers around the text
// of that flush. The page border is the decoration of the page's box,
// beneath everything.
#pragma once

#include <array>

#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"

namespace zel {
namespace Layout {

class SimpleBoxBorder;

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

// Writes `content` into the page's box: the clip "page_content_clipping",
// then the transform "page_content_transform" when set, the content as a
// finished area of its own moved down by the shift, and the scopes closed
// in reverse order. With the page's float manager, the floats in the
// content are inserted through it (each in its layer, behind or over the
// content's text) and the floats the page placed are committed; without
// one they are drawn where they stand.
void FlushPageContent(const PageContentBuffer& content, const PageContentSettings& settings, ResultBox& page,
                      FloatManager* floats = nullptr);

// A page border as the decoration of the page's box: both its layers lie
// beneath everything else on the page. With the page's float manager the
// border is floating content: the manager's buffer has it inserted
// (PositionFloat draws it in the page border's layer) and writes it out
// beneath the page; without one it is drawn directly.
class PageBorderDecoration final : public iDrawableBox, public iFloatingContentInserter {
 public:
  // The layer key of the page border: above what lies behind the text,
  // beneath the text.
  static constexpr double kLayer = -1.0;

  explicit PageBorderDecoration(const iBoxBorder& border, FloatManager* floats = nullptr) noexcept
      : m_border(border), m_floats(floats) {}
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override;
  // Draws the border over the rectangle it was given into the buffer of
  // the manager's current depth, in its layer.
  bool PositionFloat(FloatManagerServices& manager, ElementListView content) override;

 private:
  void DrawBorder(iContentHandler& out) const;

  const iBoxBorder& m_border;
  FloatManager* m_floats;
  mutable PaddingX4 m_rect;
};

}  // namespace Layout
}  // namespace zel
