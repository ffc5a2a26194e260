// The placement arithmetic of a laid-out box: its result flags, its extents
// under its transformation, and how a content block is stretched or shrunk
// to the box by scalability and gravity. Extents are tBoxInsets records as
// in BoxGeometry.h; sums are 64-bit and saturated.
#pragma once

#include <memory>

#include "Common/Matrix2D.h"
#include "Layout/Util/BoxGeometry.h"
#include "Layout/Util/IntRect.h"

namespace zel {
namespace Layout {

// Scalability codes that grow a box with its content.
inline bool Expands(UInt8 scalability) noexcept { return scalability == 5 || scalability == 7 || scalability == 9; }

class iBox;
class iTransformation;

struct LaidOutBoxSettings {
  Int32 width = 0;
  Int32 height = 0;
  UInt8 gravity_h = 0, gravity_v = 0;
  UInt8 justification_h = 0, justification_v = 0;
  const iTransformation* transformation = nullptr;
  UInt8 scalability_h = 0, scalability_v = 0;
  Int32 inner_padding[4] = {0, 0, 0, 0};  // Left, Up, Right, Down
  Int32 offset_x = 0, offset_y = 0;
  UInt32 flags = 0;
  UInt8 flag_byte = 0;  // 0x4 drop saved extents, 0x40 leave content insets out
};

// The flags words and position of a placement result.
struct PlacementResult {
  Int32 x = 0, y = 0;
  UInt32 flags = 0;
  UInt32 second_flags = 0;
};

// The settings of a laid-out box taken from its source box: sizes and
// inner padding in points x 40 (halves to even), the placement bytes and
// the transformation.
LaidOutBoxSettings InitFromBox(const iBox& box);

// Bit 8 for a vertically growing box whose result has flag 0x10, plus the
// result's second-word bit 4 for a horizontally growing one.
inline UInt32 ExpandFlags(const LaidOutBoxSettings& box, const PlacementResult& r) noexcept {
  const UInt32 v = Expands(box.scalability_v) && (r.flags & 0x10) != 0 ? 1 : 0;
  if (Expands(box.scalability_h)) return v * 256 + ((r.second_flags >> 4) & 1);
  return v * 256;
}

// Passes a child's result flags up to the box's result.
inline void PassResultFlags(const LaidOutBoxSettings& box, const PlacementResult& c, PlacementResult& r) noexcept {
  using box_geometry::Saturate;
  if (box.offset_x != 0 || box.offset_y != 0) {
    r.x = Saturate(Int64{c.x} + box.offset_x);
    r.y = Saturate(Int64{c.y} + box.offset_y);
  }
  if ((box.flags & 0x10) != 0) return;
  r.second_flags |= c.second_flags & 0x1;
  if (box.scalability_h == 1 || (c.second_flags & 0x200) != 0) r.second_flags |= 0x200;
  r.flags |= c.flags & 0x1;
  if (box.scalability_v == 1) {
    r.flags |= 0x300;
  } else if ((c.flags & 0x200) != 0) {
    r.flags |= 0x200;
  }
  if ((box.flags & 0x1) != 0) r.flags &= ~0x100u;
  if ((box.flags & 0x8) != 0) {
    r.flags |= 0x9;
    r.second_flags |= 0x9;
  }
  if ((box.flags & 0x100) != 0) {
    r.flags |= 1u << 26;
    r.second_flags |= 1u << 26;
  }
}

// The extents of the box's four corners under the transformation.
template <typename tBoxInsets>
void TransformExtents(const Common::Matrix2D& m, tBoxInsets& e) noexcept {
  using namespace box_geometry;
  const double corners[4][2] = {{-double(e.outer.Side(kLeft)), -double(e.outer.Side(kUp))},
                                {double(e.outer.Side(kRight)), double(e.outer.Side(kDown))},
                                {double(e.outer.Side(kRight)), -double(e.outer.Side(kUp))},
                                {-double(e.outer.Side(kLeft)), double(e.outer.Side(kDown))}};
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    double x = corners[i][0], y = corners[i][1];
    m.Mult(x, y);
    if (i == 0 || x < min_x) min_x = x;
    if (i == 0 || y < min_y) min_y = y;
    if (i == 0 || x > max_x) max_x = x;
    if (i == 0 || y > max_y) max_y = y;
  }
  auto round = [](double v) {
    const double r = std::nearbyint(v);
    if (!(r == r)) return Int32{0};
    return Saturate(r >= 9.2e18 ? INT64_MAX : r <= -9.2e18 ? INT64_MIN : static_cast<Int64>(r));
  };
  e.outer.Side(kLeft) = Saturate(-Int64{round(min_x)});
  e.outer.Side(kUp) = Saturate(-Int64{round(min_y)});
  e.outer.Side(kRight) = round(max_x);
  e.outer.Side(kDown) = round(max_y);
}

// How a laid-out box fits what its content drew into the room inside its
// padding. Coordinates are the box's own: origin at its top-left corner,
// y down, in layout units.
struct ContentFitSettings {
  // Sizing mode across and down: 2 scales the content to the room, 3 and 4
  // shrink it to the room when it is larger; others keep its size.
  UInt8 mode[2] = {1, 1};
  // Where the fitted content goes in the room, across and down: 1 start,
  // 2 centre, 3 end; others leave it where the matrix alone puts it.
  UInt8 align[2] = {1, 1};
  Int32 room_x = 0, room_y = 0, room_width = 0, room_height = 0;
  // The content's own transformation, identity when it has none.
  Common::Matrix2D matrix;
};

// Whether a sizing mode fits the content to the box on its axis.
inline bool FitsContentToRoom(UInt8 mode) noexcept { return mode == 2 || mode == 3 || mode == 4; }

// The rectangle (x, y, width, height) the matrix's linear part maps the
// content's rectangle to: its corners mapped and rounded as the box's
// extents are, and their bounds.
IntRect TransformedContentBox(const Common::Matrix2D& matrix, Int32 x, Int32 y, Int32 width, Int32 height);

// The matrix that draws the content, measured untransformed as `content`
// (x, y, width, height), fitted to the room: the linear part of the
// settings' matrix, then per axis the scale of the mode (only for a room
// and a drawn extent above 0), then the move that aligns the result in the
// room, then the matrix's own translation.
Common::Matrix2D ContentFitMatrix(const ContentFitSettings& fit, Int32 x, Int32 y, Int32 width, Int32 height);

// Fits a content block's extents (`block`, outer extents Left/Up/Right/Down)
// to a placement `p` with the box's padding: growing boxes (scalability
// above 6) spread the room by gravity, scalability 5 takes the excess back
// unless the placement has flag 0x1000. The result takes p's flags without
// 0x4.
template <typename tBoxInsets>
void FitContentBlock(const LaidOutBoxSettings& box, const tBoxInsets& p, UInt32 p_flags, tBoxInsets& block,
                     UInt32& result_flags) noexcept {
  using namespace box_geometry;
  result_flags = p_flags & ~0x4u;
  const bool with_insets = (box.flag_byte & 0x40) == 0;
  auto side = [&](UInt8 d) {
    return Int64{p.outer.Side(d)} + box.inner_padding[d] + (with_insets ? p.insets.Side(d) : 0);
  };
  auto fit = [&](UInt8 scalability, UInt8 gravity, Int64 near_extra, Int64 far_extra, Int32& near_side, Int32& far_side) {
    const Int64 span = Abs64(near_extra + far_extra);
    const Int64 content = Abs64(Int64{near_side} + far_side);
    if (scalability > 6) {
      const Int64 room = std::max<Int64>(0, span - content);
      if (gravity == 2) {
        near_side = Saturate(near_side + room / 2);
        far_side = Saturate(far_side + (room - room / 2));
      } else if (gravity == 1) {
        near_side = Saturate(near_side + room);
      } else if (gravity == 6) {
        near_side = Saturate(near_side + near_extra);
        far_side = Saturate(far_side + far_extra);
      } else {
        far_side = Saturate(far_side + room);
      }
    } else if (scalability == 5 && (p_flags & 0x1000) == 0) {
      const Int64 excess = std::max<Int64>(0, content - span);
      if (gravity == 1) {
        near_side = Saturate(near_side - excess);
      } else if (gravity == 2) {
        near_side = Saturate(near_side - excess / 2);
        far_side = Saturate(far_side - (excess - excess / 2));
      } else {
        far_side = Saturate(far_side - excess);
      }
    }
  };
  fit(box.scalability_h, box.gravity_h, side(kLeft), side(kRight), block.outer.Side(kLeft), block.outer.Side(kRight));
  fit(box.scalability_v, box.gravity_v, side(kUp), side(kDown), block.outer.Side(kUp), block.outer.Side(kDown));
}

// Releases the saved extents of a box marked 0x4 unless they still matter:
// a negative outer extent, or a box narrower or lower than what they hold.
template <typename tBoxInsets>
void DropSavedExtents(const LaidOutBoxSettings& box, std::unique_ptr<tBoxInsets>& saved) noexcept {
  using namespace box_geometry;
  if (!saved || (box.flag_byte & 0x4) == 0) return;
  for (UInt8 d = 0; d < 4; ++d) {
    if (saved->outer.Side(d) < 0) return;
  }
  const Int64 across = Int64{saved->outer.Side(kLeft)} + saved->outer.Side(kRight) + saved->insets.Side(kLeft) +
                       saved->insets.Side(kRight);
  const Int64 down = Int64{saved->outer.Side(kUp)} + saved->outer.Side(kDown) + saved->insets.Side(kUp) +
                     saved->insets.Side(kDown);
  if (Abs64(box.width) < across || Abs64(box.height) < down) return;
  saved.reset();
}

}  // namespace Layout
}  // namespace zel
