// Annotations drawn onto a rendered page from their appearance streams:
// which ones are shown (flags, print mode, reply notes), where an
// appearance lands (fitted to its rectangle, or at a fixed size for NoZoom,
// NoRotate and Text icons), the plain borders of links without an
// appearance, and generated appearances for the other annotations that
// have none (made in a scratch document; the page's own stays unchanged).
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Page;
class PageRenderContext;

// Annotation flag bits of /F.
enum AnnotFlag : Int32 {
  e_annot_invisible = 1,
  e_annot_hidden = 2,
  e_annot_print = 4,
  e_annot_no_zoom = 8,
  e_annot_no_rotate = 16,
  e_annot_no_view = 32,
};

// Whether the annotation is drawn at all: a dictionary without a
// "removed" entry, not a reply note (Text with /IRT), not Hidden, and
// NoView clear (print mode off) or Print set (print mode on).
bool IsAnnotShown(SDF::Obj* annot, bool print_mode);

// The appearance stream of the annotation's state (/AP /N, itself or the
// entry /AS names); null when there is none.
SDF::Obj* AnnotAppearance(SDF::Obj* annot);

// Where one appearance is drawn: the matrix from appearance space to the
// device and the appearance box to draw (appearance space).
struct AnnotPlacement {
  bool draw = false;
  Common::Matrix2D matrix;
  Common::Rect box;
};
struct AnnotGeometry {
  Common::Rect rect;          // the normalised /Rect
  Common::Rect bbox;          // the appearance's /BBox (normalised)
  Common::Matrix2D matrix;    // the appearance's /Matrix
  Int32 flags = 0;            // /F
  bool text = false;          // a Text annotation
  bool text_keeps_size = false;  // its icon is drawn at the rectangle's size
  double anchor_x = 0, anchor_y = 1;  // the fixed point, relative to the box
};
AnnotPlacement PlaceAnnot(const AnnotGeometry& g, const Common::Matrix2D& device, const Common::Rect& clip);

// The dash array a border of `width` is drawn with: empty for a solid line
// (also for a dash array holding a negative or non-finite entry), pairs of
// dash and gap otherwise (an odd array repeats its first entry). False when
// nothing is drawn (dashes adding up to 0).
bool BorderDashes(const std::vector<double>& dash, double width, std::vector<double>& out);

// Draws the page's annotations into the bound buffer of `ctx` (page space
// through `device`, within the page-space `clip`). An annotation without
// a normal appearance is drawn from one generated into a scratch document,
// placed on the box the generator records; a type without a generator is
// skipped with a soft check. Each annotation that fails is skipped, its
// error reported through the context.
void RenderPageAnnots(PageRenderContext& ctx, const Page& page, Byte* buffer, Int32 width, Int32 height,
                      Int32 stride, const Common::Matrix2D& device, const Common::Rect& clip, const Byte* abort,
                      bool print_mode);

}  // namespace PDF
}  // namespace zel
