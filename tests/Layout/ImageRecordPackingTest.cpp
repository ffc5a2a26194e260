#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Filters/Filter.h"
#include "Filters/iDataProvider.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/Layout/StyleRecorders.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using namespace ImageFlags;
using flow_test::FlowDoc;

// A provider that is only named by the records, never read.
struct UnreadProvider : Filters::iDataProvider {
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef) override { return nullptr; }
};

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

// Every field of two records, the data compared by its bytes.
void ExpectSameRecord(const ImageRecord& a, const ImageRecord& b) {
  EXPECT_EQ(a.content_flags, b.content_flags);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.left_crop, b.left_crop);
  EXPECT_EQ(a.top_crop, b.top_crop);
  EXPECT_EQ(a.right_crop, b.right_crop);
  EXPECT_EQ(a.bottom_crop, b.bottom_crop);
  EXPECT_EQ(a.opacity, b.opacity);
  EXPECT_EQ(a.rotation, b.rotation);
  EXPECT_EQ(a.rotation_lat, b.rotation_lat);
  EXPECT_EQ(a.rotation_lon, b.rotation_lon);
  EXPECT_EQ(a.rotation_rev, b.rotation_rev);
  EXPECT_EQ(a.embedded_rotation, b.embedded_rotation);
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.provider, b.provider);
  EXPECT_EQ(a.tiles_x, b.tiles_x);
  EXPECT_EQ(a.tiles_y, b.tiles_y);
  ASSERT_EQ(a.buffer_size, b.buffer_size);
  if (a.buffer_size != 0) {
    EXPECT_EQ(std::memcmp(a.buffer, b.buffer, a.buffer_size), 0);
  }
}

// The records a handler hears, with their bytes copied (a replayed record
// points into the buffer that holds it).
struct ImageCapture : test::DrawRecorder {
  void OnImage(const ImageRecord& r) override {
    test::DrawRecorder::OnImage(r);
    records.push_back(r);
    bytes.emplace_back(r.buffer, r.buffer + r.buffer_size);
    records.back().buffer = bytes.back().empty() ? nullptr : bytes.back().data();
  }
  std::vector<ImageRecord> records;
  std::vector<std::vector<Byte>> bytes;
};

// Stores every image a handler hears in a content buffer, as the buffers
// that keep a block's content do, and hears them again from there.
struct StoredAndDirect : ImageCapture {
  void OnImage(const ImageRecord& r) override {
    ImageCapture::OnImage(r);
    stored.OnImage(r);
  }
  std::vector<ImageRecord> Replayed() {
    ImageCapture again;
    ReplayElements(stored.View(), again);
    replayed_bytes = std::move(again.bytes);
    return std::move(again.records);
  }
  ContentBufferSink stored;
  std::vector<std::vector<Byte>> replayed_bytes;
};

TEST(ImageRecordPackingTest, OptionalGroupsTakeTheirWords) {
  struct Case {
    UInt32 flags;
    const char* path;
    UInt32 words;
  } cases[] = {
      {0, "", 4},
      {kCrop | kRotation, "", 7},
      {kPath, "abcde", 6},
      {kPath, "abcd", 5},
      {kRotationAngles, "", 7},
      {kOpacity | kPackage, "", 6},
      {kTiles | kEmbeddedRotation, "", 6},
      {kFlipVertical | kFlipHorizontal, "", 4},
      {0x7FF & ~kDataInside, "xy", 4 + 2 + 1 + 3 + 1 + 1 + 1 + 1 + 1},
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
  image.content_flags = kCrop | kRotation;
  image.left_crop = 0.25f;
  image.bottom_crop = 0.5f;
  image.rotation = 90;
  auto words = Pack(image, false);
  EXPECT_EQ(At<UInt32>(words, 0), kImageRecordCode);
  EXPECT_EQ(At<UInt64>(words, 8), static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(data)));
  EXPECT_EQ(At<UInt32>(words, 16), 3u);
  EXPECT_EQ(At<UInt32>(words, 20), image.content_flags);
  EXPECT_EQ(At<Int32>(words, 24), 200);
  EXPECT_EQ(At<Int32>(words, 28), 100);
  EXPECT_EQ(At<float>(words, 32), 0.25f);
  EXPECT_EQ(At<float>(words, 44), 0.5f);
  EXPECT_EQ(At<double>(words, 48), 90.0);

  // Data inside: no pointer, flag 0x80, the bytes behind the path, then the
  // tiles and the embedded rotation.
  image.content_flags = kPath | kTiles | kEmbeddedRotation;
  image.path = "p";
  image.tiles_x = -2;
  image.tiles_y = 3;
  image.embedded_rotation = 45;
  words = Pack(image, true);
  ASSERT_EQ(words.size(), 4u + 1 + 1 + 1 + 1);
  EXPECT_EQ(At<UInt64>(words, 8), 0u);
  EXPECT_EQ(At<UInt32>(words, 20), image.content_flags | kDataInside);
  EXPECT_EQ(At<UInt32>(words, 32), 1u);
  EXPECT_EQ(At<char>(words, 36), 'p');
  EXPECT_EQ(At<Byte>(words, 40), 7);
  EXPECT_EQ(At<Byte>(words, 42), 9);
  EXPECT_EQ(At<Byte>(words, 43), 0);
  EXPECT_EQ(At<Int32>(words, 48), -2);
  EXPECT_EQ(At<Int32>(words, 52), 3);
  EXPECT_EQ(At<double>(words, 56), 45.0);

  // Without a path the bytes follow the package.
  image.content_flags = kPackage;
  words = Pack(image, true);
  ASSERT_EQ(words.size(), 4u + 1 + 1);
  EXPECT_EQ(At<Byte>(words, 40), 7);
}

TEST(ImageRecordPackingTest, KeyedFormWritesEveryFieldWhateverTheFlags) {
  UnreadProvider provider;
  ImageRecord image;
  image.provider = &provider;
  image.rotation = 30;  // no flag: written all the same
  zel::test::RecordingTreeSerializer s;
  SerializeImageRecord(image, s);
  const std::string text = s.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
  // A provider's address is never written.
  EXPECT_NE(text.find("Package=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Rotation=30"), std::string::npos) << text;
  EXPECT_NE(text.find("NumTilesY=1"), std::string::npos) << text;
  EXPECT_LT(text.find("Buffer"), text.find("ContentFlags"));
  EXPECT_LT(text.find("Path"), text.find("NumTilesX"));
}

// What the packer writes, the reader gives back; only flagged groups
// travel, and bytes kept inside are read from the record.
TEST(ImageRecordPackingTest, RecordsComeBackFromTheirPackedForm) {
  static const Byte data[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  UnreadProvider provider;
  ImageRecord all;
  all.buffer = data;
  all.buffer_size = sizeof data;
  all.content_flags = 0x7FF & ~kDataInside;
  all.width = -7;
  all.height = 9;
  all.left_crop = 0.1f, all.top_crop = 0.2f, all.right_crop = 0.3f, all.bottom_crop = 0.4f;
  all.rotation = 3.25;
  all.rotation_lat = -1.5, all.rotation_lon = 2, all.rotation_rev = 4;
  all.opacity = 0.5;
  all.provider = &provider;
  all.path = "hello";
  all.tiles_x = 3, all.tiles_y = -4;
  all.embedded_rotation = 42;
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside);
    const std::vector<UInt64> words = Pack(all, inside);
    ImageRecord back;
    ASSERT_TRUE(UnpackImageRecord(words.data(), static_cast<UInt32>(words.size()), back));
    ExpectSameRecord(back, all);
    // Behind the header, crops, turn, three angles, opacity, package and path.
    if (inside) EXPECT_EQ(back.buffer, reinterpret_cast<const Byte*>(words.data()) + 32 + 16 + 8 + 24 + 8 + 8 + 16);
    else EXPECT_EQ(back.buffer, data);
  }
  // Values whose flag is clear are not carried.
  ImageRecord plain = all;
  plain.content_flags = 0;
  const std::vector<UInt64> words = Pack(plain, true);
  ImageRecord back;
  ASSERT_TRUE(UnpackImageRecord(words.data(), static_cast<UInt32>(words.size()), back));
  ImageRecord expected;
  expected.buffer = data;
  expected.buffer_size = sizeof data;
  expected.width = -7;
  expected.height = 9;
  ExpectSameRecord(back, expected);
}

TEST(ImageRecordPackingTest, DamagedRecordsStayInside) {
  ImageRecord image;
  image.content_flags = kPath | kTiles;
  image.path = std::string(50, 'x');
  const Byte data[40] = {};
  image.buffer = data;
  image.buffer_size = 40;
  const std::vector<UInt64> words = Pack(image, true);
  const auto put32 = [](std::vector<UInt64>& w, size_t byte, UInt32 v) {
    std::memcpy(reinterpret_cast<Byte*>(w.data()) + byte, &v, 4);
  };
  ImageRecord out;
  // A path length far past the record.
  std::vector<UInt64> text_over = words;
  put32(text_over, 32, 0xFFFFFFF0u);
  EXPECT_FALSE(UnpackImageRecord(text_over.data(), static_cast<UInt32>(text_over.size()), out));
  EXPECT_LE(out.path.size(), (text_over.size() - 4) * 8);
  EXPECT_EQ(out.buffer_size, 0u);
  // A data length past the record.
  std::vector<UInt64> data_over = words;
  put32(data_over, 16, 0x7FFFFFFFu);
  EXPECT_FALSE(UnpackImageRecord(data_over.data(), static_cast<UInt32>(data_over.size()), out));
  EXPECT_EQ(out.path, image.path);
  EXPECT_LE(out.buffer_size, 8 * data_over.size());
  EXPECT_EQ(out.tiles_x, 1);
  // A stated length past the words available, a length below the header,
  // and a record cut short.
  std::vector<UInt64> long_len = words;
  put32(long_len, 4, 1000);
  EXPECT_FALSE(UnpackImageRecord(long_len.data(), static_cast<UInt32>(long_len.size()), out));
  std::vector<UInt64> short_len = words;
  put32(short_len, 4, 2);
  EXPECT_FALSE(UnpackImageRecord(short_len.data(), static_cast<UInt32>(short_len.size()), out));
  EXPECT_FALSE(UnpackImageRecord(words.data(), 3, out));
  EXPECT_FALSE(UnpackImageRecord(words.data(), 6, out));
  EXPECT_EQ(out.tiles_x, 1);
}

// A laid-out image hands the output a record whose flags name every value
// it carries, so the record a content buffer keeps draws the same picture.
TEST(ImageRecordPackingTest, LaidOutImagesSurviveTheContentBuffers) {
  static const Byte data[5] = {9, 8, 7, 6, 5};
  UnreadProvider provider;
  struct Case {
    const char* name;
    bool bytes;
    Filters::iDataProvider* provider;
    const char* path;
    double rotation, embedded;
    bool flip;
    double crop;
    UInt32 flags;
  } cases[] = {
      {"embedded bytes", true, nullptr, "", 0, 0, false, 0, 0},
      {"named through a provider", false, &provider, "pic.png", 0, 0, false, 0, kPath | kPackage},
      {"named file", false, nullptr, "pic.png", 0, 0, false, 0, kPath},
      {"turned and flipped", true, nullptr, "", 90, 270, true, 0,
       kRotation | kEmbeddedRotation | kFlipVertical | kFlipHorizontal},
      {"cropped", true, nullptr, "", 0, 0, false, 0.25, kCrop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlowDoc t;
    SimpleImage* image = t.Body()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
    image->SetWidth(50).SetHeight(40).SetName(StringRef(c.path)).SetDataProvider(c.provider);
    if (c.bytes) image->SetDataRecord(data, sizeof data);
    image->SetRotation(c.rotation).SetEmbeddedRotation(c.embedded).SetFlipVertical(c.flip).SetFlipHorizontal(c.flip);
    image->SetCrop(3, c.crop);
    StoredAndDirect out;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), 1);
    ASSERT_EQ(out.records.size(), 1u);
    const ImageRecord& direct = out.records[0];
    EXPECT_EQ(direct.content_flags, c.flags);
    EXPECT_EQ(direct.width, 2000);
    EXPECT_EQ(direct.height, 1600);
    const std::vector<ImageRecord> replayed = out.Replayed();
    ASSERT_EQ(replayed.size(), 1u);
    ExpectSameRecord(replayed[0], direct);
  }
}

// An image wider than its column is narrowed to the column, its height
// with it: the picture keeps its shape.
TEST(ImageRecordPackingTest, AnImageNarrowedToItsColumnKeepsItsShape) {
  static const Byte data[5] = {9, 8, 7, 6, 5};
  FlowDoc t;
  SimpleImage* image = t.Body()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
  image->SetWidth(1000).SetHeight(500).SetDataRecord(data, sizeof data);
  StoredAndDirect out;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 1);
  ASSERT_EQ(out.records.size(), 1u);
  const ImageRecord& placed = out.records[0];
  EXPECT_GT(placed.width, 0);
  EXPECT_LT(placed.width, 1000 * 40);
  EXPECT_NEAR(placed.height, placed.width / 2.0, 1.0);
}

// A box's background picture, once or tiled, is kept by the border with
// its own bytes, drawn through the content buffers unchanged, and written
// in its keyed form under the border's "BackgroundImage".
TEST(ImageRecordPackingTest, BoxBackgroundPicturesThroughStorage) {
  struct Case {
    const char* name;
    Int32 tiles;
    Int32 want_x, want_y, want_w, want_h;
    UInt32 want_flags;
  } cases[] = {
      {"once", 1, 1, 1, 100, 30, kOpacity},
      {"tiled", 2, 3, 2, 40, 20, kOpacity | kTiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = std::make_unique<std::vector<Byte>>(std::vector<Byte>{4, 5, 6});
    SimpleBoxBorder border;
    {
      ImageRecord picture;
      picture.buffer = bytes->data();
      picture.buffer_size = 3;
      picture.width = 40;
      picture.height = 20;
      picture.tiles_x = c.tiles;
      picture.content_flags = kOpacity;
      picture.opacity = 0.5;
      border.SetBackgroundImage(&picture);
    }
    bytes.reset();  // the border keeps its own copy
    SimpleBoxBorder copy(border);
    StoredAndDirect out;
    copy.Draw(PaddingX4(0, 0, 100, 30), out, out);
    ASSERT_EQ(out.records.size(), 1u);
    const ImageRecord& direct = out.records[0];
    EXPECT_EQ(direct.content_flags, c.want_flags);
    EXPECT_EQ(direct.tiles_x, c.want_x);
    EXPECT_EQ(direct.tiles_y, c.want_y);
    EXPECT_EQ(direct.width, c.want_w);
    EXPECT_EQ(direct.height, c.want_h);
    EXPECT_EQ(direct.opacity, 0.5);
    EXPECT_EQ(out.bytes[0], (std::vector<Byte>{4, 5, 6}));
    const std::vector<ImageRecord> replayed = out.Replayed();
    ASSERT_EQ(replayed.size(), 1u);
    ExpectSameRecord(replayed[0], direct);

    test::RecordingTree tree;
    copy.Serialize(tree.tree, 0);
    const std::vector<std::string>& events = tree.Events();
    const auto start = std::find(events.begin(), events.end(), "StartObject BackgroundImage");
    ASSERT_NE(start, events.end());
    ASSERT_GE(events.end() - start, 20);
    EXPECT_EQ(start[1], "Bytes Buffer=3");
    EXPECT_EQ(start[2], "UInt32 ContentFlags=" + std::to_string(kOpacity));
    EXPECT_EQ(start[17], "Int32 NumTilesX=" + std::to_string(c.tiles));
    EXPECT_EQ(start[19], "EndObject");
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
