#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

template <class T>
T At(const std::vector<UInt64>& words, size_t byte) {
  T v;
  std::memcpy(&v, reinterpret_cast<const Byte*>(words.data()) + byte, sizeof(T));
  return v;
}

std::vector<UInt64> Pack(const ImageRecord& image, bool inside) {
  std::vector<UInt64> words(PackedImageWords(image, inside), 0);
  PackImageRecord(image, words.data(), static_cast<UInt32>(words.size()), inside);
  return words;
}

TEST(ImageRecordPackingTest, OptionalGroupsTakeTheirWords) {
  struct Case {
    UInt32 flags;
    const char* path;
    UInt32 words;
  } cases[] = {
      {0, "", 4},
      {ImageFlags::kCrop | ImageFlags::kRotation, "", 7},
      {ImageFlags::kPath, "abcde", 6},
      {ImageFlags::kPath, "abcd", 5},
      {ImageFlags::kRotationAngles, "", 7},
      {ImageFlags::kOpacity | ImageFlags::kPackage, "", 6},
      {ImageFlags::kTiles | ImageFlags::kEmbeddedRotation, "", 6},
      {0x7FF & ~ImageFlags::kDataInside, "xy", 4 + 2 + 1 + 3 + 1 + 1 + 1 + 1 + 1},
  };
  for (const Case& c : cases) {
    ImageRecord image;
    image.content_flags = c.flags;
    image.path = c.path;
    EXPECT_EQ(PackedImageWords(image, false), c.words) << c.flags;
    EXPECT_EQ(At<UInt32>(Pack(image, false), 4), c.words);
  }
}

TEST(ImageRecordPackingTest, FieldsSitWhereTheReaderLooks) {
  static const Byte data[3] = {7, 8, 9};
  ImageRecord image;
  image.buffer = data;
  image.buffer_size = 3;
  image.width = 200;
  image.height = 100;
  image.content_flags = ImageFlags::kCrop | ImageFlags::kRotation;
  image.left_crop = 0.25f;
  image.bottom_crop = 0.5f;
  image.rotation = 90;
  auto words = Pack(image, false);
  EXPECT_EQ(At<UInt32>(words, 0), kImageRecordCode);
  EXPECT_EQ(At<UInt64>(words, 8), reinterpret_cast<UInt64>(data));
  EXPECT_EQ(At<UInt32>(words, 16), 3u);
  EXPECT_EQ(At<UInt32>(words, 20), image.content_flags);
  EXPECT_EQ(At<Int32>(words, 24), 200);
  EXPECT_EQ(At<Int32>(words, 28), 100);
  EXPECT_EQ(At<float>(words, 32), 0.25f);
  EXPECT_EQ(At<float>(words, 44), 0.5f);
  EXPECT_EQ(At<double>(words, 48), 90.0);

  // Data inside: no pointer, flag 0x80, the bytes behind the path, then the
  // tiles and the embedded rotation.
  image.content_flags = ImageFlags::kPath | ImageFlags::kTiles | ImageFlags::kEmbeddedRotation;
  image.path = "p";
  image.tiles_x = -2;
  image.tiles_y = 3;
  image.embedded_rotation = 45;
  words = Pack(image, true);
  ASSERT_EQ(words.size(), 4u + 1 + 1 + 1 + 1);
  EXPECT_EQ(At<UInt64>(words, 8), 0u);
  EXPECT_EQ(At<UInt32>(words, 20), image.content_flags | ImageFlags::kDataInside);
  EXPECT_EQ(At<UInt32>(words, 32), 1u);
  EXPECT_EQ(At<char>(words, 36), 'p');
  EXPECT_EQ(At<Byte>(words, 40), 7);
  EXPECT_EQ(At<Byte>(words, 42), 9);
  EXPECT_EQ(At<Byte>(words, 43), 0);
  EXPECT_EQ(At<Int32>(words, 48), -2);
  EXPECT_EQ(At<Int32>(words, 52), 3);
  EXPECT_EQ(At<double>(words, 56), 45.0);
}

TEST(ImageRecordPackingTest, KeyedFormWritesEveryField) {
  ImageRecord image;
  image.package = "77";
  test::RecordingTreeSerializer s;
  SerializeImageRecord(image, s);
  const std::string text = s.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
  EXPECT_NE(s.Text().find("Package=77"), std::string::npos) << s.Text();
  EXPECT_NE(s.Text().find("NumTilesY=1"), std::string::npos);
}

TEST(ImageRecordPackingTest, TheSinkKeepsThePictureDataAlive) {
  auto data = std::make_shared<const std::vector<Byte>>(std::vector<Byte>{1, 2, 3, 4});
  ImageRecord image;
  image.buffer = data->data();
  image.buffer_size = 4;
  ImageRecordSink sink;
  sink.AddImage(image, data);
  const Byte* kept = data->data();
  data.reset();
  const auto* pointer = reinterpret_cast<const Byte*>(At<UInt64>(sink.Words(), 8));
  EXPECT_EQ(pointer, kept);
  EXPECT_EQ(pointer[3], 4);  // still readable: the sink holds the bytes
  ImageRecord other;
  other.buffer = image.buffer;
  other.buffer_size = 2;
  EXPECT_THROW(sink.AddImage(other, std::make_shared<const std::vector<Byte>>(2)), LayoutAssertException);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
