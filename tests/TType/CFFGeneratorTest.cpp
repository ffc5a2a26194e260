/*
 * Compares the bytes CFFGenerator writes with expected sequences for Type 2 operands, DICT
 * operands and whole charstrings. Capture runs a lambda against the generator and returns what was
 * written. The error tests check that NaN, numbers out of range and short outlines throw instead
 * of giving wrong bytes. The last test covers string ids, which the generator keeps as state
 * between calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Common/Exception.h"
#include "TType/CFFGenerator.h"
#include "tests/TType/TTypeTestSupport.h"

using namespace zel;
using CFF::CFFGenerator;
using test::Bytes;
using test::Capture;

namespace {

// Shared by both operand tests, though the same value may need different bytes: 40000 is a small
// calculation in a charstring but a plain 32-bit integer in a DICT.
struct NumCase {
  double value;
  Bytes bytes;
};

TEST(CFFGenerator, Type2Operands) {
  // The cases sit on the edges where the form changes. Up to 107 either way, a value is one byte
  // of v + 139; 500 takes two, as 500 - 108 = 392 = 1 * 256 + 136 gives 248, 136. For 40000 the
  // parts are 39 and 64, written as 39 1024 mul 64 add. For -40000 the shift rounds down, giving
  // -40 and 960. A fraction beyond 16 bits is added as a separate fixed-point operand.
  const NumCase cases[] = {
      {0, {139}},
      {107, {246}},
      {-107, {32}},
      {108, {247, 0}},
      {500, {248, 136}},
      {1131, {250, 255}},
      {-108, {251, 0}},
      {-1131, {254, 255}},
      {1132, {28, 0x04, 0x6C}},
      {32767, {28, 0x7F, 0xFF}},
      {-32768, {28, 0x80, 0x00}},
      {2.5, {255, 0x00, 0x02, 0x80, 0x00}},
      {-0.5, {255, 0xFF, 0xFF, 0x80, 0x00}},
      {1638.4, {255, 0x06, 0x66, 0x66, 0x66}},
      // Beyond 16 bits: (v >> 10) * 1024 + (v & 1023).
      {40000, {178, 250, 148, 12, 24, 203, 12, 10}},
      {-40000, {99, 250, 148, 12, 24, 250, 84, 12, 10}},
      {40000.5, {178, 250, 148, 12, 24, 203, 12, 10, 255, 0x00, 0x00, 0x80, 0x00, 12, 10}},
      {32767.5, {255, 0x7F, 0xFF, 0x80, 0x00}},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.value);
    CFFGenerator gen;
    EXPECT_EQ(Capture(gen, [&] { gen.WriteType2Num(c.value); }), c.bytes);
  }
}

TEST(CFFGenerator, Type2NumberErrors) {
  CFFGenerator gen;
  try {
    Capture(gen, [&] { gen.WriteType2Num(std::nan("")); });
    FAIL() << "NaN was written";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Unexpected NaN in CFF data");
    EXPECT_STREQ(e.GetCondition(), "!Math::IsNotANumber(num)");
    EXPECT_STREQ(e.GetFunction(), "WriteType2Num");
  }
  // Numbers that no operand form can hold are refused rather than wrapped.
  for (double v : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   4294967296.0, -2147483649.5}) {
    SCOPED_TRACE(v);
    try {
      Capture(gen, [&] { gen.WriteType2Num(v); });
      FAIL() << "out-of-range number was written";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "Number out of range in CFF data");
    }
  }
  // The largest 32-bit values still work.
  EXPECT_NO_THROW(Capture(gen, [&] { gen.WriteType2Num(2147483647.0); }));
  // The lowest 32-bit integer, just inside the range whose far side was refused above.
  EXPECT_NO_THROW(Capture(gen, [&] { gen.WriteType2Num(-2147483648.0); }));
}

TEST(CFFGenerator, DictOperands) {
  // Integers that fit 32 bits keep an integer form; the rest become decimal text packed in
  // nibbles, where a is the point, b the exponent, c a negative exponent, e the minus and f the
  // end. So -2.25 packs as e2 a2 5f. A positive exponent loses its plus sign, and 3e10 is a whole
  // number but too large for the integer form.
  const NumCase cases[] = {
      {0, {139}},
      {-107, {32}},
      {1000, {250, 124}},
      {-1131, {254, 255}},
      {32767, {28, 0x7F, 0xFF}},
      {40000, {29, 0x00, 0x00, 0x9C, 0x40}},
      {-99999999, {29, 0xFA, 0x0A, 0x1F, 0x01}},
      {0.001, {30, 0x0A, 0x00, 0x1F}},
      {-2.25, {30, 0xE2, 0xA2, 0x5F}},
      {0.5, {30, 0x0A, 0x5F}},
      {1.5, {30, 0x1A, 0x5F}},
      {12.25, {30, 0x12, 0xA2, 0x5F}},
      {0.000488281, {30, 0x0A, 0x00, 0x04, 0x88, 0x28, 0x1F}},
      // An even number of nibbles is ended by a byte of its own.
      {1e-05, {30, 0x1C, 0x05, 0xFF}},
      {1.5e+20, {30, 0x1A, 0x5B, 0x20, 0xFF}},
      {3e10, {30, 0x3B, 0x10, 0xFF}},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.value);
    CFFGenerator gen;
    EXPECT_EQ(Capture(gen, [&] { gen.WriteDictNum(c.value); }), c.bytes);
  }
}

// The operators take their points from one flat list of absolute x, y pairs: one pair for 1 (move)
// and 2 (line), three for 3 (cubic), two for 4 (quadratic), none for 6 (close).
struct CharStringCase {
  const char* name;
  std::vector<Byte> ops;
  std::vector<double> coords;
  double width;
  Bytes bytes;
};

TEST(CFFGenerator, CharStrings) {
  // The width comes first, then steps relative to the last point with y negated, so -700 is
  // written as +700. The quadratic from 0,0 over 30,-30 to 60,0 gets the control points 20,-20 and
  // 40,-20, a third of the way from the middle control point to each end, so its x steps are 20,
  // 20 and 20.
  const CharStringCase cases[] = {
      {"no outline", {}, {}, 500, {248, 136, 14}},
      {"zero-length line dropped",
       {1, 2, 2},
       {100, -700, 100, -700, 600, -700},
       0,
       {139, 239, 249, 80, 21, 248, 136, 139, 5, 14}},
      {"zero-length line after a curve kept",
       {1, 3, 2, 6},
       {0, 0, 10, -10, 20, -10, 30, 0, 30, 0},
       0,
       {139, 139, 139, 21, 149, 149, 149, 139, 149, 129, 8, 139, 139, 5, 14}},
      {"closes and unknown bytes write nothing",
       {1, 6, 9, 1, 6},
       {1, -2, 4, -6},
       1,
       {140, 140, 141, 21, 142, 143, 21, 14}},
      {"quadratic written as its cubic",
       {1, 4},
       {0, 0, 30, -30, 60, 0},
       1,
       {140, 139, 139, 21, 159, 159, 159, 139, 159, 119, 8, 14}},
      {"fractional width stays fixed point", {}, {}, 1638.4, {255, 0x06, 0x66, 0x66, 0x66, 14}},
  };
  for (const CharStringCase& c : cases) {
    SCOPED_TRACE(c.name);
    CFFGenerator gen;
    EXPECT_EQ(Capture(gen, [&] { gen.WriteCharString(c.ops, c.coords, c.width); }), c.bytes);
  }
}

TEST(CFFGenerator, CharStringErrors) {
  CFFGenerator gen;
  const std::vector<Byte> ops = {1, 2};
  try {
    Filters::MemoryFilter out(64, false);
    Filters::FilterWriter writer(out);
    gen.SetWriter(&writer);
    // Only the x of the line is NaN, so the valid move before it does not hide the error.
    const std::vector<double> coords = {0, 0, std::nan(""), 5};
    gen.WriteCharString(ops, coords, 500);
    FAIL() << "NaN coordinate was written";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Unexpected NaN in CFF data");
  }
  // An outline whose operators want more coordinates than it has.
  try {
    Capture(gen, [&] {
      // A move and a line need four values, so the line's y is missing and must not be read from
      // beyond the end.
      const std::vector<double> coords = {0, 0, 1};
      gen.WriteCharString(ops, coords, 500);
    });
    FAIL() << "short outline was written";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Glyph outline has fewer coordinates than its operators need");
  }
}

TEST(CFFGenerator, StringsGetSidsFrom391) {
  CFFGenerator gen;
  // CFF predefines the ids 0 to 390, so a font's own strings start at 391.
  EXPECT_EQ(gen.AddString("A"), 391);
  EXPECT_EQ(gen.AddString("B"), 392);
  // A repeated string gets its first id back and takes no new place in the list.
  EXPECT_EQ(gen.AddString("A"), 391);
  EXPECT_EQ(gen.GetStrings().size(), 2u);
}

}  // namespace
