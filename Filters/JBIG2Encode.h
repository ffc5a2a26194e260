// Lossless JBIG2 encoding (ITU-T T.88) of a bilevel page as one generic
// region: arithmetic (MQ) coding with template 0 and the nominal adaptive
// pixels, without typical prediction. The result is an embedded stream as
// the JBIG2Decode filter reads it (page information, the immediate generic
// region and end of page segments, no file header, no global segments).
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// `rows` holds `height` rows `stride` bytes apart, each starting with
// (width + 7) / 8 bytes of pixels, most significant bit first, 1 black.
std::vector<Byte> EncodeJBIG2GenericPage(const Byte* rows, UInt32 width, UInt32 height, UInt64 stride);

// The arithmetic coder alone: bits coded in contexts of 16 bits.
class MQEncoder {
 public:
  MQEncoder();
  void Encode(UInt32 context, int bit);
  // Ends the code and appends the 0xFF 0xAC marker; answers the bytes.
  std::vector<Byte>& Finish();

 private:
  void ByteOut();
  void Renormalize();
  void Emit(UInt32 v) { m_out.push_back(static_cast<Byte>(v)); }
  UInt32 B() const { return m_out.empty() ? m_phantom : m_out.back(); }

  UInt32 m_a = 0x8000, m_c = 0;
  Int32 m_ct = 12;
  UInt32 m_phantom = 0;
  std::vector<Byte> m_index;  // per context: state index
  std::vector<Byte> m_mps;    // per context: the more probable symbol
  std::vector<Byte> m_out;
};

}  // namespace Filters
}  // namespace zel
