// The coding layer of the JBIG2 encoder (ITU-T T.88): the arithmetic (MQ)
// coder with its context sets, and generic-region coding of a bitmap with
// template 0 and the nominal adaptive pixels, without typical prediction.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// A set of adaptive contexts for the arithmetic coder: per context the
// state index and the more probable symbol, all starting at 0.
struct MQContexts {
  explicit MQContexts(std::size_t n) : index(n, 0), mps(n, 0) {}
  std::vector<Byte> index;
  std::vector<Byte> mps;
};

// The arithmetic coder alone: bits coded in contexts of 16 bits, or in a
// context set of the caller's (several sets share one code stream).
class MQEncoder {
 public:
  MQEncoder();
  void Encode(UInt32 context, int bit) { Encode(m_contexts, context, bit); }
  void Encode(MQContexts& set, UInt32 context, int bit);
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
  MQContexts m_contexts;
  std::vector<Byte> m_out;
};

// Codes `height` rows of `width` pixels as a generic region with template 0
// and the nominal adaptive pixels into `mq`, in the contexts of `gb`
// (65536 of them); pixels outside the region count as white.
void EncodeGenericTemplate0(MQEncoder& mq, MQContexts& gb, const Byte* rows, UInt32 width, UInt32 height,
                            UInt64 stride);

// The nominal adaptive pixels of template 0, as x, y pairs.
extern const signed char kJBIG2NominalAT[8];

}  // namespace Filters
}  // namespace zel
