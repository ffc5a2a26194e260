// The import reader of TIFF files: reads the whole file, opens it with
// libtiff from memory, selects one page and decodes it into interleaved
// samples of 1, 2, 4, 8 or 16 bits (16-bit most significant byte first),
// RGB in place of YCbCr, min-is-black grey, unassociated alpha last. Ink
// pages name their channels and may carry Lab alternates for spot inks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Image/ImportImage.h"
#include "Image/SampleUtils.h"
#include "Image/TIFFSeparated.h"

namespace zel {
namespace Img {

class TIFFImage : public Image {
 public:
  // Reads page options->m_page_number (the first page for -1 and other
  // negative numbers). Throws the reader's errors ("Corrupt TIFF image",
  // "Failed to open a page", ...).
  TIFFImage(Filters::Filter::Ptr source, const ImportOptions* options, Int32 first_page);
  ~TIFFImage() override;

  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  ImageType GetType() const override { return e_tiff; }
  std::string_view GetChannelName(UInt32 index) const override;
  const double* GetChannelColorant(UInt32 index) const override;

  // The name libtiff gives the page's compression ("CCITT Group 4", "LZW"...).
  std::string_view GetCompressionName() const noexcept { return m_compression_name; }

  // Sizes of the last page read (for tests of the strip and tile readers).
  const std::vector<Byte>& Samples() const noexcept { return *m_sample_buf; }

 private:
  void Decode(void* tif);

  std::vector<std::string> m_ink_names;
  std::string m_compression_name;
  ByteBuffer m_file_buf;
  SharedBytes m_sample_buf = std::make_shared<const std::vector<Byte>>();
  std::vector<std::unique_ptr<LabColor>> m_spot_colors;
};

// TIFF resolution tags to pixels per inch: 96 by default, unit 3 (cm)
// times 2.54, unit 1 (none) 96, above 20000 both 96.
void TiffResolution(bool has_x, float x, bool has_y, float y, UInt32 unit, float& out_x, float& out_y);

}  // namespace Img
}  // namespace zel
