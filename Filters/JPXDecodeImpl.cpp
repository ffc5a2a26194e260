#include "Filters/JPXDecodeImpl.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/JPXColour.h"
#include "Filters/JPXKit.h"
#include "Filters/JPXSamples.h"

namespace zel {
namespace Filters {

namespace {

constexpr const char* kSource = "Filters/JPXDecode";
// Stripes are kept below this many bytes.
constexpr UInt64 kMaxStripeBytes = UInt64(8) << 20;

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

namespace {

// A picture as 8-bit RGBA, four bytes a pixel, row after row.
struct Picture {
  Int32 width = 0, height = 0;
  std::vector<Byte> rgba;
};

// Bytes per pixel a layer's picture is built in beside the decoder's own
// samples: up to four gathered colour channels, RGB and RGBA.
constexpr UInt64 kPictureBytesPerPixel = 4 + 3 + 4;

// A picture of w x h pixels stays within the bound on decoded samples.
void CheckPictureBytes(UInt64 w, UInt64 h, const JPXMessageSinks& sinks) {
  const UInt64 pixels = w * h;
  jpx::Check(w > 0 && h > 0 && pixels / w == h && pixels <= jpx::GetMaxDecodedBytes() / kPictureBytesPerPixel,
             sinks);
}

// A component sampled at the picture grid of w columns: the component's
// column for each picture column.
std::vector<UInt32> ColumnMap(const opj_image_comp_t& c, UInt64 w) {
  std::vector<UInt32> m(static_cast<std::size_t>(w));
  for (UInt64 x = 0; x < w; ++x) m[x] = static_cast<UInt32>(std::min<UInt64>(x * c.w / w, c.w - 1));
  return m;
}

// The image of one layer as RGBA: its colour channels converted to sRGB,
// its opacity channel (un-premultiplied when coded premultiplied) in the
// fourth byte, 255 without one. `channels_applied`: the decoder already
// ordered the channels by the header's definitions and marked alpha.
Picture RenderLayer(const opj_image_t& img, const jpx::Layer& layer, bool channels_applied,
                    const JPXMessageSinks& sinks) {
  const UInt64 w = img.x1 > img.x0 ? img.x1 - img.x0 : 0;
  const UInt64 h = img.y1 > img.y0 ? img.y1 - img.y0 : 0;
  jpx::Check(w <= 0x7FFFFFFF && h <= 0x7FFFFFFF, sinks);
  CheckPictureBytes(w, h, sinks);

  std::vector<Int32> colour;
  Int32 alpha = -1;
  bool premultiplied = false;
  const Int32 ncomps = static_cast<Int32>(img.numcomps);
  if (!channels_applied && !layer.channels.empty()) {
    std::vector<Int32> by_association;
    for (const jpx::ChannelDef& d : layer.channels) {
      if (d.component >= ncomps) continue;
      if (d.kind == 0 && d.association >= 1 && d.association <= 4) {
        if (by_association.size() < d.association) by_association.resize(d.association, -1);
        by_association[d.association - 1] = d.component;
      } else if ((d.kind == 1 || d.kind == 2) && alpha < 0) {
        alpha = d.component;
        premultiplied = d.kind == 2;
      }
    }
    for (Int32 c : by_association) {
      if (c < 0) break;
      colour.push_back(c);
    }
  } else if (!channels_applied && layer.opacity != 0 && ncomps >= 2) {
    alpha = ncomps - 1;
    premultiplied = layer.opacity == 2;
    for (Int32 c = 0; c < alpha && c < 4; ++c) colour.push_back(c);
  } else {
    for (Int32 c = 0; c < ncomps; ++c) {
      if (img.comps[c].alpha != 0) {
        if (alpha < 0) {
          alpha = c;
          premultiplied = img.comps[c].alpha == 2;
        }
      } else if (colour.size() < 4) {
        colour.push_back(c);
      }
    }
  }
  if (colour.empty()) colour.push_back(alpha == 0 && ncomps > 1 ? 1 : 0);
  // As many channels as the colour description uses, when there are.
  const Int32 wanted = jpx::ColourChannels(layer.colour);
  Int32 n = static_cast<Int32>(colour.size());
  if (wanted > 0 && n >= wanted) n = wanted;
  else if (n == 2) n = 1;
  else if (n > 4) n = 4;

  const std::size_t pixels = static_cast<std::size_t>(w * h);
  std::vector<Byte> samples(pixels * static_cast<std::size_t>(n));
  std::vector<Byte> alphas;
  auto gather = [&](Int32 k, std::size_t stride, Byte* out) {
    const opj_image_comp_t& c = img.comps[k];
    const std::vector<UInt32> cols = ColumnMap(c, w);
    const jpx::SampleMap map = jpx::MakeSampleMap(c.prec, c.sgnd != 0, 8);
    // Precisions below 8 bits are spread over the whole byte range.
    const Int32 prec = std::clamp<Int32>(static_cast<Int32>(c.prec), 1, 31);
    for (UInt64 y = 0; y < h; ++y) {
      const Int32* row = c.data + std::min<UInt64>(y * c.h / h, c.h - 1) * c.w;
      Byte* o = out + y * w * stride;
      for (UInt64 x = 0; x < w; ++x, o += stride) {
        Byte v = map(row[cols[x]]);
        if (prec < 8) v = static_cast<Byte>((v >> (8 - prec)) * 255 / ((1 << prec) - 1));
        *o = v;
      }
    }
  };
  for (Int32 i = 0; i < n; ++i) gather(colour[i], n, samples.data() + i);
  if (alpha >= 0) {
    alphas.resize(pixels);
    gather(alpha, 1, alphas.data());
  }
  std::vector<Byte> rgb(pixels * 3);
  jpx::ConvertToRGB(layer.colour, n, static_cast<Int32>(img.comps[colour[0]].prec), samples.data(), pixels,
                    rgb.data());
  samples = std::vector<Byte>();

  Picture pic;
  pic.width = static_cast<Int32>(w);
  pic.height = static_cast<Int32>(h);
  pic.rgba.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const Byte a = alpha >= 0 ? alphas[i] : Byte(255);
    Byte* o = pic.rgba.data() + 4 * i;
    for (int k = 0; k < 3; ++k) {
      const int v = rgb[3 * i + k];
      o[k] = premultiplied ? (a == 0 ? Byte(0) : static_cast<Byte>(std::min(255, v * 255 / a))) : Byte(v);
    }
    o[3] = a;
  }
  return pic;
}

// x * y / 255 rounded, in bytes.
inline Byte Mul255(int x, int y) {
  const int t = x * y + 128;
  return static_cast<Byte>((t + (t >> 8)) >> 8);
}

// Draws `layer` over `canvas` as `p` places it: cropped, scaled to its
// size on the canvas (nearest sample), at its position.
void DrawOver(Picture& canvas, const Picture& layer, const jpx::Placement& p) {
  UInt64 cx = 0, cy = 0, cw = UInt64(layer.width), ch = UInt64(layer.height);
  if (p.cropped) {
    cx = std::min<UInt64>(p.crop_x, cw);
    cy = std::min<UInt64>(p.crop_y, ch);
    cw = std::min<UInt64>(p.crop_width, cw - cx);
    ch = std::min<UInt64>(p.crop_height, ch - cy);
  }
  if (cw == 0 || ch == 0 || p.x >= UInt32(canvas.width) || p.y >= UInt32(canvas.height)) return;
  const UInt64 dw = p.width ? p.width : cw;
  const UInt64 dh = p.height ? p.height : ch;
  const UInt64 x_end = std::min<UInt64>(UInt64(p.x) + dw, UInt64(canvas.width));
  const UInt64 y_end = std::min<UInt64>(UInt64(p.y) + dh, UInt64(canvas.height));
  for (UInt64 y = p.y; y < y_end; ++y) {
    const UInt64 sy = cy + (y - p.y) * ch / dh;
    const Byte* src_row = layer.rgba.data() + sy * UInt64(layer.width) * 4;
    Byte* dst = canvas.rgba.data() + (y * UInt64(canvas.width) + p.x) * 4;
    for (UInt64 x = p.x; x < x_end; ++x, dst += 4) {
      const Byte* s = src_row + (cx + (x - p.x) * cw / dw) * 4;
      const int a = s[3];
      for (int k = 0; k < 3; ++k) dst[k] = static_cast<Byte>(Mul255(s[k], a) + Mul255(dst[k], 255 - a));
    }
  }
}

// The decoded image of `layer`'s code stream: through the JP2 header when
// the layer is the file's own first picture (palette, channel definitions
// and colour come with it), else the code stream alone.
jpx::ImagePtr DecodeLayer(JPXSourceBundle& bundle, const jpx::Layer& layer, bool whole_file, bool jp2,
                          JPXMessageSinks& sinks) {
  if (whole_file) {
    Filter::Ptr it = bundle.NewInputIterator();
    MorlexJP2InputFilter in(*it);
    return jpx::DecodeImage(in, jp2, sinks);
  }
  const jpx::ByteSpan& cs = bundle.m_layout.codestreams[layer.codestream];
  ExtBufInputFilter view(bundle.Data() + cs.offset, cs.size);
  MorlexJP2InputFilter in(view);
  return jpx::DecodeImage(in, false, sinks);
}

}  // namespace

JP2CompImpl::JP2CompImpl(bool alpha, std::shared_ptr<JPXSourceBundle> bundle)
    : JP2Impl(std::move(bundle)), m_alpha(alpha) {
  m_units_per_pixel = alpha ? 4 : 3;
  Filter::Ptr it = m_jpx_bundle->NewInputIterator();
  m_jp2 = jpx::HasJP2Signature(*it);
  JPXMessageSinks sinks;
  const jpx::FileLayout* layout = m_jpx_bundle->m_layout_read ? &m_jpx_bundle->m_layout : nullptr;
  // A plain file (or one whose boxes do not read) is decoded whole; the
  // first layer of a layered one alone, from its code stream.
  m_whole_file = layout == nullptr || layout->kind == jpx::FileLayout::kBare ||
                 layout->kind == jpx::FileLayout::kJP2 ||
                 (layout->kind == jpx::FileLayout::kJPX && !layout->composed && layout->layers[0].codestream == 0);
  if (layout != nullptr && layout->composed) {
    jpx::Check(layout->canvas_width <= 0x7FFFFFFF && layout->canvas_height <= 0x7FFFFFFF, sinks);
    CheckPictureBytes(layout->canvas_width, layout->canvas_height, sinks);
    m_width = static_cast<Int32>(layout->canvas_width);
    m_height = static_cast<Int32>(layout->canvas_height);
    return;
  }
  jpx::CodecPtr codec;
  jpx::StreamPtr stream;
  jpx::ImagePtr image;
  if (m_whole_file) {
    MorlexJP2InputFilter in(*it);
    image = jpx::ReadHeader(in, m_jp2, sinks, codec, stream);
  } else {
    const jpx::ByteSpan& cs = layout->codestreams[layout->layers[0].codestream];
    ExtBufInputFilter view(m_jpx_bundle->Data() + cs.offset, cs.size);
    MorlexJP2InputFilter in(view);
    image = jpx::ReadHeader(in, false, sinks, codec, stream);
  }
  const UInt64 w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
  const UInt64 h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
  jpx::Check(w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF, sinks);
  m_width = static_cast<Int32>(w);
  m_height = static_cast<Int32>(h);
}

JP2CompImpl::~JP2CompImpl() = default;

void JP2CompImpl::Compose() {
  JPXMessageSinks sinks;
  const jpx::FileLayout* layout = m_jpx_bundle->m_layout_read ? &m_jpx_bundle->m_layout : nullptr;
  const jpx::Layer plain;
  if (layout == nullptr || !layout->composed) {
    const jpx::Layer& layer = layout ? layout->layers[0] : plain;
    jpx::ImagePtr image = DecodeLayer(*m_jpx_bundle, layer, m_whole_file, m_jp2, sinks);
    Picture pic = RenderLayer(*image, layer, m_whole_file, sinks);
    // The header's size is the picture's.
    jpx::Check(pic.width == m_width && pic.height == m_height, sinks);
    m_frame = std::move(pic.rgba);
    return;
  }
  // The first frame: the layers drawn in order over the canvas, which
  // starts opaque white.
  Picture canvas;
  canvas.width = m_width;
  canvas.height = m_height;
  canvas.rgba.assign(std::size_t(m_width) * std::size_t(m_height) * 4, 255);
  for (std::size_t i = 0; i < layout->layers.size(); ++i) {
    const jpx::Layer& layer = layout->layers[i];
    jpx::ImagePtr image = DecodeLayer(*m_jpx_bundle, layer, false, m_jp2, sinks);
    const Picture pic = RenderLayer(*image, layer, false, sinks);
    image.reset();
    DrawOver(canvas, pic, layout->placements[i]);
  }
  m_frame = std::move(canvas.rgba);
}

bool JP2CompImpl::Process(Byte* buf, UInt64& delivered) {
  delivered = 0;
  ZEL_VERIFY_AT(!m_internal_kdu_error, __LINE__, kSource, "Process",
                "Cannot recover from internal kakadu error - probably corrupt image data");
  if (m_rows_delivered >= m_height) return false;
  if (m_frame.empty()) {
    m_internal_kdu_error = true;
    bool buf_ok = true;
    try {
      Compose();
    } catch (const std::exception&) {
      buf_ok = false;
    }
    {
      const bool buf = buf_ok && !m_frame.empty();
      ZEL_VERIFY_AT(buf, __LINE__, kSource, "GenerateMoreData",
                    "NULL composition buffer - could not render JPX image at requested scale.");
    }
    m_internal_kdu_error = false;
  }
  const Byte* row = m_frame.data() + std::size_t(m_rows_delivered) * std::size_t(m_width) * 4;
  Byte* out = buf;
  if (m_alpha) {
    std::memcpy(out, row, std::size_t(m_width) * 4);
    out += std::size_t(m_width) * 4;
  } else {
    for (Int32 x = 0; x < m_width; ++x, row += 4) {
      *out++ = row[0];
      *out++ = row[1];
      *out++ = row[2];
    }
  }
  delivered = static_cast<UInt64>(out - buf);
  if (++m_rows_delivered >= m_height) m_frame = std::vector<Byte>();
  return m_rows_delivered < m_height;
}

}  // namespace Filters
}  // namespace zel
