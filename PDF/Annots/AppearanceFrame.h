// What every appearance generator shares: the writer and builder over the
// target stream (or a new stream of the annotation's document), the style
// of a shape, path data, and the closing steps (BBox, form entries, AP N).
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Rect.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"

namespace zel {
namespace PDF {

class Annot;
class Element;
class RefreshContext;

namespace Annots {

// Path segments as the element keeps them. Points that are not finite are
// dropped with their segment, so a generated stream never holds NaN.
class PathData {
 public:
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void Close();
  // Appends an arc of the ellipse inscribed in the box, as cubic pieces,
  // with a line to its start point (a move when the path is empty).
  void ArcInBox(double x, double y, double w, double h, double start_deg, double sweep_deg);
  // A rectangle from (x1, y1) to (x2, y2) whose corners are quarter
  // ellipses of radii rx and ry, drawn counter-clockwise from the bottom
  // edge and closed unless `close` is off (the stamp's box is left open).
  void RoundedRect(double x1, double y1, double x2, double y2, double rx, double ry, bool close = true);
  bool Empty() const { return m_types.empty(); }
  UInt32 SegmentCount() const { return static_cast<UInt32>(m_types.size()); }
  const std::vector<Byte>& Types() const { return m_types; }
  const std::vector<double>& Points() const { return m_points; }

 private:
  // One segment type with its first point.
  void Push(Byte type, double x, double y);
  std::vector<Byte> m_types;
  std::vector<double> m_points;
};

// 1 gray, 3 RGB, anything else CMYK.
ColorSpace ColorSpaceForComponentCount(Int32 n);
class Markup;
// The same for the component count of the interior colour.
ColorSpace InteriorColorSpace(const Markup& annot);

struct ShapeStyle {
  double width = 1;
  std::vector<double> dash;
  bool fill = false;
  Int32 fill_components = 0;
  ColorPt fill_color;
  bool stroke = false;
  Int32 stroke_components = 0;
  ColorPt stroke_color;
  double stroke_opacity = 1;
  double fill_opacity = 1;
  Int32 blend_mode = 1;
  Int32 line_cap = -1;   // -1: leave the default
  Int32 line_join = -1;
};

// Smallest border width that is still stroked (1/8192).
constexpr double kMinStrokeWidth = 0.0001220703125;

class AppearanceFrame {
 public:
  // Begins the writer: on ctx.m_target when set, else on a new stream.
  AppearanceFrame(Annot& annot, RefreshContext& ctx);
  AppearanceFrame(const AppearanceFrame&) = delete;
  AppearanceFrame& operator=(const AppearanceFrame&) = delete;

  // A path element with the style applied (not yet written).
  Element* MakePath(const PathData& path, const ShapeStyle& style);
  Element* MakeRect(const Common::Rect& r, const ShapeStyle& style);
  // The background box as a styled path: rounded with radii (rx, ry) when
  // `rounded` is set and both radii reach 0.1, else a plain rectangle.
  Element* MakeBackground(const Common::Rect& r, bool rounded, double rx, double ry, const ShapeStyle& style);
  // The element's box, with half the line width when stroked; false when
  // it has none.
  static bool BoxOf(Element* e, Common::Rect& box);
  void Write(Element* e);
  // Ends the writer, writes the form entries with the annotation box and,
  // without a target, stores the stream as the normal appearance.
  SDF::Obj* Finish();
  // The same with the form's box given instead of the annotation's.
  SDF::Obj* Finish(const Common::Rect& box);

  SDF::Obj* Target() const { return mp_target; }
  // For elements the helpers above do not make (text).
  ElementBuilder& Builder() {
    m_builder_fresh = false;
    return m_builder;
  }
  ElementWriter& Writer() { return m_writer; }

 private:
  void ApplyStyle(Element* e, const ShapeStyle& style);

  Annot& m_annot;
  SDF::Obj* mp_target;
  ElementWriter m_writer;
  ElementBuilder m_builder;
  // Whether the builder is as its construction left it (reset, unused):
  // the first element then needs no reset of its own.
  bool m_builder_fresh = true;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
