// A small reader of embedded CMap streams: codespace ranges (byte length
// of codes) and bfchar/bfrange mappings to UTF-16. It serves ToUnicode
// entries and embedded Type 0 encodings until the full CMap model exists.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Fnt {

class InterimCMap {
 public:
  struct CodeRange {
    UInt32 lo, hi;
    Int32 bytes;
  };
  // Reads a CMap stream; a damaged stream leaves what was read.
  static std::unique_ptr<InterimCMap> Create(SDF::Obj* stream);
  void Parse(const std::vector<Byte>& bytes);

  // Writes up to `capacity` units of the code's mapping; false when unmapped.
  bool Map(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const;
  // The first code mapped to exactly `unit`.
  bool Reverse(Unicode unit, UInt32& code) const;
  const std::vector<CodeRange>& GetCodeRanges() const noexcept { return m_code_ranges; }
  bool IsVertical() const noexcept { return m_vertical; }
  void SetVertical(bool v) noexcept { m_vertical = v; }

 private:
  std::vector<CodeRange> m_code_ranges;
  std::map<UInt32, std::vector<Unicode>> m_map;
  bool m_vertical = false;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
