/*
 * Reads small one-page documents through an ElementReader and checks that the guards from the
 * scoped begin calls close their reader levels in step with C++ scope. Guards nest as the reader's
 * levels do, so an inner one has to go before the outer level is read again. A counting subclass
 * shows how often End runs when a begin throws.
 */
#include "PDF/ScopedReaderSection.h"

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "ReaderTestUtil.h"

namespace zel {
namespace PDF {
namespace {

TEST(ScopedReaderSection, GuardsEndTheirSection) {
  const std::string form = "0 0 5 5 re f 1 1 2 2 re f";
  auto d = test::MakePage({"0 0 1 1 re f /Fm0 Do 0 0 10 10 re f"}, "<< /XObject << /Fm0 10 0 R >> >>",
                          {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", form)}});
  ElementReader r;
  std::vector<Int32> kinds;
  {
    ReaderSectionPtr page = ScopedBegin(r, d.page, nullptr);
    for (Element* e = r.Next(); e; e = r.Next()) {
      kinds.push_back(e->GetType());
      if (e->GetType() == Element::e_form) {
        // Lives only in this if block, so it is gone before the loop's next r.Next(), which has to
        // read from the page again and not from the form.
        ReaderSectionPtr inner = ScopedFormBegin(r);
        Int32 n = 0;
        while (r.Next()) ++n;
        EXPECT_EQ(n, 2);  // the form's two paths
      }
    }
  }
  // The form's section ended before the page went on with its last path.
  EXPECT_EQ(kinds, (std::vector<Int32>{Element::e_path, Element::e_form, Element::e_path}));
  // Both guards have ended their levels: the reader starts afresh.
  ReaderSectionPtr again = ScopedBegin(r, d.page, nullptr);
  ASSERT_NE(r.Next(), nullptr);
}

TEST(ScopedReaderSection, DefaultFormSectionStartsFromFullOpacity) {
  auto d = test::MakePage({"/GS0 gs /Fm0 Do /Fm0 Do"},
                          "<< /ExtGState << /GS0 << /ca 0.5 >> >> /XObject << /Fm0 10 0 R >> >>",
                          {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "0 0 5 5 re f")}});
  ElementReader r;
  std::vector<double> alphas;
  ReaderSectionPtr page = ScopedBegin(r, d.page, nullptr);
  bool first = true;
  for (Element* e = r.Next(); e; e = r.Next()) {
    if (e->GetType() != Element::e_form) continue;
    // Both Do operators run under /ca 0.5: the plain begin carries that into the form's path,
    // giving 0.5, while the default begin gives 1.0.
    ReaderSectionPtr inner = first ? ScopedFormBegin(r) : ScopedFormBeginDefault(r);
    first = false;
    for (Element* f = r.Next(); f; f = r.Next()) alphas.push_back(f->GetGState()->GetFillAlpha());
  }
  EXPECT_EQ(alphas, (std::vector<double>{0.5, 1.0}));
}

// Counts the calls of End.
class CountingReader : public ElementReader {
 public:
  bool End() override {
    ++ends;
    return ElementReader::End();
  }
  int ends = 0;
};

TEST(ScopedReaderSection, ABeginThatThrowsEndsAtOnce) {
  auto d = test::MakePage({"0 0 1 1 re f"});
  CountingReader r;
  {
    ReaderSectionPtr page = ScopedBegin(r, d.page, nullptr);
    ASSERT_NE(r.Next(), nullptr);  // a path, not a form
    EXPECT_THROW(ScopedFormBegin(r), Common::Exception);
    EXPECT_EQ(r.ends, 1);
  }
  // The failed form begin made one call and the page guard, on leaving the block, the other; 3
  // would mean the failed section ended twice.
  EXPECT_EQ(r.ends, 2);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
