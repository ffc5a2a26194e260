// Gives the alpha of each pixel of an image, in row order, from its stencil
// or soft mask. A mask of another size is scaled to the image by picking the
// nearest mask sample; pixels past the end of the mask data are opaque.
#pragma once

#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/Image2Mask.h"

namespace zel {
namespace PDF {

class Image2AlphaReader {
 public:
  // mask must be a mask image; width and height are the image's. Throws
  // for bad mask dimensions or bit depths.
  Image2AlphaReader(Image2Mask mask, UInt32 width, UInt32 height);

  // The alpha of the next pixel: 0 transparent .. 255 opaque.
  Byte Next();
  // The alphas of the next n pixels, as n calls of Next give them.
  void NextRun(Byte* out, UInt64 n);

 private:
  void LoadRow();

  Filters::Filter::Ptr m_source;
  Filters::FilterReader m_reader;
  std::vector<Byte> m_table;  // mask sample value -> alpha
  std::vector<Byte> m_row;    // alpha of the loaded mask row
  UInt32 m_mask_width;
  UInt32 m_mask_height;
  UInt32 m_width;
  UInt32 m_height;
  UInt32 m_x = 0;
  UInt32 m_y = 0;
  UInt32 m_rows_loaded = 0;
  bool m_ended = false;
};

}  // namespace PDF
}  // namespace zel
