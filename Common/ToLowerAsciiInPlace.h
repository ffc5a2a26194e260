// In-place ASCII lower-casing of a byte buffer, for comparing keywords
// without regard to case. Bytes outside A..Z (UTF-8 sequences among them)
// are left exactly as they are.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

// Adds 0x20 to every byte from 0x41 to 0x5A in [bytes, bytes + length).
// A length of 0 does not touch the pointer.
void ToLowerAsciiInPlace(char* bytes, UInt32 length) noexcept;

}  // namespace Common
}  // namespace zel
