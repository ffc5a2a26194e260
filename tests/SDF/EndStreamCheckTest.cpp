/*
 * Runs HasEndStreamAt over small buffers whose data starts at offset 7, to see whether the keyword
 * is found behind a stated length. White space and comments that end in a line break may come
 * between, other bytes may not.
 */
#include "SDF/EndStreamCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace SDF {
namespace {

TEST(EndStreamCheck, KeywordAfterTheStatedLength) {
  struct Case {
    const char* what;
    // A std::string keeps the zero byte of the white space row, whose explicit size 25 is 7 + 3 +
    // 6 + 9.
    std::string bytes;  // "stream\n" is at 0, the data start at 7
    // Counted from offset 7: with length 6 in the "too long" row the check starts at 13, inside
    // the keyword, and fails.
    UInt64 length;
    bool expected;
  };
  const Case cases[] = {
      {"line break", "stream\nabc\nendstream\nendobj", 3, true},
      {"no break", "stream\nabcendstream", 3, true},
      {"comment line", "stream\nabc\r\n% note\r\nendstream", 3, true},
      {"comment ending at CR", "stream\nabc%x\rendstream", 3, true},
      {"all white bytes", std::string("stream\nabc\0\t\n\f\r endstream", 25), 3, true},
      {"endobj instead", "stream\nabc\nendobj", 3, false},
      {"length too short", "stream\nabcdef\nendstream", 3, false},
      {"length too long", "stream\nabc\nendstream", 6, false},
      {"keyword cut off", "stream\nabc\nendstrea", 3, false},
      {"comment to the end", "stream\nabc% endstream", 3, false},
      {"past the data", "stream\nabc\nendstream", 100, false},
      {"zero length", "stream\n\nendstream", 0, true},
  };
  for (const Case& c : cases) {
    Filters::ExtBufInputFilter f(c.bytes.data(), c.bytes.size());
    Filters::FilterReader reader(f);
    EXPECT_EQ(HasEndStreamAt(reader, 7, c.length), c.expected) << c.what;
  }
  const std::string bytes = "stream\nabc\nendstream";
  Filters::ExtBufInputFilter f(bytes.data(), bytes.size());
  Filters::FilterReader reader(f);
  // 7 plus this length wraps round to 3 in 64 bits, so a plain sum would pass a bounds check; the
  // answer has to be false.
  EXPECT_FALSE(HasEndStreamAt(reader, 7, ~UInt64{0} - 3));
}

}  // namespace
}  // namespace SDF
}  // namespace zel
