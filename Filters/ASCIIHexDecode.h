// Decodes hexadecimal text: pairs of digits of either case, white space
// skipped; ">", any other byte or the end of the source ends the data, and
// an odd final digit counts as followed by 0.
#pragma once

#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class ASCIIHexDecode : public ReaderFilter {
 public:
  ASCIIHexDecode(Ptr source, UInt64 buf_size);

  const char* GetName() const override { return "ASCIIHexDecode"; }
  UInt64 Process() override;

 private:
  // The next digit's value, or -1 when the data ends here.
  int NextDigit();

  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
