// Boxes of a flow document laid out into PDF draw their backgrounds under
// their content: the colour, rounded by the corner ratio, and the picture,
// stretched over the box or tiled inside it. pdftoppm renders the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "tests/Image/ImportTestSupport.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

struct Box {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // the non-white pixels' bounds
};

Box Bounds(const testing_support::GrayPicture& page) {
  Box b;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.At(x, y) < 250) {
        if (b.x0 < 0 || x < b.x0) b.x0 = x;
        if (b.y0 < 0) b.y0 = y;
        if (x > b.x1) b.x1 = x;
        b.y1 = y;
      }
  return b;
}

TEST(BoxDecorationPdfTest, BackgroundsAreDrawnRoundedAndWithTheirPictures) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null && command -v qpdf > /dev/null") != 0)
    GTEST_SKIP() << "pdftoppm or qpdf missing";
  // A 2 x 2 black picture (grey PNG), 50 x 25 points as one copy.
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  struct Case {
    const char* name;
    double arc;
    bool picture;
    Int32 tiles;
    int centre_below;  // the grey the box's centre is darker than
    bool corner_white;
  } cases[] = {
      {"square colour", 0, false, 1, 200, false},
      {"rounded colour", 0.25, false, 1, 200, true},
      {"picture stretched", 0, true, 1, 30, false},
      {"picture tiled", 0, true, 3, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleFlowDocument doc;
    SimpleBox* box = doc.GetCurrentSection()->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
    ASSERT_NE(box, nullptr);
    box->SetWidth(200);
    box->SetHeight(100);
    box->SetBackgroundColor(0xFF808080u);
    if (c.arc != 0) box->EnsureBorder().SetRelativeArcSize(c.arc);
    BackgroundImageRecord picture;
    picture.buffer.assign(black.begin(), black.end());
    picture.width = 2000;  // 50 points
    picture.height = 1000;
    picture.num_tiles_x = c.tiles;
    picture.num_tiles_y = c.tiles;
    if (c.picture) box->SetBackgroundImage(&picture);

    testing_support::TempDir dir;
    const std::string pdf = dir.File("box.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    ASSERT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
    const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
    ASSERT_GT(page.width, 0);
    const Box b = Bounds(page);
    ASSERT_GE(b.x0, 0) << "nothing drawn";
    EXPECT_NEAR(b.x1 - b.x0 + 1, 200, 2);
    EXPECT_NEAR(b.y1 - b.y0 + 1, 100, 2);
    EXPECT_LT(page.At((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), c.centre_below);
    // One point in from the corner: inside a square box, outside a box
    // whose corners are rounded by 25 points.
    const int corner = page.At(b.x0 + 1, b.y0 + 1);
    if (c.corner_white) EXPECT_GE(corner, 250);
    else EXPECT_LT(corner, 250);
  }
}


TEST(BoxDecorationPdfTest, FlowedImagesAreDrawnAtTheirLaidOutSize) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "pdftoppm missing";
  // A black picture laid out at 60 x 30 points covers 60 x 30 pixels at
  // 72 dpi, not half of that.
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  SimpleFlowDocument doc;
  SimpleImage* image = doc.GetCurrentSection()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(image, nullptr);
  image->SetWidth(60);
  image->SetHeight(30);
  image->SetDataRecord(black.data(), static_cast<UInt32>(black.size()));
  testing_support::TempDir dir;
  const std::string pdf = dir.File("image.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
  ASSERT_GT(page.width, 0);
  const Box b = Bounds(page);
  ASSERT_GE(b.x0, 0) << "nothing drawn";
  EXPECT_NEAR(b.x1 - b.x0 + 1, 60, 2);
  EXPECT_NEAR(b.y1 - b.y0 + 1, 30, 2);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
