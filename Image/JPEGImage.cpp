/*
 * Reads a JPEG file's header through libjpeg and keeps the file's bytes for embedding. The
 * constructor loads the file, runs ReadHeader under a setjmp guard, and takes the resolution from
 * EXIF, JFIF or Photoshop data before it maps the colour space. Width, height and depth are set
 * last, so an unsupported colour space leaves the image invalid. An embedded RGB profile is copied
 * aside and changes the colour kind to ICC.
 */
#include "Image/JPEGImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "Common/Exception.h"
#include "Filters/DCTDecode.h"
#include "Filters/FilterReader.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/JPEGImage";

UInt32 Get16(const Byte* p, bool le) { return le ? UInt32(p[0]) | UInt32(p[1]) << 8 : UInt32(p[0]) << 8 | p[1]; }
UInt32 Get32(const Byte* p, bool le) {
  return le ? UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24
            : UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
}

// The first marker pair FF xx of the file; a pair at byte 0 counts as none.
UInt64 FindMarker(const Byte* file, UInt64 size, Byte marker) {
  for (UInt64 i = 0; i + 1 < size; ++i)
    if (file[i] == 0xFF && file[i + 1] == marker) return i;
  return 0;
}

// The decompressor with its error hooks. Library errors jump back to the
// call that set the jump buffer; no C++ object lives across that jump.
struct Decompressor {
  jpeg_decompress_struct m_info;
  jpeg_error_mgr m_err;
  jpeg_source_mgr m_src;
  std::jmp_buf m_jmp;
  // Set once jpeg_create_decompress has returned, so the destructor never destroys a structure
  // whose creation failed.
  bool m_created = false;
  static const Byte kEOI[2];

  Decompressor() {
    std::memset(&m_info, 0, sizeof m_info);
    std::memset(&m_err, 0, sizeof m_err);
    std::memset(&m_src, 0, sizeof m_src);
  }
  ~Decompressor() {
    if (m_created) jpeg_destroy_decompress(&m_info);
  }
  Decompressor(const Decompressor&) = delete;
  // Copying is ruled out because the library structure holds pointers into this very object.
  Decompressor& operator=(const Decompressor&) = delete;

  static void ErrorExit(j_common_ptr c) { std::longjmp(static_cast<Decompressor*>(c->client_data)->m_jmp, 1); }
  static void EmitMessage(j_common_ptr, int) {}
  static void OutputMessage(j_common_ptr) {}
  static void InitSource(j_decompress_ptr) {}
  static void TermSource(j_decompress_ptr) {}
  // A file that ends early is completed with an end-of-image marker.
  static boolean FillInputBuffer(j_decompress_ptr d) {
    d->src->next_input_byte = kEOI;
    d->src->bytes_in_buffer = 2;
    return TRUE;
  }
  static void SkipInputData(j_decompress_ptr d, long n) {
    if (n <= 0) return;
    // The whole file is one buffer, so a skip past its end means the file is truncated, and the
    // end marker is supplied instead.
    if (static_cast<unsigned long>(n) <= d->src->bytes_in_buffer) {
      d->src->next_input_byte += n;
      d->src->bytes_in_buffer -= static_cast<std::size_t>(n);
    } else {
      FillInputBuffer(d);
    }
  }
};
const Byte Decompressor::kEOI[2] = {0xFF, 0xD9};

struct HeaderFacts {
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool adobe = false;
  UInt32 width = 0, height = 0, precision = 0;
  UInt32 density_unit = 0, x_density = 0, y_density = 0;
  JOCTET* icc = nullptr;
  unsigned int icc_len = 0;
};

// The libjpeg calls; false when the library reported an error.
bool ReadHeader(Decompressor& d, const Byte* data, UInt64 size, HeaderFacts& out) {
  // The jump target must be set before the first library call, since ErrorExit jumps to it.
  // Results go to the caller's `out`, not to locals, whose changed values would be indeterminate
  // after the jump.
  if (setjmp(d.m_jmp)) return false;
  jpeg_create_decompress(&d.m_info);
  d.m_created = true;
  d.m_src.init_source = &Decompressor::InitSource;
  d.m_src.fill_input_buffer = &Decompressor::FillInputBuffer;
  d.m_src.skip_input_data = &Decompressor::SkipInputData;
  d.m_src.resync_to_restart = &jpeg_resync_to_restart;
  d.m_src.term_source = &Decompressor::TermSource;
  d.m_src.next_input_byte = data;
  d.m_src.bytes_in_buffer = static_cast<std::size_t>(size);
  // The source is attached after creation because jpeg_create_decompress clears the structure,
  // keeping only the error manager and client data set by the constructor.
  d.m_info.src = &d.m_src;
  // APP2 segments carry the ICC profile and are discarded unless saving is requested before the
  // header is read.
  jpeg_save_markers(&d.m_info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d.m_info, TRUE);
  out.space = d.m_info.jpeg_color_space;
  out.adobe = d.m_info.saw_Adobe_marker != 0;
  out.width = d.m_info.image_width;
  out.height = d.m_info.image_height;
  out.precision = static_cast<UInt32>(d.m_info.data_precision);
  out.density_unit = d.m_info.density_unit;
  out.x_density = d.m_info.X_density;
  out.y_density = d.m_info.Y_density;
  if (out.space == JCS_YCbCr || out.space == JCS_RGB) {
    if (!jpeg_read_icc_profile(&d.m_info, &out.icc, &out.icc_len)) {
      out.icc = nullptr;
      out.icc_len = 0;
    }
  }
  return true;
}
}  // namespace

bool ParseExifTIFF(const Byte* data, UInt64 length, ExifInfo& info) {
  if (length < 8) return false;
  bool le;
  if (std::memcmp(data, "II*\0", 4) == 0) {
    le = true;
  } else if (std::memcmp(data, "MM\0*", 4) == 0) {
    le = false;
  } else {
    return false;
  }
  const UInt64 ifd = le ? Get16(data + 4, true) : Get16(data + 6, false);
  // The length is at least 8 here, so the subtraction cannot wrap.
  if (ifd > length - 2) return false;
  const UInt32 count = Get16(data + ifd, le);
  for (UInt32 i = 0; i < count; ++i) {
    // Entries are 12 bytes each and follow the two-byte count: with the directory at 8, entry 2
    // starts at 8 + 2 + 24 = 34.
    const UInt64 e = ifd + 2 + 12 * UInt64(i);
    if (e > length - 12) return false;
    const UInt32 tag = Get16(data + e, le);
    if (tag == 274) {
      // A 16-bit value sits at the start of the entry's four-byte value field in either byte
      // order.
      info.orientation = static_cast<UInt16>(Get16(data + e + 8, le));
    } else if (tag == 282 || tag == 283) {
      // A rational does not fit into the entry, so the field holds the offset of its two 32-bit
      // numbers. An offset out of range skips this tag only.
      const UInt64 at = Get32(data + e + 8, le);
      if (at > length - 8) continue;
      const UInt32 num = Get32(data + at, le), den = Get32(data + at + 4, le);
      if (den == 0) continue;  // no value rather than an infinite one
      (tag == 282 ? info.x_res : info.y_res) = double(num) / double(den);
    } else if (tag == 296) {
      info.unit = le ? data[e + 8] : data[e + 9];
    }
  }
  return true;
}

void ResolveJPEGResolution(const Byte* file, UInt64 size, UInt32 jfif_unit, UInt32 jfif_x, UInt32 jfif_y,
                           double& x, double& y, UInt16& orientation) {
  // Sources are tried in order: EXIF, JFIF density, Photoshop resource, then 96. Results are in
  // dots per inch.
  x = y = 0;
  orientation = 1;
  // EXIF: only the first APP1 segment is looked at.
  if (const UInt64 m = FindMarker(file, size, 0xE1); m != 0 && size - m >= 10) {
    const UInt64 seg = Get16(file + m + 2, false);
    // The segment runs from the marker over its length field and `seg`
    // bytes; its TIFF data follows "Exif" and two zero bytes.
    if (std::memcmp(file + m + 4, "Exif\0\0", 6) == 0 && m + 2 + seg <= size && seg >= 8 + 12) {
      ExifInfo info;
      const bool parsed = ParseExifTIFF(file + m + 10, seg - 8, info);
      // Taken even when parsing failed, so an orientation found before the failure is kept. The
      // resolution needs a complete parse and both axes.
      orientation = info.orientation;
      if (parsed) {
        if (info.x_res > 0 && info.y_res > 0) {
          x = info.x_res;
          y = info.y_res;
          // Unit 3 is dots per centimetre: 100 becomes 254 per inch.
          if (info.unit == 3) {
            x *= 2.54;
            y *= 2.54;
          }
          return;
        }
      }
    }
  }
  x = jfif_x;
  y = jfif_y;
  if (jfif_unit == 2) {
    x *= 2.54;
    y *= 2.54;
  }
  // Unit 0 gives only a pixel aspect ratio, so its densities are not used as a resolution.
  if (x != 0 && y != 0 && jfif_unit != 0) return;
  if (const UInt64 m = FindMarker(file, size, 0xED); m != 0 && size - m >= 40) {
    const UInt64 seg = Get16(file + m + 2, false);
    static const Byte kSig[] = "Photoshop 3.0\0008BIM\003\355";
    if (seg > 43 && m + 2 + seg <= size && std::memcmp(file + m + 4, kSig, 20) == 0) {
      // The resource data starts at 30: 4 bytes of marker and length, 20 of signature, 2 of empty
      // name and 4 of size. Only the whole part of each fixed-point resolution is read.
      const UInt32 px = Get16(file + m + 30, false), py = Get16(file + m + 38, false);
      if (px > 0 && py > 0) {
        x = px;
        y = py;
        return;
      }
    }
  }
  x = y = 96;
}

JPEGImage::JPEGImage(Filters::Filter::Ptr source) {
  {
    Filters::FilterReader reader(*source);
    reader.ReadAll(m_file, 2048);
  }
  source.reset();
  // Error manager, source and jump buffer live in one heap object whose address stays fixed while
  // the library points into it.
  auto d = std::make_unique<Decompressor>();
  d->m_info.err = jpeg_std_error(&d->m_err);
  d->m_err.error_exit = &Decompressor::ErrorExit;
  d->m_err.emit_message = &Decompressor::EmitMessage;
  d->m_err.output_message = &Decompressor::OutputMessage;
  d->m_info.client_data = d.get();
  HeaderFacts h;
  const bool ok = ReadHeader(*d, m_file.data(), m_file.size(), h);
  // The library allocates the profile with malloc, so it is released with free and survives the
  // decompressor's destruction on the next line.
  std::unique_ptr<JOCTET, decltype(&std::free)> icc(h.icc, &std::free);
  d.reset();
  ZEL_VERIFY_AT(ok, __LINE__, kSource, "jpeg_exit", "Failed to process JPEG image header\n");
  ResolveJPEGResolution(m_file.data(), m_file.size(), h.density_unit, h.x_density, h.y_density, m_x_res, m_y_res,
                        m_orientation);
  switch (h.space) {
    case JCS_GRAYSCALE:
      m_color_kind = e_kind_gray;
      m_num_comps = 1;
      break;
    case JCS_RGB:
      // Without an Adobe marker, a decoder could assume YCbCr for three components, so 0 records
      // that the samples are RGB already.
      if (!h.adobe) m_color_transform = 0;
      [[fallthrough]];
    case JCS_YCbCr:
      m_num_comps = 3;
      m_color_kind = e_kind_rgb;
      // Bytes 16 to 19 of a profile name its colour space, hence the minimum length. A profile
      // that is not RGB is ignored and the image stays plain RGB.
      if (icc && h.icc_len > 20) {
        const Byte* p = icc.get();
        const UInt32 declared = UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
        if (declared > 20 && std::memcmp(p + 16, "RGB ", 4) == 0) {
          m_icc_buf.assign(p, p + h.icc_len);
          m_color_kind = e_kind_icc;
        }
      }
      break;
    case JCS_YCCK:
      // Likewise, 1 records that these four components still need converting to CMYK.
      if (!h.adobe) m_color_transform = 1;
      [[fallthrough]];
    case JCS_CMYK:
      m_color_kind = e_kind_cmyk;
      m_num_comps = 4;
      break;
    default:
      // The width is still 0 here, so Img::Image::Create rejects the image.
      return;  // not valid
  }
  m_width = h.width;
  m_height = h.height;
  m_bits_per_component = static_cast<UInt16>(h.precision);
}

JPEGImage::~JPEGImage() = default;

// The filter gets its own copy, so it can outlive this reader.
Filters::Filter::Ptr JPEGImage::GetEncodedData() { return CopyToMemoryFilter(m_file.data(), m_file.size()); }

Filters::Filter::Ptr JPEGImage::GetDecodedData() {
  return std::make_unique<Filters::DCTDecode>(GetEncodedData(), m_color_transform);
}

Filters::Filter::Ptr JPEGImage::GetICCProfile() {
  // Only images of the ICC kind have filled this buffer.
  ZEL_VERIFY_AT(m_icc_buf.size(), __LINE__, kSource, "GetICCProfile",
                "GetICCProfile() cannot be called on this image.");
  return CopyToMemoryFilter(m_icc_buf.data(), m_icc_buf.size());
}

}  // namespace Img
}  // namespace zel
