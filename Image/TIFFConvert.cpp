/*
 * Brings decoded TIFF samples to the layout of an imported image: byte-sized samples where needed,
 * interleaved pixels, RGB colours, and a choice of which extra channel is alpha. The functions
 * keep no state; ConvertYCbCrToRGB passes its pixels through YCbCrToRGB. Depth comes first, then
 * interleaving, then colour, because the later steps address samples by whole bytes, with 16-bit
 * samples most significant byte first.
 */
#include "Image/TIFFConvert.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/TIFFConvert";

UInt32 Sample(const Byte* p, UInt64 i, bool wide) { return wide ? UInt32(p[2 * i]) << 8 | p[2 * i + 1] : p[i]; }

void Store(Byte* p, UInt64 i, bool wide, UInt32 v) {
  if (wide) {
    p[2 * i] = static_cast<Byte>(v >> 8);
    p[2 * i + 1] = static_cast<Byte>(v);
  } else {
    p[i] = static_cast<Byte>(v);
  }
}
}  // namespace

bool NormalizeTiffDepth(std::vector<Byte>& out, const Byte* samples, UInt64 length, UInt32 photometric,
                        UInt32 width, UInt32 bps, UInt32 spp, UInt32 planar) {
  if (photometric == 3) return true;
  if (planar == 1 && (bps == 1 || bps == 2 || bps == 4)) return true;
  // In separate planes a row holds one sample per pixel, so the unpacker must look for the next
  // byte boundary after width samples, not width × spp.
  UnpackSamplesTo8Bit(out, samples, length, width, bps, planar == 2 ? 1 : spp);
  return false;
}

void PlanarToChunky(std::vector<Byte>& out, const Byte* samples, UInt64 length, UInt32 height, UInt32 width,
                    UInt32 bps, UInt32 spp) {
  const UInt64 n = bps / 8;
  const UInt64 plane = MulSat(height, width, n);
  out.assign(static_cast<std::size_t>(MulSat(plane, spp)), 0);
  Byte* dst = out.data();
  for (UInt64 p = 0; p + n <= plane; p += n) {
    for (UInt32 s = 0; s < spp; ++s) {
      const UInt64 at = s * plane + p;
      // Samples missing from short input stay zero; dst still advances, so the samples that follow
      // keep their place in the pixel.
      if (at + n <= length) std::memcpy(dst, samples + at, static_cast<std::size_t>(n));
      dst += n;
    }
  }
}

// Limits are tested before the cast, since converting an out-of-range double to an unsigned
// integer is undefined. With max 255 the chroma centre is 127.5: y 200, cb 100, cr 200 give 301.6,
// 157.7 and 151.3, stored as 255, 158 and 151.
void YCbCrToRGB(double y, double cb, double cr, UInt32 max, UInt32 rgb[3]) {
  const double c = max / 2.0;
  const double v[3] = {y + 1.402 * (cr - c), y - 0.344 * (cb - c) - 0.714 * (cr - c), y + 1.772 * (cb - c)};
  for (int k = 0; k < 3; ++k) {
    if (v[k] >= max) {
      rgb[k] = max;
    } else if (v[k] <= 0) {
      rgb[k] = 0;
    } else {
      rgb[k] = static_cast<UInt32>(std::nearbyint(v[k]));
    }
  }
}

void ConvertYCbCrToRGB(std::vector<Byte>& buf, UInt32 height, UInt32 width, UInt32 bps, UInt32 h, UInt32 v) {
  ZEL_VERIFY_AT(h == 4 || h == 2 || h == 1, __LINE__, kSource, "ConvertYCbCrToRGB",
                "Unexpected YCbCr horizontal subsampling");
  ZEL_VERIFY_AT(v == 4 || v == 2 || v == 1, __LINE__, kSource, "ConvertYCbCrToRGB",
                "Unexpected YCbCr vertical subsampling");
  const bool wide = bps == 16;
  const UInt32 max = wide ? 65535 : 255;
  const UInt64 sample_bytes = wide ? 2 : 1;
  if (h == 1 && v == 1) {
    const UInt64 row = MulSat(width, 3, sample_bytes);
    Byte* p = buf.data();
    // Without subsampling the conversion is done in place; a row that is not wholly in the buffer
    // ends the loop unconverted.
    for (UInt64 y = 0; y < height && (y + 1) * row <= buf.size(); ++y) {
      Byte* r = p + y * row;
      for (UInt64 x = 0; x < width; ++x) {
        UInt32 rgb[3];
        YCbCrToRGB(Sample(r, 3 * x, wide), Sample(r, 3 * x + 1, wide), Sample(r, 3 * x + 2, wide), max, rgb);
        for (int k = 0; k < 3; ++k) Store(r, 3 * x + k, wide, rgb[k]);
      }
    }
    return;
  }
  const UInt64 across = (UInt64(width) + h - 1) / h, down = (UInt64(height) + v - 1) / v;
  // A unit is h × v luma samples followed by one Cb and one Cr. For 5 × 3 pixels at 2 × 2 there
  // are 3 units across, 2 down and 6 samples in each: 36 bytes at 8 bits, giving 45 bytes of RGB.
  const UInt64 unit = UInt64(h) * v + 2;
  const UInt64 expected_size = MulSat(MulSat(across, down, unit), sample_bytes);
  ZEL_VERIFY_AT(expected_size <= buf.size(), __LINE__, kSource, "ConvertYCbCrToRGBTypedSubsample",
                "Unexpected YCbCr pixel format");
  const UInt64 out_size = MulSat(width, height, 3 * sample_bytes);
  CheckDecodedSize(out_size, "ConvertYCbCrToRGBTypedSubsample");
  std::vector<Byte> out(static_cast<std::size_t>(out_size), 0);
  const Byte* src = buf.data();
  Byte* dst = out.data();
  for (UInt64 r = 0; r < down; ++r) {
    for (UInt64 c = 0; c < across; ++c) {
      const UInt64 u = (r * across + c) * unit;
      const UInt32 cb = Sample(src, u + UInt64(h) * v, wide), cr = Sample(src, u + UInt64(h) * v + 1, wide);
      for (UInt32 i = 0; i < v; ++i) {
        const UInt64 row = r * v + i;
        // Units at the bottom and right edges are stored whole, so their luma samples beyond the
        // image are skipped.
        if (row >= height) break;
        for (UInt32 j = 0; j < h; ++j) {
          const UInt64 col = c * h + j;
          if (col >= width) break;
          UInt32 rgb[3];
          YCbCrToRGB(Sample(src, u + UInt64(i) * h + j, wide), cb, cr, max, rgb);
          const UInt64 at = (row * width + col) * 3;
          for (int k = 0; k < 3; ++k) Store(dst, at + k, wide, rgb[k]);
        }
      }
    }
  }
  buf = std::move(out);
}

// With several extras only the last can be the alpha, and it counts if its kind is not 0 or if all
// kinds are 0. For spp 5, kinds {0, 1} return 1 and remove channel 3; kinds {2, 0} return -1 and
// remove 3 and 4. A single extra is taken as alpha whatever its kind, so 0 is a valid result,
// distinct from -1.
Int32 ChooseTiffAlpha(const std::vector<UInt16>& kinds, UInt32 spp, std::vector<UInt32>& remove) {
  const UInt32 n = static_cast<UInt32>(kinds.size());
  if (n == 0 || n > spp) return -1;
  const UInt32 first = spp - n;
  Int32 alpha = -1;
  if (n == 1) {
    alpha = kinds[0];
  } else {
    bool all_zero = true;
    for (UInt16 k : kinds) all_zero = all_zero && k == 0;
    if (kinds[n - 1] != 0 || all_zero) alpha = kinds[n - 1];
  }
  const UInt32 kept = alpha >= 0 ? n - 1 : n;
  for (UInt32 i = 0; i < kept; ++i) remove.push_back(first + i);
  return alpha;
}

}  // namespace Img
}  // namespace zel
