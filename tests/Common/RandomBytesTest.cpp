// The random generator's set-up step: it runs before bytes are drawn, and a
// failing one stops the draw.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "Common/Crypto/AESKeySchedule.h"

namespace zel {
namespace Common {
namespace {

int g_set_ups = 0;
void CountSetUp() { ++g_set_ups; }
void FailSetUp() { throw std::runtime_error("no providers"); }

TEST(RandomBytes, SetUpRunsBeforeEveryDrawAndItsFailureStopsIt) {
  std::vector<Byte> bytes(64, 0);
  SetRandomGeneratorSetUp(&CountSetUp);
  FillRandomBytes(bytes.data(), bytes.size());
  FillRandomBytes(bytes.data(), 0);
  EXPECT_EQ(g_set_ups, 2);
  bool any = false;
  for (Byte b : bytes) any = any || b != 0;
  EXPECT_TRUE(any);

  SetRandomGeneratorSetUp(&FailSetUp);
  std::vector<Byte> untouched(16, 0);
  EXPECT_THROW(FillRandomBytes(untouched.data(), untouched.size()), std::runtime_error);
  EXPECT_EQ(untouched, std::vector<Byte>(16, 0));

  SetRandomGeneratorSetUp(nullptr);
  FillRandomBytes(bytes.data(), bytes.size());
  EXPECT_EQ(g_set_ups, 2);
}

}  // namespace
}  // namespace Common
}  // namespace zel
