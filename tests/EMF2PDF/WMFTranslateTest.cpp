// The WMF-to-EMF translation, checked on the EMF bytes it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "Common/Exception.h"
#include "EMF2PDF/WMF2EMF_Converter.h"
#include "support/MetafileBuilder.h"
#include "MetafileTestUtil.h"

namespace zel {
namespace EMF {
namespace {

using zel::test::WmfBuilder;

struct Emf {
  std::vector<Byte> bytes;
  std::vector<EMFRecord> records;
  explicit Emf(const std::vector<uint8_t>& wmf) {
    bytes = WMF2EMF_Converter(wmf.data(), wmf.size()).TranslateToEMF();
    EMFRecordIterator it(bytes.data(), bytes.size());
    EMFRecord r;
    while (it.Current(r)) {
      records.push_back(r);
      if (!it.Advance()) break;
    }
  }
  // The records of `type`, in order.
  std::vector<EMFRecord> Of(UInt32 type) const {
    std::vector<EMFRecord> out;
    for (const EMFRecord& r : records)
      if (r.type == type) out.push_back(r);
    return out;
  }
  std::vector<Int32> Fields(const EMFRecord& r, UInt32 from, int n) const {
    std::vector<Int32> v;
    for (int i = 0; i < n; ++i) v.push_back(r.bytes.I32(from + 4 * i));
    return v;
  }
};

TEST(WMFTranslate, HeaderAndViewportComeFirstAndEveryRecordIsWalkable) {
  const Emf e(WmfBuilder(false).Rec(0x041B, {4, 3, 2, 1}).Finish());
  ASSERT_GE(e.records.size(), 4u);
  EXPECT_EQ(e.records[0].type, 1u);
  EXPECT_EQ(e.records[0].size, 108u);
  EXPECT_EQ(e.records[1].type, 11u);
  EXPECT_EQ(e.Fields(e.records[1], 8, 2), (std::vector<Int32>{16384, 16384}));
  EXPECT_EQ(e.records.back().type, 14u);
  EXPECT_EQ(e.records.back().size, 20u);
  // nBytes and nRecords describe what was written.
  EXPECT_EQ(e.records[0].bytes.U32(48), e.bytes.size());
  EXPECT_EQ(e.records[0].bytes.U32(52), e.records.size());
}

// Font records grow from a few words into 332 bytes each: the output
// outgrows its first buffer several times and stays whole.
TEST(WMFTranslate, OutputLargerThanItsFirstBufferStaysWhole) {
  WmfBuilder b(false);
  constexpr int kFonts = 300;
  for (int i = 0; i < kFonts; ++i) b.Rec(0x02FB, {static_cast<int16_t>(-12 - i), 0, 0, 0, 400, 0, 0, 0, 0x4241, 0});
  const Emf e(b.Finish());
  ASSERT_EQ(e.Of(82).size(), static_cast<std::size_t>(kFonts));
  EXPECT_EQ(e.Of(82)[kFonts - 1].size, 332u);
  EXPECT_EQ(e.Of(82)[kFonts - 1].bytes.I32(12), -12 - (kFonts - 1));
  EXPECT_EQ(e.records.back().type, 14u);
  EXPECT_EQ(e.records[0].bytes.U32(48), e.bytes.size());
  EXPECT_EQ(e.records[0].bytes.U32(52), e.records.size());
}

TEST(WMFTranslate, MillimetreSizeFromTheUnitsPerInch) {
  struct Case {
    bool placeable;
    uint16_t inch;
    UInt32 mm;
  } cases[] = {{true, 1440, 289}, {false, 0, 289}, {true, 2540, 164}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inch);
    const Emf e(WmfBuilder(c.placeable, 0, 0, 100, 100, c.inch).Finish());
    EXPECT_EQ(e.records[0].bytes.U32(80), c.mm);
    EXPECT_EQ(e.records[0].bytes.U32(84), c.mm);
  }
}

TEST(WMFTranslate, FlipAndBoxes) {
  struct Case {
    const char* name;
    bool flip;
    uint16_t function;
    std::vector<int32_t> params;
    UInt32 type;
    std::vector<Int32> fields;
  } cases[] = {
      {"lineto flipped", true, 0x0213, {20, 10}, 54, {10, -20}},
      {"lineto", false, 0x0213, {20, 10}, 54, {10, 20}},
      {"rectangle", false, 0x041B, {4, 3, 2, 1}, 43, {1, 2, 3, 4}},
      {"rectangle flipped", true, 0x041B, {4, 3, 2, 1}, 43, {1, -2, 3, -4}},
      {"patblt narrows the wider side", false, 0x061D, {0x21, 0xF0, 100, 10, 7, 5}, 43, {5, 107, 10, 7}},
      {"window origin not flipped", true, 0x020B, {-5, 7}, 10, {7, -5}},
      {"select object adds one", false, 0x012D, {3}, 37, {4}},
      {"restore sign-extended", false, 0x0127, {-1}, 34, {-1}},
      {"colour", false, 0x0209, {0x3412, 0x56}, 24, {0x563412}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WmfBuilder w(false);
    if (c.flip) w.Rec(0x020C, {-1000, 1000});
    std::initializer_list<int32_t> none = {};
    (void)none;
    std::vector<uint8_t> body;
    for (int32_t v : c.params) body.push_back(static_cast<uint8_t>(v)), body.push_back(static_cast<uint8_t>(v >> 8));
    w.Raw(c.function, body);
    const Emf e(w.Finish());
    const auto recs = e.Of(c.type);
    ASSERT_EQ(recs.size(), c.type == 10 ? 1u : 1u);
    EXPECT_EQ(e.Fields(recs.back(), 8, static_cast<int>(c.fields.size())), c.fields);
  }
}

TEST(WMFTranslate, ObjectSlotsAreReused) {
  const Emf e(WmfBuilder(false)
                  .Rec(0x02FA, {0, 1, 0, 0, 0})
                  .Rec(0x02FA, {0, 1, 0, 0, 0})
                  .Rec(0x01F0, {0})
                  .Rec(0x02FC, {0, 0, 0, 0})
                  .Rec(0x06FF, {})
                  .Rec(0x02FA, {0, 1, 0, 0, 0})
                  .Finish());
  const auto pens = e.Of(38);
  ASSERT_EQ(pens.size(), 3u);
  EXPECT_EQ(pens[0].bytes.U32(8), 1u);
  EXPECT_EQ(pens[1].bytes.U32(8), 2u);
  EXPECT_EQ(e.Of(40).at(0).bytes.U32(8), 1u);
  EXPECT_EQ(e.Of(39).at(0).bytes.U32(8), 1u);
  // The region took handle 3, so the third pen gets 4.
  EXPECT_EQ(pens[2].bytes.U32(8), 4u);
  EXPECT_EQ(pens[0].size, 28u);
}

TEST(WMFTranslate, PolygonWhosePointsDisagreeWithItsSizeFails) {
  std::vector<uint8_t> body = {3, 0};
  body.resize(2 + 10, 0);
  const auto wmf = WmfBuilder(false).Raw(0x0324, body).Finish();
  try {
    WMF2EMF_Converter(wmf.data(), wmf.size()).TranslateToEMF();
    ADD_FAILURE() << "no throw";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Something is very wrong!");
  }
}

// Stretches to a device bitmap and bitmaps set straight to the device draw
// nothing and count; a stretch too short for its parameters, or either one
// cut short of the bitmap its size names, ends the picture.
TEST(WMFTranslate, DeviceBitmapRecordsArePassedOver) {
  const std::vector<uint8_t> params(20 + 8, 1);  // rop, eight words, some bitmap bytes
  const struct {
    const char* name;
    uint16_t function;
    size_t bytes;
    int64_t words;  // -1: as the bytes say
    bool throws;
  } cases[] = {
      {"stretch", 0x0B23, params.size(), -1, false},
      {"stretch without its parameters", 0x0B23, 10, -1, true},
      {"stretch cut short", 0x0B23, params.size(), 100, true},
      {"set to device", 0x0D33, 18, -1, false},
      {"set to device cut short", 0x0D33, 18, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> body(params.begin(), params.begin() + static_cast<long>(c.bytes));
    // The cut records come last: nothing follows them in the input.
    const auto wmf = WmfBuilder(false).Rec(0x041B, {4, 3, 2, 1}).Raw(c.function, body, c.words).Finish(c.words < 0);
    try {
      const Emf e(wmf);
      EXPECT_FALSE(c.throws);
      EXPECT_EQ(e.Of(43).size(), 1u);
      // Header, viewport, rectangle, the passed-over record and the end.
      EXPECT_EQ(e.records[0].bytes.U32(52), 5u);
    } catch (const Common::Exception& e) {
      EXPECT_TRUE(c.throws);
      EXPECT_STREQ(e.GetMessage(), "Wrong!");
    }
  }
}

TEST(WMFTranslate, TextAndBitmapRecords) {
  // TEXTOUT of five characters: 40 + 5 bytes, padded to whole words.
  std::vector<uint8_t> text = {5, 0, 'H', 'e', 'l', 'l', 'o', 0, 30, 0, 20, 0};
  const Emf e(WmfBuilder(false).Raw(0x0521, text).Finish());
  const auto t = e.Of(108);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].size, 48u);  // 40 + 5, padded
  EXPECT_EQ(e.Fields(t[0], 8, 5), (std::vector<Int32>{20, 30, 5, 0x300, 1}));
  EXPECT_EQ(t[0].bytes.U8(36), 'H');
  EXPECT_EQ(t[0].bytes.U8(40), 'o');
  // DIBBITBLT PATCOPY without a bitmap: a 100-byte BITBLT.
  const Emf b(WmfBuilder(false).Rec(0x0940, {0x21, 0xF0, 0, 0, 20, 10, 5, 6}).Finish());
  const auto blt = b.Of(76);
  ASSERT_EQ(blt.size(), 1u);
  EXPECT_EQ(blt[0].size, 100u);
  EXPECT_EQ(b.Fields(blt[0], 24, 5), (std::vector<Int32>{6, 5, 10, 20, 0xF00021}));
}

// META_BITBLT with a device bitmap: its rows (top first, 16-bit padded)
// become a bottom-up DIB of 32-bit rows in an EMR_STRETCHDIBITS drawn at
// the blit's width and height.
TEST(WMFTranslate, BitBltDeviceBitmapBecomesADib) {
  // rop SRCCOPY, YSrc 0, XSrc 0, Height 2, Width 3, YDest 7, XDest 9; then
  // a 3 x 2 one-bit bitmap of 2 bytes per row.
  std::vector<uint8_t> params = {0x20, 0x00, 0xCC, 0x00, 0, 0, 0, 0, 2, 0, 3, 0, 7, 0, 9, 0};
  const std::vector<uint8_t> bitmap = {0, 0, 3, 0, 2, 0, 2, 0, 1, 1, 0xA0, 0x11, 0x40, 0x22};
  params.insert(params.end(), bitmap.begin(), bitmap.end());
  const Emf e(WmfBuilder(false).Raw(0x0922, params).Finish());
  const auto d = e.Of(81);
  ASSERT_EQ(d.size(), 1u);
  const RecordReader& r = d[0].bytes;
  // xDest, yDest, xSrc, ySrc, cxSrc, cySrc.
  EXPECT_EQ(e.Fields(d[0], 24, 6), (std::vector<Int32>{9, 7, 0, 0, 3, 2}));
  // offBmi, cbBmi (header and two colours), offBits, cbBits (2 rows of 4).
  EXPECT_EQ(e.Fields(d[0], 48, 4), (std::vector<Int32>{80, 48, 128, 8}));
  EXPECT_EQ(e.Fields(d[0], 64, 4), (std::vector<Int32>{0, 0xCC0020, 3, 2}));
  // Width 3, height 2 (bottom-up), 1 bit; black and white.
  EXPECT_EQ(r.I32(84), 3);
  EXPECT_EQ(r.I32(88), 2);
  EXPECT_EQ(r.U16(94), 1);
  EXPECT_EQ(r.U32(120), 0u);
  EXPECT_EQ(r.U32(124), 0xFFFFFFu);
  // The last source row comes first; only the row's used byte is kept.
  EXPECT_EQ(r.U32(128), 0x40u);
  EXPECT_EQ(r.U32(132), 0xA0u);
  // The picture converts: one image at the blit's size.
  test::Player p;
  p.settings.source_was_wmf = true;
  p.Play(e.bytes);
  EXPECT_TRUE(p.result);
  EXPECT_EQ(test::Count(p.content, "Do"), 1u) << p.content;

  // Bitmaps the translation cannot read are dropped: two planes, 8 bits
  // (no colour table), rows shorter than their pixels, bits past the record.
  struct Case {
    const char* name;
    std::vector<uint8_t> bitmap;
  } cases[] = {
      {"two planes", {0, 0, 3, 0, 2, 0, 2, 0, 2, 1, 0, 0, 0, 0}},
      {"eight bits", {0, 0, 1, 0, 1, 0, 2, 0, 1, 8, 0, 0}},
      {"short rows", {0, 0, 32, 0, 1, 0, 2, 0, 1, 1, 0, 0}},
      {"bits past the record", {0, 0, 3, 0, 200, 0, 2, 0, 1, 1, 0, 0}},
      {"negative width", {0, 0, 0xFD, 0xFF, 2, 0, 2, 0, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> q = {0x20, 0x00, 0xCC, 0x00, 0, 0, 0, 0, 2, 0, 3, 0, 7, 0, 9, 0};
    q.insert(q.end(), c.bitmap.begin(), c.bitmap.end());
    const Emf bad(WmfBuilder(false).Raw(0x0922, q).Finish());
    EXPECT_TRUE(bad.Of(81).empty());
    EXPECT_FALSE(bad.records.empty());
  }
}

TEST(WMFTranslate, BoundsAndFrameFromTheDrawing) {
  const Emf e(WmfBuilder(false)
                  .Rec(0x020B, {0, 0})
                  .Rec(0x020C, {400, 200})
                  .Rec(0x041B, {220, 110, 20, 10})
                  .Finish());
  EXPECT_EQ(e.Fields(e.records[0], 8, 4), (std::vector<Int32>{10, 20, 110, 220}));
  const Int32 right = static_cast<Int32>(std::nearbyint(200 * 25.4 / 1440 * 100));
  const Int32 bottom = static_cast<Int32>(std::nearbyint(400 * 25.4 / 1440 * 100));
  EXPECT_EQ(e.Fields(e.records[0], 24, 4), (std::vector<Int32>{0, 0, right, bottom}));
}

TEST(WMFTranslate, RecordSizesPastTheEndAreCut) {
  // A rectangle claiming 1000 words, and a record of size below 3.
  const auto a = WmfBuilder(false).Raw(0x041B, {4, 0, 3, 0, 2, 0, 1, 0}, 1000).Finish(false);
  const Emf e(a);
  ASSERT_EQ(e.Of(43).size(), 1u);
  const auto b = WmfBuilder(false).Raw(0x041B, {4, 0, 3, 0, 2, 0, 1, 0}, 2).Rec(0x041B, {4, 3, 2, 1}).Finish();
  const Emf f(b);
  EXPECT_EQ(f.Of(43).size(), 0u);
  // A short parameter block drops the record and keeps the others.
  const Emf g(WmfBuilder(false).Rec(0x041B, {4}).Rec(0x0213, {1, 2}).Finish());
  EXPECT_EQ(g.Of(43).size(), 0u);
  EXPECT_EQ(g.Of(54).size(), 1u);
}

TEST(WMFTranslate, TranslatedPictureConvertsThroughTheEntry) {
  const auto wmf = WmfBuilder(true, 0, 0, 1000, 1000, 1440)
                       .Rec(0x020B, {0, 0})
                       .Rec(0x020C, {1000, 1000})
                       .Rec(0x02FC, {0, 0xFF, 0, 0})
                       .Rec(0x012D, {0})
                       .Rec(0x041B, {1000, 1000, 0, 0})
                       .Finish();
  std::vector<Byte> emf = WMF2EMF_Converter(wmf.data(), wmf.size()).TranslateToEMF();
  test::Player p;
  p.settings.source_was_wmf = true;
  p.Play(emf);
  EXPECT_TRUE(p.result);
  EXPECT_NE(p.content.find("1 0 0 rg"), std::string::npos) << p.content;
  // The rectangle fills the unit square.
  EXPECT_NE(p.content.find("0 1 m"), std::string::npos) << p.content;
  EXPECT_NE(p.content.find("1 0 l"), std::string::npos) << p.content;
}

}  // namespace
}  // namespace EMF
}  // namespace zel
