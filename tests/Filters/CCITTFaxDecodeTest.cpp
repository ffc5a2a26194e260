/*
 * Drives the CCITT fax decoder with stored fax files and with rows written out as strings of code
 * bits. Make turns a Params and the packed data into a decoder; AllRows reads it as a filter until
 * it is empty, while Calls invokes Process a fixed number of times to show what happens at and
 * after the end. Whole images are compared with their PBM bitmaps, and the short streams fix the
 * exact results for row limits, fill bits, damage and repeated rows. Broken input must either end
 * quietly or throw the one expected exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/CCITTFaxDecode.h"
#include "support/ChunkFilters.h"
#include "support/TestData.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::PackBits;
using testing_support::ReadTestData;
using testing_support::SplitInto;

// Eleven zeros and a one, the end-of-line code. In mixed coding one more bit follows it: 1 for a
// one-dimensional row, 0 for a two-dimensional one.
constexpr const char* kEOL = "000000000001";

// The case tables fill this by position, as in {-1, false, false, 8, 3} for K -1, 8 columns and 3
// rows, so the order of the fields must not change. Fields left out keep the defaults given here.
struct Params {
  Int32 K = 0;
  bool EndOfLine = false;
  bool EncodedByteAlign = false;
  Int32 Columns = 8;
  Int32 Rows = 0;
  bool EndOfBlock = true;
  bool BlackIs1 = false;
  Int32 Damaged = 0;
};

std::unique_ptr<CCITTFaxDecode> Make(const std::string& data, const Params& p, size_t chunk = 0) {
  // A chunk of 0 hands over the data in one piece; other values cut it into pieces of that size,
  // so codes can straddle two of them.
  std::vector<std::string> chunks = chunk ? SplitInto(data, chunk) : std::vector<std::string>{data};
  return std::make_unique<CCITTFaxDecode>(std::make_unique<ChunkSource>(chunks), p.K, p.EndOfLine,
                                          p.EncodedByteAlign, p.Columns, p.Rows, p.EndOfBlock,
                                          p.BlackIs1, p.Damaged);
}

// The results of successive Process calls: each row as bytes, "" for 0.
std::vector<std::string> Calls(CCITTFaxDecode& d, int n) {
  std::vector<std::string> out;
  // The count is fixed instead of stopping at 0, because some streams return 0 once and then still
  // deliver a row.
  for (int i = 0; i < n; ++i) {
    const UInt64 size = d.Process();
    out.emplace_back(reinterpret_cast<const char*>(d.GetBufferStart()), size);
  }
  return out;
}

std::vector<std::string> AllRows(CCITTFaxDecode& d) {
  std::vector<std::string> rows;
  // Ends at the first empty window, and each row is consumed whole so that the next Size call has
  // to fetch another.
  while (d.Size() > 0) {
    rows.emplace_back(reinterpret_cast<const char*>(d.Begin()), d.Size());
    d.Consume(d.Size());
  }
  return rows;
}

// Rows of a binary PBM file (1 = black), with its width and height.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<std::string> rows;
};

Bitmap ReadPbm(const std::string& name) {
  const std::string d = ReadTestData(name);
  Bitmap b;
  // The first newline ends the format tag and the second ends the line with the dimensions; pixel
  // data starts right after it. A header with comment lines would be misread.
  size_t pos = d.find('\n');
  const size_t dims_end = d.find('\n', pos + 1);
  std::sscanf(d.substr(pos + 1, dims_end - pos - 1).c_str(), "%d %d", &b.width, &b.height);
  // Rows are padded to whole bytes: a width of 13 takes (13 + 7) / 8 = 2 bytes.
  const size_t stride = (b.width + 7) / 8;
  for (int y = 0; y < b.height; ++y) b.rows.push_back(d.substr(dims_end + 1 + y * stride, stride));
  return b;
}

// Builds strings that may hold zero bytes, which a plain literal would cut off at the first one.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(char(b));
  return s;
}

// Data written by libtiff's fax encoders, compared with the source bitmap.
TEST(CCITTFaxDecode, DecodesIndependentlyEncodedImages) {
  struct Case {
    const char* file;
    const char* pbm;
    Int32 K;
    bool eol;
  } cases[] = {
      {"ccitt-img-g3.bin", "ccitt-img.pbm", 0, true},
      {"ccitt-img-g3-fill.bin", "ccitt-img.pbm", 0, true},
      {"ccitt-img-g3-2d.bin", "ccitt-img.pbm", 4, true},
      {"ccitt-img-g4.bin", "ccitt-img.pbm", -1, false},
      {"ccitt-wide-g3.bin", "ccitt-wide.pbm", 0, true},
      {"ccitt-wide-g3-2d.bin", "ccitt-wide.pbm", 2, true},
      {"ccitt-wide-g4.bin", "ccitt-wide.pbm", -1, false},
  };
  for (const Case& c : cases) {
    const Bitmap bmp = ReadPbm(c.pbm);
    ASSERT_GT(bmp.height, 0);
    const std::string data = ReadTestData(c.file);
    ASSERT_FALSE(data.empty()) << c.file;
    for (bool black_is_1 : {true, false}) {
      // With 0 the decoder must find the end from the data alone; with the true height it must
      // stop at the same row.
      for (Int32 rows : {0, bmp.height}) {
        for (size_t chunk : {size_t(0), size_t(1)}) {
          SCOPED_TRACE(std::string(c.file) + " BlackIs1 " + std::to_string(black_is_1) + " Rows " +
                       std::to_string(rows) + " chunk " + std::to_string(chunk));
          Params p;
          p.K = c.K;
          p.EndOfLine = c.eol;
          p.Columns = bmp.width;
          p.Rows = rows;
          p.BlackIs1 = black_is_1;
          auto d = Make(data, p, chunk);
          const auto got = AllRows(*d);
          ASSERT_EQ(got.size(), bmp.rows.size());
          // Keeps only the real pixels of the last byte. A width of 13 leaves 5 there, so the
          // shift is 3 and the mask 0xF8; a multiple of 8 shifts by 0 and keeps all eight bits.
          const Byte last_mask = Byte(0xFF << ((8 - bmp.width % 8) % 8));
          for (size_t y = 0; y < got.size(); ++y) {
            std::string want = bmp.rows[y];
            std::string have = got[y];
            // PBM stores black as 1, so output with white as 1 is inverted before comparing. This
            // also flips the padding, which is why both sides are masked afterwards.
            if (!black_is_1)
              for (char& ch : have) ch = char(~ch);
            want.back() = char(want.back() & last_mask);
            have.back() = char(have.back() & last_mask);
            ASSERT_EQ(have, want) << "row " << y;
          }
          EXPECT_EQ(d->GetDamageCount(), 0);
          // Asking again after the end must give 0 once more, not a further row.
          EXPECT_EQ(d->Process(), 0u);
        }
      }
    }
  }
}

// With the default colours white is 1, so a row of white 3 and black 5 is 1110 0000, or 0xE0. In
// two-dimensional coding a single 1 bit repeats the row above, and the row above the first one
// counts as all white.
TEST(CCITTFaxDecode, EndOfBlockAndRowCounts) {
  const std::string eofb = std::string(kEOL) + kEOL;
  // Row 2: horizontal, white 3 then black 5.
  const std::string two_rows = std::string("1") + "001 1000 0011" + eofb;
  const std::string five_rows = std::string("11111") + eofb;
  struct Case {
    const char* name;
    std::string bits;
    Params p;
    std::vector<std::string> calls;
  } cases[] = {
      {"all-white row", "1" + eofb, {-1}, {"\xFF", ""}},
      {"all-white row, BlackIs1", "1" + eofb, {-1, false, false, 8, 0, true, true}, {Bytes({0}), ""}},
      // The end of block, then the last row again to make up Rows, then 0.
      {"Rows beyond the data", two_rows, {-1, false, false, 8, 3}, {"\xFF", "\xE0", "", "\xE0", ""}},
      {"Rows short of the data", five_rows, {-1, false, false, 8, 2}, {"\xFF", "\xFF", "", ""}},
      // Rows 0 forces EndOfBlock: the two EOLs end the data.
      {"EndOfBlock forced",
       std::string(kEOL) + "10011" + kEOL + kEOL + kEOL + "10011",
       {0, true, false, 8, 0, false},
       {"\xFF", ""}},
      // Mixed coding ending in RTC: six EOLs, each with a 1 tag bit.
      {"mixed stream ending in RTC",
       std::string(kEOL) + "1 10011" + kEOL + "0 1" + [] {
         std::string rtc;
         for (int i = 0; i < 6; ++i) rtc += std::string(kEOL) + "1";
         return rtc;
       }(),
       {2, true},
       {"\xFF", "\xFF", ""}},
      // The second row's five bits are read with the end of input already
      // seen: it is still decoded (white 2, black 6).
      {"last row within the final bits", "001 1000 0011  010 1 1",
       {-1, false, false, 8, 2, false}, {"\xE0", "\xC0", ""}},
      {"mixed stream starting two-dimensional", std::string(kEOL) + "0 1" + eofb, {1, true}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Make(PackBits(c.bits), c.p);
    // The expected list also sets how many calls are made, so its trailing empty string checks the
    // end and not just the rows.
    EXPECT_EQ(Calls(*d, int(c.calls.size())), c.calls);
  }
}

TEST(CCITTFaxDecode, EncodedByteAlignIgnoresBitsUpToTheBoundary) {
  // White 8 + fill "111"; white 0, black 8 + fill "11": garbage if not skipped.
  const std::string data = PackBits("10011 111  00110101 000101 11");
  // The first row's code takes 5 bits and needs 3 of fill; the second takes 8 + 6 = 14 and needs
  // 2.
  Params p;
  p.EncodedByteAlign = true;
  p.Rows = 2;
  auto d = Make(data, p);
  EXPECT_EQ(Calls(*d, 3), (std::vector<std::string>{"\xFF", Bytes({0}), ""}));
  // Fill bits must not count as damage even though they are not valid codes here.
  EXPECT_EQ(d->GetDamageCount(), 0);
}

TEST(CCITTFaxDecode, DamageIsCountedAndToleratedUpToTheLimit) {
  // White 0, black 3, then a code that is no black code.
  const std::string bad_row = std::string(kEOL) + "00110101 10 0000000001 111";
  // 101010 is the code for a white run of 16, the full width used in these cases.
  const std::string good_row = std::string(kEOL) + "101010";
  // The damaged row keeps its black 3 and is completed with white.
  const std::string damaged = Bytes({0x1F, 0xFF});
  // In 0x1F 0xFF the first three bits are the black 3 and the other thirteen are the white that
  // completes the row.
  struct Case {
    const char* name;
    std::string bits;
    Params p;
    std::vector<std::string> calls;
    Int64 damage;
  } cases[] = {
      // The bad code and the short width count one event each.
      {"no tolerance", bad_row + good_row, {0, true, false, 16}, {damaged, ""}, 2},
      {"no tolerance, Rows beyond", bad_row + good_row, {0, true, false, 16, 3},
       {damaged, damaged, damaged, ""}, 2},
      // Two events per damaged row; the second damaged row ends the data.
      {"tolerance 3",
       good_row + bad_row + good_row + bad_row + good_row,
       {0, true, false, 16, 0, true, false, 3},
       {"\xFF\xFF", damaged, "\xFF\xFF", damaged, ""},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Make(PackBits(c.bits), c.p);
    EXPECT_EQ(Calls(*d, int(c.calls.size())), c.calls);
    // A damaged row is still delivered; the count is compared with the limit afterwards. With a
    // limit of 3, the first bad row brings the count to 2 and decoding goes on, and the second
    // brings it to 4 and stops it before the last good row.
    EXPECT_EQ(d->GetDamageCount(), c.damage);
  }
}

TEST(CCITTFaxDecode, OverlongRunIsDroppedAndTheCompletedRowIsTheReference) {
  // Row 1 (1-D): white 5, black 5 passes the edge; row 2 (2-D): V0 V0 against
  // the completed reference white 5, black 0, white 3.
  const std::string bits = std::string(kEOL) + "1 1100 0011" + kEOL + "0 1 1" + kEOL + "1" + kEOL + "1";
  Params p;
  p.K = 1;
  p.EndOfLine = true;
  // The limit has to exceed the one event of row 1, or the data would end before row 2 is decoded.
  p.Damaged = 5;
  auto d = Make(PackBits(bits), p);
  // Row 1 looks entirely white, yet row 2 turns black at pixel 5. That works only because the
  // reference is kept as runs, including the empty black one: its edges are 5, 5 and 8, so the
  // first V0 ends white at 5 and the second ends black at 8.
  EXPECT_EQ(Calls(*d, 3), (std::vector<std::string>{"\xFF", "\xF8", ""}));
  EXPECT_EQ(d->GetDamageCount(), 1);
}

// Against a white reference the edge lies at 8, so the three codes stop at 8 - 3 = 5, 8 - 2 = 6
// and 8 - 1 = 7. That makes pixel 5 the only black one: 1111 1011, or 0xFB. The codes after that
// never advance, so the number of stored runs is the only thing that can end the row.
TEST(CCITTFaxDecode, ZeroLengthRunsStopAtAFullRunStore) {
  // VL3, VL2, VL1 reach pixel 7; every further VL1 stores a run of 0.
  std::string bits = "0000010 000010 010";
  for (int i = 0; i < 200; ++i) bits += "010";
  Params p;
  p.K = -1;
  p.Rows = 2;
  auto d = Make(PackBits(bits), p);
  EXPECT_EQ(Calls(*d, 3), (std::vector<std::string>{"\xFB", "\xFB", ""}));
  EXPECT_EQ(d->GetDamageCount(), 2);
}

TEST(CCITTFaxDecode, NegativeVerticalRunThrowsBadStream) {
  Params p;
  p.K = -1;
  // The first code ends a white run at 8 - 1 = 7. The second aims at 8 - 3 = 5, behind the current
  // position, so the run length would be 8 - 7 - 3 = -2.
  auto d = Make(PackBits("010 0000010"), p);
  try {
    d->Process();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Bad stream");
    EXPECT_STREQ(e.GetCondition(), "int(b1 - a0 - tab_entry->Param)>=0");
    EXPECT_STREQ(e.GetFunction(), "Process");
    EXPECT_STREQ(e.GetFileName(), "CCITTFaxDecode");
  }
}

// The exact rows depend on how the damage happens to decode, so only termination, the row count
// and the kind of exception are checked. The very high limits keep the decoder going through all
// the damage instead of stopping at the first bad row.
TEST(CCITTFaxDecode, TruncatedAndGarbledInputEndsQuietly) {
  const Bitmap bmp = ReadPbm("ccitt-img.pbm");
  const std::string g4 = ReadTestData("ccitt-img-g4.bin");
  const std::string g3 = ReadTestData("ccitt-img-g3.bin");
  struct Case {
    const char* name;
    std::string data;
    Int32 K;
    bool eol;
    Int32 damaged;
  } cases[] = {
      {"G4 cut in half", g4.substr(0, g4.size() / 2), -1, false, 0},
      {"G3 cut in half", g3.substr(0, g3.size() / 2), 0, true, 100},
      {"G4 garbled", [&] {
         std::string s = g4;
         // The leading bytes stay intact, so decoding gets going before it meets the first changed
         // one.
         for (size_t i = 20; i < s.size(); i += 13) s[i] = char(s[i] ^ 0x5A);
         return s;
       }(), -1, false, 0},
      {"G3 garbled, high tolerance", [&] {
         std::string s = g3;
         for (size_t i = 10; i < s.size(); i += 7) s[i] = char(s[i] * 31 + 7);
         return s;
       }(), 0, true, 1 << 30},
      {"zeros only", std::string(300, '\0'), 0, true, 1 << 30},
      {"ones only", std::string(300, '\xFF'), -1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Int32 rows : {0, bmp.height}) {
      Params p;
      p.K = c.K;
      p.EndOfLine = c.eol;
      p.Columns = bmp.width;
      p.Rows = rows;
      p.Damaged = c.damaged;
      auto d = Make(c.data, p);
      size_t n = 0;
      try {
        n = AllRows(*d).size();
      } catch (const Common::Exception& e) {
        // Damage can also produce a run of negative length, which throws; that is an accepted
        // outcome, but no other message is.
        EXPECT_STREQ(e.GetMessage(), "Bad stream");
        continue;
      }
      if (rows > 0) {
        // When Rows is given, rows missing from the data are made up, so the count must be exact.
        EXPECT_EQ(n, size_t(rows));
      } else {
        // Every row costs at least one bit.
        EXPECT_LE(n, c.data.size() * 8);
      }
    }
  }
}

TEST(CCITTFaxDecode, RefusesColumnsOutOfRange) {
  for (Int32 columns : {0, -8, CCITTFaxDecode::kMaxColumns + 1}) {
    SCOPED_TRACE(columns);
    // The width is checked while constructing, so a source without data is enough.
    EXPECT_THROW(CCITTFaxDecode(std::make_unique<ChunkSource>(std::vector<std::string>{}), -1,
                                false, false, columns),
                 Common::Exception);
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
