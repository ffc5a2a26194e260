// JBIG2 decoding (embedded segment streams, as PDF carries them) of the
// first page into a bitmap, delivered row by row: (Width + 7) / 8 bytes per
// row, 0 bits black and 1 bits white. The JBIG2Globals segments, when
// given, are read first and decoded as the front of the same segment
// stream. Everything is read and decoded on the first Process.
#pragma once

#include <memory>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Filters/StridedExtBufFilter.h"

namespace zel {
namespace Filters {

class JBIG2Decode : public Filter {
 public:
  // globals: the decoded JBIG2Globals data, or null.
  JBIG2Decode(Ptr source, Ptr globals, Int32 width, Int32 height);
  ~JBIG2Decode() override;

  const char* GetName() const override { return "JBIG2Decode"; }
  void Flush() override {}
  bool IsInputFilter() const override { return true; }

  // The rows of the page bitmap, as a strided view over it.
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 Count() override;
  UInt64 SetCount(UInt64 new_count) override;
  // Decodes on the first call; then what is left of the current row, or
  // the next row once it has been taken, or 0 after the last.
  UInt64 Process() override;

 private:
  void Decode();

  Ptr m_globals;
  AlignedBuffer m_page_bitmap;
  std::unique_ptr<StridedExtBufFilter> m_rows;  // set once decoded
  bool m_dec_ok = false;
  bool m_read = false;
  bool m_failed = false;
  std::vector<Byte> m_data;
  Int32 m_width;
  Int32 m_height;
};

}  // namespace Filters
}  // namespace zel
