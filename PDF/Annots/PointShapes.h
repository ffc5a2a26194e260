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
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
