// The encoders of image creation: Group 4 against the library's own fax
// decoder, the JBIG2 symbol-mode encoder against the JBIG2 decode filter
// (jbig2dec), JPEG 2000 files against the JPX decode filter, and the
// channel-selected bitmap filter, and the whole-buffer deflate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "CodecTestUtil.h"
#include "Filters/CCITTFaxDecode.h"
#include "Filters/CCITTFaxEncode.h"
#include "Filters/ChannelSelectedBitmapFilter.h"
#include "Filters/DeflateWhole.h"
#include "Filters/FlateDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/JBIG2Decode.h"
#include "Filters/JBIG2Encode.h"
#include "Filters/JBIG2SymbolEncode.h"
#include "Filters/JPXDecode.h"
#include "Filters/JPXEncode.h"
#include "Filters/MemoryFilter.h"
#include "Filters/TIFFCompress.h"
#include "support/Thrown.h"

namespace zel {
namespace Filters {
namespace {

using Bytes = std::vector<Byte>;

Bytes Group4(const Bytes& rows, Int32 columns, UInt64 buffer = 65536) {
  auto sink = std::make_unique<MemoryFilter>(64, false);
  MemoryFilter* mem = sink.get();
  CCITTFaxEncode enc(std::move(sink), columns, buffer);
  codec_test::WriteInPieces(enc, std::string(rows.begin(), rows.end()), 7);
  enc.Flush();
  mem->SwitchToInput();
  const std::string s = codec_test::ReadToEnd(*mem);
  return Bytes(s.begin(), s.end());
}

Bytes FaxDecode(const Bytes& code, Int32 columns, Int32 rows) {
  CCITTFaxDecode dec(codec_test::Source(std::string(code.begin(), code.end())), -1, false, false, columns, rows, false,
                     true);
  const std::string s = codec_test::ReadToEnd(dec);
  return Bytes(s.begin(), s.end());
}

std::string Bits(const Bytes& b, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (b[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return s;
}

TEST(CCITTFaxEncodeTest, WhiteRowIsOneVerticalCode) {
  EXPECT_EQ(Group4({0x00}, 8), (Bytes{0x80}));
  // Two identical rows with changes: the second is all vertical-0 codes.
  const Bytes two = Group4({0x3C, 0x3C}, 8);
  EXPECT_EQ(FaxDecode(two, 8, 2), (Bytes{0x3C, 0x3C}));
}

TEST(CCITTFaxEncodeTest, LongRunUsesTheSharedMakeUpCode) {
  // 3000 white pixels then 8 black: horizontal mode, white 2560 + 384 + 56.
  const Int32 columns = 3008;
  Bytes row(columns / 8, 0);
  row.back() = 0xFF;
  const Bytes code = Group4(row, columns);
  // 001 (horizontal), 000000011111 (2560), 00110111 (384), 01011001 (56).
  EXPECT_EQ(Bits(code, 3 + 12 + 8 + 8), "001" "000000011111" "00110111" "01011001");
  EXPECT_EQ(FaxDecode(code, columns, 1), row);
}

TEST(CCITTFaxEncodeTest, RoundTripsThroughTheDecoder) {
  struct Case {
    Int32 columns, rows;
    unsigned seed;
  } cases[] = {{1, 5, 1}, {7, 9, 2}, {64, 40, 3}, {333, 17, 4}, {2000, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::size_t row = (c.columns + 7) / 8;
    Bytes data(row * c.rows);
    // Runs of varying length, some rows repeating, padding bits zero.
    unsigned v = c.seed;
    int colour = 0;
    for (Int32 y = 0; y < c.rows; ++y) {
      if (y % 3 == 2) {
        std::memcpy(&data[y * row], &data[(y - 1) * row], row);
        continue;
      }
      for (Int32 x = 0; x < c.columns; ++x) {
        v = v * 1103515245 + 12345;
        if ((v >> 16) % 13 == 0) colour ^= 1;
        if (colour) data[y * row + x / 8] |= static_cast<Byte>(0x80 >> (x % 8));
      }
    }
    EXPECT_EQ(FaxDecode(Group4(data, c.columns, 16), c.columns, c.rows), data);
  }
}

// Rows of alternating pixels next to white rows: every coding step of such
// a row finds its reference change far to the right. Each row is scanned
// once, so the width costs linear time (a rescan per step took minutes).
TEST(CCITTFaxEncodeTest, WideRowsOfManyChangesCodeInLinearTime) {
  const Int32 columns = 400000;
  const std::size_t row = columns / 8;
  Bytes data(row * 4, 0);
  std::memset(&data[0], 0x55, row);        // changes everywhere over white
  std::memset(&data[2 * row], 0xAA, row);  // white row above, then below
  const auto start = std::chrono::steady_clock::now();
  const Bytes code = Group4(data, columns);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(FaxDecode(code, columns, 4), data);
}

TEST(CCITTFaxEncodeTest, IncompleteRowIsDroppedAndRowsNeedASink) {
  EXPECT_EQ(FaxDecode(Group4({0xF0, 0x00, 0xF0}, 16), 16, 1), (Bytes{0xF0, 0x00}));
  CCITTFaxEncode orphan(nullptr, 8, 64);
  orphan.Begin()[0] = 0;
  orphan.Consume(1);
  EXPECT_EQ(testing_support::ThrownMessage([&] { orphan.Process(); }),
            "CCITTFaxEncode: no output filter is attached");
  EXPECT_STREQ(orphan.GetDecodeName(), "CCITTFaxDecode");
}

// The segment types of an embedded stream, walking the headers (one-byte
// page associations, referred numbers of one byte).
std::vector<int> SegmentTypes(const Bytes& s) {
  std::vector<int> types;
  for (std::size_t at = 0; at + 11 <= s.size();) {
    const int refs = s[at + 5] >> 5;
    const std::size_t len_at = at + 6 + refs + 1;
    const UInt32 len = UInt32(s[len_at]) << 24 | UInt32(s[len_at + 1]) << 16 | UInt32(s[len_at + 2]) << 8 | s[len_at + 3];
    types.push_back(s[at + 4] & 0x3F);
    at = len_at + 4 + len;
  }
  return types;
}

TEST(JBIG2EncodeTest, EndsWithTheArithmeticCodersMarker) {
  MQEncoder mq;
  for (int i = 0; i < 100; ++i) mq.Encode(static_cast<UInt32>(i % 5), i % 3 == 0);
  const Bytes& code = mq.Finish();
  ASSERT_GE(code.size(), 2u);
  EXPECT_EQ(code[code.size() - 2], 0xFF);
  EXPECT_EQ(code.back(), 0xAC);
}

// A bilevel page drawn from text rows: '#' black, anything else white.
struct Bitmap {
  UInt32 w = 0, h = 0;
  Bytes rows;  // (w + 7) / 8 bytes a row, 1 black
  UInt64 Row() const { return (w + 7) / 8; }
};

Bitmap Draw(const std::vector<std::string>& text) {
  Bitmap b;
  b.h = static_cast<UInt32>(text.size());
  for (const std::string& t : text) b.w = std::max<UInt32>(b.w, static_cast<UInt32>(t.size()));
  b.rows.assign(b.Row() * b.h, 0);
  for (UInt32 y = 0; y < b.h; ++y)
    for (UInt32 x = 0; x < text[y].size(); ++x)
      if (text[y][x] == '#') b.rows[y * b.Row() + x / 8] |= static_cast<Byte>(0x80 >> (x % 8));
  return b;
}

// The pixels a decoded page holds (PDF samples, 0 black), as 1 for black
// with the padding bits cleared.
Bytes BlackPixels(const Bytes& samples, const Bitmap& like) {
  Bytes out(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const UInt32 used = like.w % 8;
    const Byte keep = (i % like.Row() == like.Row() - 1 && used) ? Byte(0xFF << (8 - used)) : Byte(0xFF);
    out[i] = Byte(~samples[i]) & keep;
  }
  return out;
}

// The exported symbol count in a dictionary segment's data header.
UInt32 ExportedSymbols(const Bytes& globals) {
  // Header of 11 bytes, flags 2, adaptive pixels 8.
  const std::size_t at = 11 + 2 + 8;
  return UInt32(globals[at]) << 24 | UInt32(globals[at + 1]) << 16 | UInt32(globals[at + 2]) << 8 | globals[at + 3];
}

TEST(JBIG2SymbolEncodeTest, PagesSharingADictionaryDecodeBack) {
  const std::vector<std::string> glyphs_page = {
      "                                     ",
      " ##   ##  ##   ##  # #      ###   ## ",
      " ##   ##  ##   ##   #       # #   ## ",
      "                   # #      ###      ",
      "                                     ",
      "  ###   ###    #   #   #   ####      ",
      "  # #   # #    ##  ## ##   #  #   ## ",
      "  ###   ###    #    ###    ####   ## ",
  };
  // A dense pattern: many components, touching and overlapping boxes.
  std::vector<std::string> dense(50, std::string(100, ' '));
  for (UInt32 y = 0; y < 50; ++y)
    for (UInt32 x = 0; x < 100; ++x)
      if ((x * x + 3 * y) % 7 < 3) dense[y][x] = '#';
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> pages;
    float threshold;
    UInt32 symbols;
  } cases[] = {
      // Six 2x2 squares, the 3x3 cross of diagonal pixels (one component),
      // the 3x3 ring twice, the 4x3 ring, a shape whose arms meet below.
      {"repeats", {glyphs_page}, 1.0f, 6},
      {"two pages share glyphs", {glyphs_page, {" ##", " ##", "", "###", "# #", "###"}}, 1.0f, 6},
      {"blank page", {{"      ", "      "}}, 1.0f, 0},
      {"one pixel", {{"#"}}, 1.0f, 1},
      {"blank and drawn pages", {{"   "}, {"#  ", " # "}}, 0.85f, 1},
      {"dense", {dense}, 0.9f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JBIG2SymbolEncoder encoder(c.threshold);
    std::vector<Bitmap> pages;
    for (const auto& text : c.pages) {
      pages.push_back(Draw(text));
      encoder.AddPage(pages.back().rows.data(), pages.back().w, pages.back().h, pages.back().Row());
    }
    const Bytes globals = encoder.PagesComplete();
    EXPECT_EQ(SegmentTypes(globals), std::vector<int>{0});
    if (c.symbols) EXPECT_EQ(ExportedSymbols(globals), c.symbols);
    EXPECT_EQ(ExportedSymbols(globals), encoder.SymbolCount());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(i);
      const Bytes page = encoder.ProducePage(i);
      // Page information and the text region, none for a blank page; no
      // end of page.
      const bool blank = pages[i].rows == Bytes(pages[i].rows.size(), 0);
      EXPECT_EQ(SegmentTypes(page), blank ? std::vector<int>{48} : (std::vector<int>{48, 6}));
      JBIG2Decode dec(codec_test::Source(std::string(page.begin(), page.end())),
                      codec_test::Source(std::string(globals.begin(), globals.end())), Int32(pages[i].w),
                      Int32(pages[i].h));
      const std::string s = codec_test::ReadToEnd(dec);
      ASSERT_EQ(s.size(), pages[i].rows.size());
      EXPECT_EQ(BlackPixels(Bytes(s.begin(), s.end()), pages[i]), pages[i].rows);
    }
  }
}

// Near repeats share a symbol above the threshold only: a full square and
// one missing an inside pixel score 0.99; a ring and the full square 0.36.
TEST(JBIG2SymbolEncodeTest, MatchingFollowsTheThreshold) {
  std::vector<std::string> square(10, "##########"), holed = square;
  holed[4][4] = ' ';
  std::vector<std::string> ring(10, "#        #");
  ring[0] = ring[9] = "##########";
  const auto beside = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a.size(); ++i) out.push_back(a[i] + "  " + b[i]);
    return out;
  };
  struct Case {
    std::vector<std::string> page;
    float threshold;
    UInt32 symbols;
  } cases[] = {
      {beside(square, holed), 1.0f, 2}, {beside(square, holed), 0.9f, 1}, {beside(square, holed), 0.4f, 1},
      {beside(ring, square), 0.4f, 2},  {beside(ring, square), 0.2f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    const Bitmap b = Draw(c.page);
    JBIG2SymbolEncoder encoder(c.threshold);
    encoder.AddPage(b.rows.data(), b.w, b.h, b.Row());
    EXPECT_EQ(encoder.SymbolCount(), c.symbols);
    const Bytes page = encoder.ProducePage(0);
    // Page information flags: eventually lossless only when nothing merged.
    EXPECT_EQ(page[11 + 16] & 1, c.symbols == 2 ? 1 : 0);
  }
}

Bytes JPXDecoded(const Bytes& file, Int32 comps) {
  JPXDecode dec(codec_test::Source(std::string(file.begin(), file.end())), comps);
  const std::string s = codec_test::ReadToEnd(dec);
  return Bytes(s.begin(), s.end());
}

TEST(JPXEncodeTest, FilesDecodeBack) {
  struct Case {
    Int32 w, h, comps, kind;
    bool jp2;
    UInt32 enum_cs;
  } cases[] = {{1, 1, 1, 0, true, 17},  {1, 1, 1, 0, false, 17}, {19, 7, 3, 2, true, 16},
               {5, 33, 4, 4, false, 12}, {64, 64, 3, 2, false, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.jp2 ? " jp2" : " jpx"));
    Bytes samples(static_cast<std::size_t>(c.w) * c.h * c.comps);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<Byte>(i * 53 + (i >> 5));
    ExtBufInputFilter in(samples.data(), samples.size());
    FilterReader r(in);
    Filter::Ptr out = JPXEncode(r, c.w, c.h, static_cast<UInt32>(c.w * c.comps), c.kind, 0, c.comps, c.jp2);
    ASSERT_NE(out, nullptr);
    const std::string s = codec_test::ReadToEnd(*out);
    const Bytes file(s.begin(), s.end());
    ASSERT_GT(file.size(), 60u);
    EXPECT_EQ(std::memcmp(file.data() + 4, "jP  ", 4), 0);
    EXPECT_EQ(std::memcmp(file.data() + 20, c.jp2 ? "jp2 " : "jpx ", 4), 0);
    // The colour specification's enumerated space (last field of colr).
    const std::string text(file.begin(), file.end());
    const std::size_t colr = text.find("colr");
    ASSERT_NE(colr, std::string::npos);
    const Byte* e = file.data() + colr + 7;
    EXPECT_EQ(UInt32(e[0]) << 24 | UInt32(e[1]) << 16 | UInt32(e[2]) << 8 | e[3], c.enum_cs);
    const std::size_t jp2c = text.find("jp2c");
    const Byte* l = file.data() + jp2c - 4;
    const UInt32 lbox = UInt32(l[0]) << 24 | UInt32(l[1]) << 16 | UInt32(l[2]) << 8 | l[3];
    EXPECT_EQ(lbox, c.jp2 ? file.size() - (jp2c - 4) : 0u);
    EXPECT_EQ(JPXDecoded(file, c.comps), samples);  // reversible coding
  }
}

TEST(JPXEncodeTest, ShortReaderRepeatsTheLastRow) {
  const Bytes one_row = {10, 20, 30};
  ExtBufInputFilter in(one_row.data(), one_row.size());
  FilterReader r(in);
  Filter::Ptr out = JPXEncode(r, 3, 2, 3, 0, 0, 1, true);
  ASSERT_NE(out, nullptr);
  const std::string s = codec_test::ReadToEnd(*out);
  EXPECT_EQ(JPXDecoded(Bytes(s.begin(), s.end()), 1), (Bytes{10, 20, 30, 10, 20, 30}));
}

TEST(ChannelSelectedBitmapFilterTest, ChosenChannels) {
  const Bytes bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  BitmapDesc b{1, 2, 4, 8, 8, bgra.data()};
  ChannelSelectedBitmapFilter rgb(b, {2, 1, 0});
  EXPECT_EQ(codec_test::ReadToEnd(rgb), std::string("\x03\x02\x01\x07\x06\x05"));
  const Bytes grey = {9, 8};
  BitmapDesc g{2, 1, 1, 8, 1, grey.data()};
  ChannelSelectedBitmapFilter padded(g, {0, -1});
  EXPECT_EQ(codec_test::ReadToEnd(padded), std::string("\x09\x00\x08\x00", 4));
  Filter::Ptr again = padded.CreateInputIterator();
  EXPECT_EQ(codec_test::ReadToEnd(*again), std::string("\x09\x00\x08\x00", 4));
  const Bytes wide = {1, 2, 3, 4};
  BitmapDesc w{1, 1, 2, 16, 4, wide.data()};
  ChannelSelectedBitmapFilter swapped(w, {1, 0});
  EXPECT_EQ(codec_test::ReadToEnd(swapped), std::string("\x03\x04\x01\x02"));
  // One separation: the second sample of 4-sample pixels, rows padded to 10 bytes.
  const Bytes plates = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0};
  TIFFSeparation sep;
  sep.height = 2;
  sep.width = 2;
  sep.sample_step = 4;
  sep.stride = 10;
  sep.data = plates.data();
  sep.offset = 1;
  ChannelSelectedBitmapFilter plate(sep);
  EXPECT_EQ(codec_test::ReadToEnd(plate), std::string("\x02\x06\x0C\x10"));
  BitmapDesc four{1, 2, 2, 4, 1, wide.data()};
  EXPECT_EQ(testing_support::ThrownMessage([&] { ChannelSelectedBitmapFilter bad(four, {0}); }),
            "Unsupported bits per pixel in ChannelSelectedBitmapFilter");
}

TEST(DeflateWholeTest, LevelsAndEmptyInputInflateBack) {
  // Samples with repeats and noise, larger than any one deflate block.
  std::string data(300000, '\0');
  UInt32 x = 12345;
  for (std::size_t i = 0; i < data.size(); ++i) {
    x = x * 1103515245u + 12345u;
    data[i] = static_cast<char>(i % 7 < 4 ? (i / 97) & 0xFF : x >> 24);
  }
  const auto deflate = [](const std::string& in, int level) {
    return DeflateWhole(reinterpret_cast<const Byte*>(in.data()), in.size(), level);
  };
  const auto inflate = [](const Bytes& z) {
    FlateDecode dec(codec_test::Source(std::string(z.begin(), z.end())));
    return codec_test::ReadToEnd(dec);
  };
  for (int level : {-1, 0, 1, 6, 9, 12}) {
    SCOPED_TRACE(level);
    const Bytes z = deflate(data, level);
    ASSERT_GE(z.size(), 2u);
    EXPECT_EQ(z[0], 0x78);  // zlib header: deflate, 32 KB window
    EXPECT_EQ(inflate(z), data);
    if (level == 0) {
      EXPECT_GT(z.size(), data.size());
    }
  }
  EXPECT_EQ(deflate(data, 12), deflate(data, 9));
  EXPECT_EQ(deflate(data, -5), deflate(data, 6));
  EXPECT_EQ(inflate(deflate(std::string(), -1)), "");
}

TEST(DeflateWholeTest, KeptCompressorsAndStorageGiveWhatFreshOnesGive) {
  // A thread keeps its compressors and output storage between calls: after
  // other data, other levels and a larger output, each input comes out as
  // it does first thing on a new thread.
  auto make = [](std::size_t size, UInt32 seed) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      seed = seed * 1103515245u + 12345u;
      data[i] = static_cast<char>(i % 5 < 2 ? seed >> 24 : (i / 31) & 0x3F);
    }
    return data;
  };
  const std::vector<std::string> inputs = {make(70000, 1), make(3000, 2), make(400000, 3), std::string(), make(9, 4)};
  const auto deflate = [](const std::string& in, int level) {
    return DeflateWhole(reinterpret_cast<const Byte*>(in.data()), in.size(), level);
  };
  for (const int level : {1, 2, 6}) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "level " << level << " input " << i);
      Bytes fresh;
      std::thread([&] { fresh = deflate(inputs[i], level); }).join();
      deflate(inputs[(i + 1) % inputs.size()], level);
      deflate(inputs[(i + 2) % inputs.size()], 9 - level);
      EXPECT_EQ(deflate(inputs[i], level), fresh);
    }
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
