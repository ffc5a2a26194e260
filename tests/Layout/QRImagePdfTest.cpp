// A QR image of a flow document laid out into PDF: its modules are drawn in
// place of a picture, black on white with the quiet zone left white, and the
// file passes qpdf --check. pdftoppm renders the page for the check.
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/QRCode.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

TEST(QRImagePdfTest, ModulesAreDrawnWhereTheImageIsPlaced) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null && command -v qpdf > /dev/null") != 0)
    GTEST_SKIP() << "pdftoppm or qpdf missing";
  const std::string text = "https://example.test/q";
  const QRSymbol symbol = EncodeQRSymbol(StringRef(text), 1);
  ASSERT_GT(symbol.size, 20);
  // Modules of 10 points, with the quiet zone of 4 modules on each side.
  const double side = (symbol.size + 8) * 10.0;
  SimpleFlowDocument doc;
  SimpleImage* image = AddImage(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(image, nullptr);
  image->SetWidth(side).SetHeight(side);
  image->SetProperty(Key::QRCodeData, OwnedPropertyValue(StringRef(text)), 0);
  const double level = 1;
  image->SetProperty(Key::ECCLevel, PropertyValue::Number(level), 0);

  testing_support::TempDir dir;
  const std::string pdf = dir.File("qr.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  ASSERT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  // One pixel per point: module (c, r) of the symbol covers the pixels from
  // the image's corner plus (4 + c) * 10 and (4 + r) * 10.
  const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
  ASSERT_GT(page.width, 0);
  // The image's corner: the first dark pixel of the finder pattern, which
  // starts at module (0, 0), less the quiet zone.
  int x0 = -1, y0 = -1;
  for (int y = 0; y < page.height && y0 < 0; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.At(x, y) < 128) {
        x0 = x - 40, y0 = y - 40;
        break;
      }
  ASSERT_GE(x0, 0);
  ASSERT_GE(y0, 0);
  int wrong = 0;
  for (int r = 0; r < symbol.size; ++r)
    for (int c = 0; c < symbol.size; ++c) {
      const int px = x0 + (4 + c) * 10 + 5, py = y0 + (4 + r) * 10 + 5;
      if (px >= page.width || py >= page.height) {
        ++wrong;
        continue;
      }
      if ((page.At(px, py) < 128) != symbol.IsDark(c, r)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
