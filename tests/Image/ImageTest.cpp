// The image XObject handle: compression classes, bit depths, colour spaces,
// decode arrays, intents, data sizes and the mask setters.
#include <gtest/gtest.h>

#include <string>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "PDF/Image/Image.h"
#include "SDF/Obj.h"
#include "support/CatalogDoc.h"
#include "support/Thrown.h"

namespace zel {
namespace PDF {
namespace {

using testing_support::CatalogDoc;
using testing_support::ThrownMessage;

// DCTDecode decides wherever it stands in the array; otherwise the last filter with a compression
// class of its own does, so [/LZWDecode /FlateDecode] is e_flate and the reverse is e_lzw. ASCII
// filters and entries that are not names are passed over.
TEST(ImageTest, CompressionFromFilter) {
  struct Case {
    const char* filter;
    ImageCompression kind;
  } cases[] = {
      {"", e_no_compression},
      {"/Filter /FlateDecode", e_flate},
      {"/Filter /DCTDecode", e_dct},
      {"/Filter /JBIG2Decode", e_jbig2},
      {"/Filter /CCITTFaxDecode", e_ccitt},
      {"/Filter /RunLengthDecode", e_run_length},
      {"/Filter /AHx", e_no_compression},
      {"/Filter [/FlateDecode /DCTDecode]", e_dct},
      {"/Filter [/DCTDecode /FlateDecode]", e_dct},
      {"/Filter [/LZWDecode /FlateDecode]", e_flate},
      {"/Filter [/FlateDecode /LZWDecode]", e_lzw},
      {"/Filter [/FlateDecode 5 /ASCII85Decode]", e_flate},
      {"/Filter [/ASCII85Decode]", e_no_compression},
      {"/Filter []", e_no_compression},
      {"/Filter 3", e_no_compression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    CatalogDoc doc;
    // The object is a bare dictionary without stream data, so the answer has to come from its keys
    // alone.
    doc.Object(10, std::string("<< /Width 1 /Height 1 ") + c.filter + " >>");
    doc.Open();
    EXPECT_EQ(Image(doc.Get(10)).GetImageCompression(), c.kind);
  }
}

TEST(ImageTest, DictionaryQueries) {
  struct Case {
    const char* dict;
    // An image mask counts as 1 bit even where the dictionary says 8, and a missing depth also
    // reads as 1.
    Int32 bpc;
    // No intent reads as 1, and a name that is not known, such as /Foo, as 4.
    Int32 intent;
    bool decode;
    // The size of the decoded pixels, with each row rounded up to whole bytes. Nine 1-bit pixels
    // take 2 bytes, times 4 rows is 8. The JPEG 2000 case counts three components: 2 * 3 * 2 = 12.
    Int32 data_size;
  } cases[] = {
      {"/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 8, 1, false, 18},
      {"/Width 9 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray /Decode [1 0]", 1, 1, true, 8},
      {"/Width 9 /Height 4 /ImageMask true /BitsPerComponent 8 /Intent /Saturation", 1, 2, false, 8},
      {"/Width 2 /Height 2 /ColorSpace /DeviceGray /Intent /Foo", 1, 4, false, 2},
      {"/Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceCMYK /Intent /Perceptual", 4, 3, false, 8},
      {"/Width 2 /Height 2 /BitsPerComponent 16 /ColorSpace /DeviceGray /Intent /AbsoluteColorimetric", 16, 0,
       false, 8},
      // JPEG 2000 without a colour space: 8 bits and no decode array.
      {"/Width 2 /Height 2 /BitsPerComponent 4 /Filter /JPXDecode /Decode [1 0]", 8, 1, false, 12},
      // Non-positive or huge sizes give 0 or the 32-bit limit, never a wrapped value.
      {"/Width -3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 8, 1, false, 0},
      {"/Width 100000 /Height 100000 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 8, 1, false, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    CatalogDoc doc;
    // The stream is empty, so GetImageDataSize must work from the dictionary and not from the data
    // present.
    doc.Stream(10, c.dict, "");
    doc.Open();
    Image img(doc.Get(10));
    EXPECT_EQ(img.GetBitsPerComponent(), c.bpc);
    EXPECT_EQ(img.GetImageRenderingIntent(), c.intent);
    EXPECT_EQ(img.GetDecodeArray() != nullptr, c.decode);
    EXPECT_EQ(img.GetImageDataSize(), c.data_size);
  }
}

TEST(ImageTest, ColourSpaceAndRequiredKeys) {
  CMS::SetColorManagement(CMS::e_disabled);
  CatalogDoc doc;
  // Objects 10 and 11 both lack a colour space. At 1 bit that means DeviceGray; at 8 bits it is an
  // error.
  doc.Stream(10, "/Width 8 /Height 1 /BitsPerComponent 1", "");
  doc.Stream(11, "/Width 8 /Height 1 /BitsPerComponent 8", "");
  doc.Stream(12, "/Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 <FF000000FF00>]", "");
  doc.Stream(13, "/Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "");
  doc.Open();
  Image one_bit(doc.Get(10));
  EXPECT_EQ(one_bit.GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
  EXPECT_EQ(one_bit.GetComponentNum(), 1);
  // Construction accepts the incomplete dictionary. The error appears only when the value is asked
  // for, as with the missing width below.
  Image no_cs(doc.Get(11));
  EXPECT_EQ(ThrownMessage([&] { no_cs.GetImageColorSpace(); }), "Bad cs");
  Image indexed(doc.Get(12));
  EXPECT_EQ(indexed.GetImageColorSpace().GetType(), ColorSpace::e_indexed);
  // An indexed pixel is one palette index, so the count is 1 although the base space has three
  // components.
  EXPECT_EQ(indexed.GetComponentNum(), 1);
  Image no_width(doc.Get(13));
  EXPECT_EQ(ThrownMessage([&] { no_width.GetImageWidth(); }), "The dictionary does not contain required key: Width");
}

// SetMask needs an image mask as its argument, and neither setter may be called on an image that
// is itself a mask. Each of the three refused calls breaks just one of these rules.
TEST(ImageTest, MaskSettersCheckTheKinds) {
  CatalogDoc doc;
  doc.Stream(10, "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "a");
  doc.Stream(11, "/Width 1 /Height 1 /ImageMask true", "a");
  doc.Stream(12, "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "a");
  doc.Open();
  Image img(doc.Get(10)), mask(doc.Get(11)), soft(doc.Get(12));
  EXPECT_EQ(ThrownMessage([&] { img.SetMask(soft); }), "Bad params");
  EXPECT_EQ(ThrownMessage([&] { mask.SetMask(mask); }), "Bad params");
  EXPECT_EQ(ThrownMessage([&] { mask.SetSoftMask(soft); }), "Bad params");
  // The refused SetMask above must leave the dictionary as it was.
  EXPECT_EQ(img.GetMask(), nullptr);
  img.SetMask(mask);
  img.SetSoftMask(soft);
  // Both sides are resolved, so the comparison is between the target objects and not between the
  // references that lead to them.
  EXPECT_EQ(img.GetMask()->Resolve(), doc.Get(11)->Resolve());
  EXPECT_EQ(img.GetSoftMask()->Resolve(), doc.Get(12)->Resolve());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
