/*
 * Turns relative layout steps into absolute points, kept in m_x and m_y, and feeds them to the
 * builder as one path. Each operation passes through BeginOperation first, and FinishClip relies
 * on its count to tell whether there is a path to write.
 */
#include "PDF/ClippingPath.h"

#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"

namespace zel {
namespace PDF {

void ClippingPath::BeginOperation() {
  if (m_element_count == 0) {
    mp_builder->ResetState();
    Element* save = mp_builder->CreateGroupBegin();
    mp_writer->WriteElement(save);
    // Resets again after the save is written, so the path starts from fresh builder state.
    mp_builder->ResetState();
  }
  ++m_element_count;
}

void ClippingPath::MoveBy(Int32 dx, Int32 dy) {
  BeginOperation();
  // Subtracting dy flips the axis: from (0, 0), a step of (40, 80) leads to (1, -2).
  m_x += dx * kUnit;
  m_y -= dy * kUnit;
  mp_builder->MoveTo(m_x, m_y);
}

void ClippingPath::LineBy(Int32 dx, Int32 dy) {
  BeginOperation();
  m_x += dx * kUnit;
  m_y -= dy * kUnit;
  mp_builder->LineTo(m_x, m_y);
}

void ClippingPath::CubicBy(Int32 c1x, Int32 c1y, Int32 c2x, Int32 c2y, Int32 ex, Int32 ey) {
  BeginOperation();
  // Both control points and the end are offsets from the old point, so it is kept before m_x and
  // m_y move.
  const double x0 = m_x, y0 = m_y;
  m_x = x0 + ex * kUnit;
  m_y = y0 - ey * kUnit;
  mp_builder->CurveTo(x0 + c1x * kUnit, y0 - c1y * kUnit, x0 + c2x * kUnit, y0 - c2y * kUnit, m_x, m_y);
}

void ClippingPath::QuadBy(Int32 qx, Int32 qy, Int32 ex, Int32 ey) {
  BeginOperation();
  const double x0 = m_x, y0 = m_y;
  const double cx = x0 + qx * kUnit, cy = y0 - qy * kUnit;
  m_x = x0 + ex * kUnit;
  m_y = y0 - ey * kUnit;
  // The cubic with the same curve: controls two thirds of the way from
  // each end point to the quadratic control.
  mp_builder->CurveTo(x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), m_x + 2.0 / 3.0 * (cx - m_x),
                      m_y + 2.0 / 3.0 * (cy - m_y), m_x, m_y);
}

void ClippingPath::ArcBy(Int32 rx, Int32 ry, double rotation, Int32 arc_kind, Int32 ex, Int32 ey) {
  BeginOperation();
  bool large_arc = true, sweep = true;
  switch (arc_kind) {
    case 2:
      large_arc = true, sweep = false;
      break;
    case 3:
      large_arc = false, sweep = true;
      break;
    case 4:
      large_arc = false, sweep = false;
      break;
    default:
      break;
  }
  m_x += ex * kUnit;
  m_y -= ey * kUnit;
  // The rotation is negated because the y axis is flipped.
  mp_builder->CreateArcPath(large_arc, sweep, rx * kUnit, ry * kUnit, -rotation, m_x, m_y);
}

void ClippingPath::Rectangle(Int32 ox, Int32 oy, Int32 w, Int32 h) {
  BeginOperation();
  const double x = m_x + ox * kUnit;
  // The rectangle hangs down from its offset, so its height is subtracted too: with m_y 100, oy 40
  // and h 80, y is 97. The current point stays put.
  const double y = m_y - oy * kUnit - h * kUnit;
  mp_builder->GetImpl()->re(x, y, w * kUnit, h * kUnit);
}

bool ClippingPath::FinishClip() {
  // With no operation, no save was written either; otherwise the save is still open after this
  // call.
  if (m_element_count == 0) return false;
  ElementBuilderImpl* e = mp_builder->GetImpl();
  e->m_ready = true;
  e->SetPathClip(true);
  e->SetPathFill(false);
  e->SetPathStroke(false);
  mp_writer->WriteElement(e);
  return true;
}

}  // namespace PDF
}  // namespace zel
