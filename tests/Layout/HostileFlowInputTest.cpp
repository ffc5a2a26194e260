// Damaged or hostile flow documents through the real engine: absurd float
// counts and sizes, sizes that are no numbers, floats and groups nested far
// too deep, outlines with absurd points, a paragraph of two hundred thousand
// tabs or twenty thousand runs, absurd font sizes and line spacings, and a
// cancel byte set while floats are placed. Each run must end within a bound of pages and time, either
// normally or with an exception that says what went wrong; never a crash
// or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "PDF/InterruptedException.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

void AddText(iContentNode& node, const std::string& text) {
  SimpleParagraph* p = AddParagraph(node, kInsertAtPosition, PositionRef(-1));
  // The length is narrowed to 32 bits. The longest text passed here is the one with the tabs,
  // 200,002 bytes, far below that limit.
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

// The float itself gets no width or height: a box inside it carries them, so absurd sizes reach
// the float through its content. Callers pass 1 or 3 as the side and mostly alternate them. The
// float is returned so that a caller can still give it an outline.
SimpleFloatingBox* AddFloat(iContentNode& node, double width, double height, UInt8 side) {
  SimpleFloatingBox* f = node.AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
  f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
  f->SetHorizontalAlignment(side);
  SimpleBox* box = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  box->SetWidth(width);
  box->SetHeight(height);
  return f;
}

// Fourteen words, so that a paragraph has many places to break beside a float. It lives at
// namespace scope, which lets the builders below use it without capturing it.
const std::string kLine = "words beside the floats that wrap around them on every line of the page";

enum class Outcome { kEnds, kThrows };

// The cases fill this in by position, so the order of the fields matters and a new one belongs at
// the end. To reach a late field a case must spell out those before it: the one with a hundred
// thousand floats writes "", -1, 0 just to set floats_written.
struct HostileCase {
  const char* name;
  std::function<void(SimpleFlowDocument&)> build;
  Outcome outcome;
  // Compared as a part of the message, not the whole. For a cancelled run the text is the test's
  // own word "interrupted", not the message of the exception.
  const char* error = "";  // kThrows: what the error says
  // The cancel byte is set once this many pages are written (-1: never).
  Int32 cancel_after_pages = -1;
  // An exact count, not a bound. The default of 0 therefore means that a case which throws must do
  // so before its first page is done.
  Int32 pages_before_error = 0;
  // kEnds: at least this many floats written to the pages (their labels).
  Int32 floats_written = 0;
};

// Records the pages and sets the cancel byte once a given number of them
// are written.
class CancellingHandler : public test::RecordingContentHandler {
 public:
  CancellingHandler(std::atomic<UInt8>& cancel, Int32 after) : m_cancel(cancel), m_after(after) {
    // With 0 there is no page end to wait for, so the byte is set here, before pagination is even
    // created. A value of -1 never matches, because the count in EndPage starts at 1.
    if (m_after == 0) m_cancel.store(1);
  }
  void EndPage() override {
    // The base class records the end of the page first, so the page that triggers the cancel is
    // still in the recorded calls.
    test::RecordingContentHandler::EndPage();
    if (++m_pages == m_after) m_cancel.store(1);
  }

 private:
  // Refers to the atomic in the test loop, which must outlive this handler. The loop declares it
  // first for that reason.
  std::atomic<UInt8>& m_cancel;
  Int32 m_after;
  Int32 m_pages = 0;
};

// The table holds builders, not documents: each document is made in the loop, paginated and
// destroyed before the next case starts. The checks are EXPECTs, so one failing case doesn't hide
// the results of those after it.
TEST(HostileFlowInputTest, EveryCaseEndsWithinItsBoundsOrSaysWhy) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<HostileCase> cases = {
      {"five thousand floats in one section",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         for (int i = 0; i < 5000; ++i) {
           AddFloat(*body, 40, 20, i % 2 == 0 ? 1 : 3);
           // Adds a line at 0, 50, 100 and so on, which makes 100 paragraphs among 5,000 floats.
           // Most floats thus follow another float directly, with no text between them.
           if (i % 50 == 0) AddText(*body, kLine);
         }
       },
       Outcome::kEnds},
      {"five thousand floats anchored inside one paragraph's text, some as large as the page or of no size",
       [=](SimpleFlowDocument& doc) {
         SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
         const StringRef word("anchor ");
         for (int i = 0; i < 5000; ++i) {
           p->AppendDefaultStyledRun(&word);
           // The three odd floats come on top of the ordinary one added in the same round, so the
           // paragraph anchors 5,003 floats. They sit early in the text, and thousands of normal
           // floats have to be placed after them.
           if (i == 10) AddFloat(*p, 1e4, 1e4, 1);
           if (i == 20) AddFloat(*p, kNaN, 1e12, 3);
           if (i == 30) AddFloat(*p, 1e12, kInf, 1);
           AddFloat(*p, 40, 20, i % 2 == 0 ? 1 : 3);
         }
       },
       Outcome::kEnds},
      {"a float far larger than the page",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         AddText(*body, kLine);
         AddFloat(*body, 1e9, 1e9, 1);
         AddText(*body, kLine);
       },
       Outcome::kEnds},
      {"floats of pictures and text of hostile sizes and turns, which text wraps by their shapes",
       [=](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         const double sizes[] = {kNaN, kInf, 1e12, -1e9, 0.0, 60.0};
         // Six sizes and seven turns make 42 floats. 1e300 is finite, so a test for NaN and
         // infinity lets it through, yet neighbouring doubles of that size lie much further apart
         // than a full turn.
         const double turns[] = {kNaN, kInf, -kInf, 1e300, 45.0, 90.0, 0.0};
         int n = 0;
         for (double size : sizes) {
           for (double turn : turns) {
             SimpleFloatingBox* f = body->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
             f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
             // The counter runs across both loops. Counting by turn alone would restart the sides
             // for each size; this way they alternate over all the floats.
             f->SetHorizontalAlignment(++n % 2 == 0 ? 1 : 3);
             SimpleImage* image = f->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
             // The one ordinary width, 60, is paired with a height of 1e12, so a picture can also
             // be absurd in one direction alone.
             image->SetWidth(size).SetHeight(size == 60.0 ? 1e12 : size).SetRotation(turn);
             AddText(*f, "a float of text beside its picture");
             AddText(*body, kLine);
           }
         }
       },
       Outcome::kEnds},
      {"float sizes that are no numbers",
       [=](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         // Each value is tried once as a width beside a normal height and once as a height beside
         // a normal width. A check on one side can't cover up for a missing one on the other.
         for (double v : {kNaN, kInf, -kInf, -1e9, -1.0}) {
           AddFloat(*body, v, 50, 1);
           AddFloat(*body, 50, v, 3);
           AddText(*body, kLine);
         }
       },
       Outcome::kEnds},
      {"floats nested three hundred deep",
       [](SimpleFlowDocument& doc) {
         iContentNode* node = doc.GetCurrentSection();
         for (int i = 0; i < 300; ++i) {
           SimpleFloatingBox* f = node->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
           f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
           f->SetHorizontalAlignment(i % 2 == 0 ? 1 : 3);
           AddText(*f, "level " + std::to_string(i));
           // The next float goes inside this one, while its text stays beside that child. Each
           // level therefore has a line of its own to lay out as well as a deeper float.
           node = f;
         }
         AddText(*doc.GetCurrentSection(), kLine);
       },
       Outcome::kEnds},
      {"boxes nested three hundred deep, each centring its content",
       [](SimpleFlowDocument& doc) {
         iContentNode* node = doc.GetCurrentSection();
         for (int i = 0; i < 300; ++i) {
           SimpleBox* b = node->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
           // The sizes shrink by one per level, from 400 by 600 down to 101 by 301, so each box
           // fits inside its parent and the depth is the only thing unusual.
           b->SetWidth(400 - i).SetHeight(600 - i);
           // Centring needs the size of the content before its position is known. If each level
           // laid out its content twice, once to measure and once to place, the innermost text
           // would be laid out 2^300 times, and the run would never end.
           b->SetVerticalJustification(2);
           b->SetHorizontalJustification(2);
           node = b;
         }
         AddText(*node, kLine);
         AddText(*doc.GetCurrentSection(), kLine);
       },
       Outcome::kEnds},
      {"groups nested ten thousand deep",
       [](SimpleFlowDocument& doc) {
         iContentNode* node = doc.GetCurrentSection();
         // Unlike the three hundred levels above, this depth must be refused. Code that recursed
         // once per group without a limit could run out of stack, which no catch block can handle.
         for (int i = 0; i < 10000; ++i) node = node->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
         AddText(*node, kLine);
         AddText(*doc.GetCurrentSection(), kLine);
       },
       Outcome::kThrows, "nested too deeply"},
      {"outlines of absurd points",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         constexpr Int32 kMax = std::numeric_limits<Int32>::max();
         constexpr Int32 kMin = std::numeric_limits<Int32>::min();
         // The extreme points are as far apart as 32 bits allow: kMax - kMin is 4,294,967,295,
         // which overflows an Int32 if subtracted as one. The single point and the 20,000 equal
         // points have no edge of any length, so a division by an edge's length or height would
         // divide by zero.
         const std::vector<std::vector<PolygonVertex>> outlines = {
             {{kMin, 0}, {10, kMax}, {kMax, kMin}},
             {{kMax, kMax}, {kMin, kMin}, {0, 0}},
             {{0, 0}},
             std::vector<PolygonVertex>(20000, PolygonVertex{3, 4}),
         };
         for (const auto& outline : outlines) {
           SimpleFloatingBox* f = AddFloat(*body, 80, 80, 1);
           f->SetBoundingPolygon(PolygonVertexRange{outline.data(), static_cast<UInt32>(outline.size())});
           AddText(*body, kLine);
         }
       },
       Outcome::kEnds},
      {"a hundred thousand floats on one page",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         AddText(*body, kLine);
         // A height of 0 takes up no room down the page, so the number of floats doesn't by itself
         // force a new page. The case also asks for all 100,000 to be found in the output, so
         // dropping floats to save time would fail it.
         for (int i = 0; i < 100000; ++i) AddFloat(*body, 1, 0, i % 2 == 0 ? 1 : 3);
         AddText(*body, kLine);
       },
       Outcome::kEnds, "", -1, 0, 100000},
      {"floats wrapping by outlines of hostile points",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         // Two such coordinates of opposite sign differ by 2^31, which is 2,147,483,648 and one
         // more than an Int32 can hold. Each point is within range; the differences between them
         // are not.
         const Int32 big = 1 << 30;
         // The last outline starts empty and is filled by the loop below. There x jumps between 0
         // and 4000 at each point, while y grows by one every 25 points and ends at 3999, so many
         // long, flat edges share the same height.
         std::vector<std::vector<PolygonVertex>> outlines = {
             {{-big, -big}, {big, -big}, {big, big}, {-big, big}},
             {{0, 0}, {4000, 0}},
             {{7, 7}, {7, 7}, {7, 7}},
             {}};
         // A zigzag of a hundred thousand points.
         for (Int32 i = 0; i < 100000; ++i) outlines.back().push_back(PolygonVertex{(i % 2) * 4000, i / 25});
         for (const auto& outline : outlines) {
           SimpleFloatingBox* f = AddFloat(*body, 100, 100, 3);
           f->SetBoundingPolygon(PolygonVertexRange{outline.data(), static_cast<UInt32>(outline.size())});
           AddText(*body, kLine);
         }
       },
       Outcome::kEnds},
      {"sizes of a million million points",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         // The negative value matters as much as the positive one: subtracting a size of -1e12
         // from the space left makes that space grow.
         for (double v : {1e12, -1e12}) {
           SimpleBox* box = body->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
           box->SetWidth(v);
           box->SetHeight(v);
           AddFloat(*body, v, v, 1);
           AddFloat(*body, 50, v, 3);
           AddText(*body, kLine);
         }
       },
       Outcome::kEnds},
      // (The line builder alone takes a million of them, in its own tests.)
      {"two hundred thousand tabs in one paragraph",
       [](SimpleFlowDocument& doc) { AddText(*doc.GetCurrentSection(), "a" + std::string(200000, '\t') + "b"); },
       Outcome::kEnds},
      {"a hundred thousand boxes of no size and of a tenth of a point between two words of one paragraph",
       [](SimpleFlowDocument& doc) {
         SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
         const StringRef word("a");
         p->AppendDefaultStyledRun(&word);
         for (int i = 0; i < 100000; ++i) {
           SimpleBox* box = p->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
           // Half of the boxes have no width, and the other half add up to 50,000 times 0.1, or
           // 5,000. A loop that counts on each item to use up some of the line would make no
           // progress on the empty ones.
           box->SetWidth(i % 2 == 0 ? 0 : 0.1);
           box->SetHeight(i % 2 == 0 ? 0 : 0.1);
         }
         const StringRef last("b");
         p->AppendDefaultStyledRun(&last);
       },
       Outcome::kEnds},
      {"a paragraph of a hundred thousand words whose lines never wrap",
       [](SimpleFlowDocument& doc) {
         iStyleManager& styles = *doc.GetStyleManager();
         const StyleHandle manual = styles.CreateParagraphStyle();
         // The rule belongs to the paragraph style, so the style is made first and its handle
         // passed to AddParagraph. Without it the 500,000 bytes of text would wrap like any other
         // paragraph.
         styles.GetParagraphStyle(manual.index)->SetLineBreakingRule(2);
         SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), manual, kInsertAtPosition, PositionRef(-1));
         std::string text;
         for (int i = 0; i < 100000; ++i) text += "word ";
         const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
         p->AppendDefaultStyledRun(&ref);
       },
       Outcome::kEnds},
      {"twenty thousand runs of the smallest font in one paragraph",
       [](SimpleFlowDocument& doc) {
         iStyleManager& styles = *doc.GetStyleManager();
         const StyleHandle tiny = styles.CreateTextStyle();
         // Even if each character were a full em wide, 20,000 of them would come to just 200, so a
         // great many runs can share one line.
         styles.GetTextStyle(tiny.index)->SetFontSize(0.01);
         SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
         for (int i = 0; i < 20000; ++i)
           AddTextRun(*p, StringRef("a"), tiny, kInsertAtPosition, PositionRef(-1));
       },
       Outcome::kEnds},
      {"font sizes and line spacings that are no numbers or a million million points",
       [=](SimpleFlowDocument& doc) {
         iStyleManager& styles = *doc.GetStyleManager();
         // Each value makes two paragraphs, one with the line height as a multiple and one with it
         // as an exact height. Both start with a run in the absurd font size and go on with a run
         // in the default style, so the spacing also meets ordinary text.
         for (double v : {kNaN, kInf, -kInf, 1e12, -1e12, 0.0}) {
           const StyleHandle para = styles.CreateParagraphStyle();
           styles.GetParagraphStyle(para.index)->SetLineHeightMultiple(v);
           const StyleHandle exact = styles.CreateParagraphStyle();
           styles.GetParagraphStyle(exact.index)->SetLineHeightExactly(v).SetLineHeightMode(3);
           const StyleHandle text = styles.CreateTextStyle();
           styles.GetTextStyle(text.index)->SetFontSize(v);
           for (const StyleHandle& style : {para, exact}) {
             SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), style, kInsertAtPosition, PositionRef(-1));
             AddTextRun(*p, StringRef(kLine.data(), static_cast<UInt32>(kLine.size())), text, kInsertAtPosition,
                        PositionRef(-1));
             const StringRef plain(kLine.data(), static_cast<UInt32>(kLine.size()));
             p->AppendDefaultStyledRun(&plain);
           }
         }
       },
       Outcome::kEnds},
      {"a header and a footer taller than the page",
       [](SimpleFlowDocument& doc) {
         doc.SetOptionsFloat(15);
         DocumentSection* body = doc.GetCurrentSection();
         // Both parts get the tall box, so the space for the body is squeezed from above and below
         // at once.
         for (Int32 kind : {kHeader, kFooter}) {
           DocumentSection* part = body->GetOrCreateHeaderFooter(kind, kOddPages);
           SimpleBox* box = part->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
           box->SetHeight(2000);
           AddText(*part, kLine);
         }
         for (int i = 0; i < 5; ++i) AddText(*body, kLine);
       },
       Outcome::kEnds},
      {"a footnote separator taller than the page and headers of no size",
       [](SimpleFlowDocument& doc) {
         // Declared again here because this builder captures nothing from the test around it.
         constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
         DocumentSection* body = doc.GetCurrentSection();
         SimpleBox* rule = doc.SpecialFootnoteContent(0)->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
         rule->SetHeight(1e12);
         AddText(*doc.SpecialFootnoteContent(0), kLine);
         DocumentSection* header = body->GetOrCreateHeaderFooter(kHeader, kOddPages);
         for (double v : {kNaN, 1e12, -1e12}) {
           SimpleBox* box = header->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
           box->SetHeight(v);
           box->SetWidth(v);
         }
         // Each line of the body is followed by a note of its own, since a separator has a place
         // on a page only where there are notes to separate.
         for (int i = 0; i < 5; ++i) {
           AddText(*body, kLine);
           SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
           AddText(*note->Target(), kLine);
         }
       },
       Outcome::kEnds},
      {"a note longer than a page, referenced from a full page",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         for (int i = 0; i < 60; ++i) AddText(*body, kLine);
         SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
         // The note is longer than all the body text around it: 200 paragraphs against 60 before
         // and 60 after the reference. It has to be continued over several pages while the body
         // goes on.
         for (int i = 0; i < 200; ++i) AddText(*note->Target(), kLine);
         for (int i = 0; i < 60; ++i) AddText(*body, kLine);
       },
       Outcome::kEnds},
      {"ten thousand notes referenced between two lines",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         AddText(*body, kLine);
         // No body text stands between the references, so the notes alone fill page after page
         // while the body hardly moves on.
         for (int i = 0; i < 10000; ++i) {
           SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
           AddText(*note->Target(), "n");
         }
         AddText(*body, kLine);
       },
       Outcome::kEnds},
      {"notes whose text references a note of its own, two hundred deep",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         AddText(*body, kLine);
         iContentNode* node = body;
         for (int i = 0; i < 200; ++i) {
           SimpleReference* note = SimpleReference::Add(*node, 0, kInsertAtPosition, PositionRef(-1));
           AddText(*note->Target(), kLine);
           // Moves into the note just made, so the next reference stands in that note's text
           // instead of the body. Laying out one note thus brings up the next, 200 times over.
           node = note->Target();
         }
         AddText(*body, kLine);
       },
       Outcome::kEnds},
      {"a cancel byte set before the first page",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         // The handler's constructor has already set the cancel byte, so none of this content may
         // lead to a finished page.
         for (int i = 0; i < 20; ++i) {
           AddFloat(*body, 100, 300, 1);
           AddText(*body, kLine);
         }
       },
       Outcome::kThrows, "interrupted", 0, 0},
      {"a cancel byte set after the first page of floats",
       [](SimpleFlowDocument& doc) {
         DocumentSection* body = doc.GetCurrentSection();
         // There must be more than one page of content here. If all of it fitted on the first
         // page, pagination could end normally before the cancel byte was noticed, and the
         // expected error would be missing.
         for (int i = 0; i < 40; ++i) {
           AddFloat(*body, 100, 300, i % 2 == 0 ? 1 : 3);
           AddText(*body, kLine + " " + kLine);
         }
       },
       Outcome::kThrows, "interrupted", 1, 1},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleFlowDocument doc;
    c.build(doc);
    std::atomic<UInt8> cancel{0};
    // Must come after `cancel`: the handler keeps a reference to it and may set it while being
    // constructed.
    CancellingHandler out(cancel, c.cancel_after_pages);
    // The clock starts after the document is built, so the time bound covers pagination and not
    // the making of a hundred thousand nodes.
    const auto start = std::chrono::steady_clock::now();
    Int32 pages = 0;
    std::string error;
    try {
      auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
      // The upper bound on the pages checked below is the same number; change both together.
      pagination->SetPageLimit(500);
      // Attached before the first page, so that a byte already set is seen from the start. In the
      // other cases it stays 0.
      pagination->Context().SetCancelFlag(&cancel);
      while (pagination->PaginateNextPage()) ++pages;
      // Inside the try block as well, so an exception from the closing work counts as the outcome
      // of the case too.
      pagination->Finish();
    } catch (const PDF::InterruptedException&) {
      // This handler stands before the general one, so a cancelled run gets this fixed word
      // whatever message the exception carries.
      error = "interrupted";
    } catch (const std::exception& e) {
      error = e.what();
      // An empty string means "nothing was thrown" to the checks below, so an exception without a
      // message needs some text here.
      if (error.empty()) error = "(no message)";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 120.0);
    if (c.outcome == Outcome::kEnds) {
      EXPECT_TRUE(error.empty()) << error;
      EXPECT_GE(pages, 1);
      EXPECT_LE(pages, 500);
      if (c.floats_written > 0) {
        const auto& calls = out.Calls();
        const auto written = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
          // Searching backwards from position 0 can match at the start of the string and nowhere
          // else, so this tests for a prefix without scanning the rest of each call.
          return call.rfind("BeginStructure(\"<<&Float::", 0) == 0;
        });
        EXPECT_GE(written, c.floats_written);
      }
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // The count goes up after PaginateNextPage returns true, so the page on which the exception
      // was thrown isn't included.
      EXPECT_EQ(pages, c.pages_before_error);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
