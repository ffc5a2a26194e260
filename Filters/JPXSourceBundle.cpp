/*
 * Copies a whole JPEG 2000 stream into memory and examines the copy in a fixed order: tile-part
 * lengths are repaired in place, the header's memory need is bounded, the boxes are read, and a
 * trial header read decides whether the data counts as opened.
 */
#include "Filters/JPXSourceBundle.h"

#include <exception>

#include "Filters/FilterWriter.h"
#include "Filters/JPXColour.h"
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
    // A bare code stream leaves here with its layout read but m_jpx_opened still false.
    if (!jpx::HasJP2Signature(*it)) return;
    Int32 space = jpx::kSpaceNone;
    // A successful ReadLayout leaves at least one layer, so front() has an element.
    if (m_layout_read) {
      // An enumerated space the colour conversion knows (CIELab, ROMM-RGB
      // and the like) counts as known too.
      const jpx::ColourSpec& c = m_layout.layers.front().colour;
      space = jpx::ColourOf(c, 0).space;
      if (space == jpx::kSpaceNone && c.method == 1 && jpx::ColourChannels(c) > 0)
        space = static_cast<Int32>(c.enumerated);
    }
    MorlexJP2InputFilter in(*it);
    JPXMessageSinks sinks;
    jpx::CodecPtr codec;
    jpx::StreamPtr stream;
    jpx::ImagePtr image = jpx::ReadHeader(in, true, sinks, codec, stream);
    (void)image;
    // Stored only once ReadHeader has returned, so a throw leaves the colour space at 200.
    m_colour_space = space;
    m_jpx_opened = true;
  } catch (const std::exception&) {
    m_jpx_opened = false;
  }
}

}  // namespace Filters
}  // namespace zel
