// Annotations drawn onto a rendered page from their appearance streams:
// which ones are shown (states, flags, print mode, reply notes), where an
// appearance lands (fitted to its rectangle, or at a fixed size for NoZoom,
// NoRotate and Text icons), the plain borders of links without an
// appearance, generated appearances for the other annotations that have
// none (made in a scratch document; the page's own stays unchanged), the
// form-field highlights, and the placeholder of XFA wrapper documents.
// The annotations come from an annotation source (AnnotationSource.h);
// borders and highlights are painted by the rasterizer's own operations.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/AnnotationSource.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class BuiltInRasterizer;
class IPDFElementReader;
class Page;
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
  double pixel_ratio = 4.0 / 3.0;     // device pixels a point of fixed-size ones
};
AnnotPlacement PlaceAnnot(const AnnotGeometry& g, const Common::Matrix2D& device, const Common::Rect& clip);

// The dash array a border of `width` is drawn with: empty for a solid line
// (also for a dash array holding a negative or non-finite entry), pairs of
// dash and gap otherwise (an odd array repeats its first entry). False when
// nothing is drawn (dashes adding up to 0).
bool BorderDashes(const std::vector<double>& dash, double width, std::vector<double>& out);

// The path a border is stroked along, in user space (path operators 1
// move, 2 line, 3 cubic, 6 close, with their points): the closed outline
// of `rect`, the circle inscribed in it (`ellipse`), or for an underline
// (kind 4) the one edge that lies lowest under the device rotation.
void BorderOutline(const Common::Rect& rect, const Common::Matrix2D& device, bool ellipse, Int32 kind,
                   std::vector<Byte>& ops, std::vector<double>& points);

// The bits of a widget's form-field highlight (GetWidgetRenderInfo): the
// low byte 0 (none), 1 (a field) or 2 (an unsigned signature field), with
// these two flag bits.
inline constexpr UInt64 kHighlightRequired = UInt64{1} << 32;
inline constexpr UInt64 kHighlightCombo = UInt64{1} << 40;

// The drop-down arrow of a combo box over `rect` (user space): the three
// corners of a triangle (x, y pairs), its size held between 8 and 12 and
// its margin between 4 and 10 device pixels at `scale` (device pixels per
// unit; `k` the device matrix's scale). False when there is no arrow.
bool ComboArrow(const Common::Rect& rect, double k, double scale, double out[6]);

// A bitmap annotations are drawn into: `components` 4 (B, G, R, A) or 5
// (C, M, Y, K paper values, A), premultiplied; a negative stride stores
// the rows bottom-up.
struct AnnotBitmap {
  Byte* data = nullptr;
  Int32 width = 0, height = 0, stride = 0;
  Int32 components = 4;
  // The document drawn (any identity of it), so that the render context
  // keeps what it holds for that document; null: unknown.
  const void* document = nullptr;
};

// A border to stroke: the kind as BorderStyle numbers it (4 underline),
// its width and its dash array (empty: solid).
struct AnnotShapeStyle {
  Int32 kind = 0;
  double width = 1;
  std::vector<double> dash;
};

// A separate BGRA buffer for one annotation, with the device position of
// its first pixel.
struct AnnotLayer {
  Byte* data = nullptr;
  Int32 width = 0, height = 0;
  Int32 stride = 0;  // 0: 4 x width
  Int32 x = 0, y = 0;
};

// Hands out a layer per annotation (its appearance box and drawing
// matrix given), and learns when one was drawn into. False from GetLayer
// draws the annotation nowhere.
class iAnnotLayerProvider {
 public:
  virtual ~iAnnotLayerProvider() = default;
  virtual bool GetLayer(SDF::Obj* annot, const Common::Rect& box, const Common::Matrix2D& m, AnnotLayer& out) = 0;
  virtual void LayerChanged(SDF::Obj* annot) = 0;
};

// Reads an appearance instead of rasterizing it: called with the reader
// begun on the appearance, the drawing matrix and the clipped box.
class iAnnotContentTarget {
 public:
  virtual ~iAnnotContentTarget() = default;
  virtual void ReadAppearance(IPDFElementReader& reader, const Common::Matrix2D& m, const Common::Rect& box) = 0;
};

// One annotation pass: where it draws and what it is given. Which
// annotations are shown and how (print mode, states, highlights, link
// appearances, field colours) is read from the rasterizer.
struct AnnotPass {
  AnnotBitmap out;
  Common::Matrix2D device;  // page space to `out`
  Common::Rect clip;        // page space
  const Byte* abort = nullptr;
  double resolution = -1;   // dots per inch; -1 when none is given
  // The optional-content context of the page render; none shows all.
  OCG::Context* oc = nullptr;
  // May give link borders and appearances a bitmap of their own.
  iAnnotLayerProvider* target_source = nullptr;
};

// Draws the listed annotations in list order. Annotations whose /OC the
// pass's optional-content context hides are skipped; appearance content
// follows that context. An annotation without a normal appearance is drawn
// from one generated into a scratch document, placed on the box the
// generator records; a type without a generator is skipped with a soft
// check. Links without one get their border (or, with generated link
// appearances on, a generated appearance). Field highlights (tint,
// combo-box arrow, required border) go over the appearances. Each
// annotation that fails is skipped, its error reported through the
// context.
void RenderAnnotsImpl(BuiltInRasterizer& rasterizer, const AnnotationList& annots, const AnnotPass& pass);

// The annotations of a finished page: the placeholder of an XFA wrapper,
// then (when the rasterizer draws annotations) those `source` lists for
// the page, or the page's own without a source.
void DrawPageAnnotations(BuiltInRasterizer& rasterizer, const Page& page, iAnnotationSource* source,
                         const AnnotPass& pass);

// True for a document that only wraps an XFA form: its catalog has
// NeedsRendering true and its page tree holds one page (no Count counts
// as one).
bool IsXFAWrapper(SDF::SDFDoc& doc);
// The fixed content of the placeholder shown in place of such a page, for
// a box of `width` x `height` points: the heading (font name /F1,
// Helvetica-Bold) and the rule. The notice's message is laid out beside it
// by the message layout.
std::string XFAPlaceholderContent(double width, double height);
}  // namespace PDF
}  // namespace zel
