// Pattern paint and shading elements as SVG paint servers: tiling patterns
// become `pattern` elements whose cell content is walked like page
// content, shading patterns and `sh` elements become linear or radial
// gradients (the latter with the shape they paint).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "Common/ColorPt.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWalker.h"
#include "PDF/GState.h"
#include "PDF/PatternColor.h"
#include "PDF/Shading.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/GroupLevel.h"
#include "converter/Intersection.h"
#include "converter/OutputCheckpoint.h"
#include "converter/StyleRecord.h"
#include "converter/SvgContentWriter.h"

namespace zel {
namespace dravik {

namespace {

constexpr double kQuarterTurn = 1.57079632675;

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool Finite(const Common::Matrix2D& m) { return Finite({m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v}); }

// A colour component in 0..1 as a byte; out-of-range and undefined values
// are clamped rather than wrapped.
unsigned ComponentByte(double v) {
  if (!(v > 0)) return 0;
  const double scaled = v * 255;
  return scaled >= 255 ? 255u : static_cast<unsigned>(scaled);
}

// Eleven stops: stop i at offset i / 10 takes the shading's colour at
// `start` + i * `step`.
void WriteStops(ConverterState& state, const PDF::Shading& shading, double start, double step) {
  const PDF::ColorSpace cs = shading.GetColorSpace();
  for (int i = 0; i <= 10; ++i) {
    const ColorPt color = shading.GetColor(start + i * step);
    ColorPt rgb;
    cs.Convert2RGB(color, rgb);
    state.WriteFormatted("<stop offset=\"%.5g\" stop-color=\"#%02X%02X%02X\"/>\n", i / 10.0,
                         ComponentByte(rgb.Get(0)), ComponentByte(rgb.Get(1)), ComponentByte(rgb.Get(2)));
  }
}

struct Box {
  double xmin, ymin, xmax, ymax;
};

Box BoxAround(const double* xs, const double* ys, int n) {
  Box b{xs[0], ys[0], xs[0], ys[0]};
  for (int i = 1; i < n; ++i) {
    b.xmin = std::min(b.xmin, xs[i]);
    b.xmax = std::max(b.xmax, xs[i]);
    b.ymin = std::min(b.ymin, ys[i]);
    b.ymax = std::max(b.ymax, ys[i]);
  }
  return b;
}

// The corners of the page's visible box (the page size when it has none)
// in a space that `to_page` maps onto the page, in the order lower left,
// lower right, upper right, upper left of the box.
struct Corners {
  double xs[4], ys[4];
};

Corners PageCornersSeenThrough(const ConverterState& state, const Common::Matrix2D& to_page) {
  Common::Rect page = state.m_page_rect;
  if (!(page.Width() > 0 && page.Height() > 0)) page = Common::Rect(0, 0, state.m_page_width, state.m_page_height);
  const Common::Matrix2D inverse = to_page.Inverse();
  Corners c{{page.x1, page.x2, page.x2, page.x1}, {page.y1, page.y1, page.y2, page.y2}};
  for (int i = 0; i < 4; ++i) inverse.Mult(c.xs[i], c.ys[i]);
  return c;
}

// The box the shaded area is cut from: the shading's own box, else the
// page mapped back into the shading's space, else a box far beyond the page.
Box RegionBox(const ConverterState& state, const PDF::Shading& shading, const Common::Matrix2D* page_transform) {
  if (shading.HasBBox()) {
    const PDF::Rect r = shading.GetBBox();
    const double xs[2] = {r.x1, r.x2}, ys[2] = {r.y1, r.y2};
    return BoxAround(xs, ys, 2);
  }
  if (page_transform) {
    // The page's own box, wherever it lies and however the page is turned:
    // the shading is drawn in page space before the page's default matrix.
    const Corners page = PageCornersSeenThrough(state, *page_transform);
    return BoxAround(page.xs, page.ys, 4);
  }
  const double w = 1000 * state.m_page_width, h = 1000 * state.m_page_height;
  return Box{-w, -h, w, h};
}

struct Point {
  double x, y;
};

// Writes the outline of the part of the region box between the lines
// across the axis at its two ends; a line is left out on a side where the
// shading extends, so the area reaches the box edge there.
void WriteAxialArea(ConverterState& state, const Box& box, double x0, double y0, double x1, double y1,
                    bool extend_start, bool extend_end) {
  if (!Finite({box.xmin, box.ymin, box.xmax, box.ymax})) return;
  // Corners in the order of the walk around the box.
  const Point corners[4] = {{box.xmin, box.ymax}, {box.xmax, box.ymax}, {box.xmax, box.ymin}, {box.xmin, box.ymin}};
  const double quad[8] = {box.xmin, box.xmax, box.xmax, box.xmin, box.ymax, box.ymax, box.ymin, box.ymin};
  const double dx = x1 - x0, dy = y1 - y0;
  const double angle = std::atan(dy / dx) + kQuarterTurn;

  // The crossings of the lines that bound the area.
  std::vector<Point> crossings;
  const auto add_line = [&](double px, double py) {
    double ax = px, ay = py, bx = 0, by = 0;
    if (!IntersectRayWithQuad(quad, ax, ay, bx, by, angle)) return;
    crossings.push_back({ax, ay});
    if (bx != ax || by != ay) crossings.push_back({bx, by});
  };
  if (!extend_start) add_line(x0, y0);
  if (!extend_end) add_line(x1, y1);

  const auto inside = [&](const Point& p) {
    if (!extend_start && (p.x - x0) * dx + (p.y - y0) * dy < 0) return false;
    if (!extend_end && (p.x - x1) * dx + (p.y - y1) * dy > 0) return false;
    return true;
  };
  const auto on_edge = [&](int edge, const Point& p) {
    switch (edge) {
      case 0: return p.y == box.ymax;
      case 1: return p.x == box.xmax;
      case 2: return p.y == box.ymin;
      default: return p.x == box.xmin;
    }
  };

  std::vector<Point> outline;
  for (int k = 0; k < 4; ++k) {
    const Point& from = corners[k];
    if (inside(from)) outline.push_back(from);
    // Edges are taken half-open, so a crossing at a corner counts once.
    const Point& to = corners[(k + 1) % 4];
    std::vector<Point> on;
    for (const Point& c : crossings)
      if (on_edge(k, c) && (c.x != to.x || c.y != to.y)) on.push_back(c);
    std::sort(on.begin(), on.end(), [&](const Point& a, const Point& b) {
      return std::fabs(a.x - from.x) + std::fabs(a.y - from.y) < std::fabs(b.x - from.x) + std::fabs(b.y - from.y);
    });
    outline.insert(outline.end(), on.begin(), on.end());
  }
  if (outline.empty()) return;
  // A point is written only when it reads differently from the one before;
  // crossings found a rounding error away from a corner then merge with it.
  char last[64] = {};
  for (std::size_t i = 0; i < outline.size(); ++i) {
    char text[64];
    // (Adding zero turns a negative zero into a plain one.)
    std::snprintf(text, sizeof text, "%.5g %.5g", outline[i].x + 0.0, outline[i].y + 0.0);
    if (i > 0 && std::strcmp(text, last) == 0) continue;
    state.WriteFormatted(i == 0 ? " d=\"M%s" : " L%s", text);
    std::memcpy(last, text, sizeof text);
  }
  state.Writer().WriteString(" Z\"");
}

void WriteAxial(ConverterState& state, const PDF::Shading& shading, Int32 pattern_number,
                const Common::Matrix2D& gradient_matrix, const Common::Matrix2D* page_transform) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  shading.GetCoords(x0, y0, x1, y1);
  const double t0 = shading.GetParamStart(), t1 = shading.GetParamEnd();
  const Int32 k = state.m_axial_counter++;
  // Numbers SVG cannot carry give no gradient at all.
  if (!Finite({x0, y0, x1, y1, t0, t1})) return;
  Filters::FilterWriter& w = state.Writer();
  w.WriteString("<defs>\n");
  if (pattern_number != 0)
    state.WriteFormatted("<linearGradient id=\"pat%d\"", static_cast<int>(pattern_number));
  else
    state.WriteFormatted("<linearGradient id=\"AX_SHAD_%d\"", static_cast<int>(k));
  state.WriteFormatted(" x1=\"%.5g\" y1=\"%.5g\" x2=\"%.5g\" y2=\"%.5g\"", x0, y0, x1, y1);
  state.WriteTransform(gradient_matrix, "gradient");
  w.WriteString(" gradientUnits=\"userSpaceOnUse\">\n");
  const bool extend_start = shading.IsExtendStart(), extend_end = shading.IsExtendEnd();
  if (!extend_start) w.WriteString("<stop offset=\"0\" stop-opacity=\"0\"/>\n");
  WriteStops(state, shading, t0, (t1 - t0) / 10);
  if (!extend_end) w.WriteString("<stop offset=\"1\" stop-opacity=\"0\"/>\n");
  w.WriteString("</linearGradient>\n</defs>\n");
  if (pattern_number != 0) return;

  state.WriteFormatted("<path fill=\"url(#AX_SHAD_%d)\"", static_cast<int>(k));
  w.WriteString(" stroke=\"none\"");
  WriteAxialArea(state, RegionBox(state, shading, page_transform), x0, y0, x1, y1, extend_start, extend_end);
  w.WriteString("/>\n");
}

// The radius of a circle about (cx, cy) that holds the whole page, seen
// in the shading's space through `page_transform`: at least the page's
// diagonal, and far enough to reach every corner of the page.
double RadiusOverPage(const ConverterState& state, double cx, double cy, const Common::Matrix2D* page_transform) {
  double radius = std::hypot(state.m_page_width, state.m_page_height);
  if (!page_transform) return radius;
  const Corners page = PageCornersSeenThrough(state, *page_transform);
  for (int i = 0; i < 4; ++i) {
    const double d = std::hypot(page.xs[i] - cx, page.ys[i] - cy);
    if (std::isfinite(d) && d > radius) radius = d;
  }
  return radius;
}

void WriteRadial(ConverterState& state, const PDF::Shading& shading, Int32 pattern_number,
                 const Common::Matrix2D& gradient_matrix, const Common::Matrix2D* page_transform) {
  double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
  shading.GetCoords(x0, y0, r0, x1, y1, r1);
  const double t0 = shading.GetParamStart(), t1 = shading.GetParamEnd();
  const Int32 k = state.m_radial_counter++;
  if (!Finite({x0, y0, r0, x1, y1, r1, t0, t1})) return;
  const bool end_outer = r1 > r0;
  const double ox = end_outer ? x1 : x0, oy = end_outer ? y1 : y0, orad = end_outer ? r1 : r0;
  const double ix = end_outer ? x0 : x1, iy = end_outer ? y0 : y1, irad = end_outer ? r0 : r1;
  // The shape reaches past the outer circle when the shading extends there.
  const bool extend = end_outer ? shading.IsExtendEnd() : shading.IsExtendStart();
  // SVG radii are never negative; only an inner circle inside the outer one
  // has an SVG form.
  if (irad < 0 || r0 == r1 || std::hypot(ox - ix, oy - iy) + irad > orad) return;

  Filters::FilterWriter& w = state.Writer();
  w.WriteString("<defs>\n");
  if (pattern_number != 0)
    state.WriteFormatted("<radialGradient id=\"pat%d\"", static_cast<int>(pattern_number));
  else
    state.WriteFormatted("<radialGradient id=\"RAD_SHAD_%d\"", static_cast<int>(k));
  state.WriteFormatted(" cx=\"%.5g\" cy=\"%.5g\" r=\"%.5g\" fx=\"%.5g\" fy=\"%.5g\"", ox, oy, orad, ix, iy);
  state.WriteTransform(gradient_matrix, "gradient");
  w.WriteString(" gradientUnits=\"userSpaceOnUse\">\n");
  const double step = (t1 - t0) / 10;
  if (end_outer)
    WriteStops(state, shading, t0, step);
  else
    WriteStops(state, shading, t1, -step);
  w.WriteString("</radialGradient>\n</defs>\n");
  if (pattern_number != 0) return;

  const double radius = extend ? RadiusOverPage(state, ox, oy, page_transform) : orad;
  state.WriteFormatted("<circle fill=\"url(#RAD_SHAD_%d)\"", static_cast<int>(k));
  w.WriteString(" stroke=\"none\"");
  state.WriteFormatted(" cx=\"%.5g\" cy=\"%.5g\" r=\"%.5g\"/>\n", ox, oy, radius);
}


// Marks a tiling pattern as being written for as long as its cell is walked.
class PatternInProgress {
 public:
  PatternInProgress(ConverterState& state, SDF::Obj* pattern) : m_state(state), mp_pattern(pattern) {
    m_entered = pattern && state.m_patterns_in_progress.size() < ConverterState::kMaxPatternNesting &&
                state.m_patterns_in_progress.insert(pattern).second;
  }
  ~PatternInProgress() {
    if (m_entered) m_state.m_patterns_in_progress.erase(mp_pattern);
  }
  PatternInProgress(const PatternInProgress&) = delete;
  PatternInProgress& operator=(const PatternInProgress&) = delete;
  bool Entered() const noexcept { return m_entered; }

 private:
  ConverterState& m_state;
  SDF::Obj* mp_pattern;
  bool m_entered = false;
};

// Cells far apart: where the page (seen in pattern space through
// `to_page`) meets at most one cell along an axis, the tile along that axis
// is shortened so that its repeats fall beyond the page, and starts at that
// cell. `x`, `y`, `w`, `h` hold the tile (the first cell's box corner and
// the steps) and are changed in place.
void ShortenSteps(const ConverterState& state, const Common::Matrix2D& to_page, double bw, double bh, double& x,
                  double& y, double& w, double& h) {
  if (!(std::fabs(to_page.m_a * to_page.m_d - to_page.m_b * to_page.m_c) > 1e-12)) return;
  const Corners page = PageCornersSeenThrough(state, to_page);
  const Box seen = BoxAround(page.xs, page.ys, 4);
  if (!Finite({seen.xmin, seen.xmax, seen.ymin, seen.ymax})) return;
  const auto shorten = [](double lo, double hi, double size, double& start, double& step) {
    // Cells k whose box [start + k step, start + k step + size] meets [lo, hi].
    const double first = std::ceil((lo - start - size) / step), last = std::floor((hi - start) / step);
    if (last != first || !(std::fabs(first) < 1e9)) return;
    // The repeats of a tile this long, started at that cell, stay clear of
    // [lo, hi].
    const double cell = start + first * step;
    const double length = std::max(hi - cell, cell + size - lo) + 1;
    if (!(length < step)) return;
    start = cell;
    step = length;
  };
  shorten(seen.xmin, seen.xmax, bw, x, w);
  shorten(seen.ymin, seen.ymax, bh, y, h);
}


void WritePatternDefinition(ConverterState& state, PDF::GState& gs, bool fill, Int32 pattern_number,
                            const Common::Matrix2D* extra_matrix, const ColorPt* uncolored_color,
                            const Common::Matrix2D* element_matrix) {
  PDF::PatternColor& pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
  if (!pattern.IsValid()) return;
  const PDF::IPatternColor::Type kind = pattern.GetType();
  if (kind != PDF::IPatternColor::e_colored_tiling_pattern && kind != PDF::IPatternColor::e_uncolored_tiling_pattern &&
      kind != PDF::IPatternColor::e_shading)
    return;

  // Pattern space to the painting element's space: the pattern matrix
  // first, then the matrix the caller gives.
  Common::Matrix2D combined = pattern.GetMatrix();
  if (element_matrix)
    combined = *element_matrix * combined;
  else if (extra_matrix)
    combined = *extra_matrix * combined;

  if (kind == PDF::IPatternColor::e_shading) {
    PDF::Shading shading = pattern.GetShading();
    WriteShading(state, shading, pattern_number, &combined, nullptr);
    return;
  }

  const PDF::Rect bbox = pattern.GetBBox();
  const double xstep = std::fabs(pattern.GetXStep()), ystep = std::fabs(pattern.GetYStep());
  const double bx = std::min(bbox.x1, bbox.x2), by = std::min(bbox.y1, bbox.y2);
  if (!Finite(combined) || !Finite({xstep, ystep, bx, by})) return;
  const ColorPt* cell_color = kind == PDF::IPatternColor::e_uncolored_tiling_pattern ? uncolored_color : nullptr;

  if (state.m_page.pattern_cells >= ConverterState::kMaxPatternCellsPerPage) return;
  PatternInProgress guard(state, pattern.GetSDFObj());
  if (!guard.Entered()) return;
  ++state.m_page.pattern_cells;

  // The tile starts at the cell's box, so cell content keeps its place in
  // pattern space. Steps far larger than the page are shortened to what the
  // page shows, since a browser draws a tile of that size coarsely.
  const double bw = std::fabs(bbox.x2 - bbox.x1), bh = std::fabs(bbox.y2 - bbox.y1);
  double tx = bx, ty = by, tw = xstep, th = ystep;
  // (The page sees pattern space through the pattern matrix and the
  // default space of the content the pattern is defined in.)
  if (state.m_patterns_in_progress.size() == 1)
    ShortenSteps(state, state.m_reader.GetElementBaseMatrix(&gs, fill) * pattern.GetMatrix(), bw, bh, tx, ty, tw, th);

  Filters::FilterWriter& w = state.Writer();
  w.WriteString("<defs>\n");
  state.WriteFormatted("<pattern id=\"pat%d\"", static_cast<int>(pattern_number));
  state.WriteFormatted(" x=\"%.5g\" y=\"%.5g\" width=\"%.5g\" height=\"%.5g\"", tx, ty, tw, th);
  state.WriteTransform(combined, "pattern");
  w.WriteString(" patternUnits=\"userSpaceOnUse\">\n");
  // A cell paints only inside its box: where the steps leave room beyond
  // the box, a viewport the size of the box cuts the content.
  const bool cut = bw > 0 && bh > 0 && (bw < tw || bh < th);
  if (cut) state.WriteFormatted("<svg width=\"%.5g\" height=\"%.5g\" overflow=\"hidden\">\n", bw, bh);
  const bool shifted = tx != 0 || ty != 0;
  if (shifted) {
    w.WriteString("<g");
    state.WriteTransform(Common::Matrix2D(1, 0, 0, 1, 0.0 - tx, 0.0 - ty));
    w.WriteString(">\n");
  }
  {
    // The cell's own level: the groups and saved states its content leaves
    // open end with it.
    GroupLevel level(state, GroupLevel::Styles::kRestore, GroupLevel::Space::kNew);
    SvgCellWriter cell(state, cell_color);
    PDF::ElementWalker walker(state.m_reader, PDF::WalkPolicy::PatternCell());
    walker.WalkPattern(gs, fill, cell);
  }
  if (shifted) w.WriteString("</g>\n");
  if (cut) w.WriteString("</svg>\n");
  w.WriteString("</pattern>\n</defs>\n");
}

}  // namespace

void WritePattern(ConverterState& state, PDF::GState& gs, bool fill, Int32 pattern_number,
                  const Common::Matrix2D* extra_matrix, const ColorPt* uncolored_color,
                  const Common::Matrix2D* element_matrix) {
  OutputCheckpoint checkpoint(state);
  try {
    WritePatternDefinition(state, gs, fill, pattern_number, extra_matrix, uncolored_color, element_matrix);
  } catch (const std::exception& e) {
    // A pattern whose cell or shading fails is left out; what it paints
    // refers to no paint server and is not filled.
    if (!checkpoint.RollBack()) throw;
    ReportSkipped(state, "a pattern", &e);
  }
}

void WriteShading(ConverterState& state, PDF::Shading& shading, Int32 pattern_number,
                  const Common::Matrix2D* gradient_matrix, const Common::Matrix2D* page_transform) {
  if (!shading.IsValid()) return;
  const Common::Matrix2D matrix = gradient_matrix ? *gradient_matrix : Common::Matrix2D();
  if (!Finite(matrix)) return;
  switch (shading.GetType()) {
    case PDF::Shading::Type::e_axial_shading:
      WriteAxial(state, shading, pattern_number, matrix, page_transform);
      break;
    case PDF::Shading::Type::e_radial_shading:
      WriteRadial(state, shading, pattern_number, matrix, page_transform);
      break;
    default:
      break;
  }
}

}  // namespace dravik
}  // namespace zel
