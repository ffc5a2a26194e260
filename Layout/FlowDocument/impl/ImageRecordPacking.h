// The packed and keyed forms of an image record: the content record (code
// 24) that content buffers keep for the PDF writer, read back when they are
// replayed, and the key-by-key form a tree serializer writes. Only the
// optional groups whose flag is set are packed.
#pragma once

#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

class iTreeSerializer;

namespace ImageFlags {
inline constexpr UInt32 kCrop = 0x1;
inline constexpr UInt32 kRotation = 0x2;
inline constexpr UInt32 kFlipVertical = 0x4;
inline constexpr UInt32 kFlipHorizontal = 0x8;
inline constexpr UInt32 kOpacity = 0x10;
inline constexpr UInt32 kPackage = 0x20;
inline constexpr UInt32 kPath = 0x40;
inline constexpr UInt32 kDataInside = 0x80;
inline constexpr UInt32 kRotationAngles = 0x100;
inline constexpr UInt32 kTiles = 0x200;
inline constexpr UInt32 kEmbeddedRotation = 0x400;
}  // namespace ImageFlags

inline constexpr UInt32 kImageRecordCode = 24;

// The words the packed record takes (header included); past 32 bits it
// answers 0xFFFFFFFF.
UInt32 PackedImageWords(const ImageRecord& image, bool data_inside) noexcept;
// Writes the packed record into `words` (`count` of them, zeroed before).
// With `data_inside` the bytes follow the path and the pointer is 0.
void PackImageRecord(const ImageRecord& image, UInt64* words, UInt32 count, bool data_inside);
// Reads a packed record of `available` words back. Groups that would pass
// the record's stated length (or the words available) keep their defaults
// and lengths are cut to the record, so a damaged record never reads
// outside itself; such a record answers false. Bytes kept inside point
// into `words`.
bool UnpackImageRecord(const UInt64* words, UInt32 available, ImageRecord& image);
// Every field, whatever the flags say, in the record's order.
void SerializeImageRecord(const ImageRecord& image, iTreeSerializer& serializer);

}  // namespace Layout
}  // namespace zel
