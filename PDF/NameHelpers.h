// The parts of a dotted form-field name ("form1.page1.name") and the
// CIDSet bit set of the glyph ids a generated font holds.
#pragma once

#include <set>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/UString.h"

namespace zel {
namespace PDF {

// The parts between dots, in order; leading, repeated and trailing dots
// give no empty parts; an empty text gives none.
std::vector<UString> SplitDottedName(const UString& text);

// One bit per glyph id, glyph 0 the most significant bit of the first
// byte, in (largest id + 8) / 8 bytes. The set must not be empty.
void MakeGlyphIdBitSet(const std::set<UInt16>& glyphs, std::vector<Byte>& out);

}  // namespace PDF
}  // namespace zel
