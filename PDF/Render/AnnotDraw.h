// Annotations drawn onto a rendered page from their appearance streams:
// which ones are shown (flags, print mode, reply notes), where an
// appearance lands (fitted to its rectangle, or at a fixed size for NoZoom,
// NoRotate and Text icons), the plain borders of links without an
// appearance, generated appearances for the other annotations that have
// none (made in a scratch document; the page's own stays unchanged), the
// form-field highlights, and the placeholder of XFA wrapper documents.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Page;
class PageRenderContext;
class RasterizerBase;
namespace OCG {
class Context;
}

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

// The appearance stream of the annotation in a viewer state (0 normal /N,
// 1 rollover /R, 2 down /D): the entry itself or its sub-entry that /AS
// names. A rollover or down appearance that is missing or no stream falls
// back to the normal one; null when there is none.
SDF::Obj* AnnotAppearance(SDF::Obj* annot, Int32 state = 0);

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

// The form-field highlight of a widget: the low byte 0 (none), 1 (a
// field) or 2 (an unsigned signature field), with the two flag bytes
// below. Read-only fields and signed signature fields get 0.
inline constexpr UInt64 kHighlightRequired = UInt64{1} << 32;
inline constexpr UInt64 kHighlightCombo = UInt64{1} << 40;
UInt64 WidgetHighlightKind(SDF::Obj* widget);

// The drop-down arrow of a combo box over `rect` (user space): the three
// corners of a triangle (x, y pairs), its size held between 8 and 12 and
// its margin between 4 and 10 device pixels at `scale` (device pixels per
// unit; `k` the device matrix's scale). False when there is no arrow.
bool ComboArrow(const Common::Rect& rect, double k, double scale, double out[6]);

// What the annotation pass draws besides the appearances.
struct AnnotRenderOptions {
  bool print_mode = false;
  bool highlight_fields = false;
  bool drop_down_arrows = false;
  ColorPt field_highlight{0.87, 0.894, 1, 1};
  ColorPt signature_highlight{0.83, 0.76, 1, 1};
  ColorPt required_border{1, 0, 0, 1};
  double resolution = -1;  // dots per inch; -1 when none is given
  Int32 components = 4;    // 4: B, G, R, A; 5: C, M, Y, K paper values, A
  // The optional-content context of the page render; none shows all.
  OCG::Context* oc = nullptr;
  // The rasterizer whose annotation states apply (hidden ones are skipped,
  // rollover and down ones drawn in that appearance); none draws all in
  // their normal appearance.
  const RasterizerBase* states = nullptr;
};

// Draws the page's annotations into `buffer` (page space through `device`,
// within the page-space `clip`). Annotations whose /OC the options'
// optional-content context hides are skipped; appearance content follows
// that context. An annotation without a
// normal appearance is drawn from one generated into a scratch document,
// placed on the box the generator records; a type without a generator is
// skipped with a soft check. Field highlights (tint, combo-box arrow,
// required border) go over the appearances. Each annotation that fails is
// skipped, its error reported through the context.
void RenderPageAnnots(PageRenderContext& ctx, const Page& page, Byte* buffer, Int32 width, Int32 height,
                      Int32 stride, const Common::Matrix2D& device, const Common::Rect& clip, const Byte* abort,
                      const AnnotRenderOptions& options);

// True for a document that only wraps an XFA form: its catalog has
// NeedsRendering true and its page tree holds one page (no Count counts
// as one).
bool IsXFAWrapper(SDF::SDFDoc& doc);
// The content of the placeholder shown in place of such a page, for a box
// of `width` x `height` points: a heading, a rule and the notice wrapped
// word by word in Helvetica 16 within 72-point margins. Font names /F1
// (Helvetica-Bold) and /F2 (Helvetica).
std::string XFAPlaceholderContent(double width, double height);
// Draws the placeholder over `box` (the page's crop box, page space).
void RenderXFAPlaceholder(PageRenderContext& ctx, const Common::Rect& box, Byte* buffer, Int32 width,
                          Int32 height, Int32 stride, const Common::Matrix2D& device, const Common::Rect& clip,
                          const Byte* abort, Int32 components);

}  // namespace PDF
}  // namespace zel
