#include "Filters/JPXKit.h"

#include <atomic>

#include <cstring>
#include <limits>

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

CodecPtr MakeDecoder(bool jp2, JPXMessageSinks& sinks) {
  CodecPtr codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  Check(codec != nullptr, sinks);
  opj_set_error_handler(codec.get(), &OnError, &sinks.m_errors);
  opj_set_warning_handler(codec.get(), &OnWarning, &sinks.m_warnings);
  opj_set_info_handler(codec.get(), &OnInfo, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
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
                    CodecPtr& codec, StreamPtr& stream) {
  codec = MakeDecoder(jp2, sinks);
  stream = MakeStream(in);
  opj_image_t* raw = nullptr;
  const bool ok = opj_read_header(stream.get(), codec.get(), &raw) != 0;
  ImagePtr image(raw);
  Check(ok && image != nullptr && image->numcomps > 0 && image->comps != nullptr, sinks);
  return image;
}

void SetMaxDecodedBytes(UInt64 bytes) noexcept { g_max_decoded_bytes = bytes; }
UInt64 GetMaxDecodedBytes() noexcept { return g_max_decoded_bytes.load(); }

ImagePtr DecodeImage(MorlexJP2SeqInputFilter& in, bool jp2, JPXMessageSinks& sinks) {
  CodecPtr codec;
  StreamPtr stream;
  ImagePtr image = ReadHeader(in, jp2, sinks, codec, stream);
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

// Walks the boxes in [p, end): calls f(type, body, body size) for each
// until it returns true; every length is checked against the end.
template <class F>
bool EachBox(const Byte* p, const Byte* end, F&& f) {
  while (end - p >= 8) {
    UInt64 len = Be32(p);
    const Byte* type = p + 4;
    UInt64 header = 8;
    if (len == 1) {
      if (end - p < 16) return false;
      len = UInt64(Be32(p + 8)) << 32 | Be32(p + 12);
      header = 16;
    } else if (len == 0) {
      len = static_cast<UInt64>(end - p);
    }
    if (len < header || len > static_cast<UInt64>(end - p)) return false;
    if (f(type, p + header, len - header)) return true;
    p += len;
  }
  return false;
}

Colour ColourOfICC(const Byte* profile, UInt64 size, Int32 components) {
  if (size >= 20) {
    const char* sig = reinterpret_cast<const char*>(profile) + 16;
    if (std::memcmp(sig, "GRAY", 4) == 0) return {kSpaceICCLUM, 1};
    if (std::memcmp(sig, "RGB ", 4) == 0) return {kSpaceICCRGB, 3};
    if (std::memcmp(sig, "CMYK", 4) == 0) return {kSpaceICCOther, 4};
  }
  return {kSpaceICCOther, components};
}

}  // namespace

void ClampTilePartLengths(Byte* data, UInt64 size) {
  if (data == nullptr || size < 4) return;
  Byte* cs = data;
  UInt64 n = size;
  if (size > 7 && std::memcmp(data + 4, "jP  ", 4) == 0) {
    // The code stream is the body of the first jp2c box.
    UInt64 at = 0;
    cs = nullptr;
    while (size - at >= 8) {
      UInt64 len = Be32(data + at);
      UInt64 header = 8;
      if (len == 1) {
        if (size - at < 16) return;
        len = UInt64(Be32(data + at + 8)) << 32 | Be32(data + at + 12);
        header = 16;
      }
      if (len == 0 || len > size - at) len = size - at;
      if (len < header) return;
      if (std::memcmp(data + at + 4, "jp2c", 4) == 0) {
        cs = data + at + header;
        n = len - header;
        break;
      }
      at += len;
    }
    if (cs == nullptr) return;
  }
  if (n < 4 || cs[0] != 0xFF || cs[1] != 0x4F) return;
  UInt64 p = 2;
  while (p <= n && n - p >= 4 && cs[p] == 0xFF) {
    const Byte marker = cs[p + 1];
    if (marker == 0xD9) return;  // end of code stream
    if (marker == 0x90) {        // start of tile-part
      if (n - p < 12) return;
      const UInt64 psot = Be32(cs + p + 6);
      const UInt64 remaining = n - p;
      if (psot == 0) return;  // runs to the end
      if (psot > remaining) {
        const UInt32 cut = static_cast<UInt32>(remaining);
        cs[p + 6] = Byte(cut >> 24);
        cs[p + 7] = Byte(cut >> 16);
        cs[p + 8] = Byte(cut >> 8);
        cs[p + 9] = Byte(cut);
        return;
      }
      p += psot;
      continue;
    }
    p += 2 + (UInt64(cs[p + 2]) << 8 | cs[p + 3]);
  }
}

Colour ParseJP2Colour(const Byte* data, UInt64 size, Int32 components) {
  Colour out{kSpaceNone, components};
  if (data == nullptr) return out;
  const Byte* end = data + size;
  EachBox(data, end, [&](const Byte* type, const Byte* body, UInt64 n) {
    if (std::memcmp(type, "jp2h", 4) != 0) return false;
    EachBox(body, body + n, [&](const Byte* sub, const Byte* b, UInt64 m) {
      if (std::memcmp(sub, "colr", 4) != 0 || m < 3) return false;
      const Byte method = b[0];
      if (method == 1 && m >= 7) {
        switch (Be32(b + 3)) {
          case 16: out = {kSpaceSRGB, 3}; break;
          case 17: out = {kSpaceSLUM, 1}; break;
          case 18: out = {kSpaceSYCC, 3}; break;
          case 12: out = {kSpaceCMYK, 4}; break;
          default: break;
        }
      } else if (method == 2 || method == 3) {
        out = ColourOfICC(b + 3, m - 3, components);
      }
      return true;
    });
    return true;
  });
  return out;
}

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
