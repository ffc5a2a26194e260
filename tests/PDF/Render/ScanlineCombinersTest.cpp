// Row combiners: each operation's formula per pixel and its shortcuts for
// solid runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Render/Scanline/ScanlineCombiners.h"

namespace zel {
namespace AGG {
namespace {

// A span as written in the tests: {x, -n, cover} for a solid run of n
// pixels, {x, n, c0, c1, ...} for a cover run.
using SpanText = std::vector<int>;

void Fill(Scanline& sl, const std::vector<SpanText>& spans) {
  sl.Reset(0, 200);
  for (const SpanText& s : spans) {
    if (s[1] < 0) {
      sl.AddSpan(s[0], -s[1], static_cast<UInt32>(s[2]));
    } else {
      std::vector<Byte> c(s.begin() + 2, s.end());
      sl.AddCells(s[0], s[1], c.data());
    }
  }
  sl.Finalize(7);
}

// The row as text: "x:-n:c" for solid runs, "x:c0,c1,..." for cover runs.
std::string Text(const Scanline& sl) {
  std::string out;
  for (const Span& s : sl) {
    if (!out.empty()) out += ' ';
    out += std::to_string(s.x) + ':';
    if (s.len < 0) {
      out += std::to_string(s.len) + ':' + std::to_string(*s.covers);
    } else {
      for (Int32 i = 0; i < s.len; ++i) out += (i ? "," : "") + std::to_string(s.covers[i]);
    }
  }
  return out;
}

using Combiner = void (*)(const Scanline&, const Scanline&, Scanline&) noexcept;

std::string Combine(Combiner f, const std::vector<SpanText>& a, const std::vector<SpanText>& b) {
  Scanline sa, sb, out;
  Fill(sa, a);
  Fill(sb, b);
  out.Reset(0, 200);
  f(sa, sb, out);
  return Text(out);
}

TEST(RowCombinerTest, PerPixelFormulas) {
  // One pixel of each operand at x 10, per-pixel covers on both sides.
  const struct {
    Combiner f;
    const char* name;
    int c1, c2;
    const char* want;
  } cases[] = {
      {UniteScanlines, "union", 100, 100, "10:160"},          // (65025 - 155^2) >> 8
      {UniteScanlines, "union", 0, 0, "10:0"},                // kept
      {UniteScanlines, "union", 255, 7, "10:255"},
      {IntersectScanlines, "and", 1, 1, "10:0"},              // kept
      {IntersectScanlines, "and", 255, 255, "10:255"},
      {IntersectScanlines, "and", 200, 100, "10:78"},
      {XorScanlines, "xor", 100, 50, "10:150"},
      {XorScanlines, "xor", 200, 100, "10:210"},              // 510 - 300
      {XorScanlines, "xor", 255, 255, ""},                    // dropped
      {XorSaddleScanlines, "saddle", 0, 0, "10:3"},
      {XorSaddleScanlines, "saddle", 255, 255, ""},
      {XorSaddleScanlines, "saddle", 255, 0, "10:255"},       // no value by the formula
      {XorSaddleScanlines, "saddle", 0, 255, "10:255"},
      {XorSaddleScanlines, "saddle", 128, 64, "10:118"},
      {XorAbsDiffScanlines, "absdiff", 30, 200, "10:170"},
      {XorAbsDiffScanlines, "absdiff", 9, 9, ""},
      {SubtractScanlines, "minus", 255, 254, "10:0"},         // p = 255 keeps a pixel of cover 0
      {SubtractScanlines, "minus", 200, 100, "10:121"},
      {SubtractScanlines, "minus", 0, 100, ""},
      {SubtractScanlines, "minus", 255, 0, "10:255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.c1) + " " + std::to_string(c.c2));
    EXPECT_EQ(Combine(c.f, {{10, 1, c.c1}}, {{10, 1, c.c2}}), c.want);
  }
}

TEST(RowCombinerTest, SaddleStaysInRangeForEveryPair) {
  for (UInt32 a = 0; a < 256; ++a) {
    for (UInt32 b = 0; b < 256; ++b) {
      const UInt32 r = SaddleXorCover(a, b);
      EXPECT_LE(r, 255u);
      if (!(a == 255 && b == 255)) {
        EXPECT_GE(r, 3u) << a << " " << b;
      }
    }
  }
}

TEST(RowCombinerTest, SolidRunShortcuts) {
  const struct {
    Combiner f;
    const char* name;
    std::vector<SpanText> a, b;
    const char* want;
  } cases[] = {
      // A full solid run turns a union overlap into one solid run, which
      // joins the adjacent solid 255 run of A.
      {UniteScanlines, "union full", {{0, -10, 255}}, {{4, 3, 1, 2, 3}}, "0:-10:255"},
      // Two solid runs: one formula for the overlap.
      {UniteScanlines, "union solids", {{0, -4, 100}}, {{2, -4, 100}}, "0:-2:100 2:-2:160 4:-2:100"},
      // A full run under intersection copies the other row's covers.
      {IntersectScanlines, "and full", {{0, -10, 255}}, {{3, 4, 9, 8, 7, 6}}, "3:9,8,7,6"},
      {IntersectScanlines, "and full B", {{3, 4, 9, 8, 7, 6}}, {{4, -2, 255}}, "4:8,7"},
      {IntersectScanlines, "and solids zero", {{0, -4, 1}}, {{1, -2, 1}}, "1:-2:0"},
      // A full subtrahend removes the overlap without touching its pixels.
      {SubtractScanlines, "minus full", {{0, 6, 1, 2, 3, 4, 5, 6}}, {{2, -2, 255}}, "0:1,2 4:5,6"},
      {SubtractScanlines, "minus solids", {{0, -6, 255}}, {{2, -2, 128}}, "0:-2:255 2:-2:126 4:-2:255"},
      // Parts of B alone are dropped under subtraction, kept under xor.
      {SubtractScanlines, "minus B alone", {{10, -2, 50}}, {{0, -4, 50}}, "10:-2:50"},
      {XorScanlines, "xor B alone", {{10, -2, 50}}, {{0, -4, 50}}, "0:-4:50 10:-2:50"},
      // Two full solid runs cancel under xor.
      {XorScanlines, "xor full", {{0, -5, 255}}, {{0, -5, 255}}, ""},
      // A per-pixel span that begins before the overlap reads its covers
      // from the offset.
      {IntersectScanlines, "offset", {{0, 5, 10, 20, 30, 40, 50}}, {{3, -5, 255}}, "3:40,50"},
      // Spans beginning at the same x combine at once.
      {UniteScanlines, "same x", {{5, -3, 0}}, {{5, -3, 255}}, "5:-3:255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Combine(c.f, c.a, c.b), c.want);
  }
}

TEST(RowCombinerTest, EmptyRows) {
  const std::vector<SpanText> row = {{2, -3, 90}, {8, 2, 5, 6}};
  EXPECT_EQ(Combine(IntersectScanlines, row, {}), "");
  EXPECT_EQ(Combine(IntersectScanlines, {}, row), "");
  EXPECT_EQ(Combine(UniteScanlines, row, {}), "2:-3:90 8:5,6");
  EXPECT_EQ(Combine(UniteScanlines, {}, row), "2:-3:90 8:5,6");
  EXPECT_EQ(Combine(XorScanlines, {}, row), "2:-3:90 8:5,6");
  EXPECT_EQ(Combine(SubtractScanlines, row, {}), "2:-3:90 8:5,6");
  EXPECT_EQ(Combine(SubtractScanlines, {}, row), "");
}

TEST(RowCombinerTest, UnionOfDisjointSpansKeepsXOrder) {
  EXPECT_EQ(Combine(UniteScanlines, {{0, -2, 10}, {20, -2, 30}}, {{10, 1, 5}, {30, -1, 7}}),
            "0:-2:10 10:5 20:-2:30 30:-1:7");
}

TEST(RowCombinerTest, AliasedIntersections) {
  // A cover run [0, 9] and a solid run [5, 20] of cover 40: one full run.
  EXPECT_EQ(Combine(IntersectScanlinesBin, {{0, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {{5, -16, 40}}),
            "5:-5:255");
  EXPECT_EQ(Combine(IntersectScanlinesBin, {{0, -5, 9}}, {{5, -5, 9}}), "");
  // Two touching overlaps merge.
  EXPECT_EQ(Combine(IntersectScanlinesBin, {{5, -8, 9}}, {{0, -10, 9}, {10, -3, 9}}), "5:-8:255");
  // With covers: the overlaps carry B's covers.
  EXPECT_EQ(Combine(IntersectBinaryWithCovers, {{2, -3, 1}}, {{0, 5, 10, 20, 30, 40, 50}}),
            "2:30,40,50");
}

}  // namespace
}  // namespace AGG
}  // namespace zel
