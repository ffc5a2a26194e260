/*
 * Reads one-page documents and checks what the accessors of a single element report. Each case
 * writes a short content stream, and WithFirst steps the reader to the first element of the wanted
 * kind and hands it to the case's check.
 */
#include <gtest/gtest.h>

#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "ReaderTestUtil.h"

namespace zel {
namespace PDF {
namespace {

// The first element of a kind on a one-page document.
template <typename F>
void WithFirst(const std::string& content, Int32 kind, const std::string& resources, F&& check) {
  auto d = test::MakePage({content}, resources);
  ElementReader r;
  r.Begin(d.page, nullptr);
  for (Element* e = r.Next(); e; e = r.Next()) {
    if (e->GetType() == kind) {
      // Runs before End and before another Next, so the element is still the current one; a check
      // should not keep the reference.
      check(*e);
      r.End();
      return;
    }
  }
  r.End();
  // Without this a check that was never called would pass in silence.
  ADD_FAILURE() << "no element of kind " << kind << " in " << content;
}

TEST(ElementAccessors, MarkedContentIdentifier) {
  struct Case {
    const char* properties;
    Int32 mcid;
  };
  // A fractional number is cut to its whole part, and a value that is no number reads as -1, like
  // a missing one.
  const Case cases[] = {
      {"<< /MCID 3.7 >>", 3}, {"<< /MCID /x >>", -1}, {"<< /MCID 5 >>", 5}, {"<< /Other 1 >>", -1},
  };
  for (const Case& c : cases)
    WithFirst(std::string("/P ") + c.properties + " BDC 0 0 1 1 re f EMC", Element::e_marked_content_begin, "<<>>",
              [&](Element& e) { EXPECT_EQ(e.GetStructMCID(), c.mcid) << c.properties; });
  // Properties named through the resources' Properties dictionary.
  WithFirst("/P /MC0 BDC EMC", Element::e_marked_content_begin, "<< /Properties << /MC0 << /MCID 9 >> >> >>",
            [](Element& e) { EXPECT_EQ(e.GetStructMCID(), 9); });
}

TEST(ElementAccessors, InlineImageSizesWithoutAnXObject) {
  struct Case {
    const char* dict;
    std::string data;
    Int32 width, height, size;
  };
  const Case cases[] = {
      {"/W 3 /H 2 /BPC 1 /CS /G", "ab", 3, 2, 2},                    // 1 byte per row
      {"/W 3 /H 2 /BPC 8 /CS /RGB", std::string(18, 'x'), 3, 2, 18},  // 9 bytes per row
      {"/W 3 /H 2 /IM true", "ab", 3, 2, 2},
  };
  // Rows are padded to whole bytes: 3 pixels of 1 bit take 1 byte, times 2 rows is 2, and 3 RGB
  // pixels of 8 bits take 9, so 18. The mask gives no BPC and counts as 1 bit a pixel.
  for (const Case& c : cases)
    WithFirst(std::string("BI ") + c.dict + " ID " + c.data + " EI", Element::e_inline_image, "<<>>",
              [&](Element& e) {
                EXPECT_EQ(e.GetImageWidth(), c.width) << c.dict;
                EXPECT_EQ(e.GetImageHeight(), c.height) << c.dict;
                EXPECT_EQ(e.GetImageDataSize(), c.size) << c.dict;
                EXPECT_EQ(e.GetImageXObject(), nullptr) << c.dict;
                EXPECT_EQ(e.GetMask(), nullptr) << c.dict;
                EXPECT_EQ(e.GetSoftMask(), nullptr) << c.dict;
              });
  WithFirst("BI /W 1 /H 1 /IM true /I true ID a EI", Element::e_inline_image, "<<>>", [](Element& e) {
    EXPECT_TRUE(e.IsImageMask());
    EXPECT_TRUE(e.IsImageInterpolate());
  });
}

}  // namespace
}  // namespace PDF
}  // namespace zel
