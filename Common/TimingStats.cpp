#include "Common/TimingStats.h"

#include <cstring>

#include "Common/Cpuid.h"

namespace zel {
namespace Common {

UInt32 PipelineThreadCountFor(const char vendor[12], UInt32 leaf4_eax, UInt32 ext8_ecx, UInt32 requested) noexcept {
  UInt32 cores = 1;
  if (std::memcmp(vendor, "GenuineIntel", 12) == 0) {
    cores = (leaf4_eax >> 26) + 1;
  } else if (std::memcmp(vendor, "AuthenticAMD", 12) == 0) {
    cores = (ext8_ecx & 0xF) + 1;
  }
  const UInt32 limit = cores > 1 ? 2 : 1;
  if (requested == 0 || requested >= limit) return limit;
  return 1;
}

namespace {

// What the rule reads from the processor. Asked once: in a virtual machine
// every cpuid instruction traps to the hypervisor, and images ask per slice
// run.
struct PipelineCpuFacts {
  char vendor[12] = {};
  UInt32 leaf4_eax = 0;
  UInt32 ext8_ecx = 0;
};

PipelineCpuFacts QueryPipelineCpuFacts() noexcept {
  PipelineCpuFacts f;
  UInt32 r[4];
  if (CpuidQuery(0, 0, r)) {
    std::memcpy(f.vendor, &r[1], 4);  // EBX, EDX, ECX
    std::memcpy(f.vendor + 4, &r[3], 4);
    std::memcpy(f.vendor + 8, &r[2], 4);
  }
  UInt32 leaf4[4] = {}, ext8[4] = {};
  if (std::memcmp(f.vendor, "GenuineIntel", 12) == 0) CpuidQuery(4, 0, leaf4);
  if (std::memcmp(f.vendor, "AuthenticAMD", 12) == 0) CpuidQuery(0x80000008u, 0, ext8);
  f.leaf4_eax = leaf4[0];
  f.ext8_ecx = ext8[2];
  return f;
}

}  // namespace

UInt32 PipelineThreadCount(UInt32 requested) noexcept {
  static const PipelineCpuFacts facts = QueryPipelineCpuFacts();
  return PipelineThreadCountFor(facts.vendor, facts.leaf4_eax, facts.ext8_ecx, requested);
}

}  // namespace Common
}  // namespace zel
