// CCITT Group 3 and Group 4 facsimile decoding (ITU-T T.4 and T.6, as PDF's
// CCITTFaxDecode filter carries them) into rows of 1-bit pixels.
//
// The buffer holds one decoded row; each Process decodes the next row from
// the filter below. Damaged data (invalid codes, misplaced EOLs, rows of the
// wrong width) is counted, never thrown: the damaged row is completed with
// white and delivered, and decoding ends once the tolerance is used up.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

class CCITTFaxDecode : public BufFilter {
 public:
  // Widest row accepted; wider Columns values are refused at construction.
  static constexpr Int32 kMaxColumns = 1 << 20;

  CCITTFaxDecode(Ptr source, Int32 K = 0, bool EndOfLine = false, bool EncodedByteAlign = false,
                 Int32 Columns = 1728, Int32 Rows = 0, bool EndOfBlock = true,
                 bool BlackIs1 = false, Int32 DamagedRowsBeforeError = 0);
  ~CCITTFaxDecode() override;

  const char* GetName() const override { return "CCITTFaxDecode"; }
  void AttachFilter(Ptr f) override;
  // Hands the bytes read so far back to the source and flushes it.
  void Flush() override;
  UInt64 Process() override;

  // Counts one damage event (the table name says where it was met) and ends
  // decoding when the tolerance was already used up.
  void Unexpected(const char* table);

  Int64 GetDamageCount() const noexcept { return m_damage_count; }

 private:
  enum class RunResult { kOk, kDamaged, kEndRow };

  void Need(int n);
  UInt32 Peek(int n) const noexcept { return m_bit_acc & ((UInt32(1) << n) - 1); }
  void Drop(int n) noexcept;
  bool Exhausted() const noexcept { return m_input_done && m_bits_avail == 0; }
  void SkipEOL();
  void Resync();

  bool Store(UInt32* runs, Int32& n, Int64 run);
  RunResult DecodeRun(bool white, Int32& run);
  void Decode1D(UInt32* cur, Int32& n);
  void Decode2D(UInt32* cur, Int32& n, const UInt32* ref, Int32 ref_count);
  void CompleteRow(UInt32* cur, Int32& n);

  Int32 m_K;
  bool m_EndOfLine;
  bool m_EncodedByteAlign;
  Int32 m_Columns;
  Int32 m_Rows;
  bool m_EndOfBlock;
  bool m_BlackIs1;
  Int32 m_DamagedRowsBeforeError;
  Int64 m_damage_count = 0;
  bool m_at_end = false;
  bool m_input_done = false;  // the reader has reported the end of data
  FilterReader m_reader;
  std::unique_ptr<Byte[]> m_row;
  Int32 m_bits_avail = 0;
  UInt32 m_bit_acc = 0;
  UInt64 m_bits_used = 0;     // bits dropped so far, to see rows that read nothing
  // Two run lists of m_half_cap entries each: the row being decoded and its
  // reference row, swapped by row parity.
  std::unique_ptr<UInt32[]> m_run_store;
  UInt32* m_second_runs = nullptr;
  Int32 m_half_cap = 0;
  Int32 m_counts[2] = {0, 0};  // entries of each half, terminating zeros included
  bool m_is_2d;
  Int32 m_rows_done = 0;
};

}  // namespace Filters
}  // namespace zel
