// Writes the CFF table of a generated OpenType font: one name-keyed font
// with Type 2 charstrings, a format 2 charset and a fixed Private DICT.
//
// Glyph outlines are encoded one at a time with WriteCharString into the
// current writer (the owner points it at the CharStrings buffer and records
// each glyph's end offset); WriteCFF then lays the table out around those
// charstrings. Charstrings use rmoveto, rlineto and rrcurveto only: no
// hints, no subroutines. Outlines over the operator limit are simplified
// first. All numbers are big-endian; every INDEX uses 4-byte offsets.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "TType/CFFEncoding.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace CFF {

class CFFGenerator {
 public:
  static constexpr UInt32 kCharStringsCapacity = 16000;
  static constexpr UInt32 kOutputCapacity = 32000;
  static constexpr UInt16 kFirstCustomSID = StringTable::kFirstCustomSID;
  // CFF INDEX counts and the charset are 16-bit.
  static constexpr UInt32 kMaxGlyphs = 65535;
  static constexpr UInt32 kMaxLayoutPasses = 5;

  CFFGenerator();
  CFFGenerator(const CFFGenerator&) = delete;
  CFFGenerator& operator=(const CFFGenerator&) = delete;

  // Appends the charstring of one glyph to the current writer: the width,
  // then the outline (1 move, 2 line, 3 cubic, 4 quadratic, 6 close; two
  // doubles per point, y growing downward), then endchar. Throws "Unexpected
  // NaN in CFF data" for a NaN width or coordinate difference.
  void WriteCharString(std::span<const Byte> ops, std::span<const double> coords, double width);

  // Lays out the whole table into the output buffer and returns its first
  // byte with the size in `length`, then clears the glyph state. Null, with
  // `length` untouched and the glyphs kept, when the offsets do not settle.
  // A null bounding box (xMin, yMin, xMax, yMax) or matrix leaves its entry out.
  const Byte* WriteCFF(const char* full_name, const char* family_name, const double* bbox,
                       const double* matrix, UInt32& length);

  // Charstring operands.
  void WriteType2Int(Int32 v);
  void WriteType2Num(double x);
  // DICT operands.
  void WriteDictInt(Int32 v);
  void WriteDictNum(double x);
  // The SID of a string; a new string is appended to the string list.
  UInt16 AddString(const std::string& s);
  // Flushes the writer and answers its position.
  UInt64 Tell();

  void SetWriter(Filters::FilterWriter* writer) noexcept { m_writer = writer; }
  Filters::FilterWriter* GetWriter() const noexcept { return m_writer; }

  Filters::MemoryFilter& CharStrings() noexcept { return m_charstrings; }
  // Records the end of the latest charstring (from the buffer start).
  void AddGlyphEnd(UInt32 end_offset);
  UInt32 GetGlyphCount() const noexcept { return m_glyph_count; }
  const std::vector<UInt32>& GetEndOffsets() const noexcept { return m_end_offsets; }
  const std::vector<std::string>& GetStrings() const noexcept { return m_strings.Strings(); }
  // Empties the charstrings, the end offsets and the strings.
  void ResetGlyphs();

  Int32 GetOperatorLimit() const noexcept { return m_op_limit; }
  void SetOperatorLimit(Int32 limit) noexcept { m_op_limit = limit; }
  // With rounding on, outline points are placed on whole font units before
  // they are encoded, so that each coordinate takes one to three bytes in
  // place of the five of a fraction. Meant for fonts of 1000 units per em or
  // more, where a unit is at most a thousandth of the em.
  bool GetRoundCoordinates() const noexcept { return m_round_coords; }
  void SetRoundCoordinates(bool round) noexcept { m_round_coords = round; }

 private:
  void WriteByte(Byte b) { m_writer->WriteUChar(b); }
  void WriteU16(UInt32 v);
  void WriteU32(UInt32 v);
  void WriteOffset(UInt64 v);
  void WriteEncodedOutline(std::span<const Byte> ops, std::span<const double> coords,
                           const std::vector<bool>* dropped);
  // One layout pass into the emptied output buffer; returns its length.
  UInt64 LayoutPass(const std::string& full_name, const double* bbox, const double* matrix,
                    bool first_pass);

  Int32 m_op_limit = 2147483647;
  bool m_round_coords = false;
  UInt64 m_topdict_patch_pos = 0;
  UInt64 m_topdict_length = 0;
  UInt64 m_charstrings_offset = 0;
  UInt64 m_charset_offset = 0;
  UInt64 m_private_offset = 0;
  UInt64 m_private_size = 0;
  UInt32 m_glyph_count = 0;
  Filters::FilterWriter* m_writer = nullptr;
  Byte m_offset_size = 4;
  StringTable m_strings;
  Filters::MemoryFilter m_charstrings;
  std::vector<UInt32> m_end_offsets;
  Filters::MemoryFilter m_output;
};

}  // namespace CFF
}  // namespace zel
