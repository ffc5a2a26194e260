// The zero-run deflate encoder: every input must inflate back through zlib
// (which also checks the Adler-32 sum and refuses over-full or incomplete
// Huffman codes), rows flagged blank must be read no further than allowed,
// and text-like strips must stay about as small as the general fast
// encoder makes them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Filters/DeflateWhole.h"
#include "Filters/ZeroRunDeflate.h"
#include "support/ZlibInflate.h"

using namespace zel;
using namespace zel::Filters;

namespace {

std::vector<Byte> Inflate(const std::vector<Byte>& z, size_t expected) {
  return testing_support::InflateZlib(z, expected);
}

// A background strip of text: rows of `row_bytes` (a filter byte 2, then
// zeros) with glyph-like marks, the same few shapes repeated along the row
// at varying places, on some rows only.
std::vector<Byte> TextRows(size_t row_bytes, size_t rows, std::mt19937& rng) {
  std::vector<Byte> data(row_bytes * rows, 0);
  std::vector<std::vector<Byte>> shapes(6);
  for (auto& s : shapes) {
    s.resize(6 + rng() % 30);
    for (auto& b : s) b = static_cast<Byte>(rng() % 3 == 0 ? 0 : rng());
  }
  for (size_t y = 0; y < rows; ++y) {
    Byte* row = data.data() + y * row_bytes;
    row[0] = 2;
    if (y % 40 >= 10) continue;
    for (size_t x = 1 + rng() % 50; x + 40 < row_bytes; x += 40 + rng() % 160) {
      const auto& s = shapes[(x + y) % shapes.size()];
      std::copy(s.begin(), s.end(), row + x);
    }
  }
  return data;
}

}  // namespace

TEST(ZeroRunDeflate, EveryKindOfInputInflatesToItself) {
  std::mt19937 rng(11);
  struct Case {
    const char* name;
    std::vector<Byte> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one zero", {0}});
  cases.push_back({"one byte", {7}});
  // Zero runs around the copy-length edges, after a zero and after
  // another byte.
  for (const size_t n : {2, 3, 4, 7, 8, 9, 257, 258, 259, 260, 261, 262, 516, 517, 518, 519, 100000}) {
    cases.push_back({"zeros", std::vector<Byte>(n, 0)});
    std::vector<Byte> after(n + 1, 0);
    after[0] = 9;
    cases.push_back({"byte then zeros", after});
  }
  {
    // Too random to compress: stored blocks, across several blocks.
    std::vector<Byte> noise(300000);
    for (auto& b : noise) b = static_cast<Byte>(rng());
    cases.push_back({"noise", noise});
  }
  {
    // Copies at the window's far edge and just past it.
    std::vector<Byte> far(32768 + 64 + 32769 + 64);
    for (auto& b : far) b = static_cast<Byte>(rng());
    std::copy(far.begin(), far.begin() + 64, far.begin() + 32768);
    std::copy(far.begin() + 32768 + 64, far.begin() + 32768 + 128, far.begin() + 32768 + 64 + 32769);
    cases.push_back({"window edges", far});
  }
  {
    // Byte counts of a Fibonacci series: an unlimited Huffman code would
    // be deeper than 15 bits.
    std::vector<Byte> skew;
    UInt64 a = 1, b = 1;
    for (int s = 0; s < 27; ++s) {
      for (UInt64 i = 0; i < a; ++i) skew.push_back(static_cast<Byte>(s * 9 + 1));
      const UInt64 c = a + b;
      a = b;
      b = c;
    }
    std::shuffle(skew.begin(), skew.end(), rng);
    cases.push_back({"skewed counts", skew});
  }
  {
    // Many short zero runs between bytes, and long ones.
    std::vector<Byte> mixed(400000, 0);
    for (size_t i = 0; i < mixed.size(); i += 1 + rng() % (i % 50000 < 25000 ? 12 : 3000))
      mixed[i] = static_cast<Byte>(1 + rng() % 4);
    cases.push_back({"mixed runs", mixed});
  }
  cases.push_back({"text strip", TextRows(3 * 2550 + 1, 120, rng)});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << ", " << c.data.size() << " bytes");
    const std::vector<Byte> z = DeflateZeroRuns(c.data.data(), c.data.size());
    EXPECT_EQ(Inflate(z, c.data.size()), c.data);
  }
}

TEST(ZeroRunDeflate, BlankRowsAreReadOnlyWhereAllowed) {
  // Rows of 'b' blank (filter 2, its zeros not written), 'z' blank with
  // filter 0, 't' text. A blank run of 32 KiB or more is never read past
  // its first bytes; shorter ones get their zeros written. Either way the
  // stream equals that of the same rows holding their zeros.
  std::mt19937 rng(5);
  const size_t widths[] = {1, 2, 3, 100, 3 * 2550 + 1, 40000};
  const std::string patterns[] = {"bbbb", "tbbbbbbbbt", "tbtbbtbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbt",
                                  "zbbbzzt", "ttttbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", ""};
  for (const size_t w : widths)
    for (const std::string& p : patterns) {
      SCOPED_TRACE(::testing::Message() << "row " << w << " bytes, rows \"" << p << "\"");
      const std::vector<Byte> text = TextRows(w, p.size(), rng);
      std::vector<Byte> rows(text.size(), 0), blank(p.size(), 0);
      for (size_t y = 0; y < p.size(); ++y) {
        Byte* row = rows.data() + y * w;
        if (p[y] == 't') std::copy(text.begin() + y * w, text.begin() + (y + 1) * w, row);
        else row[0] = p[y] == 'b' ? 2 : 0;
        blank[y] = p[y] != 't';
      }
      const std::vector<Byte> clean = DeflateZeroRuns(static_cast<const Byte*>(rows.data()), w,
                                                      static_cast<UInt32>(p.size()), blank.data());
      EXPECT_EQ(Inflate(clean, rows.size()), rows);
      // Unwritten zeros hold other bytes; whatever is read of them and
      // left unfilled would change the stream.
      std::vector<Byte> dirty = rows;
      for (size_t y = 0; y < p.size(); ++y)
        if (blank[y])
          for (size_t x = 1; x < w; ++x) dirty[y * w + x] = static_cast<Byte>(0xA5 ^ x);
      const std::vector<Byte> z = DeflateZeroRuns(dirty.data(), w, static_cast<UInt32>(p.size()), blank.data());
      EXPECT_TRUE(z == clean);
      // Short runs were filled in, long ones left as they were.
      for (size_t y = 0; y < p.size(); ++y) {
        if (!blank[y] || w < 2) continue;
        size_t a = y, b = y;
        while (a > 0 && blank[a - 1]) --a;
        while (b + 1 < p.size() && blank[b + 1]) ++b;
        const bool long_run = (b - a + 1) * w >= 32768;
        EXPECT_EQ(dirty[y * w + 1], long_run ? (0xA5 ^ 1) : 0) << "row " << y;
      }
    }
}

TEST(ZeroRunDeflate, TextStripsStayAboutAsSmallAsTheFastGeneralEncoderMakesThem) {
  std::mt19937 rng(3);
  for (const size_t w : {size_t{3 * 2550 + 1}, size_t{3 * 600 + 1}}) {
    const std::vector<Byte> rows = TextRows(w, 400, rng);
    const std::vector<Byte> ours = DeflateZeroRuns(rows.data(), rows.size());
    const std::vector<Byte> general = DeflateWhole(rows.data(), rows.size(), 1);
    EXPECT_EQ(Inflate(ours, rows.size()), rows);
    EXPECT_LE(ours.size(), general.size() * 104 / 100) << "row " << w << ", general encoder: " << general.size();
  }
}

TEST(ZeroRunDeflate, StreamsOfFixedInputsKeepEveryByte) {
  // The stream goes as it is into the background pictures the converter
  // writes, whose bytes must not change with work on the encoder's speed:
  // its copies, block kinds and codes are pinned by size and CRC-32.
  std::mt19937 rng(17);
  struct Case {
    const char* name;
    std::vector<Byte> stream;
    size_t size;
    uLong crc;
  };
  std::vector<Case> cases;
  {
    const std::vector<Byte> t = TextRows(3 * 1157 + 1, 300, rng);
    cases.push_back({"text strip", DeflateZeroRuns(t.data(), t.size()), 9731, 0xB955595Du});
  }
  {
    std::vector<Byte> mixed(400000, 0);
    for (size_t i = 0; i < mixed.size(); i += 1 + rng() % (i % 50000 < 25000 ? 12 : 3000))
      mixed[i] = static_cast<Byte>(1 + rng() % 4);
    cases.push_back({"mixed runs", DeflateZeroRuns(mixed.data(), mixed.size()), 38903, 0x0601781Cu});
  }
  {
    std::vector<Byte> far(32768 + 64 + 32769 + 64);
    for (auto& b : far) b = static_cast<Byte>(rng());
    std::copy(far.begin(), far.begin() + 64, far.begin() + 32768);
    std::copy(far.begin() + 32768 + 64, far.begin() + 32768 + 128, far.begin() + 32768 + 64 + 32769);
    cases.push_back({"window edges", DeflateZeroRuns(far.data(), far.size()), 65663, 0xC50B5BF9u});
  }
  {
    // Text rows ('t') and blank rows ('b') flagged as such.
    const size_t w = 3 * 700 + 1;
    const std::string p = "tbtbbtttbbbbbbbbbbbbbbbbbbbbttbbtttt";
    std::vector<Byte> rows = TextRows(w, p.size(), rng), blank(p.size(), 0);
    for (size_t y = 0; y < p.size(); ++y)
      if (p[y] == 'b') {
        std::fill(rows.begin() + static_cast<std::ptrdiff_t>(y * w + 1),
                  rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * w), Byte{0});
        blank[y] = 1;
      }
    cases.push_back({"rows with blank runs",
                     DeflateZeroRuns(static_cast<const Byte*>(rows.data()), w, static_cast<UInt32>(p.size()),
                                     blank.data()),
                     616, 0xBC832698u});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stream.size(), c.size);
    EXPECT_EQ(crc32(0, c.stream.data(), static_cast<uInt>(c.stream.size())), c.crc);
  }
}

TEST(ZeroRunDeflate, MostlyZeroRunsJudgesTheShareOfZeros) {
  std::mt19937 rng(9);
  const size_t w = 3 * 1000 + 1;
  const std::vector<Byte> text = TextRows(w, 64, rng);
  std::vector<Byte> noise(w * 64);
  for (auto& b : noise) b = static_cast<Byte>(rng());
  std::vector<Byte> none(64, 0), all(64, 1), most(64, 1);
  for (size_t y = 0; y < 64; y += 8) most[y] = 0;  // one row in eight is noise
  EXPECT_TRUE(MostlyZeroRuns(text.data(), w, 64, nullptr));
  EXPECT_FALSE(MostlyZeroRuns(noise.data(), w, 64, nullptr));
  EXPECT_FALSE(MostlyZeroRuns(noise.data(), w, 64, none.data()));
  // Known blank rows are not read and count as zeros.
  EXPECT_TRUE(MostlyZeroRuns(noise.data(), w, 64, all.data()));
  EXPECT_TRUE(MostlyZeroRuns(noise.data(), w, 64, most.data()));
  EXPECT_FALSE(MostlyZeroRuns(noise.data(), 0, 64, nullptr));
  EXPECT_FALSE(MostlyZeroRuns(noise.data(), w, 0, nullptr));
}
