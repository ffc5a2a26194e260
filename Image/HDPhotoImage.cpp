/*
 * Imports HD Photo (JPEG XR) images through jxrlib and turns their many pixel formats into samples
 * a PDF image can hold. The constructor reads the file, rewrites its container with only the last
 * frame, and has a forked process decode that into a RawFrame sent back through a pipe.
 * DecodeOneImage then works on the raw pixels in a fixed order: byte order, packed or wide
 * samples, padding, alpha, and last the colour space with its profile. The order matters, since
 * each step relies on the sample size and layout left by the one before. The getters copy out the
 * results, which stay in the members.
 */
#include "Image/HDPhotoImage.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Common/Exception.h"
#include "Common/LibraryLookup.h"
#include "Filters/FilterReader.h"
#include "Image/SampleUtils.h"

// jxrlib's headers define min and max as macros.
#include <JXRGlue.h>
#include <lcms2.h>
#undef min
#undef max

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/HDPhotoImage";

// jxrlib is opened with the first HD Photo image, not with the program:
// its two libraries cost every run their loading and symbol binding, and
// few documents hold such an image. It is opened before the decoder's
// process is forked and stays open for the life of the process; only its
// headers are used at build time.
struct JxrLibrary {
  decltype(&::PKCreateFactory) PKCreateFactory = nullptr;
  decltype(&::PKCreateCodecFactory) PKCreateCodecFactory = nullptr;
  decltype(&::CreateWS_Memory) CreateWS_Memory = nullptr;
  decltype(&::PKImageDecode_Create_WMP) PKImageDecode_Create_WMP = nullptr;
  decltype(&::PixelFormatLookup) PixelFormatLookup = nullptr;
  decltype(&::ImageStrDecTerm) ImageStrDecTerm = nullptr;
  // The pixel format GUIDs are data symbols of the library, so their addresses are looked up like
  // those of the functions; naming them directly would need the library at link time.
  const PKPixelFormatGUID* fmt128bppPRGBAFloat = nullptr;
  const PKPixelFormatGUID* fmt128bppRGBFixedPoint = nullptr;
  const PKPixelFormatGUID* fmt128bppRGBFloat = nullptr;
  const PKPixelFormatGUID* fmt16bppRGB555 = nullptr;
  const PKPixelFormatGUID* fmt16bppRGB565 = nullptr;
  const PKPixelFormatGUID* fmt24bppBGR = nullptr;
  const PKPixelFormatGUID* fmt32bppBGR = nullptr;
  const PKPixelFormatGUID* fmt32bppBGRA = nullptr;
  const PKPixelFormatGUID* fmt32bppPBGRA = nullptr;
  const PKPixelFormatGUID* fmt32bppRGB101010 = nullptr;
  const PKPixelFormatGUID* fmt32bppRGBE = nullptr;
  const PKPixelFormatGUID* fmt64bppPRGBA = nullptr;
  const PKPixelFormatGUID* fmt64bppRGBFixedPoint = nullptr;
  const PKPixelFormatGUID* fmt64bppRGBHalf = nullptr;
};

// Fills one static table, because the pointer returned is kept for the rest of the process. The
// caller gets nullptr when the lookup did not find what was asked for, and so never sees a partly
// filled table.
const JxrLibrary* LoadJxr() noexcept {
  static JxrLibrary lib;
  // The glue library brings the codec library it is built on; symbols
  // are looked up through both.
  Common::LibraryLookup library("libjxrglue.so.0");
  library.Get(lib.PKCreateFactory, "PKCreateFactory");
  library.Get(lib.PKCreateCodecFactory, "PKCreateCodecFactory");
  library.Get(lib.CreateWS_Memory, "CreateWS_Memory");
  library.Get(lib.PKImageDecode_Create_WMP, "PKImageDecode_Create_WMP");
  library.Get(lib.PixelFormatLookup, "PixelFormatLookup");
  library.Get(lib.ImageStrDecTerm, "ImageStrDecTerm");
  library.Get(lib.fmt128bppPRGBAFloat, "GUID_PKPixelFormat128bppPRGBAFloat");
  library.Get(lib.fmt128bppRGBFixedPoint, "GUID_PKPixelFormat128bppRGBFixedPoint");
  library.Get(lib.fmt128bppRGBFloat, "GUID_PKPixelFormat128bppRGBFloat");
  library.Get(lib.fmt16bppRGB555, "GUID_PKPixelFormat16bppRGB555");
  library.Get(lib.fmt16bppRGB565, "GUID_PKPixelFormat16bppRGB565");
  library.Get(lib.fmt24bppBGR, "GUID_PKPixelFormat24bppBGR");
  library.Get(lib.fmt32bppBGR, "GUID_PKPixelFormat32bppBGR");
  library.Get(lib.fmt32bppBGRA, "GUID_PKPixelFormat32bppBGRA");
  library.Get(lib.fmt32bppPBGRA, "GUID_PKPixelFormat32bppPBGRA");
  library.Get(lib.fmt32bppRGB101010, "GUID_PKPixelFormat32bppRGB101010");
  library.Get(lib.fmt32bppRGBE, "GUID_PKPixelFormat32bppRGBE");
  library.Get(lib.fmt64bppPRGBA, "GUID_PKPixelFormat64bppPRGBA");
  library.Get(lib.fmt64bppRGBFixedPoint, "GUID_PKPixelFormat64bppRGBFixedPoint");
  library.Get(lib.fmt64bppRGBHalf, "GUID_PKPixelFormat64bppRGBHalf");
  return library.Found() ? &lib : nullptr;
}

// The static initializer runs LoadJxr once, even with several threads. A failed load is remembered
// as nullptr, so later images fail the same check without another attempt.
const JxrLibrary& Jxr() {
  static const JxrLibrary* lib = LoadJxr();
  ZEL_VERIFY_AT(lib != nullptr, __LINE__, kSource, "HDPhotoImage",
                "HD Photo images are not available: the jxrlib libraries cannot be loaded");
  return *lib;
}

// Compares the bytes of the two GUIDs, not their addresses.
bool Is(const PKPixelFormatGUID& a, const PKPixelFormatGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The Release functions of jxrlib take the address of a pointer. The deleters' by-value parameters
// give them one, so the unique_ptr's own pointer is not involved; the same holds for the three
// deleters below.
struct DecoderDeleter {
  void operator()(PKImageDecode* d) const noexcept { d->Release(&d); }
};
struct CodecFactoryDeleter {
  void operator()(PKCodecFactory* f) const noexcept { f->Release(&f); }
};
struct FactoryDeleter {
  void operator()(PKFactory* f) const noexcept { f->Release(&f); }
};
struct ConverterDeleter {
  void operator()(PKFormatConverter* c) const noexcept { c->Release(&c); }
};

// Little CMS objects of one context; its error handler is silent for
// this context alone.
struct CmsContext {
  cmsContext ctx = cmsCreateContext(nullptr, nullptr);
  cmsHPROFILE in = nullptr, out = nullptr;
  cmsHTRANSFORM xform = nullptr;
  CmsContext() {
    if (ctx) cmsSetLogErrorHandlerTHR(ctx, [](cmsContext, cmsUInt32Number, const char*) {});
  }
  // The transform and the profiles live in the context's memory, so the context goes last. Members
  // still null after a failed step are skipped, which lets ConvByProf throw at any point.
  ~CmsContext() {
    if (xform) cmsDeleteTransform(xform);
    if (in) cmsCloseProfile(in);
    if (out) cmsCloseProfile(out);
    if (ctx) cmsDeleteContext(ctx);
  }
  CmsContext(const CmsContext&) = delete;
  CmsContext& operator=(const CmsContext&) = delete;
};

// Unsigned 32-bit samples (most significant byte first) keep their high 16
// bits: PDF images have at most 16 bits per component.
void KeepHigh16(std::vector<Byte>& buf) {
  const std::size_t n = buf.size() / 4;
  // Works in place, as 2 * i never passes 4 * i: 12 34 56 78 9A BC DE F0 becomes 12 34 9A BC. This
  // is right only once the most significant byte comes first.
  for (std::size_t i = 0; i < n; ++i) {
    buf[2 * i] = buf[4 * i];
    buf[2 * i + 1] = buf[4 * i + 1];
  }
  buf.resize(2 * n);
}
}  // namespace

namespace {
UInt32 Le16(const Byte* p) { return UInt32(p[0]) | UInt32(p[1]) << 8; }
UInt32 Le32(const Byte* p) { return Le16(p) | Le16(p + 2) << 16; }
void Put16(std::vector<Byte>& o, UInt32 v) {
  o.push_back(static_cast<Byte>(v));
  o.push_back(static_cast<Byte>(v >> 8));
}
void Put32(std::vector<Byte>& o, UInt32 v) {
  Put16(o, v & 0xFFFF);
  Put16(o, v >> 16);
}
}  // namespace

// Copies what the decoder needs of the last frame into a new little-endian container: the pixel
// format GUID, the size, the resolution, the image and, if present, alpha and colour profile.
// Returns false, with `out` untouched, when the signature, the GUID, the image data or the size is
// missing or points outside the file.
bool RebuildHDPhotoContainer(const std::vector<Byte>& file, std::vector<Byte>& out) {
  const UInt64 size = file.size();
  const Byte* f = file.data();
  if (size < 8 || f[0] != 'I' || f[1] != 'I' || f[2] != 0xBC) return false;
  // The last directory of the chain (each directory is one frame).
  UInt64 ifd = Le32(f + 4), last = 0;
  // `last` only moves to a directory that lies wholly inside the file, so a damaged end of the
  // chain falls back to the frame before it. Offsets have to grow, which rules out cycles and also
  // stops at the closing 0.
  for (int frames = 0; ifd != 0 && frames < 64; ++frames) {
    if (ifd + 2 > size) break;
    const UInt64 n = Le16(f + ifd);
    if (ifd + 2 + 12 * n + 4 > size) break;
    last = ifd;
    const UInt64 next = Le32(f + ifd + 2 + 12 * n);
    if (next <= ifd) break;
    ifd = next;
  }
  if (last == 0) return false;
  struct Span {
    UInt64 offset = 0, count = 0;
    bool present = false;
  };
  Span guid, image, alpha, icc;
  UInt32 width = 0, height = 0;
  float xres = 0, yres = 0;
  const UInt64 n = Le16(f + last);
  for (UInt64 i = 0; i < n; ++i) {
    const Byte* e = f + last + 2 + 12 * i;
    const UInt32 tag = Le16(e), type = Le16(e + 2), count = Le32(e + 4);
    // A single 16-bit value fills only the first two bytes of the field; reading all four would
    // take in whatever follows it. For data longer than four bytes the field is an offset.
    const UInt32 value = type == 3 && count == 1 ? Le16(e + 8) : Le32(e + 8);
    const bool number = (type == 3 || type == 4) && count == 1;
    switch (tag) {
      case 0xBC01:
        if (type == 1 && count == 16) guid = {value, 16, true};
        break;
      case 0xBC80:
        if (number) width = value;
        break;
      case 0xBC81:
        if (number) height = value;
        break;
      case 0xBC82:
        // Only the float's bits are carried over; no arithmetic is done on them here. An absent
        // resolution stays 0.
        if (type == 11 && count == 1) std::memcpy(&xres, e + 8, 4);
        break;
      case 0xBC83:
        if (type == 11 && count == 1) std::memcpy(&yres, e + 8, 4);
        break;
      case 0xBCC0:
        if (number) image.offset = value, image.present = true;
        break;
      case 0xBCC1:
        if (number) image.count = value;
        break;
      case 0xBCC2:
        if (number) alpha.offset = value, alpha.present = true;
        break;
      case 0xBCC3:
        if (number) alpha.count = value;
        break;
      case 0x8773:
        // Up to four bytes would be stored in the entry itself, so only a longer profile has an
        // offset in this field.
        if ((type == 7 || type == 1) && count > 4) icc = {value, count, true};
        break;
      default: break;
    }
  }
  // The offset is compared first, so size - s.offset cannot wrap. An offset without a byte count,
  // or the reverse, fails as well.
  const auto inside = [&](const Span& s) { return s.present && s.count > 0 && s.offset < size && s.count <= size - s.offset; };
  if (!inside(guid) || !inside(image) || width == 0 || height == 0) return false;
  // Alpha and profile are optional: one that points outside the file is left out, and the image is
  // still imported.
  const bool with_alpha = inside(alpha);
  const bool with_icc = inside(icc);
  // Header, one directory, then the pieces, each at an even offset.
  const UInt32 entries = 7 + (with_alpha ? 2 : 0) + (with_icc ? 1 : 0);
  // With alpha and profile there are 10 entries, so the pieces start at 8 + 2 + 120 + 4 = 134. The
  // GUID takes 134 to 149, a 557-byte profile starts at 150 and is rounded up to 558, and the
  // image starts at 708.
  UInt64 at = 8 + 2 + 12 * UInt64(entries) + 4;
  const auto place = [&](UInt64 bytes) {
    const UInt64 here = at;
    at += (bytes + 1) & ~UInt64(1);
    return here;
  };
  const UInt64 guid_at = place(16), icc_at = with_icc ? place(icc.count) : 0, image_at = place(image.count),
               alpha_at = with_alpha ? place(alpha.count) : 0;
  // Offsets in the directory have 32 bits. Past this check, the casts below lose nothing.
  if (at > 0xFFFFFFFFu) return false;
  out.clear();
  out.reserve(static_cast<std::size_t>(at));
  out.insert(out.end(), {'I', 'I', 0xBC, 0x01});
  Put32(out, 8);
  Put16(out, entries);
  const auto entry = [&](UInt32 tag, UInt32 type, UInt32 count, UInt32 value) {
    Put16(out, tag);
    Put16(out, type);
    Put32(out, count);
    Put32(out, value);
  };
  UInt32 xr, yr;
  std::memcpy(&xr, &xres, 4);
  std::memcpy(&yr, &yres, 4);
  // Entries are written in ascending tag order, the profile's 0x8773 being the lowest. The number
  // of calls has to match `entries`, on which all the offsets were computed.
  if (with_icc) entry(0x8773, 7, static_cast<UInt32>(icc.count), static_cast<UInt32>(icc_at));
  entry(0xBC01, 1, 16, static_cast<UInt32>(guid_at));
  entry(0xBC80, 4, 1, width);
  entry(0xBC81, 4, 1, height);
  entry(0xBC82, 11, 1, xr);
  entry(0xBC83, 11, 1, yr);
  entry(0xBCC0, 4, 1, static_cast<UInt32>(image_at));
  entry(0xBCC1, 4, 1, static_cast<UInt32>(image.count));
  if (with_alpha) {
    entry(0xBCC2, 4, 1, static_cast<UInt32>(alpha_at));
    entry(0xBCC3, 4, 1, static_cast<UInt32>(alpha.count));
  }
  Put32(out, 0);
  // The resize fills the gap after an odd-sized piece with a zero. Pieces must be copied in the
  // order they were placed: going back to a lower offset would cut off what is already written.
  const auto copy = [&](const Span& s, UInt64 where) {
    out.resize(static_cast<std::size_t>(where), 0);
    out.insert(out.end(), f + s.offset, f + s.offset + s.count);
  };
  copy(guid, guid_at);
  if (with_icc) copy(icc, icc_at);
  copy(image, image_at);
  if (with_alpha) copy(alpha, alpha_at);
  out.resize(static_cast<std::size_t>(at), 0);
  return true;
}

// Unpacks 16-bit or 32-bit RGB pixels to three bytes each. `format` is one of the decimal labels
// 555, 565 and 101010. Pixels must have their most significant byte first, since the fields are
// read from the top bit down; DecodeOneImage swaps them beforehand.
void PackedRGBToBytes(std::vector<Byte>& out, const Byte* data, UInt64 length, UInt32 format) {
  const UInt64 size = format == 101010 ? 4 : 2;
  const UInt64 pixels = length / size;
  out.assign(static_cast<std::size_t>(pixels * 3), 0);
  BitAccumulator acc;
  UInt64 pos = 0, count = 0;
  const auto field = [&](UInt32 bits) {
    FillBitAccumulator(acc, bits, data, length, pos);
    // The next field sits in the top bits of the 64-bit accumulator. When the data runs out before
    // the field is complete, it reads as 0.
    const UInt32 v = acc.count >= bits ? static_cast<UInt32>(acc.value >> (64 - bits)) : 0;
    ConsumeBits(acc, bits);
    return v;
  };
  for (UInt64 i = 0; i < pixels; ++i) {
    Byte* p = out.data() + count;
    if (format == 555) {
      // The top bit of a 555 pixel is unused but has to be consumed, or each field would start one
      // bit early. The two bits skipped for 101010 are the same case.
      field(1);
      p[0] = static_cast<Byte>(field(5) * 8);
      p[1] = static_cast<Byte>(field(5) * 8);
      p[2] = static_cast<Byte>(field(5) * 8);
    } else if (format == 565) {
      // Fields are scaled by shifting, so a 565 pixel F8 1F has red 31, green 0, blue 31 and
      // becomes 248, 0, 248.
      p[0] = static_cast<Byte>(field(5) * 8);
      p[1] = static_cast<Byte>(field(6) * 4);
      p[2] = static_cast<Byte>(field(5) * 8);
    } else {
      field(2);
      p[0] = static_cast<Byte>(field(10) / 4);
      p[1] = static_cast<Byte>(field(10) / 4);
      p[2] = static_cast<Byte>(field(10) / 4);
    }
    count += 3;
  }
}

void ConvByProf(std::vector<Byte>& samples, const Byte* profile, UInt64 profile_size, UInt32 height, UInt32 width,
                UInt32 channels, UInt32 bits, bool alpha) {
  // Converts the samples to 8-bit sRGB through the given profile; `channels` counts alpha. Alpha
  // as the fourth of four channels travels through the transform as an extra sample. With six
  // channels, alpha is split off first, the five colours are converted, and alpha is put back as
  // every fourth byte. `samples` receives the result only at the end.
  CmsContext cms;
  const UInt64 pixels = UInt64(width) * height;
  // Taken before channels is lowered below, because the output layout goes by the count with
  // alpha.
  const bool rgba = alpha && channels >= 4;
  std::vector<Byte> alpha_bytes;
  UInt64 length = samples.size();
  const UInt32 bytes = bits > 8 ? 2 : 1;
  if (alpha && channels != 4) {
    SplitTrailingSamples(alpha_bytes, samples.data(), length, bits, channels, 1);
    samples.resize(static_cast<std::size_t>(length));
    --channels;
  }
  // The channel field of an lcms pixel format has four bits, hence the limit of 15. The length
  // check covers all the rows the transform will read.
  ZEL_VERIFY_AT(channels > 0 && channels <= 15 && length >= pixels * channels * bytes, __LINE__, kSource,
                "ConvByProf", "The image is invalid because it does not contain enough data.");
  // An oversized profile or a failed context leaves cms.in null, and the next check reports it. A
  // null context must not be passed on, as lcms would then use its global one.
  if (cms.ctx && profile_size <= 0xFFFFFFFFu)
    cms.in = cmsOpenProfileFromMemTHR(cms.ctx, profile, static_cast<cmsUInt32Number>(profile_size));
  ZEL_VERIFY_AT(cms.in != nullptr, __LINE__, kSource, "ConvByProf", "Import HDPhoto: Cannot open input color profile");
  cms.out = cmsCreate_sRGBProfileTHR(cms.ctx);
  ZEL_VERIFY_AT(cms.out != nullptr, __LINE__, kSource, "ConvByProf",
                "Import HDPhoto: Cannot open output color profile");
  const bool keep_fourth = alpha && channels == 4;
  const cmsUInt32Number in_fmt =
      keep_fourth ? (CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(bytes)) : (CHANNELS_SH(channels) | BYTES_SH(bytes));
  const cmsUInt32Number out_fmt = rgba ? TYPE_RGBA_8 : TYPE_RGB_8;
  // Little CMS leaves extra channels out of its output unless cmsFLAGS_COPY_ALPHA is set, so
  // without the flag alpha would stay at the 0 of the new buffer.
  cms.xform = cmsCreateTransformTHR(cms.ctx, cms.in, in_fmt, cms.out, out_fmt, INTENT_PERCEPTUAL,
                                    cmsFLAGS_NOCACHE | (keep_fourth ? cmsFLAGS_COPY_ALPHA : 0));
  ZEL_VERIFY_AT(cms.xform != nullptr, __LINE__, kSource, "ConvByProf", "Import HDPhoto: Cannot create transformation");
  const UInt32 out_px = rgba ? 4 : 3;
  std::vector<Byte> out(static_cast<std::size_t>(pixels * out_px), 0);
  const UInt64 in_px = UInt64(keep_fourth ? 4 : channels) * bytes;
  // One row at a time keeps the counts within 32 bits.
  for (UInt64 y = 0; y < height; ++y)
    cmsDoTransform(cms.xform, samples.data() + y * width * in_px, out.data() + y * width * out_px, width);
  if (rgba && !keep_fourth) {
    // Takes one byte of alpha per pixel, which is why DecodeOneImage reduces 16-bit samples to 8
    // bits before it calls this.
    for (UInt64 i = 0; i < pixels && i < alpha_bytes.size(); ++i) out[static_cast<std::size_t>(4 * i + 3)] = alpha_bytes[static_cast<std::size_t>(i)];
  }
  samples.swap(out);
}

namespace {

// What the decoder gives of one frame: its pixels as coded (rows of
// `stride` bytes) and its colour profile.
struct RawFrame {
  Int32 status = 0;  // 0 decoded, 1 not a stream the decoder takes, 2 pixel format, 3 too large
  I32 width = 0, height = 0;
  Float x_res = 96, y_res = 96;
  PKPixelFormatGUID format{};
  UInt64 stride = 0;
  std::vector<Byte> pixels;
  std::vector<Byte> icc;
};

// Formats with three colour samples in a pixel as wide as four: 64 bits hold three of 16 bits and
// 16 bits of padding. RowStride counts the padding, and DecodeOneImage removes it.
bool ThreeInFour(const PKPixelFormatGUID& f) {
  return Is(f, *Jxr().fmt64bppRGBFixedPoint) || Is(f, *Jxr().fmt64bppRGBHalf) ||
         Is(f, *Jxr().fmt128bppRGBFixedPoint) || Is(f, *Jxr().fmt128bppRGBFloat);
}

// A failed lookup gives an all-zero description instead of an error. RowStride answers 0 for such
// a format unless it knows it by name, and the frame is then refused as unsupported.
PKPixelInfo InfoOf(const PKPixelFormatGUID& format) {
  PKPixelInfo info;
  std::memset(&info, 0, sizeof info);
  info.pGUIDPixFmt = &format;
  if (Jxr().PixelFormatLookup(&info, LOOKUP_FORWARD) < 0) std::memset(&info, 0, sizeof info);
  return info;
}

// Bytes per row of the decoder's output; 0 for formats the pixel table
// describes without a sample layout (the YCC ones, unknown ones).
UInt64 RowStride(const PKPixelFormatGUID& f, const PKPixelInfo& info, UInt64 width) {
  const UInt64 bps = info.uBitsPerSample, channels = info.cChannel;
  // In these packed or padded formats the row length goes by the whole pixel, so the table's
  // sample counts are not used.
  if (Is(f, *Jxr().fmt16bppRGB555) || Is(f, *Jxr().fmt16bppRGB565)) return (width * 16 + 7) / 8;
  if (Is(f, *Jxr().fmt32bppBGR) || Is(f, *Jxr().fmt32bppRGB101010)) return (width * 32 + 7) / 8;
  if (bps == 0 || channels == 0) return 0;
  if (ThreeInFour(f)) return (width * bps * (channels + 1) + 7) / 8;
  // Rounded up to whole bytes: 10 pixels of one 1-bit channel take (10 + 7) / 8 = 2 bytes.
  return (width * bps * channels + 7) / 8;
}

// All calls into the decoder, for the (only) frame of the rewritten file.
void DecodeRawFrame(std::vector<Byte>& container, RawFrame& out) {
  // Each step runs only if those before it succeeded, and a raw pointer is owned only after
  // success. The owners are released in reverse order, the decoder before the two factories.
  PKFactory* factory_raw = nullptr;
  PKCodecFactory* codecs_raw = nullptr;
  ERR err = Jxr().PKCreateFactory(&factory_raw, PK_SDK_VERSION);
  std::unique_ptr<PKFactory, FactoryDeleter> factory(err >= 0 ? factory_raw : nullptr);
  if (err >= 0) err = Jxr().PKCreateCodecFactory(&codecs_raw, WMP_SDK_VERSION);
  std::unique_ptr<PKCodecFactory, CodecFactoryDeleter> codecs(err >= 0 ? codecs_raw : nullptr);
  struct WMPStream* stream = nullptr;
  if (err >= 0) err = Jxr().CreateWS_Memory(&stream, container.data(), container.size());
  PKImageDecode* decoder_raw = nullptr;
  if (err >= 0) err = Jxr().PKImageDecode_Create_WMP(&decoder_raw);
  std::unique_ptr<PKImageDecode, DecoderDeleter> decoder(err >= 0 ? decoder_raw : nullptr);
  if (err >= 0) {
    err = decoder->Initialize(decoder.get(), stream);
    // From here the decoder closes the stream on release, even if Initialize failed. The local
    // pointer is cleared so that the close below only serves the case where no decoder was
    // created.
    decoder->fStreamOwner = !0;
    stream = nullptr;
  }
  if (stream) stream->Close(&stream);
  if (err != WMP_errSuccess) {
    out.status = 1;
    return;
  }
  PKImageDecode* d = decoder.get();
  d->GetSize(d, &out.width, &out.height);
  d->GetResolution(d, &out.x_res, &out.y_res);
  d->GetPixelFormat(d, &out.format);
  const PKPixelInfo info = InfoOf(out.format);
  const PKPixelFormatGUID& format = out.format;
  if (Is(format, *Jxr().fmt24bppBGR) || Is(format, *Jxr().fmt32bppBGR) ||
      Is(format, *Jxr().fmt32bppBGRA) || Is(format, *Jxr().fmt32bppPBGRA)) {
    // Asks for red before blue in the formats that store blue first. No later step exchanges
    // channels, so without it red and blue would come out swapped.
    d->WMP.wmiI.bRGB = 1;
  }
  // Mode 2 decodes alpha together with the colours.
  if (info.grBit & PK_pixfmtHasAlpha) d->WMP.wmiSCP.uAlphaMode = 2;
  const UInt64 width = out.width > 0 ? UInt64(out.width) : 0, height = out.height > 0 ? UInt64(out.height) : 0;
  out.stride = RowStride(format, info, width);
  // Negative sizes were turned into 0 above, and a zero width shows up as stride 0. The upper
  // limits come from the Copy call below, which takes the rectangle as I32 and the stride as U32.
  if (out.stride == 0 || height == 0 || out.stride > 0xFFFFFFFFu || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    out.status = 2;
    return;
  }
  if (MulSat(height, out.stride) > GetMaxDecodedBytes()) {
    out.status = 3;
    return;
  }
  // Zeroed because a failed copy is not treated as an error: status stays 0, and pixels that were
  // not decoded remain 0.
  out.pixels.assign(static_cast<std::size_t>(height * out.stride), 0);
  PKFormatConverter* conv_raw = nullptr;
  bool copied = false;
  if (codecs->CreateFormatConverter(&conv_raw) >= 0 && conv_raw) {
    std::unique_ptr<PKFormatConverter, ConverterDeleter> conv(conv_raw);
    if (conv->Initialize(conv.get(), d, nullptr, format) >= 0) {
      PKRect rect = {0, 0, static_cast<I32>(width), static_cast<I32>(height)};
      copied = conv->Copy(conv.get(), &rect, out.pixels.data(), static_cast<U32>(out.stride)) >= 0;
    }
  }
  // A copy of the whole frame closes the coding contexts itself but leaves
  // their (freed) pointers behind: closing them again reads freed memory.
  if (copied) {
    d->WMP.ctxSC = nullptr;
    d->WMP.ctxSC_Alpha = nullptr;
  }
  // A copy that stopped short leaves its coding contexts open, and
  // releasing the decoder does not close them.
  if (d->WMP.ctxSC) {
    Jxr().ImageStrDecTerm(d->WMP.ctxSC);
    d->WMP.ctxSC = nullptr;
  }
  if (d->WMP.ctxSC_Alpha) {
    Jxr().ImageStrDecTerm(d->WMP.ctxSC_Alpha);
    d->WMP.ctxSC_Alpha = nullptr;
  }
  U32 icc_size = 0;
  // Called first without a buffer for the size alone, then again for the bytes. The profile is
  // stored inside the container, so a size above the container's cannot be right and is ignored.
  if (d->GetColorContext && d->GetColorContext(d, nullptr, &icc_size) >= 0 && icc_size > 0 &&
      icc_size <= container.size()) {
    out.icc.assign(icc_size, 0);
    if (d->GetColorContext(d, out.icc.data(), &icc_size) >= 0 && icc_size <= out.icc.size()) {
      out.icc.resize(icc_size);
    } else {
      out.icc.clear();
    }
  }
}

// A write to a pipe may take only part of the data or be interrupted by a signal, so it is
// repeated until all n bytes are gone. False means the reader cannot get the rest.
bool WriteAll(int fd, const void* data, std::size_t n) {
  const Byte* p = static_cast<const Byte*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// The decoder stops the process on some malformed code streams (assertions,
// invalid memory accesses): it runs in a forked copy of the process, which
// hands the frame back through a pipe. A copy that dies or takes longer
// than a minute only fails the import.
void DecodeIsolated(std::vector<Byte>& container, RawFrame& out) {
  int fds[2];
  ZEL_VERIFY_AT(::pipe(fds) == 0, __LINE__, kSource, "HDPhotoImage", "Failed to attach stream to decoder\n");
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    ZEL_VERIFY_AT(false, __LINE__, kSource, "HDPhotoImage", "Failed to attach stream to decoder\n");
  }
  if (pid == 0) {
    ::close(fds[0]);
    // Signal handlers are inherited over the fork. With the defaults restored, a crash simply ends
    // the copy instead of running the program's own handlers in it.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    RawFrame f;
    // An exception must not leave this block: it would unwind into the caller and the copy would
    // go on as a second instance of the program. For the same reason the copy ends with _exit,
    // which also skips exit handlers.
    try {
      DecodeRawFrame(container, f);
    } catch (...) {
      f.status = 1;
    }
    const UInt64 sizes[2] = {f.pixels.size(), f.icc.size()};
    // Fixed fields first, then the two sizes, then the blocks. The `take` calls below read them in
    // the same order, so a change here needs the same change there. Raw memory will do as a format
    // because both ends are the same program.
    const bool ok = WriteAll(fds[1], &f.status, sizeof f.status) && WriteAll(fds[1], &f.width, sizeof f.width) &&
                    WriteAll(fds[1], &f.height, sizeof f.height) && WriteAll(fds[1], &f.x_res, sizeof f.x_res) &&
                    WriteAll(fds[1], &f.y_res, sizeof f.y_res) && WriteAll(fds[1], &f.format, sizeof f.format) &&
                    WriteAll(fds[1], &f.stride, sizeof f.stride) && WriteAll(fds[1], sizes, sizeof sizes) &&
                    WriteAll(fds[1], f.pixels.data(), f.pixels.size()) && WriteAll(fds[1], f.icc.data(), f.icc.size());
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  // This process has closed its own write end by now; while that stayed open, read would never
  // report the end of the data.
  std::vector<Byte> bytes;
  bool timed_out = false;
  for (;;) {
    pollfd p = {fds[0], POLLIN, 0};
    // The 60 seconds bound one wait for data and start anew after each chunk.
    const int r = ::poll(&p, 1, 60000);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timed_out = true;
      break;
    }
    Byte chunk[65536];
    const ssize_t k = ::read(fds[0], chunk, sizeof chunk);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    // The pipe is emptied before waitpid, because a copy with more data than the pipe holds blocks
    // in write until somebody reads.
    bytes.insert(bytes.end(), chunk, chunk + k);
  }
  ::close(fds[0]);
  // Killed before the wait, which would otherwise last as long as the stuck decoder. The wait
  // itself is needed in every case, so that no zombie process is left.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The copy exits with 0 only after all its writes succeeded; a crash, an incomplete write or a
  // timeout ends in the same error below.
  const bool exited = !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::size_t head = sizeof out.status + sizeof out.width + sizeof out.height + sizeof out.x_res +
                           sizeof out.y_res + sizeof out.format + sizeof out.stride + 2 * sizeof(UInt64);
  ZEL_VERIFY_AT(exited && bytes.size() >= head, __LINE__, kSource, "HDPhotoImage", "Failed to embed HDPhoto image\n");
  const Byte* at = bytes.data();
  const auto take = [&](void* dst, std::size_t n) {
    std::memcpy(dst, at, n);
    at += n;
  };
  UInt64 sizes[2];
  take(&out.status, sizeof out.status);
  take(&out.width, sizeof out.width);
  take(&out.height, sizeof out.height);
  take(&out.x_res, sizeof out.x_res);
  take(&out.y_res, sizeof out.y_res);
  take(&out.format, sizeof out.format);
  take(&out.stride, sizeof out.stride);
  take(sizes, sizeof sizes);
  // The two blocks must fill the rest exactly, or the ranges copied below would not match the data
  // received.
  ZEL_VERIFY_AT(bytes.size() - head == sizes[0] + sizes[1], __LINE__, kSource, "HDPhotoImage",
                "Failed to embed HDPhoto image\n");
  out.pixels.assign(at, at + sizes[0]);
  out.icc.assign(at + sizes[0], at + sizes[0] + sizes[1]);
}
}  // namespace

HDPhotoImage::HDPhotoImage(Filters::Filter::Ptr source, Filters::Filter::Ptr profile) {
  {
    Filters::FilterReader reader(*source);
    reader.ReadAll(m_file_buf, 2048);
  }
  source.reset();
  // The decoder's container parser stops the process on malformed
  // directories: it only ever sees a directory written here from the
  // entries it needs, checked against the file (the last frame's; each
  // frame would replace the one before).
  {
    std::vector<Byte> clean;
    ZEL_VERIFY_AT(RebuildHDPhotoContainer(m_file_buf, clean), __LINE__, kSource, "HDPhotoImage",
                  "Failed to attach stream to decoder\n");
    m_decode_buf.swap(clean);
  }
  RawFrame frame;
  Jxr();  // opened here, so that the decoder's process has it
  DecodeIsolated(m_decode_buf, frame);
  ZEL_VERIFY_AT(frame.status != 1, __LINE__, kSource, "HDPhotoImage", "Failed to attach stream to decoder\n");
  ZEL_VERIFY_AT(frame.status != 2, __LINE__, kSource, "DecodeOneImage", "Unsupported HD Photo pixel format");
  // A frame over the limit arrives without pixels. The largest possible size is passed on so that
  // the size check reports it in its own words.
  if (frame.status == 3) CheckDecodedSize(~UInt64(0), "DecodeOneImage");
  DecodeOneImage(&frame, profile.get());
}

HDPhotoImage::~HDPhotoImage() = default;

// RawFrame is local to this file, hence the untyped pointer, which must point to one. Its pixels
// and profile are swapped out, so the frame is used up afterwards. `bits`, `spp` and `length`
// follow the state of `buf` through the steps below.
void HDPhotoImage::DecodeOneImage(void* frame_ptr, Filters::Filter* profile) {
  RawFrame& frame = *static_cast<RawFrame*>(frame_ptr);
  // Resolutions of 0 or less, and NaN, fail the comparison and become 96.
  const Float rx = frame.x_res > 0 ? frame.x_res : 96, ry = frame.y_res > 0 ? frame.y_res : 96;
  const PKPixelFormatGUID format = frame.format;
  const PKPixelInfo info = InfoOf(format);
  const bool has_alpha = (info.grBit & PK_pixfmtHasAlpha) != 0;
  const UInt64 width = UInt64(frame.width), height = UInt64(frame.height);
  const UInt64 channels = info.cChannel;
  const UInt64 bps = info.uBitsPerSample;
  const UInt64 stride = frame.stride;
  const bool three_in_four = ThreeInFour(format);
  // The row length is computed again here and compared with the received buffer, since the loops
  // below index the pixels by width and stride.
  ZEL_VERIFY_AT(stride == RowStride(format, info, width) && frame.pixels.size() == height * stride, __LINE__,
                kSource, "DecodeOneImage", "Unsupported HD Photo pixel format");
  std::vector<Byte> buf;
  buf.swap(frame.pixels);
  UInt64 length = buf.size();
  const BITDEPTH_BITS depth = info.bdBitDepth;
  UInt32 bits = static_cast<UInt32>(bps);
  // Unsigned samples are put most significant byte first, the order PDF uses. Fixed-point and
  // float samples keep the decoder's order, as FixedToByte and FloatToByte reduce them to bytes
  // later.
  if (depth == BD_32 || depth == BD_16) {
    SwapSampleBytes(buf.data(), length, bits);
  } else if (Is(format, *Jxr().fmt16bppRGB555) || Is(format, *Jxr().fmt16bppRGB565)) {
    // The whole packed pixel is swapped as one unit, so that its fields follow each other from the
    // top bit down for PackedRGBToBytes.
    SwapSampleBytes(buf.data(), length, 16);
  } else if (Is(format, *Jxr().fmt32bppRGB101010)) {
    SwapSampleBytes(buf.data(), length, 32);
  }
  UInt64 spp = info.uSamplePerPixel ? info.uSamplePerPixel : channels;
  if (Is(format, *Jxr().fmt32bppRGBE)) {
    // The conversions lower `length` to the bytes they leave in place, hence the resize after each
    // of them.
    RGBEToRGB(buf.data(), length);
    buf.resize(static_cast<std::size_t>(length));
    bits = 8;
  }
  if (Is(format, *Jxr().fmt16bppRGB555) || Is(format, *Jxr().fmt16bppRGB565) ||
      Is(format, *Jxr().fmt32bppRGB101010)) {
    std::vector<Byte> rgb;
    const UInt32 kind = Is(format, *Jxr().fmt16bppRGB555) ? 555 : Is(format, *Jxr().fmt16bppRGB565) ? 565 : 101010;
    // Row by row: a row of packed pixels may end in padding.
    const UInt64 px_bytes = kind == 101010 ? 4 : 2;
    for (UInt64 y = 0; y < height; ++y) {
      std::vector<Byte> row;
      PackedRGBToBytes(row, buf.data() + y * stride, width * px_bytes, kind);
      rgb.insert(rgb.end(), row.begin(), row.end());
    }
    buf.swap(rgb);
    length = buf.size();
    bits = 8;
    spp = 3;
  }
  if (depth == BD_32S || depth == BD_16S) {
    FixedToByte(buf.data(), length, bits);
    buf.resize(static_cast<std::size_t>(length));
    bits = 8;
  }
  if (depth == BD_32F || depth == BD_16F) {
    FloatToByte(buf.data(), length, bits);
    buf.resize(static_cast<std::size_t>(length));
    bits = 8;
  }
  // Depends on the byte swap above: only with the most significant byte first are the two bytes
  // kept the high ones.
  if (depth == BD_32) {
    KeepHigh16(buf);
    length = buf.size();
    bits = 16;
  }
  if (Is(format, *Jxr().fmt32bppBGR) || Is(format, *Jxr().fmt128bppRGBFloat) || three_in_four) {
    // n counts the samples of a stored pixel, padding included. For 32bppBGR and 128bppRGBFloat
    // the table's count is used as it stands; the others need one more. The last sample of each
    // pixel is then removed.
    const UInt32 n = static_cast<UInt32>(three_in_four && !Is(format, *Jxr().fmt128bppRGBFloat) ? spp + 1 : spp);
    std::vector<Byte> dropped;
    if (n >= 2) {
      SeparateES(dropped, buf.data(), length, static_cast<UInt32>(width), static_cast<UInt32>(height), bits, n, 1, false);
      buf.resize(static_cast<std::size_t>(length));
    }
  }
  if (Is(format, *Jxr().fmt32bppPBGRA) || Is(format, *Jxr().fmt64bppPRGBA) ||
      Is(format, *Jxr().fmt128bppPRGBAFloat)) {
    // PDF expects colours that are not multiplied by alpha. This runs at the sample size reached
    // by now, so it has to follow the reductions above.
    UnpremultiplyAlpha(buf.data(), length, static_cast<UInt32>(width), static_cast<UInt32>(height), bits,
                       static_cast<UInt32>(channels), false);
  }

  bool profiled = false;
  if (!frame.icc.empty()) {
    m_icc_buf.swap(frame.icc);
    profiled = true;
  }
  // The caller's profile is read into the same member after the embedded one, and `profiled` then
  // goes by whether that member holds anything.
  if (profile) {
    Filters::FilterReader reader(*profile);
    reader.ReadAll(m_icc_buf, 2048);
    profiled = !m_icc_buf.empty();
  }

  const COLORFORMAT cf = info.cfColorFormat;
  const UInt32 alpha = has_alpha ? 1 : 0;
  switch (cf) {
    case Y_ONLY: m_color_kind = e_kind_gray; break;
    case CMYK: m_color_kind = e_kind_cmyk; break;
    case CF_RGB:
    case CF_RGBE: m_color_kind = e_kind_rgb; break;
    case NCOMPONENT:
      // These formats do not name their colour space, so the channel count decides: three, or
      // three plus alpha, are RGB, and other counts CMYK. With a profile they are converted to RGB
      // below.
      m_color_kind = (profiled || channels == 3 || (channels == 4 && alpha)) ? e_kind_rgb : e_kind_cmyk;
      break;
    default:
      ZEL_VERIFY_AT(false, __LINE__, kSource, "DecodeOneImage", "Unsupported HD Photo pixel format");
  }
  m_bits_per_component = static_cast<UInt16>(bits);
  m_has_alpha = static_cast<Byte>(alpha);
  // An n-channel image is converted to sRGB instead of keeping its profile. The depth stored above
  // may still say 16, so it is set again to 8, and the profile is cleared so that GetICCProfile
  // refuses the image.
  if (profiled && cf == NCOMPONENT) {
    if (bits == 16) {
      KeepHighBytes(buf.data(), length);
      buf.resize(static_cast<std::size_t>(length));
      bits = 8;
    }
    ConvByProf(buf, m_icc_buf.data(), m_icc_buf.size(), static_cast<UInt32>(height), static_cast<UInt32>(width),
               static_cast<UInt32>(channels), bits, alpha != 0);
    m_num_comps = static_cast<UInt16>(alpha ? 4 : 3);
    m_bits_per_component = 8;
    m_color_kind = e_kind_rgb;
    m_icc_buf.clear();
  } else if (profiled) {
    // The samples stay as they are, and the profile is kept for GetICCProfile.
    m_color_kind = e_kind_icc;
    m_num_comps = static_cast<UInt16>(channels);
  } else if (cf == NCOMPONENT) {
    const UInt64 colours = channels - alpha;
    ZEL_VERIFY_AT(colours > 2, __LINE__, kSource, "DecodeOneImage",
                  "Invalid number of components for n-channel image.  Must have 3 or more components.");
    // At most four colours are kept. Six channels with alpha have five colours: one is dropped,
    // alpha stays, and 4 + 1 = 5 components remain.
    if (colours > 4) {
      std::vector<Byte> dropped;
      SeparateES(dropped, buf.data(), length, static_cast<UInt32>(width), static_cast<UInt32>(height), bits,
                 static_cast<UInt32>(channels), static_cast<UInt32>(colours - 4), alpha != 0);
      buf.resize(static_cast<std::size_t>(length));
      m_num_comps = static_cast<UInt16>(4 + alpha);
    } else {
      m_num_comps = static_cast<UInt16>(channels);
    }
  } else {
    m_num_comps = static_cast<UInt16>(channels);
  }
  // Exactly the rows the description promises.
  const UInt64 row = (width * m_num_comps * m_bits_per_component + 7) / 8;
  // Cuts surplus bytes and fills missing ones with 0. A row of 10 one-bit gray pixels takes 2
  // bytes, one of 100 RGB pixels at 16 bits 600.
  buf.resize(static_cast<std::size_t>(row * height), 0);
  m_width = static_cast<UInt32>(width);
  m_height = static_cast<UInt32>(height);
  m_x_res = rx;
  m_y_res = ry;
  m_sample_buf.swap(buf);
}

// Gives the file as it was read, not the rewritten container in m_decode_buf.
Filters::Filter::Ptr HDPhotoImage::GetEncodedData() { return CopyToMemoryFilter(m_file_buf.data(), m_file_buf.size()); }

Filters::Filter::Ptr HDPhotoImage::GetDecodedData() {
  return CopyToMemoryFilter(m_sample_buf.data(), m_sample_buf.size());
}

// Valid only while a profile is held, which is not so for images without one or for n-channel
// images already converted to sRGB.
Filters::Filter::Ptr HDPhotoImage::GetICCProfile() {
  ZEL_VERIFY_AT(m_icc_buf.size(), __LINE__, kSource, "GetICCProfile",
                "GetICCProfile() cannot be called on this image.");
  return CopyToMemoryFilter(m_icc_buf.data(), m_icc_buf.size());
}

}  // namespace Img
}  // namespace zel
