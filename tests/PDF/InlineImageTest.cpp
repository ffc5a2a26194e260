/*
 * Reads pages whose content holds inline images and checks the elements that come out. Each test
 * builds a one-page document in memory, starts a reader on the page and steps through it with
 * Next(). For good images the colour components, bits and decoded bytes are compared, and a path
 * placed after the image shows that reading goes on at the right spot. Bad dictionaries must raise
 * an exception with a fixed message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/ElementReader.h"
#include "ReaderTestUtil.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

// Reads through the image's filters, so the result is the decoded data. The reader works on *f,
// which is why f is held until the end.
std::vector<Byte> Data(Element& e) {
  Filters::Filter::Ptr f = e.GetImageData();
  Filters::FilterReader r(*f);
  std::vector<Byte> out;
  r.ReadAll(out);
  return out;
}

// The amount of data follows from the dictionary, not from a search for EI, so the second case
// works with no space before it. Rows are padded to whole bytes: 3 pixels of 3 components at 1 bit
// are 9 bits, thus 2 bytes a row and 4 for two rows. With 8 bits and no colour space the image has
// 3 components.
TEST(InlineImageTest, ImagesAndWhatFollowsThem) {
  struct Case {
    const char* content;
    Int32 comps, bpc;
    std::string data;
  } cases[] = {
      {"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd\nEI 0 0 m 1 1 l S", 1, 8, "abcd"},
      {"BI /W 2 /H 2 /BPC 8 /CS /G ID abcdEI 0 0 m 1 1 l S", 1, 8, "abcd"},
      {"BI /W 3 /H 2 /BPC 1 /CS /RGB ID abcd EI 0 0 m 1 1 l S", 3, 1, "abcd"},
      {"BI /W 4 /H 1 /BPC 8 /CS /G /F /AHx ID 61626364>\nEI 0 0 m 1 1 l S", 1, 8, "abcd"},
      {"BI /W 1 /H 1 /BPC 8 ID abc EI 0 0 m 1 1 l S", 3, 8, "abc"},
      {"BI /W 8 /H 1 /IM true ID a EI 0 0 m 1 1 l S", 1, 1, "a"},
      {"BI /W 1 /H 1 /BPC 8 /CS /CS0 ID abcd EI 0 0 m 1 1 l S", 4, 8, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    // /CS0 is looked up in the page's resources, where it names an ICC profile with /N 4; one
    // 8-bit pixel therefore takes 4 bytes.
    auto d = MakePage({c.content}, "<< /ColorSpace << /CS0 [/ICCBased 10 0 R] >> >>",
                      {{10, StreamBody("/N 4", "icc")}});
    ElementReader r;
    r.Begin(d.page);
    Element* e = r.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetType(), Element::e_inline_image);
    EXPECT_EQ(e->GetComponentNum(), c.comps);
    EXPECT_EQ(e->GetBitsPerComponent(), c.bpc);
    const std::vector<Byte> bytes = Data(*e);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.data);
    // Finding the path and then the end shows that no image byte or EI was taken for content.
    Element* next = r.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetType(), Element::e_path);
    EXPECT_EQ(r.Next(), nullptr);
  }
}

// A stencil mask needs neither /CS nor /BPC.
TEST(InlineImageTest, MaskWithoutColourSpaceIsGray) {
  auto d = MakePage({"BI /W 8 /H 1 /IM true ID a EI"});
  ElementReader r;
  r.Begin(d.page);
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->IsImageMask());
  EXPECT_EQ(e->GetImageColorSpace().GetType(), ColorSpace::e_device_gray);
}

TEST(InlineImageTest, KeysOutsideTheInlineSetAreSkipped) {
  // Mask and SMask are no inline-image entries: they and their values are
  // passed over, the pairs after them are read, and the element reports no
  // masks of its own.
  for (const char* extra : {"/Mask [0 10]", "/SMask /Foo", "/Mask [0 10] /L 4"}) {
    SCOPED_TRACE(extra);
    // /BPC and /CS stand after the extra entries on purpose: if an array value were not skipped
    // whole, the keys and values behind it would get out of step and the checks below would fail.
    auto d = MakePage({std::string("BI /W 2 /H 2 ") + extra + " /BPC 8 /CS /G ID abcd EI 0 0 m 1 1 l S"});
    ElementReader r;
    r.Begin(d.page);
    Element* e = r.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetType(), Element::e_inline_image);
    EXPECT_EQ(e->GetComponentNum(), 1);
    EXPECT_EQ(e->GetBitsPerComponent(), 8);
    EXPECT_EQ(e->GetMask(), nullptr);
    EXPECT_EQ(e->GetSoftMask(), nullptr);
    const std::vector<Byte> bytes = Data(*e);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
    Element* next = r.Next();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetType(), Element::e_path);
  }
}

TEST(InlineImageTest, DataEndingEarlyIsZeroFilled) {
  // The first image fills the level's buffer with 'x'; the second ends
  // after three bytes and must not show the first one's bytes.
  auto d = MakePage({"BI /W 4 /H 4 /BPC 8 /CS /G ID xxxxxxxxxxxxxxxx EI BI /W 4 /H 4 /BPC 8 /CS /G ID abc"});
  ElementReader r;
  r.Begin(d.page);
  ASSERT_NE(r.Next(), nullptr);
  Element* e = r.Next();
  ASSERT_NE(e, nullptr);
  std::vector<Byte> bytes = Data(*e);
  // The size comes from the dictionary, 4 x 4 x 1 = 16 bytes, although only three arrive.
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[0], 'a');
  for (size_t i = 4; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// Missing entries are reported in the order W, H, BPC, so an empty dictionary names W. In "/BPC
// ID" the key has no value. 65536 x 65536 and 1048576 x 4096 are both 2^32, which is 0 in 32 bits,
// so the size check needs wider arithmetic. The last case, 400,000,000 bytes, passes that check
// and fails for lack of data.
TEST(InlineImageTest, BadDictionariesFail) {
  struct Case {
    const char* content;
    const char* message;
  } cases[] = {
      {"BI ID x EI", "Inline image is missing W"},
      {"BI /H 1 /BPC 8 ID x EI", "Inline image is missing W"},
      {"BI /W 1 /BPC 8 ID x EI", "Inline image is missing H"},
      {"BI /W 1 /H 1 ID x EI", "Inline image is missing BPC"},
      {"BI /W 1 /H 1 /BPC ID x EI", "Invalid inline image dictionary."},
      {"BI /W 1 /H 1 /BPC 3 ID x EI", "Inline image has an invalid BitsPerComponent"},
      {"BI /W 100000 /H 100000 /BPC 8 /CS /RGB ID x EI", "Inline image is too large"},
      // Sizes whose product wraps to a small number in 32 bits.
      {"BI /W 65536 /H 65536 /BPC 8 /CS /G ID x EI", "Inline image is too large"},
      {"BI /W 2147483647 /H 2 /BPC 16 /CS /CMYK ID x EI", "Inline image is too large"},
      {"BI /W 1048576 /H 4096 /BPC 8 /CS /G ID x EI", "Inline image is too large"},
      {"BI /W 1 /H 1 /BPC 8 /F [/Fl /AHx] /DP [null] ID x EI", "DP doesn't match filters"},
      {"BI /W 1 /H 1 /BPC 8 /F /JBIG2Decode ID x EI", "JBIG2 filter is not allowed for inline images."},
      {"BI /W 1 /H 1 /BPC 8 /F [/AHx /JBIG2Decode] ID x EI", "JBIG2 filter is not allowed for inline images."},
      {"BI /W 20000 /H 20000 /BPC 8 /CS /G ID x", "Inline image data ends early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto d = MakePage({c.content});
    ElementReader r;
    r.Begin(d.page);
    try {
      // The error has to come from Next(), as Begin() runs outside the try block. Without an
      // exception FAIL() ends the test at once and the remaining cases are not run.
      r.Next();
      FAIL();
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
