// The shapes that text flows around a float: replays a float's content and
// keeps a vertex path of every drawn shape with a record per shape (box,
// line width, join, stroked, filled). Glyphs draw nothing here; text counts
// through its kind-1 bounding boxes, images through their rotated box.
// Vertices are in 1/40 pt after the content's transforms.
#pragma once

#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/TransformStack.h"
#include "Layout/Util/IntRect.h"

namespace zel {
namespace Layout {

class BoundingPolyFinder : public NullContentStream {
 public:
  // Vertex commands: 0 stop (between paths), 1 move-to, 2 line-to, 3
  // quadratic control, 4 cubic control, 0x4F end of polygon, closed.
  static constexpr UInt8 kStop = 0;
  static constexpr UInt8 kMoveTo = 1;
  static constexpr UInt8 kLineTo = 2;
  static constexpr UInt8 kQuadControl = 3;
  static constexpr UInt8 kCubicControl = 4;
  static constexpr UInt8 kEndClosed = 0x4F;

  struct Vertex {
    double x;
    double y;
    UInt8 cmd;
  };
  struct Shape {
    double line_width = 0;
    Int32 x = 0, y = 0, w = 0, h = 0;
    UInt32 first_vertex = 0;
    Int32 line_join = 3;
    bool stroked = false;
    bool filled = false;
  };

  explicit BoundingPolyFinder(ElementListView source = {});
  ~BoundingPolyFinder() override;

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const CurveRecord& curve) override;
  void QuadCurveRelative(const QuadCurveRecord& curve) override;
  void ArcRelative(const ArcRecord& arc) override;
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override { iPathContentHandler::Rect(x, y, w, h); }
  void ClosePath() override { EndOpenPath(); }
  void SetLineWidth(Int32 width) override;
  void SetStrokeColor(UInt32 argb) override;
  void SetFillColor(UInt32 argb) override;
  void SetLineJoin(Int32 join) override;
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;
  void OnImage(const ImageRecord& image) override;
  void BeginTransform(TextView name, const double (&matrix)[6]) override;
  void EndTransform(TextView name) override;

  // Replays the source given at construction.
  void ReplaySource() { AddElements(m_source); }
  // Replays elements one by one until a path opens or the list ends;
  // answers the elements after the one that opened the path.
  ElementListView ReplayUntilPath(ElementListView list);
  // Ends a path left open (the reader does so before reading).
  void EndOpenPath();

  const std::vector<Vertex>& Vertices() const noexcept { return m_vertices; }
  // Every shape record; the last one is the shape being filled in.
  const std::vector<Shape>& Shapes() const noexcept { return m_shapes; }
  // The complete shapes: all records but the last.
  size_t CompleteShapes() const noexcept { return m_shapes.empty() ? 0 : m_shapes.size() - 1; }
  bool PathOpen() const noexcept { return m_path_open; }
  Int32 ReadCursor() const noexcept { return m_read_cursor; }
  void SetReadCursor(Int32 c) noexcept { m_read_cursor = c; }

  // The point through the top transform (identity when none).
  void TransformPoint(double& x, double& y) const noexcept;
  // Integer forms: rounded half to even; a rectangle gives the bounding box
  // of its transformed corners (unchanged when there is no transform).
  void TransformPoint(Int32& x, Int32& y) const noexcept;
  IntRect TransformRect(const IntRect& r) const noexcept;
  // Appends a shape record copying the one before (the first one: join 3,
  // not stroked, not filled).
  void BeginPolygon();
  // Starts a sub-path at the current point (ends nothing; see EndOpenPath).
  void StartSubpath() { BeginPath(); }

 private:
  void BeginPath();
  void Append(double x, double y, UInt8 cmd);  // (x, y) untransformed
  void AddBox(Int32 x, Int32 y, Int32 w, Int32 h);
  void GrowBox(double px, double py);
  Shape& Current() { return m_shapes.back(); }

  ElementListView m_source;
  std::vector<Vertex> m_vertices;
  Int32 m_read_cursor = 0;
  std::vector<Shape> m_shapes;
  Int32 m_x = 0;
  Int32 m_y = 0;
  TransformStack m_transforms;
  bool m_path_open = false;
};

}  // namespace Layout
}  // namespace zel
