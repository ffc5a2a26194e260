/*
 * Writes images as TIFF through libtiff, either from interleaved rows or from separate ink planes.
 * Both TIFFCompress functions take the same path: check the input, open a Tiff over a MemoryTiff,
 * set the tags, write one scanline per row, close, and hand the finished bytes to the writer. The
 * destination gets nothing when a step before that fails. Errors show in libtiff's return values
 * and in the flag its handler sets, and Check turns either into one exception. Tags must be set
 * before the first scanline, and some need others set earlier.
 */
#include "Filters/TIFFCompress.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

namespace {

// The file is built in memory, where libtiff may seek and read back freely,
// and written to the destination once complete.
struct MemoryTiff {
  std::vector<Byte> bytes;
  UInt64 pos = 0;
};

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  MemoryTiff& m = *static_cast<MemoryTiff*>(h);
  // SeekProc may leave pos beyond the end, so this test keeps the subtraction below from wrapping.
  // With 100 bytes and pos 90, a request for 20 gives 10.
  if (n <= 0 || m.pos >= m.bytes.size()) return 0;
  const UInt64 count = std::min<UInt64>(static_cast<UInt64>(n), m.bytes.size() - m.pos);
  std::memcpy(buf, m.bytes.data() + m.pos, count);
  m.pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
  MemoryTiff& m = *static_cast<MemoryTiff*>(h);
  if (n <= 0) return 0;
  const UInt64 end = m.pos + static_cast<UInt64>(n);
  // After a seek past the end, resize fills the gap with zeros: with 8 bytes held and pos 20,
  // writing 4 makes 24 bytes, of which 8 to 19 are zero.
  if (end > m.bytes.size()) m.bytes.resize(end);
  std::memcpy(m.bytes.data() + m.pos, buf, static_cast<std::size_t>(n));
  m.pos = end;
  return n;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  MemoryTiff& m = *static_cast<MemoryTiff*>(h);
  const Int64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<Int64>(m.pos)
                                                                  : static_cast<Int64>(m.bytes.size());
  // toff_t is unsigned, so a backward move arrives as a huge value and the cast makes it negative
  // again: -10 from the end of 100 bytes gives 90.
  const Int64 to = base + static_cast<Int64>(off);
  if (to < 0) return static_cast<toff_t>(-1);
  m.pos = static_cast<UInt64>(to);
  return static_cast<toff_t>(m.pos);
}

// The memory belongs to TIFFCompress, so there is nothing to release.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<toff_t>(static_cast<MemoryTiff*>(h)->bytes.size()); }
// Returning 0 says that the file cannot be mapped, so libtiff uses ReadProc instead.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff reports errors through a handler that returns; the handle's flag
// is then checked after each call.
thread_local bool t_failed = false;
// The flag is per thread, so an error raised on one thread does not fail an image being written on
// another.
void OnError(const char*, const char*, va_list) { t_failed = true; }
void OnWarning(const char*, const char*, va_list) {}

// Keeps the handlers installed while the file is open and puts the old ones back afterwards. The
// MemoryTiff must outlive it, because closing still writes there.
class Tiff {
 public:
  explicit Tiff(MemoryTiff& memory) {
    t_failed = false;
    m_old_error = TIFFSetErrorHandler(OnError);
    m_old_warning = TIFFSetWarningHandler(OnWarning);
    mp_tif = TIFFClientOpen("inmemory.tif", "w", &memory, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                            MapProc, UnmapProc);
    if (!mp_tif) {
      // The destructor does not run for a constructor that throws, so the handlers are restored
      // here.
      Restore();
      throw Common::Exception("tif", __LINE__, __FILE__, "TIFFCompress", "TIFFCompress: Failed to open the image.");
    }
  }
  ~Tiff() {
    if (mp_tif) TIFFClose(mp_tif);
    Restore();
  }
  Tiff(const Tiff&) = delete;
  Tiff& operator=(const Tiff&) = delete;
  TIFF* Get() const { return mp_tif; }
  // Closes the file (writing its directory); false when libtiff failed.
  bool Close() {
    TIFFClose(mp_tif);
    // Cleared so that the destructor does not close the file a second time.
    mp_tif = nullptr;
    return !t_failed;
  }

 private:
  void Restore() {
    TIFFSetErrorHandler(m_old_error);
    TIFFSetWarningHandler(m_old_warning);
  }
  TIFF* mp_tif = nullptr;
  TIFFErrorHandler m_old_error = nullptr;
  TIFFErrorHandler m_old_warning = nullptr;
};

[[noreturn]] void Fail() {
  throw Common::Exception("", 0, "", "", "TIFFCompress: An error occurred while compressing the image");
}

// The flag stays set once raised, so an error that libtiff reported without a failing return value
// is still caught by the next Check.
void Check(bool ok) {
  if (!ok || t_failed) Fail();
}

void SetResolution(TIFF* tif, double xdpi, double ydpi, bool both_positive) {
  // With 300 and 0, both_positive gives no unit and writes 0 for both; without it there is no unit
  // either, but 300 and 0 are written as given.
  const bool unit = both_positive ? xdpi > 0 && ydpi > 0 : xdpi != 0 && ydpi != 0;
  Check(TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, unit ? RESUNIT_INCH : RESUNIT_NONE) == 1);
  Check(TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(unit || !both_positive ? xdpi : 0)) == 1);
  Check(TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(unit || !both_positive ? ydpi : 0)) == 1);
}

void Deliver(FilterWriter& dest, const MemoryTiff& memory) {
  dest.WriteBuffer(memory.bytes.data(), memory.bytes.size());
  dest.Flush();
}

}  // namespace

// `kind` picks the samples: 1 gray with alpha, 2 RGB, 3 RGB with alpha, 4 CMYK, 5 palette, and any
// other value a single gray sample. `row_bytes` is taken from the source for each row, padding
// included.
void TIFFCompress(FilterWriter& dest, FilterReader& source, Int32 height, Int32 width, Int32 row_bytes,
                  Int32 kind, double xdpi, double ydpi, Int32 bits_per_sample, const Byte* palette) {
  ZEL_VERIFY(width > 0 && height > 0 && row_bytes > 0, "TIFFCompress: bad image size");
  ZEL_VERIFY(kind != 5 || palette, "TIFFCompress: a palette image needs its palette");
  MemoryTiff memory;
  {
    Tiff tiff(memory);
    TIFF* tif = tiff.Get();
    try {
      SetResolution(tif, xdpi, ydpi, true);
      Check(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) == 1);
      Check(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) == 1);
      Check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits_per_sample)) == 1);
      Check(TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1);
      uint16_t samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
      const uint16_t associated_alpha[1] = {EXTRASAMPLE_ASSOCALPHA};
      // One-bit gray is stored as min-is-white with its bits flipped, so the picture stays the
      // same: 0xF0 with 1 as white becomes 0x0F with 0 as white.
      const bool invert = kind == 0 && bits_per_sample == 1;
      switch (kind) {
        case 1:
          samples = 2;
          Check(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, associated_alpha) == 1);
          break;
        case 2: samples = 3, photometric = PHOTOMETRIC_RGB; break;
        case 3:
          samples = 4, photometric = PHOTOMETRIC_RGB;
          Check(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, associated_alpha) == 1);
          break;
        case 4:
          samples = 4, photometric = PHOTOMETRIC_SEPARATED;
          Check(TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK) == 1);
          break;
        case 5: photometric = PHOTOMETRIC_PALETTE; break;
        default:
          if (invert) photometric = PHOTOMETRIC_MINISWHITE;
          break;
      }
      Check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) == 1);
      Check(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1);
      // The default comes from the scanline size, so width, depth, samples and planar layout have
      // to be set before it.
      Check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, static_cast<uint32_t>(-1))) == 1);
      Check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) == 1);
      // CCITT Group 4 codes one-bit images only; other depths take LZW.
      Check(TIFFSetField(tif, TIFFTAG_COMPRESSION, bits_per_sample == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW) ==
            1);
      if (kind == 5) {
        // libtiff wants three planes of 16-bit values, while the palette holds 256 RGB triples,
        // 768 bytes. Multiplying by 257 spreads a byte over the whole range: 128 becomes 32896 and
        // 255 becomes 65535.
        std::vector<uint16_t> map(3 * 256);
        for (int i = 0; i < 256; ++i)
          for (int c = 0; c < 3; ++c) map[c * 256 + i] = static_cast<uint16_t>(palette[3 * i + c] * 257);
        Check(TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512) == 1);
      }
      // Rows at least as long as libtiff expects, so it never reads past one.
      const std::size_t row_size = std::max<std::size_t>(static_cast<std::size_t>(row_bytes),
                                                         static_cast<std::size_t>(TIFFScanlineSize(tif)));
      std::vector<Byte> row(row_size, 0);
      for (Int32 y = 0; y < height; ++y) {
        const std::size_t got = source.Read(row.data(), static_cast<std::size_t>(row_bytes));
        // Clears what a short read left over, old bytes of the previous row included: with 7 bytes
        // got and a row of 12, bytes 7 to 11 become 0. This comes before the flip, so missing
        // one-bit data turns out black.
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), Byte{0});
        if (invert)
          for (Byte& b : row) b = static_cast<Byte>(~b);
        Check(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1);
      }
      // Closed here and not by the destructor, because the last strip and the directory are
      // written now and a failure must still be reported.
      if (!tiff.Close()) Fail();
    } catch (const Common::Exception&) {
      // A Common::Exception from the source's reader ends up as the same general message.
      Fail();
    }
  }
  // By now the old handlers are back, and an exception from the destination passes on unchanged.
  Deliver(dest, memory);
}

void TIFFCompress(FilterWriter& dest, const std::vector<TIFFSeparation>& separations, double xdpi, double ydpi) {
  if (separations.empty()) return;
  const TIFFSeparation& first = separations.front();
  ZEL_VERIFY(first.width > 0 && first.height > 0 && first.bits_per_sample == 8,
             "TIFFCompress: bad separation size");
  // The first separation sets the image size: larger ones are cropped to it, smaller ones refused.
  // A stride of 0 is accepted and repeats one row.
  for (const TIFFSeparation& s : separations)
    ZEL_VERIFY(s.data && s.width >= first.width && s.height >= first.height && s.sample_step > 0 && s.stride >= 0 &&
                   s.offset >= 0,
               "TIFFCompress: bad separation");
  // The alpha separation goes last; the inks keep their order.
  std::vector<const TIFFSeparation*> order;
  const TIFFSeparation* alpha = nullptr;
  std::string ink_names;
  for (const TIFFSeparation& s : separations) {
    // Only the first separation with this name becomes the alpha; another one is written as an
    // ink.
    if (!alpha && s.name == "Alpha") {
      alpha = &s;
      continue;
    }
    order.push_back(&s);
    ink_names += s.name;
    // The tag takes one block of names, each ended by a NUL: "Red" and "Gold" make 9 bytes.
    ink_names.push_back('\0');
  }
  if (alpha) order.push_back(alpha);
  // With negatives raised to 0, the nonzero test in SetResolution means positive.
  xdpi = std::max(xdpi, 0.0);
  ydpi = std::max(ydpi, 0.0);

  MemoryTiff memory;
  {
    Tiff tiff(memory);
    TIFF* tif = tiff.Get();
    try {
      SetResolution(tif, xdpi, ydpi, false);
      Check(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(first.width)) == 1);
      Check(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(first.height)) == 1);
      Check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(first.bits_per_sample)) == 1);
      Check(TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1);
      Check(TIFFSetField(tif, TIFFTAG_INKSET, INKSET_MULTIINK) == 1);
      // The ink names go in before the samples per pixel: libtiff (4.5 on)
      // takes NumberOfInks from the names and, once SamplesPerPixel is set,
      // reports any difference between the two through its error handler,
      // although with an alpha channel the difference is what the file
      // means (the alpha sample is no ink). Set in this order, NumberOfInks
      // is the count of names and nothing is reported.
      const uint16_t count = static_cast<uint16_t>(order.size());
      // There are no names when the alpha is the only separation.
      if (!ink_names.empty())
        Check(TIFFSetField(tif, TIFFTAG_INKNAMES, static_cast<int>(ink_names.size()), ink_names.data()) == 1);
      const uint16_t unassociated[1] = {EXTRASAMPLE_UNASSALPHA};
      if (alpha) Check(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, unassociated) == 1);
      Check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, count) == 1);
      Check(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1);
      Check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, static_cast<uint32_t>(-1))) == 1);
      Check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED) == 1);
      Check(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) == 1);
      std::vector<Byte> row(static_cast<std::size_t>(first.width) * count);
      for (Int32 y = 0; y < first.height; ++y) {
        // Interleaves the planes: with 3 separations, x = 2 of plane k = 1 goes to byte 2 * 3 + 1
        // = 7. Each plane's bytes fill their own slots, so the row needs no clearing between
        // lines.
        for (std::size_t k = 0; k < order.size(); ++k) {
          const TIFFSeparation& s = *order[k];
          const Byte* p = s.data + s.offset + static_cast<Int64>(y) * s.stride;
          for (Int32 x = 0; x < first.width; ++x) row[static_cast<std::size_t>(x) * count + k] = p[Int64{x} * s.sample_step];
        }
        Check(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1);
      }
      if (!tiff.Close()) Fail();
    } catch (const Common::Exception&) {
      Fail();
    }
  }
  Deliver(dest, memory);
}

}  // namespace Filters
}  // namespace zel
