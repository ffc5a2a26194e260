#include "Common/Cpuid.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zel {
namespace Common {

bool CpuidQuery(UInt32 leaf, UInt32 subleaf, UInt32 regs[4]) noexcept {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid_count checks the highest leaf of the leaf's range (and, on
  // i386, that the instruction exists at all).
  if (!__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) return false;
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  (void)subleaf;
  return false;
#endif
}

}  // namespace Common
}  // namespace zel
