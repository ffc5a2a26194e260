// Background pixels on their way into strips: the packed rows must equal the
// per-pixel formula at every width (the wide steps and the tail), and the
// band buffer must clear exactly what is not known white.
#include <gtest/gtest.h>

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
