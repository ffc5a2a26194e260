// Background pixels on their way into strips: the packed rows must equal the
// per-pixel formula at every width (the wide steps and the tail), and the
// band buffer must clear exactly what is not known white.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

#include "PDF/Optimizer/StripRows.h"

using namespace zel;
using namespace zel::PDF;

TEST(StripRows, PackedRowsEqualThePerPixelFormula) {
  std::mt19937 rng(7);
  for (UInt32 width : {0u, 1u, 3u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 64u, 70u, 1190u}) {
    for (const bool up : {false, true}) {
      std::vector<Byte> src(size_t{width} * 4 + 1), above(size_t{width} * 4 + 1);
      for (Byte& b : src) b = static_cast<Byte>(rng());
      for (Byte& b : above) b = static_cast<Byte>(rng());
      // Guard bytes after the row must stay as they were.
      std::vector<Byte> dst(size_t{width} * 3 + 8, 0xA5);
      PackStripRow(src.data(), up ? above.data() : nullptr, dst.data(), width);
      for (UInt32 x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const Byte s = src[x * 4 + 2 - c];
          const Byte want = up ? static_cast<Byte>(s - above[x * 4 + 2 - c]) : s;
          ASSERT_EQ(dst[x * 3 + c], want) << "width " << width << " up " << up << " pixel " << x << " byte " << c;
        }
      for (size_t i = size_t{width} * 3; i < dst.size(); ++i) EXPECT_EQ(dst[i], 0xA5) << "width " << width;
    }
  }
}

TEST(StripRows, PaperIsClearedOnlyWhereItIsNotKnownWhite) {
  PaperBuffer paper;
  Byte* p = paper.Prepare(100);
  for (size_t i = 0; i < 100; ++i) ASSERT_EQ(p[i], 255) << i;
  EXPECT_EQ(paper.White(), 100u);

  // Drawn over: the next use clears it all again.
  paper.Spoil();
  for (size_t i = 0; i < 100; ++i) p[i] = static_cast<Byte>(i);
  EXPECT_EQ(paper.Prepare(80), p);
  for (size_t i = 0; i < 80; ++i) ASSERT_EQ(p[i], 255) << i;
  EXPECT_EQ(p[80], 80);

  // Not drawn into since: a smaller or equal use clears nothing.
  p[5] = 7;  // (a change the buffer cannot know of shows that)
  paper.Prepare(80);
  EXPECT_EQ(p[5], 7);
  EXPECT_EQ(paper.White(), 80u);
  // A larger one clears only what lies past the known white start.
  paper.Spoil();
  paper.Prepare(10);
  p[5] = 7;
  p[50] = 9;
  p[80] = 3;
  paper.Prepare(60);
  EXPECT_EQ(p[5], 7);
  for (size_t i = 10; i < 60; ++i) ASSERT_EQ(p[i], 255) << i;
  EXPECT_EQ(p[80], 3);
  EXPECT_EQ(paper.White(), 60u);

  // Growing gives new storage, white over the whole asked size.
  paper.Spoil();
  Byte* q = paper.Prepare(5000);
  for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(q[i], 255) << i;
  EXPECT_EQ(paper.White(), 5000u);

  // Released: nothing is known white, the next use is white again.
  paper.Release();
  EXPECT_EQ(paper.White(), 0u);
  Byte* r = paper.Prepare(16);
  for (size_t i = 0; i < 16; ++i) ASSERT_EQ(r[i], 255) << i;
}

TEST(StripRows, LargeBandStorageIsAlignedToLargePagesAndServesThePaper) {
  // From 4 MiB on the storage starts on a 2 MiB boundary; smaller storage
  // is plain. Either way the paper is white over all of it and grows.
  EXPECT_EQ(AllocateBandStorage(0), nullptr);
  BandStorage small = AllocateBandStorage(1000);
  ASSERT_NE(small, nullptr);
  BandStorage large = AllocateBandStorage((size_t{4} << 20) + 3);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.get()) % (std::uintptr_t{2} << 20), 0u);
  PaperBuffer paper;
  const size_t big = size_t{5} << 20;
  Byte* p = paper.Prepare(1000);
  p[999] = 0;
  paper.Spoil();
  p = paper.Prepare(big);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (std::uintptr_t{2} << 20), 0u);
  EXPECT_EQ(std::count(p, p + big, Byte{255}), static_cast<std::ptrdiff_t>(big));
  paper.Spoil();
  p[big - 1] = 1;
  p = paper.PrepareAround(1024, 1300, 10, 10, 20, 20);
  EXPECT_EQ(p[big - 1], 255);
}

namespace {

// The PNG Paeth predictor by its definition.
int Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A row filtered by `filter` (0 none, 2 up, 4 Paeth) from RGB bytes.
std::vector<Byte> Filtered(const Byte* cur, const Byte* above, size_t n, int filter) {
  std::vector<Byte> out(n);
  for (size_t x = 0; x < n; ++x) {
    const int a = x >= 3 ? cur[x - 3] : 0, b = above[x], c = x >= 3 ? above[x - 3] : 0;
    const int p = filter == 0 ? 0 : filter == 2 ? b : Paeth(a, b, c);
    out[x] = static_cast<Byte>(cur[x] - p);
  }
  return out;
}

UInt64 Cost(const std::vector<Byte>& row) {
  UInt64 sum = 0;
  for (Byte b : row) sum += b < 128 ? b : 256 - b;
  return sum;
}

}  // namespace

TEST(StripRows, StripsPackedInPlaceEqualTheirDefinition) {
  // Pixels with runs of repeated rows, rows that differ from the one above
  // only in alpha, rows of a few changed pixels over paper (up wins) and of
  // noise and smooth ramps (Paeth wins, tried now and then and kept while
  // it wins); packed apart and over their own
  // storage, for widths around the sixteen-pixel steps. Each row must be
  // its colours filtered by its filter byte: none first, up for a row whose
  // colours repeat the row above (blank, its zeros unwritten), else up, or
  // Paeth only where it is nearer to zero, and after a row that Paeth won
  // the nearer of the two.
  std::mt19937 rng(11);
  int paeth_rows = 0, up_rows = 0;
  for (UInt32 width : {1u, 2u, 3u, 5u, 16u, 17u, 33u, 100u}) {
    for (UInt32 rows : {1u, 2u, 7u, 40u, 300u}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " rows " << rows);
      const size_t src_row = size_t{width} * 4, n = size_t{width} * 3, stride = 1 + n;
      std::vector<Byte> bgra(src_row * rows, 255);
      for (UInt32 y = 0; y < rows; ++y) {
        Byte* row = bgra.data() + y * src_row;
        // Tall strips end in a picture: ramps, which Paeth wins.
        const UInt32 kind = y == 0 ? 0 : rows > 100 && y >= rows / 2 ? 4 : rng() % 5;
        if (kind == 0) {
          for (size_t i = 0; i < src_row; ++i) row[i] = static_cast<Byte>(rng() % 3 == 0 ? rng() : 255);
        } else if (kind == 4) {
          for (size_t i = 0; i < src_row; ++i) row[i] = static_cast<Byte>(y * 3 + i / 4 * 2 + i % 4);
        } else {
          std::copy(row - src_row, row, row);
          if (kind == 2) row[(rng() % width) * 4 + 3] ^= 0x40;  // alpha only
          if (kind == 3) row[(rng() % width) * 4 + rng() % 3] ^= 0x11;
        }
      }
      // The colours, R, G, B.
      std::vector<Byte> rgb(n * rows);
      for (size_t p = 0; p < size_t{width} * rows; ++p)
        for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = bgra[p * 4 + 2 - c];
      for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "apart");
        std::vector<Byte> storage = bgra;
        std::vector<Byte> apart(stride * rows, 0xA5);
        std::vector<Byte> copies(n * 3, 0x5A);
        std::vector<Byte> blank(rows, 7);
        Byte* out = in_place ? storage.data() : apart.data();
        PackFilteredStrip(storage.data(), width, rows, out, blank.data(), copies.data());
        const std::vector<Byte> zeros(n, 0);
        bool paeth_won_before = false;
        for (UInt32 y = 0; y < rows; ++y) {
          SCOPED_TRACE(y);
          const Byte* cur = rgb.data() + y * n;
          const Byte* above = y == 0 ? zeros.data() : cur - n;
          const Byte filter = out[y * stride];
          const bool repeats = y > 0 && std::equal(cur, cur + n, above);
          if (y == 0) {
            ASSERT_EQ(filter, 0);
          } else if (repeats) {
            ASSERT_EQ(filter, 2);
          } else {
            ASSERT_TRUE(filter == 2 || filter == 4) << int{filter};
            const UInt64 up = Cost(Filtered(cur, above, n, 2)), paeth = Cost(Filtered(cur, above, n, 4));
            if (filter == 4) EXPECT_LT(paeth, up);
            // Once Paeth has won, the next row tries it again.
            if (paeth_won_before) EXPECT_EQ(filter, paeth < up ? 4 : 2);
            ++(filter == 4 ? paeth_rows : up_rows);
          }
          paeth_won_before = filter == 4;
          const std::vector<Byte> want = Filtered(cur, above, n, filter);
          ASSERT_EQ(blank[y] != 0, std::count(want.begin(), want.end(), 0) == static_cast<std::ptrdiff_t>(n));
          if (blank[y]) continue;
          ASSERT_TRUE(std::equal(want.begin(), want.end(), out + y * stride + 1));
        }
        if (!in_place) EXPECT_TRUE(storage == bgra);
        // Given the rows that equal the row above, as the reduced copy
        // finds them, the strip is the same to the byte.
        std::vector<Byte> same(rows, 0);
        for (UInt32 y = 1; y < rows; ++y)
          same[y] = std::equal(bgra.begin() + y * src_row, bgra.begin() + (y + 1) * src_row,
                               bgra.begin() + (y - 1) * src_row);
        std::vector<Byte> storage_flags = bgra;
        std::vector<Byte> apart_flags(stride * rows, 0xA5);
        std::vector<Byte> blank_flags(rows, 7);
        Byte* out_flags = in_place ? storage_flags.data() : apart_flags.data();
        PackFilteredStrip(storage_flags.data(), width, rows, out_flags, blank_flags.data(), copies.data(),
                          same.data());
        EXPECT_TRUE(blank_flags == blank);
        EXPECT_TRUE(in_place ? storage_flags == storage : apart_flags == apart);
      }
    }
  }
  EXPECT_GT(paeth_rows, 20);
  EXPECT_GT(up_rows, 20);
}

TEST(StripRows, PackingInPlaceKeepsTheRowsItPromisesToKeep) {
  // When a strip may be packed in place keeping its last rows (the next
  // strip's first ones), those rows' pixels are left as they were; the
  // answers are no for strips too short to leave them.
  std::mt19937 rng(3);
  int kept = 0, refused = 0;
  for (UInt32 width : {1u, 2u, 7u, 16u, 300u}) {
    for (UInt32 rows : {3u, 4u, 9u, 12u, 13u, 14u, 20u, 150u}) {
      for (UInt32 keep : {0u, 3u}) {
        SCOPED_TRACE(testing::Message() << "width " << width << " rows " << rows << " keep " << keep);
        if (!PacksInPlaceKeeping(width, rows, keep)) {
          ++refused;
          EXPECT_NE(keep, 0u);
          continue;
        }
        ++kept;
        const size_t src_row = size_t{width} * 4;
        std::vector<Byte> bgra(src_row * rows);
        for (Byte& b : bgra) b = static_cast<Byte>(rng());
        std::vector<Byte> storage = bgra, copies(size_t{width} * 9), blank(rows);
        PackFilteredStrip(storage.data(), width, rows, storage.data(), blank.data(), copies.data());
        EXPECT_TRUE(std::equal(bgra.end() - static_cast<std::ptrdiff_t>(keep * src_row), bgra.end(),
                               storage.end() - static_cast<std::ptrdiff_t>(keep * src_row)));
      }
    }
  }
  EXPECT_GT(kept, 10);
  EXPECT_GT(refused, 5);
}

TEST(StripRows, ScratchKeepsItsStorageUntilItMustGrow) {
  ScratchBytes scratch;
  Byte* a = scratch.Get(64);
  ASSERT_NE(a, nullptr);
  a[63] = 9;
  EXPECT_EQ(scratch.Get(10), a);
  EXPECT_EQ(scratch.Get(64)[63], 9);
  Byte* b = scratch.Get(1000);
  ASSERT_NE(b, nullptr);
  b[999] = 1;
  EXPECT_EQ(scratch.Get(1000), b);
}

TEST(StripRows, PaperAroundARectangleIsWhiteAndTheRectangleUntouched) {
  // 6 x 5 pixels, the rectangle [2, 5) x [1, 3): each case starts from a
  // buffer of 7s with `known` bytes marked white (by a Prepare that was
  // then overwritten where the case says).
  constexpr UInt32 kW = 6, kH = 5;
  struct Case {
    UInt32 x0, y0, x1, y1;
    bool inside_kept;
  };
  for (const Case c : {Case{2, 1, 5, 3, true}, Case{0, 0, 6, 5, true}, Case{4, 2, 9, 9, true},
                       Case{3, 3, 3, 4, false}, Case{5, 1, 2, 3, false}}) {
    PaperBuffer paper;
    Byte* p = paper.Prepare(kW * kH * 4);
    paper.Spoil();
    std::fill(p, p + kW * kH * 4, Byte{7});
    EXPECT_EQ(paper.PrepareAround(kW, kH, c.x0, c.y0, c.x1, c.y1), p);
    EXPECT_EQ(paper.White(), c.inside_kept ? 0u : kW * kH * 4);
    const UInt32 x1 = std::min(c.x1, kW), y1 = std::min(c.y1, kH);
    for (UInt32 y = 0; y < kH; ++y)
      for (UInt32 x = 0; x < kW; ++x) {
        const bool inside = c.inside_kept && x >= c.x0 && x < x1 && y >= c.y0 && y < y1;
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(p[(y * kW + x) * 4 + k], inside ? 7 : 255) << "pixel " << x << "," << y << " case " << c.x0;
      }
  }
  // Bytes known white before are not written again (a change the buffer
  // cannot know of shows it), and growing clears everything around.
  PaperBuffer paper;
  Byte* p = paper.Prepare(kW * kH * 4);
  paper.Spoil();
  std::fill(p, p + kW * kH * 4, Byte{7});
  EXPECT_EQ(paper.Prepare(kW * 4), p);  // the first row white again
  p[0] = 9;
  EXPECT_EQ(paper.PrepareAround(kW, kH, 0, 2, kW, kH), p);
  EXPECT_EQ(p[0], 9);
  for (UInt32 i = 1; i < 2 * kW * 4; ++i) ASSERT_EQ(p[i], 255) << i;
  EXPECT_EQ(p[2 * kW * 4], 7);
  Byte* q = paper.PrepareAround(kW * 10, kH, 1, 0, kW * 10, kH);
  for (UInt32 y = 0; y < kH; ++y) for (int k = 0; k < 4; ++k) ASSERT_EQ(q[y * kW * 40 + k], 255);
}

namespace {
// The reduction by its definition: the rounded mean of each cell's blue,
// green and red, as R, G, B.
std::vector<Byte> ReducedByDefinition(const std::vector<Byte>& bgra, UInt32 width, UInt32 rows, UInt32 f) {
  const UInt32 rw = (width + f - 1) / f, rh = (rows + f - 1) / f;
  std::vector<Byte> out(size_t{rw} * rh * 3);
  for (UInt32 ry = 0; ry < rh; ++ry)
    for (UInt32 rx = 0; rx < rw; ++rx) {
      UInt64 sum[3] = {0, 0, 0}, cell = 0;
      for (UInt32 y = ry * f; y < std::min(rows, (ry + 1) * f); ++y)
        for (UInt32 x = rx * f; x < std::min(width, (rx + 1) * f); ++x, ++cell)
          for (int c = 0; c < 3; ++c) sum[c] += bgra[(size_t{y} * width + x) * 4 + 2 - c];
      for (int c = 0; c < 3; ++c) out[(size_t{ry} * rw + rx) * 3 + c] = static_cast<Byte>((sum[c] + cell / 2) / cell);
    }
  return out;
}
}  // namespace

TEST(StripRows, ReducedRowsAreTheRoundedMeansOfTheirCells) {
  // Rows come in runs that repeat the row above (flagged), some differing
  // only in alpha; sizes take partial cells at both edges, factors both
  // sums (up to 257 rows in 16 bits, more in 64) and cells wider than the
  // rows.
  struct Case {
    UInt32 width, rows, f;
  };
  std::mt19937 rng(11);
  for (const Case c : {Case{1, 1, 1}, Case{5, 3, 1}, Case{17, 9, 2}, Case{33, 20, 3}, Case{64, 64, 16},
                       Case{70, 41, 7}, Case{300, 600, 257}, Case{300, 600, 258}, Case{9, 4, 40}, Case{1200, 30, 13}}) {
    std::vector<Byte> bgra(size_t{c.width} * c.rows * 4);
    std::vector<Byte> same(c.rows, 0);
    const size_t row = size_t{c.width} * 4;
    for (UInt32 y = 0; y < c.rows; ++y) {
      Byte* p = bgra.data() + y * row;
      if (y > 0 && rng() % 3 != 0) {
        std::copy(p - row, p, p);
        if (rng() % 4 == 0) p[3] ^= 0x5A;
        same[y] = 1;
      } else {
        // Bright rows make sums of 255s, which find narrow sums.
        const bool bright = rng() % 2 == 0;
        for (size_t i = 0; i < row; ++i) p[i] = bright ? static_cast<Byte>(255 - rng() % 3) : static_cast<Byte>(rng());
      }
    }
    const std::vector<Byte> want = ReducedByDefinition(bgra, c.width, c.rows, c.f);
    for (const bool flags : {false, true}) {
      UInt32 rw = 0, rh = 0;
      const std::vector<Byte> got =
          ReduceStripRows(bgra.data(), c.width, c.rows, c.f, flags ? same.data() : nullptr, rw, rh);
      EXPECT_EQ(rw, (c.width + c.f - 1) / c.f);
      EXPECT_EQ(rh, (c.rows + c.f - 1) / c.f);
      EXPECT_EQ(got, want) << c.width << "x" << c.rows << " by " << c.f << " flags " << flags;
    }
  }
}

TEST(StripRows, ReducedCellsWhoseSumsPassThirtyTwoBitsStayExact) {
  // One cell of 4,110 × 4,110 samples: its sums pass 32 bits. The upper
  // half of the rows has blue 0, the lower half 255: a mean of 127.5.
  constexpr UInt32 kSide = 4110;
  const size_t row = size_t{kSide} * 4;
  std::vector<Byte> bgra(row * kSide, 255);
  for (size_t i = 0; i < row * (kSide / 2); i += 4) bgra[i] = 0;
  std::vector<Byte> same(kSide, 1);
  same[0] = same[kSide / 2] = 0;
  for (const Byte* flags : {static_cast<const Byte*>(nullptr), static_cast<const Byte*>(same.data())}) {
    UInt32 rw = 0, rh = 0;
    const std::vector<Byte> got = ReduceStripRows(bgra.data(), kSide, kSide, kSide, flags, rw, rh);
    ASSERT_EQ(rw, 1u);
    ASSERT_EQ(rh, 1u);
    EXPECT_EQ(got, (std::vector<Byte>{255, 255, 128}));
  }
}
