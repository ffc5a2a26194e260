// Operands of CFF DICT data (integers and reals in the compact forms of the
// CFF format) and the table of custom strings of a CFF font being written.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

// One byte for -107..107, two for -1131..1131, 28 + 16 bits, or 29 + 32 bits.
void WriteCFFDictInt(FilterWriter& w, Int32 v);
// A real that is an integer is written as one; others as nibbles of the
// "%g" text after the byte 30, ended with 0xF.
void WriteCFFDictReal(FilterWriter& w, double v);

// Strings beyond the 391 standard strings, numbered in the order first met.
class CFFStringTable {
 public:
  static constexpr Int32 kStandardStrings = 391;
  // The identifier of `name`, adding it when new.
  Int32 GetId(const std::string& name);
  const std::vector<std::string>& GetStrings() const noexcept { return m_strings; }

 private:
  std::map<std::string, Int32> m_ids;
  std::vector<std::string> m_strings;
};

}  // namespace Filters
}  // namespace zel
