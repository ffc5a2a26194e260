// The PDF content writer: what laid-out drawing calls become in a content
// stream, read back as operators and as elements, and checked by qpdf.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "Common/RecursiveSharedMutex.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/InterruptedException.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

using Script = std::function<void(Layout::iContentHandler&)>;

// An empty document: a catalog and an empty page tree.
std::string StreamText(SDF::Obj* s) {
  // Reads the stream after its filters are undone, so the tests match plain operators and not
  // compressed bytes. The argument may be a reference, as it is resolved first.
  Filters::Filter::Ptr f = s->Resolve()->GetDecodedStream();
  std::string out;
  Filters::FilterReader r(*f);
  Byte buf[4096];
  // Read returns the number of bytes it delivered and 0 at the end; appending exactly n keeps a
  // short last block from dragging in bytes of the block before.
  for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

// Saves the document to a temporary directory and returns qpdf's exit code, 0 meaning no
// complaint. The directory object has to stay in scope until the command has finished.
int QpdfCheck(SDF::SDFDoc& doc) {
  testing_support::TempDir dir;
  const std::string pdf = dir.File("out.pdf");
  doc.SaveToPath(pdf, SDF::SDFDoc::e_classic_xref);
  const int rc = std::system(("qpdf --check '" + pdf + "' > /dev/null 2>&1").c_str());
  // A shell ended by a signal has no exit status and gives -1; a missing qpdf shows as the shell's
  // 127. Both fail a comparison with 0.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// What one script produced. fill_stroke and winding grow together, so the same index in both is
// the same painted path. qpdf stays at -1 when no stream came out, which fails tests that expect
// 0.
struct Written {
  std::string content;
  int qpdf = -1;
  std::vector<Element::Type> types;
  std::vector<std::pair<bool, bool>> fill_stroke;
  std::vector<bool> winding;
};

// Runs the script between BeginPage and EndPage in stream mode, then puts
// the stream on a page of its own so that qpdf can check the file.
Written WriteStream(const Script& script) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  ElementWriter writer;
  Written w;
  SDF::Obj* stream = nullptr;
  {
    // The inner scope ends the writer before its stream is read, so only the stream pointer is
    // carried out of it.
    FlowToPDFStream out(pdf, writer, 0, false);
    out.BeginPage(8000, 8000);
    script(out);
    out.EndPage();
    stream = out.GetResult();
  }
  if (stream == nullptr) return w;
  w.content = StreamText(stream);
  SDF::Obj* s = stream->Resolve();
  SDF::Obj* res = s->FindObj("Resources");
  ElementReader reader;
  // The reader needs the resources named in the stream's own dictionary to look up names such as
  // the graphics states used by gs; null stands for a stream without any.
  reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
  while (Element* e = reader.Next()) {
    w.types.push_back(e->GetType());
    // Clipping paths are left out, so the indexes count painted shapes only.
    if (e->GetType() == Element::e_path && !e->IsClippingPath()) {
      w.fill_stroke.emplace_back(e->IsFilled(), e->IsStroked());
      w.winding.push_back(e->IsWindingFill());
    }
  }
  reader.End();
  SDF::Obj* page = PageCreate(*doc, Common::Rect(0, 0, 200, 200));
  page->Resolve()->Put("Contents", stream);
  // The page gets a copy of the resources, and the stream keeps its own dictionary.
  if (res) page->Resolve()->Put("Resources", res->Resolve()->Clone());
  pdf.PagePushBack(Page(page));
  w.qpdf = QpdfCheck(*doc);
  return w;
}

// Counts whole tokens. op is a regular expression, so callers escape the star: "f\\*" finds f*,
// while "f" does not, as white space or the end must follow. That following space is only looked
// at, not consumed, so it can also lead the next match and "q q" counts as 2.
int CountOps(const std::string& content, const std::string& op) {
  const std::regex re("(^|\\s)(" + op + ")(?=\\s|$)");
  return static_cast<int>(std::distance(std::sregex_iterator(content.begin(), content.end(), re),
                                        std::sregex_iterator()));
}

// Leaves a closed path pending with corners at (400,400), (800,400) and (800,800) from a starting
// point of (0,0). It paints nothing itself: a later state change or the page end does.
void Triangle(Layout::iContentHandler& h) {
  h.MoveRelative(400, 400);
  h.LineRelative(400, 0);
  h.LineRelative(0, 400);
  h.ClosePath();
}

// Each case is one script with the operators its stream must and must not hold. Coordinates are 40
// units to a point, so the 8000-unit page is 200 points wide.
TEST(FlowToPDFStreamTest, PathsPaintWithTheStateSetBeforeThem) {
  struct Case {
    const char* what;
    Script script;
    std::vector<std::string> ops;  // operators that must appear
    std::vector<std::string> absent;
  } cases[] = {
      {"fill only, even-odd", [](Layout::iContentHandler& h) {
         // Colours carry alpha in the top byte. 0 is fully transparent and switches the stroke
         // off, while 0xFF000000 is opaque black, written as the grey "0 g".
         h.SetStrokeColor(0);
         h.SetFillColor(0xFF000000u);
         Triangle(h);
       }, {"h", "f\\*", "0 g"}, {"B\\*", "S"}},
      {"fill only, non-zero", [](Layout::iContentHandler& h) {
         h.SetStrokeColor(0);
         h.SetFillColor(0xFF000000u);
         // Without this call the fill uses the even-odd rule and its starred operator; 1 selects
         // non-zero, written as a plain f.
         h.SetWindingRule(1);
         Triangle(h);
       }, {"h", "f"}, {"f\\*"}},
      {"fill and stroke", [](Layout::iContentHandler& h) {
         // Red 0x80 is 128 / 255 = 0.50196, which the pattern for RG accepts at differing
         // precision.
         h.SetStrokeColor(0xFF800000u);
         h.SetFillColor(0xFF0000FFu);
         // 80 units / 40 = 2 points, hence "2 w".
         h.SetLineWidth(80);
         Triangle(h);
       }, {"B\\*", "2 w", "0\\.50?19\\d* 0 0 RG", "0 0 1 rg"}, {}},
      {"nothing visible", [](Layout::iContentHandler& h) {
         // With both colours transparent the path still has to be ended, which n does without
         // painting.
         h.SetStrokeColor(0);
         h.SetFillColor(0);
         Triangle(h);
       }, {"n"}, {"f\\*", "B\\*", "S"}},
      {"close away from the start still closes", [](Layout::iContentHandler& h) {
         h.SetStrokeColor(0xFF000000u);
         h.MoveRelative(0, 0);
         h.LineRelative(400, 0);
         h.LineRelative(0, 400);
         h.LineRelative(-398, -398);  // 0.05 pt short of the start
         h.ClosePath();
       }, {"h", "s|b\\*|S|B\\*"}, {}},
      {"open path painted by a state change", [](Layout::iContentHandler& h) {
         h.SetFillColor(0);
         h.LineRelative(400, 0);
         // Changing the width flushes the pending line, so it is painted with the state in force
         // when it was drawn.
         h.SetLineWidth(40);
       }, {"S"}, {"h"}},
      {"empty rect draws nothing", [](Layout::iContentHandler& h) {
         // One rectangle has no width and the other no height; either zero is enough to drop it.
         h.Rect(10, 10, 0, 40);
         h.Rect(10, 10, 40, 0);
       }, {}, {"re"}},
      {"rect", [](Layout::iContentHandler& h) {
         h.SetFillColor(0xFF00FF00u);
         h.Rect(40, 40, 400, 200);
         // The change to black comes after the rectangle, which must still come out green.
         h.SetFillColor(0xFF000000u);
       }, {"re", "0 1 0 rg"}, {}},
      {"curves and arcs", [](Layout::iContentHandler& h) {
         h.CurveRelative(Layout::CurveRecord{100, 0, 200, 100, 200, 200});
         // PDF has no quadratic or arc operator, so this curve and the arc after it have to be
         // turned into cubic segments.
         h.QuadCurveRelative(Layout::QuadCurveRecord{100, 0, 200, 200});
         h.ArcRelative(Layout::ArcRecord{200, 200, 400, 0, 0, 1});
         h.SetLineWidth(40);
       }, {"c", "S"}, {}},
      {"blend and dash", [](Layout::iContentHandler& h) {
         // Dash lengths scale like coordinates: 40 and 80 units become 1 and 2 points.
         const Int32 dash[2] = {40, 80};
         h.SetBlendMode(4);
         h.SetDashPattern(Layout::DashPattern{dash, 2});
         h.SetLineStartCap(1);
         // The join number is not passed through: 3 here is PDF's 2, a bevel. The cap value 1 is
         // the same on both sides.
         h.SetLineJoin(3);
         h.LineRelative(400, 0);
         h.SetLineWidth(40);
       }, {"\\[1 2 ?\\] 0 d", "1 J", "2 j", "gs"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Written w = WriteStream(c.script);
    SCOPED_TRACE(w.content);
    for (const std::string& op : c.ops) EXPECT_GT(CountOps(w.content, op), 0) << op;
    for (const std::string& op : c.absent) EXPECT_EQ(CountOps(w.content, op), 0) << op;
    // An unequal count would leave the graphics state stack unbalanced at the end of the page.
    EXPECT_EQ(CountOps(w.content, "q"), CountOps(w.content, "Q"));
    EXPECT_EQ(w.qpdf, 0);
  }
}

// A close after the point moved on (and back) closes the drawn sub-path:
// the h follows the last line, the moves stay after it.
TEST(FlowToPDFStreamTest, CloseGoesBeforeTrailingMoves) {
  const Written w = WriteStream([](Layout::iContentHandler& h) {
    h.SetStrokeColor(0xFF000000u);
    h.MoveRelative(400, 400);
    h.LineRelative(400, 0);
    h.LineRelative(0, 400);
    // Returns to (400,400), the start of the sub-path. The two moves that follow cancel out, so
    // the point is back there when the close arrives.
    h.LineRelative(-400, -400);
    h.MoveRelative(200, 0);
    h.MoveRelative(-200, 0);
    h.ClosePath();
  });
  SCOPED_TRACE(w.content);
  // Demands the exact order: last line, h, both moves, then the stroke. An h after the moves would
  // close an empty sub-path and leave the triangle open.
  EXPECT_TRUE(std::regex_search(w.content, std::regex("l\\s+h\\s+\\S+ \\S+ m\\s+\\S+ \\S+ m\\s+S")));
  EXPECT_EQ(CountOps(w.content, "h"), 1);
  EXPECT_EQ(w.qpdf, 0);
}

TEST(FlowToPDFStreamTest, ElementsReadBackWithTheirPaintAndRule) {
  const Written w = WriteStream([](Layout::iContentHandler& h) {
    h.SetStrokeColor(0);
    h.SetFillColor(0xFF000000u);
    Triangle(h);
    // The first triangle is still pending here, so this also checks that it is painted under the
    // old even-odd rule before the new one applies.
    h.SetWindingRule(1);
    h.SetStrokeColor(0xFF000000u);
    Triangle(h);
  });
  // Stops the test on a wrong count, since the lines below index both vectors.
  ASSERT_EQ(w.fill_stroke.size(), 2u);
  EXPECT_EQ(w.fill_stroke[0], std::make_pair(true, false));
  EXPECT_FALSE(w.winding[0]);
  EXPECT_EQ(w.fill_stroke[1], std::make_pair(true, true));
  EXPECT_TRUE(w.winding[1]);
}

// Reads the blend mode from the graphics states in the stream's resources. Kinds 1 and 0 must
// leave no BM entry, so found stays empty for them.
TEST(FlowToPDFStreamTest, BlendKindsMapToPdfModes) {
  struct Case {
    Int32 kind;
    const char* mode;
  } cases[] = {{2, "Multiply"}, {4, "Overlay"}, {9, "HardLight"}, {1, nullptr}, {0, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDFDoc pdf(doc);
    ElementWriter writer;
    FlowToPDFStream out(pdf, writer, 0, false);
    out.BeginPage(4000, 4000);
    out.SetBlendMode(c.kind);
    out.SetFillColor(0xFF000000u);
    out.Rect(0, 0, 100, 100);
    out.EndPage();
    SDF::Obj* res = out.GetResult()->Resolve()->FindObj("Resources");
    SDF::Obj* ext = res ? res->Resolve()->FindObj("ExtGState") : nullptr;
    std::string found;
    if (ext) {
      SDF::Obj* dict = ext->Resolve();
      for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        if (SDF::Obj* bm = it->second->Resolve()->FindObj("BM")) found = bm->GetName();
      }
    }
    EXPECT_EQ(found, c.mode ? c.mode : "");
  }
}

// saves is the expected number of q and also of Q, so a clip that writes no save must not write a
// restore either.
TEST(FlowToPDFStreamTest, ClipsWriteRestoresOnlyForTheirSaves) {
  Layout::ContentBufferSink box;
  box.Rect(0, 0, 400, 400);
  Layout::ContentBufferSink empty;
  struct Case {
    const char* what;
    std::function<void(FlowToPDFStream&)> script;
    int saves;
    const char* clip_op;
  } cases[] = {
      {"named clip and its pop", [&](FlowToPDFStream& h) {
         h.PushNamedClip(Layout::TextView("c", 1), box.View());
         h.Rect(0, 0, 100, 100);
         h.PopClip(Layout::TextView("c", 1));
       }, 1, "W\\*"},
      {"empty named clip pops nothing", [&](FlowToPDFStream& h) {
         // The empty path opens no save, so popping "c" has nothing to restore, and neither has
         // "x", which was never pushed.
         h.PushNamedClip(Layout::TextView("c", 1), empty.View());
         h.PopClip(Layout::TextView("c", 1));
         h.PopClip(Layout::TextView("x", 1));
       }, 0, nullptr},
      {"replaceable clip replaced", [&](FlowToPDFStream& h) {
         h.PushClipPath(box.View());
         h.PushClipPath(box.View());
         // Each of the two real paths costs one save; the empty one ends the clip in force without
         // opening another, giving 2.
         h.PushClipPath(empty.View());
       }, 2, "W\\*"},
      {"non-zero clip", [&](FlowToPDFStream& h) {
         h.SetWindingRule(1);
         h.PushClipPath(box.View());
       }, 1, "W"},
      {"clips left open at the page end", [&](FlowToPDFStream& h) {
         h.PushNamedClip(Layout::TextView("a", 1), box.View());
         // Neither clip is popped by the script, so EndPage has to write both restores.
         h.PushNamedClip(Layout::TextView("b", 1), box.View());
       }, 2, "W\\*"},
      {"deep pop unwinds from the top", [&](FlowToPDFStream& h) {
         for (const char* n : {"a", "b", "c", "d"}) h.PushNamedClip(Layout::TextView(n, 1), box.View());
         // Q undoes only the latest q, so the clip of "c" cannot go while that of "d" above it
         // stays. With "a" and "b" closed at the page end, the restores add up to 4.
         h.PopClip(Layout::TextView("c", 1));
       }, 4, "W\\*"},
      {"transform", [&](FlowToPDFStream& h) {
         const double m[6] = {1, 0, 0, 1, 400, 400};
         h.BeginTransform(Layout::TextView("t", 1), m);
         h.SetFillColor(0xFF000000u);
         h.Rect(0, 0, 100, 100);
         h.EndTransform(Layout::TextView("t", 1));
       }, 1, "cm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The downcast holds because WriteStream passes its own FlowToPDFStream to the script.
    const Written w = WriteStream([&](Layout::iContentHandler& h) { c.script(static_cast<FlowToPDFStream&>(h)); });
    SCOPED_TRACE(w.content);
    EXPECT_EQ(CountOps(w.content, "q"), c.saves);
    EXPECT_EQ(CountOps(w.content, "Q"), c.saves);
    if (c.clip_op) EXPECT_GT(CountOps(w.content, c.clip_op), 0);
    EXPECT_EQ(w.qpdf, 0);
  }
}

TEST(FlowToPDFStreamTest, TransformIsMadeAboutTheCurrentPoint) {
  const Written w = WriteStream([](Layout::iContentHandler& h) {
    h.MoveRelative(400, 400);  // (10, 190) in points on the 200 pt page
    const double half[6] = {0.5, 0, 0, 0.5, 0, 0};
    h.BeginTransform(Layout::TextView("t", 1), half);
    h.EndTransform(Layout::TextView("t", 1));
  });
  // Scaling by 0.5 about (10,190) keeps that point fixed: the offsets are 10 - 0.5 * 10 = 5 and
  // 190 - 0.5 * 190 = 95. The y value is 190 because layout runs down from the top and PDF up from
  // the bottom.
  EXPECT_NE(w.content.find("0.5 0 0 0.5 5 95 cm"), std::string::npos) << w.content;
}

TEST(FlowToPDFStreamTest, PageModeMakesPagesAndDefaultsToLetter) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    // 8000 by 4000 units / 40 give the 200 by 100 point media box checked below.
    out.BeginPage(8000, 4000);
    out.SetFillColor(0xFF000000u);
    out.Rect(0, 0, 400, 400);
    out.EndPage();
    out.MoveRelative(1, 1);  // outside a page: a default page begins
    EXPECT_EQ(out.CurrentPageNumber(), 2u);
    out.EndPage();
  }
  ASSERT_EQ(pdf.GetPageCount(), 2);
  const Common::Rect first = pdf.GetPage(1).GetMediaBox();
  EXPECT_EQ(first.x2, 200);
  EXPECT_EQ(first.y2, 100);
  const Common::Rect second = pdf.GetPage(2).GetMediaBox();
  EXPECT_EQ(second.x2, 612);
  EXPECT_EQ(second.y2, 792);
  SDF::Obj* group = pdf.GetPage(1).GetSDFObj()->FindObj("Group");
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->Resolve()->FindObj("S")->GetName(), "Transparency");
  // Both pages must point to one shared group object, not to equal copies.
  EXPECT_EQ(group->Resolve(), pdf.GetPage(2).GetSDFObj()->FindObj("Group")->Resolve());
  EXPECT_EQ(QpdfCheck(*doc), 0);
}

TEST(FlowToPDFStreamTest, AHeldReadLockMakesBeginPageGiveUp) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  ElementWriter writer;
  FlowToPDFStream out(pdf, writer, 0, false);
  // Bounds the tries for the document lock, so BeginPage throws instead of waiting as long as the
  // reader holds it.
  out.SetLockAttempts(3);
  Common::RecursiveSharedMutex& lock = doc->GetImpl().GetDocLock();
  std::atomic<bool> held{false}, done{false};
  std::thread reader([&] {
    lock.lock_shared();
    // Set only once the lock is taken; the main thread waits for it, so BeginPage cannot get in
    // first.
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.unlock_shared();
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  // An EXPECT and not an ASSERT: returning here would skip the join, and destroying a joinable
  // thread ends the program.
  EXPECT_THROW(out.BeginPage(100, 100), InterruptedException);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Must come before the join, as the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_LT(waited, std::chrono::seconds(2));
  // The failed attempt must leave the writer usable: once the lock is free, the same object begins
  // a page.
  EXPECT_NO_THROW(out.BeginPage(100, 100));
  out.EndPage();
}

}  // namespace
}  // namespace PDF
}  // namespace zel
