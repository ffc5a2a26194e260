/*
 * Holds the quad helpers shared by annotations and the handling of a markup's colours, border
 * effect and rectangles. The content rectangle is not stored itself: RD holds its distances from
 * Rect, so a change of Rect alone would move it. For that reason IncludeRectangle and
 * ChangeRectImpl read the content rectangle before SetRect and write it back afterwards through
 * SetContentRect. Where the target is foreign, the growth goes to its AnnotBBox instead, and this
 * annotation's Rect and RD stay as they are. Stored values are checked for kind and finiteness
 * before use.
 */
#include "PDF/Annots/Markup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Common/Exception.h"
#include "Common/GeometryHelpers.h"
#include "PDF/Annots/Popup.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// Quads read from one annotation at most; the rest are ignored.
constexpr UInt32 kMaxQuads = 20000;

// Accepts a null `dict` and gives null for a missing or free entry, so lookups can be nested, as
// in Entry(Entry(mp_obj, "BE"), "S"). The result is resolved, so callers can test its type
// directly.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
  if (!dict || dict->IsFree()) return nullptr;
  SDF::Obj* d = dict->Resolve();
  if (!d || !(d->IsDict() || d->IsStream())) return nullptr;
  SDF::Obj* v = d->FindObj(key);
  return v && !v->IsFree() ? v->Resolve() : nullptr;
}

// Maps a point from rectangle `from` to rectangle `to`; a degenerate side
// of `from` keeps the point's offset on that axis.
Common::Point MapBetween(const Common::Point& p, const Common::Rect& from, const Common::Rect& to) {
  const double fw = from.x2 - from.x1, fh = from.y2 - from.y1;
  // With `from` spanning 0 to 100 and `to` 200 to 400, x = 25 maps to 200 + 25 * 200 / 100 = 250.
  // The zero test avoids dividing by an empty side.
  const double x = fw != 0 ? to.x1 + (p.x - from.x1) * (to.x2 - to.x1) / fw : to.x1 + (p.x - from.x1);
  const double y = fh != 0 ? to.y1 + (p.y - from.y1) * (to.y2 - to.y1) / fh : to.y1 + (p.y - from.y1);
  return Common::Point{x, y};
}

}  // namespace

SDF::Obj* QuadPointsArray(SDF::Obj* dict) {
  SDF::Obj* q = Entry(dict, "QuadPoints");
  return q && q->IsArray() ? q : nullptr;
}

Quad ReadStoredQuad(SDF::Obj* qp, Int32 index, const char* source) {
  // The sum is done in 64 bits so that a large index cannot wrap round and pass; index 2 needs 24
  // entries.
  if (index < 0 || static_cast<UInt64>(index) * 8 + 8 > qp->Size())
    throw Common::Exception("false", __LINE__, source, "GetQuadPoint", "index out of bounds.",
                            Common::Exception::Code(0));
  double v[8];
  for (UInt32 k = 0; k < 8; ++k) {
    SDF::Obj* e = qp->GetAt(static_cast<UInt32>(index) * 8 + k);
    e = e && !e->IsFree() ? e->Resolve() : nullptr;
    // An entry that is no finite number reads as 0 instead of failing. A caller that must tell it
    // from a real 0 asks StoredQuadIsUsable.
    v[k] = e && e->IsNumber() && std::isfinite(e->GetNumber()) ? e->GetNumber() : 0;
  }
  return Quad{{{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}}};
}

SDF::Obj* QuadPointsFor(SDF::Obj* dict, Int32 index) {
  SDF::Obj* qp = QuadPointsArray(dict);
  if (!qp) qp = dict->PutNew<SDF::Array>("QuadPoints");
  // Index 2 on an empty array leaves 24 zeros. The limit of 1 << 24 numbers, or 2097152 quads,
  // bounds how much one large index can allocate.
  const UInt64 need = static_cast<UInt64>(index) * 8 + 8;
  ZEL_VERIFY(index >= 0 && need <= (1u << 24), "Too many quadrilaterals");
  while (qp->Size() < need) qp->PushBackNew<SDF::Number>(0.0);
  return qp;
}

Int32 QuadsToDraw(Int32 count) { return std::min<Int32>(count, static_cast<Int32>(kMaxQuads)); }

bool StoredQuadIsUsable(SDF::Obj* dict, Int32 index) {
  SDF::Obj* qp = QuadPointsArray(dict);
  if (!qp || qp->Size() < 8) return true;  // the rectangle stands in
  if (index < 0 || static_cast<UInt64>(index) * 8 + 8 > qp->Size()) return false;
  // Rejects just the entries that ReadStoredQuad would turn into 0; drawn that way, the quad would
  // have a corner pulled towards an axis.
  for (UInt32 k = 0; k < 8; ++k) {
    SDF::Obj* e = qp->GetAt(static_cast<UInt32>(index) * 8 + k);
    e = e && !e->IsFree() ? e->Resolve() : nullptr;
    if (!e || !e->IsNumber() || !std::isfinite(e->GetNumber())) return false;
  }
  return true;
}

void PutQuadNumber(SDF::Obj* array, UInt32 i, double v) { array->Replace(i, SDF::MakeObj<SDF::Number>(v)); }

// May change the annotation as well as compute. With width 4 and a new rectangle 3 wide, the
// border is written back as 0 and neither rectangle is shrunk, so both stay on the same terms.
// With width 2 and room enough, (0, 0, 100, 50) becomes (1, 1, 99, 49).
void BorderFit(Annot& annot, const Common::Rect& o_in, const Common::Rect& n_in, Common::Rect& o_fit,
               Common::Rect& n_fit) {
  BorderStyle bs = annot.GetBorderStyle();
  double w = std::isfinite(bs.width) ? bs.width : 0;
  Common::Rect n = n_in;
  n.Normalize();
  n_fit = n;
  if (n.Width() > w && n.Height() > w) {
    n_fit.Inflate(-w / 2);
  } else {
    bs.width = w = 0;
    annot.SetBorderStyle(bs);
  }
  o_fit = o_in;
  if (o_in.Width() > w && o_in.Height() > w) o_fit.Inflate(-w / 2);
}

Common::Rect ComputeStrokedPolylineBounds(const std::vector<Common::Point>& pts, double width, double miter_limit,
                                          bool no_miter) {
  if (pts.empty()) return Common::Rect(0, 0, 0, 0);
  const double h = width / 2;
  Common::Rect r(pts[0].x - h, pts[0].y - h, pts[0].x + h, pts[0].y + h);
  for (size_t i = 1; i < pts.size(); ++i) r.Union(Common::Rect(pts[i].x - h, pts[i].y - h, pts[i].x + h, pts[i].y + h));
  // Only a line with a single knee gets a miter. The spike points along d1 - d2, to the outside of
  // the bend, and `miter_limit` caps the term that grows without bound as sin(theta) nears 0. For
  // (0,0), (10,0), (10,10) with width 2 and a limit of at least 1, t is 2 and the tip is about
  // (11.41, -1.41).
  if (!no_miter && pts.size() == 3) {
    const double d1x = pts[1].x - pts[0].x, d1y = pts[1].y - pts[0].y;
    const double d2x = pts[2].x - pts[1].x, d2y = pts[2].y - pts[1].y;
    const double theta = std::atan2(d2y, d2x) - std::atan2(d1y, d1x);
    const double vx = d1x - d2x, vy = d1y - d2y, vl = std::hypot(vx, vy);
    if (theta != 0 && vl > 0 && std::sin(theta) != 0) {
      const double m = std::min(miter_limit * h, h / std::fabs(std::sin(theta)));
      const double t = 2 * m;
      const double px = pts[1].x + t * vx / vl, py = pts[1].y + t * vy / vl;
      if (std::isfinite(px) && std::isfinite(py)) r.Union(Common::Rect(px, py, px, py));
    }
  }
  return r;
}

// A quad stored as (0,10), (20,10), (0,0), (20,0) crosses itself and comes out as (0,0), (20,0),
// (20,10), (0,10). A quad that does not cross is left untouched.
bool ToCyclicOrder(Quad& q) {
  const Common::Point* p = q.p;
  Common::Quadrilateral four(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
  if (!four.FixCrossing()) return false;
  q = Quad{{{four.p1.x, four.p1.y}, {four.p2.x, four.p2.y}, {four.p3.x, four.p3.y}, {four.p4.x, four.p4.y}}};
  return true;
}

Common::Point MapPointBetweenRects(const Common::Point& p, const Common::Rect& from, const Common::Rect& to) {
  return MapBetween(p, from, to);
}

bool Markup::KeepsContentRect() const {
  const Type t = GetType();
  return t == e_FreeText || t == e_Square || t == e_Circle || t == e_Caret;
}

ColorPt Markup::GetInteriorColor() const {
  Check("GetInteriorColor");
  ColorPt c(0, 0, 0, 0);
  const char* key = "IC";
  // A redaction takes its colour from AFC when that is an array, else from IC.
  // GetInteriorColorCompNum must choose the key the same way, or the count would not belong to the
  // colour.
  if (GetType() == e_Redact) {
    SDF::Obj* afc = Entry(mp_obj, "AFC");
    if (afc && afc->IsArray()) key = "AFC";
  }
  ReadColor(key, &c);
  return c;
}

Int32 Markup::GetInteriorColorCompNum() const {
  Check("GetInteriorColorCompNum");
  const char* key = "IC";
  if (GetType() == e_Redact) {
    SDF::Obj* afc = Entry(mp_obj, "AFC");
    if (afc && afc->IsArray()) key = "AFC";
  }
  return ReadColor(key, nullptr);
}

Int32 Markup::GetBorderEffect() const {
  Check("GetBorderEffect");
  SDF::Obj* s = Entry(Entry(mp_obj, "BE"), "S");
  return s && s->IsName() && std::string(s->GetName()) == "C" ? 1 : 0;
}

double Markup::GetBorderEffectIntensity() const {
  Check("GetBorderEffectIntensity");
  SDF::Obj* i = Entry(Entry(mp_obj, "BE"), "I");
  return i && i->IsNumber() && std::isfinite(i->GetNumber()) ? i->GetNumber() : 0;
}

bool Markup::HasBorderEffectIntensity() const {
  Check("HasBorderEffectIntensity");
  SDF::Obj* be = Entry(mp_obj, "BE");
  return be && be->IsDict() && be->FindObj("I") != nullptr;
}

void Markup::SetPopup(const Annot& popup) {
  Check("SetPopup");
  ZEL_VERIFY_AT(popup.GetSDFObj() != nullptr, __LINE__, "PDF/Annots/Markup", "SetPopup", "Operation on invalid object");
  PutAnnotLink(mp_obj, "Popup", popup.GetSDFObj());
}

Common::Rect Markup::GetContentRect() const {
  Common::Rect r = GetRect();
  double d[4];
  if (ReadNumbers(Entry(mp_obj, "RD"), d, 4)) {
    // Rect (0, 0, 100, 50) with RD 5 5 10 10 gives (5, 5, 90, 40). Insets larger than Rect make
    // the edges cross, which Normalize puts back in order.
    r = Common::Rect(r.x1 + d[0], r.y1 + d[1], r.x2 - d[2], r.y2 - d[3]);
    r.Normalize();
  }
  return r;
}

void Markup::SetContentRect(const Common::Rect& inner_in) {
  Common::Rect inner = inner_in;
  inner.Normalize();
  Common::Rect r = GetRect();
  // Rect (0, 0, 10, 10) with `inner` (2, 2, 15, 8) first grows to (0, 0, 15, 10), and RD becomes 2
  // 2 0 2. Rect is read again after SetRect so that the distances are measured from what is now
  // stored; fmax keeps them from going negative.
  if (!(r.x1 <= inner.x1 && r.y1 <= inner.y1 && inner.x2 <= r.x2 && inner.y2 <= r.y2)) {
    r.Union(inner);
    SetRect(r);
    r = GetRect();
  }
  auto* rd = new SDF::Array();
  mp_obj->Put("RD", rd);
  rd->PushBackNew<SDF::Number>(std::fmax(0.0, inner.x1 - r.x1));
  rd->PushBackNew<SDF::Number>(std::fmax(0.0, inner.y1 - r.y1));
  rd->PushBackNew<SDF::Number>(std::fmax(0.0, r.x2 - inner.x2));
  rd->PushBackNew<SDF::Number>(std::fmax(0.0, r.y2 - inner.y2));
}

void Markup::SetContentRectUnlessForeign(const Common::Rect& inner, SDF::Obj* target) {
  if (!IsForeignTarget(*this, target)) SetContentRect(inner);
}

void Markup::IncludeRectangle(const Common::Rect& q_in, SDF::Obj* target) {
  Check("IncludeRectangle");
  Common::Rect q = q_in;
  q.Normalize();
  if (IsForeignTarget(*this, target)) {
    Common::Rect cur = GetAnnotBBox(target);
    cur.Normalize();
    Common::Rect u = cur;
    u.Union(q);
    // An unchanged box is not written, so a target that already covers the rectangle stays
    // unmodified.
    if (!Common::AlmostEqual(u, cur)) {
      // Filled before it is stored, so the numbers go in without an owner.
      SDF::ObjPtrOf<SDF::Array> a(new SDF::Array(4));
      for (double v : {u.x1, u.y1, u.x2, u.y2}) a->AdoptBack(SDF::MakeObj<SDF::Number>(v));
      target->Resolve()->Put("AnnotBBox", std::move(a));
    }
    return;
  }
  const bool keep = KeepsContentRect();
  // Read before Rect grows, since RD counts from Rect. With Rect (0, 0, 10, 10), RD all 1 and a
  // new right edge at 20, the content stays (1, 1, 9, 9) and RD becomes 1 1 11 1.
  const Common::Rect content = keep ? GetContentRect() : Common::Rect();
  Common::Rect cur = GetRect();
  Common::Rect u = cur;
  u.Union(q);
  if (!Common::AlmostEqual(u, cur)) SetRect(u);
  if (keep) SetContentRect(content);
}

void Markup::ChangeRectImpl(const Common::Rect& n_in) {
  const Common::Rect o = GetRect();
  const Common::Rect c = GetContentRect();
  // Both old rectangles are read by now, and SetContentRect below needs the new Rect in place to
  // measure from. Content from 10 to 90 in a side of 0 to 100 lands at 20 to 180 when that side
  // becomes 0 to 200.
  SetRect(n_in);
  if (!KeepsContentRect()) return;
  // A zero-size old rectangle gives no scale: the content keeps its offsets.
  Common::Rect n = n_in;
  n.Normalize();
  const Common::Point a = MapBetween(Common::Point{c.x1, c.y1}, o, n);
  const Common::Point b = MapBetween(Common::Point{c.x2, c.y2}, o, n);
  SetContentRect(Common::Rect(a.x, a.y, b.x, b.y));
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
