#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Layout/FlowDocument/NumberLabels.h"
#include "Layout/FlowDocument/PaginationDescription.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;
using flow_test::Pages;
using flow_test::TextsIn;

// A document of pages separated by page breaks; each page holds the
// headings listed for it (style "Heading1", outline level 0, numbered
// when asked) and a 100 pt box. Every header shows the fields given.
struct HeadingDoc : FlowDoc {
  StyleHandle heading_style;
  HeadingDoc() {
    iStyleManager& styles = *doc.GetStyleManager();
    heading_style = styles.GetOrCreateNamedParagraphStyle(StringRef("Heading1"));
    styles.GetParagraphStyle(heading_style.index)->SetOutlineLevel(0);
  }
  SimpleParagraph* Heading(const std::string& text, bool numbered) {
    SimpleParagraph* p = AddParagraph(*Body(), heading_style, kInsertAtPosition, PositionRef(-1));
    p->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
    if (numbered) p->MakeListItemInNewList(StyleHandle());
    return p;
  }
  void Pages(const std::vector<std::vector<std::string>>& headings, bool numbered) {
    for (size_t i = 0; i < headings.size(); ++i) {
      if (i > 0) Body()->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak);
      for (const std::string& h : headings[i]) Heading(h, numbered);
      Box(Body(), 0, 100);
    }
  }
  // Header fields: (type, own text, number format).
  struct HeaderField {
    Int32 type;
    std::string text;
    UInt8 format;
  };
  void Header(const std::vector<HeaderField>& fields) {
    for (Int32 page : {kOddPages, kEvenPages}) {
      DocumentSection* header = Body()->GetOrCreateHeaderFooter(kHeader, page);
      for (const HeaderField& f : fields)
        header->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), f.type, f.text)
            ->SetNumberFormat(f.format);
    }
  }
};

// The field texts of each page's header (line markers left out), the
// first recorded page being page `first`.
std::vector<std::vector<std::string>> HeaderTexts(const test::RecordingContentHandler& h, size_t first = 1) {
  std::vector<std::vector<std::string>> out;
  const auto pages = Pages(h);
  for (size_t i = 0; i < pages.size(); ++i) {
    out.emplace_back();
    for (const std::string& text : TextsIn(pages[i], "<<*Header:" + std::to_string(i + first) + ":>>"))
      if (text.rfind("{{", 0) != 0) out.back().push_back(text);
  }
  return out;
}

TEST(RunningHeadingPaginationTest, HeadersShowTheHeadingsPlacedOnTheirPages) {
  using Texts = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string field;  // the running-heading field's own text
    Texts headings;     // per page
    bool numbered;
    Int32 chapter_style;
    Texts shown;  // per page: the running heading
  };
  const Case cases[] = {
      // The first heading of a page; a page without one carries the last.
      {"by style", "HeadLine1", {{"Alpha"}, {}, {"Beta", "Gamma"}, {}}, false, -1,
       {{"Alpha"}, {"Alpha"}, {"Beta"}, {"Gamma"}}},
      {"by style, spaced name", "Heading 1\f", {{}, {"Alpha"}, {}}, false, -1,
       {{"Heading 1\f"}, {"Alpha"}, {"Alpha"}}},
      // The level text of numbered headings: level 1 by the chapter style.
      {"by level", "Heading 1\f\\n", {{"Alpha"}, {}, {"Beta"}}, true, 1, {{"Alpha"}, {"Alpha"}, {"Beta"}}},
      // Unnumbered headings leave the level without text: the name shows.
      {"level of unnumbered headings", "Heading 1\f\\n", {{"Alpha"}}, false, 1, {{"Heading 1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadingDoc t;
    t.Pages(c.headings, c.numbered);
    t.Header({{kFieldRunningHeading, c.field, 0}});
    if (c.chapter_style >= 0) t.doc.GetPaginationDescription()->GetDefaultDescription().SetChapterStyle(c.chapter_style);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), static_cast<Int32>(c.headings.size()));
    EXPECT_EQ(HeaderTexts(h), c.shown);
  }
}

TEST(RunningHeadingPaginationTest, HeadingsInHeadersAreNotRecorded) {
  HeadingDoc t;
  t.Pages({{"Alpha"}, {}}, false);
  for (Int32 page : {kOddPages, kEvenPages}) {
    DocumentSection* header = t.Body()->GetOrCreateHeaderFooter(kHeader, page);
    SimpleParagraph* in_header = AddParagraph(*header, t.heading_style, kInsertAtPosition, PositionRef(-1));
    in_header->AppendText(StringRef("Masthead"));
    header->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), kFieldRunningHeading,
                                       std::string("HeadLine1"));
  }
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 2);
  EXPECT_EQ(HeaderTexts(h), (std::vector<std::vector<std::string>>{{"Alpha"}, {"Alpha"}}));
}

TEST(RunningHeadingPaginationTest, PageNumbersTakeTheChapterPrefixAndTheirFormats) {
  struct Case {
    const char* name;
    Int32 chapter_style;
    Int32 section_format;  // the description's page-number format
    UInt8 field_format;
    std::vector<std::string> shown;  // page number, then page count, per page
  };
  const Case cases[] = {
      {"page N of M", -1, Decimal, 0, {"1", "3", "2", "3", "3", "3"}},
      {"chapter prefix", 1, Decimal, 0, {"Alpha-1", "3", "Alpha-2", "3", "Beta-3", "3"}},
      {"section format", -1, UpperRoman, 0, {"I", "3", "II", "3", "III", "3"}},
      {"field format first", -1, UpperRoman, LowerLetter, {"a", "3", "b", "3", "c", "3"}},
      {"unknown section format", -1, 99, 0, {"1", "3", "2", "3", "3", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadingDoc t;
    t.Pages({{"Alpha"}, {}, {"Beta"}}, true);
    t.Header({{kFieldPageNumber, "", c.field_format}, {kFieldDocumentPageCount, "", 0}});
    SectionDescriptionRecord& d = t.doc.GetPaginationDescription()->GetDefaultDescription();
    if (c.chapter_style >= 0) d.SetChapterStyle(c.chapter_style);
    d.SetPageNumberFormat(c.section_format);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    p->SetPageCountValue(3);
    EXPECT_EQ(flow_test::PaginateAll(*p), 3);
    std::vector<std::string> shown;
    for (const auto& page : HeaderTexts(h)) shown.insert(shown.end(), page.begin(), page.end());
    EXPECT_EQ(shown, c.shown);
  }
}

// A reference to a target shows its own text (noted as unresolved) until
// the target's page is known, then that page's text.
TEST(RunningHeadingPaginationTest, ReferencePagesShowTheirTextUntilTheTargetIsPlaced) {
  HeadingDoc t;
  t.Pages({{}, {}}, false);
  t.Header({{kFieldReferencePage, "7", 0}, {kFieldReferencePage, "x7", 0}, {kFieldReferencePage, "99999999999", 0}});
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_TRUE(p->PaginateNextPage());
  EXPECT_EQ(p->Context().UnresolvedReferences(), (std::map<Int32, std::string>{{7, "7"}}));
  p->Context().RecordTargetPage(7, "iv");
  ASSERT_TRUE(p->PaginateNextPage());
  EXPECT_EQ(HeaderTexts(h), (std::vector<std::vector<std::string>>{{"7", "x7", "99999999999"},
                                                                    {"iv", "x7", "99999999999"}}));
}

// A reference target placed in the body records its page: references on
// later pages show that page's text, and the run's references settle.
TEST(RunningHeadingPaginationTest, PlacedTargetsGiveReferencesTheirPage) {
  HeadingDoc t;
  t.Box(t.Body(), 0, 100);
  t.Body()->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak);
  SimpleParagraph* p = flow_test::Paragraph(t.Body(), "see ");
  SimpleSignal* target = p->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalRefTarget);
  ElementStructureProps& props = target->CreateStructProps();
  props.m_id = 7;
  props.m_alias.Assign(StringRef("intro"));
  t.Body()->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak);
  t.Box(t.Body(), 0, 100);
  t.Header({{kFieldReferencePage, "7", 0}});
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*pagination), 3);
  // Headers are placed before the body: the target's own page still shows
  // the reference's text.
  EXPECT_EQ(HeaderTexts(h), (std::vector<std::vector<std::string>>{{"7"}, {"7"}, {"2"}}));
  const std::string* page = pagination->Context().TargetPageText(7);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(*page, "2");
}

// A restarted run lays the document out as the first run did: nothing of
// the headings or page numbers seen before carries into its pages.
TEST(RunningHeadingPaginationTest, ARestartedRunShowsWhatTheFirstRunShowed) {
  HeadingDoc t;
  t.Pages({{}, {"Two"}, {}}, true);
  t.Header({{kFieldRunningHeading, "Heading1", 0}, {kFieldPageNumber, "", 0}, {kFieldFootnoteNumber, "", 0}});
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 3);
  const auto first = HeaderTexts(h);
  const auto first_calls = h.Calls();
  h.Clear();
  p->Restart();
  ASSERT_EQ(flow_test::PaginateAll(*p), 3);
  EXPECT_EQ(HeaderTexts(h), first);
  EXPECT_EQ(h.Calls(), first_calls);
}

// Pages laid out again from the page cache show the headings they showed
// the first time, not those the run had reached.
TEST(RunningHeadingPaginationTest, RewoundPagesShowTheirOwnRunningHeadings) {
  HeadingDoc t;
  t.Pages({{"One"}, {}, {"Three"}, {}}, false);
  t.Header({{kFieldRunningHeading, "HeadLine1", 0}});
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  p->EnablePageCache();
  ASSERT_EQ(flow_test::PaginateAll(*p), 4);
  const auto first = HeaderTexts(h);
  for (Int32 k : {2, 4, 1}) {
    h.Clear();
    ASSERT_EQ(p->RewindToPage(k), k);
    ASSERT_EQ(flow_test::PaginateAll(*p), 5 - k);
    const auto again = HeaderTexts(h, static_cast<size_t>(k));
    ASSERT_EQ(again.size(), static_cast<size_t>(5 - k));
    for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i], first[k - 1 + i]) << "page " << k + i;
  }
}

// Answers "page N" on pages it is asked on, nothing when told to refuse.
class PageTextProvider : public iFieldTextProvider {
 public:
  bool FieldText(PaginationContext& context, std::string& text) override {
    ++asked;
    if (refuse) return false;
    text = "page " + std::to_string(context.DisplayPageNumber());
    return true;
  }
  bool refuse = false;
  int asked = 0;
};

// A computed-text field shows what its provider answers on each page; with
// no provider, or one that answers nothing, its own text.
TEST(RunningHeadingPaginationTest, ComputedTextFieldsAskTheirProvider) {
  HeadingDoc t;
  t.Pages({{}, {}}, false);
  t.Header({{kFieldComputedText, "own", 0}, {kFieldComputedText, "plain", 0}, {kFieldComputedText, "refused", 0}});
  auto answering = std::make_shared<PageTextProvider>();
  auto refusing = std::make_shared<PageTextProvider>();
  refusing->refuse = true;
  for (Int32 page : {kOddPages, kEvenPages}) {
    iContentElement* field = t.Body()->GetOrCreateHeaderFooter(kHeader, page)->FirstChild();
    static_cast<PageFieldElement*>(field)->SetTextProvider(answering);
    static_cast<PageFieldElement*>(field->Next()->Next())->SetTextProvider(refusing);
  }
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 2);
  EXPECT_EQ(HeaderTexts(h),
            (std::vector<std::vector<std::string>>{{"page 1", "plain", "refused"}, {"page 2", "plain", "refused"}}));
  EXPECT_GE(refusing->asked, 2);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
