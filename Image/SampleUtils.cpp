/*
 * Helpers for raw image samples: bit-level access, depth conversion, alpha handling and inversion,
 * plus the decoded size limit and filters over memory. Most of the sample functions rewrite the
 * caller's buffer in place and shrink the length passed by reference when the result is smaller;
 * this works because the write position does not overtake the data still to be read. Samples
 * narrower than a byte are packed from the most significant bit, and GetField and SetField hold
 * that layout for the row-based functions. UnpackSamplesTo8Bit instead streams bits through an
 * accumulator by calling fill, emit and consume in that order.
 */
#include "Image/SampleUtils.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/SampleUtils";

// A sample of `bits` bits at sample index i of a row starting at `row`.
UInt32 GetField(const Byte* row, UInt64 i, UInt32 bits) {
  // 16-bit samples are big-endian.
  if (bits == 16) return UInt32(row[2 * i]) << 8 | row[2 * i + 1];
  if (bits == 8) return row[i];
  const UInt64 bit = i * bits;
  // For 2-bit sample 5, bit is 10, so the value sits in byte 1 and is shifted down by 8 - 2 - 2 =
  // 4. Widths of 1, 2 and 4 do not straddle a byte, which this formula relies on.
  const UInt32 shift = 8 - bits - static_cast<UInt32>(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// The counterpart of GetField: neighbouring samples in the same byte keep their bits, and bits of
// v above the sample width are dropped.
void SetField(Byte* row, UInt64 i, UInt32 bits, UInt32 v) {
  if (bits == 16) {
    row[2 * i] = static_cast<Byte>(v >> 8);
    row[2 * i + 1] = static_cast<Byte>(v);
    return;
  }
  if (bits == 8) {
    row[i] = static_cast<Byte>(v);
    return;
  }
  const UInt64 bit = i * bits;
  const UInt32 shift = 8 - bits - static_cast<UInt32>(bit % 8);
  const UInt32 mask = ((1u << bits) - 1) << shift;
  row[bit / 8] = static_cast<Byte>((row[bit / 8] & ~mask) | ((v << shift) & mask));
}

// Maps 0..1 to 0..255 by truncation, so 0.5 gives 127; values outside the range are clamped.
Byte ScaleToByte(double v) {
  if (!(v > 0)) return 0;  // also NaN
  const double s = v * 255.0;
  return s >= 255.0 ? 255 : static_cast<Byte>(s);
}
}  // namespace

namespace {
// Starts at 2^30 bytes; atomic because it is shared by the whole process.
std::atomic<UInt64> g_max_decoded{UInt64(1) << 30};
}  // namespace

void SetMaxDecodedBytes(UInt64 bytes) noexcept { g_max_decoded = bytes; }
// However large a limit was set, the result stays within kMaxBufferBytes.
UInt64 GetMaxDecodedBytes() noexcept { return std::min<UInt64>(g_max_decoded.load(), kMaxBufferBytes); }

// Throws when the size is over the limit; a size equal to it passes.
void CheckDecodedSize(UInt64 bytes, const char* function) {
  if (bytes > GetMaxDecodedBytes())
    throw Common::Exception("bytes <= GetMaxDecodedBytes()", __LINE__, kSource, function,
                            "Image is too large to import");
}

// Multiplies with the largest UInt64 standing for overflow. Dividing the maximum first detects the
// overflow before it happens: for 2^40 and 2^30, the quotient 2^24 - 1 is below 2^30. A zero c
// does not undo an overflow of a * b.
UInt64 MulSat(UInt64 a, UInt64 b, UInt64 c) {
  constexpr UInt64 kMax = std::numeric_limits<UInt64>::max();
  if (a != 0 && b > kMax / a) return kMax;
  const UInt64 ab = a * b;
  if (ab != 0 && c > kMax / ab) return kMax;
  return ab * c;
}

namespace {
// A separate base class, because bases are constructed in declaration order and destroyed in
// reverse: the bytes exist before the filter and are released after it.
template <class Shared>
struct SharedHolder {
  Shared m_bytes;
};
// Holds its share of the bytes before the window over them is made.
template <class Shared>
class SharedInput : private SharedHolder<Shared>, public Filters::ExtBufInputFilter {
 public:
  // The caller has to take data and size from the same bytes it passes.
  SharedInput(Shared bytes, const Byte* data, UInt64 size)
      : SharedHolder<Shared>{std::move(bytes)}, Filters::ExtBufInputFilter(data, size) {}
};
}  // namespace

// A null pointer is treated as an empty vector.
Filters::Filter::Ptr SharedBytesFilter(SharedBytes bytes) {
  if (!bytes) bytes = std::make_shared<const std::vector<Byte>>();
  // Read before the pointer is moved away; moving a shared_ptr leaves the vector where it is, so
  // the address stays valid.
  const Byte* data = bytes->data();
  const UInt64 size = bytes->size();
  return std::make_unique<SharedInput<SharedBytes>>(std::move(bytes), data, size);
}

Filters::Filter::Ptr SharedBufferFilter(SharedBuffer buffer) {
  if (!buffer) buffer = std::make_shared<const ByteBuffer>();
  const Byte* data = buffer->Data();
  const UInt64 size = buffer->Size();
  return std::make_unique<SharedInput<SharedBuffer>>(std::move(buffer), data, size);
}

Filters::Filter::Ptr CopyToMemoryFilter(const Byte* data, UInt64 size) {
  // Asks for a capacity of at least 1, even when there is nothing to copy.
  auto mem = std::make_unique<Filters::MemoryFilter>(std::max<UInt64>(size, 1), false);
  if (size > 0) {
    // The scope ends the writer before the filter is switched over to reading.
    Filters::FilterWriter w(mem.get());
    w.WriteBuffer(data, static_cast<std::size_t>(size));
    w.Commit();
  }
  mem->SwitchToInput();
  return mem;
}

// Succeeds for an input filter of the two in-memory kinds, which includes those from
// SharedBytesFilter and SharedBufferFilter through their base class. On false, data and size are
// left as they were.
bool InMemoryRest(Filters::FilterReader& reader, const Byte*& data, UInt64& size) {
  reader.Commit();
  Filters::Filter* f = reader.GetFilter();
  if (!f || !f->IsInputFilter()) return false;
  if (!dynamic_cast<Filters::ExtBufInputFilter*>(f) && !dynamic_cast<Filters::MemoryFilter*>(f)) return false;
  data = f->Begin();
  size = f->Size();
  return true;
}

// Replaces the content of buf with the rest of the source, growing by one chunk per round and
// trimming at the end. Chunks under 128 bytes are raised to 128.
void ReadAllBytes(Filters::FilterReader& reader, ByteBuffer& buf, UInt32 chunk) {
  chunk = std::max<UInt32>(chunk, 128);
  UInt64 total = 0;
  buf.Resize(0);
  // A source in memory tells its size: one block then holds it all.
  const Byte* rest_data = nullptr;
  UInt64 rest = 0;
  // The extra chunk matters because each round resizes to total + chunk before reading: with 1000
  // bytes left and chunks of 128, no round needs more than 1128.
  if (InMemoryRest(reader, rest_data, rest) && rest + chunk <= buf.kMaxItems)
    buf.EnsureCapacity(static_cast<UInt32>(rest + chunk));
  for (;;) {
    const UInt64 want = total + chunk;
    // Checked in 64 bits before the cast to UInt32 below could cut the size.
    if (want > buf.kMaxItems) {
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     "Common/AlignedBufferStorage", "GrowHeapArray",
                                     "required buffer exceeds maximum size", Common::Exception::Code(0));
    }
    buf.Resize(static_cast<UInt32>(want));
    const std::size_t got = reader.Read(buf.Data() + total, chunk);
    total += got;
    // The second test ends the loop when the data is an exact multiple of the chunk, without
    // growing the buffer for an empty read.
    if (got < chunk || reader.FillBuffer() == 0) break;
  }
  // Drops the part of the last chunk that was not filled.
  buf.Resize(static_cast<UInt32>(total));
}

// Reverses the bytes inside each sample, changing its endianness. Depths under 16 bits are left
// alone, as is an incomplete sample at the end.
void SwapSampleBytes(Byte* buf, UInt64 length, UInt32 bits) {
  const UInt64 n = bits / 8;
  if (n < 2) return;
  for (UInt64 at = 0; at + n <= length; at += n) std::reverse(buf + at, buf + at + n);
}

// Tops the accumulator up until it holds n bits or the source ends; the caller must check the
// count afterwards. Valid bits are kept at the top of the 64-bit value, so with 4 bits held the
// next byte is shifted by 52 and lands right below them.
void FillBitAccumulator(BitAccumulator& acc, UInt32 n, const Byte* src, UInt64 length, UInt64& pos) {
  // Above 56 held bits a further byte would not fit and the shift count would go negative.
  while (acc.count < n && acc.count <= 56 && pos < length) {
    acc.value |= UInt64(src[pos++]) << (56 - acc.count);
    acc.count += 8;
  }
}

// Does nothing when fewer than n bits are held.
void ConsumeBits(BitAccumulator& acc, UInt32 n) {
  if (acc.count < n) return;
  // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case.
  acc.value = n >= 64 ? 0 : acc.value << n;
  acc.count -= n;
}

// Writes the top n bits as one byte without consuming them. Wider samples keep their high bits
// (12-bit 0xABC gives 0xAB); narrower ones move to the top of the byte and are not stretched
// (4-bit 0xF gives 0xF0). The caller provides the room in out.
void EmitSample8(const BitAccumulator& acc, UInt32 n, Byte* out, UInt64& count) {
  Byte b;
  if (n == 0) {
    b = 0;
  } else if (n >= 64) {
    b = static_cast<Byte>(acc.value >> 56);
  } else {
    const UInt64 v = acc.value >> (64 - n);
    b = n > 7 ? static_cast<Byte>(v >> (n - 8)) : static_cast<Byte>(v << (8 - n));
  }
  out[count++] = b;
}

// Yields one byte per sample, without the padding at row ends. Invalid parameters give an empty
// result.
void UnpackSamplesTo8Bit(std::vector<Byte>& out, const Byte* src, UInt64 length, UInt32 width, UInt32 bits,
                         UInt32 spp) {
  out.clear();
  if (bits == 0 || bits > 32 || width == 0 || spp == 0) return;
  const UInt64 per_row = UInt64(width) * spp;
  // Rows start on byte boundaries: 3 samples of 4 bits fill 12 bits but take 2 bytes.
  const UInt64 row_bytes = (per_row * bits + 7) / 8;
  // At most one byte per sample of the data.
  const UInt64 samples = length * 8 / bits;
  out.resize(static_cast<std::size_t>(samples));
  UInt64 count = 0;
  for (UInt64 row = 0; row * row_bytes < length; ++row) {
    UInt64 pos = row * row_bytes;
    const UInt64 end = std::min(length, pos + row_bytes);
    // A fresh accumulator per row discards the padding bits left from the previous one.
    BitAccumulator acc;
    for (UInt64 i = 0; i < per_row; ++i) {
      FillBitAccumulator(acc, bits, src, end, pos);
      // The data ended inside this row; an incomplete sample is dropped.
      if (acc.count < bits) break;
      EmitSample8(acc, bits, out.data(), count);
      ConsumeBits(acc, bits);
    }
  }
  out.resize(static_cast<std::size_t>(count));
}

// Reduces big-endian 16-bit samples to 8 bits: 0xABCD becomes 0xAB. An odd last byte is dropped.
void KeepHighBytes(Byte* buf, UInt64& length) {
  const UInt64 n = length / 2;
  for (UInt64 i = 0; i < n; ++i) buf[i] = buf[2 * i];
  length = n;
}

// Moves the last samples of each pixel into out and closes the gaps in buf. Works on whole-byte
// samples; for other depths, or more trailing samples than the pixel has, it returns with buffer,
// length and out unchanged.
void SplitTrailingSamples(std::vector<Byte>& out, Byte* buf, UInt64& length, UInt32 bits, UInt32 spp,
                          UInt32 trailing) {
  const UInt64 b = bits / 8;
  const UInt64 pixel = b * spp;
  if (b == 0 || spp == 0 || trailing > spp) return;
  // With 16 bits, 4 samples and 1 trailing, a pixel has 8 bytes: bytes 0 to 5 stay and 6 to 7 go
  // to out.
  const UInt64 keep = (spp - trailing) * b;
  out.clear();
  out.reserve(static_cast<std::size_t>(length * trailing / spp));
  UInt64 w = 0;
  for (UInt64 k = 0; k < length; ++k) {
    if (k % pixel < keep) {
      buf[w++] = buf[k];
    } else {
      out.push_back(buf[k]);
    }
  }
  length = w;
}

// Divides each colour sample by the pixel's alpha, which is its last sample. With precheck, the
// data is first tested for being premultiplied at all.
void UnpremultiplyAlpha(Byte* buf, UInt64 length, UInt32 width, UInt32 height, UInt32 bits, UInt32 spp,
                        bool precheck) {
  if (spp < 2 || width == 0 || !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16)) return;
  const UInt32 max = (1u << bits) - 1;
  const UInt64 row_bytes = (UInt64(spp) * width * bits + 7) / 8;
  // Limited to the complete rows that the data holds.
  const UInt64 rows = std::min<UInt64>(height, length / row_bytes);
  if (precheck) {
    // A premultiplied colour cannot exceed its alpha. One that does shows plain colours, so the
    // function returns before anything is changed.
    for (UInt64 y = 0; y < rows; ++y) {
      const Byte* row = buf + y * row_bytes;
      for (UInt64 x = 0; x < width; ++x) {
        const UInt64 base = x * spp;
        const UInt32 a = GetField(row, base + spp - 1, bits);
        if (a == max) continue;
        for (UInt32 c = 0; c + 1 < spp; ++c)
          if (GetField(row, base + c, bits) > a) return;
      }
    }
  }
  for (UInt64 y = 0; y < rows; ++y) {
    Byte* row = buf + y * row_bytes;
    for (UInt64 x = 0; x < width; ++x) {
      const UInt64 base = x * spp;
      const UInt32 a = GetField(row, base + spp - 1, bits);
      if (a == max) continue;
      for (UInt32 c = 0; c + 1 < spp; ++c) {
        // Fully transparent pixels have no colour to recover and get the maximum in each colour
        // sample.
        UInt32 v = max;
        if (a != 0) {
          // In 8 bits, colour 64 with alpha 128 gives 64 / (128 / 255) = 127.5, stored as 127.
          // Results above the maximum are clamped.
          const float q = static_cast<float>(GetField(row, base + c, bits)) / (static_cast<float>(a) / max);
          v = q >= static_cast<float>(max) ? max : static_cast<UInt32>(q);
        }
        SetField(row, base + c, bits, v);
      }
    }
  }
}

// Inverts either the whole buffer, optionally sparing the last sample of each pixel, or the listed
// channels.
void InvertSamples(Byte* buf, UInt64 length, UInt32 height, UInt32 width, UInt32 bits, UInt32 spp, bool keep_alpha,
                   const std::vector<UInt32>& channels) {
  if (spp == 0 || bits == 0) return;
  if (channels.empty() || bits < 8) {
    // The complement of a sample equals its maximum minus its value, so whole bytes can be flipped
    // whatever the depth.
    for (UInt64 i = 0; i < length; ++i) buf[i] = static_cast<Byte>(~buf[i]);
    if (!keep_alpha || !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) || width == 0) return;
    const UInt32 max = (1u << bits) - 1;
    const UInt64 row_bytes = (UInt64(spp) * width * bits + 7) / 8;
    const UInt64 rows = std::min<UInt64>(height, length / row_bytes);
    for (UInt64 y = 0; y < rows; ++y) {
      Byte* row = buf + y * row_bytes;
      for (UInt64 x = 0; x < width; ++x) {
        const UInt64 i = x * spp + spp - 1;
        // Inverts the alpha a second time, which restores it: 200 became 55 and becomes 200 again.
        SetField(row, i, bits, max - GetField(row, i, bits));
      }
    }
    return;
  }
  // A per-byte mask of one pixel: with 16 bits and 3 samples, pixel is 6 and sample 2, so channel
  // 1 marks bytes 2 and 3.
  const UInt64 pixel = (UInt64(bits) * spp + 7) / 8;
  const UInt64 sample = pixel / spp;
  std::vector<bool> mark(static_cast<std::size_t>(pixel), false);
  for (UInt32 c : channels) {
    // Channel numbers beyond the pixel are ignored.
    if (c >= spp) continue;
    for (UInt64 k = 0; k < sample; ++k) mark[static_cast<std::size_t>(c * sample + k)] = true;
  }
  for (UInt64 i = 0; i < length; ++i)
    if (mark[static_cast<std::size_t>(i % pixel)]) buf[i] = static_cast<Byte>(~buf[i]);
}

// Converts signed fixed-point samples in native byte order, where 8192 (16 bits) or 2^24 (32 bits)
// stands for 1.0. A 16-bit 4096 is 0.5 and gives 127; negative values give 0. Other depths leave
// buffer and length unchanged.
void FixedToByte(Byte* buf, UInt64& length, UInt32 bits) {
  if (bits != 16 && bits != 32) return;
  const UInt64 n = length / (bits / 8);
  for (UInt64 i = 0; i < n; ++i) {
    double v;
    if (bits == 16) {
      // memcpy reads the value without needing buf to be aligned for it.
      Int16 s;
      std::memcpy(&s, buf + 2 * i, 2);
      v = s / 8192.0;
    } else {
      Int32 s;
      std::memcpy(&s, buf + 4 * i, 4);
      v = s / 16777216.0;
    }
    buf[i] = ScaleToByte(v);
  }
  length = n;
}

// Converts 16-bit or 32-bit floating-point samples in native byte order, clamped to 0..1; other
// depths are left unchanged.
void FloatToByte(Byte* buf, UInt64& length, UInt32 bits) {
  if (bits != 16 && bits != 32) return;
  const UInt64 n = length / (bits / 8);
  for (UInt64 i = 0; i < n; ++i) {
    double v;
    if (bits == 16) {
      UInt16 s;
      std::memcpy(&s, buf + 2 * i, 2);
      // Half floats are decoded by hand: 0x3800 has exponent 14 and mantissa 0x400, so 1024 *
      // 2^(14 - 25) = 0.5.
      const UInt32 exponent = (s & 0x7C00u) >> 10;
      // Normal numbers get the implicit leading bit; with exponent 0 it is absent and the scale of
      // exponent 1 applies.
      const double mantissa = (s & 0x3FFu) | (exponent ? 0x400u : 0u);
      v = std::ldexp(mantissa, static_cast<int>(exponent ? exponent : 1) - 25);
      if (s & 0x8000u) v = -v;
    } else {
      float f;
      std::memcpy(&f, buf + 4 * i, 4);
      v = f;
    }
    buf[i] = ScaleToByte(v);
  }
  length = n;
}

// Turns pixels of three mantissas and a shared exponent into 8-bit RGB, shrinking four bytes to
// three.
void RGBEToRGB(Byte* buf, UInt64& length) {
  const UInt64 n = length / 4;
  for (UInt64 i = 0; i < n; ++i) {
    const Byte* p = buf + 4 * i;
    // The offset 136 is the exponent bias 128 plus 8 for mantissas in 1/256 steps: bytes 128, 64,
    // 32 with exponent 128 are 0.5, 0.25, 0.125 and give 127, 63, 31.
    const float scale = std::ldexp(1.0f, int(p[3]) - 136);
    Byte rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = ScaleToByte(static_cast<double>(p[k] * scale));
    std::memcpy(buf + 3 * i, rgb, 3);
  }
  length = n * 3;
}

// Splits extra samples such as alpha from the colours: the colours stay in buf, closed up, and the
// extras go to out. Returns true when each extra sample has its maximum value, so a caller can
// tell that the plane is fully opaque. Throws when the data is shorter than the dimensions
// require.
bool SeparateES(std::vector<Byte>& out, Byte* buf, UInt64& length, UInt32 width, UInt32 height, UInt32 bits,
                UInt32 spp, UInt32 extra, bool keep_last) {
  // Shortcut for 8-bit pixels of three colours and one extra at the end, which needs no bit
  // access.
  if (spp == 4 && bits == 8 && extra == 1 && !keep_last) {
    const UInt64 pixels = UInt64(width) * height;
    ZEL_VERIFY_AT(pixels * 4 <= length, __LINE__, kSource, "SeparateES",
                  "The image is invalid because it does not contain enough data.");
    out.assign(static_cast<std::size_t>(pixels), 0xFF);
    bool opaque = true;
    for (UInt64 i = 0; i < pixels; ++i) {
      const Byte a = buf[4 * i + 3];
      // Source and target overlap for the first pixels, so memcpy would not do.
      std::memmove(buf + 3 * i, buf + 4 * i, 3);
      out[static_cast<std::size_t>(i)] = a;
      opaque = opaque && a == 0xFF;
    }
    length = pixels * 3;
    return opaque;
  }
  ZEL_VERIFY_AT(extra <= spp && (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16), __LINE__,
                kSource, "SeparateES", "Unsupported sample layout");
  // Input, colour and extra rows are each rounded up to bytes on their own: width 3 with 4 bits, 2
  // samples and 1 extra gives 3, 2 and 2 bytes.
  const UInt32 colours = spp - extra;
  const UInt64 colour_row = (UInt64(colours) * bits * width + 7) / 8;
  const UInt64 in_row = (UInt64(spp) * bits * width + 7) / 8;
  const UInt64 extra_row = (UInt64(extra) * bits * width + 7) / 8;
  ZEL_VERIFY_AT(in_row * height <= length, __LINE__, kSource, "SeparateES",
                "The image is invalid because it does not contain enough data.");
  out.assign(static_cast<std::size_t>(extra_row * height), 0xFF);
  const UInt32 max = 0xFFFFu >> (16 - bits);
  bool opaque = true;
  std::vector<Byte> row_copy(static_cast<std::size_t>(in_row));
  for (UInt64 y = 0; y < height; ++y) {
    // The colour row may overlap the source row: read from a copy.
    std::memcpy(row_copy.data(), buf + y * in_row, static_cast<std::size_t>(in_row));
    // A colour row is no longer than an input row, so writing row y leaves the later input rows
    // intact.
    Byte* colour = buf + y * colour_row;
    Byte* ex = out.data() + y * extra_row;
    // Clears the old content so that the padding bits at the row end are zero.
    std::memset(colour, 0, static_cast<std::size_t>(colour_row));
    for (UInt64 x = 0; x < width; ++x) {
      const UInt64 base = x * spp;
      UInt64 c = x * colours, e = x * extra;
      if (!keep_last) {
        for (UInt32 s = 0; s < colours; ++s) SetField(colour, c++, bits, GetField(row_copy.data(), base + s, bits));
        for (UInt32 s = colours; s < spp; ++s) {
          const UInt32 v = GetField(row_copy.data(), base + s, bits);
          SetField(ex, e++, bits, v);
          opaque = opaque && v == max;
        }
      } else {
        // With keep_last the extras sit before the final sample, which belongs to the colours: of
        // 5 samples with 1 extra, 0 to 2 and 4 are colour and 3 is the extra.
        const UInt32 first = colours > 0 ? colours - 1 : 0;
        for (UInt32 s = 0; s < first; ++s) SetField(colour, c++, bits, GetField(row_copy.data(), base + s, bits));
        for (UInt32 s = first; s < first + extra; ++s) {
          const UInt32 v = GetField(row_copy.data(), base + s, bits);
          SetField(ex, e++, bits, v);
          opaque = opaque && v == max;
        }
        if (colours > 0) SetField(colour, c++, bits, GetField(row_copy.data(), base + spp - 1, bits));
      }
    }
  }
  length = colour_row * height;
  return opaque;
}

}  // namespace Img
}  // namespace zel
