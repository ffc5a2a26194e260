// Encodes what is written into it as Base64 text (RFC 4648 alphabet, "="
// padding) into the filter below, optionally broken into lines. Up to two
// bytes are carried between buffer fills; Flush encodes them with padding.
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

class Base64Encode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 256;

  // line_length: characters per line before a line feed; negative for one
  // unbroken line. The buffer holds at least three bytes.
  Base64Encode(Ptr sink, Int32 line_length = -1, UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "Base64Encode"; }
  // Empties the writer window (dropping text not yet committed), points it
  // at f and takes ownership of f.
  void AttachFilter(Ptr f) override;
  // Encodes everything buffered and carried, with padding, and flushes the
  // sink. Bytes written afterwards are not encoded.
  void Flush() override;
  UInt64 Process() override;

 private:
  void EncodeGroup(const Byte* g, UInt32 n);
  void CountGroup(bool more_follow);

  FilterWriter m_writer;
  Int32 m_line_length;
  bool m_line_breaks;
  Int32 m_line_chars = 0;
  UInt32 m_carried = 0;
  Byte m_carry[3] = {};
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
