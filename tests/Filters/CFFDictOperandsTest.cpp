// CFF DICT operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Filters/CFFDictOperands.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace Filters {
namespace {

// Runs one write call against a memory filter and returns the bytes as ints, so that a failing
// comparison prints numbers.
template <typename F>
std::vector<int> Encoded(F write) {
  MemoryFilter mem(64, false);
  FilterWriter w(mem);
  write(w);
  // The bytes are read from the filter itself, so whatever the writer still holds has to be pushed
  // out first.
  w.Flush();
  return std::vector<int>(mem.GetBufferStart(), mem.GetBufferStart() + mem.Count());
}

// The cases sit on both sides of each change of length. For 1131, 1131 - 108 = 1023 = 3 * 256 +
// 255, giving 247 + 3 = 250 and 255; 1132 no longer fits that form and becomes 28, 4, 108.
TEST(CFFDictOperands, Integers) {
  struct Case {
    Int32 v;
    std::vector<int> bytes;
  } cases[] = {
      {0, {139}},          {107, {246}},        {-107, {32}},           {108, {247, 0}},
      {1131, {250, 255}},  {-108, {251, 0}},    {-1131, {254, 255}},    {1132, {28, 4, 108}},
      {32767, {28, 127, 255}}, {-32768, {28, 128, 0}}, {32768, {29, 0, 0, 128, 0}},
      {-32769, {29, 255, 255, 127, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(Encoded([&](FilterWriter& w) { WriteCFFDictInt(w, c.v); }), c.bytes);
  }
}

// After the 30, each half byte is one character: A is the point, E the minus, C stands for "E-"
// and F ends the number, doubled where needed to fill the last byte.
TEST(CFFDictOperands, Reals) {
  struct Case {
    double v;
    std::vector<int> bytes;
  } cases[] = {
      {0.5, {30, 0x0A, 0x5F}},
      {-2.25, {30, 0xE2, 0xA2, 0x5F}},
      {12.0, {151}},                         // an integer value is written as one
      {1e-10, {30, 0x1C, 0x10, 0xFF}},       // "1e-10": E- takes the minus with it
      {2.5e+20, {30, 0x2A, 0x5B, 0x20, 0xFF}},  // "2.5e+20": the plus is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(Encoded([&](FilterWriter& w) { WriteCFFDictReal(w, c.v); }), c.bytes);
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
