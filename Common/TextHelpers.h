// Small text utilities: integers written into caller buffers, base64 between
// byte strings, and a test whether UTF-16 text fits an 8-bit encoding.
#pragma once

#include <string>

#include "Common/BasicTypes.h"

namespace zel {

// The standard base64 alphabet (RFC 4648).
extern const char kBase64Alphabet[65];

// Write the digits of `value` and a terminating NUL into `buffer` and return
// the number of characters before the NUL. Digits above 9 are lower-case
// letters; a base outside 2..36 is taken as 10. Only the signed forms in
// base 10 write a minus sign; in other bases a negative value is written as
// its two's complement of the same width. The buffer holds up to 33 bytes
// (32-bit forms) or 65 bytes (64-bit forms) in base 2.
UInt32 IntToString32(Int32 value, char* buffer, int base = 10) noexcept;
UInt32 IntToString64(Int64 value, char* buffer, int base = 10) noexcept;
UInt32 UIntToString32(UInt32 value, char* buffer, int base = 10) noexcept;
UInt32 UIntToString64(UInt64 value, char* buffer, int base = 10) noexcept;

// Base64 with "=" padding to a multiple of four characters.
std::string EncodeBase64(const void* bytes, size_t length);
// Writes the four base64 characters of a group of `count` bytes (1 to 3;
// a short group is padded with "=") to out[0..3].
void EncodeBase64Group(const Byte* group, UInt32 count, char* out) noexcept;
// Decodes up to the end, the first "=" or the first byte outside the
// alphabet, whichever comes first; never fails.
std::string DecodeBase64(const std::string& text);

// Whether every unit of the text fits the 8-bit encoding `kind`:
// 0 Latin-1 (units up to 0xFF), 1 and 3 non-zero units with bit 7 clear,
// 2 PDFDocEncoding, 4 non-zero units. Other kinds are false; an empty text
// is always true.
bool CanEncodeText(const UInt16* units, UInt32 count, int kind) noexcept;
bool CanEncodeText(const Unicode* units, UInt32 count, int kind) noexcept;

}  // namespace zel
