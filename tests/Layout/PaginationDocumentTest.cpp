// What a pagination takes from its document besides the content: the
// markers a run opens with (language, metadata, comments by document
// mode), the document's registries, and what a pagination and its page
// cache do when the document loses a section, a paragraph or a table while
// they run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/SimpleParagraphStyle.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;
using flow_test::Pages;

// The calls before the first page begins.
std::vector<std::string> BeforeFirstPage(const test::RecordingContentHandler& h) {
  std::vector<std::string> calls;
  for (const std::string& c : h.Calls()) {
    if (c.rfind("BeginPage(", 0) == 0) break;
    calls.push_back(c);
  }
  return calls;
}

std::vector<std::string> Signals(const std::vector<std::string>& calls) {
  std::vector<std::string> texts;
  for (const std::string& c : calls)
    if (c.rfind("OnTextSignal(", 0) == 0) texts.push_back(c.substr(14, c.size() - 16));
  return texts;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// Two pages of boxes, two comments with a paragraph each.
struct CommentedDoc : FlowDoc {
  CommentedDoc() {
    for (int i = 0; i < 10; ++i) Box(Body(), 0, 100);
    iCommentManager& comments = *doc.GetCommentManager();
    for (Int32 id : {1, 2}) {
      iComment* c = comments.CreateComment(nullptr, id);
      flow_test::Paragraph(c->Content(), "note " + std::to_string(id));
    }
  }
};

TEST(PaginationDocumentTest, RunMarkersFollowTheDocument) {
  struct Case {
    const char* name;
    const char* language;
    const char* metadata;  // JSON, empty for none
    Int32 mode;
    bool include_comments;  // the comment manager's setting
    std::vector<std::string> before;     // signal heads before the first page
    std::vector<std::string> each_page;  // signal heads after each page's header label
  };
  const std::vector<Case> cases = {
      {"plain", "", "", 0, true, {}, {}},
      {"language and metadata", "de-DE", "{\"title\":\"T\"}", 0, false, {"{{lang}}de-DE", "{{metadata}}{\"title\":\"T\"}"}, {}},
      {"mode 1 announces every comment first", "", "", 1, true, {"{{comment}}", "{{comment}}"}, {}},
      {"mode 1 announces none unless the comments are included", "", "", 1, false, {}, {}},
      {"mode 3 announces the context's comment on each page", "", "", 3, false, {}, {"{{comment}}", "{{comment_bb}}2"}},
  };
  for (const Case& c : cases) {
    CommentedDoc t;
    t.doc.GetCommentManager()->SetIncludeComments(c.include_comments);
    if (*c.language != 0) t.doc.SetLanguage(StringRef(c.language));
    if (*c.metadata != 0) t.doc.GetMetadata() = Common::WorkerVar::FromJson(StringRef(c.metadata));
    switch (c.mode) {
      case 1: t.doc.BeginModeOne(); break;
      case 3: t.doc.BeginModeThree(); break;
      default: break;
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    p->Context().SetCommentNumber(2);
    while (p->PaginateNextPage()) {
    }
    const std::vector<std::string> before = Signals(BeforeFirstPage(h));
    ASSERT_EQ(before.size(), c.before.size()) << c.name;
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(StartsWith(before[i], c.before[i])) << c.name << ": " << before[i];
    if (c.mode == 1 && c.include_comments) {
      EXPECT_NE(before[0].find("\"id\":1"), std::string::npos) << before[0];
      EXPECT_NE(before[0].find("note 1</span>"), std::string::npos) << before[0];
      EXPECT_NE(before[1].find("\"plain_text\":\"note 2\""), std::string::npos) << before[1];
    }
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), 2u) << c.name;
    for (const auto& page : pages) {
      // The page's own markers follow its header label.
      std::vector<std::string> after_label;
      for (size_t i = 3; i < page.size() && !StartsWith(page[i], "BeginStructure("); ++i) after_label.push_back(page[i]);
      const std::vector<std::string> texts = Signals(after_label);
      ASSERT_EQ(texts.size(), c.each_page.size()) << c.name;
      for (size_t i = 0; i < texts.size(); ++i) EXPECT_TRUE(StartsWith(texts[i], c.each_page[i])) << c.name;
      EXPECT_EQ(flow_test::Boxes(after_label, 16).size(), c.mode == 3 ? 1u : 0u) << c.name;
    }
  }
}

// A comment's marker carries the record and both texts of one writer:
// a line break before every paragraph but the first (an empty first one
// included), so the plain text lines up with the rich text.
TEST(PaginationDocumentTest, CommentMarkersTakeBothTextsFromOneWriter) {
  FlowDoc t;
  iComment* c = t.doc.GetCommentManager()->CreateComment(nullptr, 5);
  AddParagraph(*c->Content(), kInsertAtPosition, PositionRef(-1));
  flow_test::Paragraph(c->Content(), "a");
  flow_test::Paragraph(c->Content(), "b");
  test::RecordingContentHandler h;
  ASSERT_TRUE(WriteCommentMarker(c, h));
  EXPECT_FALSE(WriteCommentMarker(nullptr, h));
  const std::vector<std::string> texts = Signals(h.Calls());
  ASSERT_EQ(texts.size(), 1u);
  const std::string& text = texts[0];
  EXPECT_TRUE(StartsWith(text, "{{comment}}{")) << text;
  EXPECT_NE(text.find("\"id\":5"), std::string::npos) << text;
  EXPECT_NE(text.find("\"plain_text\":\"\\na\\nb\""), std::string::npos) << text;
  size_t breaks = 0;
  for (size_t at = text.find("<span>\\n</span>"); at != std::string::npos; at = text.find("<span>\\n</span>", at + 1))
    ++breaks;
  EXPECT_EQ(breaks, 2u) << text;
}

TEST(PaginationDocumentTest, LanguageIsTheDocumentStyles) {
  FlowDoc t;
  EXPECT_EQ(t.doc.GetLanguage().ToStdString(), "");
  t.doc.SetLanguage(StringRef("fr-FR"));
  EXPECT_EQ(t.doc.GetLanguage().ToStdString(), "fr-FR");
  EXPECT_EQ(t.doc.GetStyleManager()->GetDefaultTextStyle().GetLocale().ToStdString(), "fr-FR");
}

// Reference targets recorded in one run are seen by the next; the runs
// agree while every target both placed landed on the same page text.
TEST(PaginationDocumentTest, ReferencesSettleOverRestarts) {
  FlowDoc t;
  FlowDoc::Box(t.Body(), 0, 100);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  PaginationContext& context = p->Context();
  struct Step {
    bool restart;
    Int32 target;
    const char* page;
    bool settled;
  };
  const Step steps[] = {
      {false, 1, "3", true},   // nothing earlier to differ from
      {true, 1, "3", true},    // the same page again
      {false, 2, "5", true},   // only this run placed it
      {true, 1, "4", false},   // moved
      {false, 1, "3", true},   // back
  };
  for (const Step& s : steps) {
    if (s.restart) {
      p->Restart();
      // An earlier run's text answers until this run places the target.
      ASSERT_NE(context.TargetPageText(s.target), nullptr);
    }
    context.RecordTargetPage(s.target, s.page);
    EXPECT_EQ(*context.TargetPageText(s.target), s.page);
    EXPECT_EQ(p->ReferencesSettled(), s.settled) << s.target << " on " << s.page;
  }
}

// Pages go to the output set last; a font-replacing stream is made again
// around it with the same setting.
TEST(PaginationDocumentTest, SetOutputMovesThePagesOn) {
  for (bool replacing : {false, true}) {
    CommentedDoc t;
    test::RecordingContentHandler first, second;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), first, nullptr);
    if (replacing) p->EnableFontReplacement(true);
    ASSERT_TRUE(p->PaginateNextPage());
    p->SetOutput(second);
    if (replacing) {
      ASSERT_NE(p->FontReplacingOutput(), nullptr);
      EXPECT_TRUE(p->FontReplacingOutput()->KeepsUncovered());
    }
    ASSERT_TRUE(p->PaginateNextPage());
    EXPECT_EQ(Pages(first).size(), 1u) << replacing;
    EXPECT_EQ(Pages(second).size(), 1u) << replacing;
  }
}

TEST(PaginationDocumentTest, HeaderAndFooterRootsAreListedOnceInSlotOrder) {
  FlowDoc t;
  DocumentSection* first = t.Body();
  DocumentSection* odd_header = first->GetOrCreateHeaderFooter(kHeader, kOddPages);
  DocumentSection* first_header = first->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  DocumentSection* even_footer = first->GetOrCreateHeaderFooter(kFooter, kEvenPages);
  // A second section shows the same odd header, and a footer of its own.
  DocumentSection* second = t.doc.AddSection();
  ASSERT_TRUE(second->SetHeaderFooter(kHeader, kOddPages, first->GetHeaderFooter(kHeader, kOddPages)));
  DocumentSection* own_footer = second->GetOrCreateHeaderFooter(kFooter, kFirstPage);
  const std::vector<const iContentElement*> expect{&t.doc.GetRootGroup(), first_header, odd_header, even_footer,
                                                   own_footer};
  EXPECT_EQ(t.doc.CollectHeaderFooterContent(), expect);
}

TEST(PaginationDocumentTest, DocumentRegistries) {
  CommentedDoc t;
  // Comment bodies are content roots of their own.
  EXPECT_EQ(t.doc.CollectAuxiliaryContent().size(), t.doc.CollectHeaderFooterContent().size() + 2);
  std::string value;
  EXPECT_FALSE(t.doc.GetVariable("a", value));
  t.doc.SetVariable("a", "1");
  t.doc.SetVariable("a", "2");
  EXPECT_TRUE(t.doc.GetVariable("a", value));
  EXPECT_EQ(value, "2");
  const UInt32 next = t.doc.PeekIdFromZero();
  EXPECT_EQ(t.doc.PeekIdFromZero(), next);
  EXPECT_EQ(t.doc.NextIdFromZero(), next);
  EXPECT_EQ(t.doc.PeekIdFromZero(), next + 1);
  auto data = std::make_shared<const std::string>("font bytes");
  t.doc.RegisterEmbeddedFont(StringRef("Body Face"), true, false, data);
  t.doc.RegisterEmbeddedFont(StringRef("Empty Face"), false, false, nullptr);
  struct Lookup {
    const char* family;
    bool bold, italic;
    bool found;
  };
  for (const Lookup& l : {Lookup{"Body Face", true, false, true}, Lookup{"body face", true, false, true},
                          Lookup{"Body Face", false, false, false}, Lookup{"Empty Face", false, false, false}}) {
    EXPECT_EQ(t.doc.FindRegisteredFont(StringRef(l.family), l.bold, l.italic) != nullptr, l.found) << l.family;
    const StringRef bytes = t.doc.FindRegisteredFontHandle(StringRef(l.family), l.bold, l.italic);
    EXPECT_EQ(bytes.ToStdString(), l.found ? *data : std::string()) << l.family;
  }
  const auto fonts = t.doc.ListRegisteredFonts();
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0].family, "body face");
  EXPECT_EQ(fonts[0].style, 1u);
  EXPECT_EQ(fonts[0].data, data);
  EXPECT_EQ(fonts[1].family, "empty face");
  EXPECT_EQ(fonts[1].data, nullptr);
}

TEST(PaginationDocumentTest, EachPaginationTakesTheTracePathItWasMadeWith) {
  FlowDoc t;
  test::RecordingContentHandler h;
  auto before = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  t.doc.SetTracePath("runs/trace-1");
  auto after = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  EXPECT_EQ(before->TracePath(), "");
  EXPECT_EQ(after->TracePath(), "runs/trace-1");
}

TEST(PaginationDocumentTest, DocumentMadeContentFontsByRequestAndResourceRecords) {
  SimpleFlowDocument doc;
  // Paragraphs at the end of the current section or before an anchor,
  // with their own copy of the given (or the default) style.
  SimpleParagraph* first = doc.AddParagraph();
  ASSERT_NE(first, nullptr);
  SimpleParagraphStyle big;
  big.SetFontSize(30);
  SimpleParagraph* before = doc.InsertParagraph(first, &big);
  SimpleParagraph* last = doc.InsertParagraph(nullptr);
  SimpleTable* table = doc.AddTable();
  ASSERT_TRUE(before && last && table);
  std::vector<const iContentElement*> order;
  for (const iContentElement* e = doc.GetCurrentSection()->ConstFirstChild(); e != nullptr; e = e->NextElement())
    order.push_back(e);
  EXPECT_EQ(order, (std::vector<const iContentElement*>{before, first, last, table}));
  ASSERT_NE(before->ParagraphStyle(), nullptr);
  EXPECT_EQ(before->ParagraphStyle()->GetFontSize(), 30);
  EXPECT_EQ(first->ParagraphStyle()->GetFontSize(), doc.GetStyleManager()->GetDefaultParagraphStyle().GetFontSize());
  // The spare group belongs to no tree.
  EXPECT_EQ(doc.GetSpareGroup().Parent(), nullptr);
  EXPECT_NE(&doc.GetSpareGroup(), &doc.GetRootGroup());

  // Fonts by request: the family, bold from a weight of 700, italic.
  auto data = std::make_shared<const std::string>("bold italic bytes");
  FontSupport::FontRequest bold_italic(StringRef("Face"));
  bold_italic.SetWeightClass(FontSupport::FontRequest::WeightClassOf(700));
  bold_italic.SetWeight(FontSupport::FontRequest::kItalic);
  ASSERT_GE(bold_italic.GetWeight(), 700u);
  doc.RegisterEmbeddedFontByRequest(bold_italic, data);
  EXPECT_EQ(doc.FindRegisteredFont(StringRef("Face"), true, true), data);
  EXPECT_EQ(doc.FindRegisteredFontByRequest(bold_italic), data);
  EXPECT_EQ(doc.FindRegisteredFontHandleByRequest(bold_italic).ToStdString(), *data);
  FontSupport::FontRequest regular(StringRef("Face"));
  EXPECT_EQ(doc.FindRegisteredFontByRequest(regular), nullptr);
  EXPECT_TRUE(doc.FindRegisteredFontHandleByRequest(regular).empty());

  // Resource records are found by key and kind, the first added first.
  const int key = 0, other = 0;
  ResourceRecord plain{&key, false}, plain_again{&key, false}, marked{&key, true};
  doc.AddResourceRecord(&plain);
  doc.AddResourceRecord(&plain_again);
  doc.AddResourceRecord(&marked);
  doc.AddResourceRecord(nullptr);
  EXPECT_EQ(doc.FindResourceRecord(&key), &plain);
  EXPECT_EQ(doc.FindMarkedResourceRecord(&key), &marked);
  EXPECT_EQ(doc.FindResourceRecord(&other), nullptr);
  EXPECT_EQ(doc.FindResourceRecord(nullptr), nullptr);
}

// The cache and the pagination hear of removed elements once the cache is
// enabled, and keep nothing that points into them.
TEST(PaginationDocumentTest, RemovedElementsLeaveNothingBehind) {
  enum Removed { kNothing, kFirstSection, kLaterSection, kContinuingParagraph, kPlacingParagraph, kLaterParagraph };
  struct Case {
    const char* name;
    Removed removed;
    bool finished;
    Int32 resumed;  // the page a rewind to page 4 resumes at; 0: it fails; -1: no rewind
    Int32 pages;    // the pages of the run then
  };
  const Case cases[] = {
      {"nothing: seven pages of paragraphs and one of the second section", kNothing, false, 4, 8},
      {"the section being placed ends the run", kFirstSection, true, 0, 0},
      {"a later section", kLaterSection, false, 4, 7},
      // Pages 3 and 4 start inside the second paragraph: a rewind goes
      // back to page 2, whose record now goes on with the third.
      {"the paragraph pages 3 and 4 continue drops their records", kContinuingParagraph, false, 2, 7},
      {"a paragraph not laid out yet", kLaterParagraph, false, 4, 7},
      {"the run goes on without a paragraph not laid out yet", kLaterParagraph, false, -1, 7},
      // The body has placed part of the third paragraph: that ends the
      // run; page 4's record goes on with the fourth.
      {"the paragraph the run is placing ends it", kPlacingParagraph, true, 4, 7},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    DocumentSection* first = t.Body();
    // Four paragraphs of 1.75 pages each.
    for (int i = 0; i < 4; ++i) {
      std::string text;
      for (int k = 0; k < 1500; ++k) text += "word" + std::to_string(i) + " ";
      flow_test::Paragraph(first, text);
    }
    auto* tail = const_cast<iContentElement*>(first->ConstLastChild());
    DocumentSection* second = t.doc.AddSection();
    FlowDoc::Box(second, 0, 100);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    p->EnablePageCache();
    for (int page = 0; page < 4; ++page) ASSERT_TRUE(p->PaginateNextPage());
    const auto* page4 = dynamic_cast<const MutableSection*>(p->PageCache()->Get(4).body);
    ASSERT_NE(page4, nullptr);
    ASSERT_NE(page4->Content(), nullptr);
    auto* continuing = const_cast<iContentElement*>(dynamic_cast<const LaidOutElement*>(page4->Content())->Source());
    ASSERT_TRUE(IsOfKind(continuing->TypeMask(), TypeMask::kParagraph));
    auto* placing = const_cast<iContentElement*>(
        dynamic_cast<const LaidOutElement*>(dynamic_cast<const MutableSection*>(p->PageCache()->Get(5).body)->Content())
            ->Source());
    ASSERT_EQ(placing, continuing->NextElement());
    switch (c.removed) {
      case kNothing: break;
      case kFirstSection: t.doc.GetRootGroup().RemoveChild(t.doc.GetRootGroup().FirstChild()); break;
      case kLaterSection: t.doc.GetRootGroup().RemoveChild(second); break;
      case kContinuingParagraph: first->RemoveChild(continuing); break;
      case kPlacingParagraph: first->RemoveChild(placing); break;
      case kLaterParagraph: first->RemoveChild(tail); break;
    }
    EXPECT_EQ(p->IsFinished(), c.finished) << c.name;
    if (c.resumed == 0) {
      EXPECT_THROW(p->RewindToPage(4), Common::Exception) << c.name;
      continue;
    }
    Int32 pages = 4;
    if (c.resumed > 0) {
      ASSERT_EQ(p->RewindToPage(4), c.resumed) << c.name;
      pages = c.resumed - 1;
    }
    while (p->PaginateNextPage()) ++pages;
    EXPECT_EQ(pages, c.pages) << c.name;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;

// Draws one rectangle as the page background.
struct RectBackground final : iPageBackgroundSource {
  Int32 x;
  explicit RectBackground(Int32 at) : x(at) {}
  void RecordInto(BasicContentBuffer& buffer) override { buffer.Rect(x, 20, 30, 40); }
};

// The calls of a page after its header marker, without the leading move
// of replayed recordings: the page start's painting comes first.
std::vector<std::string> PageStartCalls(const std::vector<std::string>& page) {
  std::vector<std::string> calls;
  bool started = false;
  for (const std::string& c : page) {
    if (started && c != "MoveRelative(0,0)") calls.push_back(c);
    if (c.rfind("EndStructure(\"<<&Header:", 0) == 0) started = true;
  }
  return calls;
}

TEST(PaginationDocumentTest, EveryPageStartsWithTheDocumentsBackground) {
  enum Drawing { kNone, kOne, kReplaced };
  struct Case {
    const char* name;
    UInt32 color;
    bool fill;
    Drawing drawing;
    std::vector<std::string> start;  // "#" stands for the page number
  };
  const std::vector<std::string> rect = {"LineRelative(24480,0)", "LineRelative(0,31680)", "LineRelative(-24480,0)",
                                         "LineRelative(0,-31680)", "ClosePath()"};
  auto painted = [&](const std::string& paint) {
    std::vector<std::string> calls = {"BeginStructure(\"<<Background::#:>>\")", "SetStrokeColor(0x00000000)", paint};
    calls.insert(calls.end(), rect.begin(), rect.end());
    calls.push_back("EndStructure(\"<<Background::#:>>\")");
    return calls;
  };
  const Case cases[] = {
      {"nothing", 0, false, kNone, {"SetMiterLimit(10)"}},
      {"the page colour fills the page", 0xFF00FF00u, false, kNone, {}},
      {"the page fill fills it with colour 0", 0, true, kNone, {}},
      {"the fill wins over the colour", 0xFF00FF00u, true, kNone, {}},
      {"the recorded drawing alone is replayed", 0, false, kOne, {"SetMiterLimit(10)", "AddBasicElements(5)"}},
      {"a second recording replaces the first", 0, false, kReplaced, {"SetMiterLimit(10)", "AddBasicElements(5)"}},
      {"a colour hides the drawing", 0xFF00FF00u, false, kOne, {}},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    for (int i = 0; i < 10; ++i) FlowDoc::Box(t.Body(), 0, 100);
    t.doc.SetPageColor(c.color);
    if (c.fill) {
      Gradient g;
      g.type = Gradient::kLinear;
      t.doc.SetPageFill(g);
    }
    if (c.drawing != kNone) {
      RectBackground first(10);
      t.doc.RecordPageBackground(first);
      const BasicContentBuffer* kept = t.doc.GetPageBackground();
      if (c.drawing == kReplaced) {
        RectBackground second(70);
        t.doc.RecordPageBackground(second);
        EXPECT_EQ(t.doc.GetPageBackground(), kept) << c.name << ": one buffer, emptied";
        const iBasicContentBuffer::Box box = kept->BoundingBox();
        EXPECT_EQ(box.x, 70) << c.name << ": the second drawing alone";
        EXPECT_EQ(box.w, 30) << c.name;
      }
    }
    std::vector<std::string> expected = c.start;
    if (expected.empty()) {
      expected = painted(c.fill ? "SetFillGradient()" : "SetFillColor(0xFF00FF00)");
      expected.insert(expected.begin(), "SetMiterLimit(10)");
    }
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    EXPECT_EQ(flow_test::PaginateAll(*p), 2) << c.name;
    const auto pages = flow_test::Pages(h);
    ASSERT_EQ(pages.size(), 2u) << c.name;
    for (size_t k = 0; k < pages.size(); ++k) {
      const std::string number = std::to_string(k + 1);
      std::vector<std::string> want;
      for (std::string s : expected) {
        const size_t at = s.find('#');
        if (at != std::string::npos) s.replace(at, 1, number);
        want.push_back(s);
      }
      std::vector<std::string> got = PageStartCalls(pages[k]);
      got.resize(std::min(got.size(), want.size()));
      EXPECT_EQ(got, want) << c.name << ", page " << number;
      EXPECT_EQ(pages[k][0], "BeginPage(24480,31680)");
    }
  }
}

TEST(PaginationDocumentTest, FactoryRunInformationAndBuiltInData) {
  // The factory: an empty document over the default description, or over
  // the one it is given.
  std::unique_ptr<SimpleFlowDocument> plain = CreateFlowDocument();
  ASSERT_NE(plain->GetCurrentSection(), nullptr);
  EXPECT_EQ(plain->GetRootGroup().ConstFirstChild(), plain->GetCurrentSection());
  EXPECT_EQ(plain->GetCurrentSection()->ConstFirstChild(), nullptr);
  EXPECT_EQ(plain->GetPaginationDescription()->GetExpectedNumPages(), 0);
  auto description = std::make_unique<PaginationDescription>();
  description->SetExpectedNumPages(4);
  const PaginationDescription* given = description.get();
  std::unique_ptr<SimpleFlowDocument> doc = CreateFlowDocument(std::move(description));
  EXPECT_EQ(doc->GetPaginationDescription(), given);

  // A pagination made without run information reports into the
  // document's, made once.
  RunInformation& info = doc->GetRunInfo();
  EXPECT_EQ(&doc->GetRunInfo(), &info);
  EXPECT_EQ(info.progress, 0);
  for (int i = 0; i < 10; ++i) FlowDoc::Box(doc->GetCurrentSection(), 0, 100);
  test::RecordingContentHandler h;
  auto p = doc->CreatePagination(*given, h, nullptr);
  EXPECT_EQ(flow_test::PaginateAll(*p), 2);
  EXPECT_DOUBLE_EQ(info.progress, 0.5) << "two of the four expected pages";
  p.reset();

  // No block ships with content; options carry the two font blocks only.
  EXPECT_TRUE(doc->LacksFontData());
  EXPECT_TRUE(doc->GetThirdData().empty());
  doc->SetOptionsFloat(15);
  SimplePaginationOptions defaults = doc->GetDefaultPaginationOptions();
  EXPECT_EQ(defaults.GetCompatibilityLevel(), 0.0f);
  EXPECT_EQ(defaults.GetPackedFontData().Data(), doc->GetPackedFontData().Data());
  static const char kPacked[] = "packed";
  SimplePaginationOptions named;
  named.SetPackedFontData(StringRef(kPacked, 6));
  doc->SetFontData(named);
  EXPECT_FALSE(doc->LacksFontData());
  EXPECT_EQ(doc->GetPackedFontData().ToStdString(), "packed");
  EXPECT_TRUE(doc->GetBoxFontData().empty());
  EXPECT_EQ(doc->GetDefaultPaginationOptions().GetPackedFontData().ToStdString(), "packed");
}

// Hears of elements as the document tells its listeners.
struct HeardElements final : iResourceChangeListener {
  std::vector<const iContentElement*> destroyed, unlinked;
  void OnElementDestroyed(iContentElement* e) override { destroyed.push_back(e); }
  void OnElementCopied(const iContentElement*, iContentElement*) override {}
  void OnElementUnlinked(iContentElement* e) override { unlinked.push_back(e); }
};

TEST(PaginationDocumentTest, ReleasedElementsLeaveTheirParentAndAreAnnounced) {
  struct Case {
    const char* name;
    bool node;    // a paragraph (a node) or a page field (an element)
    bool linked;  // released while still its parent's child
    Int32 at;     // its place among three siblings
  };
  const Case cases[] = {
      {"a linked paragraph first", true, true, 0},  {"a linked paragraph last", true, true, 2},
      {"a linked field between", false, true, 1},   {"an unlinked field", false, false, 1},
      {"an unlinked paragraph", true, false, 2},
  };
  for (const Case& c : cases) {
    FlowDoc t;
    HeardElements heard;
    t.doc.AddResourceChangeListener(&heard);
    std::vector<iContentElement*> children;
    for (Int32 i = 0; i < 3; ++i) {
      if (c.node) children.push_back(flow_test::Paragraph(t.Body(), "p" + std::to_string(i)));
      else children.push_back(FlowDoc::Field(t.Body(), kFieldPageNumber));
    }
    iContentElement* victim = children[static_cast<size_t>(c.at)];
    if (!c.linked) {
      // Taken out of the chain as nodes do before they destroy a child.
      std::vector<iContentElement*> rest;
      for (iContentElement* e : children)
        if (e != victim) rest.push_back(e);
      t.Body()->MoveChild(victim, nullptr, kInsertAtPosition, nullptr);
      victim->SetNext(nullptr);
      children = rest;
    } else {
      children.erase(children.begin() + c.at);
    }
    heard.unlinked.clear();
    const UInt32 changes = t.doc.GetChangeCounter();
    t.doc.ReleaseElement(victim);
    std::vector<iContentElement*> left;
    for (iContentElement* e = t.Body()->FirstChild(); e != nullptr; e = e->Next()) left.push_back(e);
    EXPECT_EQ(left, children) << c.name;
    EXPECT_EQ(t.Body()->LastChild(), children.back()) << c.name;
    // A paragraph's text run is told of as it goes with it.
    EXPECT_EQ(std::count(heard.destroyed.begin(), heard.destroyed.end(), victim), 1) << c.name << ": told once";
    EXPECT_EQ(heard.destroyed.size(), c.node ? 2u : 1u) << c.name;
    EXPECT_EQ(heard.unlinked.size(), c.linked ? 1u : 0u) << c.name;
    EXPECT_EQ(t.doc.GetChangeCounter() > changes, c.node || c.linked) << c.name << ": the parent's content changed";
    t.doc.RemoveResourceChangeListener(&heard);
  }
}

TEST(PaginationDocumentTest, RandomMutationMarksElementsAsChanged) {
  auto build = [](FlowDoc& t) {
    for (int i = 0; i < 6; ++i) flow_test::Paragraph(t.Body(), "text " + std::to_string(i));
    FlowDoc::Box(FlowDoc::Group(t.Body()), 0, 10);
  };
  auto marked = [](FlowDoc& t) {
    std::vector<Int32> at;
    Int32 i = 0;
    // Document order, as the mutation numbers them.
    std::vector<iContentElement*> order;
    std::function<void(iContentElement*)> walk = [&](iContentElement* e) {
      for (; e != nullptr; e = e->Next()) {
        order.push_back(e);
        if (iContentNode* n = e->AsNode()) walk(n->FirstChild());
      }
    };
    walk(t.doc.GetRootGroup().FirstChild());
    for (iContentElement* e : order) {
      if ((e->Flags() & ElementFlags::kChanged) != 0) at.push_back(i);
      ++i;
    }
    return at;
  };
  struct Case {
    UInt32 seed, count;
  };
  for (const Case& c : {Case{0, 0}, Case{0, 1}, Case{7, 3}, Case{0xFFFFFFFEu, 40}}) {
    FlowDoc a, b;
    build(a);
    build(b);
    for (FlowDoc* t : {&a, &b}) {
      // Clear what building left marked.
      std::function<void(iContentElement*)> clear = [&](iContentElement* e) {
        for (; e != nullptr; e = e->Next()) {
          e->SetFlagsWord(static_cast<UInt16>(e->Flags() & ~ElementFlags::kChanged));
          if (iContentNode* n = e->AsNode()) clear(n->FirstChild());
        }
      };
      clear(t->doc.GetRootGroup().FirstChild());
      t->doc.MutateRandomly(c.seed, c.count);
    }
    const std::vector<Int32> got = marked(a);
    EXPECT_EQ(got, marked(b)) << "seed " << c.seed << ": the same seed marks the same elements";
    EXPECT_LE(got.size(), c.count);
    EXPECT_EQ(got.empty(), c.count == 0) << "seed " << c.seed;
  }
  // A tree without elements: nothing to draw from, nothing happens.
  FlowDoc empty;
  empty.doc.GetRootGroup().RemoveChild(empty.Body());
  empty.doc.MutateRandomly(3, 5);
  EXPECT_EQ(empty.doc.GetRootGroup().ConstFirstChild(), nullptr);
}

// A text measured in a style: what a glyph-drawing pagination sets it in.
// The same text in an equal style is answered again without measuring.
TEST(PaginationDocumentTest, MeasureTextAnswersTheLineOfTheTextInItsStyle) {
  flow_test::StartLibraryOnce();
  SimpleFlowDocument doc;
  SimpleTextStyle small, large;
  small.SetFontFace(StringRef("DejaVu Sans")).SetFontSize(12);
  large.SetFontFace(StringRef("DejaVu Sans")).SetFontSize(24);
  const auto wide = doc.MeasureText(StringRef("WWWW"), small);
  const auto narrow = doc.MeasureText(StringRef("iiii"), small);
  if (wide.width == narrow.width) GTEST_SKIP() << "no face serves DejaVu Sans";
  EXPECT_GT(wide.width, narrow.width);
  EXPECT_GT(narrow.width, 0);
  EXPECT_GT(wide.above, 0);
  EXPECT_GT(wide.below, 0);
  EXPECT_EQ(doc.MeasuredTextCount(), 2u);

  // Answered from the kept measurement: an equal style made apart counts.
  SimpleTextStyle same;
  same.SetFontFace(StringRef("DejaVu Sans")).SetFontSize(12);
  const auto again = doc.MeasureText(StringRef("iiii"), same);
  EXPECT_EQ(doc.MeasuredTextCount(), 2u);
  EXPECT_EQ(again.width, narrow.width);
  EXPECT_EQ(again.above, narrow.above);
  EXPECT_EQ(again.below, narrow.below);

  // Twice the size: twice the extents, within rounding.
  const auto doubled = doc.MeasureText(StringRef("iiii"), large);
  EXPECT_EQ(doc.MeasuredTextCount(), 3u);
  EXPECT_NEAR(doubled.width, 2 * narrow.width, 4);
  EXPECT_NEAR(doubled.above, 2 * narrow.above, 4);
  EXPECT_NEAR(doubled.below, 2 * narrow.below, 4);

  const auto empty = doc.MeasureText(StringRef(""), small);
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.above, narrow.above);
}

// A context given to the document measures in place of its own until it
// is taken back; each change drops the kept measurement.
TEST(PaginationDocumentTest, AGivenMeasuringContextMeasuresUntilTakenBack) {
  flow_test::StartLibraryOnce();
  SimpleFlowDocument doc;
  SimpleTextStyle style;
  style.SetFontFace(StringRef("DejaVu Sans")).SetFontSize(12);
  const auto own = doc.MeasureText(StringRef("WWWW"), style);
  test::RecordingContentHandler h;
  auto p = doc.CreatePagination(*doc.GetPaginationDescription(), h, nullptr);
  std::vector<Int32> advances;
  p->Context().LineMeasurer().MeasureCharacters(StringRef("WWWW"), &style, advances);
  Int32 expected = 0;
  for (Int32 a : advances) expected += a;
  doc.SetMeasuringContext(&p->Context());
  const auto given = doc.MeasureText(StringRef("WWWW"), style);
  EXPECT_EQ(doc.MeasuredTextCount(), 2u);
  EXPECT_EQ(given.width, expected);
  doc.SetMeasuringContext(nullptr);
  const auto back = doc.MeasureText(StringRef("WWWW"), style);
  EXPECT_EQ(doc.MeasuredTextCount(), 3u);
  EXPECT_EQ(back.width, own.width);
}

// An element measured in a room: where its content reaches, nothing drawn
// and nothing kept; a narrower room makes text take more height.
TEST(PaginationDocumentTest, MeasureElementAnswersWhereItsContentReaches) {
  flow_test::StartLibraryOnce();
  FlowDoc t;
  SimpleBox* box = FlowDoc::Box(t.Body(), 50, 40);
  const PaddingX4 boxed = t.doc.MeasureElement(*box, 400 * 40, 600 * 40);
  EXPECT_EQ(boxed, PaddingX4(0, 0, 2000, 1600));
  // What does not fit the room is measured as far as it goes.
  EXPECT_EQ(t.doc.MeasureElement(*box, 400 * 40, 20 * 40).right, 2000);

  SimpleParagraph* p = AddParagraph(*t.Body(), kInsertAtPosition, PositionRef(-1));
  const std::string text = "words that wrap onto more lines the narrower the room they are measured in";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  const PaddingX4 wide = t.doc.MeasureElement(*p, 400 * 40, 600 * 40);
  const PaddingX4 narrow = t.doc.MeasureElement(*p, 100 * 40, 600 * 40);
  EXPECT_GT(wide.down, 0);
  EXPECT_GT(narrow.down, wide.down);
  EXPECT_LE(narrow.right, 100 * 40);
  EXPECT_EQ(t.doc.MeasureElement(*p, 400 * 40, 600 * 40), wide);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
