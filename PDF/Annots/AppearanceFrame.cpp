#include "PDF/Annots/AppearanceFrame.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Markup.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Element.h"
#include "PDF/ElementPathReplay.h"
#include "PDF/GState.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {
bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }
}  // namespace

void PathData::Push(Byte type, double x, double y) {
  if (m_types.capacity() == 0) {
    // Most appearance paths are a few segments: one step of room for them.
    m_types.reserve(16);
    m_points.reserve(64);
  }
  m_types.push_back(type);
  m_points.push_back(x);
  m_points.push_back(y);
}

void PathData::MoveTo(double x, double y) {
  if (!Finite(x, y)) return;
  Push(1, x, y);
}

void PathData::LineTo(double x, double y) {
  if (!Finite(x, y)) return;
  Push(m_types.empty() ? 1 : 2, x, y);
}

void PathData::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (!(Finite(x1, y1) && Finite(x2, y2) && Finite(x3, y3))) return;
  if (m_types.empty()) {
    Push(1, x3, y3);
    return;
  }
  Push(3, x1, y1);
  m_points.push_back(x2);
  m_points.push_back(y2);
  m_points.push_back(x3);
  m_points.push_back(y3);
}

void PathData::Close() {
  if (!m_types.empty() && m_types.back() != 6) m_types.push_back(6);
}

void PathData::RoundedRect(double x1, double y1, double x2, double y2, double rx, double ry, bool close) {
  MoveTo(x1 + rx, y1);
  LineTo(x2 - rx, y1);
  ArcInBox(x2 - 2 * rx, y1, 2 * rx, 2 * ry, 270, 90);
  LineTo(x2, y2 - ry);
  ArcInBox(x2 - 2 * rx, y2 - 2 * ry, 2 * rx, 2 * ry, 0, 90);
  LineTo(x1 + rx, y2);
  ArcInBox(x1, y2 - 2 * ry, 2 * rx, 2 * ry, 90, 90);
  LineTo(x1, y1 + ry);
  ArcInBox(x1, y1, 2 * rx, 2 * ry, 180, 90);
  if (close) Close();
}

void PathData::ArcInBox(double x, double y, double w, double h, double start_deg, double sweep_deg) {
  double p[ElementBuilder::kMaxArcNumbers];
  const int n = ElementBuilder::ArcToBezier(x, y, w, h, start_deg, sweep_deg, p);
  if (n < 2) return;
  LineTo(p[0], p[1]);
  for (int i = 2; i + 5 < n; i += 6) CurveTo(p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]);
}

ColorSpace InteriorColorSpace(const Markup& annot) {
  return ColorSpaceForComponentCount(annot.GetInteriorColorCompNum());
}

ColorSpace ColorSpaceForComponentCount(Int32 n) {
  if (n == 1) return ColorSpace::CreateDeviceGray();
  if (n == 3) return ColorSpace::CreateDeviceRGB();
  return ColorSpace::CreateDeviceCMYK();
}

AppearanceFrame::AppearanceFrame(Annot& annot, RefreshContext& ctx) : m_annot(annot), mp_target(ctx.m_target) {
  if (mp_target) {
    m_writer.BeginOnObj(mp_target->Resolve(), nullptr, ctx.m_compress_target);
  } else {
    SDF::SDFDoc* doc = annot.GetSDFObj()->GetDoc();
    ZEL_VERIFY(doc, "An annotation without a document cannot hold an appearance");
    m_writer.Begin(*doc, true);
  }
}

void AppearanceFrame::ApplyStyle(Element* e, const ShapeStyle& s) {
  GState* gs = e->GetGState();
  gs->SetLineWidth(std::isfinite(s.width) ? std::fabs(s.width) : 1.0);
  std::vector<double> dash;
  for (double d : s.dash)
    if (std::isfinite(d) && d >= 0) dash.push_back(d);
  if (!dash.empty()) gs->SetDashPattern(dash, 0);
  if (s.fill) {
    gs->SetFillColorSpace(ColorSpaceForComponentCount(s.fill_components));
    gs->SetFillColor(s.fill_color);
  }
  if (s.stroke && s.stroke_components > 0) {
    gs->SetStrokeColorSpace(ColorSpaceForComponentCount(s.stroke_components));
    gs->SetStrokeColor(s.stroke_color);
  }
  if (s.stroke_opacity != 1) gs->SetStrokeAlpha(s.stroke_opacity);
  if (s.fill_opacity != 1) gs->SetFillAlpha(s.fill_opacity);
  if (s.blend_mode != 1) gs->SetBlendMode(s.blend_mode);
  if (s.line_cap >= 0) gs->SetLineCap(s.line_cap);
  if (s.line_join >= 0) gs->SetLineJoin(s.line_join);
  e->SetPathFill(s.fill);
  e->SetPathStroke(s.stroke);
  e->SetWindingFill(true);
}

Element* AppearanceFrame::MakePath(const PathData& path, const ShapeStyle& style) {
  if (!m_builder_fresh) m_builder.Reset();
  m_builder_fresh = false;
  Element* e = m_builder.CreatePath(path.Points().data(), static_cast<Int32>(path.Points().size()),
                                    path.Types().data(), static_cast<Int32>(path.Types().size()));
  ApplyStyle(e, style);
  return e;
}

Element* AppearanceFrame::MakeRect(const Common::Rect& r, const ShapeStyle& style) {
  if (!m_builder_fresh) m_builder.Reset();
  m_builder_fresh = false;
  Element* e = m_builder.CreateRect(r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
  ApplyStyle(e, style);
  return e;
}

Element* AppearanceFrame::MakeBackground(const Common::Rect& r, bool rounded, double rx, double ry,
                                         const ShapeStyle& style) {
  if (!m_builder_fresh) m_builder.Reset();
  m_builder_fresh = false;
  Element* e = BuildBackgroundPath(m_builder, rounded, rx, ry, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
  ApplyStyle(e, style);
  return e;
}

bool AppearanceFrame::BoxOf(Element* e, Common::Rect& box) {
  if (!e->GetBBox(box)) return false;
  box.Normalize();
  return std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2);
}

void AppearanceFrame::Write(Element* e) { m_writer.WriteElement(e); }

SDF::Obj* AppearanceFrame::Finish() {
  SDF::Obj* stream = m_writer.End();
  Common::Rect box = m_annot.GetAnnotBBox(mp_target);
  if (!(std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.x2) && std::isfinite(box.y2)))
    box = Common::Rect(0, 0, 0, 0);
  Annot::AddDefaultApp(stream, box);
  if (!mp_target) m_annot.SetAppearance(stream, Annot::e_normal);
  return stream;
}

SDF::Obj* AppearanceFrame::Finish(const Common::Rect& box) {
  SDF::Obj* stream = m_writer.End();
  Annot::AddDefaultApp(stream, box);
  if (!mp_target) m_annot.SetAppearance(stream, Annot::e_normal);
  return stream;
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
