// The flattener's raster settings: the resolution of rendered areas and the
// pixel budget of one background image slice, with the two computations
// that use them (pixel size of an area, division of an image into slices).
#pragma once

#include <array>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

struct RasterSettings {
  static constexpr UInt32 kMaxSide = 32768;
  static constexpr UInt32 kSliceOverlap = 3;

  // What the record keeps for its owner besides the two settings the
  // computations read, with their starting values.
  std::deque<std::string> owned_texts;
  std::map<std::string, std::string> first_table, second_table;
  UInt64 first_word = 0;
  std::string name;
  bool first_flag = true;
  bool second_flag = false;

  UInt32 resolution = 96;

  UInt32 first_limit = 3000;
  bool third_flag = false, fourth_flag = false, fifth_flag = false;
  Int32 second_limit = -1;
  bool sixth_flag = false, seventh_flag = false;

  UInt64 max_image_pixels = std::numeric_limits<UInt64>::max();

  Int32 counter = 0;
  Int32 mode = 2;
  UInt64 second_word = 0;
  bool eighth_flag = false, ninth_flag = false;
  std::vector<UInt64> words;
  UInt64 third_word = 0;
  std::array<std::string, 10> texts;
  bool tenth_flag = true, eleventh_flag = false, twelfth_flag = false;
  std::array<Int32, 5> counters{};

  // Pixels of an area of `width` × `height` points: ceiling at the
  // resolution, the larger side held to kMaxSide keeping the aspect, at
  // least 1 × 1. Negative, infinite or NaN sizes count as 0.
  std::pair<UInt32, UInt32> GetPixelSize(double width, double height) const;

  // Horizontal slices of an image, each at most `max_pixels` pixels, the
  // next starting three rows above the end of the previous one. Throws
  // "Error: Max Image Pixels setting is too small." when a slice would be
  // 3 rows or less, and for a width of 0.
  static std::vector<Common::Rect> GetImageSliceDimensions(UInt64 max_pixels, UInt32 width, UInt32 height);
  std::vector<Common::Rect> GetImageSliceDimensions(UInt32 width, UInt32 height) const {
    return GetImageSliceDimensions(max_image_pixels, width, height);
  }
};

}  // namespace PDF
}  // namespace zel
