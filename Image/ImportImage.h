// An image file read for import into a document: the description every
// format reader fills in (size, depth, components, colour kind, resolution,
// orientation, palette, colour key) and the operations through which the
// import takes the encoded bytes, the decoded samples, an ICC profile and
// the names of ink channels. `Image::Create` detects the format from the
// first bytes and builds the reader; a reader that cannot make sense of
// its file is refused with the format's "Failed to embed" message.
//
// Decoded samples: m_height rows, top first, each of m_width pixels of
// m_num_comps samples of m_bits_per_component bits, 16-bit samples most
// significant byte first, every row padded to a whole byte.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace Img {

enum ImageType : UInt32 {
  e_jpeg = 0,
  e_jpeg2000 = 1,
  e_png = 2,
  e_tiff = 3,
  e_hdphoto = 4,
  e_gif = 6,
  e_bmp = 7,
  e_cal = 9,  // a detection result only: CALS files are read as TIFF
  e_unknown_img = 10,
};

// Colour kinds of the decoded samples.
enum ColorKind : UInt32 {
  e_kind_gray = 0,
  e_kind_rgb = 1,
  e_kind_cmyk = 2,
  e_kind_palette = 3,
  e_kind_named = 4,  // channels named by GetChannelName
  e_kind_icc = 5,    // the profile comes from GetICCProfile
  e_kind_none = 6,
};

// What the import hands to the readers: the TIFF page to read (-1 none).
struct ImportOptions {
  UInt32 m_xps_spec = 0;
  Int32 m_page_number = -1;
};

// The format of a file from its first bytes (at most nine are looked at;
// a shorter input matches only what its bytes allow). JPEG 2000 is known by
// its signature box or, for a bare code stream, by FF 4F FF 51.
ImageType DetectImageFormat(const Byte* data, UInt64 size);

class Image {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The reader for the file behind `source` (taken over, positioned at the
  // file's start), or null for a format that is not recognised. `second`
  // is an optional colour profile, only read by the HD Photo reader.
  // Throws the format's "Failed to embed" message for an unreadable file,
  // or the reader's own error.
  static std::unique_ptr<Image> Create(Filters::Filter::Ptr source, Filters::Filter::Ptr second,
                                       const ImportOptions* options);

  // A new filter over the file's bytes as they are (JPEG, JPEG 2000).
  virtual Filters::Filter::Ptr GetEncodedData() = 0;
  // A new filter over the decoded samples.
  virtual Filters::Filter::Ptr GetDecodedData() = 0;
  // A new filter over the embedded ICC profile; throws for images without.
  virtual Filters::Filter::Ptr GetICCProfile();
  virtual ImageType GetType() const = 0;
  bool IsValid() const noexcept { return m_width != 0; }
  // The name of a channel: Red/Green/Blue for three components,
  // Cyan/Magenta/Yellow/Black for four, "Alpha" after them with alpha.
  virtual std::string_view GetChannelName(UInt32 index) const;
  // The Lab colour (L, a, b) of a named channel, or null.
  virtual const double* GetChannelColorant(UInt32 index) const;
  // The JPEG colour transform to record for the decoder (-1 none).
  virtual Int32 GetColorTransform() const { return -1; }

  bool HasAlpha() const noexcept { return m_has_alpha != 0; }
  double GetXRes() const noexcept { return m_x_res; }
  double GetYRes() const noexcept { return m_y_res; }
  UInt32 GetWidth() const noexcept { return m_width; }
  UInt32 GetHeight() const noexcept { return m_height; }
  UInt16 GetBitsPerComponent() const noexcept { return m_bits_per_component; }
  UInt16 GetNumComps() const noexcept { return m_num_comps; }
  UInt16 GetOrientation() const noexcept { return m_orientation; }
  UInt32 GetColorKind() const noexcept { return m_color_kind; }
  const std::vector<Byte>& GetPalette() const noexcept { return m_palette; }
  const std::vector<UInt16>& GetColorKey() const noexcept { return m_color_key; }

 protected:
  Image() = default;

  Byte m_has_alpha = 0;
  double m_x_res = 0;
  double m_y_res = 0;
  UInt32 m_width = 0;
  UInt32 m_height = 0;
  UInt16 m_bits_per_component = 0;
  UInt16 m_num_comps = 0;
  UInt16 m_orientation = 1;
  UInt32 m_color_kind = e_kind_none;
  std::vector<Byte> m_palette;      // 3 bytes per entry, 4 with alpha
  std::vector<UInt16> m_color_key;  // one value per component
};

}  // namespace Img
}  // namespace zel
