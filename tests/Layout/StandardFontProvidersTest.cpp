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
  // The standard run joins behind the embedded provider in its own order:
  // the standard faces are asked before the machine's fonts.
  std::vector<std::string> want = {"CachedFontProvider", "EmbeddedFontProvider", "Base14FontProvider"};
  if (PDF::CreateFontConfigFontProvider(*PDF::Fnt::ProcessFreeTypeLibrary())) want.push_back("FontConfigFontProvider");
  EXPECT_EQ(names, want);
  // A standard family is served whatever the machine has installed.
  FontSupport::FontRequest courier;
  courier.SetFamilyName("Courier");
  EXPECT_NE(simple->Context().Fonts().GetFontFace(courier, 768, 72), nullptr);
  // Helvetica is a standard family too: the Base-14 provider serves it even
  // where fontconfig would answer with a look-alike.
  FontSupport::FontRequest helvetica;
  helvetica.SetFamilyName("Helvetica");
  EXPECT_NE(simple->Context().Fonts().GetFontFace(helvetica, 768, 72), nullptr);
  const std::vector<std::string>* log = simple->Context().Fonts().Messages("fonts");
  ASSERT_NE(log, nullptr);
  ASSERT_FALSE(log->empty());
  EXPECT_NE(log->back().find("using the Base14FontProvider"), std::string::npos) << log->back();
}

}  // namespace
}  // namespace Layout
}  // namespace zel
