#include "Common/XorShift128.h"

#include "Common/Clock.h"

namespace zel {
namespace Common {
namespace {

constexpr UInt32 RotateLeft(UInt32 v, int n) noexcept {
  return (v << n) | (v >> (32 - n));
}

}  // namespace

XorShift128::State XorShift128::InitialState(UInt32 seed) noexcept {
  return State{seed, RotateLeft(seed, 27), RotateLeft(seed, 15), RotateLeft(seed, 7)};
}

void XorShift128::Seed(UInt32 seed) {
  SeedWithClockReading(seed, seed == 0 ? GetClockNanoseconds(kMonotonicClock) : 0);
}

void XorShift128::SeedWithClockReading(UInt32 seed, Int64 clock_nanoseconds) noexcept {
  UInt32 s = seed;
  if (s == 0) s = static_cast<UInt32>(static_cast<UInt64>(clock_nanoseconds));
  if (s == 0) s = 1;
  const State st = InitialState(s);
  m_x = st.x;
  m_y = st.y;
  m_z = st.z;
  m_w = st.w;
  m_seed = s;
  for (int i = 0; i < kWarmUpRounds; ++i) Next();
}

}  // namespace Common
}  // namespace zel
