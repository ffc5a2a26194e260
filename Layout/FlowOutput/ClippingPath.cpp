/*
 * Converts relative layout steps into absolute points and collects them in one builder path, which
 * FinishClip writes as a clip. Each operation goes through BeginOperation first, so the save and
 * the starting move precede any segment, and the count tells FinishClip whether there is anything
 * to write. The curve and arc helpers advance the caller's point, which anchors the next relative
 * step. An object serves one path, since the count is never reset.
 */
#include "Layout/FlowOutput/ClippingPath.h"

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/ElementWriter.h"

namespace zel {
namespace PDF {

ClippingPath::~ClippingPath() = default;

void ClippingPath::BeginOperation() {
  if (m_element_count == 0) {
    ElementBuilder* saver = mp_save_builder != nullptr ? mp_save_builder : mp_builder;
    saver->ResetState();
    mp_writer->WriteElement(saver->CreateGroupBegin());
    saver->ResetState();
    // A save held by the creator's own builder leaves this one free to
    // start from the default state; a save held here must stay on its
    // state stack.
    if (saver != mp_builder) mp_builder->Reset();
    mp_builder->MoveTo(m_x, m_y);
  }
  ++m_element_count;
}

void ClippingPath::MoveRelative(Int32 dx, Int32 dy) {
  BeginOperation();
  m_x += dx * kUnit;
  // Layout y grows downwards and PDF y upwards, hence the subtraction: a dy of 40 lowers m_y by 1
  // point.
  m_y -= dy * kUnit;
  mp_builder->MoveTo(m_x, m_y);
}

void ClippingPath::LineRelative(Int32 dx, Int32 dy) {
  BeginOperation();
  m_x += dx * kUnit;
  m_y -= dy * kUnit;
  mp_builder->LineTo(m_x, m_y);
}

void ClippingPath::CurveRelative(const Layout::CurveRecord& c) {
  BeginOperation();
  AppendCurve(*mp_builder, m_x, m_y, c);
}

void ClippingPath::QuadCurveRelative(const Layout::QuadCurveRecord& c) {
  BeginOperation();
  AppendQuadCurve(*mp_builder, m_x, m_y, c);
}

void ClippingPath::ArcRelative(const Layout::ArcRecord& a) {
  BeginOperation();
  AppendArc(*mp_builder, m_x, m_y, a);
}

void ClippingPath::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  BeginOperation();
  AppendRect(*mp_builder, m_x, m_y, x, y, w, h);
}

void ClippingPath::AddPathElements(Layout::ElementListView list) { Layout::ReplayPathElements(list, *this); }

// On false no save was written either, so there is nothing to restore; on true the save is still
// open, and its restore is left to the creator.
bool ClippingPath::FinishClip(bool non_zero_winding) {
  if (m_element_count == 0) return false;
  ElementBuilderImpl* e = mp_builder->GetImpl();
  e->m_ready = true;
  e->SetPathClip(true);
  e->SetPathFill(false);
  e->SetPathStroke(false);
  e->SetClipWindingFill(non_zero_winding);
  mp_writer->WriteElement(e);
  return true;
}

void AppendCurve(ElementBuilder& builder, double& x, double& y, const Layout::CurveRecord& c) {
  constexpr double k = ClippingPath::kUnit;
  const double x0 = x, y0 = y;
  x = x0 + c.ex * k;
  y = y0 - c.ey * k;
  // Both controls are offsets from the segment's start, not from each other.
  builder.CurveTo(x0 + c.c1x * k, y0 - c.c1y * k, x0 + c.c2x * k, y0 - c.c2y * k, x, y);
}

void AppendQuadCurve(ElementBuilder& builder, double& x, double& y, const Layout::QuadCurveRecord& c) {
  constexpr double k = ClippingPath::kUnit;
  const double x0 = x, y0 = y;
  // With x starting at 0, control 3 and end 6, the cubic controls come out at 2 and 4.
  const double qx = x0 + c.cx * k, qy = y0 - c.cy * k;
  x = x0 + c.ex * k;
  y = y0 - c.ey * k;
  // Controls two thirds of the way from each end point to the quadratic's.
  builder.CurveTo(x0 + 2.0 / 3.0 * (qx - x0), y0 + 2.0 / 3.0 * (qy - y0), x + 2.0 / 3.0 * (qx - x),
                  y + 2.0 / 3.0 * (qy - y), x, y);
}

void AppendArc(ElementBuilder& builder, double& x, double& y, const Layout::ArcRecord& a) {
  constexpr double k = ClippingPath::kUnit;
  bool large_arc = true, sweep = true;
  switch (a.arc_type) {
    case 2: large_arc = true, sweep = false; break;
    case 3: large_arc = false, sweep = true; break;
    case 4: large_arc = false, sweep = false; break;
    // Type 1 and any unlisted value keep both flags set.
    default: break;
  }
  x += a.dx * k;
  y -= a.dy * k;
  // The angle changes sign because the y axis is flipped.
  builder.CreateArcPath(large_arc, sweep, a.rx * k, a.ry * k, -a.rotation, x, y);
}

void AppendRect(ElementBuilder& builder, double x, double y, Int32 ox, Int32 oy, Int32 w, Int32 h) {
  constexpr double k = ClippingPath::kUnit;
  // The rectangle is given by its lower left corner, so the height comes off too: y 700, oy 40, h
  // 200 give 700 - 1 - 5 = 694.
  builder.GetImpl()->re(x + ox * k, y - oy * k - h * k, w * k, h * k);
}

}  // namespace PDF
}  // namespace zel
