// Fills of paths into a 2000 x 2000 page: the scanline renderer (BGRA,
// through the clip drivers) against cairo (an ARGB32 image surface), on the
// same polygons in the same run. Cases: DejaVu Sans glyph outlines at 8 to
// 72 pixels, large polygons, and a fill through a clip path. Curves are
// flattened once beforehand, so both sides fill the same polygons; each
// glyph is one fill, as text rendering fills it.
//
// Prints the time of each side per case and the ratio ours / cairo.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PDF/Render/RenderThroughClip.h"

namespace {

using namespace zel;

// Both renderers and the line wrapping of GlyphPage use this size, but the polygon and clip cases
// hold absolute coordinates chosen to fit in it: the circle at x 1200 with radius 780 reaches
// 1980. A smaller page would cut those shapes off.
constexpr int kPage = 2000;

struct Contour {
  // Holds at least one point: both renderers read the first pair without checking. The closing
  // edge is not stored, since each renderer closes the contour itself.
  std::vector<double> xy;  // x, y pairs
};
using Shape = std::vector<Contour>;

// ---------------------------------------------------------------------------
// Test paths

struct Flattener {
  Shape* shape;
  double scale, dx, dy;
  // The current point, kept before scaling and flipping because the curve callbacks combine it
  // with control points in those same units.
  double cx = 0, cy = 0;
  void Point(double x, double y) {
    shape->back().xy.push_back(dx + x * scale);
    // Font outlines have y pointing up and the page has it pointing down, so y is subtracted from
    // the baseline dy.
    shape->back().xy.push_back(dy - y * scale);
    cx = x;
    cy = y;
  }
  // Splitting a curve into n equal parameter steps divides its deviation from the chords by n
  // squared, so this n keeps it within a quarter pixel: a deviation of 4 pixels gives sqrt(16) = 4
  // pieces. The lower bound of 1 makes a curve that is already straight still emit its end point;
  // the cap of 64 holds the tolerance up to 1024 pixels.
  int Pieces(double dev) const { return std::max(1, std::min(64, static_cast<int>(std::ceil(std::sqrt(dev * scale / 0.25))))); }
};

// FreeType calls this first for each contour, so the other callbacks can rely on shape->back(). A
// nonzero return from any of the callbacks would stop the decomposition.
int MoveTo(const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  f->shape->emplace_back();
  f->Point(to->x / 64.0, to->y / 64.0);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<Flattener*>(user)->Point(to->x / 64.0, to->y / 64.0);
  return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  const double x0 = f->cx, y0 = f->cy, x1 = c->x / 64.0, y1 = c->y / 64.0, x2 = to->x / 64.0, y2 = to->y / 64.0;
  // A quadratic curve strays from its chord by at most a quarter of |p0 - 2 p1 + p2|. For (0,0),
  // (1,2), (2,0) that is |(0,-4)| / 4 = 1, the height of its middle point.
  const int n = f->Pieces(0.25 * std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
  // Starts at 1 because the current point is already in the contour; at k = n, u is 0 and the
  // point is exactly the end point.
  for (int k = 1; k <= n; ++k) {
    const double t = double(k) / n, u = 1 - t;
    f->Point(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
  }
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* f = static_cast<Flattener*>(user);
  const double x0 = f->cx, y0 = f->cy, x1 = c1->x / 64.0, y1 = c1->y / 64.0, x2 = c2->x / 64.0, y2 = c2->y / 64.0,
               x3 = to->x / 64.0, y3 = to->y / 64.0;
  const int n = f->Pieces(0.75 * std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2));
  for (int k = 1; k <= n; ++k) {
    const double t = double(k) / n, u = 1 - t;
    f->Point(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
             u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
  }
  return 0;
}

// The glyphs of a text page at one pixel size, one shape per glyph.
std::vector<Shape> GlyphPage(double px) {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  // One face serves every size. Each FT_Load_Char overwrites its glyph slot, so an outline has to
  // be decomposed before the next character is loaded.
  static FT_Face face = [] {
    FT_Face f = nullptr;
    if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &f) != 0) {
      std::fprintf(stderr, "DejaVuSans.ttf not found (fonts-dejavu-core)\n");
      std::exit(1);
    }
    return f;
  }();
  const char* text = "The quick brown fox jumps over the lazy dog; Pack my box with five dozen liquor jugs! 0123456789 ";
  const double scale = px / face->units_per_EM;
  FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  std::vector<Shape> glyphs;
  double x = 10, y = 10 + px;
  // A page's worth of lines, capped so that each size costs some milliseconds.
  const size_t max_glyphs = px <= 12 ? 6000 : px <= 24 ? 3000 : 1200;
  // Counts the shapes kept, not the characters read, so blanks don't lower the number of fills;
  // the text repeats as often as needed.
  for (size_t i = 0; glyphs.size() < max_glyphs; ++i) {
    const char ch = text[i % std::strlen(text)];
    if (FT_Load_Char(face, static_cast<FT_ULong>(static_cast<unsigned char>(ch)), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
      continue;
    // The advance comes in font units because of FT_LOAD_NO_SCALE: 1024 units at 2048 per em and
    // 24 pixels make 12 pixels.
    const double advance = face->glyph->advance.x * scale;
    if (x + advance > kPage - 10) {
      x = 10;
      y += px * 1.2;
      // A full page starts again at the top, drawing over the earlier lines, so that the glyph
      // count is reached without leaving the page.
      if (y > kPage - 10) y = 10 + px;
    }
    Shape s;
    Flattener f{&s, scale, x, y};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &f);
    // A space has no contours: it moves x on but is not a fill.
    if (!s.empty()) glyphs.push_back(std::move(s));
    x += advance;
  }
  return glyphs;
}

// A star of many points across most of the page.
Shape Star(int points, double cx, double cy, double r_out, double r_in) {
  Shape s(1);
  // Even vertices lie on the outer radius and odd ones on the inner, pi / points apart; 7 points
  // give 14 vertices.
  for (int i = 0; i < 2 * points; ++i) {
    const double a = 3.14159265358979 * i / points, r = i % 2 ? r_in : r_out;
    s[0].xy.push_back(cx + r * std::cos(a));
    s[0].xy.push_back(cy + r * std::sin(a));
  }
  return s;
}

// Equal radii turn the star into a regular polygon of 800 sides, which at radius 780 is within
// about 0.006 pixels of the true circle.
Shape Circle(double cx, double cy, double r) { return Star(400, cx, cy, r, r); }

// ---------------------------------------------------------------------------
// The two renderers

struct Ours {
  std::vector<Byte> pixels = std::vector<Byte>(size_t{kPage} * kPage * 4, 255);
  // Points into pixels, and ctx is attached to this buffer in turn, so the members must stay in
  // this order and the object must not be copied or moved.
  AGG::RenderingBuffer rbuf{pixels.data(), kPage, kPage, kPage * 4};
  PDF::ClipRenderContext ctx;
  PDF::ColorSpace rgb = PDF::ColorSpace::CreateDeviceRGB();
  ColorPt black{0, 0, 0};
  Ours() { ctx.Attach(&rbuf, 3); }

  void Add(const Shape& s, AGG::ScanlineRasterizer& ras) {
    for (const Contour& c : s) {
      ras.MoveTo(c.xy[0], c.xy[1]);
      for (size_t i = 2; i < c.xy.size(); i += 2) ras.LineTo(c.xy[i], c.xy[i + 1]);
      ras.ClosePolygon();
    }
  }
  void Fill(const Shape& s) {
    Add(s, ctx.ras);
    PDF::FillDescriptor fd;
    fd.cs = &rgb;
    fd.color = &black;
    PDF::RenderSolidWithClip(ctx, ctx.renderer, ctx.ras, fd);
  }
  // Saving and restoring the clip keeps the paths of successive iterations from adding up. The
  // conversion to operators is part of the measured time, as is building the path on the cairo
  // side.
  void FillClipped(const Shape& clip, const Shape& fill) {
    ctx.clip.Save();
    std::vector<Byte> ops;
    std::vector<double> pts;
    for (const Contour& c : clip) {
      for (size_t i = 0; i < c.xy.size(); i += 2) {
        // The first point of a contour gets 1, later ones 2, and the closing 6 takes no
        // coordinates: a triangle becomes 1, 2, 2, 6 with six doubles.
        ops.push_back(i ? 2 : 1);
        pts.push_back(c.xy[i]);
        pts.push_back(c.xy[i + 1]);
      }
      ops.push_back(6);
    }
    // The same rasterizer serves the clip path and then the fill, so it is emptied before the clip
    // path goes in.
    ctx.ras.Reset();
    ctx.clip.ClipPath(ops.data(), static_cast<UInt32>(ops.size()), pts.data(), static_cast<UInt32>(pts.size()),
                      ctx.ras, nullptr);
    Fill(fill);
    ctx.clip.Restore(ctx.ras);
  }
};

struct Cairo {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPage, kPage);
  cairo_t* cr = cairo_create(surface);
  Cairo() {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void Path(const Shape& s) {
    cairo_new_path(cr);
    for (const Contour& c : s) {
      cairo_move_to(cr, c.xy[0], c.xy[1]);
      for (size_t i = 2; i < c.xy.size(); i += 2) cairo_line_to(cr, c.xy[i], c.xy[i + 1]);
      cairo_close_path(cr);
    }
  }
  void Fill(const Shape& s) {
    Path(s);
    // cairo_fill and cairo_clip both consume the current path, so the next one starts empty.
    cairo_fill(cr);
  }
  void FillClipped(const Shape& clip, const Shape& fill) {
    // cairo_clip can only shrink the clip region; the save and restore pair is what widens it
    // again.
    cairo_save(cr);
    Path(clip);
    cairo_clip(cr);
    Fill(fill);
    cairo_restore(cr);
  }
};

// ---------------------------------------------------------------------------
// Cases

const std::vector<Shape>& Glyphs(int px) {
  // Filled before the timed loop, and both renderers get the same shapes. Map entries don't move
  // when other sizes are added, so the returned reference stays valid.
  static std::map<int, std::vector<Shape>> cache;
  auto it = cache.find(px);
  if (it == cache.end()) it = cache.emplace(px, GlyphPage(px)).first;
  return it->second;
}

const std::vector<Shape>& Polygons() {
  static const std::vector<Shape> p = {Star(500, 1000, 1000, 950, 300), Star(7, 700, 900, 650, 200),
                                       Circle(1200, 1100, 780)};
  return p;
}

template <class R>
void GlyphCase(benchmark::State& state) {
  // One renderer per instantiation, kept for all sizes and repeated runs, so its allocation is not
  // timed. The page is not cleared in between: later iterations paint black over black, on both
  // sides alike.
  static R r;
  const auto& glyphs = Glyphs(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const Shape& g : glyphs) r.Fill(g);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(glyphs.size()));
}

template <class R>
void PolygonCase(benchmark::State& state) {
  static R r;
  for (auto _ : state) {
    for (const Shape& p : Polygons()) r.Fill(p);
  }
}

template <class R>
void ClipCase(benchmark::State& state) {
  static R r;
  // The star's points reach 900 and its notches 600, so the circle of radius 880 covers all but
  // the tips and the clip shapes nearly the whole result.
  static const Shape clip = Star(60, 1000, 1000, 900, 600);
  static const Shape fill = Circle(1000, 1000, 880);
  for (auto _ : state) r.FillClipped(clip, fill);
}

// The names matter: main pairs the results by replacing "Ours" with "Cairo", so both functions of
// a case need matching names and the same arguments.
void GlyphsOurs(benchmark::State& s) { GlyphCase<Ours>(s); }
void GlyphsCairo(benchmark::State& s) { GlyphCase<Cairo>(s); }
void PolygonsOurs(benchmark::State& s) { PolygonCase<Ours>(s); }
void PolygonsCairo(benchmark::State& s) { PolygonCase<Cairo>(s); }
void ClipOurs(benchmark::State& s) { ClipCase<Ours>(s); }
void ClipCairo(benchmark::State& s) { ClipCase<Cairo>(s); }

BENCHMARK(GlyphsOurs)->Arg(8)->Arg(12)->Arg(24)->Arg(48)->Arg(72)->Unit(benchmark::kMillisecond);
BENCHMARK(GlyphsCairo)->Arg(8)->Arg(12)->Arg(24)->Arg(48)->Arg(72)->Unit(benchmark::kMillisecond);
BENCHMARK(PolygonsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(PolygonsCairo)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipCairo)->Unit(benchmark::kMillisecond);

// Keeps the real time of every run for the summary.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // A later run of the same name replaces the earlier one. The value is in the unit of the
    // benchmark, so the millisecond headings in main depend on every registration using
    // kMillisecond.
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  std::printf("\n%-24s %12s %12s %8s\n", "case", "ours (ms)", "cairo (ms)", "ratio");
  double product = 1;
  int count = 0;
  // The map sorts by name as text, so GlyphsOurs/12 is listed before GlyphsOurs/8.
  for (const auto& [name, ours] : collector.times) {
    const size_t at = name.find("Ours");
    if (at == std::string::npos) continue;
    std::string other = name;
    other.replace(at, 4, "Cairo");
    const auto it = collector.times.find(other);
    // A benchmark filter may have run one side only; such a case has no ratio and is left out of
    // the mean.
    if (it == collector.times.end()) continue;
    std::string label = name;
    label.erase(at, 4);
    const double ratio = ours / it->second;
    product *= ratio;
    ++count;
    std::printf("%-24s %12.3f %12.3f %8.2f\n", label.c_str(), ours, it->second, ratio);
  }
  // The geometric mean treats gains and losses alike: ratios of 0.5 and 2 give 1, where an
  // arithmetic mean would give 1.25. With no pairs there is no root to take.
  if (count) std::printf("%-24s %12s %12s %8.2f\n", "geometric mean", "", "", std::pow(product, 1.0 / count));
  return 0;
}
