/*
 * Turns raster rows into a JPEG 2000 file held in memory. Arguments are checked first, then rows
 * are spread into one integer plane per component, and OpenJPEG compresses those planes through
 * callbacks that write into a growable buffer. The boxes are built only afterwards, because a JP2
 * file states the code stream's length ahead of its bytes. Header and code stream are then copied
 * into a memory filter that is switched to input for the caller. Every failure detected on the way
 * ends in a null result.
 */
#include "Filters/JPXEncode.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace Filters {

namespace {

// The code stream as it is written, with a position for the encoder's seeks.
struct Sink {
  std::vector<Byte> bytes;
  UInt64 pos = 0;
};

// Writes at the current position, overwriting earlier bytes after a seek back and growing the
// buffer only past its end: at position 10 with 12 bytes held, writing 4 grows it to 14.
// Allocation failures become -1, since no exception may cross the library's C code.
OPJ_SIZE_T WriteFn(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  try {
    if (s->pos + n > s->bytes.size()) s->bytes.resize(static_cast<std::size_t>(s->pos + n));
    std::memcpy(s->bytes.data() + s->pos, buffer, n);
  } catch (...) {
    return static_cast<OPJ_SIZE_T>(-1);
  }
  s->pos += n;
  return n;
}
OPJ_OFF_T SkipFn(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  // A backward skip may reach position 0 but not pass it.
  if (n < 0 && static_cast<UInt64>(-n) > s->pos) return -1;
  s->pos = static_cast<UInt64>(static_cast<OPJ_OFF_T>(s->pos) + n);
  return n;
}
OPJ_BOOL SeekFn(OPJ_OFF_T pos, void* user) {
  if (pos < 0) return OPJ_FALSE;
  static_cast<Sink*>(user)->pos = static_cast<UInt64>(pos);
  return OPJ_TRUE;
}

// Only the fact of an error is kept; the message text is dropped.
void Record(const char*, void* user) { *static_cast<bool*>(user) = true; }
void Ignore(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const noexcept { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const noexcept { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const noexcept { opj_image_destroy(i); }
};

// Box fields are big-endian, so the highest byte goes first: 22 becomes 00 00 00 16 in hex.
void Be32(std::vector<Byte>& out, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<Byte>(v >> s));
}
void Be16(std::vector<Byte>& out, UInt32 v) {
  out.push_back(static_cast<Byte>(v >> 8));
  out.push_back(static_cast<Byte>(v));
}
// Copies exactly four characters, without the terminating zero.
void Type(std::vector<Byte>& out, const char* t) { out.insert(out.end(), t, t + 4); }

// Everything of the file before the code stream's bytes.
std::vector<Byte> FileHeader(UInt32 width, UInt32 height, UInt32 components, UInt32 enum_cs, bool jp2,
                             UInt64 codestream_size) {
  std::vector<Byte> h;
  Be32(h, 12);
  Type(h, "jP  ");
  Be32(h, 0x0D0A870A);
  // A box length counts its own 8-byte header: brand, version and one compatible brand give 8 + 4
  // + 4 + 4 = 20, and the second compatible brand of a JPX file makes it 24.
  Be32(h, jp2 ? 20 : 24);
  Type(h, "ftyp");
  Type(h, jp2 ? "jp2 " : "jpx ");
  Be32(h, 0);
  if (jp2) {
    Type(h, "jp2 ");
  } else {
    Type(h, "jpx ");
    Type(h, "jp2 ");
  }
  // This box encloses the next two, so its length is its own header plus the full image header (8
  // + 14) and colour specification (8 + 7), 45 in all.
  Be32(h, 8 + 22 + 15);
  Type(h, "jp2h");
  Be32(h, 22);
  Type(h, "ihdr");
  Be32(h, height);
  Be32(h, width);
  Be16(h, components);
  h.push_back(7);  // 8-bit unsigned samples
  h.push_back(7);  // wavelet compression
  h.push_back(0);  // colour space known
  h.push_back(0);  // no intellectual property box
  Be32(h, 15);
  Type(h, "colr");
  h.push_back(1);  // enumerated colour space
  h.push_back(0);
  h.push_back(0);
  Be32(h, enum_cs);
  // A JPX file leaves the code-stream box open to the end of the data.
  Be32(h, jp2 ? static_cast<UInt32>(8 + codestream_size) : 0);
  Type(h, "jp2c");
  return h;
}
}  // namespace

Filter::Ptr JPXEncode(FilterReader& rows, Int32 width, Int32 height, UInt32 bytes_per_row, Int32 colour_kind,
                      Int32, Int32 components, bool jp2) {
  if (width <= 0 || height <= 0 || !(components == 1 || components == 3 || components == 4)) return nullptr;
  const UInt64 samples = UInt64(width) * UInt64(height) * UInt64(components);
  // The library holds each 8-bit sample as a 32-bit integer, so the limit of 2 GiB corresponds to
  // 536870912 samples.
  if (samples * sizeof(OPJ_INT32) > (UInt64(1) << 31)) return nullptr;
  const OPJ_COLOR_SPACE space = components == 1 ? OPJ_CLRSPC_GRAY : components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_CMYK;
  opj_image_cmptparm_t parms[4];
  std::memset(parms, 0, sizeof parms);
  for (Int32 c = 0; c < components; ++c) {
    parms[c].dx = parms[c].dy = 1;
    parms[c].w = static_cast<OPJ_UINT32>(width);
    parms[c].h = static_cast<OPJ_UINT32>(height);
    parms[c].prec = 8;
    parms[c].sgnd = 0;
  }
  std::unique_ptr<opj_image_t, ImageDeleter> image(opj_image_create(static_cast<OPJ_UINT32>(components), parms, space));
  if (!image) return nullptr;
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);

  // Rows in; a short read keeps the bytes of the rows before.
  const std::size_t row_len = std::max<std::size_t>(bytes_per_row, std::size_t(width) * components);
  // The buffer covers the longer of the stored row and the samples needed. Padding at the end of a
  // row is read but not used, and samples beyond bytes_per_row stay zero.
  std::vector<Byte> row(row_len, 0);
  for (Int32 y = 0; y < height; ++y) {
    rows.Read(row.data(), bytes_per_row);
    for (Int32 x = 0; x < width; ++x)
      for (Int32 c = 0; c < components; ++c)
        image->comps[c].data[std::size_t(y) * width + x] = row[std::size_t(x) * components + c];
  }

  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 12;
  // These are compression ratios, so each layer adds data to the one before; the closing 0 sets no
  // limit, which together with the reversible wavelet makes the last layer lossless.
  static const float kRates[12] = {640, 320, 160, 80, 40, 20, 12, 8, 5, 3, 2, 0};
  for (int i = 0; i < 12; ++i) p.tcp_rates[i] = kRates[i];
  p.cp_disto_alloc = 1;
  p.irreversible = 0;
  // Fewer resolution levels for small images (each level halves the size).
  int levels = 5;
  while (levels > 0 && ((width >> levels) < 1 || (height >> levels) < 1)) --levels;
  // Resolutions number one more than the halvings: a 5 by 100 image stops at 2 levels, as 5 >> 3
  // is 0, and gets 3 resolutions.
  p.numresolution = levels + 1;
  // The colour transform works on three components, so grey and CMYK go without it.
  p.tcp_mct = components == 3 ? 1 : 0;

  // Declared before the codec, which keeps a pointer to it, so that it outlives the codec on every
  // return.
  bool failed = false;
  // A bare code stream is requested, because FileHeader supplies the boxes.
  std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_compress(OPJ_CODEC_J2K));
  if (!codec) return nullptr;
  opj_set_error_handler(codec.get(), &Record, &failed);
  opj_set_warning_handler(codec.get(), &Ignore, nullptr);
  opj_set_info_handler(codec.get(), &Ignore, nullptr);
  if (!opj_setup_encoder(codec.get(), &p, image.get()) || failed) return nullptr;
  Sink sink;
  std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(1 << 16, OPJ_FALSE));
  if (!stream) return nullptr;
  opj_stream_set_user_data(stream.get(), &sink, nullptr);
  opj_stream_set_write_function(stream.get(), &WriteFn);
  opj_stream_set_skip_function(stream.get(), &SkipFn);
  opj_stream_set_seek_function(stream.get(), &SeekFn);
  bool ok = opj_start_compress(codec.get(), image.get(), stream.get()) != 0;
  ok = ok && opj_encode(codec.get(), stream.get()) != 0;
  ok = ok && opj_end_compress(codec.get(), stream.get()) != 0;
  stream.reset();
  // An error reported through the handler counts even when every call returned success.
  if (!ok || failed || sink.bytes.empty()) return nullptr;

  const UInt32 enum_cs = colour_kind <= 1 ? 17 : colour_kind <= 3 ? 16 : 12;
  const std::vector<Byte> header = FileHeader(static_cast<UInt32>(width), static_cast<UInt32>(height),
                                              static_cast<UInt32>(components), enum_cs, jp2, sink.bytes.size());
  auto mem = std::make_unique<MemoryFilter>(std::max<UInt64>(8000, header.size() + sink.bytes.size()), false);
  {
    // The writer's scope closes before the filter is switched to input.
    FilterWriter w(mem.get());
    w.WriteBuffer(header.data(), header.size());
    w.WriteBuffer(sink.bytes.data(), sink.bytes.size());
    w.Commit();
  }
  mem->SwitchToInput();
  return mem;
}

}  // namespace Filters
}  // namespace zel
