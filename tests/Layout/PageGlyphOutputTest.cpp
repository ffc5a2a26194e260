// Page buffers that carry recorded drawing and glyph runs, and paginated
// text that reaches the PDF content writer as glyphs pdftotext reads back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/SimpleFixedContentElement.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseSink.h"
#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/PositionTrackingHandler.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;
using flow_test::Pages;

std::string Words(int count) {
  static const char* const kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += kWords[i % 8] + std::to_string(i);
  }
  return text;
}

using flow_test::Paragraph;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A recording of one stroked line from (100, 200) to (400, 200): it leaves
// its own current point 400 to the right of where it began.
std::shared_ptr<BasicContentBuffer> LineRecording() {
  auto r = std::make_shared<BasicContentBuffer>();
  r->SetStrokeColor(0xFF000000u);
  r->MoveRelative(100, 200);
  r->LineRelative(300, 0);
  return r;
}

TEST(PageGlyphOutputTest, RecordingsReplayAtTheirOffsetAndLeaveThePointWhereItWas) {
  auto recording = LineRecording();
  PageContentBuffer page;
  page.AddRecording(1000, 2000, recording);
  page.AddRecording(5000, 6000, recording);  // one recording placed twice
  page.AddBox(10, 20, 30, 40, 1);
  page.Shift(100);
  page.AddRecording(0, 0, nullptr);  // nothing to place: no op
  ASSERT_EQ(page.Ops().size(), 3u);

  test::RecordingContentHandler calls;
  page.Replay(calls);
  // Each placement strokes its line from offset + (100, 200); every move
  // the recording made is undone before the next op.
  const std::vector<std::string> expected = {
      "MoveRelative(1100,2300)", "LineRelative(300,0)", "MoveRelative(-1400,-2300)",
      "MoveRelative(5100,6300)", "LineRelative(300,0)", "MoveRelative(-5400,-6300)",
      "OnBoundingBox(10,120,30,40,1)"};
  std::vector<std::string> moves;
  for (const std::string& c : calls.Calls())
    if (c.rfind("MoveRelative", 0) == 0 || c.rfind("LineRelative", 0) == 0 || c.rfind("OnBoundingBox", 0) == 0)
      moves.push_back(c);
  EXPECT_EQ(moves, expected);
  EXPECT_EQ(flow_test::Count(calls.Calls(), "SetStrokeColor"), 2u);
  // The page buffer shares the recording rather than copying it.
  EXPECT_EQ(recording.use_count(), 3);
}

TEST(PageGlyphOutputTest, FullContentListsAndPooledBuffersReplayAtTheirOffset) {
  // A pooled buffer with a nested child: captured once, expanded.
  BufferPool pool;
  const BufferHandle parent = pool.GetNewBuffer();
  const BufferHandle child = pool.GetNewBuffer();
  pool.GetBuffer(parent)->MoveRelative(10, 20);
  for (Int32 i = 0; i < 101; ++i) pool.GetBuffer(child)->OnRefPosition(i);  // large: nested, not copied
  pool.AdoptChildBuffer(*pool.GetBuffer(parent), child);
  pool.GetBuffer(parent)->OnNamedRect(TextView("a", 1), 0, 0, 5, 5);
  std::shared_ptr<const ContentBufferSink> captured = PageContentBuffer::CapturePooled(*pool.GetBuffer(parent), pool);
  pool.ReleaseBuffer(parent);  // the page keeps its own copy

  PageContentBuffer page;
  page.AddRecordedContent(1000, 2000, captured);
  page.Shift(5);
  page.AddRecordedContent(0, 0, nullptr);  // no op
  ASSERT_EQ(page.Ops().size(), 1u);
  test::RecordingContentHandler calls;
  page.Replay(calls);
  EXPECT_EQ(flow_test::Count(calls.Calls(), "OnRefPosition"), 101u);
  EXPECT_EQ(flow_test::Count(calls.Calls(), "OnNamedRect(\"a\",0,0,5,5)"), 1u);
  // One move to the content's point before it draws, one back after it.
  ASSERT_GE(calls.Calls().size(), 2u);
  EXPECT_EQ(calls.Calls().front(), "MoveRelative(1010,2025)");
  EXPECT_EQ(calls.Calls().back(), "MoveRelative(-1010,-2025)");
  EXPECT_EQ(flow_test::Count(calls.Calls(), "MoveRelative"), 2u);
}

TEST(PageGlyphOutputTest, GlyphRunsReplayWithTheirFontAndMoveWithShift) {
  auto font = std::make_shared<GlyphRunFont>();
  font->metrics[0] = 400;
  font->metrics[1] = -100;
  font->state.font_size = 480;
  std::vector<GlyphEntry> glyphs(3);
  for (Int32 i = 0; i < 3; ++i) glyphs[i] = GlyphEntry{i * 200, 0, 10 + i, 200, static_cast<UInt32>('a' + i), 1};
  PageContentBuffer page;
  page.AddGlyphRun(700, 900, font, glyphs);
  page.AddGlyphRun(0, 0, font, {});       // no glyphs: no op
  page.AddGlyphRun(0, 0, nullptr, glyphs);  // no font: no op
  page.Shift(-50);
  ASSERT_EQ(page.Ops().size(), 1u);
  EXPECT_EQ(page.Ops()[0].glyphs->size(), 3u);

  test::RecordingContentHandler calls;
  page.Replay(calls);
  EXPECT_EQ(calls.Calls(), (std::vector<std::string>{"MoveRelative(700,850)", "SetTextState()", "SetFont(400,-100,0)",
                                                     "ShowGlyphs(3)", "MoveRelative(-700,-850)"}));
}

SimpleFixedContentElement* Fixed(DocumentSection* section, Int32 y, Int32 height, const char* alias) {
  SimpleFixedContentElement* e = AddFixedContentElement(*section, kInsertAtPosition, PositionRef(-1));
  e->ContentBuffer().SetFillColor(0xFF112233u);
  e->ContentBuffer().Rect(40, y, 400, height);
  e->SetAlias(StringRef(alias));
  return e;
}

TEST(PageGlyphOutputTest, FixedContentIsPlacedAsItsRecordingAndTakesItsHeight) {
  FlowDoc t;
  Fixed(t.Body(), 80, 200, "logo");
  FlowDoc::Box(t.Body(), 0, 10);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 1u);
  const auto& calls = pages[0];
  // The recording's top-left corner lands at the body's top-left corner
  // (2880, 2880): its origin is 40 left of and 80 above it.
  const auto begin = std::find(calls.begin(), calls.end(), "BeginStructure(\"<<Figure::logo>>\")");
  ASSERT_NE(begin, calls.end());
  const auto rect = std::find(begin, calls.end(), "Rect(40,80,400,200)");
  ASSERT_NE(rect, calls.end());
  EXPECT_EQ(*(rect - 1), "MoveRelative(2840,2800)");
  EXPECT_EQ(*(rect + 1), "MoveRelative(-2840,-2800)");
  EXPECT_EQ(*(rect + 2), "EndStructure(\"<<Figure::logo>>\")");
  // The box after it starts below its 200 units.
  const auto boxes = flow_test::Boxes(calls, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].y, 2880 + 200);
}

TEST(PageGlyphOutputTest, FixedContentThatDoesNotFitGoesToTheNextPage) {
  struct Case {
    Int32 height;     // of the recording
    size_t on_first;  // figures on the first page
  };
  // The body is 25920 high and a 25000 box comes first: 920 are left.
  const Case cases[] = {{900, 1}, {925, 1}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    FlowDoc t;
    FlowDoc::Box(t.Body(), 0, 625);  // 25000 units
    Fixed(t.Body(), 0, c.height, "f");
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = Pages(h);
    ASSERT_FALSE(pages.empty());
    // Short by under 1 % still fits; more goes on, drawn whole on page 2.
    EXPECT_EQ(flow_test::Count(pages[0], "<<Figure::f>>"), 2 * c.on_first);
    EXPECT_EQ(pages.size(), c.on_first == 1 ? 1u : 2u);
    if (c.on_first == 0) {
      EXPECT_EQ(flow_test::Count(pages[1], "Rect(40,0,400,1000)"), 1u);
    }
  }
}

TEST(PageGlyphOutputTest, FixedContentTooWideForTheColumnGoesOnUnlessItMustBeTaken) {
  struct Case {
    bool box_before;  // something placed above it on the page
    Int32 width;      // of the recording; the column is 18720 wide
    size_t pages;
    size_t on_first;  // figures on the first page
  };
  const Case cases[] = {
      {true, 18720, 1, 1},   // exactly the column
      {true, 18800, 1, 1},   // 80 over: under 1 % of its width, tolerated
      {true, 19200, 2, 0},   // 480 over (2.5 %): tried again on the next page
      {false, 19200, 1, 1},  // first on the page: taken as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.box_before << " " << c.width);
    FlowDoc t;
    if (c.box_before) FlowDoc::Box(t.Body(), 0, 10);
    SimpleFixedContentElement* e = AddFixedContentElement(*t.Body(), kInsertAtPosition, PositionRef(-1));
    e->ContentBuffer().Rect(0, 0, c.width, 100);
    e->SetAlias(StringRef("wide"));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), c.pages);
    EXPECT_EQ(flow_test::Count(pages[0], "<<Figure::wide>>"), 2 * c.on_first);
    // Drawn whole wherever it lands, at the top of the page it moved to.
    EXPECT_EQ(flow_test::Count(pages.back(), "Rect(0,0," + std::to_string(c.width) + ",100)"), 1u);
  }
  // Placed tolerated, the placement is marked oversize; within the column
  // it is not.
  for (const Int32 width : {18720, 18800}) {
    FlowDoc t;
    SimpleFixedContentElement* e = AddFixedContentElement(*t.Body(), kInsertAtPosition, PositionRef(-1));
    e->ContentBuffer().Rect(0, 0, width, 100);
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    auto* fixed = dynamic_cast<MutableFixedContent*>(e->CreateMutable(nullptr, &pagination->Context()));
    ASSERT_NE(fixed, nullptr);
    PageContentBuffer out;
    PlacementRecord record = flow_test::AreaAt(out, 2880, 2880, 18720, 25920);
    record.used = 10;
    ResultBox placed;
    PlaceChild(fixed, record, placed);
    EXPECT_TRUE(placed.PlacedWhole()) << width;
    EXPECT_EQ(placed.Placed(), fixed);
    EXPECT_EQ((placed.Flags() & ResultBox::kToleratedOverflow) != 0, width > 18720) << width;
  }
}

TEST(PageGlyphOutputTest, FixedContentCopiesShareOneRecording) {
  FlowDoc t;
  SimpleFixedContentElement* e = Fixed(t.Body(), 0, 100, "f");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  iMutableElement* laid_out = e->CreateMutable(nullptr, &pagination->Context());
  auto* fixed = dynamic_cast<MutableFixedContent*>(laid_out);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->Height(), 100);
  EXPECT_EQ(fixed->Width(), 400);
  auto* copy = dynamic_cast<MutableFixedContent*>(CloneMutablePart(fixed));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, fixed);
  EXPECT_EQ(copy->Recording(), fixed->Recording());
  // Editing the document's recording afterwards leaves the laid-out one.
  e->ClearContent();
  EXPECT_EQ(fixed->Recording()->BoundingBox().h, 100);
}

// The rest draws with DejaVu Sans, embedded in the documents as "Arial"
// (the root style's family), so no system font set-up is needed.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class PaginatedGlyphsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = std::make_shared<const std::string>(ReadFile(kFontFile));
    if (font->empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  void Embed(SimpleFlowDocument& doc) const { doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, font); }
  std::shared_ptr<const std::string> font;
};

TEST_F(PaginatedGlyphsTest, ShapedAdvancesMeasureTheLinesThatAreDrawn) {
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, font);
  PaginationContext context(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
  context.EnableGlyphOutput(&embedded);
  PageTextFonts& fonts = *context.TextFonts();
  EXPECT_EQ(&context.LineMeasurer(), static_cast<iLineTextMeasurer*>(&fonts));
  std::vector<GlyphEntry> glyphs;
  ASSERT_TRUE(fonts.ShapeText(StringRef("Wave"), nullptr, glyphs));
  ASSERT_EQ(glyphs.size(), 4u);
  std::vector<Int32> advances;
  fonts.MeasureCharacters(StringRef("Wave"), nullptr, advances);
  ASSERT_EQ(advances.size(), 4u);
  Int32 measured = 0, shaped = 0;
  for (size_t i = 0; i < 4; ++i) {
    measured += advances[i];
    shaped += glyphs[i].advance;
    EXPECT_GT(glyphs[i].glyph, 0);
    EXPECT_EQ(glyphs[i].code, static_cast<UInt32>("Wave"[i]));
  }
  EXPECT_EQ(measured, shaped);
  EXPECT_GE(glyphs[3].x, glyphs[0].x + glyphs[0].advance);
  // One face and one run font serve every request of the same style.
  EXPECT_EQ(fonts.FontFor(nullptr), fonts.FontFor(nullptr));
  EXPECT_EQ(fonts.FaceCount(), 1u);
  EXPECT_EQ(fonts.FontFor(nullptr)->state.font_size, 480);
}

TEST_F(PaginatedGlyphsTest, WithoutGlyphOutputLinesCarryNoGlyphs) {
  FlowDoc t;
  Embed(t.doc);
  Paragraph(t.Body(), Words(30));
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  EXPECT_EQ(flow_test::Count(h.Calls(), "ShowGlyphs"), 0u);
  EXPECT_GT(flow_test::Count(h.Calls(), "{{NextLine}}"), 0u);
}

TEST_F(PaginatedGlyphsTest, AParagraphPaginatedIntoPdfReadsBackInOrder) {
  const std::string text = Words(1200);
  testing_support::TempDir dir;
  const std::string pdf_path = dir.File("flow.pdf"), txt_path = dir.File("flow.txt");
  Int32 pages = 0;
  {
    FlowDoc t;
    Embed(t.doc);
    Paragraph(t.Body(), text);
    RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
    PDF::PDFDoc pdf(sdf);
    {
      PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
      auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
      pagination->EnableGlyphOutput();
      pages = flow_test::PaginateAll(*pagination);
      pagination->Finish();
      EXPECT_EQ(static_cast<Int32>(out.PagesBegun()), pages);
    }
    sdf->SaveToPath(pdf_path, SDF::SDFDoc::e_classic_xref);
  }
  EXPECT_GE(pages, 2);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf_path + "' > /dev/null 2>&1"), 0);
  ASSERT_EQ(testing_support::RunCommand("pdftotext '" + pdf_path + "' '" + txt_path + "' 2>/dev/null"), 0);
  std::istringstream words(ReadFile(txt_path));
  std::vector<std::string> read;
  for (std::string w; words >> w;) read.push_back(w);
  std::istringstream original(text);
  std::vector<std::string> expected;
  for (std::string w; original >> w;) expected.push_back(w);
  EXPECT_EQ(read, expected);
}

// A list label's glyphs stand between the markers that announce and end a
// list symbol; the item's own text and a paragraph without a label have
// none.
TEST_F(PaginatedGlyphsTest, AListLabelIsDrawnBetweenItsMarkers) {
  FlowDoc t;
  Embed(t.doc);
  iStyleManager* styles = t.doc.GetStyleManager();
  const StyleHandle list = styles->CreateListStyle();
  auto* numbered = dynamic_cast<SimpleListStyle*>(styles->GetListStyle(list.index));
  ASSERT_NE(numbered, nullptr);
  numbered->MutableLevel(0).SetOrdered(true);
  numbered->MutableLevel(0).SetFormat(StringRef("{0}."));
  Paragraph(t.Body(), "plain text")->MakeListItemInNewList(list);
  Paragraph(t.Body(), "no label");
  test::RecordingContentHandler h;
  {
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    pagination->EnableGlyphOutput();
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  }
  std::vector<std::string> order;
  for (const std::string& c : h.Calls()) {
    if (c == "OnTextSignal(\"{{ExpectListSymbol}}1\")") order.push_back("begin");
    else if (c == "OnTextSignal(\"{{ExpectListSymbol}}0\")") order.push_back("end");
    else if (c.rfind("ShowGlyphs", 0) == 0) order.push_back("glyphs");
  }
  // The label, then the item's text, then the second paragraph's text.
  ASSERT_GE(order.size(), 5u) << ::testing::PrintToString(order);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
            (std::vector<std::string>{"begin", "glyphs", "end"}));
  EXPECT_EQ(std::count(order.begin(), order.end(), "begin"), 1);
  EXPECT_EQ(std::count(order.begin(), order.end(), "end"), 1);
  EXPECT_GE(std::count(order.begin(), order.end(), "glyphs"), 3);
}

// Linked text is drawn inside its link: the run's glyphs between the
// link's markers, so the PDF writer makes link annotations over them; a
// tab inside the link is a space of the link too.
TEST_F(PaginatedGlyphsTest, LinkedTextBecomesLinksOverItsGlyphs) {
  FlowDoc t;
  Embed(t.doc);
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle style = styles.CreateTextStyle();
  styles.GetTextStyle(style.index)->SetFontSize(12);
  SimpleParagraph* p = Paragraph(t.Body(), "see ");
  const std::string linked = "the\tsite", target = "https://example.test/";
  AddHyperLinkTextRun(*p, StringRef(linked.data(), static_cast<UInt32>(linked.size())), style,
                      StringRef(target.data(), static_cast<UInt32>(target.size())), kInsertAtPosition,
                      PositionRef(-1));
  const std::string rest = " now";
  const StringRef rest_ref(rest.data(), static_cast<UInt32>(rest.size()));
  p->AppendDefaultStyledRun(&rest_ref);

  // What the page records: one link over the linked text's glyphs and one
  // for the tab's space, each inside its own structure.
  test::RecordingContentHandler h;
  {
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    pagination->EnableGlyphOutput();
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  }
  std::vector<std::string> order;
  for (const std::string& c : h.Calls()) {
    if (c.rfind("BeginStructure(\"<<Link::", 0) == 0) order.push_back("begin");
    else if (c.rfind("EndStructure(\"<<Link::", 0) == 0) order.push_back("end");
    else if (c == "OnTextSignal(\"{{URL}}" + target + "\")") order.push_back("url");
    else if (c == "OnTextSignal(\"{{URL_END}}" + target + "\")") order.push_back("url end");
    else if (c.rfind("ShowGlyphs", 0) == 0 && (order.empty() || order.back() != "glyphs")) order.push_back("glyphs");
  }
  EXPECT_EQ(order, (std::vector<std::string>{"glyphs", "begin", "url", "glyphs", "url end", "end", "glyphs", "begin",
                                             "url", "url end", "end"}));

  // Through the PDF writer: link annotations to the address over the
  // linked words only, not over "see " before them.
  RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
  PDF::PDFDoc pdf(sdf);
  {
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    pagination->Finish();
  }
  SDF::Obj* annots = pdf.GetPage(1).GetSDFObj()->FindObj("Annots");
  ASSERT_NE(annots, nullptr);
  annots = annots->Resolve();
  ASSERT_GE(annots->Size(), 2u) << "the linked words are two glyph runs";
  for (UInt32 i = 0; i < annots->Size(); ++i) {
    SDF::Obj* a = annots->GetAt(i)->Resolve();
    SDF::Obj* action = a->FindObj("A")->Resolve();
    EXPECT_EQ(action->FindObj("S")->GetName(), std::string("URI"));
    SDF::Obj* rect = a->FindObj("Rect")->Resolve();
    EXPECT_GT(rect->GetAt(0)->GetNumber(), 72 + 12) << "right of \"see \"";
    EXPECT_LT(rect->GetAt(2)->GetNumber(), 72 + 200);
  }
}

// Where glyph runs land: the point follows the moves, each run's extent
// is kept with the run's text.
class GlyphExtents : public NullContentStream {
 public:
  struct Run {
    Int32 left, right, baseline;
    std::string text;
  };
  void MoveRelative(Int32 dx, Int32 dy) override { m_x += dx, m_y += dy; }
  void BeginPage(Int32, Int32) override { m_x = m_y = 0; }
  void ShowGlyphs(const GlyphRunView& run) override {
    const auto* g = static_cast<const GlyphEntry*>(run.glyphs);
    // The right edge of the last glyph that is not a space (a line's
    // trailing space may hang past the column).
    UInt32 last = run.count - 1;
    while (last > 0 && g[last].code == ' ') --last;
    Run r{m_x + g[0].x, m_x + g[last].x + g[last].advance, m_y, ""};
    for (UInt32 i = 0; i < run.count; ++i) r.text += static_cast<char>(g[i].code);
    runs.push_back(r);
  }
  std::vector<Run> runs;

 private:
  Int32 m_x = 0, m_y = 0;
};

// A tab stop's leader fills the tab with whole copies set flush against
// the tab's end, between the fill markers; a stop without one draws none.
TEST_F(PaginatedGlyphsTest, TabLeadersFillTheirTabsFlushAgainstTheText) {
  for (const char* fill : {".", "-=", "", "  "}) {
    SCOPED_TRACE(fill);
    FlowDoc t;
    Embed(t.doc);
    iStyleManager& styles = *t.doc.GetStyleManager();
    const StyleHandle para = styles.CreateParagraphStyle();
    Tab stop;
    stop.SetPosition(6000).SetAlignment(Tab::TabDirectionLeft).SetFillString(StringRef(fill));
    styles.GetParagraphStyle(para.index)->AddTabStop(stop);
    SimpleParagraph* p = AddParagraph(*t.Body(), para, kInsertAtPosition, PositionRef(-1));
    const std::string text = "a\tb";
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
    GlyphExtents out;
    {
      auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
      pagination->EnableGlyphOutput();
      ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    }
    test::RecordingContentHandler h;
    {
      auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      pagination->EnableGlyphOutput();
      ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    }
    const size_t begins = flow_test::Count(h.Calls(), "{{ExpectFillText}}1");
    EXPECT_EQ(flow_test::Count(h.Calls(), "{{ExpectFillText}}0"), begins);
    // A leader of white space only tells the output the width to fill.
    EXPECT_EQ(flow_test::Count(h.Calls(), "{{WhitespaceFill}}"), *fill == ' ' ? 1u : 0u);
    if (*fill == 0 || *fill == ' ') {
      EXPECT_EQ(begins, 0u);
      EXPECT_EQ(out.runs.size(), 2u);
      continue;
    }
    EXPECT_EQ(begins, 1u);
    ASSERT_EQ(out.runs.size(), 3u);
    // (The leader is drawn after the line's text.)
    std::sort(out.runs.begin(), out.runs.end(), [](const auto& x, const auto& y) { return x.left < y.left; });
    const auto& a = out.runs[0];
    const auto& dots = out.runs[1];
    const auto& b = out.runs[2];
    EXPECT_EQ(a.text, "a");
    EXPECT_EQ(b.text, "b");
    EXPECT_EQ(b.left, 2880 + 6000) << "the text after the tab starts at the stop";
    EXPECT_EQ(dots.right, b.left) << "the leader ends where the tab does";
    EXPECT_GE(dots.left, a.right);
    // Whole copies only, as many as fit.
    const std::string unit = fill;
    ASSERT_EQ(dots.text.size() % unit.size(), 0u);
    for (size_t i = 0; i < dots.text.size(); ++i) EXPECT_EQ(dots.text[i], unit[i % unit.size()]);
    const Int32 copy = (dots.right - dots.left) / static_cast<Int32>(dots.text.size() / unit.size());
    EXPECT_LT(dots.left - a.right, copy) << "no room for one more copy";
  }
}

// A line too wide under the place-all rule becomes a fill of "#", drawn
// between the fill markers so that the output knows the glyphs for a fill.
TEST_F(PaginatedGlyphsTest, AHashFillIsDrawnBetweenTheFillMarkers) {
  FlowDoc t;
  Embed(t.doc);
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle para = styles.CreateParagraphStyle();
  styles.GetParagraphStyle(para.index)->SetLineBreakingRule(4);
  SimpleParagraph* p = AddParagraph(*t.Body(), para, kInsertAtPosition, PositionRef(-1));
  const std::string text(400, 'w');
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  pagination->EnableGlyphOutput();
  ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  const std::vector<std::string>& calls = h.Calls();
  auto find = [&](const std::string& needle) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].find(needle) != std::string::npos) return i;
    return calls.size();
  };
  EXPECT_EQ(flow_test::Count(calls, "{{ExpectFillText}}1"), 1u);
  EXPECT_EQ(flow_test::Count(calls, "{{ExpectFillText}}0"), 1u);
  EXPECT_EQ(flow_test::Count(calls, "ShowGlyphs"), 1u) << "the fill is the line's only text";
  const size_t begin = find("{{ExpectFillText}}1"), glyphs = find("ShowGlyphs"), end = find("{{ExpectFillText}}0");
  EXPECT_LT(begin, glyphs);
  EXPECT_LT(glyphs, end);
  EXPECT_LT(end, calls.size());
}

// With formatting marks shown a line's spaces draw the face's middle dot
// and keep their advances and character codes; without them they draw the
// space glyph.
TEST_F(PaginatedGlyphsTest, SpacesShowAsMiddleDotsWithFormattingMarks) {
  struct Glyphs final : NullContentStream {
    void ShowGlyphs(const GlyphRunView& run) override {
      const auto* g = static_cast<const GlyphEntry*>(run.glyphs);
      for (UInt32 i = 0; i < run.count; ++i) all.push_back(g[i]);
    }
    std::vector<GlyphEntry> all;
  };
  Int32 space_advance[2] = {0, 0};
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    FlowDoc t;
    Embed(t.doc);
    t.doc.GetPaginationOptions().SetShowFormattingMarks(shown);
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    const std::string text = "a b \xC2\xB7";
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
    Glyphs out;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    // The line's own text comes first (the section's break mark follows
    // when marks are shown).
    Int32 space = -1, dot = -1;
    for (const GlyphEntry& g : out.all) {
      if (g.code == 0xB7) {
        dot = g.glyph;
        break;
      }
      if (g.code == ' ') space = g.glyph, space_advance[shown] = g.advance;
    }
    ASSERT_GE(space, 0);
    ASSERT_GT(dot, 0);
    EXPECT_EQ(space == dot, shown);
  }
  EXPECT_EQ(space_advance[0], space_advance[1]) << "a shown space keeps its advance";
}

TEST_F(PaginatedGlyphsTest, ShapedLinesStayInsideTheColumn) {
  FlowDoc t;
  Embed(t.doc);
  const std::string text = Words(400);
  Paragraph(t.Body(), text);
  GlyphExtents out;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  pagination->EnableGlyphOutput();
  flow_test::PaginateAll(*pagination);
  ASSERT_GT(out.runs.size(), 300u);
  std::string drawn;
  Int32 widest = 0, baseline = -1, lines = 0;
  for (const auto& r : out.runs) {
    EXPECT_GE(r.left, 2880);
    EXPECT_LE(r.right, 2880 + 18720) << r.text;
    widest = std::max(widest, r.right);
    if (r.baseline != baseline) ++lines, baseline = r.baseline;
    drawn += r.text;
  }
  // The lines are filled (within a word of the edge), and every character
  // of the text is drawn once, in order.
  EXPECT_GT(widest, 2880 + 18720 - 2400);
  EXPECT_GT(lines, 10);
  std::string letters = text;
  std::erase(letters, ' ');
  std::erase(drawn, ' ');
  EXPECT_EQ(drawn, letters);
}

// Saves what the pagination writes through the PDF content writer; answers
// the pages pdftotext reads (split at form feeds) and qpdf's verdict.
struct PdfRun {
  std::vector<std::string> pages;
  int qpdf = -1;
  Int32 paginated = 0;
};
template <class Setup>
PdfRun PaginateToPdf(SimpleFlowDocument& doc, Setup setup) {
  PdfRun run;
  testing_support::TempDir dir;
  const std::string pdf_path = dir.File("flow.pdf"), txt_path = dir.File("flow.txt");
  RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
  {
    PDF::PDFDoc pdf(sdf);
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    setup(*pagination);
    run.paginated = flow_test::PaginateAll(*pagination);
    pagination->Finish();
  }
  sdf->SaveToPath(pdf_path, SDF::SDFDoc::e_classic_xref);
  run.qpdf = testing_support::RunCommand("qpdf --check '" + pdf_path + "' > /dev/null 2>&1");
  if (testing_support::RunCommand("pdftotext '" + pdf_path + "' '" + txt_path + "' 2>/dev/null") != 0) return run;
  const std::string text = ReadFile(txt_path);
  std::string page;
  for (char c : text) {
    if (c == '\f') {
      run.pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  if (!page.empty()) run.pages.push_back(page);
  return run;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST_F(PaginatedGlyphsTest, TheEndToEndDocumentDrawsItsTextFieldsAndNotes) {
  // Header and footer fields, body text around a float with a footnote
  // continued over pages, then a section of two balanced columns.
  FlowDoc t;
  Embed(t.doc);
  DocumentSection* body = t.Body();
  t.AddHeaderAndFooter(body);
  const std::string opening = Words(120);
  Paragraph(body, opening);
  FlowDoc::Float(body, 100, 150);
  SimpleReference* note = FlowDoc::Note(body, 0, 0);
  const std::string note_text = "notetext " + Words(30);
  Paragraph(note->Target(), note_text);
  for (int i = 0; i < 3; ++i) FlowDoc::Box(body, 0, 150);
  DocumentSection* columns = t.doc.AddSection();
  t.AddHeaderAndFooter(columns);
  columns->AddPercentageColumn(false, 1, 20);
  columns->AddPercentageColumn(false, 1, 0);
  const std::string column_text = "columntext " + Words(60);
  Paragraph(columns, column_text);

  const PdfRun first = PaginateToPdf(t.doc, [](SimplePagination&) {});
  ASSERT_GE(first.paginated, 2);
  const Int32 count = first.paginated;
  const PdfRun run = PaginateToPdf(t.doc, [count](SimplePagination& p) { p.SetPageCountValue(count); });
  EXPECT_EQ(run.qpdf, 0);
  ASSERT_EQ(static_cast<Int32>(run.pages.size()), count);
  std::vector<std::string> all;
  for (size_t i = 0; i < run.pages.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string> words = WordsOf(run.pages[i]);
    ASSERT_GE(words.size(), 2u);
    // The header's page number comes first, the footer's page count last.
    EXPECT_EQ(words.front(), std::to_string(i + 1));
    EXPECT_EQ(words.back(), std::to_string(count));
    all.insert(all.end(), words.begin() + 1, words.end() - 1);
  }
  // Every word of the three texts is drawn once, each text in order.
  for (const std::string* text : {&opening, &note_text, &column_text}) {
    const std::vector<std::string> expected = WordsOf(*text);
    size_t at = 0;
    for (const std::string& w : all)
      if (at < expected.size() && w == expected[at]) ++at;
    EXPECT_EQ(at, expected.size()) << text->substr(0, 20);
  }
}

TEST_F(PaginatedGlyphsTest, TheLineBoxIsTheFacesWindowsMetricsAtTheTextsSize) {
  // DejaVu Sans: 2048 units per em, Windows ascent 1901 and descent 483,
  // hhea the same; not the ascender grid-fitted at the face's 12 pt.
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, font);
  PaginationContext context(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
  context.EnableGlyphOutput(&embedded);
  const struct {
    double points;
    Int32 above, below;
  } cases[] = {{12, 446, 113}, {10, 371, 95}, {30, 1114, 283}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.points);
    SimpleTextStyle style;
    style.SetFontSize(c.points);
    const std::pair<Int32, Int32> box = context.TextFonts()->LineBox(&style);
    EXPECT_EQ(box.first, c.above);
    EXPECT_EQ(box.second, c.below);
  }
}

TEST_F(PaginatedGlyphsTest, ScriptTextIsSetSmallerAndOffTheBaseline) {
  // 12 pt text; document modes 0 and 2 (the face's OS/2 table decides the
  // shift in mode 0, fixed shares of the size in mode 2).
  struct Case {
    Int32 mode;
    bool super, sub;
    Int32 size;  // 1/40 pt
    Int32 shift_low, shift_high;
  };
  const Case cases[] = {
      {0, false, false, 480, 0, 0},   {0, true, false, 288, -120, -60}, {0, false, true, 288, 20, 120},
      {2, true, false, 320, -240, -240}, {2, false, true, 320, 96, 96},
  };
  EmbeddedFontTable embedded;
  embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, font);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " super " << c.super << " sub " << c.sub);
    PaginationContext context(nullptr, nullptr, SimplePaginationOptions(), c.mode, nullptr);
    context.EnableGlyphOutput(&embedded);
    PageTextFonts& fonts = *context.TextFonts();
    SimpleTextStyle style;
    style.SetFontSize(12).SetSuperscript(c.super).SetSubscript(c.sub);
    ASSERT_NE(fonts.FontFor(&style), nullptr);
    EXPECT_EQ(fonts.FontFor(&style)->state.font_size, c.size);
    const Int32 shift = fonts.BaselineOffset(&style);
    EXPECT_GE(shift, c.shift_low);
    EXPECT_LE(shift, c.shift_high);
    // Measured and drawn at the smaller size alike.
    std::vector<Int32> advances;
    fonts.MeasureCharacters(StringRef("MMMM"), &style, advances);
    std::vector<GlyphEntry> glyphs;
    ASSERT_TRUE(fonts.ShapeText(StringRef("MMMM"), &style, glyphs));
    SimpleTextStyle plain;
    plain.SetFontSize(12);
    std::vector<Int32> plain_advances;
    fonts.MeasureCharacters(StringRef("MMMM"), &plain, plain_advances);
    Int64 measured = 0, drawn = 0, full = 0;
    for (size_t i = 0; i < 4; ++i) measured += advances[i], drawn += glyphs[i].advance, full += plain_advances[i];
    EXPECT_EQ(measured, drawn);
    EXPECT_NEAR(static_cast<double>(measured), static_cast<double>(full) * c.size / 480, 4.0);
    // The line box shrinks with the size.
    EXPECT_NEAR(fonts.LineBox(&style).first, fonts.LineBox(&plain).first * c.size / 480, 2);
  }
}

TEST_F(PaginatedGlyphsTest, ASuperscriptRunIsDrawnAboveTheLinesBaselineAndASubscriptBelow) {
  // Where each glyph run is drawn (the stream's point, moved relatively)
  // and at what size.
  struct Runs final : NullContentStream {
    void MoveRelative(Int32 dx, Int32 dy) override { x += dx, y += dy; }
    void SetTextState(const TextStateRecord& s) override { size = s.font_size; }
    void ShowGlyphs(const GlyphRunView& run) override {
      const auto* g = static_cast<const GlyphEntry*>(run.glyphs);
      if (run.count > 0) drawn.push_back({g[0].code, y, size});
    }
    struct Drawn {
      UInt32 code;
      Int64 y;
      Int32 size;
    };
    Int64 x = 0, y = 0;
    Int32 size = 0;
    std::vector<Drawn> drawn;
  };
  FlowDoc t;
  Embed(t.doc);
  iStyleManager& styles = *t.doc.GetStyleManager();
  const StyleHandle up = styles.CreateTextStyle(), down = styles.CreateTextStyle();
  styles.GetTextStyle(up.index)->SetSuperscript(true);
  styles.GetTextStyle(down.index)->SetSubscript(true);
  SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  const StringRef base("E"), high("m"), low("x");
  p->AppendDefaultStyledRun(&base);
  p->AppendDefaultStyledRun(&high)->TextStyleLink() = up;
  p->AppendDefaultStyledRun(&low)->TextStyleLink() = down;
  Runs out;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
  pagination->EnableGlyphOutput();
  ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
  const Runs::Drawn* at[3] = {nullptr, nullptr, nullptr};
  for (const Runs::Drawn& d : out.drawn) {
    if (d.code == 'E' && at[0] == nullptr) at[0] = &d;
    if (d.code == 'm' && at[1] == nullptr) at[1] = &d;
    if (d.code == 'x' && at[2] == nullptr) at[2] = &d;
  }
  ASSERT_TRUE(at[0] && at[1] && at[2]);
  EXPECT_LT(at[1]->y, at[0]->y) << "superscript above the baseline (y grows down)";
  EXPECT_GT(at[2]->y, at[0]->y) << "subscript below it";
  EXPECT_LT(at[1]->size, at[0]->size);
  EXPECT_EQ(at[1]->size, at[2]->size);
}

TEST_F(PaginatedGlyphsTest, ARunOfALoneZeroWidthNoBreakSpaceDrawsNothingAndTakesNoRoom) {
  // The characters drawn and where each glyph stands along the line.
  struct Runs final : NullContentStream {
    void MoveRelative(Int32 dx, Int32 dy) override { x += dx, y += dy; }
    void ShowGlyphs(const GlyphRunView& run) override {
      const auto* g = static_cast<const GlyphEntry*>(run.glyphs);
      for (UInt32 i = 0; i < run.count; ++i) codes.push_back(g[i].code), xs.push_back(x + g[i].x);
    }
    Int64 x = 0, y = 0;
    std::vector<UInt32> codes;
    std::vector<Int64> xs;
  };
  const std::vector<std::vector<std::string>> kDocs = {
      {"a", "b"},
      {"a", "\xEF\xBB\xBF", "b"},
      {"\xEF\xBB\xBF", "a", "\xEF\xBB\xBF", "\xEF\xBB\xBF", "b"},
  };
  Int64 b_at = -1;
  for (const auto& texts : kDocs) {
    SCOPED_TRACE(texts.size());
    FlowDoc t;
    Embed(t.doc);
    SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
    for (const std::string& text : texts) {
      const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
      p->AppendDefaultStyledRun(&ref);
    }
    Runs out;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    ASSERT_EQ(flow_test::PaginateAll(*pagination), 1);
    ASSERT_EQ(out.codes, (std::vector<UInt32>{'a', 'b'}));
    if (b_at < 0) b_at = out.xs[1];
    EXPECT_EQ(out.xs[1], b_at) << "the empty runs move nothing along the line";
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
