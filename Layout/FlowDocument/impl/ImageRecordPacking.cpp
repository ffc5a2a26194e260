/*
 * Packs an image record into 64-bit words, reads it back, and writes one to a tree serializer. A
 * packed record is a head of four words and then optional groups, told by flags, in a fixed order
 * from the crop to the embedded rotation. No group carries a tag, so PackImageRecord and
 * UnpackImageRecord must walk them in the same order and PackedImageWords must count the same
 * ones. A caller sizes the words with PackedImageWords, passing the same data_inside as for
 * packing. The image data either lies in the record or is referred to by its address.
 */
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"

#include <algorithm>
#include <cstdint>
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
    // Checked before the copy, so an overrun throws with nothing written past the words.
    if (m_at + n > m_size)
      throw LayoutAssertException("(m_at + n <= m_size)", __LINE__, kImageSource, "PackImageRecord",
                                  "packed image record overruns its words");
    if (n > 0) std::memcpy(m_bytes + m_at, p, n);
    m_at += n;
  }
  // Skips the padding without writing it, so those bytes keep what the caller's words held. The
  // size is a multiple of 8, so rounding up cannot pass the end.
  void PadTo8() { m_at = (m_at + 7) / 8 * 8; }

 private:
  Byte* m_bytes;
  UInt64 m_size;
  UInt64 m_at = 0;
};

// Reads groups one after another from the bytes of a record; a group that
// would pass the end is not read and marks the record damaged.
class Reader {
 public:
  Reader(const UInt64* words, UInt32 count) : m_bytes(reinterpret_cast<const Byte*>(words)), m_size(UInt64{count} * 8) {}
  template <class T>
  void Get(T& value) {
    // A failed read moves nothing and leaves the value alone, so the field keeps the default it
    // was given.
    if (!Fits(sizeof(T))) return;
    std::memcpy(&value, m_bytes + m_at, sizeof(T));
    m_at += sizeof(T);
  }
  // Not a plain question: a group that does not fit also marks the record damaged for Whole().
  bool Fits(UInt64 n) {
    if (m_at + n <= m_size) return true;
    m_whole = false;
    return false;
  }
  // Up to n bytes from here (fewer when the record ends first), then on to
  // the next word.
  const Byte* Take(UInt64 n, UInt32& kept) {
    // The position never passes the size, so this difference cannot wrap.
    const UInt64 room = m_size - m_at;
    if (n > room) m_whole = false;
    kept = static_cast<UInt32>(std::min(n, room));
    const Byte* p = m_bytes + m_at;
    // A path of 5 bytes whose length field ends at byte 36 ends at 41, and reading goes on at 48.
    // The limit to m_size keeps the position inside a record that was cut short.
    m_at = std::min(m_size, (m_at + kept + 7) / 8 * 8);
    return p;
  }
  bool Whole() const noexcept { return m_whole; }

 private:
  const Byte* m_bytes;
  UInt64 m_size;
  UInt64 m_at = 0;
  bool m_whole = true;
};

// Widened to 64 bits, so the address fills one word on platforms with shorter pointers too.
UInt64 PackageValue(const ImageRecord& image) noexcept {
  return static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(image.provider));
}

// The bytes that a record keeping its data inside holds: none without a
// buffer.
UInt32 InsideSize(const ImageRecord& image) noexcept { return image.buffer != nullptr ? image.buffer_size : 0; }
}  // namespace

UInt32 PackedImageWords(const ImageRecord& image, bool data_inside) noexcept {
  using namespace ImageFlags;
  const UInt32 f = image.content_flags;
  // The head: code, length, data size, flags, width and height at 4 bytes each and the data
  // address at 8 make 32 bytes.
  UInt64 words = 4;
  if (f & kCrop) words += 2;
  if (f & kRotation) words += 1;
  if (f & kRotationAngles) words += 3;
  if (f & kOpacity) words += 1;
  if (f & kPackage) words += 1;
  // A 4-byte length and the text, rounded up to whole words: 4 characters give 15 / 8 = 1 word, 5
  // characters give 16 / 8 = 2.
  if (f & kPath) words += (UInt64{image.path.size()} + 11) / 8;
  if (data_inside) words += (UInt64{InsideSize(image)} + 7) / 8;
  if (f & kTiles) words += 1;
  if (f & kEmbeddedRotation) words += 1;
  // Summed in 64 bits and capped, so an oversized record cannot wrap round to a small count.
  return words > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(words);
}

void PackImageRecord(const ImageRecord& image, UInt64* words, UInt32 count, bool data_inside) {
  using namespace ImageFlags;
  const UInt32 f = image.content_flags;
  Writer w(words, count);
  w.Put(kImageRecordCode);
  w.Put(PackedImageWords(image, data_inside));
  const UInt64 pointer = data_inside ? 0 : static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(image.buffer));
  w.Put(pointer);
  // Inside a record a missing buffer counts as size 0, whatever buffer_size says, so the size
  // written matches the bytes that follow.
  w.Put(data_inside ? InsideSize(image) : image.buffer_size);
  // The argument decides this flag, not the image's own flags: the reader uses it to tell bytes in
  // the record from an address.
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
  if (f & kPackage) w.Put(PackageValue(image));
  if (f & kPath) {
    w.Put(static_cast<UInt32>(image.path.size()));
    w.Bytes(image.path.data(), image.path.size());
    w.PadTo8();
  }
  if (data_inside) {
    w.Bytes(image.buffer, InsideSize(image));
    w.PadTo8();
  }
  if (f & kTiles) {
    w.Put(image.tiles_x);
    w.Put(image.tiles_y);
  }
  if (f & kEmbeddedRotation) w.Put(image.embedded_rotation);
}

bool UnpackImageRecord(const UInt64* words, UInt32 available, ImageRecord& image) {
  using namespace ImageFlags;
  image = ImageRecord{};
  if (available < 4) return false;
  UInt32 code = 0, length = 0;
  std::memcpy(&code, words, 4);
  std::memcpy(&length, reinterpret_cast<const Byte*>(words) + 4, 4);
  if (length < 4) return false;
  bool whole = length <= available;
  // A record that claims more words than are available is read as far as they go: with length 10
  // and 6 available, the reader sees 48 bytes. The fields found are kept, but the answer is false.
  Reader r(words, std::min(length, available));
  UInt64 pointer = 0;
  UInt32 size = 0, f = 0;
  r.Get(code);
  r.Get(length);
  r.Get(pointer);
  r.Get(size);
  r.Get(f);
  r.Get(image.width);
  r.Get(image.height);
  // How the data was stored matters only to the packed form, so the flag is dropped and packing
  // sets it anew.
  image.content_flags = f & ~kDataInside;
  // Asked for the group as a whole, so a cut record yields all four crops or none.
  if ((f & kCrop) && r.Fits(16)) {
    r.Get(image.left_crop);
    r.Get(image.top_crop);
    r.Get(image.right_crop);
    r.Get(image.bottom_crop);
  }
  if (f & kRotation) r.Get(image.rotation);
  if ((f & kRotationAngles) && r.Fits(24)) {
    r.Get(image.rotation_lat);
    r.Get(image.rotation_lon);
    r.Get(image.rotation_rev);
  }
  if (f & kOpacity) r.Get(image.opacity);
  if (f & kPackage) {
    UInt64 package = 0;
    r.Get(package);
    // Only an address was stored: it is valid in the process that packed the record, and while the
    // provider lives.
    image.provider = reinterpret_cast<Filters::iDataProvider*>(static_cast<std::uintptr_t>(package));
  }
  if ((f & kPath) && r.Fits(4)) {
    UInt32 n = 0;
    r.Get(n);
    UInt32 kept = 0;
    const Byte* text = r.Take(n, kept);
    image.path.assign(reinterpret_cast<const char*>(text), kept);
  }
  if (f & kDataInside) {
    UInt32 kept = 0;
    const Byte* data = r.Take(size, kept);
    // Points into the words rather than to a copy, so they must outlive the use of image.buffer.
    image.buffer = kept != 0 ? data : nullptr;
    image.buffer_size = kept;
  } else {
    image.buffer = reinterpret_cast<const Byte*>(static_cast<std::uintptr_t>(pointer));
    image.buffer_size = size;
  }
  if ((f & kTiles) && r.Fits(8)) {
    r.Get(image.tiles_x);
    r.Get(image.tiles_y);
  }
  if (f & kEmbeddedRotation) r.Get(image.embedded_rotation);
  return whole && r.Whole();
}

// Unlike the packed form, this writes the optional fields whether or not their content flag is
// set.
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
  // The package is the provider object of this run: its address means
  // nothing once written, so a stored record carries 0, as a record
  // without a package does.
  s.PutUInt64("Package", 0);
  s.PutText("Path", StringRef(image.path.data(), static_cast<UInt32>(image.path.size())));
  s.PutInt32("NumTilesX", image.tiles_x);
  s.PutInt32("NumTilesY", image.tiles_y);
}

}  // namespace Layout
}  // namespace zel
