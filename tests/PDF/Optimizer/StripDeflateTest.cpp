// The deflate of row-filtered background strips: every mix of blank and
// other rows must inflate to the same bytes (zlib checks the Adler-32 too),
// and mostly blank strips must stay about as small as the general encoder
// makes them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "Filters/DeflateWhole.h"
#include "PDF/Optimizer/StripDeflate.h"
#include "support/ZlibInflate.h"

using namespace zel;
using namespace zel::PDF;

namespace {

std::vector<Byte> Inflate(const std::vector<Byte>& z, size_t expected) {
  return testing_support::InflateZlib(z, expected);
}

// Rows from a pattern: one letter per row. 'b' blank with filter 2, 'k'
// blank with filter 0, 'n' noise with filter 1, 'r' a ruled row (filter 2,
// a few non-zero bytes).
std::vector<Byte> MakeRows(const std::string& pattern, size_t row_bytes, std::mt19937& rng) {
  std::vector<Byte> rows(pattern.size() * row_bytes, 0);
  for (size_t y = 0; y < pattern.size(); ++y) {
    Byte* row = rows.data() + y * row_bytes;
    switch (pattern[y]) {
      case 'b': row[0] = 2; break;
      case 'k': row[0] = 0; break;
      case 'n':
        row[0] = 1;
        for (size_t x = 1; x < row_bytes; ++x) row[x] = static_cast<Byte>(rng());
        break;
      case 'r':
        row[0] = 2;
        for (size_t x = 1; x < row_bytes; x += 57) row[x] = static_cast<Byte>(0x40 + x % 7);
        break;
    }
  }
  return rows;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(StripDeflate, EveryMixOfRowsInflatesToTheSameBytes) {
  // Row sizes around the copy-length edges: a filter byte alone, no copy,
  // one or two zeros left over, a full 258-byte copy with tails of 0 to 3,
  // and a wide background row.
  const size_t widths[] = {1, 2, 3, 4, 5, 6, 260, 261, 262, 263, 1000, 45502};
  const std::string patterns[] = {
      "bbbbbbbb",
      "nbbbbbbbbbbbbb",
      "kkkkkbbbbbnbbbbkkkk",
      "n" + Repeat("rbbbbbbbbbb", 6) + "n",
      "nbbbnbbnbbbbbbbbbbbbbbbbnbbbbbbbbbbbb",  // short blank runs stay with zlib
      Repeat("nbbbbbbbbbbbbbbbbbb", 4),  // runs at both ends of zlib's parts
      "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbn",
      "nnnnnnnnnnbbbbbbbbbbbbbbbbbbb",  // too few blank rows: the whole-buffer encoder
      "",
  };
  std::mt19937 rng(7);
  for (const size_t w : widths)
    for (const std::string& p : patterns)
      for (const int level : {-1, 0, 1, 9}) {
        SCOPED_TRACE(::testing::Message() << "row " << w << " bytes, rows \"" << p << "\", level " << level);
        const std::vector<Byte> rows = MakeRows(p, w, rng);
        const std::vector<Byte> z = DeflateFilteredRows(rows.data(), w, static_cast<UInt32>(p.size()), level);
        EXPECT_EQ(Inflate(z, rows.size()), rows);
        // The caller's flags in place of the scan: blank rows hold only
        // their filter byte and bytes left over from other data. The
        // stream must be the same bytes.
        std::vector<Byte> flagged = rows, blank(p.size(), 0);
        for (size_t y = 0; y < p.size(); ++y) {
          blank[y] = IsBlankFilteredRow(rows.data() + y * w, w) ? 1 : 0;
          if (blank[y])
            for (size_t x = 1; x < w; ++x) flagged[y * w + x] = static_cast<Byte>(0xA5 ^ x);
        }
        const std::vector<Byte> z2 =
            DeflateFilteredRows(flagged.data(), w, static_cast<UInt32>(p.size()), level, blank.data());
        EXPECT_TRUE(z2 == z);
      }
}

TEST(StripDeflate, MostlyBlankStripsStayAsSmallAsTheGeneralEncoderMakesThem) {
  // A ruled background: a rule every 58 rows, blank rows between.
  std::mt19937 rng(3);
  const size_t w = 1 + 3 * 15167;
  const std::string pattern = "n" + Repeat("r" + std::string(57, 'b'), 11);
  const std::vector<Byte> rows = MakeRows(pattern, w, rng);
  const std::vector<Byte> ours = DeflateFilteredRows(rows.data(), w, static_cast<UInt32>(pattern.size()), -1);
  const std::vector<Byte> whole = Filters::DeflateWhole(rows.data(), rows.size(), -1);
  EXPECT_EQ(Inflate(ours, rows.size()), rows);
  EXPECT_NE(ours, whole) << "the blank runs were not written apart";
  EXPECT_LE(ours.size(), whole.size() * 11 / 10) << "general encoder: " << whole.size();
}

TEST(StripDeflate, BlankRowTest) {
  const Byte blank[] = {2, 0, 0, 0, 0, 0, 0};
  const Byte late[] = {2, 0, 0, 0, 0, 0, 1};
  const Byte early[] = {2, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(IsBlankFilteredRow(blank, sizeof blank));
  EXPECT_TRUE(IsBlankFilteredRow(blank, 1));
  EXPECT_TRUE(IsBlankFilteredRow(blank, 2));
  EXPECT_FALSE(IsBlankFilteredRow(late, sizeof late));
  EXPECT_FALSE(IsBlankFilteredRow(early, sizeof early));
  EXPECT_FALSE(IsBlankFilteredRow(early, 2));
}
