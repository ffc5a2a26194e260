// Document-level signals of the PDF content writer: metadata into the
// document information and comments, with the boxes of their text, into
// annotations merged at the end of the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UString.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/EntryText.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/FlowPdf.h"

namespace zel {
namespace PDF {
namespace {

Layout::TextView T(const std::string& s) { return Layout::TextView(s.data(), static_cast<UInt32>(s.size())); }

std::string Info(const PDFDoc& pdf, const char* key) { return pdf.GetInfoString(key).ConvertToUtf8(); }

TEST(FlowToPDFSignalsTest, MetadataFillsTheDocumentInformation) {
  struct Case {
    const char* json;
    const char* title;
    const char* author;
    const char* subject;
    const char* keywords;
    bool display_title;
  } cases[] = {
      {R"({"title":"Report","author":"Ann","subject":"Sales","keywords":["a","b",3,"c"]})", "Report", "Ann", "Sales",
       "abc", true},
      {R"({"keywords":"one string is no list","title":""})", "", "", "", "", false},
      {R"({"title":7,"author":["x"]})", "", "", "", "", false},
      {R"(["not","a","dictionary"])", "", "", "", "", false},
      {"not json at all", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDFDoc pdf(doc);
    {
      FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
      out.BeginPage(8000, 8000);
      out.OnTextSignal(T(std::string("{{metadata}}") + c.json));
      out.EndPage();
    }
    EXPECT_EQ(Info(pdf, "Title"), c.title);
    EXPECT_EQ(Info(pdf, "Author"), c.author);
    EXPECT_EQ(Info(pdf, "Subject"), c.subject);
    EXPECT_EQ(Info(pdf, "Keywords"), c.keywords);
    SDF::Obj* prefs = pdf.GetRoot()->FindObj("ViewerPreferences");
    EXPECT_EQ(prefs != nullptr, c.display_title);
    if (prefs != nullptr) {
      SDF::Obj* shown = prefs->Resolve()->FindObj("DisplayDocTitle");
      ASSERT_NE(shown, nullptr);
      EXPECT_TRUE(shown->Resolve()->GetBool());
    }
  }
}

std::string Entry(SDF::Obj* annot, const char* key) { return testing_support::EntryText(annot, key); }

// A thread of a root comment and a reply: the root's text box makes the
// highlight, the reply a note in reply to it; a comment whose box never
// arrives, or a box without a pending comment, makes nothing.
TEST(FlowToPDFSignalsTest, CommentThreadsBecomeAnnotationsOfTheirPage) {
  zel::test::FakeFlowDocument flow;
  Layout::SimpleCommentManager comments(&flow);
  Layout::iComment* root = comments.CreateComment(&comments.GetAuthor("Ann"), 7, 86400000000ll * 45292, false);
  Layout::iComment* reply = comments.CreateComment(&comments.GetAuthor("Bob"), 8);
  root->AsThread()->AddReply(reply);
  Layout::iComment* unseen = comments.CreateComment(nullptr, 9);

  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(24000, 32000);
    out.OnBoundingBox(0, 0, 400, 400, 16);  // no comment pending: dropped
    Layout::WriteCommentMarker(root, out);
    Layout::WriteCommentMarker(reply, out);
    Layout::WriteCommentMarker(unseen, out);
    out.MoveRelative(4000, 4000);
    out.OnTextSignal(T("{{comment_bb}}7"));
    out.OnBoundingBox(0, -400, 2000, 480, 16);
    out.OnBoundingBox(0, 0, 2000, 480, 16);  // the pending id was used up
    out.OnTextSignal(T("{{comment_bb}}x"));   // not a number: nothing pending
    out.OnBoundingBox(0, 0, 2000, 480, 16);
    out.EndPage();
    // The threads stay, but a page without their boxes gets no annotation.
    out.BeginPage(24000, 32000);
    out.EndPage();
  }
  ASSERT_EQ(pdf.GetPageCount(), 2);
  SDF::Obj* annots = pdf.GetPage(1).GetSDFObj()->FindObj("Annots");
  ASSERT_NE(annots, nullptr);
  annots = annots->Resolve();
  ASSERT_EQ(annots->Size(), 2u);
  SDF::Obj* mark = annots->GetAt(0)->Resolve();
  SDF::Obj* note = annots->GetAt(1)->Resolve();
  EXPECT_EQ(Entry(mark, "Subtype"), "/Highlight");
  EXPECT_EQ(Entry(mark, "NM"), "comment-7-page-0");
  EXPECT_EQ(Entry(mark, "T"), "Ann");
  // The box is taken from the current point (100 pt, 700 pt up from the
  // bottom): 100 to 150 across, 690 to 702 up.
  SDF::Obj* rect = mark->FindObj("Rect")->Resolve();
  ASSERT_EQ(rect->Size(), 4u);
  const double expected[4] = {100, 690, 150, 702};
  for (UInt32 i = 0; i < 4; ++i) EXPECT_NEAR(rect->GetAt(i)->GetNumber(), expected[i], 1e-6) << i;
  EXPECT_EQ(Entry(note, "Subtype"), "/Text");
  EXPECT_EQ(Entry(note, "NM"), "comment-8-page-0");
  ASSERT_NE(note->FindObj("IRT"), nullptr);
  EXPECT_EQ(note->FindObj("IRT")->Resolve(), mark);
  SDF::Obj* second = pdf.GetPage(2).GetSDFObj()->FindObj("Annots");
  EXPECT_TRUE(second == nullptr || second->Resolve()->Size() == 0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

// The whole road from a document's comments to the page's annotations:
// pagination writes the comment records and box marks into the PDF writer,
// which merges them at the end of the page. Before each page, mode 3 writes
// the comment the context names (0 at the start) with a box at the page's
// start, so its resolved mark and reaction come as replies in the thread;
// the reply comment is not written. Mode 1 files every comment but no box,
// and a comment without a box makes no annotation; mode 0 writes none.
TEST(FlowToPDFSignalsTest, PaginationCarriesTheContextsCommentIntoThePage) {
  struct Case {
    Int32 mode;
    std::vector<std::string> annots;  // subtype, author and contents of each
  } cases[] = {
      {0, {}},
      {1, {}},
      {3, {"/Highlight Ada Is the float centred?", "/Text Ada Completed set by Ada", "/Text Cy Accepted set by Cy"}},
  };
  for (const Case& c : cases) {
    Layout::SimpleFlowDocument doc;
    Layout::iCommentManager& comments = *doc.GetCommentManager();
    Layout::iComment* root = comments.CreateComment(&comments.GetAuthor("Ada"), 0, 86400000000ll * 2, true);
    const StringRef question("Is the float centred?");
    Layout::AddParagraph(*root->Content(), Layout::kInsertAtPosition, Layout::PositionRef(-1))
        ->AppendDefaultStyledRun(&question);
    root->AddReaction(&comments.GetAuthor("Cy"), 86400000000ll * 3, 1);
    Layout::iComment* reply = comments.CreateComment(&comments.GetAuthor("Ben"), 1, 86400000000ll * 4, false);
    root->AsThread()->AddReply(reply);
    const StringRef words("a line of text");
    Layout::AddParagraph(*doc.GetCurrentSection(), Layout::kInsertAtPosition, Layout::PositionRef(-1))
        ->AppendDefaultStyledRun(&words);
    if (c.mode == 1) doc.BeginModeOne();
    if (c.mode == 3) doc.BeginModeThree();

    RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
    PDFDoc pdf(sdf);
    {
      FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
      auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
      while (pagination->PaginateNextPage()) {
      }
      pagination->Finish();
    }
    ASSERT_EQ(pdf.GetPageCount(), 1) << c.mode;
    std::vector<std::string> got;
    std::vector<SDF::Obj*> marks;
    if (SDF::Obj* annots = pdf.GetPage(1).GetSDFObj()->FindObj("Annots")) {
      annots = annots->Resolve();
      for (UInt32 i = 0; i < annots->Size(); ++i) {
        SDF::Obj* a = annots->GetAt(i)->Resolve();
        marks.push_back(a);
        got.push_back(Entry(a, "Subtype") + " " + Entry(a, "T") + " " + Entry(a, "Contents"));
      }
    }
    EXPECT_EQ(got, c.annots) << c.mode;
    if (marks.size() == 3) {
      EXPECT_EQ(Entry(marks[0], "NM"), "comment-0-page-0");
      for (size_t i = 1; i < 3; ++i) {
        ASSERT_NE(marks[i]->FindObj("IRT"), nullptr) << i;
        EXPECT_EQ(marks[i]->FindObj("IRT")->Resolve(), marks[0]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
