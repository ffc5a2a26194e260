#include "Filters/JPXDecode.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecodeImpl.h"
#include "Filters/JPXKit.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/JPXDecode";
}

namespace {

// The colour model of an image from its colour description: `space` and
// `colours` of the description, the code stream's `components`.
Int32 ColourModel(Int32 space, Int32 colours, Int32 components, bool jp2) {
  const Int32 m = std::min(colours, components);
  if (m == 4 && space == jpx::kSpaceCMYK) return 1;
  if (m == 3 && (space == jpx::kSpaceSRGB || space == jpx::kSpaceICCRGB)) return 2;
  if (m == 1 && space == jpx::kSpaceSLUM) return 3;
  if (colours == components || !jp2) return jp2 ? (space == jpx::kSpaceNone ? 6 : 0) : 5;
  if (m == 1) return 4;
  const bool named = space == jpx::kSpaceCMYK || space == jpx::kSpaceSRGB || space == jpx::kSpaceNone;
  return named ? 6 : 0;
}

// The properties of the picture the file shows, from its box structure in
// [data, data + size). A plain JP2 file or bare code stream has its header
// read through `input` (which holds the same data from its start); a
// layered file (a composition, a layer over another code stream, a motion
// track) has the header of its first layer's code stream read in place.
bool ReadProperties(const Byte* data, UInt64 size, Filter& input, JPXImageProperties& props) {
  jpx::FileLayout layout;
  if (!jpx::ReadLayout(data, size, layout)) return false;
  const jpx::Layer& layer = layout.layers.front();
  const bool jp2 = layout.kind != jpx::FileLayout::kBare;
  props.layered = layout.composed || layout.kind == jpx::FileLayout::kMJ2 ||
                  (layout.kind == jpx::FileLayout::kJPX && layer.codestream != 0);
  JPXMessageSinks sinks;
  jpx::CodecPtr codec;
  jpx::StreamPtr stream;
  jpx::ImagePtr image;
  if (props.layered) {
    const jpx::ByteSpan& cs = layout.codestreams[layer.codestream];
    ExtBufInputFilter view(data + cs.offset, cs.size);
    MorlexJP2SeqInputFilter in(view);
    image = jpx::ReadHeader(in, false, sinks, codec, stream);
  } else {
    MorlexJP2SeqInputFilter in(input);
    image = jpx::ReadHeader(in, jp2, sinks, codec, stream);
  }
  const opj_image_comp_t& c0 = image->comps[0];
  props.width = static_cast<Int32>(std::min<OPJ_UINT32>(c0.w, 0x7FFFFFFF));
  props.height = static_cast<Int32>(std::min<OPJ_UINT32>(c0.h, 0x7FFFFFFF));
  if (layout.composed) {
    props.width = static_cast<Int32>(std::min<UInt32>(layout.canvas_width, 0x7FFFFFFF));
    props.height = static_cast<Int32>(std::min<UInt32>(layout.canvas_height, 0x7FFFFFFF));
  }
  props.bit_depth = static_cast<Int32>(c0.prec);
  props.components = static_cast<Int32>(image->numcomps);
  Int32 space = jpx::kSpaceNone;
  props.colours = 0;
  if (jp2) {
    const jpx::Colour colour = jpx::ColourOf(layer.colour, 0);
    space = colour.space;
    props.colour_space = colour.space;
    props.colours = colour.space == jpx::kSpaceNone || colour.colours == 0 ? props.components : colour.colours;
  }
  props.colour_model = ColourModel(space, props.colours, props.components, jp2);
  props.premultiplied = layer.opacity == 2;
  for (const jpx::ChannelDef& d : layer.channels)
    if (d.kind == 2) props.premultiplied = true;
  return true;
}

}  // namespace

bool JPXDecode::GetImagePropertiesWithOffset(Filter& input, JPXImageProperties& props) {
  props = JPXImageProperties{};
  try {
    // The boxes in front of the code stream are in the window; a motion
    // track's description may sit behind its samples, so a JP2-family
    // file that does not read from the window is read whole.
    const bool jp2 = jpx::HasJP2Signature(input);
    const Int64 start = input.CanSeek() ? input.Tell() : 0;
    try {
      if (ReadProperties(input.Begin(), input.Size(), input, props)) return true;
    } catch (const std::exception&) {
      if (!jp2) throw;
    }
    if (!jp2 || !input.CanSeek()) return false;
    input.Seek(start, e_begin);
    std::vector<Byte> whole;
    FilterReader(input).ReadAll(whole);
    ExtBufInputFilter view(whole.data(), whole.size());
    props = JPXImageProperties{};
    return ReadProperties(whole.data(), whole.size(), view, props);
  } catch (const std::exception&) {
    return false;
  }
}

JPXDecode::JPXDecode(Ptr source, Int32 expected_components, bool alpha, Int32 bits_per_component,
                     bool upscale)
    : BufFilter(std::move(source), 0, true) {
  const bool attached_filter = m_attached != nullptr;
  ZEL_VERIFY_AT(attached_filter, __LINE__, kSource, "JPXDecode", "null source filter");
  auto bundle = std::make_shared<JPXSourceBundle>(*m_attached);

  JPXImageProperties props;
  bool read_props = bundle->m_header_fits;
  if (read_props) {
    Filter::Ptr it = bundle->NewInputIterator();
    read_props = GetImagePropertiesWithOffset(*it, props);
  }
  ZEL_VERIFY_AT(read_props, __LINE__, kSource, "JPXDecode", "unable to read JPX codestream");

  if (props.components == expected_components && props.colour_model != 0 && !props.layered) {
    auto stripes = std::make_unique<JP2StripeImpl>(bundle, bits_per_component, upscale, props,
                                                   props.components);
    if (stripes->m_usable) m_impl = std::move(stripes);
  }
  if (!m_impl) m_impl = std::make_unique<JP2CompImpl>(alpha, bundle);

  // The output buffer (a row, or a stripe of rows) is held for the
  // filter's life: it stays within the bound on decoded samples, so a
  // huge image width is refused here and not only when decoding.
  const UInt64 m_buf_size = m_impl->GetBufSize();
  ZEL_VERIFY_AT(m_buf_size > 0 && m_buf_size < 2147483647 && m_buf_size <= jpx::GetMaxDecodedBytes(),
                __LINE__, kSource, "JPXDecode", "Invalid JPXDecode buffer size requested");
  m_buffer = std::make_unique<Byte[]>(static_cast<std::size_t>(m_buf_size));
  SetBuffer(m_buffer.get(), m_buf_size, 0);
  ResetBuffer();
}

JPXDecode::~JPXDecode() = default;

bool JPXDecode::IsStripeForm() const noexcept {
  return dynamic_cast<const JP2StripeImpl*>(m_impl.get()) != nullptr;
}

UInt64 JPXDecode::Process() {
  if (m_finished) return 0;
  UInt64 delivered = 0;
  try {
    if (!m_impl->Process(mp_buf_begin, delivered)) m_finished = true;
  } catch (const std::exception&) {
    return 0;
  }
  return delivered;
}

void JPXDecode::SetMaxDecodedBytes(UInt64 bytes) noexcept { jpx::SetMaxDecodedBytes(bytes); }

}  // namespace Filters
}  // namespace zel
