// Buffer tools and kernels of group and knockout compositing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "PDF/Render/ClipStack.h"
#include "PDF/Render/CompositingTools.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"

using namespace zel;
using namespace zel::PDF;

namespace {

using Bytes = std::vector<Byte>;

void PutInt(Bytes& b, Int32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<Byte>(static_cast<UInt32>(v) >> (8 * i)));
}

TEST(CompositingTools, IntersectIntRects) {
  const IntRect r = IntersectIntRects({0, 0, 10, 10}, {5, 2, 10, 4});
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 2);
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.height, 4);
  // Disjoint: width and height 0 at the larger corner.
  const IntRect d = IntersectIntRects({0, 0, 3, 3}, {10, 20, 5, 5});
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.width, 0);
  EXPECT_EQ(d.height, 0);
}

TEST(CompositingTools, DirtyRectsOrderClampAndIgnore) {
  DirtyRects list(100, 50);
  list.Add(30, 40, 10, 5);      // corners swapped
  list.Add(-20, 0, -5, 10);     // wholly left of the output
  list.Add(90, 45, 200, 300);   // clamped
  ASSERT_EQ(list.Boxes().size(), 2u);
  EXPECT_EQ(list.Boxes()[0].x1, 10);
  EXPECT_EQ(list.Boxes()[0].y2, 40);
  EXPECT_EQ(list.Boxes()[1].x2, 99);
  EXPECT_EQ(list.Boxes()[1].y2, 49);
  EXPECT_EQ(list.Bounds().x1, 10);
  EXPECT_EQ(list.Bounds().x2, 99);
}

TEST(CompositingTools, ShapesReplayWithAnOffset) {
  Bytes s;
  for (Int32 v : {2, 3, 21, 3}) PutInt(s, v);
  PutInt(s, 40);  // the row's bytes
  PutInt(s, 3);   // y
  PutInt(s, 3);   // spans
  PutInt(s, 2), PutInt(s, -10), s.push_back(255);
  PutInt(s, 12), PutInt(s, -4), s.push_back(255);  // continues the run: merged
  PutInt(s, 16), PutInt(s, 2), s.push_back(7), s.push_back(9);
  ShapeStream in{s.data(), s.size(), 0, 1, 100};
  Int32 x1, y1, x2, y2;
  ASSERT_TRUE(ReadShapeBounds(in, x1, y1, x2, y2));
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y1, 103);
  EXPECT_EQ(x2, 22);
  EXPECT_EQ(y2, 103);
  AGG::Scanline sl;
  sl.Reset(x1, x2);
  const size_t row = in.pos;
  ASSERT_TRUE(ReadShapeRow(in, sl));
  EXPECT_EQ(sl.Y(), 103);
  ASSERT_EQ(sl.NumSpans(), 2u);
  const AGG::Span* sp = sl.begin();
  EXPECT_EQ(sp[0].x, 3);
  EXPECT_EQ(sp[0].len, -14);
  EXPECT_EQ(*sp[0].covers, 255);
  EXPECT_EQ(sp[1].x, 17);
  EXPECT_EQ(sp[1].len, 2);
  EXPECT_EQ(sp[1].covers[1], 9);
  EXPECT_FALSE(ReadShapeRow(in, sl));  // the end
  // Cut to a window, a run keeps its part inside and cover bytes their own.
  in.pos = row;
  ASSERT_TRUE(ReadShapeRow(in, sl, 10, 18));
  ASSERT_EQ(sl.NumSpans(), 2u);
  EXPECT_EQ(sl.begin()[0].x, 10);
  EXPECT_EQ(sl.begin()[0].len, -7);
  EXPECT_EQ(sl.begin()[1].x, 17);
  EXPECT_EQ(sl.begin()[1].len, 1);
  EXPECT_EQ(sl.begin()[1].covers[0], 7);
  // Data cut inside a span fails, and so does a row whose size disagrees
  // with its spans or a row wider than the scanline was reset for.
  ShapeStream cut{s.data(), s.size() - 1, 16, 0, 0};
  EXPECT_FALSE(ReadShapeRow(cut, sl));
  Bytes wrong = s;
  wrong[16] = 39;
  ShapeStream bad{wrong.data(), wrong.size(), 16, 0, 0};
  EXPECT_FALSE(ReadShapeRow(bad, sl));
  AGG::Scanline narrow;
  narrow.Reset(0, 0);
  ShapeStream wide{s.data(), s.size(), 16, 0, 0};
  EXPECT_FALSE(ReadShapeRow(wide, narrow));
}

// The pixels of a stored shape, row by row, as (x, y) -> cover.
std::map<std::pair<Int32, Int32>, UInt32> ShapePixels(AGG::ScanlineStorage& st) {
  std::map<std::pair<Int32, Int32>, UInt32> out;
  if (!st.RewindScanlines()) return out;
  AGG::Scanline sl;
  sl.Reset(st.MinX(), st.MaxX());
  while (st.SweepScanline(sl))
    for (const AGG::Span& sp : sl)
      for (Int32 i = 0; i < (sp.len < 0 ? -sp.len : sp.len); ++i)
        out[{sp.x + i, sl.Y()}] = sp.len < 0 ? sp.covers[0] : sp.covers[i];
  return out;
}

TEST(CompositingTools, AStoredShapeReplaysMovedAndCut) {
  // A triangle with anti-aliased edges, through the storage's own
  // serialized form, moved by (-5, -3) and cut to 12 x 9: every pixel keeps
  // its cover, none falls outside the cut.
  AGG::ScanlineRasterizer ras;
  ras.MoveTo(3.3, 2.5);
  ras.LineTo(30.7, 6.1);
  ras.LineTo(9.2, 25.8);
  ras.ClosePolygon();
  AGG::Scanline sl;
  AGG::ScanlineStorage st;
  AGG::RenderToStorage(ras, sl, st);
  Bytes bytes;
  st.Serialize(bytes);
  AGG::ScanlineStorage moved;
  ASSERT_TRUE(ReplayShape(bytes.data(), bytes.size(), -5, -3, 12, 9, moved));
  std::map<std::pair<Int32, Int32>, UInt32> want;
  for (const auto& [at, cover] : ShapePixels(st)) {
    const Int32 x = at.first - 5, y = at.second - 3;
    if (x >= 0 && x < 12 && y >= 0 && y < 9) want[{x, y}] = cover;
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(ShapePixels(moved), want);
  // Cut short, the replay fails.
  AGG::ScanlineStorage part;
  EXPECT_FALSE(ReplayShape(bytes.data(), bytes.size() - 3, -5, -3, 12, 9, part));
}

TEST(CompositingTools, CopyLayerRows) {
  const Bytes px = {1, 2, 3, 4, 5, 6, 7, 0};
  Bytes out(8, 9), second(8, 9);
  Layer layer{px.data(), 2, 1, 8, 4, out.data(), second.data(), 8, false};
  CopyLayerRows(layer);  // unchanged: nothing
  EXPECT_EQ(out, Bytes(8, 9));
  layer.changed = true;
  CopyLayerRows(layer);
  EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(second, out);
  EXPECT_FALSE(layer.changed);

  // Rows of every width around the four-pixel steps, pixels of 2, 4 and 5
  // bytes, transparent ones with colour left in them among clear and opaque
  // ones, against the per-pixel rule.
  UInt32 state = 88172645u;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (Int32 n : {2, 4, 5})
    for (Int32 w = 1; w <= 13; ++w) {
      SCOPED_TRACE(testing::Message() << n << " bytes, width " << w);
      const Int32 stride = w * n + 3;
      Bytes src(static_cast<size_t>(stride) * 2);
      for (Byte& b : src) b = static_cast<Byte>(next());
      for (size_t px = 0; px + static_cast<size_t>(n) <= src.size(); px += static_cast<size_t>(n)) {
        const UInt32 kind = next() % 3;
        if (kind == 0) std::fill_n(src.begin() + static_cast<std::ptrdiff_t>(px), n, Byte{0});
        if (kind == 1) src[px + static_cast<size_t>(n) - 1] = 0;
      }
      Bytes want(src.size(), 7), got(src.size(), 7), copy(src.size(), 7);
      for (Int32 y = 0; y < 2; ++y)
        for (Int32 x = 0; x < w; ++x) {
          const size_t at = static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x * n);
          const bool clear = src[at + static_cast<size_t>(n) - 1] == 0;
          for (Int32 k = 0; k < n; ++k) want[at + static_cast<size_t>(k)] = clear ? 0 : src[at + static_cast<size_t>(k)];
        }
      Layer rows{src.data(), w, 2, stride, n, got.data(), copy.data(), stride, true};
      CopyLayerRows(rows);
      EXPECT_EQ(got, want);
      EXPECT_EQ(copy, want);
    }
}

TEST(CompositingTools, KnockoutGroupAgainstTheBackdrop) {
  // BGRA: a transparent backdrop leaves the group pixel; an opaque one cuts
  // it; a zero mask clears it.
  Bytes group = {200, 200, 200, 255, 200, 200, 200, 255, 200, 200, 200, 255};
  const Bytes plates = {0, 0, 0, 0, 100, 100, 100, 255, 0, 0, 0, 255};
  const Bytes mask = {128, 128, 0};
  EXPECT_TRUE(CompositeKnockoutGroup(group.data(), plates.data(), mask.data(), 3, 1, 4, 12, 12, 3));
  EXPECT_EQ(Bytes(group.begin(), group.begin() + 4), (Bytes{200, 200, 200, 255}));
  // min(128, max(0, 200 - mul(127, 100))) = 128.
  EXPECT_EQ(Bytes(group.begin() + 4, group.begin() + 8), (Bytes{128, 128, 128, 128}));
  EXPECT_EQ(Bytes(group.begin() + 8, group.end()), (Bytes{0, 0, 0, 0}));
}

TEST(CompositingTools, MergeShapeAlpha) {
  Bytes alpha = {255, 0, 100, 100};
  const Bytes colour = {255, 255, 0, 255};
  const Bytes coverage = {255, 255, 255, 0};
  MergeShapeAlpha(alpha.data(), colour.data(), coverage.data(), nullptr, 4, 255);
  // Full coverage makes it opaque (0); an opaque one stays; no colour alpha
  // or no coverage: unchanged.
  EXPECT_EQ(alpha, (Bytes{0, 0, 100, 100}));
}

TEST(CompositingTools, PlateRowViewAndRestoreClipLevels) {
  Byte buf[64] = {};
  bool valid = true;
  EXPECT_EQ(PlateRowView(buf, 4, 20, valid).stride, 20);
  EXPECT_EQ(PlateRowView(buf, 4, 0, valid).stride, 20);
  EXPECT_EQ(PlateRowView(buf, 2, 12, valid).data, buf);
  EXPECT_TRUE(valid);
  EXPECT_EQ(PlateRowView(buf, 4, 16, valid).data, nullptr);
  EXPECT_FALSE(valid);

  ClipStack clip;
  clip.Save();
  clip.Save();
  ASSERT_EQ(clip.LevelCount(), 3u);
  { RestoreClipLevels scope(clip, nullptr, 2); }
  EXPECT_EQ(clip.LevelCount(), 1u);
}

}  // namespace
