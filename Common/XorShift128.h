// Marsaglia's xorshift128 generator on 32-bit words (shifts 11, 19 and 8).
// Fast and small, not cryptographic: it names generated resources and probe
// files, never secrets. Plain data owned by its user.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

class XorShift128 {
 public:
  struct State {
    UInt32 x, y, z, w;
  };

  XorShift128() = default;
  explicit XorShift128(UInt32 seed) { Seed(seed); }

  // Seeds the generator; a seed of 0 takes the low 32 bits of the monotonic
  // clock in nanoseconds instead (and 1 when that reads 0 as well).
  void Seed(UInt32 seed);
  // Seed with a given clock reading in place of the monotonic clock.
  void SeedWithClockReading(UInt32 seed, Int64 clock_nanoseconds) noexcept;

  UInt32 Next() noexcept {
    const UInt32 t = m_x ^ (m_x << 11);
    m_x = m_y;
    m_y = m_z;
    m_z = m_w;
    m_w = m_w ^ (m_w >> 19) ^ t ^ (t >> 8);
    return m_w;
  }

  // The seed actually used by the last Seed, after the zero replacements.
  UInt32 GetSeed() const noexcept { return m_seed; }
  State GetState() const noexcept { return State{m_x, m_y, m_z, m_w}; }

  // The generator words a seed starts from, before the discarded rounds.
  static State InitialState(UInt32 seed) noexcept;

  // Rounds run and discarded after seeding so that close seeds diverge.
  static constexpr int kWarmUpRounds = 37;

 private:
  UInt32 m_x = 0;
  UInt32 m_y = 0;
  UInt32 m_z = 0;
  UInt32 m_w = 0;
  UInt32 m_seed = 0;
};

}  // namespace Common
}  // namespace zel
