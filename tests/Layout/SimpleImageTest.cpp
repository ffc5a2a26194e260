/*
 * Drives an image element through its property interface and its direct setters, then looks at the
 * stored values, the serialized text, the image bytes, the QR module count, the layout requests
 * and the copies. Properties arrive as loosely typed values, so many cases pin down what a wrong
 * type or an out-of-range number turns into. Serialized text comes from a recording serializer and
 * is compared literally, which makes names, order and number format part of the expectation. The
 * order of calls matters where data is given by pointer: the pointer has to be set before its
 * size.
 */
#include "Layout/FlowDocument/SimpleImage.h"

#include <string>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/QRCode.h"
#include "support/TempDir.h"
#include "tests/support/FakePaginationContext.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

// With flags 0 properties still at their defaults are left out, except Width and Height, which are
// written even when 0.
std::string SerializeText(const SimpleImage& image, UInt32 flags = 0) {
  test::RecordingTreeSerializer tree;
  image.Serialize(tree, flags);
  return tree.Text();
}

TEST(SimpleImage, SizesArriveInUnitsAndAreKeptInPoints) {
  SimpleImage image;
  EXPECT_EQ(image.TypeMask(), 0x40013u);
  // There are 40 units to a point, and the fraction of a unit is cut toward zero before dividing:
  // 401.9 becomes 401 and then 10.025, -40.5 becomes -40 and then -1. The 1e300 row shows the
  // value is not squeezed through a 32-bit integer.
  static const struct {
    double units;
    double points;
  } kCases[] = {{400, 10}, {401.9, 10.025}, {-40.5, -1}, {0, 0}, {1e300, 2.5e298}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.units);
    EXPECT_TRUE(image.SetProperty(Key::Width, OwnedPropertyValue(c.units), 0));
    EXPECT_DOUBLE_EQ(image.Width(), c.points);
  }
  // A text is not read as a number, and it resets the width to 0 instead of keeping the huge value
  // left by the loop.
  image.SetProperty(Key::Width, OwnedPropertyValue(StringRef("400")), 0);
  EXPECT_EQ(image.Width(), 0);
  image.SetProperty(Key::Width, OwnedPropertyValue(400.0), 0);
  EXPECT_EQ(SerializeText(image), "Int32 Width=400\nInt32 Height=0\n");
  // Writing converts back to units, 10.025 * 40 = 401, so the fraction dropped on setting does not
  // return.
  image.SetProperty(Key::Width, OwnedPropertyValue(401.9), 0);
  EXPECT_EQ(SerializeText(image), "Int32 Width=401\nInt32 Height=0\n");
}

TEST(SimpleImage, FreshImageAndDefaults) {
  SimpleImage image;
  EXPECT_EQ(SerializeText(image), "Int32 Width=0\nInt32 Height=0\n");
  const std::string all = SerializeText(image, SerializeFlags::kDefaults);
  EXPECT_NE(all.find("Text Name=\"\""), std::string::npos);
  EXPECT_NE(all.find("StartObject Crop"), std::string::npos);
  EXPECT_NE(all.find("Bool FlipHorizontal=false"), std::string::npos);
}

TEST(SimpleImage, PropertiesAndSerialization) {
  SimpleImage image;
  image.SetProperty(Key::Name, OwnedPropertyValue(StringRef("logo.png")), 0);
  image.SetProperty(Key::Rotation, OwnedPropertyValue(90.0), 0);
  image.SetProperty(Key::FlipVertical, OwnedPropertyValue(true), 0);
  image.SetProperty(Key::FlipHorizontal, OwnedPropertyValue(1.0), 0);  // not a boolean: false
  image.GetPropertySet(Key::Crop, 0)->SetProperty(Key::Down, OwnedPropertyValue(5.5), 0);
  // The crop set takes its own keys only and reports a foreign one by returning false.
  EXPECT_FALSE(image.GetPropertySet(Key::Crop, 0)->SetProperty(Key::Width, OwnedPropertyValue(1.0), 0));
  image.SetProperty(Key::QRCodeData, OwnedPropertyValue(StringRef("hello")), 0);
  image.SetProperty(Key::QRCodeData, OwnedPropertyValue(StringRef("again")), 0);  // replaces
  EXPECT_EQ(image.ExtraPropertyCount(), 1u);
  // Setting Down alone writes the whole Crop object with zeros for the other sides, while
  // FlipHorizontal, which ended up false, is absent.
  EXPECT_EQ(SerializeText(image),
            "Int32 Width=0\n"
            "Int32 Height=0\n"
            "Text Name=\"logo.png\"\n"
            "Double Rotation=90\n"
            "Bool FlipVertical=true\n"
            "StartObject Crop\n"
            "Double Left=0\n"
            "Double Up=0\n"
            "Double Right=0\n"
            "Double Down=5.5\n"
            "EndObject\n"
            "Text QRCodeData=\"again\"\n");
}

TEST(SimpleImage, ProvidersAndAddressesAreNeverWritten) {
  SimpleImage image;
  image.SetProperty(Key::SourcePackage, OwnedPropertyValue(StringRef("uri")), 0);
  EXPECT_EQ(image.DataProvider(), nullptr);  // exact comparison
  image.SetProperty(Key::SourcePackage, OwnedPropertyValue(StringRef("URI")), 0);
  EXPECT_NE(image.DataProvider(), nullptr);
  EXPECT_NE(SerializeText(image).find("Text SourcePackage=\"URI\""), std::string::npos);

  // A size is dropped while there is no pointer, so callers must set DataPointer first.
  image.SetProperty(Key::DataSize, OwnedPropertyValue(100.0), 0);  // no pointer yet: nothing
  EXPECT_EQ(image.DataRecord().size, 0u);
  static const Byte kBytes[4] = {1, 2, 3, 4};
  image.SetProperty(Key::DataPointer, PropertyValue::Object(kBytes), 0);
  image.SetProperty(Key::DataSize, OwnedPropertyValue(4.0), 0);
  EXPECT_EQ(image.DataRecord().data, kBytes);
  EXPECT_EQ(image.DataRecord().size, 4u);
  // An address stored under an ordinary key must not reach the text either, since it means nothing
  // outside this process.
  image.SetProperty(Key::TextDirection, PropertyValue::Object(kBytes), 0);
  const std::string text = SerializeText(image);
  EXPECT_EQ(text.find("Address"), std::string::npos) << text;
  EXPECT_EQ(text.find("DataPointer"), std::string::npos) << text;
  ImageBuffer buffer;
  // The caller's own bytes come back uncopied, even though a provider was chosen above, so they
  // must outlive their use through the image.
  EXPECT_EQ(image.ImageData(buffer).data, kBytes);
}

TEST(SimpleImage, ImageDataFromFilesAndProviders) {
  testing_support::TempDir dir;
  const std::string file = dir.Write("pic.bin", std::string(5000, 'p'));
  ImageBuffer buffer;

  SimpleImage nothing;
  EXPECT_EQ(nothing.ImageData(buffer).data, nullptr);
  nothing.SetName(dir.File("missing.bin"));
  // A file that cannot be found gives an empty result, not an exception.
  EXPECT_EQ(nothing.ImageData(buffer).size, 0u);

  SimpleImage direct;
  direct.SetName(file);
  EXPECT_EQ(direct.ImageData(buffer).size, 5000u);

  BoundedFolderProvider provider(dir.Path());
  SimpleImage bounded;
  bounded.SetDataProvider(&provider);
  bounded.SetName(file);  // absolute: refused by the provider
  EXPECT_EQ(bounded.ImageData(buffer).size, 0u);
  // The same file is served once it is named relative to the provider's folder.
  bounded.SetName("pic.bin");
  EXPECT_EQ(bounded.ImageData(buffer).size, 5000u);
}

TEST(SimpleImage, QRModuleCounts) {
  SimpleImage image;
  // 21 modules for the smallest symbol plus a default border of 4 on both sides, 29 in all.
  EXPECT_EQ(image.QRModuleCount(), 21 + 8);  // an empty text at quartile level
  image.SetProperty(Key::Borders, OwnedPropertyValue(0.0), 0);
  EXPECT_EQ(image.QRModuleCount(), 21);
  image.SetProperty(Key::Borders, OwnedPropertyValue(StringRef("4")), 0);  // not a number: 0
  EXPECT_EQ(image.QRModuleCount(), 21);
  image.SetProperty(Key::QRCodeData, OwnedPropertyValue(StringRef(std::string(100, 'a'))), 0);
  image.SetProperty(Key::ECCLevel, OwnedPropertyValue(3.0), 0);
  // The text stays the same, so the larger count at level 3 comes from the added error correction
  // alone.
  const Int32 high = image.QRModuleCount();
  image.SetProperty(Key::ECCLevel, OwnedPropertyValue(0.0), 0);
  EXPECT_LT(image.QRModuleCount(), high);
  // Setting an unknown level is accepted; the exception comes only when the modules are counted.
  image.SetProperty(Key::ECCLevel, OwnedPropertyValue(9.0), 0);
  EXPECT_THROW(image.QRModuleCount(), LayoutException);

  // A negative border counts as 0, a border of 1 adds 2 modules (21 + 2 = 23), and a sum too large
  // for Int32 stops at its maximum instead of wrapping.
  static const struct {
    Int32 border;
    Int32 count;
  } kBorders[] = {{-5, 21}, {1, 23}, {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const auto& c : kBorders) EXPECT_EQ(QRModuleCount("", 2, c.border), c.count) << c.border;
  // Too long for any symbol: the encoder's failure arrives as LayoutException.
  EXPECT_THROW(QRModuleCount(std::string(8000, '9'), 0, 4), LayoutException);
  // The explicit length 3 keeps the zero byte inside the text; a plain literal would end at "a".
  EXPECT_THROW(QRModuleCount(StringRef("a\0b", 3), 0, 4), LayoutException);
  // 7089 digits is the most the largest symbol holds at the lowest level, and that symbol is 177
  // modules wide.
  EXPECT_EQ(QRModuleCount(std::string(7089, '9'), 0, 0), 177);
}

TEST(SimpleImage, LaidOutThroughThePaginationContext) {
  test::FakePaginationContext context;
  SimpleImage image;
  iMutableElement* laid_out = image.CreateMutable(nullptr, &context);
  ASSERT_NE(laid_out, nullptr);
  ASSERT_EQ(context.Requests().size(), 1u);
  EXPECT_EQ(context.Requests()[0].kind, kPoolImage);
  EXPECT_EQ(context.Requests()[0].source, &image);
  // The flag is looked at on each CreateMutable call, so the same image now asks for a null
  // element instead.
  image.SetFlagsWord(ElementFlags::kSkipped);
  image.CreateMutable(nullptr, &context);
  EXPECT_EQ(context.Requests().back().kind, kPoolNullElement);
}

TEST(SimpleImage, CopyImagePropertiesLeavesFlipsCropAndProvider) {
  SimpleImage source;
  source.SetWidth(12).SetHeight(7).SetName("a.png").SetRotation(45).SetEmbeddedRotation(90);
  source.SetFlipHorizontal(true).SetCrop(1, 0.5);
  BoundedFolderProvider provider("/");
  source.SetDataProvider(&provider);
  source.SetFlagsWord(0x40);
  SimpleImage copy;
  // Size, name, both rotations and the flags word carry over; the other properties keep the
  // defaults of the target.
  copy.CopyImageProperties(source);
  EXPECT_EQ(copy.Width(), 12);
  EXPECT_EQ(copy.Height(), 7);
  EXPECT_EQ(copy.Name(), StringRef("a.png"));
  EXPECT_EQ(copy.Rotation(), 45);
  EXPECT_EQ(copy.EmbeddedRotation(), 90);
  EXPECT_EQ(copy.Flags(), 0x40);
  EXPECT_FALSE(copy.FlipHorizontal());
  EXPECT_EQ(copy.Crop(1), 0);
  EXPECT_EQ(copy.DataProvider(), nullptr);
}

TEST(SimpleImage, AddAndCopyIntoANode) {
  testing_elements::Tree t;
  SimpleImage* image = AddImage(t.root, kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(t.root.FirstChild(), image);
  EXPECT_EQ(image->AllocationOffset(), 0);
  image->SetWidth(20).SetName("q.png").SetFlipVertical(true);
  image->SetCachedText("cached");
  image->SetCrop(0, 0.25);
  image->SetProperty(Key::QRCodeData, OwnedPropertyValue(StringRef("x")), 0);
  SimpleGroup* group = t.Group();
  // Unlike CopyImageProperties, this copy takes the vertical flip and the cached text along.
  auto* copy = static_cast<SimpleImage*>(image->CopyInto(group, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(group->FirstChild(), copy);
  EXPECT_EQ(copy->Width(), 20);
  EXPECT_EQ(copy->Name(), StringRef("q.png"));
  EXPECT_TRUE(copy->FlipVertical());
  EXPECT_EQ(copy->CachedText(), StringRef("cached"));
  EXPECT_EQ(copy->Crop(0), 0);             // the crop is not copied
  EXPECT_EQ(copy->ExtraPropertyCount(), 0u);  // nor the extra properties
  bool told = false;
  // One "copied" event anywhere in the document's list is enough, whatever else was recorded.
  for (const std::string& e : t.doc.Events()) told |= e == "copied";
  EXPECT_TRUE(told);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
