// The page buffer carried into outputs: BGRA and gray over a paper, the
// checkerboard, and the raster file from BGRA and CMYKA pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/RasterOutput.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::PDF;

namespace {

using Bytes = std::vector<Byte>;

TEST(RasterOutput, HalfRedOverWhite) {
  const Bytes page = {0, 0, 128, 128};
  Bytes out = {9, 9, 9, 255};
  const Paper white = Paper::Make(255, 255, 255, 255, false, 0, 0);
  EXPECT_EQ(white.mode, kPaperWhite);
  EXPECT_EQ(BlendPageToOutput(out.data(), 1, 1, 4, 4, white, page.data(), 1, 1, true, false, nullptr, nullptr), 1);
  EXPECT_EQ(out, (Bytes{127, 127, 255, 255}));
  // Over a transparent output pixel the source is copied.
  Bytes empty = {0, 0, 0, 0};
  BlendPageToOutput(empty.data(), 1, 1, 4, 4, white, page.data(), 1, 1, true, false, nullptr, nullptr);
  EXPECT_EQ(empty, (Bytes{0, 0, 128, 128}));
}

// The page laid on its paper against the byte formula, pixel by pixel: rows
// of every width from 1 to 37 (the sixteen- and four-pixel steps and their
// tails), runs of four and of sixteen untouched or opaque pixels between
// partial ones, alpha-0 pixels that still carry colour, an opaque, a
// see-through and a white paper (which takes its own road), a padded
// stride; in place and into other rows.
TEST(RasterOutput, PageLaidOnPaperByTheFormula) {
  const auto mul = [](UInt32 a, UInt32 b) {
    const UInt32 t = a * b + 128;
    return (t + (t >> 8)) >> 8;
  };
  std::mt19937 rng(7);
  const Byte papers[3][4] = {
      {250, 128, 3, 255}, {mul(40, 200), mul(90, 200), mul(250, 200), 200}, {255, 255, 255, 255}};
  for (const auto& paper : papers) {
    for (Int32 w = 1; w <= 37; ++w) {
      for (const Int32 run : {4, 16}) {
        const Int32 h = 5;
        const Int64 stride = Int64{w} * 4 + 8;
        Bytes page(static_cast<size_t>(stride * h), 77);
        for (Int32 y = 0; y < h; ++y) {
          for (Int32 x = 0; x < w; ++x) {
            Byte* p = page.data() + y * stride + 4 * x;
            const UInt32 kind = (static_cast<UInt32>(x / run + y) + (run == 4 ? rng() % 2 : 0)) % 4;
            const UInt32 a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
            for (int i = 0; i < 3; ++i) p[i] = static_cast<Byte>(kind == 0 ? rng() % 3 : rng() % (a + 1));
            p[3] = static_cast<Byte>(a);
          }
        }
        Bytes want = page;
        for (Int32 y = 0; y < h; ++y) {
          for (Int32 x = 0; x < w; ++x) {
            Byte* p = want.data() + y * stride + 4 * x;
            const UInt32 rest = 255u - p[3];
            for (int i = 0; i < 4; ++i)
              p[i] = static_cast<Byte>(rest == 255 ? paper[i] : std::min<UInt32>(255, p[i] + mul(paper[i], rest)));
          }
        }
        // Into other rows, the source cleared behind (a different stride
        // on each side).
        Bytes src = page;
        const Int64 out_stride = Int64{w} * 4 + 4;
        Bytes out(static_cast<size_t>(out_stride * h), 0x5A);
        LayRowsOnPaper(src.data(), stride, out.data(), out_stride, w, h, paper, true);
        for (Int32 y = 0; y < h; ++y) {
          ASSERT_TRUE(
              std::equal(out.begin() + y * out_stride, out.begin() + y * out_stride + 4 * w, want.begin() + y * stride))
              << "row " << y << " width " << w << " run " << run;
          ASSERT_TRUE(
              std::all_of(src.begin() + y * stride, src.begin() + y * stride + 4 * w, [](Byte b) { return b == 0; }))
              << "row " << y << " width " << w << " run " << run;
          // Padding on both sides untouched.
          EXPECT_EQ(src[static_cast<size_t>(y * stride + 4 * w)], 77);
          EXPECT_EQ(out[static_cast<size_t>(y * out_stride + 4 * w)], 0x5A);
        }
        LayPageOnPaper(page.data(), w, h, stride, paper);
        ASSERT_EQ(page, want) << "width " << w << " run " << run << " paper alpha " << int(paper[3]);
      }
    }
  }
}

TEST(RasterOutput, GrayOfPrimaries) {
  const Bytes page = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255};  // red, green, blue
  Bytes out(6, 0);
  const Paper white = Paper::Make(255, 255, 255, 255, false, 0, 0);
  BlendPageToOutput(out.data(), 3, 1, 6, 2, white, page.data(), 3, 1, true, false, nullptr, nullptr);
  EXPECT_EQ(out, (Bytes{76, 255, 150, 255, 29, 255}));
}

TEST(RasterOutput, CopyWithoutCompositingGoesRowByRow) {
  // A bottom-up output with padded rows: each page row lands in its own
  // place and the padding stays.
  const Bytes page = {1, 2, 3, 4, 5, 6, 7, 8};  // 1 x 2
  Bytes out(2 * 6, 0xEE);
  EXPECT_EQ(BlendPageToOutput(out.data(), 1, 2, -6, 4, Paper(), page.data(), 1, 2, false, false, nullptr, nullptr), 1);
  EXPECT_EQ(out, (Bytes{5, 6, 7, 8, 0xEE, 0xEE, 1, 2, 3, 4, 0xEE, 0xEE}));
  // Sizes that differ write nothing.
  Bytes other(8, 0);
  EXPECT_EQ(BlendPageToOutput(other.data(), 2, 1, 8, 4, Paper(), page.data(), 1, 2, false, false, nullptr, nullptr), 0);
  EXPECT_EQ(other, Bytes(8, 0));
}

TEST(RasterOutput, Checkerboard) {
  const struct {
    Int32 col, row, ox, oy;
    Byte gray;
  } cases[] = {{0, 0, 0, 0, 204},  {6, 6, 0, 0, 204}, {7, 0, 0, 0, 253},
               {7, 7, 0, 0, 204},  {0, 7, 0, 0, 253}, {-1, 0, 0, 0, 253},  // -1 wraps to 13
               {0, 0, 7, 0, 253},  {14, 14, 0, 0, 204}};
  for (const auto& c : cases)
    EXPECT_EQ(CheckerGray(c.col, c.row, c.ox, c.oy), c.gray) << c.col << ", " << c.row << " from " << c.ox;
}

TEST(RasterOutput, RasterFileIsCompositedInPlace) {
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/page.raw";
  const Paper white = Paper::Make(255, 255, 255, 255, false, 0, 0);
  // Opaque red, then a transparent pixel, on a file that does not exist.
  const Bytes page = {0, 0, 255, 255, 0, 0, 0, 0};
  {
    RasterOutputStreamRGBA stream(path, 2, 1, true);
    PutBGRAOnBGRABlendRow(stream, page.data(), 1, white, false, nullptr, nullptr);
  }
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // R, G, B, A: red; the untouched pixel starts as opaque white.
  EXPECT_EQ(file, (Bytes{255, 0, 0, 255, 255, 255, 255, 255}));
}

// Rows kept in memory: what the stream routines see of any row target.
class MemoryRows final : public iRGBAPixRowIterator {
 public:
  MemoryRows(Bytes rows, UInt32 width, bool can_begin) : m_rows(std::move(rows)), m_width(width), m_ok(can_begin) {}
  bool Begin() override {
    m_row = 0;
    return m_ok && !IsEnd();
  }
  bool Next() override { return !IsEnd() && ++m_row < Height(); }
  bool IsEnd() const override { return m_row >= Height(); }
  const Byte* GetRow(UInt32& width) const override {
    width = m_width;
    return m_rows.data() + size_t{m_row} * m_width * 4;
  }
  Byte* GetMutableRow(UInt32& width) override {
    width = m_width;
    return m_rows.data() + size_t{m_row} * m_width * 4;
  }
  void FlushRow() override { ++flushed; }
  const Bytes& Rows() const { return m_rows; }
  int flushed = 0;

 private:
  UInt32 Height() const { return static_cast<UInt32>(m_rows.size() / (size_t{m_width} * 4)); }
  Bytes m_rows;
  UInt32 m_width;
  bool m_ok;
  UInt32 m_row = 0;
};

TEST(RasterOutput, StreamRoutinesWriteThroughAnyRowTarget) {
  // Two rows of one pixel: opaque blue onto half-transparent black (kept
  // as R, G, B, A), a transparent page pixel leaves its row pixel alone.
  const Paper white = Paper::Make(255, 255, 255, 255, false, 0, 0);
  const Bytes page = {255, 0, 0, 255, 0, 0, 0, 0};
  MemoryRows rows({0, 0, 0, 128, 1, 2, 3, 4}, 1, true);
  PutBGRAOnBGRABlendRow(rows, page.data(), 2, white, false, nullptr, nullptr);
  EXPECT_EQ(rows.flushed, 2);
  // The memory rows are not swapped back by a flush: B, G, R order stays.
  EXPECT_EQ(rows.Rows(), (Bytes{255, 0, 0, 255, 3, 2, 1, 4}));
  // A target that cannot begin is refused, for either page kind.
  MemoryRows closed(Bytes(8, 0), 1, false);
  try {
    PutBGRAOnBGRABlendRow(closed, page.data(), 2, white, false, nullptr, nullptr);
    ADD_FAILURE() << "written";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Unable to initialize file for raster output");
  }
  const Bytes cmyk_page(8, 0);
  EXPECT_THROW(PutCMYKAOnBGRABlendRow(closed, cmyk_page.data(), 1, white, false, nullptr, nullptr),
               Common::Exception);
  EXPECT_EQ(closed.flushed, 0);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RasterOutput, FlushRowGrowsTheFile) {
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/grow.raw";
  RasterOutputStreamRGBA stream(path, 10, 3, false);
  ASSERT_TRUE(stream.Begin());
  stream.FlushRow();
  EXPECT_EQ(ReadFile(path).size(), 40u);
  stream.Next();
  stream.Next();
  std::memset(stream.GetMutableRow(), 7, 40);
  stream.FlushRow();
  const Bytes file = ReadFile(path);
  ASSERT_EQ(file.size(), 120u);
  EXPECT_EQ(Bytes(file.begin() + 40, file.begin() + 80), Bytes(40, 0));  // the skipped row
  EXPECT_EQ(Bytes(file.begin() + 80, file.end()), Bytes(40, 7));
}

TEST(RasterOutput, FlushRowBlendsTheHighlight) {
  // One row of four pixels; a mask of 3 x 2 bytes placed at x = -1, so its
  // first column lies left of the raster.
  const Byte colour[3] = {57, 193, 240};
  const Bytes mask = {255, 0, 255, 9, 9, 9};
  const struct {
    bool swap;
    Byte alpha;
    Bytes row;
  } cases[] = {
      // Mask byte 0 leaves pixel 0 as it is; 255 with alpha 40 gives B = 40,
      // W = 215: 200 becomes div(57 x 40 + 128) + div(215 x 200 + 128).
      {false, 40, {255, 255, 255, 4, 178, 199, 207, 4, 10, 20, 30, 4, 1, 2, 3, 4}},
      {false, 0, {255, 255, 255, 4, 200, 200, 200, 4, 10, 20, 30, 4, 1, 2, 3, 4}},
      {true, 0, {255, 255, 255, 4, 200, 200, 200, 4, 30, 20, 10, 4, 3, 2, 1, 4}},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    const std::string path = dir.Path() + "/hl.raw";
    RasterOutputStreamRGBA stream(path, 4, 1, c.swap);
    ASSERT_TRUE(stream.Begin());
    const Bytes pixels = {255, 255, 255, 4, 200, 200, 200, 4, 10, 20, 30, 4, 1, 2, 3, 4};
    std::memcpy(stream.GetMutableRow(), pixels.data(), pixels.size());
    // Row 0 of the mask is (255, 0, 255) at columns -1, 0, 1.
    stream.SetHighlight(mask.data(), 3, 2, 3, -1, 0, colour, c.alpha);
    stream.FlushRow();
    EXPECT_EQ(ReadFile(path), c.row) << int(c.alpha) << c.swap;
  }
}

}  // namespace

namespace {

// The RGB the device CMYK space gives inks C, M, Y, K.
Bytes RgbOfInks(Byte c, Byte m, Byte y, Byte k) {
  const Byte in[4] = {c, m, y, k};
  Byte out[3];
  ColorSpace::CreateDeviceCMYK().Convert2RGB(in, out);
  return Bytes(out, out + 3);
}

TEST(RasterOutput, CmykPageIntoTheRasterFile) {
  testing_support::TempDir dir;
  const std::string path = dir.Path() + "/page.raw";
  const Paper white = Paper::Make(255, 255, 255, 255, false, 0, 0);
  // CMYKA pixels (paper values, premultiplied): opaque cyan; cyan at half
  // alpha; a transparent pixel. Rows of 15 bytes padded to 16.
  const Bytes page = {0, 255, 255, 255, 255, 0, 128, 128, 128, 128, 0, 0, 0, 0, 0, 0};
  const Bytes cyan = RgbOfInks(255, 0, 0, 0);
  const struct {
    bool unpremultiply;
    Bytes second;
  } cases[] = {
      // Over a transparent file pixel the half cyan is converted straight and
      // premultiplied again; on request divided out once more.
      {false,
       {Byte((cyan[0] * 128 + 127) / 255), Byte((cyan[1] * 128 + 127) / 255), Byte((cyan[2] * 128 + 127) / 255), 128}},
      {true, {cyan[0], cyan[1], cyan[2], 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unpremultiply);
    {
      // The file: opaque gray, a transparent pixel, opaque gray.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      const Byte file[12] = {50, 60, 70, 255, 0, 0, 0, 0, 50, 60, 70, 255};
      out.write(reinterpret_cast<const char*>(file), sizeof file);
    }
    {
      RasterOutputStreamRGBA stream(path, 3, 1, false);
      PutCMYKAOnBGRABlendRow(stream, page.data(), 1, white, c.unpremultiply, nullptr, nullptr);
    }
    const Bytes file = ReadFile(path);
    ASSERT_EQ(file.size(), 12u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{cyan[0], cyan[1], cyan[2], 255}));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(file[4 + i], c.second[i], 1) << i;
    // The transparent page pixel leaves the file's.
    EXPECT_EQ(Bytes(file.begin() + 8, file.end()), (Bytes{50, 60, 70, 255}));
  }

  // A file that does not exist starts opaque white; half cyan over it is
  // the inks at half strength over white paper.
  const std::string fresh = dir.Path() + "/fresh.raw";
  {
    RasterOutputStreamRGBA stream(fresh, 3, 1, false);
    PutCMYKAOnBGRABlendRow(stream, page.data(), 1, white, false, nullptr, nullptr);
  }
  const Bytes file = ReadFile(fresh);
  ASSERT_EQ(file.size(), 12u);
  const Bytes half = RgbOfInks(128, 0, 0, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(file[4 + i], half[i]) << i;
  EXPECT_EQ(file[7], 255);
  EXPECT_EQ(Bytes(file.begin() + 8, file.end()), (Bytes{255, 255, 255, 255}));
}

}  // namespace
