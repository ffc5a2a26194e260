// Small raster and output routines: the gray span blend, row
// interpolation, BGRA packing, raster rows, the one-bit expansion table,
// pixel views, quadrilateral stretch, widget entries, indirect objects and
// the first dot.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../ColorTestSupport.h"
#include "Common/JsonSerializer.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Render/Scanline/OneBitTable.h"
#include "PDF/Render/Scanline/PixelView.h"
#include "PDF/Render/Scanline/RasterRoutines.h"
#include "PDF/Render/SmallRoutines.h"
#include "SDF/IndirectObjectWriter.h"

namespace zel {
namespace {

using Bytes = std::vector<Byte>;

TEST(Gray8SpanTest, BlendsCutsAndSkips) {
  Bytes row(10, 100);
  AGG::Gray8Target t{row.data(), 10, 2, 7};
  const Bytes pairs = {200, 255, 200, 0, 200, 128, 0, 255};
  // Entirely left or right of the clip columns: nothing changes.
  AGG::Gray8BlendColorHSpan(t, -6, 0, 4, pairs.data(), nullptr, 255);
  AGG::Gray8BlendColorHSpan(t, 8, 0, 2, pairs.data(), nullptr, 255);
  EXPECT_EQ(row, Bytes(10, 100));
  AGG::Gray8BlendColorHSpan(t, 1, 0, 4, pairs.data(), nullptr, 255);  // the first pair falls left
  EXPECT_EQ(row[1], 100);
  EXPECT_EQ(row[2], 100);                          // alpha 0 leaves the byte
  EXPECT_EQ(row[3], (100 * 256 + 128 * 100) >> 8); // alpha 128
  EXPECT_EQ(row[4], 0);                            // alpha 255 stores the value
  // With covers, each alpha is scaled by (cover + 1) / 256.
  Bytes r2(4, 0);
  AGG::Gray8Target t2{r2.data(), 4, 0, 3};
  const Bytes covers = {255, 127, 0, 63};
  const Bytes white = {255, 255, 255, 255, 255, 255, 255, 255};
  AGG::Gray8BlendColorHSpan(t2, 0, 0, 4, white.data(), covers.data(), 0);
  EXPECT_EQ(r2, (Bytes{255, 126, 0, 62}));  // (127 x 255) >> 8, (63 x 255) >> 8
  // Without covers, a global cover other than 255 scales the alpha alike.
  Bytes r3(1, 0);
  AGG::Gray8Target t3{r3.data(), 1, 0, 0};
  AGG::Gray8BlendColorHSpan(t3, 0, 0, 1, white.data(), nullptr, 127);
  EXPECT_EQ(r3[0], 126);
}

TEST(LerpRowsTest, EndsCopyAndVectorsMatch) {
  std::mt19937 rng(5);
  for (const UInt32 bytes : {1u, 4u, 5u}) {
    for (const UInt32 n : {1u, 3u, 4u, 15u, 16u, 17u, 40u}) {
      alignas(16) Byte first[256], second[256], out[256];
      for (UInt32 i = 0; i < 256; ++i) {
        first[i] = static_cast<Byte>(rng());
        second[i] = static_cast<Byte>(rng());
      }
      const auto run = [&](UInt32 a) {
        if (bytes == 1) SIMD::LerpRows1(a, first, second, out, n);
        if (bytes == 4) SIMD::LerpRows4(a, first, second, out, n);
        if (bytes == 5) SIMD::LerpRows5(a, first, second, out, n);
      };
      run(256);
      EXPECT_EQ(Bytes(out, out + n * bytes), Bytes(first, first + n * bytes));
      run(0);
      EXPECT_EQ(Bytes(out, out + n * bytes), Bytes(second, second + n * bytes));
      for (const UInt32 a : {1u, 77u, 128u, 255u}) {
        run(a);
        for (UInt32 i = 0; i < n * bytes; ++i)
          ASSERT_EQ(out[i], (a * first[i] + (256 - a) * second[i]) >> 8) << bytes << " " << n << " " << i;
      }
      // The output may be the second row.
      std::vector<Byte> expect(n * bytes);
      for (UInt32 i = 0; i < n * bytes; ++i) expect[i] = static_cast<Byte>((100 * first[i] + 156 * second[i]) >> 8);
      if (bytes == 4) {
        SIMD::LerpRows4(100, first, second, second, n);
        EXPECT_EQ(Bytes(second, second + n * 4), expect);
      }
    }
  }
}

TEST(BgraRowsTest, Kinds) {
  const Bytes row = {10, 20, 30, 40, 255, 255, 255, 255, 0, 0, 0, 0};
  const struct {
    Int32 kind;
    UInt32 stride;
    Bytes want;
  } cases[] = {
      {0, 12, {30, 20, 10, 40, 255, 255, 255, 255, 0, 0, 0, 0}},
      {2, 12, {30, 20, 10, 255, 255, 255, 0, 0, 0}},
      {3, 12, {10, 20, 30, 255, 255, 255, 0, 0, 0}},
      {4, 4, {22, 255, 0}},  // gray of (b 10, g 20, r 30): 9 + 12 + 1
      {5, 8, {22, 40, 255, 255, 0, 0}},
      {1, 12, row},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Bytes b = row;
    PDF::BgraBitmap bm{3, 1, 12, b.data(), 12, nullptr};
    PDF::ConvertBgraRows(bm, c.kind);
    EXPECT_EQ(bm.stride, c.stride);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + c.want.size()), c.want);
  }
  // An abort byte that is set leaves the bitmap alone.
  Bytes b = row;
  const Byte abort = 1;
  PDF::BgraBitmap bm{3, 1, 12, b.data(), 12, &abort};
  PDF::ConvertBgraRows(bm, 0);
  EXPECT_EQ(b, row);
}

// Rows long enough for the vector packer, with padding: every packed row
// matches the per-pixel rule and its padding is zero.
TEST(BgraRowsTest, WideRowsPackLikePixelsAndZeroPadding) {
  const UInt32 w = 21, h = 3;
  std::mt19937 rng(7);
  Bytes src(w * 4 * h);
  for (Byte& v : src) v = static_cast<Byte>(rng());
  const auto gray = [](const Byte* p) {
    const auto part = [](UInt32 x) { return (x + (x >> 8)) >> 8; };
    return static_cast<Byte>(part(76u * p[2] + 128) + part(150u * p[1] + 128) + part(29u * p[0] + 128));
  };
  for (Int32 kind : {2, 3, 4, 5}) {
    SCOPED_TRACE(kind);
    const UInt32 bpp = kind == 4 ? 1 : kind == 5 ? 2 : 3;
    const UInt32 stride = (w * bpp + 3) & ~3u;
    Bytes want(stride * h, 0);
    for (UInt32 y = 0; y < h; ++y)
      for (UInt32 x = 0; x < w; ++x) {
        const Byte* p = &src[(y * w + x) * 4];
        Byte* d = &want[y * stride + x * bpp];
        if (kind == 2) d[0] = p[2], d[1] = p[1], d[2] = p[0];
        if (kind == 3) d[0] = p[0], d[1] = p[1], d[2] = p[2];
        if (kind >= 4) d[0] = gray(p);
        if (kind == 5) d[1] = p[3];
      }
    Bytes b = src;
    PDF::BgraBitmap bm{w, h, w * 4, b.data(), b.size(), nullptr};
    PDF::ConvertBgraRows(bm, kind);
    EXPECT_EQ(bm.stride, stride);
    EXPECT_EQ(bm.byte_length, UInt64{stride} * h);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + want.size()), want);
  }
}

TEST(RasterRowsTest, ShortReadsFillWithFF) {
  Filters::MemoryFilter empty(64, false);
  empty.SwitchToInput();
  Filters::FilterReader reader(empty);
  Bytes buf(12, 0);
  PDF::ReadRasterRows(reader, 3, 4, 3, buf.data());
  EXPECT_EQ(buf, Bytes(12, 0xFF));

  Filters::MemoryFilter some(64, false);
  {
    Filters::FilterWriter w(some);
    w.WriteBytes("abcde");
    w.Flush();
  }
  some.SwitchToInput();
  Filters::FilterReader r2(some);
  Bytes buf2(8, 0);
  PDF::ReadRasterRows(r2, 3, 4, 2, buf2.data());
  EXPECT_EQ(std::string(buf2.begin(), buf2.begin() + 3), "abc");
  EXPECT_EQ(buf2[3], 0);  // the padding of a whole row is left
  EXPECT_EQ(std::string(buf2.begin() + 4, buf2.begin() + 6), "de");
  EXPECT_EQ(buf2[6], 0xFF);
  EXPECT_EQ(buf2[7], 0xFF);

  Filters::MemoryFilter out(64, false);
  {
    Filters::FilterWriter w(out);
    PDF::WriteZeroWord(w);
    w.Flush();
  }
  EXPECT_EQ(out.Count(), 4u);
}

class OneBitTableTest : public PDF::test::ColorManagementOff {};

TEST_F(OneBitTableTest, Entries) {
  const auto entry = [](const PDF::OneBitTable& t, int i) { return Bytes(t.get() + 16 * i, t.get() + 16 * i + 16); };
  const PDF::OneBitTable plain = PDF::MakeOneBitTable({}, false, PDF::ColorSpace());
  EXPECT_EQ(entry(plain, 0x80), (Bytes{255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(plain.get()) % 64, 0u);
  const PDF::OneBitTable mask = PDF::MakeOneBitTable({1, 0}, true, PDF::ColorSpace());
  EXPECT_EQ(entry(mask, 0xFF), Bytes(16, 255));
  PDF::test::OneSpace indexed("[/Indexed /DeviceGray 1 <2080>]");
  const PDF::OneBitTable idx = PDF::MakeOneBitTable({0, 1}, false, indexed.cs);
  EXPECT_EQ(entry(idx, 0x00)[0], 0x20);
  EXPECT_EQ(entry(idx, 0x01)[7], 0x80);
  // Decode values beyond the table take its last entry.
  const PDF::OneBitTable far = PDF::MakeOneBitTable({-3, 9}, false, indexed.cs);
  EXPECT_EQ(entry(far, 0x80)[0], 0x80);
  EXPECT_EQ(entry(far, 0x80)[1], 0x20);
  const PDF::OneBitTable gray = PDF::MakeOneBitTable({0, 1}, false, PDF::ColorSpace::CreateDeviceGray());
  EXPECT_EQ(entry(gray, 0x40)[1], 255);
}

TEST(PixelViewTest, SubViewsAndCopies) {
  Bytes pixels(4 * 5 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<Byte>(i);
  const AGG::PixelView view{pixels.data(), 5, 4, 20};
  const AGG::PixelView left = AGG::SubView(view, -10, 0, 5, 4);
  EXPECT_EQ(left.data, nullptr);
  EXPECT_EQ(left.width, 0);
  const AGG::PixelView part = AGG::SubView(view, 3, 2, 10, 10);
  EXPECT_EQ(part.data, pixels.data() + 2 * 20 + 3 * 4);
  EXPECT_EQ(part.width, 2);
  EXPECT_EQ(part.height, 2);
  EXPECT_EQ(part.stride, 20);
  // A packed view of several rows: rows are its width apart.
  const AGG::PixelView packed{pixels.data(), 5, 4, 0};
  const AGG::PixelView sub = AGG::SubView(packed, 1, 1, 2, 2);
  EXPECT_EQ(sub.data, pixels.data() + 20 + 4);
  EXPECT_EQ(sub.stride, 20);

  // A source at (-2, -3) copies from its column 2, row 3.
  Bytes dst(3 * 3 * 4, 0);
  const AGG::PixelView d{dst.data(), 3, 3, 0};
  AGG::CopyPixels(d, view, -2, -3);
  EXPECT_EQ(dst[0], pixels[3 * 20 + 2 * 4]);
  EXPECT_EQ(dst[4], pixels[3 * 20 + 3 * 4]);
  EXPECT_EQ(dst[12], 0);  // the source has no row 4
  // A larger source is cut at the destination's edges.
  Bytes small(2 * 2 * 4, 0);
  AGG::CopyPixels(AGG::PixelView{small.data(), 2, 2, 8}, view, 0, 0);
  EXPECT_EQ(small[7], pixels[7]);
  EXPECT_EQ(small[8], pixels[20]);
}

TEST(QuadStretchTest, GrowsAndShrinksAlongTheFirstEdge) {
  double q[8] = {0, 0, 8, 0, 8, 5, 0, 5};
  PDF::StretchQuad(q, 2);
  EXPECT_EQ(q[0], -2);
  EXPECT_EQ(q[2], 10);
  EXPECT_EQ(q[4], 10);
  EXPECT_EQ(q[6], -2);
  EXPECT_EQ(q[7], 5);  // the other extent stays
  double s[8] = {0, 0, 8, 0, 8, 5, 0, 5};
  PDF::StretchQuad(s, -10);  // at most to the middle
  EXPECT_EQ(s[0], 4);
  EXPECT_EQ(s[2], 4);
  // P1 on P0: along the perpendicular of P0 to P3.
  double p[8] = {0, 0, 0, 0, 0, 4, 0, 4};
  PDF::StretchQuad(p, 1);
  EXPECT_EQ(p[0], -1);
  EXPECT_EQ(p[2], 1);
  double none[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  PDF::StretchQuad(none, 3);
  EXPECT_EQ(none[0], 1);
}

TEST(WidgetEntryTest, CheckBoxesAndRadioButtonsOnly) {
  PDF::test::ColorDoc doc;
  // States of N, then R, then D; a state whose value is no stream is not one
  // (only Off is listed regardless).
  doc.Object(10, "<< /FT /Btn /T (box) /Parent 11 0 R /AP << /N << /Off 20 0 R /Yes 20 0 R /No 21 0 R >> "
                 "/R << /Yes 20 0 R >> /D << /Off 20 0 R >> >> >>");
  doc.Object(11, "<< /T (form) >>");
  doc.Object(12, "<< /FT /Tx /T (text) /AP << /N 20 0 R >> >>");
  doc.Object(13, "<< /FT /Btn /Ff 65536 /T (push) >>");
  // A radio widget without a name of its own: the field is its parent.
  doc.Object(14, "<< /Parent 15 0 R /AP << /D << /A 20 0 R >> >> >>");
  doc.Object(15, "<< /FT /Btn /Ff 32768 /T (r) >>");
  doc.Object(20, "<< /Length 0 >>\nstream\n\nendstream");
  doc.Object(21, "<< >>");
  doc.Open();
  Common::JsonSerializer json(false, false, true);
  json.StartArray("widgets");
  for (int num : {10, 12, 13, 14}) PDF::WriteWidgetEntry(json, doc.Get(num));
  json.EndArray();
  EXPECT_EQ(json.GetResult().ToStdString(),
            R"({"widgets":[{"fieldName":"form.box","appearances":{"Off":{},"Yes":{},"Yes":{},"Off":{}}},)"
            R"({"fieldName":"r","appearances":{"A":{}}}]})");
}

TEST(IndirectObjectTest, WritesNumberValueAndEnd) {
  PDF::test::ColorDoc doc;
  doc.Object(10, "<< /A 1 >>");
  doc.Open();
  Filters::MemoryFilter out(64, false);
  {
    Filters::FilterWriter w(out);
    SDF::Obj* obj = doc.Get(10);
    obj->Resolve();
    SDF::WriteIndirectObject(w, obj);
    w.Flush();
  }
  const std::string text(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
  EXPECT_EQ(text.substr(0, 9), "10 0 obj\r");
  EXPECT_NE(text.find("/A 1"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "\rendobj\r");
}

TEST(FirstDotTest, Positions) {
  EXPECT_EQ(PDF::FirstDot(UString::FromUtf8StdString("a.b.c")), 1);
  EXPECT_EQ(PDF::FirstDot(UString::FromUtf8StdString(".x")), 0);
  EXPECT_EQ(PDF::FirstDot(UString::FromUtf8StdString("abc")), -1);
  EXPECT_EQ(PDF::FirstDot(UString()), -1);
}

TEST(LerpPackedColorTest, Table) {
  const struct {
    Byte a[4];
    UInt32 b;
    double t;
    UInt32 expected;
  } cases[] = {
      // Black towards white at a half: 127.5 rounds to the even 128.
      {{0, 0, 0, 255}, 0xFFFFFFFFu, 0.5, 0xFF808080u},
      {{0, 0, 0, 255}, 0xFFFFFFFFu, 0, 0xFF000000u},
      {{0, 0, 0, 255}, 0xFFFFFFFFu, 1, 0xFFFFFFFFu},
      // 0.5 between 0 and 1 rounds to the even 0; 2.5 to 2.
      {{0, 4, 0, 0}, 0x00000101u, 0.5, 0x00000200u},
      // A weight outside 0..1 gives negatives as 0 and keeps bytes at 255.
      {{255, 0, 0, 0}, 0x000000FFu, 2, 0x000000FFu},
      {{0, 200, 0, 0}, 0x00000000u, -1, 0x0000FF00u},
      {{200, 0, 0, 0}, 0x00000000u, 2, 0x00000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(PDF::LerpPackedColor(c.a, c.b, c.t), c.expected) << std::hex << c.expected;
}

TEST(BoxScaleRatioTest, CornersUnderTheMatrices) {
  const Common::Rect unit(0, 0, 1, 1), wide(0, 0, 4, 2);
  Common::Matrix2D id;
  auto r = PDF::BoxScaleRatio(id, unit, id, wide);
  EXPECT_DOUBLE_EQ(r.first, 4);
  EXPECT_DOUBLE_EQ(r.second, 2);
  // A quarter turn swaps the second box's width and height; all four
  // corners count, not two.
  const Common::Matrix2D turn(0, 1, -1, 0, 0, 0);
  r = PDF::BoxScaleRatio(id, unit, turn, wide);
  EXPECT_DOUBLE_EQ(r.first, 2);
  EXPECT_DOUBLE_EQ(r.second, 4);
  const Common::Matrix2D rot45(0.5, 0.5, -0.5, 0.5, 0, 0);
  r = PDF::BoxScaleRatio(id, unit, rot45, unit);
  EXPECT_DOUBLE_EQ(r.first, 1);
  EXPECT_DOUBLE_EQ(r.second, 1);
}

}  // namespace
}  // namespace zel
