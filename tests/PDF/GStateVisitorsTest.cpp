/*
 * Builds small PDF documents and checks what two visitors collect from them. Each test makes a
 * page, passes a visitor to Accept on object 3, and then reads the results from the visitor's own
 * fields.
 */
#include <gtest/gtest.h>

#include "PDF/GStateVisitors.h"
#include "ReaderTestUtil.h"
#include "SDF/Indirect.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

TEST(GraphicsStateVisitorTest, FindsBlendModesOfThePageOnly) {
  struct Case {
    const char* name;
    std::string resources;
    std::string page_extra;
    bool found;
  } cases[] = {
      {"ExtGState Multiply", "<< /ExtGState << /G 10 0 R >> >>", "", true},
      {"ExtGState Normal", "<< /ExtGState << /G 11 0 R >> >>", "", false},
      {"only in an annotation appearance", "<<>>", "/Annots [12 0 R]", false},
      {"in a form's resources", "<< /XObject << /F 14 0 R >> >>", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Objects 10 to 14 are the same in every case, so only the page's resources and extra entry
    // decide which are reachable.
    auto d = MakePage({"0 0 m 1 1 l S"}, c.resources,
                      {{10, "<< /BM /Multiply >>"},
                       {11, "<< /BM /Normal >>"},
                       {12, "<< /Subtype /Square /AP << /N 13 0 R >> >>"},
                       {13, StreamBody("/Resources << /ExtGState << /G 10 0 R >> >>", "")},
                       {14, StreamBody("/Subtype /Form /Resources << /ExtGState << /G << /BM [/Screen] >> >> >>", "")}},
                      c.page_extra);
    GraphicsStateVisitor v;
    SDF::Indirect* page = d.doc->GetObj(3);
    page->Accept(v);
    EXPECT_EQ(v.m_blend_mode_found, c.found);
    EXPECT_FALSE(v.m_limit_reached);
  }
}

TEST(RefCountingVisitorTest, CountsReferencesWithoutEnteringThem) {
  auto d = MakePage({""}, "<< /XObject << /A 10 0 R /B 10 0 R /C 11 0 R >> >>",
                    {{10, "<< /Me 10 0 R >>"}, {11, "<< /X 10 0 R /Y 11 0 R >>"}});
  RefCountingVisitor v;
  v.m_counts[d.doc->GetObj(10)] = 0;
  d.doc->GetObj(3)->Accept(v);
  // Four entries name object 10: /A, /B, /X and its own /Me. The total of 3 leaves out /Me, as a
  // counted object is not entered.
  EXPECT_EQ(v.m_counts[d.doc->GetObj(10)], 3u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
