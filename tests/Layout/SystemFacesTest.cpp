// Flow text laid out in the system's faces: with the library started for
// the test process, a family that no document font serves is found among
// the installed fonts and its glyphs reach the PDF.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TextRun.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

class FlowSystemFacesTest : public flow_test::SystemFacesTest {
 protected:
  void SetUp() override {
    if (!std::ifstream("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"))
      GTEST_SKIP() << "fonts-liberation2 is not installed";
  }
};

TEST_F(FlowSystemFacesTest, AFamilyOnlyTheSystemHasIsFoundAndDrawn) {
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle serif = styles.CreateTextStyle();
  styles.GetTextStyle(serif.index)->SetFontFace(StringRef("Liberation Serif")).SetFontSize(14);
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const std::string text = "Serif words from the system";
  AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), serif, kInsertAtPosition,
             PositionRef(-1));
  testing_support::TempDir dir;
  const std::string path = dir.File("system.pdf");
  ASSERT_EQ(testing_support::PaginateWithKnownFacesToPdf(doc, path), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + path + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(testing_support::SplitWords(testing_support::CommandOutput("pdftotext '" + path + "' - 2>/dev/null")),
            testing_support::SplitWords(text));
  const std::string fonts = testing_support::CommandOutput("pdffonts '" + path + "' 2>/dev/null");
  EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
