/*
 * Checks the fixed-width cross-reference entry, whose offset takes ten digits and generation five,
 * and the refusal of offsets that do not fit.
 */
#include "SDF/XRefEntry.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"

namespace zel {
namespace SDF {
namespace {

TEST(XRefEntry, TenDigitsAndNoMore) {
  struct Case {
    UInt64 offset;
    UInt32 gen;
    bool in_use;
    const char* expected;
  };
  const Case cases[] = {
      {0, 65535, false, "0000000000 65535 f\r\n"},
      {17, 0, true, "0000000017 00000 n\r\n"},
      {9999999999ull, 3, true, "9999999999 00003 n\r\n"},
      {4294967296ull, 0, true, "4294967296 00000 n\r\n"},
      {5, 0x10002, true, "0000000005 00002 n\r\n"},  // generations keep 16 bits
  };
  for (const Case& c : cases) {
    char out[kXRefEntrySize];
    WriteXRefEntry(out, c.offset, c.gen, c.in_use);
    // The length is passed because the buffer has no terminator.
    EXPECT_EQ(std::string(out, kXRefEntrySize), c.expected);
  }
  // The first offset is the smallest with eleven digits, the second the largest 64-bit value.
  for (UInt64 offset : {10000000000ull, ~0ull}) {
    char out[kXRefEntrySize];
    EXPECT_THROW(WriteXRefEntry(out, offset, 0, true), Common::Exception) << offset;
  }
}

}  // namespace
}  // namespace SDF
}  // namespace zel
