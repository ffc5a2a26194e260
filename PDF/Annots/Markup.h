// The base of annotations that carry a comment: interior colour, border
// effect, the content rectangle RD, and growing the rectangle around new
// content. Also the quadrilaterals of links and text markups.
#pragma once

#include <vector>

#include "PDF/Annot.h"

namespace zel {
namespace PDF {
namespace Annots {

struct Quad {
  Common::Point p[4];  // lower left, lower right, upper right, upper left
};

// Puts a quad into cyclic order: when p1-p2 and p3-p0 cross, the points
// become (p2, p3, p1, p0). True when it reordered.
bool ToCyclicOrder(Quad& q);
// Maps a point from rectangle `from` to `to`; a degenerate side of `from`
// keeps the point's offset on that axis.
Common::Point MapPointBetweenRects(const Common::Point& p, const Common::Rect& from, const Common::Rect& to);

// QuadPoints when it is an array, else null.
SDF::Obj* QuadPointsArray(SDF::Obj* dict);
// Quad i of the array as stored; "index out of bounds." (function
// GetQuadPoint, from `source`) past its end.
Quad ReadStoredQuad(SDF::Obj* quad_points, Int32 index, const char* source);
// QuadPoints of the dictionary, created when missing and padded with
// zeros to hold quad i.
SDF::Obj* QuadPointsFor(SDF::Obj* dict, Int32 index);
void PutQuadNumber(SDF::Obj* array, UInt32 i, double v);
// The number of quads an appearance draws: `count` up to a budget that
// bounds the work on a hostile QuadPoints.
Int32 QuadsToDraw(Int32 count);
// False when stored quad i has an entry that is no finite number (an
// appearance skips it); true when the rectangle stands in for the quads.
bool StoredQuadIsUsable(SDF::Obj* dict, Int32 index);

// The rectangles points move between when a rectangle changes from `o` to
// `n`: both shrunk by half the border width. A border that no longer fits
// `n` is dropped (written back with width 0).
void BorderFit(Annot& annot, const Common::Rect& o, const Common::Rect& n, Common::Rect& o_fit,
               Common::Rect& n_fit);
// The box of a stroked polyline of up to three points (start, knee, end)
// with mitered corners unless `no_miter`.
Common::Rect ComputeStrokedPolylineBounds(const std::vector<Common::Point>& points, double width,
                                          double miter_limit, bool no_miter);

class Markup : public Annot {
 public:
  using Annot::Annot;
  virtual double GetOpacity() const { return GetStrokeOpacity(); }
  virtual void SetOpacity(double v) {
    SetStrokeOpacity(v);
    SetFillOpacity(v);
  }

  ColorPt GetInteriorColor() const;
  Int32 GetInteriorColorCompNum() const;
  // 1 for a cloudy border effect (BE /S /C), else 0.
  Int32 GetBorderEffect() const;
  double GetBorderEffectIntensity() const;
  // BE is a dictionary with an I entry of any kind.
  bool HasBorderEffectIntensity() const;
  // Puts Popup (a reference for an indirect pop-up); the pop-up's Parent
  // stays as it is.
  void SetPopup(const Annot& popup);

  // Rect reduced by RD (when RD holds four numbers), normalized.
  Common::Rect GetContentRect() const;
  // Writes RD so that `inner` is the content rectangle, growing Rect first
  // when `inner` does not fit in it.
  void SetContentRect(const Common::Rect& inner);
  // SetContentRect, unless `target` belongs to another document (whose
  // annotation stays as it is).
  void SetContentRectUnlessForeign(const Common::Rect& inner, SDF::Obj* target);
  // Grows the annotation (or a foreign target's AnnotBBox) to take in `r`.
  void IncludeRectangle(const Common::Rect& r, SDF::Obj* target);
  void ChangeRectImpl(const Common::Rect& r) override;

 protected:
  // True for the types whose content rectangle follows Rect.
  bool KeepsContentRect() const;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
