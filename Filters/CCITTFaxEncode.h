// CCITT Group 4 (two-dimensional, every row against the one above, the
// first against a white row) encoding of 1-bit rows: 8 pixels a byte, most
// significant bit first, rows padded to whole bytes, 1 bits black. Whole
// rows written into the filter are encoded as they arrive; Flush writes
// the last code bits (no EOL, fill or end-of-block codes) and drops an
// incomplete last row. Code not flushed is lost on destruction.
#pragma once

#include <memory>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

class CCITTFaxEncode : public BufFilter {
 public:
  CCITTFaxEncode(Ptr sink, Int32 columns, UInt64 buf_size = 65536);
  ~CCITTFaxEncode() override;

  const char* GetName() const override { return "CCITTFaxEncode"; }
  const char* GetDecodeName() const override { return "CCITTFaxDecode"; }
  // A fresh encoder state (white reference row, empty output) for `sink`.
  void AttachFilter(Ptr sink) override;
  // Encodes the whole rows written so far. Throws when no sink is
  // attached: there is nowhere to put the code.
  UInt64 Process() override;
  void Flush() override;

  // Encodes `n` bytes of whole rows; false (and nothing encoded) when n is
  // not a whole number of rows.
  bool Fax4Encode(const Byte* rows, UInt64 n);

 private:
  struct State;
  std::unique_ptr<State> m_state;
  std::vector<Byte> m_pending;
  bool m_flushed = false;
  Int32 m_Columns;
};

}  // namespace Filters
}  // namespace zel
