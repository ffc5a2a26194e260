// Decodes PDF run-length data: a length byte n below 128 copies n + 1
// literal bytes, n above 128 repeats the next byte 257 - n times, 128 ends
// the data. Bytes missing at the end of the source are filled with 0xFF.
#pragma once

#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class RunLengthDecode : public ReaderFilter {
 public:
  RunLengthDecode(Ptr source, UInt64 buf_size);

  const char* GetName() const override { return "RunLengthDecode"; }
  UInt64 Process() override;

 private:
  UInt32 m_run_left = 0;  // bytes left in the current run (at most 128)
  Byte m_repeat_byte = 0;
  bool m_repeat = false;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
