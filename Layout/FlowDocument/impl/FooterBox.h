// Where a page's footer stands.
#pragma once

#include <algorithm>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// The footer's room ends at the footer's distance from the page's bottom
// edge. The footer section places its content in a box over that room
// (MutableSection::PlaceFooter): first kept to the room's bottom, which
// shows how tall the footer is and where it starts; that top is recorded
// and from then on the footer is placed from it downwards. When floats make
// a placement taller than the height recorded, the top moves up by the
// difference and the footer is placed again; a placement no taller than
// the height recorded, or one no float made taller, is accepted.
class FooterBox {
 public:
  FooterBox(Int32 page_height, Int32 distance, Int32 room) noexcept
      : m_page_height(page_height), m_distance(distance), m_room(room) {}

  bool Recorded() const noexcept { return m_recorded; }
  // The top the footer's room starts at: the room's own top until the
  // footer's top is recorded, then that top.
  Int32 Top() const noexcept {
    if (m_recorded) return m_top;
    return Clamp(Int64{m_page_height} - m_distance - std::max<Int32>(0, m_room));
  }
  // The measuring placement found the footer's content `height` tall,
  // starting at `top`.
  void Measure(Int32 top, Int32 height) noexcept {
    m_top = top;
    m_extent = height;
    m_recorded = true;
  }
  // A placement from Top() was `placed` tall; `affected` tells whether
  // floats reached into it. Answers whether the placement stands; otherwise
  // the taller height is recorded, the top moves up by what it adds and the
  // footer is to be placed again.
  bool Accept(Int32 placed, bool affected) noexcept {
    if (placed <= m_extent || !affected) return true;
    m_top = Clamp(Int64{m_top} - (Int64{placed} - m_extent));
    m_extent = placed;
    return false;
  }
  // The footer's height: what the last accepted placement was placed under.
  Int32 Extent() const noexcept { return m_extent; }
  // How far the footer reaches above the body's bottom margin (`bottom`
  // units): the body gives way by that much.
  Int32 Extension(Int32 bottom) const noexcept {
    const Int64 reach = Int64{m_distance} + m_extent - bottom;
    return static_cast<Int32>(std::clamp<Int64>(reach, 0, kHigh));
  }

 private:
  static constexpr Int64 kLow = -Int64{0x7fffffff} - 1;
  static constexpr Int64 kHigh = 0x7fffffff;
  static Int32 Clamp(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, kLow, kHigh)); }
  Int32 m_page_height;
  Int32 m_distance;
  Int32 m_room;
  Int32 m_top = 0;
  Int32 m_extent = 0;
  bool m_recorded = false;
};

}  // namespace Layout
}  // namespace zel
