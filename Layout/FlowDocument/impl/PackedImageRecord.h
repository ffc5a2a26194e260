// The packed record of an image element in a content buffer (words of 8
// bytes), written and read back into the image description that content
// handlers receive. Optional fields follow by flag in a fixed order.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

inline constexpr UInt32 kImageElementKind = 24;

struct PackedImageDescription {
  const void* data = nullptr;
  UInt32 data_length = 0;
  UInt32 flags = 0;
  Int32 values[2] = {0, 0};
  float four[4] = {0, 0, 0, 0};        // flag 0x001
  double single = 0;                   // flag 0x002
  double three[3] = {0, 0, 0};         // flag 0x100
  double scale = 1.0;                  // flag 0x010
  UInt64 extra = 0;                    // flag 0x020
  std::string text;                    // flag 0x040
  Int32 pair[2] = {1, 1};              // flag 0x200
  UInt64 tail = 0;                     // flag 0x400
};

// The record of a description; with flag 0x080 the data bytes are copied
// inline (and the reference word is 0).
std::vector<UInt64> EncodeImageRecord(const PackedImageDescription& image);

// Reads a record of `available` words starting at `record`. Fields that
// would pass the record's stated length (or the words available) are left
// at their defaults, and lengths are clamped to the record, so a damaged
// record never reads outside itself. Answers false for such a record.
bool DecodeImageRecord(PackedImageDescription& image, const UInt64* record, UInt32 available);

}  // namespace Layout
}  // namespace zel
