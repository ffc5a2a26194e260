// Oracles and small tools of the scanline renderer tests: the exact area of
// a polygon inside a pixel, coverage maps swept from a converter or a
// storage, and pixel buffers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace AGG {
namespace test {

struct Pt {
  double x, y;
};
using Polygon = std::vector<Pt>;

// The signed area of the part of `poly` inside the axis-aligned box
// [x0, x1] x [y0, y1] (Sutherland-Hodgman, then the shoelace formula). For
// a simple polygon its absolute value is the covered area.
inline double ClippedArea(const Polygon& poly, double x0, double y0, double x1, double y1) {
  Polygon cur = poly;
  const auto clip = [&](auto inside, auto cross) {
    Polygon out;
    for (size_t i = 0; i < cur.size(); ++i) {
      const Pt a = cur[i];
      const Pt b = cur[(i + 1) % cur.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cross(a, b));
    }
    cur = out;
  };
  const auto xcross = [](double xc) {
    return [xc](Pt a, Pt b) { return Pt{xc, a.y + (xc - a.x) * (b.y - a.y) / (b.x - a.x)}; };
  };
  const auto ycross = [](double yc) {
    return [yc](Pt a, Pt b) { return Pt{a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), yc}; };
  };
  clip([&](Pt p) { return p.x >= x0; }, xcross(x0));
  clip([&](Pt p) { return p.x <= x1; }, xcross(x1));
  clip([&](Pt p) { return p.y >= y0; }, ycross(y0));
  clip([&](Pt p) { return p.y <= y1; }, ycross(y1));
  double a = 0;
  for (size_t i = 0; i < cur.size(); ++i) {
    const Pt p = cur[i], q = cur[(i + 1) % cur.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}

// The cover a pixel should get from the converter for a covered fraction f
// of its area: 256 f, limited to 255.
inline double ExpectedCover(double f) { return std::min(255.0, std::fabs(f) * 256.0); }

// Pixel -> cover.
using CoverMap = std::map<std::pair<Int32, Int32>, int>;

inline void AddRow(CoverMap& m, const Scanline& sl) {
  for (const Span& s : sl) {
    if (s.len < 0) {
      for (Int32 i = 0; i < -s.len; ++i) m[{s.x + i, sl.Y()}] += *s.covers;
    } else {
      for (Int32 i = 0; i < s.len; ++i) m[{s.x + i, sl.Y()}] += s.covers[i];
    }
  }
}

// Every row a converter (or anything with RewindScanlines, SweepScanline and
// bounds) yields.
template <class Source>
CoverMap Sweep(Source& src) {
  CoverMap m;
  if (!src.RewindScanlines()) return m;
  Scanline sl;
  sl.Reset(src.MinX(), src.MaxX());
  while (src.SweepScanline(sl)) AddRow(m, sl);
  return m;
}

inline void AddPolygon(ScanlineRasterizer& ras, const Polygon& poly) {
  ras.MoveTo(poly[0].x, poly[0].y);
  for (size_t i = 1; i < poly.size(); ++i) ras.LineTo(poly[i].x, poly[i].y);
  ras.ClosePolygon();
}

inline Polygon Rectangle(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// Compares a swept map with the exact coverage of `poly` over the box
// [x0, x1) x [y0, y1) of pixels, within `tolerance` cover steps.
inline void ExpectCoverage(const CoverMap& m, const Polygon& poly, Int32 x0, Int32 y0, Int32 x1,
                           Int32 y1, double tolerance) {
  for (Int32 y = y0; y < y1; ++y) {
    for (Int32 x = x0; x < x1; ++x) {
      const double want = ExpectedCover(ClippedArea(poly, x, y, x + 1, y + 1));
      const auto it = m.find({x, y});
      const int got = it == m.end() ? 0 : it->second;
      EXPECT_NEAR(got, want, tolerance) << "pixel " << x << "," << y;
    }
  }
}

}  // namespace test
}  // namespace AGG
}  // namespace zel
