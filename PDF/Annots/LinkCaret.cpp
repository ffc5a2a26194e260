/*
 * Draws link borders and caret marks as annotation appearances, and reads and writes a link's
 * quads and action. Both refresh methods hand paths with a ShapeStyle to an AppearanceFrame and
 * end with Finish. A link strokes one outline per usable quad and grows its box around each;
 * without a stored array its rectangle stands in. A caret settles its box and content rectangle
 * first, because its shape is computed from them.
 */
#include "PDF/Annots/LinkCaret.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Element.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// A box with an infinite or NaN side would spoil the rectangle it is merged into, so the link
// refresh skips the merge for it.
bool Finite(const Common::Rect& r) {
  return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2);
}

}  // namespace

void Link::RefreshAppearanceImpl(RefreshContext& ctx) {
  ZEL_VERIFY_AT(IsValid(), __LINE__, "PDF/Annots/Link", "RefreshAppearanceImpl", "Operation on invalid object");
  const BorderStyle bs = GetBorderStyle();
  AppearanceFrame frame(*this, ctx);
  // A width that is not finite counts as 1, and a negative one is drawn by its magnitude.
  const double w = std::isfinite(bs.width) ? std::fabs(bs.width) : 1;
  // A link without a colour has a transparent border: nothing is drawn.
  const Int32 comps = GetColorCompNum();
  if (w > 1e-5 && comps > 0) {
    ShapeStyle style;
    style.width = w;
    if (bs.style == BorderStyle::e_dashed) style.dash = bs.dash;
    style.stroke = true;
    style.stroke_components = comps;
    style.stroke_color = GetColor();
    style.stroke_opacity = GetStrokeOpacity();
    style.fill_opacity = GetFillOpacity();
    // The stroke reaches half its width beyond the quad, with a floor of 0.5: width 3 grows the
    // box by 1.5, width 0.4 by 0.5.
    const double grow = std::max(0.5, w / 2);
    const Int32 count = QuadsToDraw(GetQuadPointCount());
    for (Int32 i = 0; i < count; ++i) {
      if (!StoredQuadIsUsable(mp_obj, i)) continue;
      // Stored quads commonly cross themselves (upper-left, upper-right,
      // lower-left, lower-right); the outline follows their cyclic order.
      Quad q = GetQuadPoint(i);
      ToCyclicOrder(q);
      PathData path;
      path.MoveTo(q.p[0].x, q.p[0].y);
      path.LineTo(q.p[1].x, q.p[1].y);
      // An underline is only the edge between points 0 and 1, which is the bottom one only once
      // ToCyclicOrder has run.
      if (bs.style != BorderStyle::e_underline) {
        path.LineTo(q.p[2].x, q.p[2].y);
        path.LineTo(q.p[3].x, q.p[3].y);
      }
      path.Close();
      if (path.Empty()) continue;
      frame.Write(frame.MakePath(path, style));
      Common::Rect box(q.p[0].x, q.p[0].y, q.p[0].x, q.p[0].y);
      for (const Common::Point& p : q.p) {
        box.x1 = std::min(box.x1, p.x), box.y1 = std::min(box.y1, p.y);
        box.x2 = std::max(box.x2, p.x), box.y2 = std::max(box.y2, p.y);
      }
      box.Inflate(grow);
      if (Finite(box)) IncludeRectangle(box, frame.Target());
    }
  }
  frame.Finish();
}

SDF::Obj* Link::GetAction() const {
  Check("GetAction");
  for (const char* key : {"A", "Dest"}) {
    SDF::Obj* v = mp_obj->FindObj(key);
    if (v && !v->IsFree()) return v;
  }
  return nullptr;
}

// The resolved object only decides the key; what is stored is `action` as handed in. Removing the
// other key matters because GetAction looks at A first and would keep returning an old one.
void Link::SetAction(SDF::Obj* action) {
  Check("SetAction");
  SDF::Obj* r = action ? action->Resolve() : nullptr;
  if (r && r->IsDict()) {
    mp_obj->Put("A", action);
    mp_obj->Erase("Dest");
  } else {
    mp_obj->Put("Dest", action);
    mp_obj->Erase("A");
  }
}

// Incomplete quads are not counted: 20 numbers give 2, and an array shorter than 8 gives 0, so
// such a link draws nothing.
Int32 Link::GetQuadPointCount() const {
  Check("GetQuadPointCount");
  SDF::Obj* qp = QuadPointsArray(mp_obj);
  return qp ? static_cast<Int32>(std::min<UInt32>(qp->Size() / 8, 1u << 24)) : 1;
}

Quad Link::GetQuadPoint(Int32 index) const {
  Check("GetQuadPoint");
  SDF::Obj* qp = QuadPointsArray(mp_obj);
  if (qp && qp->Size() > 7) return ReadStoredQuad(qp, index, "PDF/Annots/Link");
  Common::Rect r = GetRect();
  // Half the border comes off each side, so width 2 turns (0, 0, 100, 20) into (1, 1, 99, 19). A
  // border as wide as either side leaves the rectangle uncut.
  const double w = GetBorderStyle().width;
  if (std::isfinite(w) && w > 0 && r.Width() > w && r.Height() > w) r.Inflate(-w / 2);
  return Quad{{{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}}};
}

void Link::SetQuadPoint(Int32 index, const Quad& q) {
  Check("SetQuadPoint");
  SDF::Obj* qp = QuadPointsFor(mp_obj, index);
  // Point k of quad i sits at 8i + 2k and the entry after it: point 1 of quad 2 is entries 18 and
  // 19. QuadPointsFor has already padded the array that far.
  for (UInt32 k = 0; k < 4; ++k) {
    PutQuadNumber(qp, static_cast<UInt32>(index) * 8 + 2 * k, q.p[k].x);
    PutQuadNumber(qp, static_cast<UInt32>(index) * 8 + 2 * k + 1, q.p[k].y);
  }
}

void Link::ChangeRectImpl(const Common::Rect& n) {
  Check("ChangeRectImpl");
  SDF::Obj* quads = mp_obj->FindObj("QuadPoints");
  if (quads && !quads->IsFree()) {
    Common::Rect o, n_fit;
    BorderFit(*this, GetRect(), n, o, n_fit);
    // The quads land in the rectangle as handed in, neither normalized nor
    // shrunk by the border.
    const Common::Rect to(n.x1, n.y1, n.x1 + std::fabs(n.x2 - n.x1), n.y1 + std::fabs(n.y2 - n.y1));
    const Int32 count = GetQuadPointCount();
    for (Int32 i = 0; i < count; ++i) {
      Quad q = GetQuadPoint(i);
      for (Common::Point& p : q.p) p = MapPointBetweenRects(p, o, to);
      SetQuadPoint(i, q);
    }
  }
  // Rect changes last, because the mapping above takes the old rectangle from GetRect.
  SetRect(n);
}

std::string Caret::GetSymbol() const {
  Check("GetSymbol");
  SDF::Obj* sy = mp_obj->FindObj("Sy");
  sy = sy && !sy->IsFree() ? sy->Resolve() : nullptr;
  return sy && sy->IsName() ? sy->GetName() : "None";
}

void Caret::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  SDF::Obj* target = ctx.m_target;
  const bool own = !IsForeignTarget(*this, target);
  Common::Rect box = GetAnnotBBox(target);
  box.Normalize();
  // A box too small on either axis grows on both: 1 by 1 becomes 5 by 5, which leaves room for the
  // 0.5 inset below.
  if (box.Width() < 1.99 || box.Height() < 1.99) {
    box.Inflate(2);
    SetAnnotBBox(box, target);
  }
  // RD has to be in place before GetContentRect, which subtracts it from Rect.
  if (own) {
    auto* rd = new SDF::Array();
    mp_obj->Put("RD", rd);
    for (int i = 0; i < 4; ++i) rd->PushBackNew<SDF::Number>(0.5);
  }
  // With a foreign target the content rectangle follows the box it records.
  Common::Rect c = GetContentRect();
  if (!own) {
    c = GetAnnotBBox(target);
    c.Normalize();
    c.Inflate(-0.5);
  }
  const double x = c.x1, y = c.y1, W = c.Width(), H = c.Height();

  ShapeStyle style;
  style.width = 0.5;
  style.fill = style.stroke = true;
  Int32 comps = GetColorCompNum();
  ColorPt color = GetColor();
  if (comps <= 0) comps = 1, color = ColorPt(0);
  style.fill_components = style.stroke_components = comps;
  style.fill_color = style.stroke_color = color;
  style.stroke_opacity = GetStrokeOpacity();
  style.fill_opacity = GetFillOpacity();

  AppearanceFrame frame(*this, ctx);
  PathData caret;
  // Two quarter ellipses meet at the tip. With x = y = 0, W = 10 and H = 8, the first runs from
  // (0, 0) to (5, 8) and the second from there to (10, 0); the line back is the base.
  caret.MoveTo(x, y);
  caret.ArcInBox(x - W / 2, y, W, 2 * H, -90, 90);
  caret.ArcInBox(x + W / 2, y, W, 2 * H, 180, 90);
  caret.LineTo(x, y);
  caret.Close();
  frame.Write(frame.MakePath(caret, style));

  if (GetSymbol() == "P") {
    Common::Rect big = GetAnnotBBox(target);
    big.Normalize();
    // The sign goes to the right of and below the caret: a box (0, 0, 20, 20) becomes (0, -15, 30,
    // 20). RD is then rewritten for the larger box, so that `c` stays the content rectangle.
    big.x2 += 10;
    big.y1 -= 15;
    SetAnnotBBox(big, target);
    SetContentRectUnlessForeign(c, target);
    const double R = big.x2, B = big.y1;
    ShapeStyle line = style;
    line.fill = false;
    line.width = 1;
    PathData stem;
    stem.MoveTo(R - 1, B);
    stem.LineTo(R - 1, B + 15);
    frame.Write(frame.MakePath(stem, line));
    PathData hook;
    hook.MoveTo(R, B + 15);
    hook.LineTo(R - 4, B + 15);
    hook.LineTo(R - 4, B);
    frame.Write(frame.MakePath(hook, line));
    ShapeStyle bowl_style = style;
    bowl_style.stroke = false;
    PathData bowl;
    // A half disc bulging left, filled without a stroke; it spans R - 7.5 to R - 4.5, inside the
    // 10 units just added.
    bowl.MoveTo(R - 4, B + 15);
    bowl.ArcInBox(R - 7.5, B + 9.5, 6, 6, 90, 180);
    frame.Write(frame.MakePath(bowl, bowl_style));
  }
  frame.Finish();
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
