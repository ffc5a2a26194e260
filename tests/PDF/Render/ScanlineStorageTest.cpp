// Scanline storage (blocks, seek, covered area, serialised form) and the
// boolean operations over converters and storages.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Render/Scanline/ScanlineBoolean.h"
#include "PDF/Render/Scanline/ScanlineRecord.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"
#include "RenderTestSupport.h"

namespace zel {
namespace AGG {
namespace {

using test::AddPolygon;
using test::CoverMap;
using test::Sweep;

// One row of the given covers (one cover run) at x 0.
void StoreRun(ScanlineStorage& st, Scanline& sl, Int32 y, const std::vector<Byte>& covers) {
  // The x range reaches ten past the run, so every cell fits. Reset also starts the row afresh,
  // which lets a test use one Scanline for many rows.
  sl.Reset(0, static_cast<Int32>(covers.size()) + 10);
  sl.AddCells(0, static_cast<Int32>(covers.size()), covers.data());
  sl.Finalize(y);
  st.Render(sl);
}

// Stores one row made of a single span with one cover value, while StoreRun keeps a cover for each
// pixel. The fixed range of 10000 means x + n has to stay below that.
void StoreSolid(ScanlineStorage& st, Scanline& sl, Int32 y, Int32 x, Int32 n, UInt32 cover) {
  sl.Reset(0, 10000);
  sl.AddSpan(x, n, cover);
  sl.Finalize(y);
  st.Render(sl);
}

// The values wrap at 256 and, as 7 is odd, repeat only after 256 entries. Covers read back from a
// shifted place therefore differ, unless the shift is a multiple of 256. Zeros occur too: entry 73
// is 73 * 7 + 1 = 512, stored as 0.
std::vector<Byte> Ramp(size_t n) {
  std::vector<Byte> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<Byte>(i * 7 + 1);
  return v;
}

TEST(ScanlineStorageTest, CoverBlocksAndLongRuns) {
  ScanlineStorage st;
  Scanline sl;
  // The lengths sit on both sides of the limit: 4095 covers still go into a shared block, 4096 do
  // not.
  const std::vector<Byte> fits = Ramp(4095), own = Ramp(4096);
  StoreRun(st, sl, 0, fits);
  EXPECT_EQ(st.CoverBlocks(), 1u);
  EXPECT_EQ(st.ExtraCount(), 0u);
  StoreRun(st, sl, 1, fits);  // the rest of block 0 is too small
  EXPECT_EQ(st.CoverBlocks(), 2u);
  StoreRun(st, sl, 2, own);  // a buffer of its own
  EXPECT_EQ(st.CoverBlocks(), 2u);
  EXPECT_EQ(st.ExtraCount(), 1u);

  ASSERT_TRUE(st.RewindScanlines());
  Scanline out;
  out.Reset(st.MinX(), st.MaxX());
  for (const auto* want : {&fits, &fits, &own}) {
    ASSERT_TRUE(st.SweepScanline(out));
    ASSERT_EQ(out.NumSpans(), 1u);
    const Span& s = *out.begin();
    // A cover run has a positive length. Solid spans carry a negative one, which this cast would
    // turn into a huge number, so the check also tells the two kinds apart.
    ASSERT_EQ(static_cast<size_t>(s.len), want->size());
    EXPECT_EQ(std::vector<Byte>(s.covers, s.covers + s.len), *want);
  }
  EXPECT_FALSE(st.SweepScanline(out));

  // A copy owns its memory.
  ScanlineStorage copy(st);
  // The source is emptied before the copy is read, so the copy has to deliver the rows from its
  // own memory.
  st.Reset();
  ASSERT_TRUE(copy.RewindScanlines());
  // The third sweep leaves the last row in `out`, the run of 4096 covers held outside the blocks,
  // so the comparison below covers that buffer as well.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(copy.SweepScanline(out));
  EXPECT_EQ(std::vector<Byte>(out.begin()->covers, out.begin()->covers + 4096), own);
}

// Blocks kept across Prepare() are filled again in order: a run that does
// not fit in the rest of the current block starts the next kept block, it
// never runs past the end of the current one.
TEST(ScanlineStorageTest, KeptBlocksAreRefilledWithoutStraddling) {
  ScanlineStorage st;
  Scanline sl;
  for (Int32 y = 0; y < 3; ++y) StoreRun(st, sl, y, Ramp(4000));
  ASSERT_EQ(st.CoverBlocks(), 3u);
  st.Prepare();
  // The lengths are chosen for blocks of 4096 covers: 4000 | 200 + 3896 | 1 + 4095 | 10. The
  // second and third blocks are filled to the last byte, and the final run needs a fourth block
  // beyond the three kept ones.
  const std::vector<std::vector<Byte>> runs = {Ramp(4000), Ramp(200), Ramp(3896), Ramp(1), Ramp(4095), Ramp(10)};
  for (size_t i = 0; i < runs.size(); ++i) StoreRun(st, sl, static_cast<Int32>(i), runs[i]);
  EXPECT_EQ(st.CoverBlocks(), 4u);
  ASSERT_TRUE(st.RewindScanlines());
  Scanline out;
  out.Reset(st.MinX(), st.MaxX());
  for (const auto& want : runs) {
    ASSERT_TRUE(st.SweepScanline(out));
    const Span& s = *out.begin();
    ASSERT_EQ(static_cast<size_t>(s.len), want.size());
    EXPECT_EQ(std::vector<Byte>(s.covers, s.covers + s.len), want);
  }
}

TEST(ScanlineStorageTest, SeekToYNeverMovesBack) {
  ScanlineStorage st;
  Scanline sl;
  // Read positions are row indices, not y values: 0 to 3 stand for rows 10, 12, 20 and 21.
  for (const Int32 y : {10, 12, 20, 21}) StoreSolid(st, sl, y, 0, 3, 255);
  st.RewindScanlines();
  st.SeekToY(15);  // between 12 and 20: the earlier row
  EXPECT_EQ(st.ReadPosition(), 1u);
  st.SeekToY(11);
  EXPECT_EQ(st.ReadPosition(), 1u);
  st.SeekToY(5);  // above every row
  EXPECT_EQ(st.ReadPosition(), 1u);
  // Past the end the position stops on the last row instead of behind it, so the sweep below still
  // returns row 21.
  st.SeekToY(1000);
  EXPECT_EQ(st.ReadPosition(), 3u);
  Scanline out;
  out.Reset(0, 10);
  ASSERT_TRUE(st.SweepScanline(out));
  EXPECT_EQ(out.Y(), 21);
  ScanlineStorage empty;
  empty.SeekToY(3);
  EXPECT_EQ(empty.ReadPosition(), 0u);
}

TEST(ScanlineStorageTest, CoveredArea) {
  ScanlineStorage st;
  Scanline sl;
  EXPECT_EQ(st.CoveredArea(), 0.0);
  StoreSolid(st, sl, 0, 0, 1, 255);
  EXPECT_DOUBLE_EQ(st.CoveredArea(), 1.0);
  // Prepare drops the stored row, so the next sum starts from zero and not from 1.0.
  st.Prepare();
  // The area is the sum of covers divided by 255: ten pixels of 51 give 510 / 255 = 2.
  StoreSolid(st, sl, 0, 5, 10, 51);
  EXPECT_DOUBLE_EQ(st.CoveredArea(), 2.0);
  // Adds (255 + 0 + 255) / 255 = 2 to the 2 already there; the zero cover counts for nothing.
  StoreRun(st, sl, 1, {255, 0, 255});
  EXPECT_DOUBLE_EQ(st.CoveredArea(), 4.0);
}

TEST(ScanlineStorageTest, SerialisedFormReadsBackWithAnOffset) {
  ScanlineStorage st;
  Scanline sl;
  sl.Reset(0, 100);
  sl.AddSpan(10, 10, 255);
  // The cells follow the solid span directly, at x 20 to 22, so one row holds both kinds of span.
  sl.AddCells(20, 3, std::vector<Byte>{1, 2, 3}.data());
  sl.Finalize(5);
  st.Render(sl);
  StoreSolid(st, sl, 6, 30, 2, 77);
  std::vector<Byte> bytes;
  st.Serialize(bytes);
  EXPECT_EQ(bytes.size(), st.ByteSize());
  // Header: min x, min y, max x, max y, little-endian.
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[4], 5);
  // The maximum is inclusive: the second row covers 30 and 31.
  EXPECT_EQ(bytes[8], 31);

  SerializedScanlines src;
  // The offset is added while reading: x 10 becomes 0 and y 5 becomes 105. The bytes themselves
  // stay as they were.
  ASSERT_TRUE(src.Init(bytes.data(), static_cast<UInt32>(bytes.size()), -10, 100));
  EXPECT_EQ(src.MinX(), 0);
  EXPECT_EQ(src.MinY(), 105);
  const CoverMap m = Sweep(src);
  EXPECT_EQ(m.at({0, 105}), 255);
  EXPECT_EQ(m.at({9, 105}), 255);
  EXPECT_EQ(m.at({12, 105}), 3);
  EXPECT_EQ(m.at({21, 106}), 77);
  // Ten solid pixels, three cells and the two pixels of the second row.
  EXPECT_EQ(m.size(), 15u);

  // Into a storage, cut to a box.
  ScanlineStorage back;
  // The box 5, 0, 11, 5 is inclusive. Of the first row, now at x 0 to 12, the pixels 5 to 11
  // remain, which is seven; the second row, at y 6, falls outside.
  ASSERT_TRUE(ReadSerializedShape(bytes.data(), static_cast<UInt32>(bytes.size()), -10, 0, 5, 0, 11,
                                  5, back));
  EXPECT_EQ(back.NumRows(), 1u);
  const CoverMap b = Sweep(back);
  EXPECT_EQ(b.size(), 7u);
  EXPECT_EQ(b.at({11, 5}), 2);
}

TEST(ScanlineStorageTest, MalformedSerialisedShapesAreRefused) {
  ScanlineStorage st;
  Scanline sl;
  StoreSolid(st, sl, 3, 4, 5, 200);
  StoreRun(st, sl, 4, {9, 9, 9});
  std::vector<Byte> good;
  st.Serialize(good);
  // A refusal must also leave the output without rows, so nothing read before the error may
  // remain. The box holds the whole shape, hence an empty result cannot come from the cut.
  const auto refused = [](std::vector<Byte> bytes) {
    ScanlineStorage out;
    return !ReadSerializedShape(bytes.data(), static_cast<UInt32>(bytes.size()), 0, 0, -100, -100, 100,
                                100, out) &&
           out.NumRows() == 0;
  };
  // Cut short at every length but the whole and the end of the first row
  // (a solid run: 12 + 8 + 1 bytes), which leave valid shapes.
  for (size_t n = 17; n < good.size(); ++n) {
    // The header takes 16 bytes, so a cut at 37 falls exactly between the two rows.
    if (n == 16 + 21) continue;
    SCOPED_TRACE(n);
    EXPECT_TRUE(refused(std::vector<Byte>(good.begin(), good.begin() + n)));
  }
  std::vector<Byte> bad = good;
  // The row now claims 255 spans while it has the bytes of one.
  bad[16 + 8] = 0xFF;  // span count of the first row
  EXPECT_TRUE(refused(bad));
  bad = good;
  bad[8] = 0;  // max x below the first span's end
  EXPECT_TRUE(refused(bad));
  // An offset out of range.
  SerializedScanlines src;
  // The largest x is 8, and 0x7FFFFFF0 + 8 still fits in 32 bits. The refusal therefore rests on a
  // narrower limit than overflow.
  EXPECT_FALSE(src.Init(good.data(), static_cast<UInt32>(good.size()), 0x7FFFFFF0, 0));
  EXPECT_FALSE(src.Init(good.data(), 10, 0, 0));
}

// A storage wrapper that counts the rows it is asked to read.
struct CountingStorage {
  // Held by reference: the wrapped storage must outlive the wrapper, and both share one read
  // position.
  ScanlineStorage& s;
  int sweeps = 0;
  bool RewindScanlines() { return s.RewindScanlines(); }
  bool SweepScanline(Scanline& sl) {
    ++sweeps;
    return s.SweepScanline(sl);
  }
  // Seeks are passed on but not counted, so `sweeps` shows only rows that were really read.
  void SeekToY(Int32 y) { s.SeekToY(y); }
  Int32 MinX() const { return s.MinX(); }
  Int32 MinY() const { return s.MinY(); }
  Int32 MaxX() const { return s.MaxX(); }
  Int32 MaxY() const { return s.MaxY(); }
};

TEST(ScanlineBooleanTest, IntersectionSeeksAhead) {
  ScanlineStorage tall;
  Scanline sl;
  for (Int32 y = 0; y < 1000; ++y) StoreSolid(tall, sl, y, 0, 50, 255);
  ScanlineRasterizer fill;
  AddPolygon(fill, test::Rectangle(10, 700, 20, 710));
  CountingStorage clip{tall};
  ScanlineStorage out;
  SboolCombineShapesToStorage(kSboolAnd, clip, fill, out);
  EXPECT_EQ(out.NumRows(), 10u);
  // Rows 700 to 709 are needed. Reading up to them row by row would take over 700 sweeps, so a
  // bound of 20 proves the seek while leaving some slack.
  EXPECT_LT(clip.sweeps, 20);
  EXPECT_EQ(Sweep(out).at({15, 705}), 255);
}

TEST(ScanlineBooleanTest, EmptyOperandsLeaveTheSinkAlone) {
  ScanlineStorage keep;
  Scanline sl;
  StoreSolid(keep, sl, 0, 0, 4, 255);
  ScanlineRasterizer a, b;
  for (UInt32 op = 0; op <= 7; ++op) {
    SboolCombineShapesToStorage(op, a, b, keep);
    EXPECT_EQ(keep.NumRows(), 1u) << op;
  }
  // Boxes that do not meet: intersection leaves the storage as it was.
  AddPolygon(a, test::Rectangle(0, 0, 2, 2));
  AddPolygon(b, test::Rectangle(5, 5, 7, 7));
  SboolCombineShapesToStorage(kSboolAnd, a, b, keep);
  EXPECT_EQ(keep.NumRows(), 1u);
  // Boxes that meet without a common covered pixel: the storage is emptied.
  ScanlineRasterizer c, d;
  // The first triangle ends at the line x + y = 10 and the second lies beyond x + y = 19.5. Their
  // bounding boxes overlap near (10, 10), so the operation gets past the box test and clears the
  // sink before finding nothing.
  AddPolygon(c, {{0, 0}, {10, 0}, {0, 10}});
  AddPolygon(d, {{10, 10}, {10, 9.5}, {9.5, 10}});
  SboolCombineShapesToStorage(kSboolAnd, c, d, keep);
  EXPECT_EQ(keep.NumRows(), 0u);
  // Code 7 does nothing.
  StoreSolid(keep, sl, 0, 0, 4, 255);
  SboolCombineShapesToStorage(7, c, d, keep);
  EXPECT_EQ(keep.NumRows(), 1u);
}

TEST(ScanlineBooleanTest, UnionCopiesRowsOfOneOperand) {
  ScanlineRasterizer a, empty;
  // The right edge at 4.5 half covers column 4, so partial covers must survive the copy too.
  AddPolygon(a, test::Rectangle(1, 1, 4.5, 3));
  ScanlineStorage out;
  SboolCombineShapesToStorage(kSboolOr, a, empty, out);
  ScanlineRasterizer again;
  AddPolygon(again, test::Rectangle(1, 1, 4.5, 3));
  EXPECT_EQ(Sweep(out), Sweep(again));
  SboolCombineShapesToStorage(kSboolXor, empty, again, out);
  AddPolygon(a, test::Rectangle(1, 1, 4.5, 3));
  EXPECT_EQ(Sweep(out), Sweep(a));
}

TEST(ScanlineBooleanTest, UnionOfAlternatingRows) {
  ScanlineStorage even, odd, out;
  Scanline sl;
  for (Int32 y = 0; y < 6; y += 2) StoreSolid(even, sl, y, 0, 2, 255);
  for (Int32 y = 1; y < 6; y += 2) StoreSolid(odd, sl, y, 5, 2, 100);
  // No y occurs in both operands, so each output row comes from one of them, and they must be
  // merged in order of y.
  SboolCombineShapesToStorage(kSboolOr, even, odd, out);
  ASSERT_EQ(out.NumRows(), 6u);
  const CoverMap m = Sweep(out);
  EXPECT_EQ(m.at({0, 4}), 255);
  EXPECT_EQ(m.at({6, 5}), 100);
}

TEST(ScanlineBooleanTest, IntersectionSharingOneColumn) {
  ScanlineRasterizer a, b;
  AddPolygon(a, test::Rectangle(0, 0, 5, 3));
  // The first shape ends with column 4 and the second begins with it. A box test that treated
  // touching columns as apart would lose these three pixels.
  AddPolygon(b, test::Rectangle(4, 0, 9, 3));
  ScanlineStorage out;
  SboolCombineShapesToStorage(kSboolAnd, a, b, out);
  const CoverMap m = Sweep(out);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.at({4, 1}), 255);
}

TEST(ScanlineBooleanTest, SubtractionOfAShapeFromItself) {
  const test::Polygon tri = {{0.5, 0.25}, {9.75, 2.5}, {3.25, 9.5}};
  ScanlineRasterizer a, b;
  AddPolygon(a, tri);
  AddPolygon(b, tri);
  ScanlineStorage out;
  SboolCombineShapesToStorage(kSboolAMinusB, a, b, out);
  ScanlineRasterizer ref;
  AddPolygon(ref, tri);
  const CoverMap whole = Sweep(ref);
  const CoverMap rest = Sweep(out);
  for (const auto& [pixel, c] : whole) {
    // The minuend's cover is scaled by what the subtrahend leaves free: a cover of 128 gives 128 *
    // 127 = 16256, and 16256 >> 8 = 63. Edge pixels thus keep a faint rest even when a shape is
    // taken from itself.
    const int p = c * (255 - c);
    const auto it = rest.find(pixel);
    // The test is on the product before the shift. A cover of 1 gives 254, which shifts to 0, yet
    // that pixel must still be present in the result.
    if (p == 0) {
      EXPECT_EQ(it, rest.end());
    } else {
      ASSERT_NE(it, rest.end());
      EXPECT_EQ(it->second, p >> 8);
    }
  }
  // Less an empty shape: the master unchanged.
  ScanlineRasterizer none;
  AddPolygon(a, tri);
  SboolCombineShapesToStorage(kSboolAMinusB, a, none, out);
  EXPECT_EQ(Sweep(out), whole);
  // Op 6 is op 5 with the operands exchanged.
  AddPolygon(a, tri);
  SboolCombineShapesToStorage(kSboolBMinusA, none, a, out);
  EXPECT_EQ(Sweep(out), whole);
}

TEST(ScanlineBooleanTest, AbortAlreadySet) {
  ScanlineStorage a, b, out;
  Scanline sl;
  for (Int32 y = 0; y < 5; ++y) StoreSolid(a, sl, y, 0, 4, 255);
  for (Int32 y = 0; y < 5; ++y) StoreSolid(b, sl, y, 2, 4, 255);
  const Byte abort = 1;
  SboolCombineShapesToStorage(kSboolOr, a, b, out, &abort);
  // The flag was set before the call, yet one row is written: the operation looks at it after a
  // row, not before the first.
  EXPECT_EQ(out.NumRows(), 1u);
  SboolCombineShapesToStorage(kSboolAnd, a, b, out, &abort);
  EXPECT_EQ(out.NumRows(), 1u);
  SboolCombineShapesToStorage(kSboolAMinusB, a, b, out, &abort);
  EXPECT_EQ(out.NumRows(), 1u);
  // A subtrahend lagging behind the first minuend row stops it at once.
  ScanlineStorage late;
  StoreSolid(late, sl, 3, 0, 4, 255);
  // The minuend starts at row 3 and the subtrahend at row 0, so the abort is noticed while the
  // subtrahend catches up, before any row is written. The row left by the previous call is gone as
  // well.
  SboolCombineShapesToStorage(kSboolAMinusB, late, a, out, &abort);
  EXPECT_EQ(out.NumRows(), 0u);
}

TEST(ScanlineBooleanTest, OneConverterInBothRoles) {
  ScanlineRasterizer a;
  AddPolygon(a, test::Rectangle(0, 0, 3, 6));
  ScanlineStorage out;
  // Both operands are the same object and so share its state. Each of the six rows must still come
  // out exactly once and in order, which the loop below checks.
  SboolCombineShapesToStorage(kSboolOr, a, a, out);
  EXPECT_EQ(out.NumRows(), 6u);
  Int32 y = 0;
  ASSERT_TRUE(out.RewindScanlines());
  Scanline sl;
  sl.Reset(out.MinX(), out.MaxX());
  while (out.SweepScanline(sl)) EXPECT_EQ(sl.Y(), y++);
}

TEST(ScanlineStorageTest, RenderToStorageKeepsContentOfAnEmptyConverter) {
  ScanlineStorage st;
  Scanline sl;
  StoreSolid(st, sl, 0, 0, 4, 255);
  ScanlineRasterizer empty;
  RenderToStorage(empty, sl, st);
  EXPECT_EQ(st.NumRows(), 1u);
  ScanlineRasterizer one;
  AddPolygon(one, test::Rectangle(2, 2, 3, 4));
  RenderToStorage(one, sl, st);
  // Two rows and not three: a converter with content replaces what the storage held, whereas the
  // empty one above returned without touching it.
  EXPECT_EQ(st.NumRows(), 2u);
  EXPECT_EQ(st.MinY(), 2);
}

}  // namespace
}  // namespace AGG
}  // namespace zel

namespace zel {
namespace AGG {
namespace {

TEST(ScanlineRecordTest, ConstructAndRelease) {
  ScanlineRecord r;
  // Construct sets the starting limits and must come before FreeBuffers, which relies on the
  // buffer fields being in a known state.
  r.Construct();
  EXPECT_EQ(r.sub[2].start_x, 0x7FFFFFF0);
  EXPECT_EQ(r.sub[0].min_limit, static_cast<Int32>(0x80000001u));
  EXPECT_EQ(r.bbox[3], static_cast<Int32>(0x80000001u));
  // A fresh record releases without freeing anything.
  r.FreeBuffers();
  EXPECT_EQ(r.last.pointer, nullptr);
  // Allocated buffers are aligned and given back.
  r.sub[1].covers.Allocate(100);
  r.further[0].Allocate(7);
  r.last.Allocate(33);
  // Set by hand so that the check after FreeBuffers shows the field is cleared along with the
  // pointer.
  r.last.spare = 5;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.sub[1].covers.pointer) % 16, 0u);
  r.FreeBuffers();
  EXPECT_EQ(r.sub[1].covers.pointer, nullptr);
  EXPECT_EQ(r.further[0].count, 0u);
  EXPECT_EQ(r.last.spare, 0u);
}

TEST(ScanlineTest, FullSpansJoinOnlyWhenContiguous) {
  Scanline sl;
  sl.Reset(0, 40);
  sl.AddFullSpan(10, 5);
  sl.AddFullSpan(15, 3);
  EXPECT_EQ(sl.NumSpans(), 1u);
  // A negative length marks a solid span: 5 + 3 pixels joined give -8, and the last x is 10 + 8 -
  // 1 = 17.
  EXPECT_EQ(sl.begin()->len, -8);
  EXPECT_EQ(sl.LastX(), 17);
  sl.ResetSpans();
  sl.AddFullSpan(10, 5);
  // Pixel 15 is left free, so joining here would paint a pixel nobody asked for.
  sl.AddFullSpan(16, 3);
  EXPECT_EQ(sl.NumSpans(), 2u);
}

}  // namespace
}  // namespace AGG
}  // namespace zel
