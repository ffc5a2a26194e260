// Inflating a zlib stream in tests, checked with the test's expectations.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace testing_support {

// The bytes of the zlib stream `z`, which should inflate to `expected`
// bytes at most (one more is given room, so that a longer stream shows);
// empty, with a failed expectation, when zlib refuses it.
inline std::vector<Byte> InflateZlib(const std::vector<Byte>& z, size_t expected) {
  std::vector<Byte> out(expected + 1);
  uLongf size = static_cast<uLongf>(out.size());
  const int ret = uncompress(out.data(), &size, z.data(), static_cast<uLong>(z.size()));
  EXPECT_EQ(ret, Z_OK);
  out.resize(ret == Z_OK ? size : 0);
  return out;
}

}  // namespace testing_support
}  // namespace zel
