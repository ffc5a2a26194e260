// An output filter that ends a chain in a FilterWriter already in use, so
// that an encoder chain can write into the middle of a document being
// written (base64 data inside an SVG page, for example). Bytes reach the
// writer when 1024 have gathered and on Flush.
#pragma once

#include <cstddef>

#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class FilterWriter;

class FilterWriterSink : public BufFilter {
 public:
  static constexpr UInt32 kBufferSize = 1024;

  // The target is not owned and must outlive the sink.
  explicit FilterWriterSink(FilterWriter& target);

  const char* GetName() const override { return "FilterWriterSink"; }
  // Hands the buffered bytes to the target, then flushes the target writer
  // (and so its filter).
  void Flush() override;
  UInt64 Process() override;

 private:
  FilterWriter* m_target;
};

// Writes n bytes as one unbroken base64 text into `target` through a
// Base64Encode filter stacked on a sink over it, then flushes the chain and
// the target writer: the road by which embedded fonts and images enter an
// SVG page.
void WriteBase64Through(FilterWriter& target, const void* bytes, std::size_t n);

}  // namespace Filters
}  // namespace zel
