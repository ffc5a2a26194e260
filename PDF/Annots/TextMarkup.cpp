/*
 * Builds the appearances of four text markups from their quads and keeps those quads in step with
 * the annotation rectangle. A refresh gathers the usable quads, turns them into path data and
 * hands that to an AppearanceFrame, which makes and writes the elements and is finished last. The
 * line marks share one stroking routine that makes an element per quad, while the highlight fills
 * a single path holding all its quads. Drawing relies on cyclic corner order, where p0 to p1 is
 * the side the text runs along and p3 is p0's other neighbour; the stored order matters only when
 * quads are read or written.
 */
#include "PDF/Annots/TextMarkup.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/Cloud.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/Render/SmallRoutines.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

using Common::Point;

enum class Mark { kUnderline, kStrikeOut, kSquiggly };

double Dist(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The quad grown by `amount` at both ends along P0 to P1.
Quad Stretched(const Quad& q, double amount) {
  // StretchQuad works in place on eight flat numbers, so corner k travels as v[2k] and v[2k + 1];
  // corner 3 sits in v[6] and v[7].
  double v[8];
  for (int k = 0; k < 4; ++k) v[2 * k] = q.p[k].x, v[2 * k + 1] = q.p[k].y;
  StretchQuad(v, amount);
  Quad out;
  for (int k = 0; k < 4; ++k) out.p[k] = Point{v[2 * k], v[2 * k + 1]};
  return out;
}

// The quads an appearance draws, in cyclic order; stored quads with an
// entry that is no finite number are left out.
std::vector<Quad> UsableQuads(const TextMarkup& annot) {
  std::vector<Quad> out;
  const Int32 count = QuadsToDraw(annot.GetQuadPointCount());
  for (Int32 i = 0; i < count; ++i)
    if (StoredQuadIsUsable(annot.GetSDFObj(), i)) out.push_back(annot.GetQuadPoint(i));
  return out;
}

void StrokeQuads(TextMarkup& annot, RefreshContext& ctx, Mark mark) {
  const BorderStyle bs = annot.GetBorderStyle();
  ShapeStyle style;
  // A NaN or infinite border width becomes 1, so it does not reach the stroke.
  style.width = std::isfinite(bs.width) ? bs.width : 1;
  style.dash = bs.dash;
  style.stroke = true;
  style.stroke_components = annot.GetColorCompNum();
  style.stroke_color = annot.GetColor();
  style.stroke_opacity = annot.GetStrokeOpacity();
  style.fill_opacity = annot.GetFillOpacity();
  const std::vector<Quad> quads = UsableQuads(annot);
  AppearanceFrame frame(annot, ctx);
  // The wave allowance is shared evenly: 3 quads get 6666 half waves each. The inner max avoids a
  // division by zero when there are no quads; the outer one keeps the budget at 2 or more, which
  // the clamp below needs because its upper bound must not lie under its lower bound of 2.
  const UInt32 wave_budget =
      std::max<UInt32>(2, kMaxSquigglyHalfWaves / std::max<UInt32>(1, static_cast<UInt32>(quads.size())));
  for (const Quad& q : quads) {
    const Point* p = q.p;
    PathData path;
    switch (mark) {
      case Mark::kUnderline:
        path.MoveTo(p[0].x, p[0].y);
        path.LineTo(p[1].x, p[1].y);
        break;
      case Mark::kStrikeOut:
        // The line runs at about three sevenths of the quad's height: with p0.y = 100 and p3.y =
        // 114 it starts at y = 106. Its x is midway between the two corners of that end, so it
        // stays centred on slanted quads.
        path.MoveTo((p[0].x + p[3].x) / 2, p[0].y + std::fabs(p[3].y - p[0].y) * 0.42857);
        path.LineTo((p[1].x + p[2].x) / 2, p[1].y + std::fabs(p[2].y - p[1].y) * 0.42857);
        break;
      case Mark::kSquiggly: {
        const double len = Dist(p[0], p[1]);
        const double alpha = std::atan2(p[1].y - p[0].y, p[1].x - p[0].x);
        const double height = Dist(p[1], p[2]);
        // A half wave is about a fifth of the quad's height long. For a length of 100 and a height
        // of 12, v is 2.4 and ceil(41.67) gives 42 half waves; a quad of no height uses 2 instead
        // of dividing by zero.
        const double v = height == 0 ? 2 : height / 5;
        double waves = std::ceil(len / v);
        if (!std::isfinite(waves)) waves = 2;
        // Clamp before the cast, since converting a double beyond the UInt32 range is undefined.
        // The step d is then taken from the final count, so the wave still spans the whole side
        // when the budget cuts the count.
        const UInt32 n = static_cast<UInt32>(std::clamp(waves, 2.0, static_cast<double>(wave_budget)));
        const double d = len / n, ca = std::cos(alpha), sa = std::sin(alpha);
        path.MoveTo(p[0].x, p[0].y);
        for (UInt32 k = 0; k < n; ++k) {
          // The sign flips with each half wave, so the curves swing to alternate sides of the
          // baseline. With alpha 0 and d = 4 the first runs from (0, 0) to (4, 0) with control
          // points near (1.41, -1.41) and (2.59, -1.41).
          const double j = (k % 2 == 0) ? -3.1415926 : 3.1415926;
          const double sx = p[0].x + k * d * ca, sy = p[0].y + k * d * sa;
          const double ex = p[0].x + (k + 1) * d * ca, ey = p[0].y + (k + 1) * d * sa;
          path.CurveTo(sx + d / 2 * std::cos(alpha + j / 4), sy + d / 2 * std::sin(alpha + j / 4),
                       ex + d / 2 * std::cos(alpha + 3 * j / 4), ey + d / 2 * std::sin(alpha + 3 * j / 4), ex, ey);
        }
        break;
      }
    }
    Element* e = frame.MakePath(path, style);
    Common::Rect box;
    if (AppearanceFrame::BoxOf(e, box)) annot.IncludeRectangle(box, frame.Target());
    frame.Write(e);
  }
  frame.Finish();
}

// The point at distance `t` from `from` toward `to`.
Point Toward(const Point& from, const Point& to, double t) {
  const double l = Dist(from, to);
  // Coinciding points have no direction, so `from` is returned instead of dividing by zero.
  return l > 0 ? Point{from.x + (to.x - from.x) * t / l, from.y + (to.y - from.y) * t / l} : from;
}

// A quad with every corner rounded by radius r; a quad with a side too
// short for its tangents, or a flat corner, is drawn with sharp corners.
void AppendRoundedQuad(PathData& path, const Point* p, double r) {
  double t[4];
  // Written as a negation so that a NaN radius counts as plain too.
  bool plain = !(r > 0);
  for (int i = 0; i < 4 && !plain; ++i) {
    const Point& c = p[i];
    const Point& prev = p[(i + 3) % 4];
    const Point& next = p[(i + 1) % 4];
    const double ax = prev.x - c.x, ay = prev.y - c.y, bx = next.x - c.x, by = next.y - c.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    if (!(la > 0 && lb > 0)) {
      plain = true;
      break;
    }
    const double cosv = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    const double theta = std::acos(cosv);
    const double tn = std::tan(theta / 2);
    // A circle of radius r touching both sides of a corner meets them r / tan(theta / 2) from it:
    // at a right angle that is r itself. When the sides fold back on each other the distance has
    // no bound, and the quad turns plain.
    t[i] = tn > 1e-9 ? r / tn : HUGE_VAL;
    if (!std::isfinite(t[i])) plain = true;
  }
  // Both tangent lengths of a side must fit on it. With right angles and r = 3 a side of 10 holds
  // 3 + 3, a side of 5 does not.
  if (!plain)
    for (int i = 0; i < 4; ++i)
      if (Dist(p[i], p[(i + 1) % 4]) < t[i] + t[(i + 1) % 4]) plain = true;
  if (plain) {
    path.MoveTo(p[0].x, p[0].y);
    for (int i = 1; i < 4; ++i) path.LineTo(p[i].x, p[i].y);
    path.Close();
    return;
  }
  // This is where the arc of corner 3 ends, so the outline closes on its own starting point.
  const Point start = Toward(p[3], p[0], t[3]);
  path.MoveTo(start.x, start.y);
  for (int i = 0; i < 4; ++i) {
    const Point in = Toward(p[i], p[(i + 3) % 4], t[i]);
    const Point out = Toward(p[i], p[(i + 1) % 4], t[i]);
    path.LineTo(in.x, in.y);
    ComputeArcSegments(path, false, true, in.x, in.y, r, r, 0, out.x, out.y);
  }
  path.Close();
}

}  // namespace

void Underline::RefreshAppearanceImpl(RefreshContext& ctx) {
  Check("RefreshAppearanceImpl");
  StrokeQuads(*this, ctx, Mark::kUnderline);
}

// An invalid annotation returns quietly here, while the other three go through Check.
void StrikeOut::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  StrokeQuads(*this, ctx, Mark::kStrikeOut);
}

void Squiggly::RefreshAppearanceImpl(RefreshContext& ctx) {
  Check("RefreshAppearanceImpl");
  StrokeQuads(*this, ctx, Mark::kSquiggly);
}

void Highlight::RefreshAppearanceImpl(RefreshContext& ctx) {
  Check("RefreshAppearanceImpl");
  ShapeStyle style;
  style.fill = true;
  style.fill_components = GetColorCompNum();
  style.fill_color = GetColor();
  // No colour components means no colour was set; the highlight is then yellow in three
  // components.
  if (style.fill_components == 0) {
    style.fill_components = 3;
    style.fill_color = ColorPt(1, 1, 0);
  }
  style.stroke_opacity = GetStrokeOpacity();
  style.fill_opacity = GetFillOpacity();
  style.blend_mode = e_bl_multiply;
  const std::vector<Quad> quads = UsableQuads(*this);
  const Common::Rect bbox = GetAnnotBBox(ctx.m_target);
  double largest = 0;
  bool any = false;
  Common::Rect raw;
  for (const Quad& q : quads) {
    for (const Point& pt : q.p) {
      if (!any) raw = Common::Rect(pt.x, pt.y, pt.x, pt.y), any = true;
      else raw.IncludePoint(pt.x, pt.y);
    }
    // Squares of the two side lengths; the smaller one counts, and the largest over all quads sets
    // one size for the whole highlight. For a single quad of 200 by 12, s is 12, ext 0.36 and
    // radius 1.08.
    const double up = std::pow(Dist(q.p[0], q.p[3]), 2), along = std::pow(Dist(q.p[0], q.p[1]), 2);
    largest = std::max(largest, std::min(up, along));
  }
  const double s = std::sqrt(largest);
  const double ext = 0.03 * s, radius = 0.18 * s * 0.5;
  Common::Rect overlap;
  // Tested on the unwidened corners, before the loop below grows raw. The annotation box is
  // replaced only if the quads lie wholly outside it.
  const bool intersects = any && overlap.Intersect(raw, bbox);
  AppearanceFrame frame(*this, ctx);
  PathData path;
  for (const Quad& q : quads) {
    const Quad wide = Stretched(q, ext);
    for (const Point& pt : wide.p) raw.IncludePoint(pt.x, pt.y);
    // All quads go into one path, because separate elements in Multiply mode would darken where
    // they overlap.
    AppendRoundedQuad(path, wide.p, radius);
  }
  frame.Write(frame.MakePath(path, style));
  if (any && !intersects) SetAnnotBBox(raw, ctx.m_target);
  frame.Finish();
}

// Only whole groups of eight count, so 19 numbers make 2 quads. Without an array the answer is 1,
// for the rectangle GetQuadPoint then returns.
Int32 TextMarkup::GetQuadPointCount() const {
  SDF::Obj* qp = QuadPointsArray(mp_obj);
  return qp ? static_cast<Int32>(std::min<UInt32>(qp->Size() / 8, 1u << 24)) : 1;
}

Quad TextMarkup::GetQuadPoint(Int32 index) const {
  Check("GetQuadPoint");
  SDF::Obj* qp = QuadPointsArray(mp_obj);
  if (qp && qp->Size() > 7) {
    Quad q = ReadStoredQuad(qp, index, "PDF/Annots/TextMarkup");
    ToCyclicOrder(q);
    return q;
  }
  const Common::Rect r = GetRect();
  return Quad{{{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}}};
}

TextMarkup::PointOrder TextMarkup::DetectQuadPointOrder() const {
  SDF::Obj* qp = QuadPointsArray(mp_obj);
  if (!qp || qp->Size() < 8) return {3, 2, 0, 1};
  Quad q = ReadStoredQuad(qp, 0, "PDF/Annots/TextMarkup");
  return ToCyclicOrder(q) ? PointOrder{3, 2, 0, 1} : PointOrder{0, 1, 2, 3};
}

void TextMarkup::SetQuadPoint(Int32 index, const Quad& q, const PointOrder& order) {
  SDF::Obj* qp = QuadPointsFor(mp_obj, index);
  Quad c = q;
  ToCyclicOrder(c);
  for (UInt32 k = 0; k < 4; ++k) {
    // Stored slot k receives corner order[k]; the clamp keeps a bad order entry from reading
    // outside the quad.
    const Common::Point& p = c.p[std::clamp<Int32>(order[k], 0, 3)];
    PutQuadNumber(qp, static_cast<UInt32>(index) * 8 + 2 * k, p.x);
    PutQuadNumber(qp, static_cast<UInt32>(index) * 8 + 2 * k + 1, p.y);
  }
  const double g = 0.03 * std::hypot(q.p[3].x - q.p[0].x, q.p[3].y - q.p[0].y);
  for (const Common::Point& p : Stretched(c, g).p)
    if (std::isfinite(p.x) && std::isfinite(p.y)) IncludePoint(p.x, p.y);
}

void TextMarkup::ChangeRectImpl(const Common::Rect& n_in) {
  // The order and the old rectangle are read before the base class applies the new one; both
  // describe the state being mapped from.
  const PointOrder order = DetectQuadPointOrder();
  const Common::Rect o = GetRect();
  Markup::ChangeRectImpl(n_in);
  Common::Rect n = n_in;
  n.Normalize();
  const Int32 count = GetQuadPointCount();
  std::vector<Quad> quads;
  // Read every quad before writing: without QuadPoints the first write
  // creates the array.
  for (Int32 i = 0; i < count; ++i) {
    Quad q;
    // GetQuadPoint would fall back to GetRect, which no longer stands for the old rectangle at
    // this point, so the corners come from the saved one.
    if (QuadPointsArray(mp_obj) && QuadPointsArray(mp_obj)->Size() > 7) q = GetQuadPoint(i);
    else q = Quad{{{o.x1, o.y1}, {o.x2, o.y1}, {o.x2, o.y2}, {o.x1, o.y2}}};
    for (Common::Point& p : q.p) p = MapPointBetweenRects(p, o, n);
    quads.push_back(q);
  }
  for (Int32 i = 0; i < count; ++i) SetQuadPoint(i, quads[static_cast<size_t>(i)], order);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
