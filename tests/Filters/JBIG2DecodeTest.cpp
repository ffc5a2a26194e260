#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/JBIG2Decode.h"
#include "support/ChunkFilters.h"
#include "support/TestData.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::ReadTestData;
using testing_support::SplitInto;

std::unique_ptr<Filter> Source(const std::string& data, size_t chunk = 64) {
  return std::make_unique<ChunkSource>(SplitInto(data, chunk));
}

std::vector<std::string> Rows(Filter& d) {
  std::vector<std::string> rows;
  while (d.Size() > 0) {
    rows.emplace_back(reinterpret_cast<const char*>(d.Begin()), d.Size());
    d.Consume(d.Size());
  }
  return rows;
}

// Rows of the PBM fixture (1 = black) the page was coded from.
std::vector<std::string> PbmRows(const std::string& name, int& width) {
  const std::string d = ReadTestData(name);
  const size_t dims = d.find('\n') + 1;
  const size_t data = d.find('\n', dims) + 1;
  int height = 0;
  std::sscanf(d.c_str() + dims, "%d %d", &width, &height);
  const size_t stride = (width + 7) / 8;
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) rows.push_back(d.substr(data + y * stride, stride));
  return rows;
}

void ExpectError(JBIG2Decode& d) {
  try {
    d.Process();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "An error occurred while decoding JBIG2 stream");
    EXPECT_STREQ(e.GetCondition(), "m_dec_ok");
    EXPECT_STREQ(e.GetFunction(), "Process");
    EXPECT_STREQ(e.GetFileName(), "JBIG2Decode");
  }
}

TEST(JBIG2Decode, DecodesThePageWithAndWithoutGlobals) {
  int width = 0;
  const auto want = PbmRows("ccitt-img.pbm", width);
  struct Case {
    const char* name;
    std::string page, globals;
  } cases[] = {
      {"page segments only", ReadTestData("jbig2-img.jb2"), ""},
      {"page information in the globals", ReadTestData("jbig2-img-page.jb2"),
       ReadTestData("jbig2-img-globals.jb2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.page.empty());
    JBIG2Decode d(Source(c.page, 7), c.globals.empty() ? nullptr : Source(c.globals, 5), width,
                  int(want.size()));
    const auto rows = Rows(d);
    ASSERT_EQ(rows.size(), want.size());
    const Byte mask = Byte(0xFF << ((8 - width % 8) % 8));
    for (size_t y = 0; y < rows.size(); ++y) {
      std::string inverted = rows[y];
      for (char& ch : inverted) ch = char(~ch);
      inverted.back() = char(inverted.back() & mask);
      std::string expected = want[y];
      expected.back() = char(expected.back() & mask);
      ASSERT_EQ(inverted, expected) << "row " << y;
    }
    EXPECT_EQ(d.Count(), want.size() * want[0].size());
  }
}

TEST(JBIG2Decode, RowsAreDeliveredOneAtATime) {
  JBIG2Decode d(Source(ReadTestData("jbig2-10x2.jb2")), nullptr, 10, 2);
  ASSERT_EQ(d.Process(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.Begin()), 2), "\x7F\xFF");
  // Not taken yet: the same row again.
  EXPECT_EQ(d.Process(), 2u);
  d.Consume(1);
  EXPECT_EQ(d.Process(), 1u);
  d.Consume(1);
  ASSERT_EQ(d.Process(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.Begin()), 2), "\xFF\xFF");
  d.Consume(2);
  EXPECT_EQ(d.Process(), 0u);
  EXPECT_EQ(d.Process(), 0u);
}

TEST(JBIG2Decode, ImageLargerThanThePageIsWhiteOutside) {
  JBIG2Decode d(Source(ReadTestData("jbig2-10x2.jb2")), nullptr, 20, 3);
  const auto rows = Rows(d);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "\x7F\xFF\xFF");
  EXPECT_EQ(rows[1], "\xFF\xFF\xFF");
  EXPECT_EQ(rows[2], "\xFF\xFF\xFF");
}

TEST(JBIG2Decode, BadSizesAndDataFail) {
  const std::string good = ReadTestData("jbig2-10x2.jb2");
  std::string garbled = good;
  for (size_t i = 0; i < 12; ++i) garbled[i] = char(0xEE);
  struct Case {
    const char* name;
    std::string data;
    Int32 width, height;
  } cases[] = {
      {"width missing", good, 0, 2},
      {"height missing", good, 10, 0},
      {"negative width", good, -10, 2},
      {"no data", "", 10, 2},
      {"garbled segment header", garbled, 10, 2},
      // 76 bytes whose refinement region claims gigapixels: the decoder
      // would fill it bit by bit for minutes; it gets room for a few times
      // the image and fails at once.
      {"a region far larger than the image", ReadTestData("jbig2-huge-region.jb2"), 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JBIG2Decode d(Source(c.data), nullptr, c.width, c.height);
    ExpectError(d);
    // The source is spent: the same failure again.
    ExpectError(d);
  }
}

TEST(JBIG2Decode, RefusesBitmapsPastTheSizeLimitBeforeAllocating) {
  JBIG2Decode d(Source(ReadTestData("jbig2-10x2.jb2")), nullptr, 0x7FFFFFFF, 0x7FFFFFFF);
  try {
    d.Process();
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "JBIG2 image too large: 2147483647 x 2147483647");
  }
  // Just past the limit: 8 bytes of stride times 268435456 rows.
  JBIG2Decode edge(Source(ReadTestData("jbig2-10x2.jb2")), nullptr, 10, 268435456);
  EXPECT_THROW(edge.Process(), Common::Exception);
}

TEST(JBIG2Decode, ARegionOfCountlessInstancesIsAbandoned) {
  // A text region of 10 x 2 pixels claiming 318 million symbol instances,
  // with no symbol dictionary and a few bytes of data: the decoder warns of
  // each instance it cannot place. The image fails, within moments.
  const std::string page = ReadTestData("fuzz-regress/jbig2-text-region-instances");
  const auto start = std::chrono::steady_clock::now();
  JBIG2Decode d(Source(page), nullptr, 10, 2);
  EXPECT_THROW(d.Size(), Common::Exception);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // The good fixture still decodes after an abandoned one (nothing shared is left behind).
  int width = 0;
  const std::vector<std::string> expected = PbmRows("ccitt-img.pbm", width);
  JBIG2Decode good(Source(ReadTestData("jbig2-img.jb2")), nullptr, width, static_cast<Int32>(expected.size()));
  EXPECT_EQ(Rows(good).size(), expected.size());
}

TEST(JBIG2Decode, AggregateSymbolsClaimingInstancesPastTheirDataFailAtOnce) {
  // A Huffman-coded dictionary of 4 aggregate symbols in 19 bytes whose
  // second symbol claims 1.2 billion instances: the decoder would place
  // them all from zero bits past the data, warning of nothing, for
  // minutes. The input is in the fuzz target's form: width, height and
  // globals size (two bytes each) and the window size, then the page data.
  const std::string input = ReadTestData("fuzz-regress/jbig2-aggregate-huffman-instances");
  ASSERT_EQ(input.size(), 38u);
  const auto start = std::chrono::steady_clock::now();
  JBIG2Decode d(Source(input.substr(7), 1), nullptr, 10, 5);
  ExpectError(d);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(JBIG2Decode, TruncatedDataNeverCrashes) {
  const std::string full = ReadTestData("jbig2-img.jb2");
  for (size_t keep = 0; keep < full.size(); keep += 9) {
    SCOPED_TRACE(keep);
    JBIG2Decode d(Source(full.substr(0, keep)), nullptr, 203, 37);
    try {
      EXPECT_EQ(Rows(d).size(), 37u);
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "An error occurred while decoding JBIG2 stream");
    }
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
