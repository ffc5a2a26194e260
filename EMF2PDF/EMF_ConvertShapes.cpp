// Lines, curves, closed shapes and regions.
#include <cmath>

#include "EMF2PDF/EMF_ConvertBase.h"

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"

namespace zel {
namespace EMF {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Types 2 to 6 carry 32-bit points and 85 to 89 the same shapes with 16-bit points. In base terms
// 2 is a Bezier, 3 a polygon, 4 a polyline, and 5 and 6 are the Bezier and polyline that continue
// from the current position. A record whose counts do not fit returns true with nothing drawn and
// the position unchanged.
bool EMF_ConvertBase::PolyRecord(const RecordReader& r, UInt32 type) {
  const bool small = type >= 85;
  const UInt32 base = small ? type - 83 : type;  // 85..89 -> 2..6
  // Held in 64 bits so that n * stride cannot wrap before Has checks it: the largest 32-bit count
  // times 8 still fits.
  const UInt64 n = r.U32(24);
  const UInt64 stride = small ? 4 : 8;
  // Counts are checked against the record before anything is drawn.
  if (n == 0 || !r.Has(28, n * stride)) return true;
  const bool bezier = base == 2 || base == 5;
  const bool to = base == 5 || base == 6;
  // A curve takes three points after its start. Type 5 starts at the current position, so n = 6 is
  // two curves; type 2 supplies its own start, so two curves need n = 7.
  if (bezier && (to ? n % 3 != 0 : (n < 4 || (n - 1) % 3 != 0))) return true;
  auto pt = [&](UInt64 i) {
    return small ? TransformPoint(r.I16(28 + 4 * i), r.I16(30 + 4 * i))
                 : TransformPoint(r.I32(28 + 8 * i), r.I32(32 + 8 * i));
  };
  // Untransformed coordinate k (0 for x, 1 for y) of point i, so that the closing test below
  // compares exact integers rather than rounded page values.
  auto raw = [&](UInt64 i, int k) {
    return small ? static_cast<Int32>(r.I16(28 + 4 * i + 2 * k)) : r.I32(28 + 8 * i + 4 * k);
  };
  // True when this record opened the path itself and so has to finish it. Inside a path bracket it
  // is false: the points are appended and painting is left to whoever ends the bracket.
  const bool own = BeginPathIfNone();
  EMF_DeviceContext& dc = m_dc.back();
  // The current position is kept already transformed, so it goes into the path as it stands. In an
  // open bracket the path simply carries on, and a MoveTo here would break the figure in two.
  if (own && to) m_path.MoveTo(dc.m_cur_pos[0], dc.m_cur_pos[1]);
  Common::Point last{};
  if (bezier) {
    UInt64 i = 0;
    if (!to) {
      last = pt(0);
      m_path.MoveTo(last.x, last.y);
      i = 1;
    }
    for (; i + 3 <= n; i += 3) {
      const Common::Point a = pt(i), b = pt(i + 1), c = pt(i + 2);
      m_path.CurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
      last = c;
    }
    // A Bezier that ends on its own first point is closed, so that its ends meet in a join instead
    // of two caps. It still passes false to FinishPath, unlike a polygon.
    if (!to && raw(0, 0) == raw(n - 1, 0) && raw(0, 1) == raw(n - 1, 1)) m_path.Close();
  } else {
    for (UInt64 i = 0; i < n; ++i) {
      last = pt(i);
      if (i == 0 && !to) m_path.MoveTo(last.x, last.y);
      else m_path.LineTo(last.x, last.y);
    }
    if (base == 3) m_path.Close();
  }
  // Types 2 to 4 leave the current position alone; the continuing forms move it to their final
  // point.
  if (to) dc.m_cur_pos[0] = last.x, dc.m_cur_pos[1] = last.y;
  if (own) FinishPath(base == 3);
  return true;
}

// The point counts of the figures start at offset 32 and one shared array of points follows them.
// Types 8 and 91 close their figures; the others handled here leave them open.
bool EMF_ConvertBase::PolyPolyRecord(const RecordReader& r, UInt32 type) {
  const bool small = type >= 90;
  const bool polygon = type == 8 || type == 91;
  const UInt64 npolys = r.U32(24), total = r.U32(28);
  const UInt64 stride = small ? 4 : 8;
  if (npolys == 0 || !r.Has(32, npolys * 4)) return true;
  const UInt64 pts = 32 + npolys * 4;
  if (!r.Has(pts, total * stride)) return true;
  UInt64 sum = 0;
  // A count of 0 is taken as 1 because the drawing loop reads a first point for a figure before it
  // looks at the count. Counts 3, 0, 2 with a total of 5 add up to 6, so the record is dropped
  // before k could run past the array.
  for (UInt64 j = 0; j < npolys; ++j) sum += std::max<UInt64>(1, r.U32(32 + 4 * j));
  if (sum > total) return true;
  auto pt = [&](UInt64 i) {
    return small ? TransformPoint(r.I16(pts + 4 * i), r.I16(pts + 4 * i + 2))
                 : TransformPoint(r.I32(pts + 8 * i), r.I32(pts + 8 * i + 4));
  };
  // All figures go into one path and are finished together, so overlapping polygons are filled as
  // a single shape rather than one over another.
  const bool own = BeginPathIfNone();
  UInt64 k = 0;
  for (UInt64 j = 0; j < npolys; ++j) {
    const UInt64 c = r.U32(32 + 4 * j);
    const Common::Point p0 = pt(k++);
    m_path.MoveTo(p0.x, p0.y);
    for (UInt64 i = 1; i < c; ++i) {
      const Common::Point p = pt(k++);
      m_path.LineTo(p.x, p.y);
    }
    if (polygon) m_path.Close();
  }
  if (own) FinishPath(polygon);
  return true;
}

// One type byte per point follows the point array: 6 moves, 2 draws a line, 4 starts a Bezier, and
// a value one higher than 2 or 4 also closes the figure. Points with other bytes are passed over.
bool EMF_ConvertBase::PolyDraw(const RecordReader& r, bool small) {
  const UInt64 n = r.U32(24);
  const UInt64 stride = small ? 4 : 8;
  if (!r.Has(28, n * stride + n)) return true;
  const UInt64 types = 28 + n * stride;
  auto pt = [&](UInt64 i) {
    return small ? TransformPoint(r.I16(28 + 4 * i), r.I16(30 + 4 * i))
                 : TransformPoint(r.I32(28 + 8 * i), r.I32(32 + 8 * i));
  };
  const bool own = BeginPathIfNone();
  EMF_DeviceContext& dc = m_dc.back();
  if (own) m_path.MoveTo(dc.m_cur_pos[0], dc.m_cur_pos[1]);
  bool open = false;
  Common::Point last{0, 0};
  bool drawn = false;
  for (UInt64 i = 0; i < n;) {
    const Byte t = r.U8(types + i);
    if (t == 6) {
      last = pt(i), m_path.MoveTo(last.x, last.y), open = true, drawn = true;
      ++i;
    } else if (t == 2 || t == 3) {
      last = pt(i), m_path.LineTo(last.x, last.y), drawn = true;
      if (t == 3) m_path.Close(), open = false;
      ++i;
    } else if (t == 4) {
      if (i + 2 >= n && own) {
        // The record's own path goes with it, so that later records are not
        // swallowed by a bracket nobody closes; a caller's bracket keeps
        // what the record added.
        m_path.Clear();
        m_in_path = false;
      }
      // The path is tidied up before this check because a failure leaves the function here. With n
      // = 5 and a curve starting at i = 3, points 3, 4 and 5 are needed, and i + 2 = 5 fails the
      // test.
      ZEL_VERIFY_AT(i + 2 < n, __LINE__, __FILE__, "Process_EMR_PolyDraw",
                    "Not enough data provided to complete bezier curve");
      const Common::Point a = pt(i), b = pt(i + 1), c = pt(i + 2);
      m_path.CurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
      last = c, drawn = true;
      // The closing flag of a curve sits on the last of its three points, so the type byte at i +
      // 2 is read, not the one at i.
      if (r.U8(types + i + 2) == 5) m_path.Close(), open = false;
      i += 3;
    } else {
      ++i;
    }
  }
  if (n > 1 && open) m_path.Close();
  if (own) FinishPath(false);
  // Without a point that drew or moved, last is still its initial 0, 0, which must not replace the
  // current position.
  if (drawn) dc.m_cur_pos[0] = last.x, dc.m_cur_pos[1] = last.y;
  return true;
}

// Appends the arc of the ellipse box (cx +- rx, cy +- ry) from a1 over the
// sweep, in logical (transformed per point) or page coordinates, with a
// line to its first point.
void EMF_ConvertBase::AddArc(EMF_Path& p, double cx, double cy, double rx, double ry, double a1_deg,
                             double sweep_deg, bool logical) {
  // Nothing is added for an empty or non-finite arc, not even the leading line, so callers that
  // need the path to reach an end point add that line themselves.
  if (sweep_deg == 0 || !std::isfinite(sweep_deg) || !std::isfinite(a1_deg)) return;
  // The result is a flat list of x, y pairs: the start point first, then six numbers for each
  // curve. That is why the loop below starts at index 2 and steps by 6.
  const std::vector<double> pts =
      PDF::ElementBuilder::ArcToBezier(cx - rx, cy - ry, 2 * rx, 2 * ry, a1_deg, sweep_deg);
  auto map = [&](size_t i) {
    if (!logical) return Common::Point{pts[i], pts[i + 1]};
    return TransformPoint(pts[i], pts[i + 1]);
  };
  if (pts.size() < 2) return;
  const Common::Point s = map(0);
  p.LineTo(s.x, s.y);
  for (size_t i = 2; i + 6 <= pts.size(); i += 6) {
    const Common::Point a = map(i), b = map(i + 2), c = map(i + 4);
    p.CurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
  }
}

bool EMF_ConvertBase::ArcRecord(const RecordReader& r, UInt32 type) {
  const double l = r.I32(8), t = r.I32(12), rt = r.I32(16), b = r.I32(20);
  const double xs = r.I32(24), ys = r.I32(28), xe = r.I32(32), ye = r.I32(36);
  const double cx = (l + rt) / 2, cy = (t + b) / 2, rx = std::fabs(rt - l) / 2, ry = std::fabs(b - t) / 2;
  const double a1 = std::atan2(ys - cy, xs - cx), a2 = std::atan2(ye - cy, xe - cx);
  // Both angles come from atan2, so their difference may have either sign and is turned to suit
  // the arc direction. From 170 to -170 degrees the difference is -340: direction 2 adds 360 and
  // sweeps 20, the other direction keeps -340.
  double s = a2 - a1;
  if (m_dc.back().m_arc_direction == 2) {
    if (s < 0) s += 2 * kPi;
  } else if (s > 0) {
    s -= 2 * kPi;
  }
  const Common::Point P1 = TransformPoint(cx + rx * std::cos(a1), cy + ry * std::sin(a1));
  const Common::Point P2 = TransformPoint(cx + rx * std::cos(a2), cy + ry * std::sin(a2));
  const Common::Point C = TransformPoint(cx, cy);
  const bool own = BeginPathIfNone();
  EMF_DeviceContext& dc = m_dc.back();
  const double d1 = a1 * 180 / kPi, ds = s * 180 / kPi;
  switch (type) {
    case 45:
      m_path.MoveTo(P1.x, P1.y);
      AddArc(m_path, cx, cy, rx, ry, d1, ds, true);
      break;
    case 46:
      m_path.MoveTo(P1.x, P1.y);
      AddArc(m_path, cx, cy, rx, ry, d1, ds, true);
      m_path.Close();
      break;
    case 47:
      // Starting at the centre makes the leading line of AddArc the first radius of the pie; the
      // LineTo after the arc draws the second.
      m_path.MoveTo(C.x, C.y);
      AddArc(m_path, cx, cy, rx, ry, d1, ds, true);
      m_path.LineTo(C.x, C.y);
      m_path.Close();
      break;
    default:  // ARCTO
      if (own) m_path.MoveTo(dc.m_cur_pos[0], dc.m_cur_pos[1]);
      m_path.LineTo(P1.x, P1.y);
      AddArc(m_path, cx, cy, rx, ry, d1, ds, true);
      // Ends the path exactly on P2, the point stored as the new current position, even if the arc
      // added nothing or ended a rounding error away.
      m_path.LineTo(P2.x, P2.y);
      dc.m_cur_pos[0] = P2.x, dc.m_cur_pos[1] = P2.y;
      break;
  }
  if (own) FinishPath(type == 46 || type == 47);
  return true;
}

bool EMF_ConvertBase::AngleArc(const RecordReader& r) {
  const double x = r.I32(8), y = r.I32(12), rad = r.U32(16);
  const double start = r.F32(20), sweep = r.F32(24);
  EMF_DeviceContext& dc = m_dc.back();
  // The record measures its start angle counter-clockwise while logical y normally grows
  // downwards, so the sign is turned. A start of 90 becomes -90, which puts P1 at y - rad, above
  // the centre.
  const double a = -start, s = dc.m_arc_direction == 2 ? sweep : -sweep;
  const double ar = a * kPi / 180, er = (a + s) * kPi / 180;
  const Common::Point P1 = TransformPoint(x + rad * std::cos(ar), y + rad * std::sin(ar));
  const Common::Point P2 = TransformPoint(x + rad * std::cos(er), y + rad * std::sin(er));
  const bool own = BeginPathIfNone();
  if (own) m_path.MoveTo(dc.m_cur_pos[0], dc.m_cur_pos[1]);
  m_path.LineTo(P1.x, P1.y);
  AddArc(m_path, x, y, rad, rad, a, s, true);
  if (own) FinishPath(false);
  dc.m_cur_pos[0] = P2.x, dc.m_cur_pos[1] = P2.y;
  return true;
}

// Unlike ArcRecord, this builds its curves directly in page space, from a transformed centre and
// projected radii, and hands a path of its own to PaintShape instead of adding to m_path.
bool EMF_ConvertBase::Ellipse(const RecordReader& r) {
  const double l = r.I32(8), t = r.I32(12), rt = r.I32(16), b = r.I32(20);
  const Common::Point c = TransformPoint((l + rt) / 2, (t + b) / 2);
  double rx, ry;
  ProjectLength(std::fabs(rt - l) / 2, std::fabs(b - t) / 2, rx, ry);
  // With positive radii the arc at angle 0 starts at c.x + rx, where MoveTo puts the path, so the
  // loop can skip the first point of the list.
  rx = std::fabs(rx), ry = std::fabs(ry);
  EMF_Path p;
  p.MoveTo(c.x + rx, c.y);
  // Four quarter arcs in page space.
  const std::vector<double> pts = PDF::ElementBuilder::ArcToBezier(c.x - rx, c.y - ry, 2 * rx, 2 * ry, 0, 360);
  for (size_t i = 2; i + 6 <= pts.size(); i += 6)
    p.CurveTo(pts[i], pts[i + 1], pts[i + 2], pts[i + 3], pts[i + 4], pts[i + 5]);
  p.Close();
  PaintShape(p, true, true);
  return true;
}

// The four corners are transformed one by one, so a rotated or skewed mapping gives a
// parallelogram rather than an upright box.
bool EMF_ConvertBase::Rectangle(const RecordReader& r) {
  const double l = r.I32(8), t = r.I32(12), rt = r.I32(16), b = r.I32(20);
  const Common::Point p1 = TransformPoint(l, t), p2 = TransformPoint(rt, t), p3 = TransformPoint(rt, b),
                      p4 = TransformPoint(l, b);
  EMF_Path p;
  p.MoveTo(p1.x, p1.y);
  p.LineTo(p2.x, p2.y);
  p.LineTo(p3.x, p3.y);
  p.LineTo(p4.x, p4.y);
  p.Close();
  PaintShape(p, true, true);
  return true;
}

bool EMF_ConvertBase::RoundRect(const RecordReader& r) {
  double l = r.I32(8), t = r.I32(12), rt = r.I32(16), b = r.I32(20);
  // The corners below are placed on the assumption that l and t are the smaller coordinates.
  if (l > rt) std::swap(l, rt);
  if (t > b) std::swap(t, b);
  // The corner ellipse is held to the size of the box: a corner width of 160 on a box 100 wide
  // becomes 100, so rx is 50 and the two arcs meet in the middle of the edge.
  const double w = std::min(rt - l, static_cast<double>(r.I32(24)));
  const double h = std::min(b - t, static_cast<double>(r.I32(28)));
  const bool own = BeginPathIfNone();
  const double rx = std::fabs(w) / 2, ry = std::fabs(h) / 2;
  // The path starts on the left edge, where the first arc begins at 180 degrees. That arc ends at
  // 270, where the sine is -1 and y is therefore t, the top edge.
  const Common::Point s = TransformPoint(l, t + ry);
  m_path.MoveTo(s.x, s.y);
  // Corners in turn (top-left, top-right, bottom-right, bottom-left),
  // joined by the edges that the arcs' leading lines draw.
  AddArc(m_path, l + rx, t + ry, rx, ry, 180, 90, true);
  AddArc(m_path, rt - rx, t + ry, rx, ry, 270, 90, true);
  AddArc(m_path, rt - rx, b - ry, rx, ry, 0, 90, true);
  AddArc(m_path, l + rx, b - ry, rx, ry, 90, 90, true);
  if (rx == 0 || ry == 0) {
    const Common::Point a = TransformPoint(rt, t), c = TransformPoint(rt, b), d = TransformPoint(l, b);
    m_path.LineTo(a.x, a.y), m_path.LineTo(c.x, c.y), m_path.LineTo(d.x, d.y);
  }
  m_path.Close();
  if (own) FinishPath(true);
  return true;
}

bool EMF_ConvertBase::SetPixel(const RecordReader& r) {
  const double x = r.I32(8), y = r.I32(12);
  const UInt32 c = r.U32(16);
  const Common::Point p1 = TransformPoint(x, y), p2 = TransformPoint(x + 1, y), p3 = TransformPoint(x + 1, y + 1),
                      p4 = TransformPoint(x, y + 1);
  EMF_Path p;
  p.MoveTo(p1.x, p1.y), p.LineTo(p2.x, p2.y), p.LineTo(p3.x, p3.y), p.LineTo(p4.x, p4.y), p.Close();
  // The pixel is drawn apart from an open path bracket.
  PDF::Element* e = MakePathElement(p);
  // The colour has red in its low byte: 0x0080FF gives red 255, green 128 and blue 0. It comes
  // from the record, so the selected brush plays no part.
  ApplyFill(e, ColorPt((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0), nullptr, 1);
  Write(e);
  return true;
}

bool EMF_ConvertBase::LineTo(const RecordReader& r) {
  const Common::Point p = TransformPoint(r.I32(8), r.I32(12));
  EMF_DeviceContext& dc = m_dc.back();
  if (m_in_path) {
    m_path.LineTo(p.x, p.y);
  } else {
    BeginPathIfNone();
    m_path.MoveTo(dc.m_cur_pos[0], dc.m_cur_pos[1]);
    m_path.LineTo(p.x, p.y);
    FinishPath(false);
  }
  dc.m_cur_pos[0] = p.x, dc.m_cur_pos[1] = p.y;
  return true;
}

// PAINTRGN data has no brush index, so its region starts at offset 28 instead of 32. The rectangle
// count is 8 bytes into the region header and the rectangles follow its 32 bytes.
bool EMF_ConvertBase::FillRegion(const RecordReader& r, bool paint) {
  const UInt32 n = r.U32(paint ? 28 + 8 : 32 + 8);
  const UInt64 rects = (paint ? 28 : 32) + 32;
  ClipRegion reg = RegionFromRects(r, rects, n, false);
  if (reg.Empty()) return true;
  EMF_Path p;
  for (const ClipContour& c : reg.contours) {
    p.MoveTo(c[0].x, c[0].y);
    for (size_t i = 1; i < c.size(); ++i) p.LineTo(c[i].x, c[i].y);
    p.Close();
  }
  EMF_DeviceContext& dc = m_dc.back();
  // ApplyBrush works from the device context, so the record's brush is put there for this one fill
  // and the selected one put back afterwards. An index outside the table leaves the selected brush
  // in place.
  const UInt32 saved = dc.m_brush;
  if (!paint) {
    const UInt32 b = r.U32(28);
    // The high bit marks a stock object: 0x80000002 is stock brush 2, found at m_first_brush + 2
    // in the object table.
    if (b & 0x80000000u) {
      const UInt32 k = b & 0x7FFFFFFFu;
      if (k <= 4) dc.m_brush = m_first_brush + k;
      else if (k == 5) dc.m_brush = 0;
      // The DC brush colour is never recorded: the selected brush paints.
      else if (k == 18) ZEL_SOFT_ASSERT(false, "EMR_SELECTOBJECT EMF_DC_BRUSH is not implemented");
    } else if (ValidSlot(b)) {
      dc.m_brush = b;
    }
  }
  PDF::Element* e = MakePathElement(p);
  ApplyBrush(e);
  m_dc.back().m_brush = saved;
  Write(e);
  return true;
}

bool EMF_ConvertBase::FrameRegion(const RecordReader& r) {
  double t, ty;
  ProjectLength(r.I32(32), r.I32(36), t, ty);
  const UInt32 n = r.U32(40 + 8);
  ClipRegion reg = RegionFromRects(r, 40 + 32, n, false);
  if (reg.Empty()) return true;
  const UInt32 b = r.U32(28);
  // A brush index outside the table paints with black.
  ColorPt color(0, 0, 0);
  if (b & 0x80000000u) {
    const UInt32 k = b & 0x7FFFFFFFu;
    if (k <= 4) color = m_objects[m_first_brush + k].m_brush_color;
  } else if (ValidSlot(b)) {
    color = m_objects[b].m_brush_color;
  }
  BeginGroup();
  // The region becomes the clip for the stroke of its own outline. The group keeps this clip from
  // reaching later records, so EndGroup has to follow the Write.
  EmitClipPolygon(reg);
  EMF_Path p;
  for (const ClipContour& c : reg.contours) {
    p.MoveTo(c[0].x, c[0].y);
    for (size_t i = 1; i < c.size(); ++i) p.LineTo(c[i].x, c[i].y);
    p.Close();
  }
  PDF::Element* e = MakePathElement(p);
  e->SetPathStroke(true);
  PDF::GState* gs = e->GetGState();
  gs->SetBlendMode(m_dc.back().m_blend_mode);
  gs->SetStrokeColorSpace(PDF::ColorSpace::CreateDeviceRGB());
  // A stroke lies half on each side of the outline and the clip removes the outer half. For a
  // frame 3 wide the line is 6 wide, and the 3 inside the region remain.
  gs->SetLineWidth(std::fabs(2 * t));
  gs->SetLineCap(0);
  gs->SetLineJoin(0);
  // PDF does not allow a miter limit below 1, so a smaller value in the device context is raised.
  gs->SetMiterLimit(std::max(1, m_dc.back().m_miter_limit));
  gs->SetDashPattern({}, 0);
  gs->SetStrokeColor(color);
  Write(e);
  EndGroup();
  return true;
}

}  // namespace EMF
}  // namespace zel
