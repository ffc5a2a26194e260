#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;

class UsedFacesPaginationTest : public flow_test::SystemFacesTest {};

// Every face text is laid out in is held once by the context, and again
// after a restart empties the list (the faces' cache is not asked anew).
TEST_F(UsedFacesPaginationTest, FacesMadeCurrentAreHeldOncePerRun) {
  FlowDoc t;
  const std::string text = "plain words in the default face";
  for (int i = 0; i < 40; ++i) {
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
    if (i % 10 == 0) {
      iTextRun* bold = p->AppendText(StringRef(" bold"));
      t.doc.GetStyleManager()->GetTextStyle(bold->TextStyleLink().index)->SetBold(true);
    }
  }
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnableGlyphOutput();
  PageTextFonts* fonts = p->Context().TextFonts();
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(p->Context().Faces().Count(), 0u);
  ASSERT_GE(flow_test::PaginateAll(*p), 1);

  // The faces the page used: the plain style's and the bold run's.
  std::set<const void*> faces;
  for (const iContentElement* e = t.Body()->ConstFirstChild(); e != nullptr; e = e->NextElement())
    for (const iContentElement* c = static_cast<const SimpleParagraph*>(e)->ConstFirstChild(); c != nullptr;
         c = c->NextElement())
      if (const auto* run = dynamic_cast<const iTextRun*>(c))
        if (auto font = fonts->FontFor(run->TextStyle())) faces.insert(font->face.get());
  if (faces.empty()) GTEST_SKIP() << "no system face serves the default family";
  const size_t held = p->Context().Faces().Count();
  EXPECT_EQ(held, faces.size());

  p->Restart();
  EXPECT_EQ(p->Context().Faces().Count(), 0u);
  ASSERT_GE(flow_test::PaginateAll(*p), 1);
  EXPECT_EQ(p->Context().Faces().Count(), held);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
