#include "Common/TimingStats.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zel {
namespace {

using Common::TimingStats;

TEST(TimingStats, SamplesKeepShortestLongestAndTotal) {
  TimingStats<4> t;
  t.AddSample(2, 0.5);
  EXPECT_EQ(t.Get(2).count, 1);
  EXPECT_EQ(t.Get(2).shortest, 0.5);
  EXPECT_EQ(t.Get(2).longest, 0.5);
  EXPECT_EQ(t.Get(2).total, 0.5);
  t.AddSample(2, 1.25);
  EXPECT_EQ(t.Get(2).count, 2);
  EXPECT_EQ(t.Get(2).shortest, 0.5);
  EXPECT_EQ(t.Get(2).longest, 1.25);
  EXPECT_EQ(t.Get(2).total, 1.75);
  t.AddSample(2, 0.25);
  EXPECT_EQ(t.Get(2).shortest, 0.25);
  EXPECT_EQ(t.Get(0).count, 0);
  t.AddSample(4, 1.0);  // past the last category: ignored
}

TEST(TimingStats, LapKeepsTheStart) {
  TimingStats<4> t(Common::kProcessCpuClock);
  t.Lap(1);
  volatile double spin = 0;
  for (int i = 0; i < 200000; ++i) spin = spin + i;
  t.Lap(1);
  ASSERT_EQ(t.Get(1).count, 2);
  // Both laps run from the same start, so the second is the longer.
  EXPECT_GE(t.Get(1).longest, t.Get(1).shortest);
  EXPECT_GT(t.Get(1).longest, 0);
}

TEST(TimingStats, NestedSectionsChargeTheInnermost) {
  TimingStats<17> t;
  t.BeginSection(3);
  t.BeginSection(5);
  t.EndSection();
  t.EndSection();
  EXPECT_EQ(t.Get(3).count, 2);  // before 5 began and after it ended
  EXPECT_EQ(t.Get(5).count, 1);
  EXPECT_EQ(t.OpenSections(), 0u);
  // Ending with nothing open changes nothing.
  t.EndSection();
  EXPECT_EQ(t.Get(3).count, 2);
  EXPECT_EQ(t.Get(5).count, 1);
}

TEST(TimingStats, SectionGuardEndsOnException) {
  TimingStats<17> t;
  try {
    TimingStats<17>::Section outer(t, 0);
    TimingStats<17>::Section inner(t, 1);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(t.OpenSections(), 0u);
  EXPECT_EQ(t.Get(1).count, 1);
  EXPECT_EQ(t.Get(0).count, 2);  // before and after the inner section
}

TEST(PipelineThreadCount, VendorsAndRequests) {
  struct Case {
    const char* vendor;
    UInt32 leaf4_eax;
    UInt32 ext8_ecx;
    UInt32 requested;
    UInt32 expected;
  };
  const Case cases[] = {
      {"GenuineIntel", 3u << 26, 0, 0, 2},  // four cores
      {"GenuineIntel", 0, 0, 0, 1},         // one core
      {"GenuineIntel", 0x3FFFFFFu, 0, 0, 1},  // only bits 26 to 31 count
      {"AuthenticAMD", 0, 7, 0, 2},
      {"AuthenticAMD", 0, 0xF0, 0, 1},  // only bits 0 to 3 count
      {"AuthenticAMD", 0, 1, 1, 1},
      {"AuthenticAMD", 0, 1, 8, 2},
      {"GenuineIntel", 7u << 26, 0, 2, 2},
      {"HygonGenuine", 7u << 26, 7, 0, 1},  // other vendors count one core
      {"HygonGenuine", 7u << 26, 7, 8, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Common::PipelineThreadCountFor(c.vendor, c.leaf4_eax, c.ext8_ecx, c.requested), c.expected)
        << c.vendor << " " << c.requested;
  // On this machine: never more than two, one when asked for one.
  EXPECT_LE(Common::PipelineThreadCount(0), 2u);
  EXPECT_GE(Common::PipelineThreadCount(0), 1u);
  EXPECT_EQ(Common::PipelineThreadCount(1), 1u);
  EXPECT_LE(Common::PipelineThreadCount(8), 2u);
}

}  // namespace
}  // namespace zel
