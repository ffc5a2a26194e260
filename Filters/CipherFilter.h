// The common base of the encryption and decryption filters: a buffered input
// filter that transforms the bytes of one source. A stream length set on it
// limits the source, and there is nothing to flush.
#pragma once

#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class CipherFilter : public BufFilter {
 public:
  using BufFilter::BufFilter;

  void Flush() override {}
  // Passes the length on to the source.
  void SetStreamLength(UInt64 length) override;

 protected:
  // A new reader over the source (which must be attached), at the source's
  // position and count: what an iterator copying the cipher state reads.
  Ptr CreateSourceIterator();
};

}  // namespace Filters
}  // namespace zel
