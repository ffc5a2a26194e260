// Per-code-point character properties from fixed tables: simple case
// mappings (Unicode 7.0), mirrored glyphs of bidirectional-mirrored
// characters (Unicode 13.0) and the PDFDocEncoding byte of a UTF-16 unit.
// None of them fails or keeps state.
#pragma once

#include "Common/BasicTypes.h"

namespace zel::Uni {

// The simple uppercase mapping of cp, or cp itself.
UInt32 SimpleUpperCase(UInt32 cp) noexcept;
// The simple lowercase mapping of cp, or cp itself.
UInt32 SimpleLowerCase(UInt32 cp) noexcept;
// The mirrored glyph of cp, or 0 when it has none.
UInt32 GetMirroredChar(UInt32 cp) noexcept;

// The result of UnicodeToPDFDocEncoding for a unit without a code.
inline constexpr UInt32 kNoPDFDocCode = 0xFFFFFFFFu;
// The PDFDocEncoding byte of the UTF-16 unit in the low 16 bits of unit, or
// kNoPDFDocCode.
UInt32 UnicodeToPDFDocEncoding(UInt32 unit) noexcept;

// The UTF-16 unit of a PDFDocEncoding byte: U+FFFD for the undefined codes,
// U+0000 for byte 0.
UInt16 PDFDocEncodingToUnicode(UInt8 byte) noexcept;

}  // namespace zel::Uni
