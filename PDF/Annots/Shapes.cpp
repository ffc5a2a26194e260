/*
 * Draws squares and circles by collecting a style from the annotation, building one closed path
 * and passing it through an AppearanceFrame. Both read their rectangles before changing the
 * annotation's box, and both end by finishing the frame.
 */
#include "PDF/Annots/Shapes.h"

#include <cmath>

#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/Cloud.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Element.h"

namespace zel {
namespace PDF {
namespace Annots {

ShapeStyle ShapeStyleOf(const Markup& annot, const BorderStyle& bs, bool width_threshold) {
  ShapeStyle s;
  s.width = std::isfinite(bs.width) ? bs.width : 1;
  s.dash = bs.dash;
  s.fill_components = annot.GetInteriorColorCompNum();
  s.fill = s.fill_components > 0;
  s.fill_color = annot.GetInteriorColor();
  s.stroke_components = annot.GetColorCompNum();
  // A border too thin loses its stroke only when the caller asks for the threshold; the width
  // itself is kept in the style.
  s.stroke = s.stroke_components > 0 && (!width_threshold || s.width > kMinStrokeWidth);
  s.stroke_color = annot.GetColor();
  s.stroke_opacity = annot.GetStrokeOpacity();
  s.fill_opacity = annot.GetFillOpacity();
  return s;
}

Square Square::Create(SDF::SDFDoc& doc, const Common::Rect& rect) {
  Square s(Annot::Create(doc, Annot::e_Square, rect).GetSDFObj());
  s.SetColor(ColorPt(1, 0, 0));
  return s;
}

void Square::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  const BorderStyle bs = GetBorderStyle();
  const Common::Rect content = GetContentRect();
  const ShapeStyle style = ShapeStyleOf(*this, bs, true);
  AppearanceFrame frame(*this, ctx);
  Element* e;
  if (GetBorderEffect() == 1) {
    PathData path;
    AddCloudyRectangle(path, content, CloudIntensity(*this));
    path.Close();
    e = frame.MakePath(path, style);
  } else {
    Common::Rect r = content;
    // A stroke is centred on its path, so half the width is taken off each side: 100 by 50 with a
    // border of 4 gives a path of 96 by 46. Normalize puts the sides back in order when the border
    // is wider than the rectangle.
    r.Inflate(-style.width / 2);
    r.Normalize();
    e = frame.MakeBackground(r, ctx.GetUseRoundedCorners(), bs.horizontal_radius, bs.vertical_radius, style);
  }
  Common::Rect box;
  // The box follows the drawn element, while the content rectangle passed on below is the one read
  // before this change.
  if (AppearanceFrame::BoxOf(e, box)) SetAnnotBBox(box, frame.Target());
  frame.Write(e);
  SetContentRectUnlessForeign(content, frame.Target());
  frame.Finish();
}

void Circle::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  const BorderStyle bs = GetBorderStyle();
  const ShapeStyle style = ShapeStyleOf(*this, bs, true);
  Common::Rect c = GetContentRect();
  Common::Rect r = GetRect();
  const double w = style.width;
  // Equal rectangles leave no margin for the stroke. With a border of 2, a circle of 100 by 50
  // shrinks to 98 by 48, whereas one of 1 by 1 keeps its path and has its box grown to 3 by 3.
  if (Common::AlmostEqual(c, r)) {
    if (c.Width() > w && c.Height() > w) {
      c.Inflate(-w / 2);
    } else {
      r.Inflate(w / 2);
      SetAnnotBBox(r, ctx.m_target);
    }
  }
  AppearanceFrame frame(*this, ctx);
  PathData path;
  // The right-hand middle is where an arc from 0 degrees begins.
  path.MoveTo(c.x2, (c.y1 + c.y2) / 2);
  path.ArcInBox(c.x1, c.y1, c.Width(), c.Height(), 0, 360);
  path.Close();
  frame.Write(frame.MakePath(path, style));
  frame.Finish();
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
