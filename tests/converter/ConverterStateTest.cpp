/*
 * Checks the small services that ConverterState and its matrix helpers give the page writers:
 * transform attributes, formatted text, the page and thumbnail tables, and matrices read from
 * arrays. Tests of written text go through Written, which attaches a new state's writer to its
 * body buffer, runs a callback and returns the bytes as a string. The table and array tests call
 * their functions directly and look at the stored values.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "converter/ConverterState.h"

using namespace zel;
using dravik::ConverterState;

namespace {

// What a state's writer produced after `write` ran on a fresh body buffer.
template <class F>
std::string Written(F write) {
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/tmp"), UString::FromUtf8StdString("p"));
  state.Writer().AttachFilter(state.GetBodyBuffer());
  write(state);
  // The writer may still hold bytes of its own, so the buffer is complete only after the flush.
  // The text is copied out because the buffer belongs to a state that ends with this function.
  state.Writer().Flush();
  Filters::MemoryFilter& body = *state.GetBodyBuffer();
  return std::string(reinterpret_cast<const char*>(body.GetBufferStart()), body.Count());
}

}  // namespace

TEST(ConverterState, IdentityToleranceIsOneInTenToTheEight) {
  // The deviation is judged for each entry by itself: 1e-9 in all six still counts as identity,
  // while 1e-7 in a single one does not, be it a scale, a skew or an offset.
  struct Case {
    Common::Matrix2D m;
    bool identity;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, true},
      {{1 + 1e-9, 1e-9, -1e-9, 1 - 1e-9, 1e-9, -1e-9}, true},
      {{1 + 1e-7, 0, 0, 1, 0, 0}, false},
      {{1, 1e-7, 0, 1, 0, 0}, false},
      {{1, 0, 0, 1, 0, -1e-7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m.m_a);
    EXPECT_EQ(ConverterState::IsIdentity(c.m), c.identity);
  }
}

// An identity matrix writes no attribute at all. Otherwise entries keep eight digits, so
// 1234567.891 becomes 1234567.9, and a prefix such as pattern gives patternTransform.
// WriteFormatted follows its own format, here five digits.
TEST(ConverterState, TransformAttributeNamesAndFormat) {
  EXPECT_EQ(Written([](ConverterState& s) { s.WriteTransform(Common::Matrix2D()); }), "");
  EXPECT_EQ(Written([](ConverterState& s) { s.WriteTransform(Common::Matrix2D(2, 0, 0, 2, 1234567.891, 0)); }),
            " transform=\"matrix(2 0 0 2 1234567.9 0)\"");
  EXPECT_EQ(Written([](ConverterState& s) { s.WriteTransform(Common::Matrix2D(1, 0, 0, 1, 5, 6), "pattern"); }),
            " patternTransform=\"matrix(1 0 0 1 5 6)\"");
  EXPECT_EQ(Written([](ConverterState& s) { s.WriteTransform(Common::Matrix2D(0, 1, -1, 0, 0, 0), "gradient"); }),
            " gradientTransform=\"matrix(0 1 -1 0 0 0)\"");
  EXPECT_EQ(Written([](ConverterState& s) { s.WriteFormatted("%.5g", 1234567.891); }), "1.2346e+06");
}

// Every entry is printf's "%.8g" text, whole numbers at the edges of
// eight digits and both zeros included.
TEST(ConverterState, TransformEntriesAreEightDigitTexts) {
  // At eight digits 99999999 is still written in full, while 1e8 turns into 1e+08 and 123456789
  // into 1.2345679e+08; negative zero keeps its sign as -0.
  const double values[] = {0.0,   -0.0,      1.0,        -1.0,        7696.0,      99999999.0, -99999999.0,
                           1e8,   -1e8,      123456789.0, 4503599627370497.0, 1e300, 0.5, -4504.25,
                           1e-9,  2.5e-5,    12345678.5, 0.1,         -7.5e22};
  for (const double v : values) {
    for (int slot = 0; slot < 6; ++slot) {
      SCOPED_TRACE(testing::Message() << v << " in " << slot);
      // The two 3s keep the matrix from being the identity. Whichever slot v replaces, at least
      // one 3 stays, so the attribute is written even for v = 1 or 0.
      double e[6] = {3, 0, 0, 3, 0, 0};
      e[slot] = v;
      char want[200];
      std::snprintf(want, sizeof want, " transform=\"matrix(%.8g %.8g %.8g %.8g %.8g %.8g)\"", e[0], e[1], e[2], e[3],
                    e[4], e[5]);
      EXPECT_EQ(Written([&](ConverterState& s) { s.WriteTransform(Common::Matrix2D(e[0], e[1], e[2], e[3], e[4], e[5])); }),
                want);
    }
  }
}

TEST(ConverterState, FormattedTextIsCutAtTheScratchSize) {
  const std::string big(ConverterState::kScratchBytes + 100, 'x');
  const std::string out = Written([&](ConverterState& s) { s.WriteFormatted("%s", big.c_str()); });
  // One byte of the scratch space goes to the terminating zero. Longer text is cut without an
  // error.
  EXPECT_EQ(out.size(), ConverterState::kScratchBytes - 1);
}

TEST(ConverterState, SetOutputEmptiesTheTablesAndKeepsFirstEntries) {
  ConverterState state;
  state.SetOutput(UString::FromUtf8StdString("/out"), UString::FromUtf8StdString("a"));
  state.RecordPage(2, "a_2.svg", 612, 792);
  // A second record for page 2 is ignored: the first file name stays.
  state.RecordPage(2, "other.svg", 1, 1);
  state.RecordThumbnail(2, "a_2_thumb.jpg", 310, 400);
  EXPECT_EQ(state.GetPageTable().at(2).file_name, "a_2.svg");
  EXPECT_EQ(state.OutputPath("a.xml"), "/out/a.xml");
  // Even with the same folder, a new call starts both tables empty.
  state.SetOutput(UString::FromUtf8StdString("/out"), UString::FromUtf8StdString("b"));
  EXPECT_TRUE(state.GetPageTable().empty());
  EXPECT_TRUE(state.GetThumbnailTable().empty());
}

TEST(ConverterState, MatricesFromArrays) {
  const Common::Matrix2D none = dravik::MatrixFromArray(nullptr);
  EXPECT_TRUE(ConverterState::IsIdentity(none));

  SDF::Array array;
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) array.PushBackNew<SDF::Number>(v);
  const Common::Matrix2D m = dravik::MatrixFromArray(&array);
  EXPECT_EQ(m.m_a, 1);
  EXPECT_EQ(m.m_d, 4);
  EXPECT_EQ(m.m_v, 6);

  dravik::SixNumbers six;
  // A null array gives the identity and a null source, which tells it apart from an array that was
  // read.
  dravik::ReadSixNumbers(six, nullptr);
  EXPECT_EQ(six.a, 1);
  EXPECT_EQ(six.source, nullptr);
  dravik::ReadSixNumbers(six, &array);
  EXPECT_EQ(six.e, 5);
  // Only the address is compared here: source points at the caller's array and is of use only
  // while that array lives.
  EXPECT_EQ(six.source, &array);
}
