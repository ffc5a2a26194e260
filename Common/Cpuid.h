// The processor identification instruction, where the target has one.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

// EAX, EBX, ECX and EDX of `leaf` and `subleaf`; false (all zero) when the
// leaf is past the highest one supported or the target has no such query.
bool CpuidQuery(UInt32 leaf, UInt32 subleaf, UInt32 regs[4]) noexcept;

}  // namespace Common
}  // namespace zel
