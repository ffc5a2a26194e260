#include "Filters/JPXDecodeImpl.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Common/Exception.h"
#include "Filters/JPXKit.h"
#include "Filters/JPXSamples.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/JPXDecode";
// Stripes are kept below this many bytes.
constexpr UInt64 kMaxStripeBytes = UInt64(8) << 20;

// A sample brought to an unsigned value of `prec` bits.
inline Int64 Unsigned(const opj_image_comp_t& c, Int64 v) {
  const int prec = std::clamp<int>(static_cast<int>(c.prec), 1, 31);
  if (c.sgnd) v += Int64(1) << (prec - 1);
  return std::clamp<Int64>(v, 0, (Int64(1) << prec) - 1);
}

// A sample scaled to the full 8-bit range.
inline Byte To8(const opj_image_comp_t& c, Int64 v) {
  const int prec = std::clamp<int>(static_cast<int>(c.prec), 1, 31);
  v = Unsigned(c, v);
  if (prec > 8) return static_cast<Byte>(v >> (prec - 8));
  if (prec < 8) return static_cast<Byte>(v * 255 / ((Int64(1) << prec) - 1));
  return static_cast<Byte>(v);
}

inline Byte Clamp8(double v) { return static_cast<Byte>(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

namespace jpx {
struct ImageHolder {
  ImagePtr m_image;
};
}  // namespace jpx

JP2Impl::JP2Impl(std::shared_ptr<JPXSourceBundle> bundle) : m_jpx_bundle(std::move(bundle)) {}
JP2Impl::~JP2Impl() = default;

UInt64 JP2Impl::GetBufSize() const {
  return UInt64(std::max(m_width, 0)) * UInt64(std::max(m_units_per_pixel, 0));
}

JP2StripeImpl::JP2StripeImpl(std::shared_ptr<JPXSourceBundle> bundle, Int32 precision,
                             bool upscale, const JPXImageProperties& props, Int32 components)
    : JP2Impl(std::move(bundle)), m_upscale(upscale), m_precision(std::clamp(precision, 1, 8)) {
  ZEL_VERIFY_AT(m_jpx_bundle, __LINE__, kSource, "JP2StripeImpl", "NULL stream");
  m_input = m_jpx_bundle->NewInputIterator();
  m_jp2 = jpx::HasJP2Signature(*m_input);

  Filter::Ptr header_input = m_jpx_bundle->NewInputIterator();
  MorlexJP2InputFilter in(*header_input);
  JPXMessageSinks sinks;
  jpx::CodecPtr codec;
  jpx::StreamPtr stream;
  jpx::ImagePtr image = jpx::ReadHeader(in, m_jp2, sinks, codec, stream);

  m_units_per_pixel = components;
  if (components < 1 || static_cast<OPJ_UINT32>(components) > image->numcomps) {
    m_usable = false;
    return;
  }
  const opj_image_comp_t& c0 = image->comps[0];
  if (c0.w == 0 || c0.h == 0 || c0.w > 0x7FFFFFFF || c0.h > 0x7FFFFFFF) {
    m_usable = false;
    return;
  }
  m_width = static_cast<Int32>(c0.w);
  m_height = static_cast<Int32>(c0.h);
  m_rows_remaining = m_height;

  // Stripes follow the tile rows, within a byte bound.
  Int32 stripe = m_height;
  if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec.get())) {
    if (info->tdy > 0 && info->tdy < static_cast<OPJ_UINT32>(stripe))
      stripe = static_cast<Int32>(info->tdy);
    opj_destroy_cstr_info(&info);
  }
  const UInt64 row_bytes = UInt64(m_width) * UInt64(components);
  const UInt64 max_rows = std::max<UInt64>(1, kMaxStripeBytes / std::max<UInt64>(row_bytes, 1));
  m_stripe_height = static_cast<Int32>(std::min<UInt64>(std::max(stripe, 1), max_rows));

  // Interleaving needs every component on the same sample grid.
  for (Int32 c = 0; c < components; ++c) {
    const opj_image_comp_t& ci = image->comps[c];
    if (ci.dx != c0.dx || ci.dy != c0.dy || ci.w != c0.w || ci.h != c0.h) m_usable = false;
  }
  if (props.colour_model == 0) m_usable = false;
  if (m_jpx_bundle->m_jpx_opened && components == 3 &&
      m_jpx_bundle->m_colour_space != jpx::kSpaceNone &&
      m_jpx_bundle->m_colour_space != jpx::kSpaceSRGB)
    m_usable = false;
  // The own reader keeps the memory alive.
  if (m_usable) m_jpx_bundle.reset();
}

JP2StripeImpl::~JP2StripeImpl() = default;

UInt64 JP2StripeImpl::GetBufSize() const {
  return UInt64(m_width) * UInt64(m_units_per_pixel) * UInt64(m_stripe_height);
}

bool JP2StripeImpl::Process(Byte* buf, UInt64& delivered) {
  delivered = 0;
  if (m_failed || m_rows_remaining <= 0) return false;
  try {
    if (!m_image) {
      MorlexJP2InputFilter in(*m_input);
      JPXMessageSinks sinks;
      auto holder = std::make_unique<jpx::ImageHolder>();
      // Stripes are the code stream's own components: the samples of an
      // image with a palette are its indices, which the image's indexed
      // colour space looks up.
      holder->m_image = jpx::DecodeImage(in, m_jp2, sinks, true);
      const opj_image_t& img = *holder->m_image;
      // The decoded image must still match the header.
      bool ok = img.numcomps >= static_cast<OPJ_UINT32>(m_units_per_pixel);
      for (Int32 c = 0; ok && c < m_units_per_pixel; ++c)
        ok = img.comps[c].w == static_cast<OPJ_UINT32>(m_width) &&
             img.comps[c].h == static_cast<OPJ_UINT32>(m_height);
      jpx::Check(ok, sinks);
      m_image = std::move(holder);
    }
  } catch (const std::exception&) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "Process", "Bad JPX stream");
    m_failed = true;
    return false;
  }
  const opj_image_t& img = *m_image->m_image;
  const Int32 rows = std::min(m_stripe_height, m_rows_remaining);
  const Int32 y0 = m_height - m_rows_remaining;
  const Int32 n = m_units_per_pixel;
  // The stripe's rows are consecutive in every component's plane.
  std::vector<jpx::SampleMap> maps(static_cast<std::size_t>(n));
  std::vector<const Int32*> planes(static_cast<std::size_t>(n));
  const std::size_t first = std::size_t(y0) * std::size_t(m_width);
  for (Int32 c = 0; c < n; ++c) {
    maps[c] = jpx::MakeSampleMap(img.comps[c].prec, img.comps[c].sgnd != 0, m_precision);
    planes[c] = img.comps[c].data + first;
  }
  const std::size_t count = std::size_t(rows) * std::size_t(m_width);
  jpx::PackSamples(planes.data(), maps.data(), n, count, buf);
  delivered = static_cast<UInt64>(count) * static_cast<UInt64>(n);
  if (m_upscale && m_precision <= 7) {
    const int scale = 256 >> m_precision;
    for (UInt64 i = 0; i < delivered; ++i) buf[i] = static_cast<Byte>(scale * (buf[i] + 1) - 1);
  }
  m_rows_remaining -= rows;
  return m_rows_remaining > 0;
}

JP2CompImpl::JP2CompImpl(bool alpha, std::shared_ptr<JPXSourceBundle> bundle)
    : JP2Impl(std::move(bundle)), m_alpha(alpha) {
  m_units_per_pixel = alpha ? 4 : 3;
  Filter::Ptr it = m_jpx_bundle->NewInputIterator();
  m_jp2 = jpx::HasJP2Signature(*it);
  MorlexJP2InputFilter in(*it);
  JPXMessageSinks sinks;
  jpx::CodecPtr codec;
  jpx::StreamPtr stream;
  jpx::ImagePtr image = jpx::ReadHeader(in, m_jp2, sinks, codec, stream);
  const UInt64 w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
  const UInt64 h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
  jpx::Check(w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF, sinks);
  m_width = static_cast<Int32>(w);
  m_height = static_cast<Int32>(h);
}

JP2CompImpl::~JP2CompImpl() = default;

bool JP2CompImpl::Process(Byte* buf, UInt64& delivered) {
  delivered = 0;
  ZEL_VERIFY_AT(!m_internal_kdu_error, __LINE__, kSource, "Process",
                "Cannot recover from internal kakadu error - probably corrupt image data");
  if (m_rows_delivered >= m_height) return false;
  if (!m_image) {
    m_internal_kdu_error = true;
    Filter::Ptr it = m_jpx_bundle->NewInputIterator();
    MorlexJP2InputFilter in(*it);
    JPXMessageSinks sinks;
    auto holder = std::make_unique<jpx::ImageHolder>();
    holder->m_image = jpx::DecodeImage(in, m_jp2, sinks);
    const bool buf_ok = holder->m_image != nullptr;
    {
      const bool buf = buf_ok;
      ZEL_VERIFY_AT(buf, __LINE__, kSource, "GenerateMoreData",
                    "NULL composition buffer - could not render JPX image at requested scale.");
    }
    m_image = std::move(holder);
    m_internal_kdu_error = false;
  }
  const opj_image_t& img = *m_image->m_image;

  // Colour channels and the alpha channel of the decoded image.
  Int32 colour[4] = {-1, -1, -1, -1};
  Int32 ncolour = 0;
  Int32 alpha = -1;
  for (OPJ_UINT32 c = 0; c < img.numcomps; ++c) {
    if (img.comps[c].alpha != 0) {
      if (alpha < 0) alpha = static_cast<Int32>(c);
    } else if (ncolour < 4) {
      colour[ncolour++] = static_cast<Int32>(c);
    }
  }
  if (ncolour == 0) colour[ncolour++] = 0;
  const bool cmyk = img.color_space == OPJ_CLRSPC_CMYK && ncolour == 4;
  const bool sycc = img.color_space == OPJ_CLRSPC_SYCC && ncolour >= 3;
  const bool rgb = ncolour >= 3;

  const UInt64 y = static_cast<UInt64>(m_rows_delivered);
  auto sample = [&](Int32 c, UInt64 x) -> Byte {
    const opj_image_comp_t& comp = img.comps[c];
    const UInt64 cx = std::min<UInt64>(x * comp.w / UInt64(m_width), comp.w - 1);
    const UInt64 cy = std::min<UInt64>(y * comp.h / UInt64(m_height), comp.h - 1);
    return To8(comp, comp.data[cy * comp.w + cx]);
  };
  Byte* out = buf;
  for (UInt64 x = 0; x < UInt64(m_width); ++x) {
    Byte r, g, b;
    if (cmyk) {
      const int k = sample(colour[3], x);
      r = static_cast<Byte>(255 - std::min(255, sample(colour[0], x) + k));
      g = static_cast<Byte>(255 - std::min(255, sample(colour[1], x) + k));
      b = static_cast<Byte>(255 - std::min(255, sample(colour[2], x) + k));
    } else if (sycc) {
      const double Y = sample(colour[0], x);
      const double cb = sample(colour[1], x) - 128.0;
      const double cr = sample(colour[2], x) - 128.0;
      r = Clamp8(Y + 1.402 * cr);
      g = Clamp8(Y - 0.344136 * cb - 0.714136 * cr);
      b = Clamp8(Y + 1.772 * cb);
    } else if (rgb) {
      r = sample(colour[0], x);
      g = sample(colour[1], x);
      b = sample(colour[2], x);
    } else {
      r = g = b = sample(colour[0], x);
    }
    *out++ = r;
    *out++ = g;
    *out++ = b;
    if (m_alpha) *out++ = alpha >= 0 ? sample(alpha, x) : Byte(255);
  }
  delivered = static_cast<UInt64>(out - buf);
  ++m_rows_delivered;
  return m_rows_delivered < m_height;
}

}  // namespace Filters
}  // namespace zel
