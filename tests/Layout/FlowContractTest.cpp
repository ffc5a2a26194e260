/*
 * Pins down rules that flow elements and content handlers share: kind codes and type tests on
 * masks, conversion of tagged values, the texts of exceptions, and the way a null handler breaks
 * rectangles and recorded lists into simpler operations. The handler tests derive loggers from the
 * null handler, so one string shows which operations ran and in what order. For lists, a
 * ContentBufferSink records the calls and its view is then replayed into such a logger.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"

namespace zel {
namespace Layout {
namespace {

// The code is the index of the highest counted bit plus one, and 0 for an empty mask. In the last
// case bit 55 is ignored, which leaves bit 0 and gives code 1.
TEST(FlowContractTest, KindCodesFollowTheHighestBit) {
  struct Case {
    TypeMaskBits mask;
    Int32 code;
  };
  const Case cases[] = {
      {0, 0},
      {TypeMask::kElement, 1},
      {TypeMask::kContentElement, 2},
      {TypeMask::kContentNode, 3},
      {TypeMask::kMutable, 4},
      {TypeMask::kSimpleTextRun, 7},
      {TypeMask::kGroup, 8},
      {TypeMask::kBox, 12},
      {TypeMask::kParagraph, 14},
      {TypeMask::kSection, 23},
      {TypeMask::kNullElement, 29},
      {TypeMask::kSignal, 39},
      {TypeMask::kMutableReference, 55},
      // Bits above 54 do not count.
      {0x0080000000000001ull, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(KindCode(c.mask), c.code);
  }
}

// A mask is of a kind when it contains that kind's bits, so the order of the arguments matters:
// the specific mask comes first, the kind asked for second.
TEST(FlowContractTest, TypeTestsAreMaskContainment) {
  EXPECT_TRUE(IsOfKind(TypeMask::kParagraph, TypeMask::kParagraphKind));
  EXPECT_FALSE(IsOfKind(TypeMask::kBox, TypeMask::kParagraphKind));
  EXPECT_TRUE(IsOfKind(TypeMask::kIndirectContentStream, TypeMask::kIndirectContentStream));
  EXPECT_FALSE(IsOfKind(TypeMask::kSection, TypeMask::kIndirectContentStream));
  EXPECT_TRUE(IsOfKind(TypeMask::kSimpleTextRun, TypeMask::kTextRun));
  // A null element has a kind code of its own but does not pass as an element.
  EXPECT_FALSE(IsOfKind(TypeMask::kNullElement, TypeMask::kElement));
}

TEST(FlowContractTest, ValuesOfTheWrongTagReadAsEmpty) {
  const OwnedPropertyValue yes(true);
  const OwnedPropertyValue number(-2.9);
  const OwnedPropertyValue text(StringRef("abc"));
  const PropertyValue& t = text;
  EXPECT_TRUE(static_cast<const PropertyValue&>(yes).AsBool());
  // There is no conversion between tags: true reads as 0.0, not 1.0, and a nonzero number reads as
  // false.
  EXPECT_EQ(static_cast<const PropertyValue&>(yes).AsDouble(), 0.0);
  EXPECT_FALSE(static_cast<const PropertyValue&>(number).AsBool());
  // The fraction is dropped toward zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(static_cast<const PropertyValue&>(number).AsInt32(), -2);
  EXPECT_EQ(t.AsText().ToStdString(), "abc");
  EXPECT_EQ(t.AsInt32(), 0);
  EXPECT_EQ(PropertyValue::None().AsText().size(), 0u);
}

TEST(FlowContractTest, NumbersConvertBoundedToIntegers) {
  struct Case {
    double in;
    Int32 as_int;
    UInt32 as_bits;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // AsInt32 clamps to the 32-bit range, while AsUInt32Bits keeps the bit pattern: 4278190335
  // clamps to 2147483647 but keeps 0xFF0000FF, and -1 becomes all ones. For the huge values the
  // bits are 0, and NaN gives 0 both ways.
  const Case cases[] = {
      {2.9, 2, 2},
      {4278190335.0, 2147483647, 0xFF0000FFu},
      {-1.0, -1, 0xFFFFFFFFu},
      {1e300, 2147483647, 0},
      {-1e300, -2147483647 - 1, 0},
      {nan, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const PropertyValue v = PropertyValue::Number(c.in);
    EXPECT_EQ(v.AsInt32(), c.as_int);
    EXPECT_EQ(v.AsUInt32Bits(), c.as_bits);
  }
}

TEST(FlowContractTest, ExceptionsAnswerTheirKindText) {
  // The arguments are two strings and a number apart: condition first, then line, with function
  // and message as the last two.
  const LayoutAssertException failed("(x > 0)", 12, "Layout/FlowDocument/Thing", "Do", "x > 0");
  // The assertion type answers with the general name, so the text alone does not reveal the class.
  EXPECT_STREQ(failed.GetTypeName(), "LayoutException");
  EXPECT_STREQ(failed.GetCondition(), "(x > 0)");
  EXPECT_STREQ(failed.GetMessage(), "x > 0");
  EXPECT_STREQ(failed.GetFunction(), "Do");
  EXPECT_EQ(failed.GetLine(), 12);
  const BadDocumentException bad("broken flow doc", 1, "f", "Validate", "a\nb");
  EXPECT_STREQ(bad.GetTypeName(), "BadDocumentException");
  const TemplateException templ("c", 1, "f", "Fill", "m");
  EXPECT_STREQ(templ.GetTypeName(), "TemplateException");
  try {
    ZEL_LAYOUT_CHECK(1 + 1 == 3, "Layout/FlowDocument/Test", "Check");
    // Reached only if the check did not throw.
    FAIL();
  } catch (const LayoutException& e) {
    // The macro builds both texts from the source of its condition; only the condition text gains
    // parentheses.
    EXPECT_STREQ(e.GetCondition(), "(1 + 1 == 3)");
    EXPECT_STREQ(e.GetMessage(), "1 + 1 == 3");
  }
}

// Rect's default draws four lines and returns to where it started.
class PathLog : public NullContentStream {
 public:
  // Entries end in a space so that they can simply be appended to one another.
  void MoveRelative(Int32 dx, Int32 dy) override { log += "M" + std::to_string(dx) + "," + std::to_string(dy) + " "; }
  void LineRelative(Int32 dx, Int32 dy) override { log += "L" + std::to_string(dx) + "," + std::to_string(dy) + " "; }
  void ClosePath() override { log += "Z "; }
  std::string log;
};

TEST(FlowContractTest, DefaultRectIsFourLinesAndAMoveBack) {
  PathLog path;
  path.Rect(3, 4, 10, 20);
  // The steps cancel out: 3 + 10 - 10 - 3 = 0 across and 4 + 20 - 20 - 4 = 0 down, so later
  // relative moves are not shifted.
  EXPECT_EQ(path.log, "M3,4 L10,0 L0,20 L-10,0 L0,-20 Z M-3,-4 ");
}

TEST(FlowContractTest, OnePointFormsCallTheTwoValueOperations) {
  PathLog path;
  // The base reference is needed: the two-value overrides in PathLog hide the one-point overloads
  // of the same name.
  iContentHandler& handler = path;
  handler.MoveRelative(RelativePoint{3, -4});
  handler.LineRelative({-7, 0});
  EXPECT_EQ(path.log, "M3,-4 L-7,0 ");
}

// The null handler's list operations replay each record through the
// handler's own operations: a handler that overrides a few of them gets
// the listed calls of those, as the list's level lets through.
class ListLog : public PathLog {
 public:
  void SetLineWidth(Int32 width) override { log += "W" + std::to_string(width) + " "; }
  void OnTextSignal(TextView text) override { log += "S" + text.Ref().ToStdString() + " "; }
  void BeginPage(Int32 width, Int32 height) override {
    log += "P" + std::to_string(width) + "x" + std::to_string(height) + " ";
  }
  void EndPage() override { log += "E "; }
};

TEST(FlowContractTest, NullHandlerListsReplayThroughTheHandlersOwnOperations) {
  ContentBufferSink list;
  list.BeginPage(100, 200);
  list.MoveRelative(1, 2);
  list.SetLineWidth(40);
  list.Rect(0, 0, 5, 6);  // one record, replayed as the default Rect
  list.OnTextSignal(TextView("{{URL}}", 7));
  list.ClosePath();
  list.EndPage();
  const ElementListView view = list.View();
  // Zero moves are not left out, so a rectangle at the origin still logs M0,0 at both ends.
  const char* rect = "M0,0 L5,0 L0,6 L-5,0 L0,-6 Z M0,0 ";
  // Each level adds to the one before. Path lets through moves, rectangles and closes; basic adds
  // the line width and text signals; all adds the page begin and end.
  const struct {
    const char* what;
    void (iContentHandler::*replay)(ElementListView);
    std::string expected;
  } kCases[] = {
      {"path", &iContentHandler::AddPathElements, std::string("M1,2 ") + rect + "Z "},
      {"basic", &iContentHandler::AddBasicElements, std::string("M1,2 W40 ") + rect + "S{{URL}} Z "},
      {"all", &iContentHandler::AddElements, std::string("P100x200 M1,2 W40 ") + rect + "S{{URL}} Z E "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh log for each level keeps one replay out of the next comparison.
    ListLog log;
    iContentHandler& handler = log;
    (handler.*c.replay)(view);
    EXPECT_EQ(log.log, c.expected);
    // An empty list replays nothing.
    log.log.clear();
    (handler.*c.replay)(ElementListView{});
    EXPECT_EQ(log.log, "");
  }
}

TEST(FlowContractTest, NullHandlerListThatEndsInsideARecordFails) {
  ContentBufferSink list;
  list.MoveRelative(1, 2);
  list.LineRelative(3, 4);
  // The view stops after the line record's header.
  const ElementListView cut{list.View().elements, list.View().count - 1};
  // Declared outside the try block so that the log can still be read after the exception.
  ListLog log;
  try {
    log.AddElements(cut);
    // Does not leave the test, so the log is compared even when nothing was thrown.
    ADD_FAILURE() << "no exception";
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetMessage(), "index == els.size()");
  }
  // What came before the broken record was issued.
  EXPECT_EQ(log.log, "M1,2 ");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
