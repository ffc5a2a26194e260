/*
 * Turns line ending names into styles and draws the endings for lines and callouts. DrawLineEnding
 * optionally strokes the segment, builds the ending at its second point in the direction of
 * travel, and returns a box that the caller merges into its own. The box is worked out from the
 * geometry, stroke width included, so a change to a shape needs the matching change to its box.
 * CalloutEndPoint can first pull the end back, and DrawCalloutEnding joins the two steps.
 */
#include "PDF/Annots/LineEnding.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "Common/SimpleEnumMapper.h"
#include "PDF/Annot.h"
#include "PDF/Element.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

using Common::Point;

// The position in this table is the numeric style, so an entry must not be moved without its
// enumerator.
const char* const kNames[] = {"Square",     "Circle",       "Diamond", "OpenArrow", "ClosedArrow", "Butt",
                              "ROpenArrow", "RClosedArrow", "Slash",   "None",      "Unknown"};

// Style names and LineEndingStyle both ways; a name it lacks gives the
// largest value, e_unknown.
const SimpleEnumMapper& LineEndings() {
  static SimpleEnumMapper mapper;
  static const bool filled = (mapper.InitWithNames(kNames, static_cast<Int32>(std::size(kNames))), true);
  (void)filled;
  return mapper;
}

// Positive angles turn counterclockwise: (1, 0) by 30 degrees gives about (0.866, 0.5).
Point Rot(const Point& v, double deg) {
  const double a = deg * 3.141592653589793 / 180.0, c = std::cos(a), s = std::sin(a);
  return Point{v.x * c - v.y * s, v.x * s + v.y * c};
}
Point Add(const Point& a, const Point& b, double k = 1) { return Point{a.x + k * b.x, a.y + k * b.y}; }

// Grows the box by the two points w/2 to either side across segment a-b.
void IncludeWidened(Common::Rect& box, const Point& a, const Point& b, double w) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
  // A segment without length has no normal, so a diagonal step is used and the box still grows by
  // w/2 in both axes.
  const Point n = l > 0 ? Point{-dy / l * w / 2, dx / l * w / 2} : Point{w / 2, w / 2};
  for (const Point& p : {a, b}) {
    box.IncludePoint(p.x + n.x, p.y + n.y);
    box.IncludePoint(p.x - n.x, p.y - n.y);
  }
}

}  // namespace

LineEndingStyle LineEndingFromName(const char* name) noexcept {
  if (!name) return e_unknown;
  return static_cast<LineEndingStyle>(LineEndings().GetType(name));
}

// Only an array is read here; a single name gives e_none, whereas GetCalloutLineEnding accepts
// just the single name.
LineEndingStyle LineEndingAt(const Annot& annot, Int32 index) {
  SDF::Obj* le = annot.GetSDFObj()->FindObj("LE");
  le = le ? le->Resolve() : nullptr;
  // A negative index becomes a very large unsigned number and so ends here as well.
  if (!le || !le->IsArray() || le->Size() <= static_cast<UInt32>(index)) return e_none;
  SDF::Obj* n = le->GetAt(static_cast<UInt32>(index));
  n = n ? n->Resolve() : nullptr;
  return n && n->IsName() ? LineEndingFromName(n->GetName()) : e_none;
}

// The rectangle is either filled or stroked, never both. When the element has no box the result is
// false and the caller's box keeps its value.
bool DrawRectanglePath(const Common::Rect& r, bool fill, ElementBuilder& builder, ElementWriter& writer,
                       GState* state, Common::Rect& box) {
  builder.Reset(state);
  Element* e = builder.CreateRect(r.x1, r.y1, std::fabs(r.x2 - r.x1), std::fabs(r.y2 - r.y1));
  e->SetPathFill(fill);
  e->SetPathStroke(!fill);
  e->SetWindingFill(true);
  writer.WriteElement(e);
  Common::Rect b;
  if (!AppearanceFrame::BoxOf(e, b)) return false;
  box = b;
  return true;
}

LineEndingStyle GetCalloutLineEnding(const Annot& annot) {
  if (!annot.IsValid()) return e_none;
  SDF::Obj* le = annot.GetSDFObj()->FindObj("LE");
  le = le && !le->IsFree() ? le->Resolve() : nullptr;
  return le && le->IsName() ? LineEndingFromName(le->GetName()) : e_none;
}

Common::Rect DrawLineEnding(AppearanceFrame& frame, const ShapeStyle& base, bool draw_line, Int32 ending, bool fill,
                            const Point& p0, const Point& p1, double w) {
  if (draw_line) {
    PathData line;
    line.MoveTo(p0.x, p0.y);
    line.LineTo(p1.x, p1.y);
    ShapeStyle s = base;
    s.fill = false;
    s.stroke = true;
    frame.Write(frame.MakePath(line, s));
  }
  Common::Rect box(p0.x, p0.y, p1.x, p1.y);
  box.Normalize();
  const double dx = p1.x - p0.x, dy = p1.y - p0.y, len = std::hypot(dx, dy);
  // Very short segments are scaled by 72 instead of divided by their length, which avoids a
  // division by zero: a length of 1/144 gives a vector of length 0.5, and coinciding points give
  // (0, 0).
  const Point u = len > 1.0 / 72 ? Point{dx / len, dy / len} : Point{dx * 72, dy * 72};
  const Point n{-u.y, u.x};
  // Half the size of the ending: 3 for widths up to 1, then three widths, so width 2 gives 6.
  const double h = w < 1 ? 3 : 3 * w;
  PathData path;
  bool closed = false;
  switch (ending) {
    case e_square:
      path.MoveTo(p1.x - h, p1.y - h);
      path.LineTo(p1.x + h, p1.y - h);
      path.LineTo(p1.x + h, p1.y + h);
      path.LineTo(p1.x - h, p1.y + h);
      path.Close();
      closed = true;
      // Two opposite corners are enough, each moved out by half the stroke: with w = 2 and h = 6
      // the box reaches 7 from the centre.
      box.IncludePoint(p1.x - h - w / 2, p1.y - h - w / 2);
      box.IncludePoint(p1.x + h + w / 2, p1.y + h + w / 2);
      break;
    case e_circle: {
      const Point a = Add(p1, u, -h);
      path.MoveTo(a.x, a.y);
      // The arc starts on the side facing the line, at the point the path was just moved to, so no
      // extra segment joins the two.
      path.ArcInBox(p1.x - h, p1.y - h, 2 * h, 2 * h, std::atan2(-u.y, -u.x) * 180 / 3.141592653589793, 360);
      path.Close();
      closed = true;
      box.IncludePoint(p1.x - h - w / 2, p1.y - h - w / 2);
      box.IncludePoint(p1.x + h + w / 2, p1.y + h + w / 2);
      break;
    }
    case e_diamond: {
      const Point v[4] = {{p1.x - h, p1.y}, {p1.x, p1.y + h}, {p1.x + h, p1.y}, {p1.x, p1.y - h}};
      path.MoveTo(v[0].x, v[0].y);
      for (int i = 1; i < 4; ++i) path.LineTo(v[i].x, v[i].y);
      path.Close();
      closed = true;
      // The outer corner of a stroke round a right angle lies w/2 times the root of 2 from the
      // vertex, which is w over the root of 2, or about 1.414 for w = 2.
      const double o = w / std::sqrt(2.0);
      box.IncludePoint(p1.x - h - o, p1.y);
      box.IncludePoint(p1.x + h + o, p1.y);
      box.IncludePoint(p1.x, p1.y - h - o);
      box.IncludePoint(p1.x, p1.y + h + o);
      break;
    }
    case e_open_arrow:
    case e_closed_arrow:
    case e_r_open_arrow:
    case e_r_closed_arrow: {
      const bool reversed = ending == e_r_open_arrow || ending == e_r_closed_arrow;
      // The arms meet at 60 degrees, so a mitred corner reaches (w/2) / sin 30 = w beyond the
      // apex. Moving a reversed apex out by w lets that corner end at p1.
      const Point apex = reversed ? Add(p1, u, w) : p1;
      const double k = reversed ? 3 * h : -3 * h;
      // With u = (1, 0) and h = 3, a plain arrow has its arm ends at p1 + (-7.79, 4.5) and p1 +
      // (-7.79, -4.5).
      const Point a = Add(apex, Rot(u, reversed ? 30 : -30), k);
      const Point b = Add(apex, Rot(u, reversed ? -30 : 30), k);
      path.MoveTo(a.x, a.y);
      path.LineTo(apex.x, apex.y);
      path.LineTo(b.x, b.y);
      closed = ending == e_closed_arrow || ending == e_r_closed_arrow;
      if (closed) path.Close();
      IncludeWidened(box, a, apex, w);
      IncludeWidened(box, apex, b, w);
      // Covers the mitred tip of a plain arrow; for a reversed one this is the apex itself.
      const Point tip = Add(p1, u, w);
      box.IncludePoint(tip.x, tip.y);
      break;
    }
    case e_butt: {
      const Point a = Add(p1, n, -h), b = Add(p1, n, h);
      path.MoveTo(a.x, a.y);
      path.LineTo(b.x, b.y);
      IncludeWidened(box, a, b, w);
      break;
    }
    case e_slash: {
      const Point r = Rot(u, 60);
      // The stroke crosses the line at 60 degrees and extends 3h to each side, 18 in all for h =
      // 3.
      const Point a = Add(p1, r, 3 * h), b = Add(p1, r, -3 * h);
      path.MoveTo(a.x, a.y);
      path.LineTo(b.x, b.y);
      IncludeWidened(box, a, b, w);
      break;
    }
    case e_none:
      box.IncludePoint(p1.x + n.x * w / 2, p1.y + n.y * w / 2);
      box.IncludePoint(p1.x - n.x * w / 2, p1.y - n.y * w / 2);
      return box;
    default:
      return box;
  }
  ShapeStyle s = base;
  s.stroke = true;
  // Open shapes are never filled, even when the caller asks for it.
  s.fill = closed && fill;
  frame.Write(frame.MakePath(path, s));
  return box;
}

Point CalloutEndPoint(Int32 mode, Int32 ending, const Point& p0, const Point& p1, double w) noexcept {
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  const double len = std::hypot(dx, dy);
  // The end is not pulled back on a segment shorter than two widths, which would nearly use it up;
  // NaN and zero lengths leave here too, before the division.
  if (!(len > 0) || len < 2 * w) return p1;
  // Relies on the order of the enumeration: the first five styles, square to closed arrow, are
  // adjusted and the others keep p1.
  if (ending < e_square || ending > e_closed_arrow) return p1;
  const double ux = dx / len, uy = dy / len;
  Point end = p1;
  if (mode == e_pull_along) {
    // From (0, 0) to (100, 0) with w = 2 the end becomes (98, 0), so the mitred tip of an arrow
    // lands on the original point.
    end.x -= w * ux, end.y -= w * uy;
  } else if (mode == e_pull_by_quadrant) {
    // Here the axes moved depend on the direction. A segment of (30, -40) with w = 2 moves x back
    // by 1.2 and leaves y alone; one pointing down and left matches no branch and keeps its end.
    if (dx > 0 && dy <= 0) {
      end.x -= w * ux;
    } else if (dx < 0 && dy >= 0) {
      end.y -= w * uy;
    } else if (dx >= 0 && dy > 0) {
      end.x -= w * ux, end.y -= w * uy;
    }
  }
  return end;
}

Common::Rect DrawCalloutEnding(AppearanceFrame& frame, const ShapeStyle& style, Int32 mode, Int32 ending,
                               bool fill, const Point& p0, const Point& p1, double w) {
  return DrawLineEnding(frame, style, true, ending, fill, p0, CalloutEndPoint(mode, ending, p0, p1, w), w);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
