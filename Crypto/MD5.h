// MD5 (RFC 1321) of one buffer in one call. The working state lives on the
// stack and is wiped before the call returns.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Crypto {

constexpr UInt32 kMD5DigestSize = 16;

void MD5(const Byte* data, UInt32 length, Byte* digest);

}  // namespace Crypto
}  // namespace zel
