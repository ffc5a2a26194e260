#include "Filters/JPXKit.h"

#include <atomic>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Common/Exception.h"

namespace zel {
namespace Filters {
namespace jpx {

namespace {

// Decoded samples are 32-bit integers per component: bound their total.
std::atomic<UInt64> g_max_decoded_bytes{UInt64(1) << 30};

void OnError(const char* msg, void* user) {
  static_cast<JPXErrorHandler*>(user)->put_text(msg);
}
void OnWarning(const char* msg, void* user) {
  static_cast<JPXErrorHandler*>(user)->put_text(msg);
}
void OnInfo(const char*, void*) {}

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T n, void* user) {
  try {
    const std::size_t got =
        static_cast<MorlexJP2SeqInputFilter*>(user)->read(static_cast<Byte*>(buffer), n);
    return got > 0 ? got : static_cast<OPJ_SIZE_T>(-1);
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
}

OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) {
  if (n <= 0) return 0;
  try {
    const UInt64 done = static_cast<MorlexJP2SeqInputFilter*>(user)->skip(static_cast<UInt64>(n));
    return done > 0 ? static_cast<OPJ_OFF_T>(done) : -1;
  } catch (...) {
    return -1;
  }
}

OPJ_BOOL Seek(OPJ_OFF_T pos, void* user) {
  try {
    return static_cast<MorlexJP2SeqInputFilter*>(user)->seek(pos) ? OPJ_TRUE : OPJ_FALSE;
  } catch (...) {
    return OPJ_FALSE;
  }
}

}  // namespace

bool HasJP2Signature(Filter& f) {
  if (f.Size() <= 7) return false;
  return std::memcmp(f.Begin() + 4, "jP  ", 4) == 0;
}

CodecPtr MakeDecoder(bool jp2, JPXMessageSinks& sinks, bool raw_components) {
  CodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  Check(codec != nullptr, sinks);
  opj_set_error_handler(codec.get(), &OnError, &sinks.m_errors);
  opj_set_warning_handler(codec.get(), &OnWarning, &sinks.m_warnings);
  opj_set_info_handler(codec.get(), &OnInfo, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (raw_components) params.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
  Check(opj_setup_decoder(codec.get(), &params) != 0, sinks);
  Check(opj_decoder_set_strict_mode(codec.get(), OPJ_FALSE) != 0, sinks);
  return codec;
}

StreamPtr MakeStream(MorlexJP2SeqInputFilter& in) {
  StreamPtr s(opj_stream_create(1 << 16, OPJ_TRUE));
  if (!s) throw Common::BadAllocException("s", __LINE__, "Filters/JPXDecode", "MakeStream", "Bad Allocation");
  opj_stream_set_user_data(s.get(), &in, nullptr);
  // The library needs a length; a sequential source of unknown size gets
  // one that never limits it.
  const UInt64 total = in.total_size();
  opj_stream_set_user_data_length(s.get(), total > 0 ? total : UInt64(1) << 62);
  opj_stream_set_read_function(s.get(), &Read);
  opj_stream_set_skip_function(s.get(), &Skip);
  opj_stream_set_seek_function(s.get(), &Seek);
  return s;
}

void Check(bool ok, const JPXMessageSinks& sinks) {
  sinks.m_errors.RaiseIfFailed();
  // A failure the library did not describe counts as an error all the same.
  const bool m_should_raise_message_exception = !ok;
  ZEL_VERIFY_AT(!m_should_raise_message_exception, __LINE__, "Filters/JPXDecode", "put_text",
                "JPXDecode: An error occurred reading the image");
}

ImagePtr ReadHeader(MorlexJP2SeqInputFilter& in, bool jp2, JPXMessageSinks& sinks,
                    CodecPtr& codec, StreamPtr& stream, bool raw_components) {
  codec = MakeDecoder(jp2, sinks, raw_components);
  stream = MakeStream(in);
  opj_image_t* raw = nullptr;
  const bool ok = opj_read_header(stream.get(), codec.get(), &raw) != 0;
  ImagePtr image(raw);
  Check(ok && image != nullptr && image->numcomps > 0 && image->comps != nullptr, sinks);
  return image;
}

void SetMaxDecodedBytes(UInt64 bytes) noexcept { g_max_decoded_bytes = bytes; }
UInt64 GetMaxDecodedBytes() noexcept { return g_max_decoded_bytes.load(); }

ImagePtr DecodeImage(MorlexJP2SeqInputFilter& in, bool jp2, JPXMessageSinks& sinks,
                     bool raw_components) {
  CodecPtr codec;
  StreamPtr stream;
  ImagePtr image = ReadHeader(in, jp2, sinks, codec, stream, raw_components);
  UInt64 bytes = 0;
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
    bytes += UInt64(image->comps[c].w) * image->comps[c].h * sizeof(OPJ_INT32);
  Check(bytes > 0 && bytes <= g_max_decoded_bytes.load(), sinks);
  Check(opj_decode(codec.get(), stream.get(), image.get()) != 0, sinks);
  Check(opj_end_decompress(codec.get(), stream.get()) != 0, sinks);
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
    Check(image->comps[c].data != nullptr && image->comps[c].w > 0 && image->comps[c].h > 0, sinks);
  return image;
}

namespace {

UInt32 Be32(const Byte* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

// The code stream inside `data`: the body of the first jp2c box of a JP2
// file, or the data itself; null when there is none.
Byte* FindCodeStream(Byte* data, UInt64 size, UInt64& n) {
  n = 0;
  if (data == nullptr || size < 4) return nullptr;
  Byte* cs = data;
  n = size;
  if (size > 7 && std::memcmp(data + 4, "jP  ", 4) == 0) {
    UInt64 at = 0;
    cs = nullptr;
    while (size - at >= 8) {
      UInt64 len = Be32(data + at);
      UInt64 header = 8;
      if (len == 1) {
        if (size - at < 16) return nullptr;
        len = UInt64(Be32(data + at + 8)) << 32 | Be32(data + at + 12);
        header = 16;
      }
      if (len == 0 || len > size - at) len = size - at;
      if (len < header) return nullptr;
      if (std::memcmp(data + at + 4, "jp2c", 4) == 0) {
        cs = data + at + header;
        n = len - header;
        break;
      }
      at += len;
    }
    if (cs == nullptr) return nullptr;
  }
  if (n < 4 || cs[0] != 0xFF || cs[1] != 0x4F) return nullptr;
  return cs;
}

// a * b, or the largest value when that does not fit.
UInt64 MulSat(UInt64 a, UInt64 b) {
  if (a != 0 && b > std::numeric_limits<UInt64>::max() / a) return std::numeric_limits<UInt64>::max();
  return a * b;
}

}  // namespace

namespace {

// The code streams of `data` that the decoders may be handed: every
// contiguous one of a JP2-family file, or the first one found.
std::vector<std::pair<Byte*, UInt64>> CodeStreams(Byte* data, UInt64 size) {
  std::vector<std::pair<Byte*, UInt64>> out;
  FileLayout layout;
  if (ReadLayout(data, size, layout)) {
    for (const ByteSpan& s : layout.codestreams)
      if (s.size >= 4 && data[s.offset] == 0xFF && data[s.offset + 1] == 0x4F) out.emplace_back(data + s.offset, s.size);
    return out;
  }
  UInt64 n = 0;
  if (Byte* cs = FindCodeStream(data, size, n)) out.emplace_back(cs, n);
  return out;
}

void ClampCodeStream(Byte* cs, UInt64 n) {
  // The decoder finds tile-parts by its own marker walk, which passes over
  // unknown markers and fill bytes; rather than follow that walk, every
  // place that reads as a start of tile-part (FF 90 with its fixed segment
  // length of 10) is checked. Packet data never holds FF followed by a
  // byte above 8F, so real data is not touched.
  for (UInt64 p = 2; n - p >= 12; ++p) {
    if (cs[p] != 0xFF || cs[p + 1] != 0x90 || cs[p + 2] != 0x00 || cs[p + 3] != 0x0A) continue;
    const UInt64 psot = Be32(cs + p + 6);
    const UInt64 remaining = n - p;
    if (psot <= remaining) continue;  // 0 runs to the end
    const UInt32 cut = static_cast<UInt32>(std::min<UInt64>(remaining, 0xFFFFFFFFu));
    cs[p + 6] = Byte(cut >> 24);
    cs[p + 7] = Byte(cut >> 16);
    cs[p + 8] = Byte(cut >> 8);
    cs[p + 9] = Byte(cut);
  }
}

}  // namespace

void ClampTilePartLengths(Byte* data, UInt64 size) {
  for (auto& [cs, n] : CodeStreams(data, size)) ClampCodeStream(cs, n);
}

bool ReadSizeHeader(const Byte* data, UInt64 size, SizeHeader& out) {
  UInt64 n = 0;
  const Byte* cs = FindCodeStream(const_cast<Byte*>(data), size, n);
  // SOC is followed by SIZ: marker, length, Rsiz, eight 32-bit fields, Csiz.
  if (cs == nullptr || n < 2 + 40 || cs[2] != 0xFF || cs[3] != 0x51) return false;
  const Byte* f = cs + 8;
  const UInt64 xsiz = Be32(f), ysiz = Be32(f + 4), xosiz = Be32(f + 8), yosiz = Be32(f + 12);
  const UInt64 xtsiz = Be32(f + 16), ytsiz = Be32(f + 20), xtosiz = Be32(f + 24), ytosiz = Be32(f + 28);
  out.components = UInt32(f[32]) << 8 | f[33];
  if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz)
    return false;
  out.width = xsiz - xosiz;
  out.height = ysiz - yosiz;
  out.tiles = MulSat((xsiz - xtosiz + xtsiz - 1) / xtsiz, (ysiz - ytosiz + ytsiz - 1) / ytsiz);
  return true;
}

UInt64 HeaderBookkeepingBytes(const SizeHeader& h) {
  // The decoder keeps coding parameters for every tile and every component
  // of every tile from the moment it reads the header (a few KiB per tile,
  // about one KiB per tile-component).
  constexpr UInt64 kPerTile = 6 << 10;
  constexpr UInt64 kPerTileComponent = 5 << 8;
  return MulSat(h.tiles, kPerTile + UInt64(h.components) * kPerTileComponent);
}

bool HeaderFitsMemoryBound(const Byte* data, UInt64 size) {
  for (auto& [cs, n] : CodeStreams(const_cast<Byte*>(data), size)) {
    SizeHeader h;
    if (!ReadSizeHeader(cs, n, h)) continue;  // the decoder judges it
    // Bookkeeping may not outgrow what the samples themselves are allowed,
    // nor many times what the samples need (tiles smaller than a few
    // pixels serve no image).
    const UInt64 samples =
        MulSat(MulSat(h.width, h.height), std::max<UInt64>(h.components, 1) * sizeof(OPJ_INT32));
    const UInt64 bound = std::min(g_max_decoded_bytes.load(), std::max<UInt64>(MulSat(samples, 16), 32 << 20));
    if (HeaderBookkeepingBytes(h) > bound) return false;
  }
  return true;
}

Colour ColourOf(const ColourSpec& spec, Int32 components) {
  if (spec.method == 1) {
    switch (spec.enumerated) {
      case kSpaceSRGB: return {kSpaceSRGB, 3};
      case kSpaceSLUM: return {kSpaceSLUM, 1};
      case kSpaceSYCC: return {kSpaceSYCC, 3};
      case kSpaceCMYK: return {kSpaceCMYK, 4};
      default: return {kSpaceNone, components};
    }
  }
  if (spec.method == 2 || spec.method == 3) {
    if (spec.icc_size >= 20) {
      const char* sig = reinterpret_cast<const char*>(spec.icc) + 16;
      if (std::memcmp(sig, "GRAY", 4) == 0) return {kSpaceICCLUM, 1};
      if (std::memcmp(sig, "RGB ", 4) == 0) return {kSpaceICCRGB, 3};
      if (std::memcmp(sig, "CMYK", 4) == 0) return {kSpaceICCOther, 4};
    }
    return {kSpaceICCOther, components};
  }
  return {kSpaceNone, components};
}

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
