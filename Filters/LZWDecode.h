// Decodes PDF LZW data: 9- to 12-bit codes, most significant bit first, with
// the clear code 256 and the end code 257. EarlyChange 1 (the PDF default)
// widens the codes one entry early. Bad codes never throw: they are
// reported to the soft check and end the data; a table that fills up
// without a clear code starts afresh.
#pragma once

#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class LZWDecode : public ReaderFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 256;

  LZWDecode(Ptr source, Int32 early_change = 1, UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "LZWDecode"; }
  UInt64 Process() override;
  // Reads one code and makes its string the current string; false at the
  // end of data.
  bool DecodeNextCode();

 private:
  static constexpr UInt32 kTableSize = 4097;
  static constexpr UInt32 kMaxString = 4099;
  static constexpr UInt32 kClear = 256;
  static constexpr UInt32 kEnd = 257;
  static constexpr UInt32 kFirstFree = 258;

  struct Entry {
    Int32 length;  // of the whole string
    Int32 prefix;  // code of the string without its last byte; below this code
    Byte last;
  };

  void ResetTable();
  // Builds the string of a stored code into m_str; false when the table
  // entry is inconsistent.
  bool BuildTableString(UInt32 code);

  UInt32 m_bits = 0;       // accumulator, new bytes enter at the low end
  Int32 m_bit_count = 0;   // valid bits in the accumulator
  Entry m_table[kTableSize];
  UInt32 m_next_code = kFirstFree;
  UInt32 m_width = 9;
  UInt32 m_prev_code = 0;
  UInt32 m_prev_first = 0;
  Byte m_str[kMaxString];
  UInt32 m_str_len = 0;
  UInt32 m_str_pos = 0;
  bool m_first_code = true;
  bool m_finished = false;
  Int32 m_early_change;
};

}  // namespace Filters
}  // namespace zel
