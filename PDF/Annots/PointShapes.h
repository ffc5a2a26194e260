// Annotations drawn from point lists: polygons and polylines from their
// Vertices, ink from the strokes of its InkList (smoothed on request).
#pragma once

#include <vector>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

// Most points read from one Vertices array or from all of an InkList.
constexpr UInt32 kMaxAnnotPoints = 200000;

class PolyLine : public Markup {
 public:
  using Markup::Markup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
  // Vertices as points (an odd trailing number is ignored; capped).
  std::vector<Common::Point> GetVertexList() const;
  // The same, closed by the first point when the last differs from it.
  std::vector<Common::Point> GetClosedVertexList() const;
  Int32 GetVertexCount() const;
  // Throws "PolyLine::GetVertex(): vertex index out of bounds." past the list.
  Common::Point GetVertex(Int32 index) const;
  // Writes vertex i (padding Vertices with zeros) and grows Rect.
  void SetVertex(Int32 index, const Common::Point& p);
  // The vertices follow the rectangle; nothing happens without vertices.
  void ChangeRectImpl(const Common::Rect& r) override;
};

class Polygon : public PolyLine {
 public:
  using PolyLine::PolyLine;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class Ink : public Markup {
 public:
  using Markup::Markup;
  Int32 GetBlendMode() const override;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
  // The strokes of InkList (capped); strokes that are no arrays are empty.
  std::vector<std::vector<Common::Point>> GetStrokes() const;
  bool GetSmoothing() const;
  bool GetHighlightIntent() const;
  Int32 GetPathCount() const;
  Int32 GetPointCount(Int32 path) const;
  // (0, 0) for a point that is not there.
  Common::Point GetPoint(Int32 path, Int32 point) const;
  // Writes the point (adding paths and zeros as needed) and grows Rect.
  void SetPoint(Int32 path, Int32 point, const Common::Point& p);
  // The strokes follow the rectangle.
  void ChangeRectImpl(const Common::Rect& r) override;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
