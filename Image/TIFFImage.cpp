/*
 * Decodes one page of a TIFF file through libtiff into interleaved samples and the description
 * that goes with them. The constructor reads the whole source into m_file_buf, opens it through
 * callbacks that share one TiffReadManager, steps to the wanted page and calls Decode. Decode
 * reads the tags, then the strips or tiles, and passes the samples through byte order, depth,
 * interleaving, colour, alpha and channel removal, in that order. The accessors afterwards only
 * hand out what was stored then.
 */
#include "Image/TIFFImage.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Common/Exception.h"
#include "Filters/ChannelSelectedBitmapFilter.h"
#include "Filters/FilterReader.h"
#include "Image/TIFFConvert.h"

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/TIFFImage";

// The in-memory stream libtiff reads through. Errors are recorded, never
// thrown through libtiff's frames, and raised after the call returns.
struct TiffReadManager {
  const Byte* data = nullptr;
  UInt64 pos = 0;
  UInt64 img_size = 0;
  bool read_failed = false;
};

tmsize_t TiffReadProc(thandle_t h, void* dest, tmsize_t size) {
  auto* mgr = static_cast<TiffReadManager*>(h);
  if (size < 0 || static_cast<toff_t>(size) >= mgr->img_size) {
    mgr->read_failed = true;
    return -1;
  }
  // A read near the end is cut to what is left: at position 90 of 100, a request for 20 bytes
  // returns 10.
  const UInt64 left = mgr->pos < mgr->img_size ? mgr->img_size - mgr->pos : 0;
  const UInt64 n = std::min<UInt64>(static_cast<UInt64>(size), left);
  if (n > 0) std::memcpy(dest, mgr->data + mgr->pos, static_cast<std::size_t>(n));
  mgr->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t TiffWriteProc(thandle_t, void*, tmsize_t) { return 0; }
// Offsets are added as unsigned values, so one that holds -4 wraps and moves four bytes back. A
// target outside the data leaves pos alone; the position in force is returned, so a caller
// comparing it with the one it asked for sees that the seek failed.
toff_t TiffSeekProc(thandle_t h, toff_t offset, int whence) {
  auto* mgr = static_cast<TiffReadManager*>(h);
  UInt64 target;
  switch (whence) {
    case SEEK_CUR: target = mgr->pos + offset; break;
    case SEEK_END: target = mgr->img_size + offset; break;
    default: target = offset; break;
  }
  if (target < mgr->img_size) mgr->pos = target;
  return mgr->pos;
}
int TiffCloseProc(thandle_t) { return 0; }
// The file is in memory already: libtiff reads strips and tiles straight
// from it, and keeps their byte counts within the file (its copying road
// writes out of bounds for counts that run past the end).
int TiffMapProc(thandle_t h, void** base, toff_t* size) {
  auto* mgr = static_cast<TiffReadManager*>(h);
  *base = const_cast<Byte*>(mgr->data);
  *size = mgr->img_size;
  // Zero tells libtiff that there is no mapping, which is the answer for an empty file.
  return mgr->data != nullptr && mgr->img_size > 0;
}
// Nothing is released here or in TiffCloseProc: the mapped memory is the image's own m_file_buf,
// which outlives the TIFF handle.
void TiffUnmapProc(thandle_t, void*, toff_t) {}
toff_t TiffSizeProc(thandle_t h) { return static_cast<TiffReadManager*>(h)->img_size; }

// Returning 1 marks the message as handled, so libtiff does not go on to its process-wide handler.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's warning handler is process-wide: it is switched off once.
void SilenceWarnings() {
  static std::once_flag once;
  std::call_once(once, [] { TIFFSetWarningHandler(nullptr); });
}

struct TiffCloser {
  void operator()(TIFF* t) const noexcept { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The message goes in as an argument of "%s", so a percent sign inside it is not taken as a
// format.
[[noreturn]] void Fail(const char* condition, Int32 line, const char* function, const char* message) {
  throw Common::Exception(condition, line, kSource, function, "%s", message);
}

// read_failed is never cleared, so one failed read makes every later check throw, however far the
// decoding has gone. Calls into libtiff are followed by this check before their results are relied
// on for long.
void CheckRead(const TiffReadManager& mgr) {
  if (mgr.read_failed)
    Fail("(toff_t)size < mgr->img_size", __LINE__, "TiffReadProc", "Corrupt TIFF image\n");
}

// Strips are packed by the bytes actually decoded, not by the nominal strip size. The last strip
// of a plane may be shorter, and the next plane then follows it directly, as PlanarToChunky
// expects. A strip that fails to decode ends the loop, and the rest of the buffer stays zero.
void ReadTiffStrips(TIFF* tif, TiffReadManager& mgr, std::vector<Byte>& buf) {
  // libtiff's size is signed; a negative value becomes 0 here instead of a huge unsigned count.
  const UInt64 strip = static_cast<UInt64>(std::max<tmsize_t>(TIFFStripSize(tif), 0));
  const UInt64 count = TIFFNumberOfStrips(tif);
  const UInt64 size = MulSat(strip, count);
  CheckDecodedSize(size, "ReadTiffStrips");
  buf.assign(static_cast<std::size_t>(size), 0);
  UInt64 at = 0;
  for (UInt64 i = 0; i < count && at < size; ++i) {
    const tmsize_t got = TIFFReadEncodedStrip(tif, static_cast<uint32_t>(i), buf.data() + at,
                                              static_cast<tmsize_t>(std::min(strip, size - at)));
    CheckRead(mgr);
    if (got < 0) break;
    at += static_cast<UInt64>(got);
  }
}

// Tiles of every sample plane (one plane for chunky pages) into rows.
void ReadTiffTiles(TIFF* tif, TiffReadManager& mgr, std::vector<Byte>& buf, UInt32 height, UInt32 width,
                   UInt32 spp, UInt32 bps, UInt32 planar) {
  const UInt32 planes = planar == 2 ? spp : 1;
  const UInt32 samples = planar == 2 ? 1 : spp;
  // Rows are rounded up to whole bytes: 10 pixels of one 1-bit sample take 2 bytes.
  const UInt64 row_bytes = (UInt64(width) * bps * samples + 7) / 8;
  const UInt64 plane_bytes = MulSat(height, row_bytes);
  CheckDecodedSize(MulSat(plane_bytes, planes), "ReadTiffTiles");
  buf.assign(static_cast<std::size_t>(plane_bytes * planes), 0);
  const UInt64 tile_size = static_cast<UInt64>(std::max<tmsize_t>(TIFFTileSize(tif), 0));
  uint32_t tw = 0, tl = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
  CheckRead(mgr);
  // A zero tile length would divide by zero below, and a zero width or length would keep the loops
  // from advancing. The page then stays blank.
  if (tile_size == 0 || tw == 0 || tl == 0) return;
  CheckDecodedSize(tile_size, "ReadTiffTiles");
  const UInt64 tile_row = tile_size / tl;
  std::vector<Byte> scratch(static_cast<std::size_t>(tile_size));
  for (UInt32 plane = 0; plane < planes; ++plane) {
    Byte* base = buf.data() + plane * plane_bytes;
    for (UInt64 y = 0; y < height; y += tl) {
      // x and y are 64-bit, so adding a tile size near the 32-bit limit cannot wrap and restart
      // the loop.
      for (UInt64 x = 0, column = 0; x < width; x += tw, ++column) {
        const tmsize_t got = TIFFReadTile(tif, scratch.data(), static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                          0, static_cast<uint16_t>(plane));
        CheckRead(mgr);
        // A tile that fails to decode leaves its area blank, not the
        // previous tile's pixels.
        if (got < 0) std::fill(scratch.begin(), scratch.end(), Byte(0));
        const UInt64 cols = std::min<UInt64>(tw, width - x);
        const UInt64 offset = column * tile_row;
        if (offset >= row_bytes) continue;
        // The smallest of three limits keeps the copy in bounds: the pixels the tile adds to this
        // row, one tile row of scratch, and the space left in the output row. For width 100 and
        // 64-pixel tiles of 8-bit RGB, column 1 starts at byte 192 and copies 108 of the 300-byte
        // row.
        const UInt64 copy = std::min({(cols * bps * samples + 7) / 8, tile_row, row_bytes - offset});
        const UInt64 rows = std::min<UInt64>(tl, height - y);
        for (UInt64 r = 0; r < rows; ++r)
          std::memcpy(base + (y + r) * row_bytes + offset, scratch.data() + r * tile_row,
                      static_cast<std::size_t>(copy));
      }
    }
  }
}

bool IsCCITT(UInt32 compression) {
  return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
         compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
}
}  // namespace

// Gives dots per inch. 100 per centimetre becomes 254; 10000 per centimetre becomes 25400, which
// is over the limit, so both axes fall back to 96. One bad axis resets the other too. Zero passes
// through and is replaced by Decode.
void TiffResolution(bool has_x, float x, bool has_y, float y, UInt32 unit, float& out_x, float& out_y) {
  out_x = has_x ? x : 96.0f;
  out_y = has_y ? y : 96.0f;
  if (unit == RESUNIT_CENTIMETER) {
    out_x = static_cast<float>(out_x * 2.54);
    out_y = static_cast<float>(out_y * 2.54);
  } else if (unit == RESUNIT_NONE) {
    out_x = out_y = 96.0f;
  }
  if (out_x > 20000 || out_y > 20000) out_x = out_y = 96.0f;
  // NaN and negative values say nothing either.
  if (!(out_x >= 0) || !(out_y >= 0)) out_x = out_y = 96.0f;
}

TIFFImage::TIFFImage(Filters::Filter::Ptr source, const ImportOptions* options, Int32 first_page) {
  SilenceWarnings();
  {
    // The reader works on *source, so its scope must end before source is reset. From there on the
    // data comes from m_file_buf alone.
    Filters::FilterReader reader(*source);
    ReadAllBytes(reader, m_file_buf, 2048);
  }
  source.reset();
  // Declared before tif so that it is destroyed after it: TIFFClose may still call the callbacks,
  // which use this object.
  TiffReadManager mgr;
  mgr.data = m_file_buf.Data();
  mgr.img_size = m_file_buf.Size();
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts) {
    TIFFOpenOptionsSetErrorHandlerExtR(opts, &QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, &QuietHandler, nullptr);
    // Bounds single allocations inside libtiff by the same limit that CheckDecodedSize applies to
    // the buffers made here.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(GetMaxDecodedBytes()));
  }
  TiffPtr tif(TIFFClientOpenExt("", "r", &mgr, TiffReadProc, TiffWriteProc, TiffSeekProc, TiffCloseProc,
                                TiffSizeProc, TiffMapProc, TiffUnmapProc, opts));
  // libtiff takes over the settings while opening, so the options can go whether or not the open
  // succeeded.
  if (opts) TIFFOpenOptionsFree(opts);
  // Comes before the null test so that a failed read is reported as a corrupt image, not as a
  // general failure to open.
  CheckRead(mgr);
  if (!tif) Fail("image != 0", __LINE__, "OpenTIFF", "Failed to open the given TIFF image\n");
  // Pages count from zero. A first_page other than 0 overrides the page in the options; a missing
  // or negative option means page 0.
  Int32 page = options ? options->m_page_number : -1;
  if (page < 0) page = 0;
  if (first_page != 0) page = first_page;
  // Opening for reading has already loaded directory 0, so page 2 takes two steps.
  for (Int32 i = 0; i < page; ++i) {
    const int ok = TIFFReadDirectory(tif.get());
    CheckRead(mgr);
    if (!ok) Fail("false", __LINE__, "TIFFImage", "Failed to open a page");
  }
  // Decode reads through the same manager; the handle closes on every path.
  Decode(tif.get());
  // Catches a read failure recorded after the last check inside Decode.
  CheckRead(mgr);
}

void TIFFImage::Decode(void* handle) {
  TIFF* tif = static_cast<TIFF*>(handle);
  auto* mgr = static_cast<TiffReadManager*>(TIFFClientdata(tif));
  const auto check = [&] { CheckRead(*mgr); };

  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsCODECConfigured(compression))
    Fail("false", __LINE__, "TIFF2Image", "Compression scheme is not supported\n");
  if (const TIFFCodec* codec = TIFFFindCODEC(compression); codec && codec->name) m_compression_name = codec->name;

  uint16_t spp = 1, extra_count = 0;
  uint16_t* extra_list = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_list);
  std::vector<UInt16> extras;
  // The list belongs to libtiff; the copy is what the rest of the function works with.
  if (extra_list) extras.assign(extra_list, extra_list + extra_count);
  check();
  // Must come before the subtractions of extras.size() from spp below, which are unsigned and
  // would wrap.
  if (spp == 0 || extras.size() > spp) Fail("false", __LINE__, "TIFF2Image", "Unexpected number of samples per pixel\n");

  uint16_t photometric = 0;
  // Without the tag the colour model follows from the channels that are not extras: 4 samples with
  // 1 extra leave 3, so RGB. One colour is taken as white-is-zero for the CCITT fax schemes and
  // black-is-zero otherwise.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    const UInt32 colours = spp - static_cast<UInt32>(extras.size());
    if (colours == 1) {
      photometric = IsCCITT(compression) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    } else if (colours == 3) {
      photometric = PHOTOMETRIC_RGB;
    } else {
      Fail("false", __LINE__, "TIFF2Image", "Failed to get photometric interpretation\n");
    }
  }
  uint16_t sample_format = SAMPLEFORMAT_UINT;
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sample_format);
  if (sample_format == SAMPLEFORMAT_IEEEFP ||
      (sample_format == SAMPLEFORMAT_INT && photometric != 0 && photometric != 1))
    Fail("false", __LINE__, "TIFF2Image", "Cannot handle this type of sample format\n");
  uint16_t bps16 = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps16);
  UInt32 bps = bps16;
  if (bps == 0 || bps > 32) Fail("false", __LINE__, "TIFF2Image", "Cannot handle this type of sample format\n");
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width))
    Fail("false", __LINE__, "TIFF2Image", "Image is missing a required field (length, width)\n");
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
  float xr = 0, yr = 0;
  const bool has_x = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) != 0;
  const bool has_y = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) != 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  float x = 96, y = 96;
  TiffResolution(has_x, xr, has_y, yr, unit, x, y);
  check();

  const UInt32 colours = spp - static_cast<UInt32>(extras.size());
  const auto require_colours = [&](UInt32 n) {
    if (colours != n) Fail("false", __LINE__, "TIFF2Image", "Unexpected number of samples per pixel\n");
  };
  bool separated = false;
  SeparatedPage sep;
  bool palette_rgb = false;
  uint16_t *map_r = nullptr, *map_g = nullptr, *map_b = nullptr;
  // Each case sets the colour kind and the component count. Except for separated pages, the count
  // covers colours only, and an alpha channel is added to it further down.
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      require_colours(1);
      m_color_kind = e_kind_gray;
      m_num_comps = 1;
      break;
    case PHOTOMETRIC_RGB:
      require_colours(3);
      m_color_kind = e_kind_rgb;
      m_num_comps = 3;
      break;
    case PHOTOMETRIC_PALETTE:
      require_colours(1);
      if (!(bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16))
        Fail("false", __LINE__, "TIFF2Image", "Cannot handle this type of sample format\n");
      if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &map_r, &map_g, &map_b) || !map_r || !map_g || !map_b)
        Fail("false", __LINE__, bps == 16 ? "ConvertPalette2RGB" : "CreatePalette", "Failed to get color map\n");
      // 16-bit indexes are expanded to RGB once the samples are read; smaller ones stay indexes
      // beside a table of at most 256 entries.
      if (bps == 16) {
        palette_rgb = true;
        m_color_kind = e_kind_rgb;
        m_num_comps = 3;
      } else {
        m_color_kind = e_kind_palette;
        m_num_comps = 1;
        // 4 bits give 16 entries and 48 bytes. The map holds 16-bit values and the high byte is
        // kept, so 0xABCD becomes 0xAB.
        const UInt32 entries = 1u << bps;
        m_palette.resize(entries * 3);
        for (UInt32 i = 0; i < entries; ++i) {
          m_palette[3 * i] = static_cast<Byte>(map_r[i] >> 8);
          m_palette[3 * i + 1] = static_cast<Byte>(map_g[i] >> 8);
          m_palette[3 * i + 2] = static_cast<Byte>(map_b[i] >> 8);
        }
      }
      break;
    case PHOTOMETRIC_SEPARATED: {
      separated = true;
      SeparatedTags tags;
      tags.spp = spp;
      tags.extra_kinds = extras;
      uint16_t ink_set = INKSET_CMYK, inks = 0;
      TIFFGetField(tif, TIFFTAG_INKSET, &ink_set);
      tags.ink_set = ink_set;
      if (ink_set == INKSET_MULTIINK) {
        TIFFGetField(tif, TIFFTAG_NUMBEROFINKS, &inks);
        tags.number_of_inks = inks;
        char* names = nullptr;
        if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) && names) {
          // libtiff accepts InkNames only when its NUL-terminated names
          // match NumberOfInks, so `inks` names lie within the data.
          tags.has_ink_names = true;
          // Counts the length of all names with their terminators: two inks named "Cyan" and
          // "Spot" give 10. The string is built with that length because it contains NUL
          // characters.
          UInt64 n = 0;
          for (UInt32 seen = 0; seen < inks; ++seen) {
            while (names[n] != '\0') ++n;
            ++n;
          }
          tags.ink_names.assign(names, static_cast<std::size_t>(n));
        }
      }
      uint32_t psd_size = 0;
      void* psd = nullptr;
      if (TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &psd_size, &psd) && psd) {
        tags.photoshop = static_cast<const Byte*>(psd);
        tags.photoshop_size = psd_size;
      }
      check();
      // sep is declared outside the switch because its remove and invert lists are needed after
      // the samples are read.
      sep = DescribeSeparatedPage(tags);
      m_ink_names = sep.ink_names;
      m_spot_colors = std::move(sep.spot_colors);
      m_num_comps = static_cast<UInt16>(std::min<UInt32>(sep.num_comps, 0xFFFF));
      m_color_kind = sep.color_kind;
      m_has_alpha = sep.has_alpha ? 1 : 0;
      // Every channel is either described or removed: with spp 5 and 4 components, remove must
      // hold one entry. Since spp has 16 bits, the cap on m_num_comps above cannot change a count
      // that passes here.
      if (sep.num_comps + sep.remove.size() != spp)
        Fail("false", __LINE__, "TIFF2Image", "mismatched inks and component numbers");
      break;
    }
    case PHOTOMETRIC_YCBCR:
      require_colours(3);
      m_color_kind = e_kind_rgb;
      m_num_comps = 3;
      break;
    default:
      Fail("false", __LINE__, "TIFF2Image", "Unknown color space encountered\n");
  }

  // The samples.
  std::vector<Byte> work;
  const bool jpeg_ycbcr = photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG;
  // Has libtiff's JPEG codec deliver full-resolution RGB. This must precede reading, because it
  // also changes the strip and tile sizes libtiff reports.
  if (jpeg_ycbcr) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  check();
  if (TIFFIsTiled(tif)) {
    ReadTiffTiles(tif, *mgr, work, height, width, spp, bps, planar);
  } else {
    ReadTiffStrips(tif, *mgr, work);
  }
  // Samples per pixel in work from here on; it differs from spp once a palette has been expanded.
  UInt32 cur_spp = spp;
  if (palette_rgb) {
    // 16-bit indexes in host order to 16-bit RGB.
    const UInt64 pixels = MulSat(width, height);
    CheckDecodedSize(MulSat(pixels, 6), "ConvertPalette2RGB");
    std::vector<Byte> rgb(static_cast<std::size_t>(pixels * 6), 0);
    // Stops where the indexes run out; the remaining pixels stay black.
    for (UInt64 i = 0; i < pixels && 2 * i + 2 <= work.size(); ++i) {
      UInt16 index;
      std::memcpy(&index, work.data() + 2 * i, 2);
      // Each map has 65536 entries at 16 bits per sample, so no index can run past it.
      const UInt16 v[3] = {map_r[index], map_g[index], map_b[index]};
      std::memcpy(rgb.data() + 6 * i, v, 6);
    }
    work.swap(rgb);
    cur_spp = 3;
  }
  // libtiff delivers these samples in host order, and the steps below take the most significant
  // byte first: 0x1234 stored as 34 12 becomes 12 34. It has to precede the depth step, which
  // keeps the top 8 bits of a 32-bit sample.
  if (!HostIsBigEndian() && bps > 8 && bps % 8 == 0) SwapSampleBytes(work.data(), work.size(), bps);
  if (bps != 8 && bps != 16) {
    std::vector<Byte> copy;
    // bps changes only if the samples were really unpacked; later row sizes are computed from it.
    if (!NormalizeTiffDepth(copy, work.data(), work.size(), photometric, width, bps, cur_spp, planar)) {
      work.swap(copy);
      bps = 8;
    }
  }
  if (planar == PLANARCONFIG_SEPARATE && cur_spp > 1) {
    std::vector<Byte> copy;
    PlanarToChunky(copy, work.data(), work.size(), height, width, bps, cur_spp);
    work.swap(copy);
  }
  // JPEG pages were already converted by libtiff, and a second conversion would spoil the colours.
  if (photometric == PHOTOMETRIC_YCBCR && !jpeg_ycbcr) {
    if (!((bps == 8 || bps == 16) && spp == 3))
      Fail("(bps == 8 || bps == 16) && spp >= 3", __LINE__, "TIFF2Image", "Unexpected YCbCr pixel format");
    uint16_t h = 1, v = 1;
    TIFFGetField(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    if (h > 1 && v > 1) {
      uint16_t positioning = YCBCRPOSITION_CENTERED;
      TIFFGetField(tif, TIFFTAG_YCBCRPOSITIONING, &positioning);
      if (positioning == YCBCRPOSITION_COSITED)
        Fail("ycbcr_subsample_layout != YCBCRPOSITION_COSITED", __LINE__, "TIFF2Image",
             "Unexpected YCbCr pixel format");
    }
    ConvertYCbCrToRGB(work, height, width, bps, h, v);
  }
  check();

  std::vector<UInt32> remove;
  if (separated) {
    remove = sep.remove;
  } else if (!extras.empty()) {
    if (photometric == PHOTOMETRIC_PALETTE) {
      // Palette images carry no per-pixel alpha: the extras are dropped.
      for (UInt32 i = 0; i < extras.size(); ++i) remove.push_back(cur_spp - static_cast<UInt32>(extras.size()) + i);
    } else {
      // A result of 0, an extra of unspecified kind, also counts as alpha, but only associated
      // alpha has its colours divided. The alpha is the last sample of the pixel, where
      // UnpremultiplyAlpha looks for it.
      const Int32 alpha = ChooseTiffAlpha(extras, cur_spp, remove);
      if (alpha >= 0) {
        m_has_alpha = 1;
        if (alpha == EXTRASAMPLE_ASSOCALPHA)
          UnpremultiplyAlpha(work.data(), work.size(), width, height, bps, cur_spp, true);
        ++m_num_comps;
      }
    }
  }
  // White-is-zero samples are complemented so that 0 means black. Both inversions run before
  // channels are dropped, because they address pixels that still have cur_spp samples.
  if (photometric == PHOTOMETRIC_MINISWHITE) {
    InvertSamples(work.data(), work.size(), height, width, bps, cur_spp, m_has_alpha != 0, {});
  } else if (separated && !sep.invert.empty()) {
    InvertSamples(work.data(), work.size(), height, width, bps, cur_spp, m_has_alpha != 0, sep.invert);
  }

  m_x_res = x == 0 ? 72 : x;
  m_y_res = y == 0 ? 72 : y;
  m_width = width;
  m_height = height;
  m_bits_per_component = static_cast<UInt16>(bps);

  // Exactly the rows the description promises: padded with zeros or cut.
  const UInt64 in_row = (UInt64(width) * cur_spp * bps + 7) / 8;
  const UInt64 out_row = (UInt64(width) * m_num_comps * bps + 7) / 8;
  const UInt64 buf_sz = MulSat(height, out_row);
  ZEL_VERIFY_AT(buf_sz <= 0xFFFFFFFFull, __LINE__, kSource, "TIFF2Image", "Cannot handle tiff images larger than 4GB");
  CheckDecodedSize(buf_sz, "TIFF2Image");
  // With nothing to remove, the pixels already hold m_num_comps samples, so the buffer is moved
  // into place without a copy.
  if (remove.empty()) {
    work.resize(static_cast<std::size_t>(buf_sz), 0);
    m_sample_buf = std::make_shared<const std::vector<Byte>>(std::move(work));
    return;
  }
  // The filter below reads work through a bare pointer, so every row it is told about must exist,
  // and work must not be resized until the reading is done.
  work.resize(static_cast<std::size_t>(MulSat(height, in_row)), 0);
  // binary_search needs sorted input. With cur_spp 5 and remove {3}, kept becomes {0, 1, 2, 4}, so
  // the remaining channels keep their order.
  std::sort(remove.begin(), remove.end());
  std::vector<Int32> kept;
  for (UInt32 c = 0; c < cur_spp; ++c)
    if (!std::binary_search(remove.begin(), remove.end(), c)) kept.push_back(static_cast<Int32>(c));
  Filters::BitmapDesc bitmap;
  bitmap.rows = static_cast<Int32>(std::min<UInt32>(height, 0x7FFFFFFF));
  bitmap.columns = static_cast<Int32>(std::min<UInt32>(width, 0x7FFFFFFF));
  bitmap.samples_per_pixel = static_cast<Int32>(cur_spp);
  bitmap.bpc = (bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16) ? static_cast<Int32>(bps) : -16;
  bitmap.row_bytes = in_row;
  bitmap.data = work.data();
  Filters::ChannelSelectedBitmapFilter selected(bitmap, kept);
  Filters::FilterReader reader(selected);
  ByteBuffer kept_samples;
  ReadAllBytes(reader, kept_samples, 2048);
  std::vector<Byte> samples(kept_samples.Data(), kept_samples.Data() + kept_samples.Size());
  // Makes the length match the description even if the filter gave fewer or more bytes.
  samples.resize(static_cast<std::size_t>(buf_sz), 0);
  m_sample_buf = std::make_shared<const std::vector<Byte>>(std::move(samples));
  m_num_comps = static_cast<UInt16>(kept.size());
}

TIFFImage::~TIFFImage() = default;

// The filter gets its own copy of the file, so it does not depend on the life of the image.
Filters::Filter::Ptr TIFFImage::GetEncodedData() { return CopyToMemoryFilter(m_file_buf.Data(), m_file_buf.Size()); }

// No samples are copied: the filter shares ownership of them and stays usable after the image is
// gone.
Filters::Filter::Ptr TIFFImage::GetDecodedData() { return SharedBytesFilter(m_sample_buf); }

// When ink names exist they are the only source: an index past them gives an empty name, not the
// base class's. Such a view points into m_ink_names and is valid only while the image lives.
std::string_view TIFFImage::GetChannelName(UInt32 index) const {
  if (!m_ink_names.empty()) return index < m_ink_names.size() ? std::string_view(m_ink_names[index]) : "";
  return Image::GetChannelName(index);
}

// Null means that the channel has no spot colour, either because the index is past the list or
// because its entry is empty. The pointer otherwise leads into m_spot_colors, which the image
// owns.
const double* TIFFImage::GetChannelColorant(UInt32 index) const {
  if (index >= m_spot_colors.size() || !m_spot_colors[index]) return nullptr;
  return &m_spot_colors[index]->L;
}

}  // namespace Img
}  // namespace zel
