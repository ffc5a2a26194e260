// Stroking a fixed set of paths (cubic curves, polylines with sharp joins,
// circles made of arcs, dashed lines) at widths 0.5 to 20 with every cap
// and join, against cairo stroking the same paths onto an A8 surface of
// 2,000 x 2,000 pixels. Prints both times per width and their ratio.
//
// Both sides do the whole job: our stroke chain (flattening, dashing,
// stroking, the matrix) feeds the scan converter, whose rows of coverage are
// composited into an 8-bit buffer of the same size, as cairo's OVER of an
// opaque source onto its A8 surface does.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "Common/Geometry/BezierArc.h"
#include "Common/Geometry/StrokePipeline.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

using namespace zel;

namespace {

constexpr int kSize = 2000;
const double kWidths[] = {0.5, 1, 2, 5, 10, 20};
// PDF caps 0 butt, 1 round, 2 square and joins 0 miter, 1 round, 2 bevel,
// as the page renderer maps them onto the stroke generator's codes.
const UInt32 kCaps[] = {AGG::kButtCap, AGG::kRoundCap, AGG::kSquareCap};
const UInt32 kJoins[] = {AGG::kMiterJoinRevert, AGG::kRoundJoin, AGG::kBevelJoin};
const cairo_line_cap_t kCairoCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
const cairo_line_join_t kCairoJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
const double kDash[] = {12, 6};

struct Path {
  std::vector<Byte> ops;
  std::vector<double> coords;
  bool dashed = false;
};

// Deterministic pseudo-random numbers.
struct Lcg {
  UInt32 s = 12345;
  double Next() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / double(1u << 24);
  }
};

std::vector<Path> MakePaths() {
  std::vector<Path> paths;
  Lcg r;
  // Cubic curves.
  for (int i = 0; i < 20; ++i) {
    Path p;
    p.ops.push_back(1);
    p.coords.insert(p.coords.end(), {r.Next() * kSize, r.Next() * kSize});
    for (int k = 0; k < 8; ++k) {
      p.ops.push_back(3);
      for (int c = 0; c < 6; ++c) p.coords.push_back(r.Next() * kSize);
    }
    paths.push_back(p);
  }
  // Polylines with sharp joins.
  for (int i = 0; i < 20; ++i) {
    Path p;
    double x = r.Next() * kSize, y = r.Next() * kSize;
    p.ops.push_back(1);
    p.coords.insert(p.coords.end(), {x, y});
    for (int k = 0; k < 30; ++k) {
      x = std::fmod(x + 200 + r.Next() * 300, kSize);
      y = (k % 2) ? y + 150 * r.Next() : y - 150 * r.Next();
      p.ops.push_back(2);
      p.coords.insert(p.coords.end(), {x, y});
    }
    paths.push_back(p);
  }
  // Circles made of arcs.
  for (int i = 0; i < 20; ++i) {
    Path p;
    AGG::BezierArc arc;
    arc.Init(200 + r.Next() * 1600, 200 + r.Next() * 1600, 20 + r.Next() * 180, 20 + r.Next() * 180, 0,
             2 * std::numbers::pi);
    const double* v = arc.Vertices();
    p.ops.push_back(1);
    p.coords.insert(p.coords.end(), {v[0], v[1]});
    for (UInt32 k = 2; k + 5 < arc.VertexCount(); k += 6) {
      p.ops.push_back(3);
      p.coords.insert(p.coords.end(), v + k, v + k + 6);
    }
    p.ops.push_back(6);
    paths.push_back(p);
  }
  // Dashed lines.
  for (int i = 0; i < 20; ++i) {
    Path p;
    p.dashed = true;
    p.ops = {1, 2, 2};
    p.coords = {r.Next() * kSize, r.Next() * kSize, r.Next() * kSize, r.Next() * kSize, r.Next() * kSize, r.Next() * kSize};
    paths.push_back(p);
  }
  return paths;
}

const std::vector<Path>& Paths() {
  static const std::vector<Path> paths = MakePaths();
  return paths;
}

// Composites the swept shape into the A8 buffer: d = c + d * (255 - c).
void SweepInto(AGG::ScanlineRasterizer& ras, AGG::Scanline& sl, std::vector<Byte>& a8) {
  if (!ras.RewindScanlines()) return;
  sl.Reset(ras.MinX(), ras.MaxX());
  while (ras.SweepScanline(sl)) {
    Byte* row = a8.data() + size_t(sl.Y()) * kSize;
    for (const AGG::Span& span : sl) {
      Byte* d = row + span.x;
      if (span.len < 0) {
        const UInt32 c = *span.covers;
        if (c == 255) {
          std::memset(d, 255, size_t(-span.len));
        } else {
          for (Int32 i = 0; i < -span.len; ++i) d[i] = Byte(c + AGG::Mul8(d[i], 255 - c));
        }
      } else {
        for (Int32 i = 0; i < span.len; ++i) {
          const UInt32 c = span.covers[i];
          d[i] = Byte(c + AGG::Mul8(d[i], 255 - c));
        }
      }
    }
  }
}

void ZelStroke(benchmark::State& state) {
  const double width = kWidths[state.range(0)];
  AGG::StrokePipeline pipeline;
  const AGG::TransAffine identity;
  AGG::ScanlineRasterizer ras;
  ras.SetClipBox(0, 0, kSize, kSize);
  AGG::Scanline sl;
  std::vector<Byte> a8(size_t{kSize} * kSize, 0);
  for (auto _ : state) {
    for (int cap = 0; cap < 3; ++cap) {
      for (int join = 0; join < 3; ++join) {
        for (const Path& p : Paths()) {
          AGG::StrokeStyle style;
          style.width = width;
          style.cap = kCaps[cap];
          style.join = kJoins[join];
          style.miter_limit = 10;
          if (p.dashed) {
            style.dashes = kDash;
            style.dash_count = 2;
          }
          ras.Reset();
          pipeline.Stroke(p.ops.data(), UInt32(p.ops.size()), p.coords.data(), UInt32(p.coords.size()), style,
                          identity, [&](UInt32 cmd, double x, double y) {
                            if (AGG::IsMoveTo(cmd))
                              ras.MoveTo(x, y);
                            else if (AGG::IsVertex(cmd))
                              ras.LineTo(x, y);
                            else if (AGG::IsEndPoly(cmd))
                              ras.ClosePolygon();
                          });
          SweepInto(ras, sl, a8);
        }
      }
    }
  }
  benchmark::DoNotOptimize(a8[a8.size() / 2]);
}

void CairoStroke(benchmark::State& state) {
  const double width = kWidths[state.range(0)];
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_miter_limit(cr, 10);
  for (auto _ : state) {
    for (int cap = 0; cap < 3; ++cap) {
      for (int join = 0; join < 3; ++join) {
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, kCairoCaps[cap]);
        cairo_set_line_join(cr, kCairoJoins[join]);
        for (const Path& p : Paths()) {
          cairo_set_dash(cr, p.dashed ? kDash : nullptr, p.dashed ? 2 : 0, 0);
          const double* c = p.coords.data();
          for (Byte op : p.ops) {
            switch (op) {
              case 1: cairo_move_to(cr, c[0], c[1]); c += 2; break;
              case 2: cairo_line_to(cr, c[0], c[1]); c += 2; break;
              case 3: cairo_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]); c += 6; break;
              case 6: cairo_close_path(cr); break;
            }
          }
          cairo_stroke(cr);
        }
      }
    }
  }
  cairo_surface_flush(surface);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[kSize * kSize / 2]);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

BENCHMARK(ZelStroke)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(CairoStroke)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
  void PrintRatios() const {
    std::printf("\n%-8s %14s %14s %8s\n", "width", "ours (ms)", "cairo (ms)", "ratio");
    for (int i = 0; i < 6; ++i) {
      const auto a = m_times.find("ZelStroke/" + std::to_string(i));
      const auto b = m_times.find("CairoStroke/" + std::to_string(i));
      if (a == m_times.end() || b == m_times.end()) continue;
      std::printf("%-8g %14.3f %14.3f %8.3f\n", kWidths[i], a->second, b->second, a->second / b->second);
    }
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
