// The provider chain glyph output gives a pagination: its own providers,
// then the standard faces and the machine's fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "PDF/Font/FontConfigFontProvider.h"
#include "PDF/Font/FontUtil.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

TEST(StandardFontProvidersTest, GlyphOutputAddsTheStandardAndSystemProviders) {
  SimpleFlowDocument doc;
  test::RecordingContentHandler recorded;
  auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), recorded, nullptr);
  SimplePagination* simple = pagination.get();
  simple->EnableGlyphOutput();
  std::vector<std::string> names;
  for (const auto& p : simple->Context().Fonts().Providers()) names.push_back(p->GetName().ToStdString());
  std::vector<std::string> want = {"CachedFontProvider", "EmbeddedFontProvider"};
  // The system provider joins behind the embedded one, ahead of the
  // providers added before it.
  if (PDF::CreateFontConfigFontProvider(*PDF::Fnt::ProcessFreeTypeLibrary())) want.push_back("FontConfigFontProvider");
  want.push_back("Base14FontProvider");
  EXPECT_EQ(names, want);
  // A standard family is served whatever the machine has installed.
  FontSupport::FontRequest courier;
  courier.SetFamilyName("Courier");
  EXPECT_NE(simple->Context().Fonts().GetFontFace(courier, 768, 72), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
