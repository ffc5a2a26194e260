#include "Filters/JPXSourceBundle.h"

#include <exception>

#include "Filters/FilterWriter.h"
#include "Filters/JPXKit.h"

namespace zel {
namespace Filters {

JPXSourceBundle::JPXSourceBundle(Filter& source)
    : m_mem_filter(std::make_unique<MemoryFilter>(32768, false)) {
  {
    FilterReader reader(source);
    FilterWriter writer(*m_mem_filter);
    writer.WriteFilter(reader);
    writer.Commit();
    FlushFilterChain(*m_mem_filter);
  }
  m_mem_filter->SwitchToInput();
  jpx::ClampTilePartLengths(m_mem_filter->GetBufferStart(), m_mem_filter->GetTotalSize());
  m_header_fits = jpx::HeaderFitsMemoryBound(m_mem_filter->GetBufferStart(), m_mem_filter->GetTotalSize());
  if (!m_header_fits) return;

  m_layout_read = jpx::ReadLayout(Data(), DataSize(), m_layout);
  try {
    Filter::Ptr it = NewInputIterator();
    if (!jpx::HasJP2Signature(*it)) return;
    const Int32 space =
        m_layout_read ? jpx::ColourOf(m_layout.layers.front().colour, 0).space : Int32(jpx::kSpaceNone);
    MorlexJP2InputFilter in(*it);
    JPXMessageSinks sinks;
    jpx::CodecPtr codec;
    jpx::StreamPtr stream;
    jpx::ImagePtr image = jpx::ReadHeader(in, true, sinks, codec, stream);
    (void)image;
    m_colour_space = space;
    m_jpx_opened = true;
  } catch (const std::exception&) {
    m_jpx_opened = false;
  }
}

}  // namespace Filters
}  // namespace zel
