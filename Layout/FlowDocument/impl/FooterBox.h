// The box a page's footer is laid out in.
#pragma once

#include <algorithm>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

// The footer's box spans the body's width and stands with its bottom at the
// footer's distance from the page's bottom edge. Content is placed from the
// top down, so the box is first aligned to the bottom of its room: the
// footer is measured from a top of 0 and its height recorded as the box's
// extent. From then on the box is aligned to the top that extent gives and
// the footer is placed from there. When floats make a placement taller than
// the extent recorded, the new height is recorded, the top moves up by the
// difference and the footer is placed again; a placement no taller than
// the extent recorded, or one no float made taller, is accepted.
class FooterBox {
 public:
  // How the box is aligned down its room.
  static constexpr UInt8 kAlignStart = 1;
  static constexpr UInt8 kAlignEnd = 3;

  FooterBox(Int32 page_height, Int32 distance) noexcept : m_page_height(page_height), m_distance(distance) {}

  // The box keeps to the bottom of its room until an extent is recorded,
  // then to the top that extent gives.
  UInt8 DownMode() const noexcept { return m_recorded ? kAlignStart : kAlignEnd; }

  // The top the footer is placed from: 0 while it is measured (a box kept
  // to the bottom has no top before its height is known), else its
  // distance plus its extent above the page's bottom edge.
  Int32 Top() const noexcept {
    if (DownMode() == kAlignEnd) return 0;
    const Int64 top = Int64{m_page_height} - m_distance - m_extent;
    return static_cast<Int32>(std::clamp<Int64>(top, kLow, kHigh));
  }
  // The height the measuring placement used.
  void Measure(Int32 height) noexcept {
    m_extent = height;
    m_recorded = true;
  }
  // A placement from Top() used `placed`; `affected` tells whether floats
  // reached into it. Answers whether the placement stands; otherwise the
  // taller height is recorded and the footer is to be placed again.
  bool Accept(Int32 placed, bool affected) noexcept {
    if (placed <= m_extent || !affected) return true;
    m_extent = placed;
    return false;
  }
  // The footer's height: what the last accepted placement was placed under.
  Int32 Extent() const noexcept { return m_extent; }
  // How far the box reaches above the body's bottom margin (`bottom`
  // units): the body gives way by that much.
  Int32 Extension(Int32 bottom) const noexcept {
    const Int64 reach = Int64{m_distance} + m_extent - bottom;
    return static_cast<Int32>(std::clamp<Int64>(reach, 0, kHigh));
  }

 private:
  static constexpr Int64 kLow = -Int64{0x7fffffff} - 1;
  static constexpr Int64 kHigh = 0x7fffffff;
  Int32 m_page_height;
  Int32 m_distance;
  Int32 m_extent = 0;
  bool m_recorded = false;
};

}  // namespace Layout
}  // namespace zel
