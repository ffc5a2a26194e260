// The extra properties of an element: one entry per key in insertion
// order, values replaced in place, and their writing by type.
#include "Layout/FlowDocument/PropertyContainer.h"

#include <gtest/gtest.h>

#include <string>

#include "Common/JsonSerializer.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

class Properties : public PropertyContainer {};

std::string Written(const Properties& p) {
  Common::JsonSerializer json(false, false, true);
  p.SerializeExtraProperties(json);
  const StringRef out = json.GetResult();
  return std::string(out.Data(), out.size());
}

TEST(PropertyContainerValues, OneEntryPerKeyWithTheLastValue) {
  Properties p;
  const double first = 2.5, second = -7;
  p.SetExtraProperty(Key::Width, PropertyValue::Number(first));
  p.SetExtraProperty(Key::Text, PropertyValue::Text(StringRef("abc")));
  p.SetExtraProperty(Key::Width, PropertyValue::Number(second));
  ASSERT_EQ(p.ExtraPropertyCount(), 2u);
  EXPECT_EQ(p.FindExtraProperty(Key::Width)->number, -7);
  // A key set from a wider id is its low 16 bits.
  p.SetExtraProperty(static_cast<PropertyKey>(0x10000 + Key::Width), PropertyValue::Number(first));
  EXPECT_EQ(p.ExtraPropertyCount(), 2u);
  EXPECT_EQ(p.FindExtraProperty(Key::Width)->number, 2.5);
  EXPECT_EQ(p.FindExtraProperty(Key::Height), nullptr);
  // Texts are counted without a terminator; a text turned number drops it.
  EXPECT_EQ(p.FindExtraProperty(Key::Text)->bytes.size(), 3u);
  p.SetExtraProperty(Key::Text, PropertyValue::Number(second));
  EXPECT_EQ(p.FindExtraProperty(Key::Text)->tag, PropertyValue::kNumber);
  EXPECT_TRUE(p.FindExtraProperty(Key::Text)->bytes.empty());
}

TEST(PropertyContainerValues, WritesByTypeAndNeverAnAddress) {
  Properties p;
  const UInt8 yes = 1;
  const double size = 12;
  static const int kObject = 0;
  p.SetExtraProperty(Key::Bold, PropertyValue::Bool(yes));
  p.SetExtraProperty(Key::FontSize, PropertyValue::Number(size));
  p.SetExtraProperty(Key::Name, PropertyValue::Text(StringRef("n\"1")));
  p.SetExtraProperty(Key::DataPointer, PropertyValue::Object(&kObject));
  p.SetExtraProperty(Key::Id, PropertyValue::None());
  const std::string out = Written(p);
  SCOPED_TRACE(out);
  EXPECT_NE(out.find("\"22\":true"), std::string::npos);
  EXPECT_NE(out.find("\"34\":12"), std::string::npos);
  EXPECT_NE(out.find("\"8\":\"n\\\"1\""), std::string::npos);
  EXPECT_EQ(out.find("\"116\""), std::string::npos);  // object values stay in the process
  EXPECT_EQ(out.find("\"122\""), std::string::npos);  // no value, nothing written
  EXPECT_LT(out.find("\"22\""), out.find("\"34\""));
}

// Byte blocks go under the empty key, without their id; an empty block
// passes no bytes. Other entries keep their ids as keys.
TEST(PropertyContainerValues, ByteBlocksGoUnderTheEmptyKey) {
  struct Sink : zel::test::RecordingKeyValueSink {
    Self& PutBytes(const StringRef& key, const void* bytes, UInt32 count) override {
      blocks.push_back({key.ToStdString(), bytes != nullptr, count});
      return zel::test::RecordingKeyValueSink::PutBytes(key, bytes, count);
    }
    struct Block {
      std::string key;
      bool has_bytes;
      UInt32 count;
    };
    std::vector<Block> blocks;
  };
  Properties p;
  const UInt8 yes = 1;
  p.SetExtraProperty(Key::QRCodeData, PropertyValue::Bytes("abc", 3));
  p.SetExtraProperty(Key::DataRange, PropertyValue::Bytes(nullptr, 0));
  p.SetExtraProperty(Key::Bold, PropertyValue::Bool(yes));
  Sink sink;
  p.SerializeExtraProperties(sink);
  ASSERT_EQ(sink.blocks.size(), 2u);
  EXPECT_EQ(sink.blocks[0].key, "");
  EXPECT_TRUE(sink.blocks[0].has_bytes);
  EXPECT_EQ(sink.blocks[0].count, 3u);
  EXPECT_EQ(sink.blocks[1].key, "");
  EXPECT_FALSE(sink.blocks[1].has_bytes);
  EXPECT_EQ(sink.blocks[1].count, 0u);
  EXPECT_EQ(sink.Events().back(), "Bool Bold=true");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
