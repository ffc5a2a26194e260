// The hex digit value against the C library's reading of a one-digit number.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "Common/HexDigit.h"

namespace zel {
namespace {

TEST(HexDigit, EveryByteAgreesWithStrtol) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const char text[2] = {static_cast<char>(c), '\0'};
    const int expected = std::isxdigit(c) ? static_cast<int>(std::strtol(text, nullptr, 16)) : -1;
    EXPECT_EQ(Common::HexDigitValue(c), expected);
  }
}

TEST(HexDigit, NegativeValuesAreNoDigits) {
  EXPECT_EQ(Common::HexDigitValue(-1), -1);  // end of input from a reader
  EXPECT_EQ(Common::HexDigitValue(static_cast<char>(0xC1)), -1);  // a high byte in a signed char
  static_assert(Common::HexDigitValue('f') == 15 && Common::HexDigitValue('A') == 10);
}

}  // namespace
}  // namespace zel
