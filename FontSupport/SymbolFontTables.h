// Raw pair lists behind the symbol-font code tables; private to font support.
#pragma once

#include "Common/BasicTypes.h"

namespace zel::FontSupport {

// One glyph of a symbol font: the character it shows and its byte code.
struct SymbolCodePair {
  UInt16 unicode;
  UInt8 code;
};

namespace detail {

struct SymbolCodeTableData {
  const char* name;
  const SymbolCodePair* pairs;
  UInt32 count;
};

// Indexed by the second hexadecimal digit of a symbol font's private-use base.
constexpr UInt32 kSymbolTableCount = 16;
extern const SymbolCodeTableData kSymbolCodeTables[kSymbolTableCount];

}  // namespace detail
}  // namespace zel::FontSupport
