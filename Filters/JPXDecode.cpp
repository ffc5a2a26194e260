#include "Filters/JPXDecode.h"

#include <algorithm>
#include <exception>

#include "Common/Exception.h"
#include "Filters/JPXDecodeImpl.h"
#include "Filters/JPXKit.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/JPXDecode";
}

bool JPXDecode::GetImagePropertiesWithOffset(Filter& input, JPXImageProperties& props) {
  try {
    MorlexJP2SeqInputFilter in(input);
    const bool jp2 = jpx::HasJP2Signature(input);
    // The colour box sits in the header in front of the code stream.
    jpx::Colour colour;
    if (jp2) colour = jpx::ParseJP2Colour(input.Begin(), input.Size(), 0);
    JPXMessageSinks sinks;
    jpx::CodecPtr codec;
    jpx::StreamPtr stream;
    jpx::ImagePtr image = jpx::ReadHeader(in, jp2, sinks, codec, stream);
    const opj_image_comp_t& c0 = image->comps[0];
    props.width = static_cast<Int32>(std::min<OPJ_UINT32>(c0.w, 0x7FFFFFFF));
    props.height = static_cast<Int32>(std::min<OPJ_UINT32>(c0.h, 0x7FFFFFFF));
    props.bit_depth = static_cast<Int32>(c0.prec);
    props.components = static_cast<Int32>(image->numcomps);
    Int32 space = jpx::kSpaceNone;
    props.colours = 0;
    if (jp2) {
      space = colour.space;
      props.colours = colour.space == jpx::kSpaceNone || colour.colours == 0 ? props.components
                                                                             : colour.colours;
    }
    const Int32 m = std::min(props.colours, props.components);
    if (m == 4 && space == jpx::kSpaceCMYK) {
      props.colour_model = 1;
    } else if (m == 3 && (space == jpx::kSpaceSRGB || space == jpx::kSpaceICCRGB)) {
      props.colour_model = 2;
    } else if (m == 1 && space == jpx::kSpaceSLUM) {
      props.colour_model = 3;
    } else if (props.colours == props.components || !jp2) {
      props.colour_model = jp2 ? (space == jpx::kSpaceNone ? 6 : 0) : 5;
    } else if (m == 1) {
      props.colour_model = 4;
    } else {
      const bool named = space == jpx::kSpaceCMYK || space == jpx::kSpaceSRGB ||
                         space == jpx::kSpaceNone;
      props.colour_model = named ? 6 : 0;
    }
    return true;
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

  if (props.components == expected_components && props.colour_model != 0) {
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
