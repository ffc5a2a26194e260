// Turns one flattened subpath into the outline of its stroke: a polygon
// with caps at the ends of an open subpath and joins at its inner vertices;
// a closed subpath gives two polygons, the outer (0x5F) and the inner
// (0x6F) contour of the ring. Per subpath: RemoveAll, AddVertex for every
// command, then Vertex until it answers stop.
#pragma once

#include "Common/Geometry/StrokeMath.h"

namespace zel {
namespace AGG {

class StrokeGenerator {
 public:
  StrokeGenerator() noexcept = default;

  StrokeMath& Math() noexcept { return m_math; }
  const StrokeMath& Math() const noexcept { return m_math; }
  void SetWidth(double w) noexcept { m_math.SetWidth(w); }
  void SetLineCap(UInt32 cap) noexcept { m_math.SetLineCap(cap); }
  void SetLineJoin(UInt32 join) noexcept { m_math.SetLineJoin(join); }
  void SetInnerJoin(UInt32 join) noexcept { m_math.SetInnerJoin(join); }
  void SetMiterLimit(double ml) noexcept { m_math.SetMiterLimit(ml); }
  void SetInnerMiterLimit(double ml) noexcept { m_math.SetInnerMiterLimit(ml); }
  void SetApproximationScale(double s) noexcept { m_math.SetApproximationScale(s); }
  // Length cut off the end of each subpath.
  void SetShorten(double s) noexcept { m_shorten = s; }

  void RemoveAll() noexcept;
  void AddVertex(double x, double y, UInt32 cmd);
  void Rewind(UInt32 path_id = 0);
  UInt32 Vertex(double& x, double& y);

  const VertexSequence& SourceVertices() const noexcept { return m_src_vertices; }

 private:
  enum Status : UInt32 {
    kInitial = 0,
    kReady,
    kCap1,
    kCap2,
    kOutline1,
    kCloseFirst,
    kOutline2,
    kOutVertices,
    kEndPoly1,
    kEndPoly2,
    kStop,
  };

  StrokeMath m_math;
  VertexSequence m_src_vertices;
  PointStorage m_out_vertices{64};
  double m_shorten = 0.0;
  UInt32 m_closed = 0;
  UInt32 m_status = kInitial;
  UInt32 m_prev_status = kInitial;
  UInt32 m_src_vertex = 0;
  UInt32 m_out_vertex = 0;
};

}  // namespace AGG
}  // namespace zel
