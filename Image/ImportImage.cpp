/*
 * Recognises an image file by its leading bytes and builds the matching reader. Create passes the
 * source to that reader's constructor, which parses the file, and then checks the result through
 * IsValid. CALS files take a detour: they are converted to TIFF in memory and read by the TIFF
 * reader. The base class supplies fallbacks for readers without an ICC profile or channel names of
 * their own.
 */
#include "Image/ImportImage.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Image/BMPImage.h"
#include "Image/CALSToTIFF.h"
#include "Image/GIFImage.h"
#include "Image/HDPhotoImage.h"
#include "Image/JPEG2000Image.h"
#include "Image/JPEGImage.h"
#include "Image/PNGImage.h"
#include "Image/SampleUtils.h"
#include "Image/TIFFImage.h"

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/ImportImage";

// The size test comes first, so memcmp never reads past the input. The length is explicit because
// some signatures contain zero bytes.
bool StartsWith(const Byte* data, UInt64 size, UInt64 at, const char* bytes, UInt64 n) {
  return size >= at + n && std::memcmp(data + at, bytes, n) == 0;
}

// Chosen by the detected type, so a CALS file gets its own message although a TIFF reader handles
// it.
const char* FailureMessage(ImageType type) {
  switch (type) {
    case e_jpeg: return "Failed to embed JPEG image\n";
    case e_jpeg2000: return "Failed to embed JP2 image\n";
    case e_png: return "Failed to embed PNG image";
    case e_tiff: return "Failed to embed TIFF image\n";
    case e_hdphoto: return "Failed to embed HDPhoto image\n";
    case e_gif: return "Failed to embed GIF image\n";
    case e_bmp: return "Failed to embed BMP image\n";
    case e_cal: return "Failed to embed cal image\n";
    default: return "Failed to embed image\n";
  }
}
}  // namespace

ImageType DetectImageFormat(const Byte* data, UInt64 size) {
  if (!data) return e_unknown_img;
  if (StartsWith(data, size, 0, "\xFF\xD8", 2)) return e_jpeg;
  if (StartsWith(data, size, 4, "jP  ", 4)) return e_jpeg2000;
  // A bare code stream: start of code stream followed by the size segment.
  if (StartsWith(data, size, 0, "\xFF\x4F\xFF\x51", 4)) return e_jpeg2000;
  if (StartsWith(data, size, 0, "\x89PNG\r\n\x1A\n", 8)) return e_png;
  if (StartsWith(data, size, 0, "GIF", 3)) return e_gif;
  // HD Photo and little-endian TIFF both begin with "II"; the third byte tells them apart.
  if (StartsWith(data, size, 0, "II\xBC", 3)) return e_hdphoto;
  if (StartsWith(data, size, 0, "MM\x00*", 4) || StartsWith(data, size, 0, "II*\x00", 4)) return e_tiff;
  if (StartsWith(data, size, 0, "srcdocid:", 9)) return e_cal;
  if (StartsWith(data, size, 0, "BM", 2)) return e_bmp;
  return e_unknown_img;
}

Image::~Image() = default;

Filters::Filter::Ptr Image::GetICCProfile() {
  throw Common::Exception("false", __LINE__, kSource, "GetICCProfile",
                          "GetICCProfile() cannot be called on this image.");
}

std::string_view Image::GetChannelName(UInt32 index) const {
  static const char* const kRGB[] = {"Red", "Green", "Blue"};
  static const char* const kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
  // With three components, indices 0 to 2 give the colours and index 3 gives "Alpha" if the image
  // has it. Other component counts or indices give an empty view. The views point at literals, so
  // they stay valid after the image is gone.
  if (m_num_comps == 3 || m_num_comps == 4) {
    if (index < m_num_comps) return m_num_comps == 3 ? kRGB[index] : kCMYK[index];
    if (index == m_num_comps && m_has_alpha) return "Alpha";
  }
  return {};
}

const double* Image::GetChannelColorant(UInt32) const { return nullptr; }

std::unique_ptr<Image> Image::Create(Filters::Filter::Ptr source, Filters::Filter::Ptr second,
                                     const ImportOptions* options) {
  ZEL_VERIFY_AT(source != nullptr, __LINE__, kSource, "Create", "No image data");
  // Stands in for missing options, so the TIFF reader always gets a valid pointer.
  const ImportOptions none;
  if (!options) options = &none;
  const ImageType type = DetectImageFormat(source->Begin(), source->Size());
  std::unique_ptr<Image> result;
  switch (type) {
    case e_jpeg: result = std::make_unique<JPEGImage>(std::move(source)); break;
    case e_jpeg2000: result = std::make_unique<JPEG2000Image>(std::move(source)); break;
    case e_png: result = std::make_unique<PNGImage>(std::move(source)); break;
    case e_gif: result = std::make_unique<GIFImage>(std::move(source)); break;
    case e_bmp: result = std::make_unique<BMPImage>(std::move(source)); break;
    case e_tiff: result = std::make_unique<TIFFImage>(std::move(source), options, 0); break;
    case e_hdphoto: result = std::make_unique<HDPhotoImage>(std::move(source), std::move(second)); break;
    case e_cal: {
      // The inner scope frees the CALS bytes once they are converted, and the TIFF buffer is freed
      // after being copied into the filter, which keeps fewer copies of the file in memory.
      ByteBuffer tiff;
      {
        ByteBuffer file;
        Filters::FilterReader reader(*source);
        ReadAllBytes(reader, file, 2048);
        source.reset();
        tiff = ConvertCALSToTIFF(file.Data(), file.Size());
      }
      Filters::Filter::Ptr mem = CopyToMemoryFilter(tiff.Data(), tiff.Size());
      tiff.Free();
      result = std::make_unique<TIFFImage>(std::move(mem), options, 0);
      break;
    }
    default: return nullptr;
  }
  // Readers may signal failure by leaving their width at 0 instead of throwing; this turns that
  // into the format's message.
  ZEL_VERIFY_AT(result->IsValid(), __LINE__, kSource, "Create", "%s", FailureMessage(type));
  return result;
}

}  // namespace Img
}  // namespace zel
