// The import reader of HD Photo (JPEG XR) files: decodes each frame with
// jxrlib in its own pixel format (the last frame is kept) and turns the
// pixels into samples of 1, 8 or 16 bits, RGB order, unassociated alpha,
// at most four colours plus alpha. Fixed-point, half, float, packed and
// RGBE pixels become 8-bit. A colour profile (embedded, or given beside
// the file) is kept for RGB, grey and CMYK data; n-channel data is
// converted to sRGB through it with Little CMS.
#pragma once

#include <vector>

#include "Image/ImportImage.h"

namespace zel {
namespace Img {

class HDPhotoImage : public Image {
 public:
  HDPhotoImage(Filters::Filter::Ptr source, Filters::Filter::Ptr profile);
  ~HDPhotoImage() override;

  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  Filters::Filter::Ptr GetICCProfile() override;
  ImageType GetType() const override { return e_hdphoto; }

 private:
  // Turns a decoded frame's pixels into the samples (the profile stream,
  // when given, replaces the embedded profile).
  void DecodeOneImage(void* frame, Filters::Filter* profile);

  std::vector<Byte> m_file_buf;
  std::vector<Byte> m_decode_buf;  // the file with its directory rewritten
  std::vector<Byte> m_sample_buf;
  std::vector<Byte> m_icc_buf;
};

// A copy of the HD Photo file's last image (frame) in a container written
// anew from the entries the decoder needs (pixel format, size, resolution,
// image and alpha data, colour profile), each checked against the file;
// false when the file's directory does not give them.
bool RebuildHDPhotoContainer(const std::vector<Byte>& file, std::vector<Byte>& out);

// 16-bit RGB555 / RGB565 and 32-bit RGB101010 pixels (most significant byte
// first) to three bytes each. `format`: 555, 565 or 101010.
void PackedRGBToBytes(std::vector<Byte>& out, const Byte* data, UInt64 length, UInt32 format);

// n-channel samples (8 or 16 bits) to 8-bit sRGB (RGBA with alpha) through
// the profile. Throws "Import HDPhoto: Cannot open input color profile",
// "... output color profile" or "... create transformation".
void ConvByProf(std::vector<Byte>& samples, const Byte* profile, UInt64 profile_size, UInt32 height, UInt32 width,
                UInt32 channels, UInt32 bits, bool alpha);

}  // namespace Img
}  // namespace zel
