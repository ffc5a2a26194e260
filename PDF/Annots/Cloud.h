// Cloudy borders: a closed polygon redrawn as a chain of outward bulging
// circular arcs, and the SVG-style elliptical arc they are made of.
#pragma once

#include <vector>

#include "Common/Rect.h"
#include "PDF/Annots/AppearanceFrame.h"

namespace zel {
namespace PDF {
namespace Annots {

class Markup;

// Most arcs one cloud draws; longer outlines get longer steps.
constexpr UInt32 kMaxCloudArcs = 20000;

// Appends the elliptical arc from (x1, y1) to (x2, y2): a line to the start
// point, then at most four cubic pieces; nothing when the points coincide.
void ComputeArcSegments(PathData& path, bool large_arc, bool sweep, double x1, double y1, double rx, double ry,
                        double phi_rad, double x2, double y2);

// The cloud around a closed point list (last point equal to the first),
// starting with a move; `intensity` < 0 means the annotation gives none.
void AddCloudyPolygon(PathData& path, const std::vector<Common::Point>& points, double intensity);
void AddCloudyRectangle(PathData& path, const Common::Rect& r, double intensity);
// The intensity the cloud uses: BE /I when given, else -1.
double CloudIntensity(const Markup& annot);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
