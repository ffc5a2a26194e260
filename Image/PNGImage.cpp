/*
 * Decodes a PNG inside the constructor and stores the result in the base class's fields. The
 * libpng work is split over two helpers that each set their own jump target: ReadInfo fills a
 * Header, then ReadRows fills the pixel buffer sized from it. Both pull bytes through ReadData,
 * which shares an Input with the constructor so that a source that ends or throws turns into zeros
 * and a flag. After the rows, the constructor copies transparency and palette out of libpng's
 * structures, frees them, and publishes the size, depth and rows if each step succeeded.
 */
#include "Image/PNGImage.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

namespace {

// What the read callback works on.
struct Input {
  // Not owned: points to the reader on the constructor's stack, which outlives the libpng calls.
  Filters::FilterReader* reader = nullptr;
  // Set once a read gets fewer bytes than asked and not cleared again; ReadRows checks it before
  // each row.
  bool short_read = false;
  // Set after the source has thrown, so that later reads skip it and deliver zeros.
  bool failed = false;
};

// Always hands libpng the full count it asked for, padding with zeros, because a read callback has
// no return value to report a short read with.
void ReadData(png_structp png, png_bytep dest, png_size_t count) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  if (!in) return;
  std::size_t got = 0;
  if (!in->failed) {
    try {
      got = in->reader->Read(dest, count);
    } catch (...) {
      // A failing source must not unwind through libpng: it ends the data.
      in->failed = true;
      got = 0;
    }
  }
  if (got < count) {
    std::memset(dest + got, 0, count - got);
    in->short_read = true;
  }
}

// libpng requires that an error handler does not return; this one jumps to the setjmp made last,
// in ReadInfo or ReadRows.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Filled by ReadInfo through a reference; the resolution stays 96 by 96 unless the file states a
// usable one.
struct Header {
  png_uint_32 width = 0, height = 0;
  int depth = 0, color_type = 0, passes = 1;
  png_size_t rowbytes = 0;
  double x_res = 96, y_res = 96;
};

// libpng's header calls. Errors jump back here; this frame and the libpng
// frames above it hold no object with a destructor.
bool ReadInfo(png_structp png, png_infop info, Header& h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  // Caps the memory that one chunk can make libpng allocate.
  png_set_chunk_malloc_max(png, 16000000);
  png_read_info(png, info);
  int interlace = 0;
  png_get_IHDR(png, info, &h.width, &h.height, &h.depth, &h.color_type, &interlace, nullptr, nullptr);
  png_uint_32 xppm = 0, yppm = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
    // Pixels per metre become whole dots per inch, rounded to nearest: 2835 * 0.0254 + 0.5 =
    // 72.509, which truncates to 72.
    const double x = static_cast<double>(static_cast<UInt64>(xppm * 0.0254 + 0.5));
    const double y = static_cast<double>(static_cast<UInt64>(yppm * 0.0254 + 0.5));
    // A density that rounds to zero on either axis, such as 10 per metre, leaves both defaults in
    // place.
    if (x != 0 && y != 0) {
      h.x_res = x;
      h.y_res = y;
    }
  }
  // Gives 7 passes for an interlaced file and 1 otherwise. It has to come before
  // png_read_update_info, and the row size is asked for after that call so that it matches the
  // rows delivered.
  h.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h.rowbytes = png_get_rowbytes(png, info);
  return true;
}

bool ReadRows(png_structp png, Input& in, const Header& h, Byte* rows) {
  // A new jump target is needed here, since the one set in ReadInfo died when that function
  // returned.
  if (setjmp(png_jmpbuf(png))) return false;
  // Each pass goes over the same row buffers again, as libpng merges the pixels of an interlaced
  // pass into what the row already holds.
  for (int pass = 0; pass < h.passes; ++pass) {
    for (png_uint_32 y = 0; y < h.height; ++y) {
      Byte* row = rows + static_cast<std::size_t>(y) * h.rowbytes;
      if (!in.short_read) {
        png_read_row(png, row, nullptr);
      } else {
        std::memset(row, 0, h.rowbytes);
      }
    }
  }
  return true;
}

}  // namespace

// Leaves the object without rows on a libpng failure, an empty or oversized image, or an unknown
// colour type. The order matters: header, size check, allocation, rows, then the colour data,
// which is copied before the libpng structures are destroyed.
PNGImage::PNGImage(Filters::Filter::Ptr source) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) return;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return;
  }
  Filters::FilterReader reader(*source);
  Input in;
  in.reader = &reader;
  png_set_read_fn(png, &in, ReadData);
  Header h;
  std::vector<Byte> rows;
  bool ok = ReadInfo(png, info, h);
  if (ok) {
    // The saturating product cannot wrap to a small number, so the limit is compared before any
    // row memory is allocated.
    const UInt64 bytes = MulSat(h.height, h.rowbytes);
    ok = h.width > 0 && h.height > 0 && bytes <= GetMaxDecodedBytes();
    if (ok) {
      rows.assign(static_cast<std::size_t>(bytes), 0);
      ok = ReadRows(png, in, h, rows.data());
    }
  }
  if (ok) {
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_bytep trans_alpha = nullptr;
    int num_trans = 0;
    png_color_16p trans_color = nullptr;
    if (trns) png_get_tRNS(png, info, &trans_alpha, &num_trans, &trans_color);
    switch (h.color_type) {
      case PNG_COLOR_TYPE_GRAY:
        m_color_kind = e_kind_gray;
        m_num_comps = 1;
        // The transparent grey value becomes a one-entry colour key; the rows keep a single
        // component although m_has_alpha is set.
        if (trns && trans_color) {
          m_has_alpha = 1;
          m_color_key = {trans_color->gray};
        }
        break;
      case PNG_COLOR_TYPE_RGB:
        m_color_kind = e_kind_rgb;
        m_num_comps = 3;
        if (trns && trans_color) {
          m_has_alpha = 1;
          m_color_key = {trans_color->red, trans_color->green, trans_color->blue};
        }
        break;
      case PNG_COLOR_TYPE_PALETTE: {
        m_color_kind = e_kind_palette;
        m_num_comps = 1;
        png_colorp plte = nullptr;
        int entries = 0;
        if (!png_get_PLTE(png, info, &plte, &entries)) entries = 0;
        m_has_alpha = trns ? 1 : 0;
        // Palette entries take four bytes (red, green, blue, alpha) when the file has transparency
        // and three otherwise.
        const int step = trns ? 4 : 3;
        m_palette.resize(static_cast<std::size_t>(entries) * step);
        for (int i = 0; i < entries; ++i) {
          Byte* e = m_palette.data() + static_cast<std::size_t>(i) * step;
          e[0] = plte[i].red;
          e[1] = plte[i].green;
          e[2] = plte[i].blue;
          // The transparency table may be shorter than the palette: with 3 entries and 1 alpha
          // value, entries 1 and 2 get 255.
          if (trns) e[3] = trans_alpha && i < num_trans ? trans_alpha[i] : 255;
        }
        break;
      }
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        m_color_kind = e_kind_gray;
        m_num_comps = 2;
        m_has_alpha = 1;
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        m_color_kind = e_kind_rgb;
        m_num_comps = 4;
        m_has_alpha = 1;
        break;
      default:
        ok = false;
        break;
    }
  }
  // Frees the memory that trans_alpha, trans_color and plte point into, so nothing may use them
  // from here on.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    m_color_key.clear();
    m_palette.clear();
    m_has_alpha = 0;
    m_num_comps = 0;
    m_color_kind = e_kind_none;
    return;
  }
  // Moves the pixels into a shared, immutable vector, so filters handed out by GetDecodedData
  // share them without a copy.
  m_rows = std::make_shared<const std::vector<Byte>>(std::move(rows));
  m_bits_per_component = static_cast<UInt16>(h.depth);
  m_width = h.width;
  m_height = h.height;
  m_x_res = h.x_res;
  m_y_res = h.y_res;
}

PNGImage::~PNGImage() = default;

Filters::Filter::Ptr PNGImage::GetEncodedData() { return CopyToMemoryFilter(m_encoded.data(), m_encoded.size()); }

// After a failed decode m_rows is null, which SharedBytesFilter turns into an empty filter.
Filters::Filter::Ptr PNGImage::GetDecodedData() { return SharedBytesFilter(m_rows); }

}  // namespace Img
}  // namespace zel
