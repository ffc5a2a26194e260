// The packed and keyed forms of an image record: the content record (code
// 24) that content buffers keep for the PDF writer, and the key-by-key form
// a tree serializer writes. A buffer that keeps records holds a shared
// reference to each picture's data, so replaying a record later never
// reads freed bytes.
#pragma once

#include <memory>
#include <vector>

#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

class iTreeSerializer;

namespace ImageFlags {
inline constexpr UInt32 kCrop = 0x1;
inline constexpr UInt32 kRotation = 0x2;
inline constexpr UInt32 kOpacity = 0x10;
inline constexpr UInt32 kPackage = 0x20;
inline constexpr UInt32 kPath = 0x40;
inline constexpr UInt32 kDataInside = 0x80;
inline constexpr UInt32 kRotationAngles = 0x100;
inline constexpr UInt32 kTiles = 0x200;
inline constexpr UInt32 kEmbeddedRotation = 0x400;
}  // namespace ImageFlags

inline constexpr UInt32 kImageRecordCode = 24;

// The words the packed record takes (header included).
UInt32 PackedImageWords(const ImageRecord& image, bool data_inside) noexcept;
// Writes the packed record into `words` (`count` of them, zeroed before).
void PackImageRecord(const ImageRecord& image, UInt64* words, UInt32 count, bool data_inside);
// Every field, whatever the flags say, in the record's order.
void SerializeImageRecord(const ImageRecord& image, iTreeSerializer& serializer);
// The package value as the packed record carries it: its decimal text read
// as an unsigned 64-bit number, 0 when it is not one.
UInt64 ImagePackageValue(const ImageRecord& image) noexcept;

// A word buffer of packed image records that keeps their data alive.
class ImageRecordSink {
 public:
  // Packs the record (with its data pointer) and holds `data` for as long
  // as the buffer lives; `data` must hold the record's bytes.
  void AddImage(const ImageRecord& image, std::shared_ptr<const std::vector<Byte>> data);
  const std::vector<UInt64>& Words() const noexcept { return m_words; }

 private:
  std::vector<UInt64> m_words;
  std::vector<std::shared_ptr<const std::vector<Byte>>> m_data;
};

}  // namespace Layout
}  // namespace zel
