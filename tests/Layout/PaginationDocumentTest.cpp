// What a pagination takes from its document besides the content: the
// markers a run opens with (language, metadata, comments by document
// mode), the document's registries, and what a pagination and its page
// cache do when the document loses a section, a paragraph or a table while
// they run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/Comments.h"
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
    std::vector<std::string> before;     // signal heads before the first page
    std::vector<std::string> each_page;  // signal heads after each page's header label
  };
  const std::vector<Case> cases = {
      {"plain", "", "", 0, {}, {}},
      {"language and metadata", "de-DE", "{\"title\":\"T\"}", 0, {"{{lang}}de-DE", "{{metadata}}{\"title\":\"T\"}"}, {}},
      {"mode 1 announces every comment first", "", "", 1, {"{{comment}}", "{{comment}}"}, {}},
      {"mode 3 announces the context's comment on each page", "", "", 3, {}, {"{{comment}}", "{{comment_bb}}2"}},
  };
  for (const Case& c : cases) {
    CommentedDoc t;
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
    if (c.mode == 1) {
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
