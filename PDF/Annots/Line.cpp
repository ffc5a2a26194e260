#include "PDF/Annots/Line.h"

#include <cmath>

#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/Shapes.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

using Common::Point;

double NumberOr(SDF::Obj* dict, const char* key, double fallback) {
  SDF::Obj* v = dict->FindObj(key);
  v = v ? v->Resolve() : nullptr;
  return v && v->IsNumber() && std::isfinite(v->GetNumber()) ? v->GetNumber() : fallback;
}

}  // namespace

bool Line::GetPoints(Point& start, Point& end) const {
  double v[4];
  if (!ReadNumbers(mp_obj->FindObj("L"), v, 4)) return false;
  start = Point{v[0], v[1]};
  end = Point{v[2], v[3]};
  return true;
}

void Line::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid() || GetColorCompNum() == 0) return;
  Point s, e;
  if (!GetPoints(s, e)) return;
  const double len = std::hypot(e.x - s.x, e.y - s.y);
  if (!(len > 1e-9) || !std::isfinite(len)) return;
  const Point u{(e.x - s.x) / len, (e.y - s.y) / len};
  const Point n{-u.y, u.x};
  double ll = NumberOr(mp_obj, "LL", 0), llo = NumberOr(mp_obj, "LLO", 0), lle = NumberOr(mp_obj, "LLE", 0);
  if (ll < 0) llo = -llo, lle = -lle;
  Point s1 = s, e1 = e;
  if (std::fabs(ll) > 0.01 || std::fabs(llo) > 0.01) {
    const double d = llo + ll;
    s1 = Point{s.x + d * n.x, s.y + d * n.y};
    e1 = Point{e.x + d * n.x, e.y + d * n.y};
  }
  const LineEndingStyle start_style = LineEndingAt(*this, 0), end_style = LineEndingAt(*this, 1);
  const BorderStyle bs = GetBorderStyle();
  ShapeStyle style = ShapeStyleOf(*this, bs, false);
  style.stroke = true;
  const bool fill = style.fill;
  const double w = std::fabs(style.width);
  AppearanceFrame frame(*this, ctx);
  Common::Rect box(s1.x, s1.y, s1.x, s1.y);
  box.Union(DrawLineEnding(frame, style, true, end_style, fill, s1, e1, w));
  box.Union(DrawLineEnding(frame, style, false, start_style, fill, e1, s1, w));
  if (std::fabs(ll) > 0.01 || std::fabs(lle) > 0.01) {
    PathData leaders;
    for (const Point& p : {s1, e1}) {
      leaders.MoveTo(p.x - ll * n.x, p.y - ll * n.y);
      leaders.LineTo(p.x + lle * n.x, p.y + lle * n.y);
    }
    ShapeStyle ls = style;
    ls.fill = false;
    Element* el = frame.MakePath(leaders, ls);
    Common::Rect lb;
    if (AppearanceFrame::BoxOf(el, lb)) box.Union(lb);
    frame.Write(el);
  }
  SetAnnotBBox(box, frame.Target());
  frame.Finish();
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
