// The random generator's set-up step: it runs before bytes are drawn, and a
// failing one stops the draw.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "Crypto/AESKeySchedule.h"
#include "Common/Crypto/OpenSSLLibrary.h"

namespace zel {
namespace Common {
namespace {

// The set-up step is a plain function pointer and carries no context, so the count has to be a
// global.
int g_set_ups = 0;
void CountSetUp() { ++g_set_ups; }
void FailSetUp() { throw std::runtime_error("no providers"); }

TEST(RandomBytes, SetUpRunsBeforeEveryDrawAndItsFailureStopsIt) {
  std::vector<Byte> bytes(64, 0);
  SetRandomGeneratorSetUp(&CountSetUp);
  FillRandomBytes(bytes.data(), bytes.size());
  // A draw of zero bytes still runs the set-up step, which brings the count to 2.
  FillRandomBytes(bytes.data(), 0);
  EXPECT_EQ(g_set_ups, 2);
  bool any = false;
  // For 64 random bytes to be all zero has a chance of 1 in 2^512, so this does not fail by bad
  // luck.
  for (Byte b : bytes) any = any || b != 0;
  EXPECT_TRUE(any);

  SetRandomGeneratorSetUp(&FailSetUp);
  std::vector<Byte> untouched(16, 0);
  EXPECT_THROW(FillRandomBytes(untouched.data(), untouched.size()), std::runtime_error);
  EXPECT_EQ(untouched, std::vector<Byte>(16, 0));

  // Null removes the step: the draw works again and the count stays at 2. It also keeps the
  // failing step from reaching later tests.
  SetRandomGeneratorSetUp(nullptr);
  FillRandomBytes(bytes.data(), bytes.size());
  EXPECT_EQ(g_set_ups, 2);
}

TEST(RandomBytes, TheCryptoLibraryIsLoadedOnceOnFirstUse) {
  const OpenSSLFunctions* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = GetOpenSSL(); });
  std::thread b([&] { seen[1] = GetOpenSSL(); });
  a.join();
  b.join();
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(GetOpenSSL(), seen[0]);
  EXPECT_TRUE(seen[0]->rand_bytes && seen[0]->provider_load && seen[0]->provider_unload);
}

}  // namespace
}  // namespace Common
}  // namespace zel
