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
  const double x0 = m_x, y0 = m_y;
  m_x = x0 + c.ex * kUnit;
  m_y = y0 - c.ey * kUnit;
  mp_builder->CurveTo(x0 + c.c1x * kUnit, y0 - c.c1y * kUnit, x0 + c.c2x * kUnit, y0 - c.c2y * kUnit, m_x, m_y);
}

void ClippingPath::QuadCurveRelative(const Layout::QuadCurveRecord& c) {
  BeginOperation();
  const double x0 = m_x, y0 = m_y;
  const double qx = x0 + c.cx * kUnit, qy = y0 - c.cy * kUnit;
  m_x = x0 + c.ex * kUnit;
  m_y = y0 - c.ey * kUnit;
  // The cubic with the same curve: controls two thirds of the way from
  // each end point to the quadratic control.
  mp_builder->CurveTo(x0 + 2.0 / 3.0 * (qx - x0), y0 + 2.0 / 3.0 * (qy - y0), m_x + 2.0 / 3.0 * (qx - m_x),
                      m_y + 2.0 / 3.0 * (qy - m_y), m_x, m_y);
}

void ClippingPath::ArcRelative(const Layout::ArcRecord& a) {
  BeginOperation();
  bool large_arc = true, sweep = true;
  switch (a.arc_type) {
    case 2: large_arc = true, sweep = false; break;
    case 3: large_arc = false, sweep = true; break;
    case 4: large_arc = false, sweep = false; break;
    default: break;
  }
  m_x += a.dx * kUnit;
  m_y -= a.dy * kUnit;
  mp_builder->CreateArcPath(large_arc, sweep, a.rx * kUnit, a.ry * kUnit, -a.rotation, m_x, m_y);
}

void ClippingPath::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  BeginOperation();
  mp_builder->GetImpl()->re(m_x + x * kUnit, m_y - y * kUnit - h * kUnit, w * kUnit, h * kUnit);
}

void ClippingPath::AddPathElements(Layout::ElementListView list) { Layout::ReplayPathElements(list, *this); }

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

}  // namespace PDF
}  // namespace zel
