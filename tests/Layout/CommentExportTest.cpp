/*
 * Follows flow document comments out to XFDF and back. Comments made by SimpleCommentManager
 * become the JSON records that pagination emits, or a test builds such records by hand; Export
 * joins them to rectangles under the same comment id and writes one page as XFDF text. Tests
 * search that text or hand it to Read, which gathers the annotations the forms reader makes of it.
 * Two tests stop short of an export: one checks the records themselves, the other the date
 * conversion, which changes the time zone of the whole process and must put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "Layout/FlowDocument/CommentExport.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "PDF/Forms/ImportContexts.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/EntryText.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

using Common::WorkerVar;

// The record of a comment as pagination sends it to the PDF writer: the
// JSON after "{{comment}}" of its marker.
struct SignalCatcher : test::RecordingContentHandler {
  // A std::string cannot be built from a null pointer, so a null view is stored through an empty
  // literal. The length is passed too, so the text need not end in a zero.
  void OnTextSignal(TextView text) override { signals.emplace_back(text.data != nullptr ? text.data : "", text.length); }
  std::vector<std::string> signals;
};

// Runs the comment through WriteCommentMarker and parses what follows the prefix of its single
// text signal. EXPECT does not leave the function on failure, so the lines after each check must
// cope with a missing or short signal.
WorkerVar CommentRecord(const iComment& comment) {
  SignalCatcher out;
  EXPECT_TRUE(WriteCommentMarker(&comment, out));
  EXPECT_EQ(out.signals.size(), 1u);
  const std::string signal = out.signals.empty() ? std::string() : out.signals.front();
  const std::string prefix = "{{comment}}";
  EXPECT_EQ(signal.rfind(prefix, 0), 0u) << signal;
  // substr throws when its start lies past the end, hence the clamp: a signal of 5 characters
  // gives substr(5), which is empty.
  return WorkerVar::FromJson(StringRef(signal.substr(std::min(prefix.size(), signal.size()))));
}

// Pages count from 1 here but from 0 in the output, so page 3 is written as page="2" and in names
// as "page-2". The bytes are copied out by count while the filter that holds them is still alive.
std::string Export(const CommentExport::RectMap& rects, const CommentExport::RecordMap& records, Int32 page) {
  CommentExport source(rects, records);
  Filters::MemoryFilter out(4096, false);
  XFDF::ExportCommentsAsXFDF(source, page, out);
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
}

// The annotations the XFDF reader of the forms layer makes of a text.
struct ReadBack {
  // Keep this alive as long as the annotations are used: the raw pointers below lead to objects of
  // this document.
  RefCountedPtr<SDF::SDFDoc> scratch = PDF::CreateEmptyFDF();
  std::vector<SDF::Obj*> annots;
};

std::unique_ptr<ReadBack> Read(const std::string& xml) {
  auto r = std::make_unique<ReadBack>();
  Filters::ExtBufInputFilter input{StringRef(xml)};
  Filters::FilterReader reader(input);
  FDF::XFDFParser p(reader, *r->scratch);
  // The depth rises when Advance returns true and falls when it returns false; dropping below zero
  // ends the loop. The annotation flag is looked at before that, so an annotation completed by the
  // last step is still collected.
  while (true) {
    const bool started = p.Advance();
    if (started) ++p.m_target_depth;
    if (p.m_annot_ready) {
      p.m_annot_ready = false;
      r->annots.push_back(p.m_annot->Resolve());
      // The parser needs a fresh dictionary for the next annotation; otherwise its entries would
      // go into the one just stored.
      p.m_annot = r->scratch->CreateIndirectDict();
    }
    if (!started && --p.m_target_depth < 0) break;
  }
  return r;
}

std::string Entry(SDF::Obj* annot, const char* key) { return testing_support::EntryText(annot, key); }

// The example of a resolved comment with one reaction: three annotations
// that the XFDF reader reads back.
TEST(CommentExportTest, ResolvedCommentWithAReactionGivesThreeAnnotations) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  // The last argument marks the comment resolved, which accounts for the second annotation; the
  // reaction by B accounts for the third. Both take the name of the highlight plus "-1" and "-2".
  iComment* c = comments.CreateComment(&comments.GetAuthor("A"), 7, 0, true);
  c->Content()->AddChild<testing_elements::FakeRun>(kInsertAtPosition, PositionRef(-1), "note");
  c->AddReaction(&comments.GetAuthor("B"), 0, 0);
  CommentExport::RectMap rects{{7, {CommentRect{400, 4000, 800, 480}}}};
  CommentExport::RecordMap records{{7, {CommentRecord(*c)}}};
  const std::string xml = Export(rects, records, 1);
  auto read = Read(xml);
  ASSERT_EQ(read->annots.size(), 3u) << xml;
  SDF::Obj* mark = read->annots[0];
  EXPECT_EQ(Entry(mark, "Subtype"), "/Highlight");
  EXPECT_EQ(Entry(mark, "NM"), "comment-7-page-0");
  EXPECT_EQ(Entry(mark, "T"), "A");
  EXPECT_EQ(Entry(mark, "Contents"), "note");
  SDF::Obj* done = read->annots[1];
  EXPECT_EQ(Entry(done, "Subtype"), "/Text");
  EXPECT_EQ(Entry(done, "NM"), "comment-7-page-0-1");
  EXPECT_EQ(Entry(done, "State"), "Completed");
  EXPECT_EQ(Entry(done, "StateModel"), "Review");
  EXPECT_EQ(Entry(done, "Contents"), "Completed set by A");
  SDF::Obj* liked = read->annots[2];
  EXPECT_EQ(Entry(liked, "NM"), "comment-7-page-0-2");
  EXPECT_EQ(Entry(liked, "State"), "Accepted");
  EXPECT_EQ(Entry(liked, "Contents"), "Accepted set by B");
  EXPECT_EQ(Entry(liked, "T"), "B");
  // Layout units are divided by 40: x 400 to 1200 becomes 10 to 30, y 4000 to 4480 becomes 100 to
  // 112. Each rectangle lists its two corners at the larger y first, left before right.
  EXPECT_NE(xml.find("coords=\"10,112,30,112,10,100,30,100\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("rect=\"10,100,30,112\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("inreplyto=\"comment-7-page-0\""), std::string::npos) << xml;
}

WorkerVar Record(int id) {
  WorkerVar r;
  r.MakeDict();
  r.SetItem("id", id);
  r.SetItem("resolved", false);
  return r;
}

// Gives the value of the first attribute of that name, or "-" if there is none, which keeps a
// missing attribute apart from an empty one. The leading space stops a match on the tail of a
// longer name.
std::string Attribute(const std::string& xml, const std::string& name) {
  const size_t at = xml.find(" " + name + "=\"");
  if (at == std::string::npos) return "-";
  // The 3 covers the space, the equals sign and the opening quote.
  const size_t start = at + name.size() + 3;
  return xml.substr(start, xml.find('"', start) - start);
}

// Merging needs a real overlap with the rectangle before: 0 to 80 and 40 to 120 become one of 0 to
// 120, written as 0 to 3. A shared edge or an empty width keeps both. In the last case the third
// rectangle lies inside the first, yet stays separate because the one at 400 came between.
TEST(CommentExportTest, RectanglesMergeOnlyWhenTheyOverlapTheLastOne) {
  struct Case {
    const char* name;
    std::vector<CommentRect> rects;
    const char* coords;
  };
  const Case cases[] = {
      {"overlapping", {{0, 0, 80, 40}, {40, 0, 80, 40}}, "0,1,3,1,0,0,3,0"},
      {"touching", {{0, 0, 40, 40}, {40, 0, 40, 40}}, "0,1,1,1,0,0,1,0,1,1,2,1,1,0,2,0"},
      {"empty width", {{0, 0, 0, 40}, {0, 0, 40, 40}}, "0,1,0,1,0,0,0,0,0,1,1,1,0,0,1,0"},
      {"only the last one merges",
       {{0, 0, 80, 40}, {400, 0, 40, 40}, {40, 0, 40, 40}},
       "0,1,2,1,0,0,2,0,10,1,11,1,10,0,11,0,1,1,2,1,1,0,2,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string xml = Export({{1, c.rects}}, {{1, {Record(1)}}}, 1);
    EXPECT_EQ(Attribute(xml, "coords"), c.coords);
  }
}

TEST(CommentExportTest, RepliesAndSpeakerNotesAreTextNotes) {
  WorkerVar reply = Record(3);
  // The parent is named by its id and the current page alone; comment 1 is not part of this
  // export.
  reply.SetItem("parent", 1);
  WorkerVar note = Record(4);
  note.SetItem("author", "Presenter");
  const std::string xml = Export({{3, {{0, 0, 40, 40}}}, {4, {{0, 0, 40, 40}}}}, {{3, {reply}}, {4, {note}}}, 3);
  EXPECT_EQ(xml.find("<highlight"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("coords="), std::string::npos);
  EXPECT_NE(xml.find("name=\"comment-3-page-2\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("inreplyto=\"comment-1-page-2\""), std::string::npos);
  EXPECT_NE(xml.find("name=\"speaker-note-comment-4-page-2\""), std::string::npos);
  EXPECT_NE(xml.find("page=\"2\""), std::string::npos);
  // Ids without rectangles, or rectangles without records, give nothing.
  EXPECT_EQ(Export({{5, {}}}, {{5, {Record(5)}}}, 1).find("<text"), std::string::npos);
  EXPECT_EQ(Export({{6, {{0, 0, 1, 1}}}}, {}, 1).find("<highlight"), std::string::npos);
}

// Dates carry the offset of the local time zone at that moment, not a
// fixed one.
TEST(CommentExportTest, DatesCarryTheRealTimeZoneOffset) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. After the loop the old pointer
  // is only compared with null.
  const std::string saved = old != nullptr ? old : "";
  struct Case {
    const char* tz;
    const char* days;  // from 1899-12-30
    const char* expect;
  };
  // POSIX zone strings count hours west of UTC, so EST5 gives -05'00' and IST-5:30 gives +05'30'.
  // The clock time is not shifted: day 45292.5 is noon on 1 January 2024 in each zone.
  const Case cases[] = {
      {"UTC0", "45292.5", "D:20240101120000+00'00'"},
      {"EST5EDT,M3.2.0,M11.1.0", "45292.5", "D:20240101120000-05'00'"},
      {"EST5EDT,M3.2.0,M11.1.0", "45474.5", "D:20240701120000-04'00'"},
      {"IST-5:30", "45292.25", "D:20240101060000+05'30'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(PdfDateFromDays(c.days), c.expect);
  }
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    // A variable that was not set is removed again, since an empty TZ is not the same as none.
    unsetenv("TZ");
  }
  tzset();
}

TEST(CommentExportTest, RichTextIsParsedIntoTheAnnotation) {
  WorkerVar r = Record(1);
  r.SetItem("rich_text", "<body xmlns=\"http://www.w3.org/1999/xhtml\"><p>hi <b>you</b></p></body>");
  r.SetItem("plain_text", "hi you");
  const std::string xml = Export({{1, {{0, 0, 40, 40}}}}, {{1, {r}}}, 1);
  // The body keeps its XHTML elements (under a prefix the writer declares).
  EXPECT_NE(xml.find("=\"http://www.w3.org/1999/xhtml\""), std::string::npos) << xml;
  // An element directly after the tag shows that the body was written as markup and not as escaped
  // text.
  EXPECT_NE(xml.find("<contents-richtext><"), std::string::npos) << xml;
  EXPECT_NE(xml.find(":b>you</"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<contents>hi you</contents>"), std::string::npos) << xml;
  auto read = Read(xml);
  ASSERT_EQ(read->annots.size(), 1u);
  EXPECT_EQ(Entry(read->annots[0], "Contents"), "hi you");
}

TEST(CommentExportTest, RecordsDescribeTheComment) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  // The time is in microseconds: two days of 86400000000 give "2.000000".
  iComment* root = comments.CreateComment(&comments.GetAuthor("A"), 1, 86400000000ll * 2, false);
  // Made without author or time, so its record must lack both keys and not hold empty ones.
  iComment* reply = comments.CreateComment(nullptr, 2);
  root->AsThread()->AddReply(reply);
  const WorkerVar r = CommentRecord(*root);
  EXPECT_EQ(r.GetDictItem("date").GetString(), "2.000000");
  EXPECT_EQ(r.GetDictItem("author").GetString(), "A");
  EXPECT_FALSE(r.HasKey("parent"));
  const WorkerVar q = CommentRecord(*reply);
  EXPECT_EQ(q.GetDictItem("parent").GetInt(), 1);
  EXPECT_FALSE(q.HasKey("date"));
  EXPECT_FALSE(q.HasKey("author"));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
