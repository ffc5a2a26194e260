#include "Layout/FlowDocument/impl/ImageRecordPacking.h"

#include <charconv>
#include <cstring>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

namespace {
constexpr const char* kImageSource = "Layout/FlowDocument/impl/ImageRecord";

// Writes bytes one group after another into a byte view of the words.
class Writer {
 public:
  Writer(UInt64* words, UInt32 count) : m_bytes(reinterpret_cast<Byte*>(words)), m_size(UInt64{count} * 8) {}
  template <class T>
  void Put(const T& value) {
    Bytes(&value, sizeof(T));
  }
  void Bytes(const void* p, size_t n) {
    if (m_at + n > m_size)
      throw LayoutAssertException("(m_at + n <= m_size)", __LINE__, kImageSource, "PackImageRecord",
                                  "packed image record overruns its words");
    if (n > 0) std::memcpy(m_bytes + m_at, p, n);
    m_at += n;
  }
  void PadTo8() { m_at = (m_at + 7) / 8 * 8; }

 private:
  Byte* m_bytes;
  UInt64 m_size;
  UInt64 m_at = 0;
};
}  // namespace

UInt64 ImagePackageValue(const ImageRecord& image) noexcept {
  UInt64 v = 0;
  const char* b = image.package.data();
  const auto r = std::from_chars(b, b + image.package.size(), v);
  return r.ec == std::errc() ? v : 0;
}

UInt32 PackedImageWords(const ImageRecord& image, bool data_inside) noexcept {
  using namespace ImageFlags;
  const UInt32 f = image.content_flags;
  UInt64 words = 4;
  if (f & kCrop) words += 2;
  if (f & kRotation) words += 1;
  if (f & kRotationAngles) words += 3;
  if (f & kOpacity) words += 1;
  if (f & kPackage) words += 1;
  if (f & kPath) words += (image.path.size() + 11) / 8;
  if (data_inside) words += (UInt64{image.buffer_size} + 7) / 8;
  if (f & kTiles) words += 1;
  if (f & kEmbeddedRotation) words += 1;
  return words > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(words);
}

void PackImageRecord(const ImageRecord& image, UInt64* words, UInt32 count, bool data_inside) {
  using namespace ImageFlags;
  const UInt32 f = image.content_flags;
  Writer w(words, count);
  w.Put(kImageRecordCode);
  w.Put(PackedImageWords(image, data_inside));
  const UInt64 pointer = data_inside ? 0 : reinterpret_cast<UInt64>(image.buffer);
  w.Put(pointer);
  w.Put(image.buffer_size);
  w.Put(data_inside ? (f | kDataInside) : (f & ~kDataInside));
  w.Put(image.width);
  w.Put(image.height);
  if (f & kCrop) {
    w.Put(image.left_crop);
    w.Put(image.top_crop);
    w.Put(image.right_crop);
    w.Put(image.bottom_crop);
  }
  if (f & kRotation) w.Put(image.rotation);
  if (f & kRotationAngles) {
    w.Put(image.rotation_lat);
    w.Put(image.rotation_lon);
    w.Put(image.rotation_rev);
  }
  if (f & kOpacity) w.Put(image.opacity);
  if (f & kPackage) w.Put(ImagePackageValue(image));
  if (f & kPath) {
    w.Put(static_cast<UInt32>(image.path.size()));
    w.Bytes(image.path.data(), image.path.size());
    w.PadTo8();
  }
  if (data_inside) {
    w.Bytes(image.buffer, image.buffer_size);
    w.PadTo8();
  }
  if (f & kTiles) {
    w.Put(image.tiles_x);
    w.Put(image.tiles_y);
  }
  if (f & kEmbeddedRotation) w.Put(image.embedded_rotation);
}

void SerializeImageRecord(const ImageRecord& image, iTreeSerializer& s) {
  s.PutBytes("Buffer", image.buffer, image.buffer_size);
  s.PutUInt32("ContentFlags", image.content_flags);
  s.PutInt32("Width", image.width);
  s.PutInt32("Height", image.height);
  s.PutDouble("LeftCrop", image.left_crop);
  s.PutDouble("TopCrop", image.top_crop);
  s.PutDouble("RightCrop", image.right_crop);
  s.PutDouble("BottomCrop", image.bottom_crop);
  s.PutDouble("Opacity", image.opacity);
  s.PutDouble("Rotation", image.rotation);
  s.PutDouble("RotationLat", image.rotation_lat);
  s.PutDouble("RotationLon", image.rotation_lon);
  s.PutDouble("RotationRev", image.rotation_rev);
  s.PutDouble("EmbeddedRotation", image.embedded_rotation);
  s.PutUInt64("Package", ImagePackageValue(image));
  s.PutText("Path", StringRef(image.path.data(), static_cast<UInt32>(image.path.size())));
  s.PutInt32("NumTilesX", image.tiles_x);
  s.PutInt32("NumTilesY", image.tiles_y);
}

void ImageRecordSink::AddImage(const ImageRecord& image, std::shared_ptr<const std::vector<Byte>> data) {
  ZEL_LAYOUT_CHECK(!data || (data->data() == image.buffer && data->size() == image.buffer_size), kImageSource,
                   "AddImage");
  const UInt32 words = PackedImageWords(image, false);
  const size_t at = m_words.size();
  m_words.resize(at + words, 0);
  PackImageRecord(image, m_words.data() + at, words, false);
  if (data) m_data.push_back(std::move(data));
}

}  // namespace Layout
}  // namespace zel
