// The content reader under a page's decode budget: a form or glyph drawn
// several times is decoded once, and one that inflates without end costs
// its cap once, whatever the number of draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "ReaderTestUtil.h"
#include "SDF/DecodeBudget.h"
#include "support/FlateBomb.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

// Walks the page, entering every form; answers the number of paths met.
int WalkEnteringForms(ElementReader& r) {
  int paths = 0;
  int depth = 0;
  for (;;) {
    Element* e = r.Next();
    if (!e) {
      if (depth == 0) break;
      r.End();
      --depth;
      continue;
    }
    if (e->GetType() == Element::e_path) ++paths;
    if (e->GetType() == Element::e_form) {
      r.FormBegin();
      ++depth;
    }
  }
  return paths;
}

std::string Draws(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "q /Fm0 Do Q\n";
  return s;
}

TEST(ContentDecodeBudget, BombFormDrawnEightTimesIsDecodedOnce) {
  const std::string bomb = testing_support::ZeroBomb(80);
  auto d = MakePage({Draws(8) + "0 0 m 5 5 l S"}, "<< /XObject << /Fm0 10 0 R >> >>",
                    {{10, StreamBody("/Subtype /Form /BBox [0 0 10 10] " + testing_support::FlateFilters(), bomb)}});
  SDF::DecodeBudgetScope page;
  const UInt64 total = page.Get().Left();
  ElementReader r;
  r.Begin(d.page);
  EXPECT_EQ(WalkEnteringForms(r), 1);
  r.End();
  const UInt64 used = total - page.Get().Left();
  EXPECT_GE(used, SDF::kMinDecodeCap);
  EXPECT_LT(used, SDF::kMinDecodeCap + 1000);
  const std::vector<SDF::DecodeCut> cuts = page.Get().GetCuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].num, 10u);
}

// The same with a form of real content: every draw yields its elements,
// read from the copy kept for the page.
TEST(ContentDecodeBudget, FormDrawnAgainReadsTheKeptCopy) {
  const std::string form = "0 0 m 1 1 l S 2 2 m 3 3 l S";
  auto d = MakePage({Draws(8)}, "<< /XObject << /Fm0 10 0 R >> >>",
                    {{10, StreamBody("/Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode",
                                     testing_support::Deflate(form))}});
  SDF::DecodeBudgetScope page;
  const UInt64 total = page.Get().Left();
  ElementReader r;
  r.Begin(d.page);
  EXPECT_EQ(WalkEnteringForms(r), 16);
  r.End();
  EXPECT_EQ(total - page.Get().Left(), Draws(8).size() + 8 * form.size());
  EXPECT_TRUE(page.Get().GetCuts().empty());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
