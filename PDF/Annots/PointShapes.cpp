/*
 * Draws polygon, polyline and ink annotations from the point arrays in their dictionaries, and
 * reads, sets and moves single points. There are two ways of reading. Drawing collects whole
 * lists, skips pairs that are not finite numbers and stops at a point budget; access by index
 * addresses the raw pairs and does not skip bad ones, so an index in a drawn list need not match
 * one given to the accessors. A refresh builds paths, passes them through an appearance frame,
 * widens the target's rectangle and finishes the frame. A change of rectangle maps the points from
 * the old fitted box to the new one and stores them through the setters.
 */
#include "PDF/Annots/PointShapes.h"

#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/Cloud.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/Shapes.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/Render/MidpointCubicSmoother.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// A null, freed or non-dictionary `dict` gives null, so lookups can be nested: when MK is missing,
// the outer call gets null and returns null as well.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
  if (!dict) return nullptr;
  SDF::Obj* d = dict->Resolve();
  if (!d || d->IsFree() || !(d->IsDict() || d->IsStream())) return nullptr;
  SDF::Obj* v = d->FindObj(key);
  return v && !v->IsFree() ? v->Resolve() : nullptr;
}

// Appends the (x, y) pairs of a number array, at most `budget` of them;
// a pair that is not two finite numbers is skipped.
void ReadPoints(SDF::Obj* array, std::vector<Common::Point>& out, UInt32& budget) {
  if (!array || !array->IsArray()) return;
  // An odd number at the end has no partner and is ignored; five numbers make two pairs.
  const UInt32 pairs = array->Size() / 2;
  for (UInt32 i = 0; i < pairs && budget > 0; ++i) {
    SDF::Obj* x = array->GetAt(2 * i);
    SDF::Obj* y = array->GetAt(2 * i + 1);
    x = x && !x->IsFree() ? x->Resolve() : nullptr;
    y = y && !y->IsFree() ? y->Resolve() : nullptr;
    if (!x || !y || !x->IsNumber() || !y->IsNumber()) continue;
    const double vx = x->GetNumber(), vy = y->GetNumber();
    if (!std::isfinite(vx) || !std::isfinite(vy)) continue;
    out.push_back(Common::Point{vx, vy});
    // Skipped pairs cost nothing. The budget belongs to the caller, so several arrays can draw on
    // the same one.
    --budget;
  }
}

}  // namespace

std::vector<Common::Point> PolyLine::GetVertexList() const {
  std::vector<Common::Point> out;
  UInt32 budget = kMaxAnnotPoints;
  ReadPoints(Entry(mp_obj, "Vertices"), out, budget);
  return out;
}

std::vector<Common::Point> PolyLine::GetClosedVertexList() const {
  std::vector<Common::Point> out = GetVertexList();
  if (out.size() >= 2) {
    const double dx = out.back().x - out.front().x, dy = out.back().y - out.front().y;
    // The limit is a squared distance: ends closer than about 0.00012 count as already joined, and
    // no second copy of the first point is added.
    if (dx * dx + dy * dy > 1.4901161193847656e-8) out.push_back(out.front());
  }
  return out;
}

void Polygon::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  const bool cloudy = GetBorderEffect() == 1;
  // The cloud needs its closing edge as a real pair of points; the plain outline gets it from
  // closing the path.
  const std::vector<Common::Point> pts = cloudy ? GetClosedVertexList() : GetVertexList();
  if (pts.size() < 2) return;
  ShapeStyle style = ShapeStyleOf(*this, GetBorderStyle(), false);
  if (cloudy) style.line_join = 1;
  AppearanceFrame frame(*this, ctx);
  PathData path;
  if (pts.size() > 2) {
    if (cloudy) {
      AddCloudyPolygon(path, pts, CloudIntensity(*this));
    } else {
      path.MoveTo(pts[0].x, pts[0].y);
      for (size_t i = 1; i < pts.size(); ++i) path.LineTo(pts[i].x, pts[i].y);
    }
  }
  path.Close();
  Element* e = frame.MakePath(path, style);
  Common::Rect box;
  // The box comes from the built element and not from the vertices, because a cloudy outline need
  // not stay within them.
  if (AppearanceFrame::BoxOf(e, box)) IncludeRectangle(box, frame.Target());
  frame.Write(e);
  frame.Finish();
}

void PolyLine::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  const std::vector<Common::Point> pts = GetVertexList();
  if (pts.size() < 2) return;
  const LineEndingStyle start_style = LineEndingAt(*this, 0), end_style = LineEndingAt(*this, 1);
  ShapeStyle style = ShapeStyleOf(*this, GetBorderStyle(), true);
  // Closed endings are filled with IC; the line itself never is, and it is
  // always stroked (in black when there is no colour).
  const bool fill_endings = (start_style < e_none || end_style < e_none) && style.fill;
  // The fill flag was read for the endings just above, so clearing it here affects the line alone;
  // `ending_style` gets it back below.
  style.fill = false;
  style.stroke = true;
  AppearanceFrame frame(*this, ctx);
  PathData path;
  path.MoveTo(pts[0].x, pts[0].y);
  // Starts at the first vertex, since an empty box at the origin would pull the origin into the
  // result.
  Common::Rect box(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) {
    path.LineTo(pts[i].x, pts[i].y);
    box.IncludePoint(pts[i].x, pts[i].y);
  }
  const double w = std::fabs(style.width);
  // The stroke reaches half its width to either side of the line: a width of 4 adds 2 all round.
  box.Inflate(w / 2);
  IncludeRectangle(box, frame.Target());
  frame.Write(frame.MakePath(path, style));
  ShapeStyle ending_style = style;
  ending_style.fill = fill_endings;
  const size_t last = pts.size() - 1;
  // Each ending gets the neighbouring vertex first and its own vertex last. With two vertices both
  // endings use the same segment, in opposite directions; the size test at the top guarantees that
  // the neighbours exist.
  IncludeRectangle(DrawLineEnding(frame, ending_style, false, start_style, fill_endings, pts[1], pts[0], w),
                   frame.Target());
  IncludeRectangle(DrawLineEnding(frame, ending_style, false, end_style, fill_endings, pts[last - 1], pts[last], w),
                   frame.Target());
  frame.Finish();
}

Int32 Ink::GetBlendMode() const {
  SDF::Obj* bm = Entry(Entry(mp_obj, "MK"), "BM");
  return bm && bm->IsName() ? BlendModeFromName(bm->GetName()) : 1;
}

bool Ink::GetSmoothing() const {
  SDF::Obj* s = Entry(Entry(mp_obj, "MK"), "__smooth_with_bezier_curve");
  // Smoothing is on unless the entry is a boolean that says false; an entry of another kind is
  // ignored.
  return s && s->IsBool() ? s->GetBool() : true;
}

bool Ink::GetHighlightIntent() const {
  SDF::Obj* it = Entry(mp_obj, "IT");
  return it && it->IsName() && std::string(it->GetName()) == "InkHighlight";
}

std::vector<std::vector<Common::Point>> Ink::GetStrokes() const {
  std::vector<std::vector<Common::Point>> out;
  SDF::Obj* list = Entry(mp_obj, "InkList");
  if (!list || !list->IsArray()) return out;
  // One budget covers all the strokes, so the limit holds for the annotation as a whole and not
  // for each stroke.
  UInt32 budget = kMaxAnnotPoints;
  const UInt32 n = std::min<UInt32>(list->Size(), kMaxAnnotPoints);
  for (UInt32 i = 0; i < n && budget > 0; ++i) {
    SDF::Obj* path = list->GetAt(i);
    // Added before the points are read, so an unreadable entry leaves an empty stroke and the
    // later ones keep their place in the list.
    out.emplace_back();
    ReadPoints(path && !path->IsFree() ? path->Resolve() : nullptr, out.back(), budget);
  }
  return out;
}

void Ink::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  const std::vector<std::vector<Common::Point>> strokes = GetStrokes();
  if (strokes.empty()) return;
  const BorderStyle bs = GetBorderStyle();
  ShapeStyle style;
  style.width = std::isfinite(bs.width) ? bs.width : 1;
  style.dash = bs.dash;
  style.stroke_components = GetColorCompNum();
  // Without colour components there is no colour to draw with, so the stroke is turned off.
  style.stroke = style.stroke_components > 0;
  style.stroke_color = GetColor();
  style.stroke_opacity = GetStrokeOpacity();
  style.fill_opacity = GetFillOpacity();
  // Round caps and joins; the single-point case below depends on the caps.
  style.line_cap = 1;
  style.line_join = 1;
  if (GetHighlightIntent() || GetBlendMode() == e_bl_multiply) style.blend_mode = e_bl_multiply;
  const bool smooth = GetSmoothing();
  AppearanceFrame frame(*this, ctx);
  Common::Rect all;
  bool have_all = false;
  for (const auto& stroke : strokes) {
    // A list made up of unreadable strokes passes the earlier emptiness test, so empty strokes
    // have to be skipped here.
    if (stroke.empty()) continue;
    PathData path;
    Common::Rect box(stroke[0].x, stroke[0].y, stroke[0].x, stroke[0].y);
    if (stroke.size() == 1) {
      // A lone point becomes a segment 0.002 long, which the round caps turn into a dot about as
      // wide as the line.
      path.MoveTo(stroke[0].x, stroke[0].y - 0.001);
      path.LineTo(stroke[0].x, stroke[0].y + 0.001);
    } else if (smooth) {
      RefCountedPtr<MidpointCubicSmoother> smoother = MidpointCubicSmoother::Create();
      for (const auto& p : stroke) smoother->AddPoint(p.x, p.y);
      const UInt32 count = smoother->GetOutputCount();
      path.MoveTo(smoother->GetOutputX(0), smoother->GetOutputY(0));
      // After the start point the output is taken in threes: two control points and an end point.
      // An output count of 7 gives two curves, at 1 and 4; an incomplete three at the end is not
      // drawn.
      for (UInt32 i = 1; i + 2 < count; i += 3) {
        path.CurveTo(smoother->GetOutputX(i), smoother->GetOutputY(i), smoother->GetOutputX(i + 1),
                     smoother->GetOutputY(i + 1), smoother->GetOutputX(i + 2), smoother->GetOutputY(i + 2));
      }
      // Control points are included as well. A cubic curve stays within the hull of its control
      // points, so the box surely holds the curve, though it may be larger than needed.
      for (UInt32 i = 1; i < count; ++i) box.IncludePoint(smoother->GetOutputX(i), smoother->GetOutputY(i));
    } else {
      path.MoveTo(stroke[0].x, stroke[0].y);
      for (size_t i = 1; i < stroke.size(); ++i) {
        path.LineTo(stroke[i].x, stroke[i].y);
        box.IncludePoint(stroke[i].x, stroke[i].y);
      }
    }
    box.Inflate(std::fabs(style.width) / 2);
    if (!have_all || all.Width() * all.Height() == 0) all = box, have_all = true;
    else all.Union(box);
    frame.Write(frame.MakePath(path, style));
  }
  // When no stroke had a point, the rectangles are left alone, but the frame is still finished.
  if (have_all) {
    SetAnnotBBox(all, frame.Target());
    IncludeRectangle(all, frame.Target());
  }
  frame.Finish();
}

namespace {

// Unlike Entry, this does not test `dict`, so the caller must pass a dictionary that exists.
SDF::Obj* LiveArray(SDF::Obj* dict, const char* key) {
  SDF::Obj* a = dict->FindObj(key);
  a = a && !a->IsFree() ? a->Resolve() : nullptr;
  return a && a->IsArray() ? a : nullptr;
}

// A value that is not a number is reported as an error and not read as 0. The index must already
// be within the array.
double NumberAtIndex(SDF::Obj* array, UInt32 i) {
  SDF::Obj* v = array->GetAt(i);
  v = v && !v->IsFree() ? v->Resolve() : nullptr;
  if (!v || !v->IsNumber()) SDF::Obj::IllegalFunctionException(v, "GetNumber");
  return v->GetNumber();
}

void PadWithZeros(SDF::Obj* array, UInt64 size) {
  // Checked before the array grows, so a huge index cannot fill memory with zeros.
  ZEL_VERIFY(size <= 2 * static_cast<UInt64>(kMaxAnnotPoints), "Too many points");
  while (array->Size() < size) array->PushBackNew<SDF::Number>(0.0);
}

}  // namespace

// Counts raw pairs, including those the drawing code skips.
Int32 PolyLine::GetVertexCount() const {
  Check("GetVertexCount");
  SDF::Obj* v = LiveArray(mp_obj, "Vertices");
  return v ? static_cast<Int32>(v->Size() / 2) : 0;
}

Common::Point PolyLine::GetVertex(Int32 i) const {
  Check("GetVertex");
  SDF::Obj* v = LiveArray(mp_obj, "Vertices");
  // Both numbers of the pair must be present: with five numbers index 1 is valid and index 2
  // throws. The 64-bit arithmetic keeps the doubled index from wrapping.
  if (!v || i < 0 || static_cast<UInt64>(v->Size()) <= 2 * static_cast<UInt64>(i) + 1)
    throw Common::Exception("false", __LINE__, "PDF/Annots/PolyLine", "GetVertex",
                            "PolyLine::GetVertex(): vertex index out of bounds.", Common::Exception::Code(0));
  return Common::Point{NumberAtIndex(v, 2 * static_cast<UInt32>(i)), NumberAtIndex(v, 2 * static_cast<UInt32>(i) + 1)};
}

void PolyLine::SetVertex(Int32 i, const Common::Point& p) {
  Check("SetVertex");
  ZEL_VERIFY(i >= 0, "Negative vertex index");
  SDF::Obj* v = LiveArray(mp_obj, "Vertices");
  if (!v) v = mp_obj->PutNew<SDF::Array>("Vertices");
  // Setting vertex 3 in an array of two numbers pads it to eight, so vertices 1 and 2 become (0,
  // 0).
  PadWithZeros(v, 2 * static_cast<UInt64>(i) + 2);
  v->Replace(2 * static_cast<UInt32>(i), SDF::MakeObj<SDF::Number>(p.x));
  v->Replace(2 * static_cast<UInt32>(i) + 1, SDF::MakeObj<SDF::Number>(p.y));
  IncludePoint(p.x, p.y);
}

void PolyLine::ChangeRectImpl(const Common::Rect& n) {
  Check("ChangeRectImpl");
  const Int32 count = GetVertexCount();
  if (count == 0) return;
  // The old rectangle must be read before the base class stores the new one, as the mapping needs
  // both.
  const Common::Rect o = GetRect();
  Markup::ChangeRectImpl(n);
  Common::Rect of, nf;
  BorderFit(*this, o, n, of, nf);
  std::vector<Common::Point> moved;
  // The new positions are all worked out before the first is stored, so a vertex that cannot be
  // read stops the work while the array is still as it was.
  for (Int32 i = 0; i < count; ++i) moved.push_back(MapPointBetweenRects(GetVertex(i), of, nf));
  for (Int32 i = 0; i < count; ++i) SetVertex(i, moved[static_cast<size_t>(i)]);
}

Int32 Ink::GetPathCount() const {
  Check("GetPathCount");
  SDF::Obj* ink = LiveArray(mp_obj, "InkList");
  return ink ? static_cast<Int32>(ink->Size()) : 0;
}

Int32 Ink::GetPointCount(Int32 path) const {
  Check("GetPointCount");
  SDF::Obj* ink = LiveArray(mp_obj, "InkList");
  if (!ink || path < 0 || static_cast<UInt32>(path) >= ink->Size()) return 0;
  SDF::Obj* p = ink->GetAt(static_cast<UInt32>(path));
  p = p && !p->IsFree() ? p->Resolve() : nullptr;
  return p && p->IsArray() ? static_cast<Int32>(p->Size() / 2) : 0;
}

Common::Point Ink::GetPoint(Int32 path, Int32 point) const {
  Check("GetPoint");
  SDF::Obj* ink = LiveArray(mp_obj, "InkList");
  // An index out of range gives (0, 0) here, where PolyLine::GetVertex throws.
  if (!ink || path < 0 || point < 0 || static_cast<UInt32>(path) >= ink->Size()) return Common::Point{0, 0};
  SDF::Obj* p = ink->GetAt(static_cast<UInt32>(path));
  p = p && !p->IsFree() ? p->Resolve() : nullptr;
  if (!p || !p->IsArray() || 2 * static_cast<UInt64>(point) >= p->Size()) return Common::Point{0, 0};
  // Reached when a lone last number is asked for as a point: with five numbers, point 2 has an x
  // but no y and is an error.
  ZEL_VERIFY(2 * static_cast<UInt64>(point) + 1 < p->Size(), "Array::GetAt - Index is out of range");
  return Common::Point{NumberAtIndex(p, 2 * static_cast<UInt32>(point)),
                       NumberAtIndex(p, 2 * static_cast<UInt32>(point) + 1)};
}

void Ink::SetPoint(Int32 path, Int32 point, const Common::Point& pt) {
  Check("SetPoint");
  // The limit on `path` bounds the loop that adds strokes: setting a point in path 2 of an empty
  // list first creates three empty arrays. The point index is bounded later, by the padding.
  ZEL_VERIFY(path >= 0 && point >= 0 && static_cast<UInt32>(path) < kMaxAnnotPoints, "Bad ink point index");
  SDF::Obj* ink = LiveArray(mp_obj, "InkList");
  if (!ink) ink = mp_obj->PutNew<SDF::Array>("InkList");
  while (ink->Size() <= static_cast<UInt32>(path)) ink->PushBackNew<SDF::Array>();
  SDF::Obj* p = ink->GetAt(static_cast<UInt32>(path));
  p = p && !p->IsFree() ? p->Resolve() : nullptr;
  if (!p || !p->IsArray()) {
    p = SDF::InsertArray(ink, static_cast<UInt32>(path));
  }
  PadWithZeros(p, 2 * static_cast<UInt64>(point) + 2);
  p->Replace(2 * static_cast<UInt32>(point), SDF::MakeObj<SDF::Number>(pt.x));
  p->Replace(2 * static_cast<UInt32>(point) + 1, SDF::MakeObj<SDF::Number>(pt.y));
  IncludePoint(pt.x, pt.y);
}

void Ink::ChangeRectImpl(const Common::Rect& n) {
  if (!IsValid()) return;
  const Common::Rect o = GetRect();
  Markup::ChangeRectImpl(n);
  Common::Rect of, nf;
  BorderFit(*this, o, n, of, nf);
  const Int32 paths = GetPathCount();
  for (Int32 i = 0; i < paths; ++i) {
    const Int32 points = GetPointCount(i);
    // Points can be replaced one at a time, because the mapping depends on the two fitted boxes
    // alone, and these are fixed before the loop.
    for (Int32 j = 0; j < points; ++j) SetPoint(i, j, MapPointBetweenRects(GetPoint(i, j), of, nf));
  }
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
