#include "Layout/FlowOutput/SVGPathParser.h"

#include <cstring>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using Calls = std::vector<std::string>;

Calls Parse(const char* text) {
  test::RecordingContentHandler out;
  SVGPathState state;
  ParseSVGPath(state, out, TextView(text, UInt32(std::strlen(text))));
  return out.Calls();
}

TEST(SVGPathParser, OperationsBecomeRelativeCallsInLayoutUnits) {
  static const struct {
    const char* text;
    Calls calls;
  } kCases[] = {
      {"M10,20L30,20", {"MoveRelative(400,800)", "LineRelative(800,0)"}},
      {"m0,0 10-5", {"MoveRelative(0,0)", "LineRelative(400,-200)"}},
      {"M1e-1,0", {"MoveRelative(4,0)"}},
      {"M0,0C0,10,10,10,10,0S20,-10,20,0",
       {"MoveRelative(0,0)", "CurveRelative(0,400,400,400,400,0)", "CurveRelative(0,-400,400,-400,400,0)"}},
      {"M1,1H5V3h-1v2", {"MoveRelative(40,40)", "LineRelative(160,0)", "LineRelative(0,80)", "LineRelative(-40,0)",
                        "LineRelative(0,80)"}},
      {"M1,1 2,2 3,5", {"MoveRelative(40,40)", "LineRelative(40,40)", "LineRelative(40,120)"}},
      // Z only closes: a following relative move starts from the last point.
      {"M1,1L2,1Zm1,0", {"MoveRelative(40,40)", "LineRelative(40,0)", "ClosePath()", "MoveRelative(40,0)"}},
      // After L, S has no control point to reflect.
      {"M0,0L1,0S2,1,2,0", {"MoveRelative(0,0)", "LineRelative(40,0)", "CurveRelative(0,0,40,40,40,0)"}},
      {"{w:2}M0,0", {"SetLineWidth(80)", "MoveRelative(0,0)"}},
      {"{h:2}M5,0", {"MoveRelative(400,0)"}},
      {"{hi:t}M10,0", {"MoveRelative(640,0)"}},
      {"{s: FF102030}{f:80FFFFFF}{j:miter}{sc:round}{ec:x}{ml:3}{wr:nonzero}{wr:e}",
       {"SetStrokeColor(0xFF102030)", "SetFillColor(0x80FFFFFF)", "SetLineJoin(2)", "SetLineStartCap(1)",
        "SetLineEndCap(2)", "SetMiterLimit(3)", "SetWindingRule(1)", "SetWindingRule(2)"}},
      // Numbers that do not parse whole leave their directive without effect.
      {"{w:2x}{h:}{zz:1}M1,0", {"MoveRelative(40,0)"}},
      // A directive without its closing brace ends the text.
      {"M1,0{w:3", {"MoveRelative(40,0)"}},
      {"E M1,1", {"MoveRelative(40,40)"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.calls);
  }
}

TEST(SVGPathParser, OtherOperationsFail) {
  for (const char* text : {"M0,0A1,1,0,0,1,2,2", "Q1,1,2,2", "M0,0T1,1", "#"}) {
    SCOPED_TRACE(text);
    try {
      Parse(text);
      ADD_FAILURE() << "no exception";
    } catch (const LayoutAssertException& e) {
      EXPECT_NE(std::string(e.what()).find("invalid path op"), std::string::npos);
    }
  }
}

TEST(SVGPathParser, SymbolsAreCentredAndScaledIntoTheirSquare) {
  static const struct {
    const char* text;
    double size;
    BasicContentBuffer::Box box;
  } kCases[] = {
      // A 2 x 1 pt rectangle into 10 pt: limited by the width (x 5).
      {"M0,0L2,0L2,1L0,1Z", 10, {-200, -100, 400, 200}},
      // A horizontal line: scaled by the width alone.
      {"M0,0L4,0", 2, {-40, 0, 80, 0}},
      // An empty box: not scaled.
      {"  ", 5, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto symbol = MakePathSymbol(TextView(c.text, UInt32(std::strlen(c.text))), c.size);
    EXPECT_EQ(symbol->BoundingBox(), c.box);
    // Replaying leaves the current point where it started.
    struct Sum : test::RecordingContentHandler {
      Int64 x = 0, y = 0;
      void MoveRelative(Int32 dx, Int32 dy) override { x += dx, y += dy; }
      void LineRelative(Int32 dx, Int32 dy) override { x += dx, y += dy; }
    } sum;
    symbol->Replay(sum);
    EXPECT_EQ(sum.x, 0);
    EXPECT_EQ(sum.y, 0);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
