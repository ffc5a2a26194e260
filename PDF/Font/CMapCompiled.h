// Predefined CMaps read from the table that the build makes of their
// programs (tools/make_compiled_cmaps.py): the code maps are sorted arrays
// in the program image, searched where they lie, so a predefined CMap costs
// neither decompression nor lexing nor allocation. The table's maps are the
// ones the CMap reader makes of the same programs, and the lookups follow
// the reader's rules, so a compiled CMap answers as the read one does.
#pragma once

#include <memory>
#include <span>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "PDF/Font/CMap.h"

namespace zel {
namespace PDF {
namespace Fnt {

// Name of the built-in blob holding the table.
inline constexpr char kBuiltinCompiledCMaps[] = "compiled CMaps";

class CompiledCMap : public CMap {
 public:
  // One key of a code map: the code and its value, or -2 - the index of
  // its sequence when the sequence has two or more values.
  struct Entry {
    UInt32 code;
    Int32 value;
  };

  Int32 ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const override;
  Int32 MapToCID(UInt32 code) const override;
  bool MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const override;
  SDF::Obj* GetStream() const override { return nullptr; }
  const char* GetName() const override { return m_name; }
  bool IsSingleByte() const override { return m_single_byte; }

  const CMap* GetUsedCMap() const noexcept { return m_used.get(); }
  // The single-code keys (`ranges` false) or the range keys of one code
  // length (1..4), in ascending code order.
  std::span<const Entry> Keys(Int32 length, bool ranges) const noexcept;
  // The value sequence of an entry; empty when its reference is broken.
  std::span<const Int32> Values(const Entry& entry) const noexcept;

 private:
  friend std::unique_ptr<CMap> CreateCompiledCMap(StringRef, const char*);
  CompiledCMap() = default;

  // A found mapping: its sequence, the last value of which is `last`
  // (the stored one moved along a range).
  struct Found {
    std::span<const Int32> values;
    Int32 last = 0;
  };
  bool Lookup(UInt32 code, Int32 length, Found& found) const;
  bool LookupAnyLength(UInt32 code, Found& found) const;

  const char* m_name = "";
  std::span<const Entry> m_keys[8];  // singles and ranges of lengths 1..4
  std::span<const UInt32> m_sequences;  // offset and count pairs
  StringRef m_table;
  std::unique_ptr<CMap> m_used;
  bool m_single_byte = true;
};

// The predefined CMap of `name` from a compiled table; null when the table
// has no such name or is malformed. The used CMap, if any, comes through
// CMap::Create.
std::unique_ptr<CMap> CreateCompiledCMap(StringRef table, const char* name);
// The same from the table built into the program; null without one.
std::unique_ptr<CMap> CreateCompiledCMap(const char* name);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
