/*
 * Checks the lookup functions for simple case mapping, mirrored characters and PDFDocEncoding.
 * Sample rows pin chosen values, and sweeps over the input range then count the entries, so an
 * entry added or dropped outside the samples is noticed too. The lookups differ in how they report
 * a miss: case mapping returns its input, mirroring returns 0 and the PDFDoc lookup returns
 * kNoPDFDocCode.
 */
#include <gtest/gtest.h>

#include "Common/UnicodeTables.h"

namespace zel::Uni {
namespace {

struct Mapping {
  UInt32 from, to;
};

// Mappings go from one code point to one. U+00DF therefore has no upper form here, although U+1E9E
// lowers to it. Values above 0x10FFFF come back unchanged.
TEST(UnicodeTables, SimpleCaseMappings) {
  const Mapping upper[] = {
      {0x61, 0x41},       {0x41, 0x41},       {0x7B, 0x7B},       {0xDF, 0xDF},
      {0xB5, 0x39C},      {0xFF, 0x178},      {0x3C2, 0x3A3},     {0x1F80, 0x1F88},
      {0x13F8, 0x13F8},   {0x10428, 0x10400}, {0x118DF, 0x118BF}, {0x345, 0x399},
      {0xAB70, 0xAB70},   {0x10D0, 0x10D0},   {0x110000, 0x110000}, {0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& m : upper) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << m.from);
    EXPECT_EQ(m.to, SimpleUpperCase(m.from));
  }
  const Mapping lower[] = {
      {0x41, 0x61},       {0x130, 0x69},      {0x1E9E, 0xDF},       {0x2126, 0x3C9},
      {0x13A0, 0x13A0},   {0x10400, 0x10428}, {0x118BF, 0x118DF},   {0x1C90, 0x1C90},
      {0x104B0, 0x104B0}, {0x1E900, 0x1E900}, {0x5B, 0x5B},         {0xC0, 0xE0},
  };
  for (const auto& m : lower) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << m.from);
    EXPECT_EQ(m.to, SimpleLowerCase(m.from));
  }
}

TEST(UnicodeTables, CaseMappingCountsAndRange) {
  UInt32 upper = 0, lower = 0, highest_upper = 0, highest_lower = 0;
  // Ascending order means that the last hit recorded is also the highest mapped code point.
  for (UInt32 cp = 0; cp <= 0x10FFFF; ++cp) {
    if (SimpleUpperCase(cp) != cp) {
      ++upper;
      highest_upper = cp;
    }
    if (SimpleLowerCase(cp) != cp) {
      ++lower;
      highest_lower = cp;
    }
  }
  EXPECT_EQ(1100u, upper);
  EXPECT_EQ(1092u, lower);
  EXPECT_EQ(0x118DFu, highest_upper);
  EXPECT_EQ(0x118BFu, highest_lower);
}

TEST(UnicodeTables, MirroredCharacters) {
  const Mapping cases[] = {
      {0x28, 0x29},     {0x29, 0x28},   {0x2264, 0x2265}, {0x221F, 0x2BFE}, {0x2BFE, 0x221F},
      {0x2243, 0x22CD}, {0x22CD, 0x2243}, {0xFF63, 0xFF62}, {0x41, 0},       {0x2E55, 0},
      {0x2211, 0},      {0, 0},         {0x110000, 0},
  };
  for (const auto& m : cases) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << m.from);
    EXPECT_EQ(m.to, GetMirroredChar(m.from));
  }
  UInt32 count = 0, first = 0, last = 0;
  for (UInt32 cp = 0; cp <= 0x10FFFF; ++cp) {
    const UInt32 m = GetMirroredChar(cp);
    if (!m) continue;
    // Taken while count is still 0, so it keeps the lowest mirrored code point.
    if (!count) first = cp;
    last = cp;
    ++count;
    EXPECT_EQ(cp, GetMirroredChar(m)) << "pair not symmetric at U+" << std::hex << cp;
  }
  EXPECT_EQ(420u, count);
  EXPECT_EQ(0x28u, first);
  EXPECT_EQ(0xFF63u, last);
}

// The lookup uses the low 16 bits, so 0x10041 gives the code of 0x41. U+00A0 has no code, since
// 0xA0 stands for the euro sign.
TEST(UnicodeTables, PDFDocEncoding) {
  const Mapping cases[] = {
      {0x20AC, 0xA0},  {0x2022, 0x80},  {0x02DC, 0x1F}, {0x02D8, 0x18}, {0x017E, 0x9E},
      {0xFB01, 0x93},  {0x09, 0x09},    {0x41, 0x41},   {0xA1, 0xA1},   {0xFF, 0xFF},
      {0x10041, 0x41}, {0x00A0, kNoPDFDocCode}, {0x00AD, kNoPDFDocCode},
      {0x0000, kNoPDFDocCode}, {0x007F, kNoPDFDocCode}, {0x0008, kNoPDFDocCode},
      {0x0100, kNoPDFDocCode}, {0xFFFF, kNoPDFDocCode},
  };
  for (const auto& m : cases) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << m.from);
    EXPECT_EQ(m.to, UnicodeToPDFDocEncoding(m.from));
  }
  // 232 units have a code, and decoding a code gives its unit back.
  int mapped = 0;
  for (UInt32 u = 0; u <= 0xFFFF; ++u) {
    const UInt32 code = UnicodeToPDFDocEncoding(u);
    if (code == kNoPDFDocCode) continue;
    ++mapped;
    EXPECT_EQ(u, PDFDocEncodingToUnicode(static_cast<UInt8>(code)));
  }
  // Decoding accepts more than encoding produces: byte 0 decodes to unit 0, though unit 0 has no
  // code. Undefined bytes decode to 0xFFFD.
  EXPECT_EQ(232, mapped);
  EXPECT_EQ(0xFFFD, PDFDocEncodingToUnicode(0x7F));
  EXPECT_EQ(0xFFFD, PDFDocEncodingToUnicode(0x9F));
  EXPECT_EQ(0xFFFD, PDFDocEncodingToUnicode(0xAD));
  EXPECT_EQ(0, PDFDocEncodingToUnicode(0));
}

}  // namespace
}  // namespace zel::Uni
