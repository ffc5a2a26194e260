// A whole JPEG 2000 stream held in memory, shared by the JPX decode filter
// and its two forms of decoding. Opening it reads the file's box structure
// (code streams, compositing layers, a motion track), checks whether the
// data is a JP2-family file whose header reads, and keeps the colour
// description of its first compositing layer.
#pragma once

#include <memory>

#include "Filters/JPXLayout.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace Filters {

class JPXSourceBundle {
 public:
  // Reads `source` (not owned) to its end. Decoder errors while opening
  // only leave m_jpx_opened false; failures of the source pass through.
  explicit JPXSourceBundle(Filter& source);
  JPXSourceBundle(const JPXSourceBundle&) = delete;
  JPXSourceBundle& operator=(const JPXSourceBundle&) = delete;

  // An independent reader over the whole stream.
  Filter::Ptr NewInputIterator() { return m_mem_filter->CreateInputIterator(); }

  std::unique_ptr<MemoryFilter> m_mem_filter;
  // The data opened as a JP2-family file.
  bool m_jpx_opened = false;
  // False when the code stream's tile grid would need more memory than
  // the image justifies: the data is then never handed to the decoder.
  bool m_header_fits = true;
  // Colour description of the first compositing layer (codes of
  // jpx::ColourSpace) when opened; 200 (none) otherwise.
  Int32 m_colour_space = 200;
  // The box structure; m_layout_read false when the data has none that
  // leads to a code stream.
  bool m_layout_read = false;
  jpx::FileLayout m_layout;

  const Byte* Data() { return m_mem_filter->GetBufferStart(); }
  UInt64 DataSize() { return m_mem_filter->GetTotalSize(); }
};

}  // namespace Filters
}  // namespace zel
