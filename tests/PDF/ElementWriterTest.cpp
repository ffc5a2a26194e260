// The element writer's operator text, resource naming and page placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/ElementWriterImpl.h"
#include "PDF/GState.h"
#include "PDF/Page.h"
#include "PDF/ShadowElement.h"
#include "PDF/SoftMask.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;
using test::StreamBody;

// Returns the decoded bytes, so compressed and plain streams with the same content give the same
// string. The argument may be a reference, as it is resolved first.
std::string StreamText(SDF::Obj* stream) {
  Filters::Filter::Ptr f = stream->Resolve()->GetDecodedStream();
  Filters::FilterReader r(*f);
  std::string out;
  for (int c; (c = r.Get()) >= 0;) out.push_back(static_cast<char>(c));
  return out;
}

// Counts the occurrences of `what` in `text`.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search moves on by one character, so overlapping matches would count separately.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Writes into a new uncompressed stream of a one-page document.
struct DocWriter {
  // Declared first and therefore destroyed last, so the document outlives the writer and the
  // builder that work on it.
  test::OnePageDoc d = MakePage({"0 0 1 1 re f"});
  ElementWriter writer;
  ElementBuilder builder;
  // Content is already begun when a test gets this object. A test that puts another document into
  // `d` has to call Begin again, because this call was made on the first one.
  DocWriter() { writer.Begin(*d.doc, false); }
  std::string Finish() { return StreamText(writer.End()); }
};

TEST(ElementWriterTest, GroupEndWithOnlyTheBaseStateWritesNothing) {
  DocWriter w;
  w.writer.WriteElement(w.builder.CreateGroupEnd());
  w.writer.WriteElement(w.builder.CreateGroupBegin());
  w.writer.WriteElement(w.builder.CreateGroupEnd());
  w.writer.WriteElement(w.builder.CreateGroupEnd());
  // Of the three group ends just the second has a partner. The first comes before any group and
  // the last after the group is closed, and neither leaves a trace.
  EXPECT_EQ(w.Finish(), "q\rQ\r");
}

TEST(ElementWriterTest, OverlayBeginDoesNotCloseTheUnderlyingGroupThroughAStrayGroupEnd) {
  // A Q from the elements at the base level must not pop the q that the
  // overlay opened around its own content.
  auto d = MakePage({"0 0 1 1 re f"});
  ElementWriter writer;
  ElementBuilder builder;
  // The last two arguments switch off page coordinates and compression.
  writer.Begin(Page(d.page), ElementWriter::e_overlay, false, false);
  writer.WriteElement(builder.CreateGroupEnd());
  writer.WriteElement(builder.CreateRect(0, 0, 2, 2));
  const std::string text = StreamText(writer.End());
  // The one Q is the closing one that End adds. A second would mean the stray group end was
  // written, which would leave the rectangle outside the overlay's own group.
  EXPECT_EQ(Count(text, "Q"), 1u) << text;
  EXPECT_EQ(text.substr(text.size() - 3), " Q ");
}

TEST(ElementWriterTest, TextRunsWithoutAdjustmentJoinIntoOneString) {
  DocWriter w;
  w.d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  w.writer.Begin(*w.d.doc, false);
  w.writer.WriteElement(w.builder.CreateTextBegin(Font(w.d.doc->GetObj(10)), 10));
  w.writer.WriteElement(w.builder.CreateTextRun("a"));
  w.writer.WriteElement(w.builder.CreateTextRun("b"));
  Element* c = w.builder.CreateTextRun("c");
  // A non-zero adjustment has to stand between two strings, so this run cannot join the one before
  // it.
  c->SetPosAdjustment(-120);
  w.writer.WriteElement(c);
  w.writer.WriteElement(w.builder.CreateTextEnd());
  // The runs "a" and "b" share one string, the adjustment follows, and "c" starts a new string.
  // The adjustment is also why the array form TJ appears where a lone string gets Tj.
  EXPECT_EQ(w.Finish(), "/F0 10 Tf\rBT\r[(ab)-120(c)] TJ\rET\r");
}

TEST(ElementWriterTest, EachGroupWritesTheFontItSets) {
  // Each group's font is forgotten with the group, so the next group that
  // sets it writes it again.
  DocWriter w;
  w.d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  w.writer.Begin(*w.d.doc, false);
  const Font font(w.d.doc->GetObj(10));
  // The depths add up to 1 + 2 + 1 + 3 + 1 = 8 openings of a group, while the font is set five
  // times, once for a depth. The two counts at the end are these sums.
  for (int depth : {1, 2, 1, 3, 1}) {
    for (int i = 0; i < depth; ++i) w.writer.WriteElement(w.builder.CreateGroupBegin());
    w.writer.WriteElement(w.builder.CreateTextBegin(font, 10));
    w.writer.WriteElement(w.builder.CreateTextRun("a"));
    w.writer.WriteElement(w.builder.CreateTextEnd());
    // All groups are closed again before the next depth, so the output is back at the base state,
    // where no font has been set.
    for (int i = 0; i < depth; ++i) w.writer.WriteElement(w.builder.CreateGroupEnd());
  }
  const std::string text = w.Finish();
  EXPECT_EQ(Count(text, "/F0 10 Tf\rBT\r(a) Tj\rET\r"), 5u) << text;
  EXPECT_EQ(Count(text, "q\r"), 8u) << text;
}

TEST(ElementWriterTest, TheNextBeginGivesBackTheResourcesOfEndedGroups) {
  // A dictionary on the stack, outside any document. It is declared before the font, the writer
  // and the builder, so it is still there when they let go of it.
  SDF::Dict dict;
  dict.PutNew<SDF::Name>("Type", "Font");
  dict.PutNew<SDF::Name>("Subtype", "Type1");
  dict.PutNew<SDF::Name>("BaseFont", "Helvetica");
  const Font font(&dict);
  // The starting point for the last check: no one else shares the font yet, so a false answer
  // later means that someone kept it.
  ASSERT_TRUE(font.IsLastOwner());
  DocWriter w;
  // The deeper nesting comes first, so the second round reuses the outer level and leaves the
  // inner one untouched. What the inner level held must be given back as well.
  for (int depth : {2, 1}) {
    for (int i = 0; i < depth; ++i) w.writer.WriteElement(w.builder.CreateGroupBegin());
    w.writer.WriteElement(w.builder.CreateTextBegin(font, 10));
    w.writer.WriteElement(w.builder.CreateTextEnd());
    for (int i = 0; i < depth; ++i) w.writer.WriteElement(w.builder.CreateGroupEnd());
  }
  w.Finish();
  // The builder's elements hold the font too. They have to let go first, or the final check would
  // say nothing about the writer.
  w.builder.Reset();
  w.writer.Begin(*w.d.doc, false);
  EXPECT_TRUE(font.IsLastOwner());
}

TEST(ElementWriterTest, NumbersAreWrittenAsTheSharedFormatterWritesThem) {
  // Around the short integer path of the writer and beyond it.
  const double values[] = {0,       -0.0,    1,        -1,         7,      10,        99999,
                           -99999,  100000,  -100000,  123456,     0.5,    -0.25,     1.0 / 3,
                           12.0000001, 99999.5, -99999.0000001, 1e-7, 2147483648.0, -2147483649.0,
                           std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  const Int32 n = static_cast<Int32>(sizeof values / sizeof values[0]);
  // The formatter fills the buffer from its end and returns where the text starts, so the length
  // is the distance from there to the end of the buffer. A null return counts as "0".
  auto formatted = [](double v) {
    char buf[64];
    const char* text = Filters::FormatRealNumber(buf, sizeof buf, v);
    return text ? std::string(text, static_cast<size_t>(buf + sizeof buf - text)) : std::string("0");
  };
  std::vector<double> points;
  std::vector<Byte> types;
  std::string want;
  for (Int32 i = 0; i < n; ++i) {
    // Pairing the list with its own reverse puts each value once in the x place and once in the y
    // place. The first point, for example, is 0 with infinity.
    const double x = values[i], y = values[n - 1 - i];
    points.push_back(x);
    points.push_back(y);
    // Type 1 is a move and takes one point, so a segment writes its two numbers followed by m.
    types.push_back(1);
    want += formatted(x) + " " + formatted(y) + " m\r";
  }
  DocWriter w;
  w.writer.WriteElement(w.builder.CreatePath(points.data(), static_cast<Int32>(points.size()), types.data(), n));
  // The path is neither filled nor stroked, hence the closing n.
  EXPECT_EQ(w.Finish(), want + "n\r");
}

TEST(ElementWriterTest, ShortPathDataThrows) {
  // A move takes 2 numbers and a curve 6, so this path needs all 8 of the points below.
  const Byte types[] = {1, 3};
  const double points[] = {0, 0, 1, 1, 2, 2, 3, 3};
  struct Case {
    const char* name;
    Int32 npoints;
  } cases[] = {{"curve short by one", 7}, {"curve short by two", 6}, {"move without y", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocWriter w;
    Element* e = w.builder.CreatePath(points, 8, types, 2);
    // The path is built complete and then given a smaller count while its two types stay. With 7
    // numbers the curve finds 5 of its 6, with 6 it finds 4, and with 1 the move has an x but no
    // y.
    e->SetPathPoints(points, c.npoints);
    try {
      w.writer.WriteElement(e);
      // Reached when WriteElement returns normally, which would mean that the short data had been
      // accepted.
      ADD_FAILURE() << "no throw";
    } catch (const Common::Exception& ex) {
      EXPECT_STREQ(ex.GetMessage(), "Corrupted path data.");
    }
  }
}

TEST(ElementWriterTest, StateChangesAreWrittenOnlyWhereTheyDiffer) {
  struct Case {
    const char* name;
    void (*change)(GState&);
    // The output up to and including the first path. Operators come in the writer's order, not in
    // that of the setters: "line style" sets the width first, yet J and j are written before w.
    const char* expected;
  } cases[] = {
      {"rgb fill", [](GState& g) { g.SetFillColorSpace(ColorSpace::CreateDeviceRGB()), g.SetFillColor(ColorPt(1, 0, 0)); },
       "1 0 0 rg\r0 0 1 1 re\rf\r"},
      {"cmyk stroke", [](GState& g) { g.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK()), g.SetStrokeColor(ColorPt(0, 0, 0, 1)); },
       "0 0 0 1 K\r0 0 1 1 re\rf\r"},
      {"intent 7", [](GState& g) { g.SetRenderingIntent(7); }, "/RelativeColorimetric ri\r0 0 1 1 re\rf\r"},
      {"intent saturation", [](GState& g) { g.SetRenderingIntent(e_saturation); }, "/Saturation ri\r0 0 1 1 re\rf\r"},
      {"empty dash", [](GState& g) { g.SetDashPattern({}, 0); }, "[] 0 d\r0 0 1 1 re\rf\r"},
      {"dash", [](GState& g) { g.SetDashPattern({3, 1.5}, 2); }, "[3 1.5 ] 2 d\r0 0 1 1 re\rf\r"},
      {"line style", [](GState& g) { g.SetLineWidth(1.0 / 3), g.SetLineCap(2), g.SetLineJoin(1), g.SetMiterLimit(4); },
       "2 J\r1 j\r0.333333 w\r4 M\r0 0 1 1 re\rf\r"},
      {"flatness", [](GState& g) { g.SetFlatness(12.0000001); }, "12.0 i\r0 0 1 1 re\rf\r"},
      {"char spacing before a path", [](GState& g) { g.SetCharSpacing(0.5); }, "0.5 Tc\r0 0 1 1 re\rf\r"},
      {"text state", [](GState& g) { g.SetWordSpacing(2), g.SetHorizontalScale(80), g.SetLeading(14), g.SetTextRenderMode(3), g.SetTextRise(-2); },
       "2 Tw\r80 Tz\r14 TL\r3 Tr\r-2 Ts\r0 0 1 1 re\rf\r"},
      {"transform", [](GState& g) { g.Concat(2, 0, 0, 2, 10, 20); }, "2 0 0 2 10 20 cm\r0 0 1 1 re\rf\r"},
      {"line width flagged but unchanged", [](GState& g) { g.SetLineWidth(1); }, "1 w\r0 0 1 1 re\rf\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocWriter w;
    Element* e = w.builder.CreateRect(0, 0, 1, 1);
    e->SetPathFill(true);
    // The nonzero winding rule is what makes the paths end in f and not in f*.
    e->SetWindingFill(true);
    // A setter also flags its attribute as changed. This is why the last case writes "1 w"
    // although 1 is the width already in force.
    c.change(*e->GetGState());
    w.writer.WriteElement(e);
    // The same state again writes nothing more.
    Element* again = w.builder.CreateRect(0, 0, 1, 1);
    again->SetPathFill(true);
    again->SetWindingFill(true);
    // The new rectangle still has the values set on the first one. Clearing the flags leaves a
    // comparison by value, and since nothing differs, just the path may be written.
    again->GetGState()->ClearChangeList();
    w.writer.WriteElement(again);
    EXPECT_EQ(w.Finish(), std::string(c.expected) + "0 0 1 1 re\rf\r");
  }
}

// After an element has put a state in force, the next element in that
// very state writes nothing but its own operators, and one that differs in
// any single attribute writes that attribute: by value alone when the first
// element set every attribute (so that the output lists every kind), by
// value or by flagging a kind the output has not set when it set only a
// few. Catches a shortcut taken for a state that only looks unchanged.
TEST(ElementWriterTest, OneChangedAttributeAfterAnUnchangedStateIsWritten) {
  struct Case {
    const char* name;
    // The document is passed in for the cases that need an object of their own, such as a font, a
    // halftone or a soft mask.
    void (*change)(GState&, SDF::SDFDoc&);
    const char* expected;  // what the changed element writes before its path
  } cases[] = {
      {"line width", [](GState& g, SDF::SDFDoc&) { g.SetLineWidth(2.5); }, "2.5 w\r"},
      {"line width NaN", [](GState& g, SDF::SDFDoc&) { g.SetLineWidth(std::numeric_limits<double>::quiet_NaN()); }, "0 w\r"},
      {"fill opacity", [](GState& g, SDF::SDFDoc&) { g.SetFillAlpha(0.25); }, " gs\r"},
      {"stroke opacity", [](GState& g, SDF::SDFDoc&) { g.SetStrokeAlpha(0.25); }, " gs\r"},
      {"blend mode", [](GState& g, SDF::SDFDoc&) { g.SetBlendMode(e_bl_multiply); }, " gs\r"},
      {"alpha is shape", [](GState& g, SDF::SDFDoc&) { g.SetAlphaIsShape(true); }, " gs\r"},
      {"fill overprint", [](GState& g, SDF::SDFDoc&) { g.SetFillOverprint(true); }, " gs\r"},
      {"stroke overprint", [](GState& g, SDF::SDFDoc&) { g.SetStrokeOverprint(true); }, " gs\r"},
      {"overprint mode", [](GState& g, SDF::SDFDoc&) { g.SetOverprintMode(1); }, " gs\r"},
      {"stroke adjustment", [](GState& g, SDF::SDFDoc&) { g.SetStrokeAdjust(true); }, " gs\r"},
      {"smoothness", [](GState& g, SDF::SDFDoc&) { g.SetSmoothness(0.5); }, " gs\r"},
      {"text knockout", [](GState& g, SDF::SDFDoc&) { g.SetTextKnockout(false); }, " gs\r"},
      {"transfer", [](GState& g, SDF::SDFDoc& d) { g.SetTransfer(d.CreateIndirectDict()); }, " gs\r"},
      {"black generation", [](GState& g, SDF::SDFDoc& d) { g.SetBlackGeneration(d.CreateIndirectDict()); }, " gs\r"},
      {"undercolour removal", [](GState& g, SDF::SDFDoc& d) { g.SetUndercolorRemoval(d.CreateIndirectDict()); }, " gs\r"},
      {"halftone", [](GState& g, SDF::SDFDoc& d) { g.SetHalftone(d.CreateIndirectDict()); }, " gs\r"},
      {"soft mask", [](GState& g, SDF::SDFDoc& d) {
         // The smallest luminosity mask used here: a form stream with a transparency group,
         // referred to by the mask dictionary under G. The assertion below stops the case if the
         // mask is not accepted as valid.
         SDF::Obj* group = d.CreateIndirectStream(StringRef("0 0 1 1 re f"));
         group->PutNew<SDF::Name>("Subtype", "Form");
         SDF::Obj* attrs = group->PutNew<SDF::Dict>("Group");
         attrs->PutNew<SDF::Name>("S", "Transparency");
         SDF::Obj* mask = d.CreateIndirectDict();
         mask->PutNew<SDF::Name>("S", "Luminosity");
         mask->Put("G", group);
         SoftMask m(mask);
         ASSERT_TRUE(m.IsValid());
         g.SetSoftMask(&m);
       }, " gs\r"},
      {"transform", [](GState& g, SDF::SDFDoc&) { g.Concat(1, 0, 0, 1, 3, 4); }, "1 0 0 1 3 4 cm\r"},
      {"intent", [](GState& g, SDF::SDFDoc&) { g.SetRenderingIntent(e_perceptual); }, "/Perceptual ri\r"},
      {"fill colour", [](GState& g, SDF::SDFDoc&) { g.SetFillColor(ColorPt(0.501, 0, 0)); }, "0.501 0 0 rg\r"},
      {"fill colour by less than the colour tolerance", [](GState& g, SDF::SDFDoc&) {
         // Red stays at 0.5 and green moves from 0 to 0.001. Such a small step must still be
         // written, so the writer may not treat nearly equal colours as the same.
         g.SetFillColor(ColorPt(0.5, 0.001, 0));
       }, "0.5 0.001 0 rg\r"},
      {"stroke colour", [](GState& g, SDF::SDFDoc&) { g.SetStrokeColor(ColorPt(0, 0, 1)); }, "0 0 1 RG\r"},
      {"fill space of another family", [](GState& g, SDF::SDFDoc&) {
         // The gray space has one component, so from the colour (0.5, 0, 0) just the first number
         // is written.
         g.SetFillColorSpace(ColorSpace::CreateDeviceGray());
         g.SetFillColor(ColorPt(0.5, 0, 0));
       }, "0.5 g\r"},
      {"flatness", [](GState& g, SDF::SDFDoc&) { g.SetFlatness(3); }, "3 i\r"},
      {"line cap", [](GState& g, SDF::SDFDoc&) { g.SetLineCap(1); }, "1 J\r"},
      {"line join", [](GState& g, SDF::SDFDoc&) { g.SetLineJoin(2); }, "2 j\r"},
      {"miter limit", [](GState& g, SDF::SDFDoc&) { g.SetMiterLimit(3); }, "3 M\r"},
      {"dash array", [](GState& g, SDF::SDFDoc&) { g.SetDashPattern({2, 1}, 0); }, "[2 1 ] 0 d\r"},
      {"dash phase", [](GState& g, SDF::SDFDoc&) { g.SetDashPattern({3}, 1); }, "[3 ] 1 d\r"},
      {"glyph metrics", [](GState& g, SDF::SDFDoc&) { g.SetType3GlyphMetrics({500, 0}); }, "500 0 d0\r"},
      {"char spacing", [](GState& g, SDF::SDFDoc&) { g.SetCharSpacing(1); }, "1 Tc\r"},
      {"word spacing", [](GState& g, SDF::SDFDoc&) { g.SetWordSpacing(1); }, "1 Tw\r"},
      {"horizontal scale", [](GState& g, SDF::SDFDoc&) { g.SetHorizontalScale(50); }, "50 Tz\r"},
      {"leading", [](GState& g, SDF::SDFDoc&) { g.SetLeading(12); }, "12 TL\r"},
      {"font size", [](GState& g, SDF::SDFDoc& d) { g.SetFont(Font(d.GetObj(10)), 11); }, " 11 Tf\r"},
      {"font", [](GState& g, SDF::SDFDoc& d) { g.SetFont(Font(d.GetObj(11)), 10); }, " 10 Tf\r"},
      {"render mode", [](GState& g, SDF::SDFDoc&) { g.SetTextRenderMode(2); }, "2 Tr\r"},
      {"rise", [](GState& g, SDF::SDFDoc&) { g.SetTextRise(1); }, "1 Ts\r"},
      // The default value: forced after a few attributes (the output has
      // not set the kind), a new value after every attribute.
      {"flagged rise", [](GState& g, SDF::SDFDoc&) { g.SetTextRise(0); }, "0 Ts\r"},
      {"flagged flatness", [](GState& g, SDF::SDFDoc&) { g.SetFlatness(1); }, "1 i\r"},
  };
  // Every attribute set, none to a value of the cases above.
  auto set_all = [](GState& gs) {
    gs.SetLineWidth(2);
    gs.SetFillAlpha(0.75);
    gs.SetStrokeAlpha(0.75);
    gs.SetBlendMode(e_bl_screen);
    gs.SetAlphaIsShape(false);
    gs.SetFillOverprint(false);
    gs.SetStrokeOverprint(false);
    gs.SetOverprintMode(0);
    gs.SetStrokeAdjust(false);
    gs.SetSmoothness(0.25);
    gs.SetTextKnockout(true);
    // Setting null still counts as setting the attribute. The matching cases then differ by value,
    // an object against none.
    gs.SetTransfer(nullptr);
    gs.SetBlackGeneration(nullptr);
    gs.SetUndercolorRemoval(nullptr);
    gs.SetHalftone(nullptr);
    gs.SetSoftMask(nullptr);
    gs.SetRenderingIntent(e_saturation);
    gs.SetFlatness(2);
    gs.SetLineCap(2);
    gs.SetLineJoin(1);
    gs.SetMiterLimit(5);
    gs.SetType3GlyphMetrics({600, 0});
    gs.SetCharSpacing(0.5);
    gs.SetWordSpacing(0.5);
    gs.SetHorizontalScale(90);
    gs.SetLeading(10);
    gs.SetTextRenderMode(1);
    gs.SetTextRise(0.5);
  };
  // Writes the three elements, the change made on the third element's own
  // state or on the outermost of `shadows` shadows laid over it; answers
  // what the third element wrote.
  auto run = [&](const Case& c, bool every_attribute, int shadows) {
    // Three rectangles go into one content: the first sets the state, the second must add nothing,
    // and the third carries the change. A new document for each run keeps names and state from
    // leaking between cases.
    DocWriter w;
    w.d = MakePage({"0 0 1 1 re f"}, "<<>>",
                   {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                    {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
    w.writer.Begin(*w.d.doc, false);
    Element* first = w.builder.CreateRect(0, 0, 1, 1);
    GState& gs = *first->GetGState();
    // These few attributes are set in both modes, so cases such as "fill colour" and "font size"
    // have a known value to differ from.
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(ColorPt(0.5, 0, 0));
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(ColorPt(0, 1, 0));
    gs.SetFont(Font(w.d.doc->GetObj(10)), 10);
    gs.SetDashPattern({3}, 0);
    gs.SetLineWidth(2);
    if (every_attribute) set_all(gs);
    w.writer.WriteElement(first);
    // The same state once more: only the path.
    w.writer.WriteElement(w.builder.CreateRect(0, 0, 1, 1));
    Element* changed = w.builder.CreateRect(0, 0, 1, 1);
    // Both shadows live until the lambda returns, so they are still there while the writer works
    // with them.
    ShadowElement inner, outer;
    // The chain is built from the inside out. Two shadows give outer over inner over the
    // rectangle, one gives outer over the rectangle, and none leaves the element itself.
    if (shadows == 2) {
      inner.Retarget(changed);
      changed = &inner;
    }
    if (shadows >= 1) {
      outer.Retarget(changed);
      changed = &outer;
    }
    // With shadows in place the change goes through the outermost one, so the rectangle underneath
    // is not addressed directly.
    c.change(*changed->GetGState(), *w.d.doc);
    w.writer.WriteElement(changed);
    const std::string text = w.Finish();
    const std::string path = "0 0 1 1 re\rn\r";
    const size_t first_end = text.find(path);
    EXPECT_NE(first_end, std::string::npos) << text;
    // A lambda that returns a string cannot use a fatal assertion, so it leaves by hand before the
    // position is used.
    if (first_end == std::string::npos) return std::string();
    const size_t second = first_end + path.size();
    // The second path must start exactly where the first ends. Any operator between them would be
    // state written again without a change.
    EXPECT_EQ(text.compare(second, path.size(), path), 0) << text;
    const std::string third = text.substr(second + path.size());
    EXPECT_EQ(third.substr(third.size() - path.size()), path) << third;
    return third;
  };
  for (const bool every_attribute : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(every_attribute ? "after every attribute" : "after a few");
      const std::string own = run(c, every_attribute, 0);
      // A search within the output, not equality, because the name in front of gs is chosen by the
      // writer and is no part of the case.
      EXPECT_NE(own.find(c.expected), std::string::npos) << own;
      // A shadow over the element's value state is compared group by group
      // through that state; a shadow over a shadow takes the attribute-wise
      // path. Both write the same. A shadow's own changes are not listed,
      // so a value equal to the output's is not forced through one.
      const std::string shadowed = run(c, every_attribute, 1);
      EXPECT_EQ(shadowed, run(c, every_attribute, 2));
      // True for case names that do not begin with "flagged".
      if (std::string(c.name).rfind("flagged", 0) != 0)
        EXPECT_NE(shadowed.find(c.expected), std::string::npos) << shadowed;
    }
  }
}

TEST(ElementWriterTest, EqualExtGStatesAreWrittenOnce) {
  DocWriter w;
  // Counted after the constructor's Begin, so objects that this Begin has already added are not
  // part of the difference.
  const UInt32 objects_before = w.d.doc->XRefSize();
  // The step back to 1.0 makes the second 0.5 a real change. It needs a gs operator of its own but
  // must find the dictionary of the first.
  for (double alpha : {0.5, 1.0, 0.5}) {
    Element* e = w.builder.CreateRect(0, 0, 1, 1);
    e->GetGState()->SetFillAlpha(alpha);
    w.writer.WriteElement(e);
  }
  // A second element with the same opacity as the one before writes no gs.
  Element* same = w.builder.CreateRect(0, 0, 1, 1);
  same->GetGState()->SetFillAlpha(0.5);
  w.writer.WriteElement(same);
  // The resources are fetched while the content is still open, before Finish ends it.
  SDF::Obj* res = w.writer.GetImpl()->GetResources()->Resolve();
  const std::string text = w.Finish();
  EXPECT_EQ(Count(text, " gs\r"), 3u) << text;
  SDF::Obj* ext = res->FindObj("ExtGState")->Resolve();
  // One dictionary for 0.5 and one for 1.0, although three gs operators refer to them.
  EXPECT_EQ(ext->Size(), 2u);
  const size_t first = text.find(" gs\r");
  // The name runs from the nearest slash before the operator up to the space in front of gs. The
  // last operator is cut the same way and must give the name of the first, since both stand for
  // 0.5.
  const size_t name_start = text.rfind('/', first);
  const std::string first_name = text.substr(name_start, first - name_start);
  EXPECT_EQ(text.substr(text.rfind('/', text.rfind(" gs\r")), first - name_start), first_name);
  // Two ExtGState dictionaries, the writer's resources and its category
  // dictionaries are all the objects the writer added.
  EXPECT_LE(w.d.doc->XRefSize() - objects_before, 5u);
}

// Many distinct states, then the same again: each repeat takes the name of
// its first writing, for few dictionaries and past the point where the
// writer starts indexing them by hash.
TEST(ElementWriterTest, RepeatedExtGStatesKeepTheirNamesAtAnyCount) {
  // The values 15, 16 and 17 step over sixteen one at a time, so an error at exactly that count
  // shows up. 2 and 40 lie well to either side.
  for (const int n : {2, 15, 16, 17, 40}) {
    SCOPED_TRACE(n);
    DocWriter w;
    for (int round = 0; round < 2; ++round) {
      for (int i = 1; i <= n; ++i) {
        Element* e = w.builder.CreateRect(0, 0, 1, 1);
        // Opacities run from 0.02 to at most 0.8 for 40 states, so they are all distinct and none
        // equals the default of 1. The second round starts again at 0.02 after 0.02 times n, which
        // is a change too, so no gs is left out.
        e->GetGState()->SetFillAlpha(0.02 * i);
        w.writer.WriteElement(e);
      }
    }
    SDF::Obj* res = w.writer.GetImpl()->GetResources()->Resolve();
    const std::string text = w.Finish();
    std::vector<std::string> names;
    for (size_t at = text.find(" gs\r"); at != std::string::npos; at = text.find(" gs\r", at + 1)) {
      const size_t start = text.rfind('/', at);
      names.push_back(text.substr(start, at - start));
    }
    ASSERT_EQ(names.size(), static_cast<size_t>(2 * n)) << text;
    // The list holds the first round followed by the second, so entry n + i is the repeat of entry
    // i.
    for (int i = 0; i < n; ++i) EXPECT_EQ(names[static_cast<size_t>(n + i)], names[static_cast<size_t>(i)]) << i;
    // The repeats add no names, and no two different states share one.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), static_cast<size_t>(n));
    EXPECT_EQ(res->FindObj("ExtGState")->Resolve()->Size(), static_cast<UInt32>(n));
  }
}

TEST(ElementWriterTest, SoftMaskRemovedWritesNone) {
  auto d = MakePage({"/GS1 gs 0 0 1 1 re f /GS0 gs 0 0 1 1 re f"},
                    "<< /ExtGState << /GS1 << /SMask << /S /Luminosity /G 10 0 R >> >> /GS0 << /SMask /None >> >> >>",
                    {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>",
                                     "1 g 0 0 1 1 re f")}});
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ElementWriter writer;
  writer.Begin(*d.doc, false);
  while (Element* e = reader.Next()) writer.WriteElement(e);
  SDF::Obj* res = writer.GetImpl()->GetResources()->Resolve();
  const std::string text = StreamText(writer.End());
  // One gs sets the mask and one takes it away again.
  EXPECT_EQ(Count(text, " gs\r"), 2u) << text;
  SDF::Obj* ext = res->FindObj("ExtGState")->Resolve();
  bool none = false;
  for (auto it = ext->DictBegin(); it != ext->DictEnd(); ++it) {
    SDF::Obj* mask = it->second->Resolve()->FindObj("SMask");
    // The removal has to be spelled out as the name None. An ExtGState without an SMask entry
    // leaves the current mask in force, so the second rectangle would still be masked.
    if (mask && mask->IsName() && std::string(mask->GetName()) == "None") none = true;
  }
  EXPECT_TRUE(none);
}

TEST(ElementWriterTest, SameXObjectIsNamedOnceAndExistingNamesAreReused) {
  auto d = MakePage({"/Im1 Do /Im1 Do /Sh1 sh"},
                    "<< /XObject << /Im1 10 0 R >> /Shading << /Sh1 11 0 R >> >>",
                    {{10, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                     "/ColorSpace /DeviceGray",
                                     std::string("\x80", 1))},
                     {11, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 "
                          "/Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"}});
  // Reads the page anew for a given writer, so the three blocks below start from the same elements
  // and differ only in how the writer was begun.
  auto copy = [&](ElementWriter& writer) {
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    while (Element* e = reader.Next()) writer.WriteElement(e);
  };
  {
    ElementWriter writer;
    writer.Begin(*d.doc, false);
    copy(writer);
    SDF::Obj* res = writer.GetImpl()->GetResources()->Resolve();
    const std::string text = StreamText(writer.End());
    // Resources that start empty do not take over the page's name: /Im1 becomes /Im0, and the
    // second use finds that name again.
    EXPECT_EQ(text, "/Im0 Do\r/Im0 Do\r/Sh1 sh\r");
    EXPECT_EQ(res->FindObj("XObject")->Resolve()->Size(), 1u);
  }
  {
    // On a stream with the page's resources, the listed names stay.
    SDF::Obj* target = d.doc->CreateIndirectStream(StringRef("", 0));
    ElementWriter writer;
    // The image is already listed in these resources under /Im1. The writer must recognise the
    // object and use that name instead of adding another entry.
    writer.BeginOnObj(target, d.page->Resolve()->FindObj("Resources"));
    copy(writer);
    writer.End();
    EXPECT_EQ(StreamText(target), "/Im1 Do\r/Im1 Do\r/Sh1 sh\r");
    // Compression is on when the third argument is left out. The text above still compares equal
    // because StreamText decodes it.
    EXPECT_TRUE(target->FindObj("Filter") != nullptr);
  }
  {
    // Without compression the same content is kept as it is written.
    SDF::Obj* target = d.doc->CreateIndirectStream(StringRef("", 0));
    ElementWriter writer;
    writer.BeginOnObj(target, d.page->Resolve()->FindObj("Resources"), false);
    copy(writer);
    writer.End();
    EXPECT_EQ(target->FindObj("Filter"), nullptr);
    EXPECT_EQ(StreamText(target), "/Im1 Do\r/Im1 Do\r/Sh1 sh\r");
  }
}

// The same font run after run keeps its name within one Begin; every
// Begin starts from its own resources: names listed there are taken, and a
// new dictionary gets the font under a new name.
TEST(ElementWriterTest, ResourceNamesFollowEachBegin) {
  auto d = MakePage({"0 0 1 1 re f"}, "<< /Font << /F7 10 0 R >> >>",
                    {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                     {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
  ElementBuilder builder;
  ElementWriter writer;
  // Writes a separate text object for each font number given, so that repeated fonts and changes
  // of font can be listed in one call.
  auto runs = [&](std::initializer_list<int> fonts) {
    for (int font : fonts) {
      writer.WriteElement(builder.CreateTextBegin(Font(d.doc->GetObj(font)), 10));
      writer.WriteElement(builder.CreateTextRun("a"));
      writer.WriteElement(builder.CreateTextEnd());
    }
  };
  auto fonts_of = [&](SDF::Obj* resources) {
    std::vector<std::string> names;
    SDF::Obj* dict = resources->Resolve()->FindObj("Font")->Resolve();
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) names.push_back(it->first->GetName());
    return names;
  };
  writer.Begin(*d.doc, false);
  // The second run repeats the font in force and needs no Tf. The third switches to object 11 and
  // the fourth back to 10, which brings back the name F0 instead of a third one.
  runs({10, 10, 11, 10});
  SDF::Obj* first_res = writer.GetImpl()->GetResources();
  EXPECT_EQ(StreamText(writer.End()), "/F0 10 Tf\rBT\r(a) Tj\rET\rBT\r(a) Tj\rET\r/F1 10 Tf\rBT\r(a) Tj\rET\r"
                                      "/F0 10 Tf\rBT\r(a) Tj\rET\r");
  EXPECT_EQ(fonts_of(first_res), (std::vector<std::string>{"F0", "F1"}));

  SDF::Obj* target = d.doc->CreateIndirectStream(StringRef("", 0));
  // The page lists object 10 as /F7. A name remembered from the first Begin would give /F0 here,
  // which these resources do not contain.
  writer.BeginOnObj(target, d.page->Resolve()->FindObj("Resources"), false);
  runs({10, 10});
  writer.End();
  EXPECT_EQ(StreamText(target), "/F7 10 Tf\rBT\r(a) Tj\rET\rBT\r(a) Tj\rET\r");

  writer.Begin(*d.doc, false);
  runs({10});
  SDF::Obj* third_res = writer.GetImpl()->GetResources();
  const std::string third = StreamText(writer.End());
  // The name is read from the dictionary and not fixed in the test. What matters is that content
  // and resources agree on it.
  const std::vector<std::string> listed = fonts_of(third_res);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(third, "/" + listed[0] + " 10 Tf\rBT\r(a) Tj\rET\r");
  // The new dictionary is empty, yet F0 is not given out a second time by the same writer.
  EXPECT_NE(listed[0], "F0");
}

TEST(ElementWriterTest, EachBeginStartsAnEmptyContent) {
  auto d = MakePage({"0 0 1 1 re f"});
  // The streams belong to the document, so these pointers stay usable after the block has
  // destroyed the writer.
  SDF::Obj* first = nullptr;
  SDF::Obj* second = nullptr;
  SDF::Obj* empty = nullptr;
  {
    ElementWriter writer;
    ElementBuilder builder;
    // The x value marks which content a rectangle was written into, so the checks can tell the
    // three apart.
    const auto square = [&](double x) {
      writer.WriteElement(builder.CreateRect(x, 0, 1, 1));
    };
    writer.Begin(*d.doc, false);
    square(1);
    first = writer.End();
    // Content begun and not ended is dropped by the next Begin.
    writer.Begin(*d.doc, false);
    // This rectangle belongs to the content that is never ended, and it must not turn up in the
    // next stream.
    square(2);
    writer.Begin(*d.doc, false);
    square(3);
    second = writer.End();
    writer.Begin(*d.doc, false);
    empty = writer.End();
  }
  // The streams keep their bytes once the writer is gone.
  const std::string a = StreamText(first), b = StreamText(second);
  EXPECT_NE(a.find("1 0 1 1 re"), std::string::npos) << a;
  EXPECT_EQ(b.find("1 0 1 1 re"), std::string::npos) << b;
  EXPECT_EQ(b.find("2 0 1 1 re"), std::string::npos) << b;
  EXPECT_NE(b.find("3 0 1 1 re"), std::string::npos) << b;
  // A Begin followed at once by End gives a stream without any bytes, not even leftovers of the
  // square before it.
  EXPECT_EQ(StreamText(empty), "");
}

TEST(ElementWriterTest, InlineImageText) {
  struct Case {
    const char* name;
    // The page content, which is a single inline image. In the mask case a row of 10 one-bit
    // pixels fills 2 bytes, so 10 rows need the 20 bytes of data.
    std::string image;
    // The intent is written out although the source images name none. Decode and interpolate
    // appear just where the source has them.
    std::string expected;
  } cases[] = {
      {"image mask", "BI /W 10 /H 10 /BPC 1 /IM true ID " + std::string(20, '\x55') + " EI",
       "BI\r/W 10/H 10/BPC 1/IM true\r/Intent /RelativeColorimetric\rID\r" + std::string(20, '\x55') + "\rEI\r"},
      {"named colour space", "BI /W 1 /H 1 /BPC 8 /CS /CS0 ID \x7f EI",
       "BI\r/W 1/H 1/BPC 8/CS /CS0\r/Intent /RelativeColorimetric\rID\r\x7f\rEI\r"},
      {"decode and interpolate", "BI /W 1 /H 1 /BPC 8 /CS /G /D [1 0] /I true ID \x7f EI",
       "BI\r/W 1/H 1/BPC 8/CS /G\r/D [1 0]\r/I true\r/Intent /RelativeColorimetric\rID\r\x7f\rEI\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same resources serve all three cases, but CS0 is used by the second alone.
    auto d = MakePage({c.image}, "<< /ColorSpace << /CS0 10 0 R >> >>",
                      {{10, "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]"}});
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    ElementWriter writer;
    writer.Begin(*d.doc, false);
    while (Element* e = reader.Next()) writer.WriteElement(e);
    SDF::Obj* res = writer.GetImpl()->GetResources()->Resolve();
    std::string text = StreamText(writer.End());
    if (std::string(c.name) == "named colour space") {
      // The colour space of the document is listed under a name of ours.
      ASSERT_TRUE(res->FindObj("ColorSpace"));
      EXPECT_EQ(res->FindObj("ColorSpace")->Resolve()->Size(), 1u);
      // Finds the key together with the start of the generated name. The name up to the end of the
      // line is then replaced by CS0, so the comparison does not depend on the number the writer
      // chose.
      const size_t at = text.find("/CS /CS");
      ASSERT_NE(at, std::string::npos) << text;
      text.replace(at, text.find('\r', at) - at, "/CS /CS0");
    }
    EXPECT_EQ(text, c.expected);
  }
}

// Page placement: wrapping of the old content and of earlier overlays.
TEST(ElementWriterTest, OverlayWrapsOnceAndAppendsAfterwards) {
  auto d = MakePage({"0 0 1 1 re f"});
  ElementBuilder builder;
  std::vector<std::string> texts;
  // Each round has its own writer, so the second can learn about the first overlay from the page
  // alone and not from memory.
  for (int i = 0; i < 2; ++i) {
    ElementWriter writer;
    writer.Begin(Page(d.page), ElementWriter::e_overlay, false, false);
    writer.WriteElement(builder.CreateRect(0, 0, 2, 2));
    texts.push_back(StreamText(writer.End()));
  }
  SDF::Obj* contents = d.page->Resolve()->FindObj("Contents")->Resolve();
  ASSERT_TRUE(contents->IsArray());
  // The parts are an opening q, the old content, a closing Q and the two overlays. Had the second
  // round wrapped again, there would be more.
  ASSERT_EQ(contents->Size(), 5u);
  EXPECT_EQ(StreamText(contents->GetAt(0)), " q ");
  EXPECT_EQ(StreamText(contents->GetAt(1)), "0 0 1 1 re f");
  EXPECT_EQ(StreamText(contents->GetAt(2)), " Q ");
  EXPECT_EQ(texts[0].substr(0, 3), " q\r");
  EXPECT_EQ(texts[1].substr(0, 3), " q\r");
  // The overlay streams carry this entry, which marks them in the page itself.
  EXPECT_TRUE(contents->GetAt(3)->Resolve()->FindObj("_qQ"));
  EXPECT_TRUE(contents->GetAt(4)->Resolve()->FindObj("_qQ"));
  // The page reads as its old content followed by both overlays.
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  // The numbers 10, 1 and 11 are group begin, path and group end. They come three times: once for
  // the wrapped old content and once for each overlay.
  EXPECT_EQ(test::Kinds(reader), (std::vector<Int32>{10, 1, 11, 10, 1, 11, 10, 1, 11}));
}

TEST(ElementWriterTest, PagePlacements) {
  struct Case {
    const char* name;
    std::string contents;  // empty: the page has none
    ElementWriter::WriteMode mode;
    // What the new stream must begin with. In the first case the wrapping q and the two unmatched
    // ones make three open groups; the wrapping Q closes one, and the leading Q Q closes the other
    // two before the overlay opens its own.
    const char* starts;
    // An overlay on a plain page gives four parts: q, old content, Q and the overlay. An underlay
    // needs two, itself and the old content.
    Int32 parts;  // of the page's Contents afterwards; 0 for one stream
  } cases[] = {
      {"overlay over two unmatched q", "q q 0 0 1 1 re f", ElementWriter::e_overlay, " Q Q q\r", 4},
      {"underlay", "0 0 1 1 re f", ElementWriter::e_underlay, " q\r", 2},
      {"replacement", "0 0 1 1 re f", ElementWriter::e_replacement, "0 0 2 2 re", 0},
      {"no contents, overlay", "", ElementWriter::e_overlay, " q\r", 0},
      {"no contents, underlay", "", ElementWriter::e_underlay, " q\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakePage({c.contents.empty() ? "x" : c.contents});
    // The page is made with a dummy content first and loses it here, so the Contents entry is
    // absent and not merely empty.
    if (c.contents.empty()) d.page->Resolve()->Erase("Contents");
    ElementBuilder builder;
    ElementWriter writer;
    writer.Begin(Page(d.page), c.mode, false, false);
    Element* e = builder.CreateRect(0, 0, 2, 2);
    e->SetPathFill(true);
    writer.WriteElement(e);
    SDF::Obj* stm = writer.End();
    const std::string text = StreamText(stm);
    EXPECT_EQ(text.substr(0, std::strlen(c.starts)), c.starts) << text;
    SDF::Obj* contents = d.page->Resolve()->FindObj("Contents");
    if (c.parts == 0) {
      // With nothing to keep, the page refers directly to the new stream and no array is made.
      EXPECT_EQ(contents, stm);
    } else {
      ASSERT_TRUE(contents->Resolve()->IsArray());
      EXPECT_EQ(contents->Resolve()->Size(), UInt32(c.parts));
      if (c.mode == ElementWriter::e_underlay) {
        // Content painted earlier lies beneath, so an underlay has to be the first part.
        EXPECT_EQ(contents->Resolve()->GetAt(0), stm);
      }
    }
  }
}

TEST(ElementWriterTest, PageCoordinatesUndoTheDefaultMatrix) {
  auto d = MakePage({"0 0 1 1 re f"}, "<<>>", {}, "/Rotate 90");
  ElementBuilder builder;
  ElementWriter writer;
  // The third argument asks for page coordinates, the fourth turns compression off.
  writer.Begin(Page(d.page), ElementWriter::e_underlay, true, false);
  writer.WriteElement(builder.CreateRect(0, 0, 2, 2));
  const std::string text = StreamText(writer.End());
  // The rotation gives the page a default matrix other than the identity, so leaving out the
  // inverse, or writing the matrix itself, would show in the numbers.
  const Matrix2D m = Page(d.page).GetDefaultMatrix().Inverse();
  // The expected numbers go through the same kind of number output as the content, so the
  // comparison is not upset by rounding or by the way a number is spelled.
  Filters::MemoryFilter mem(64, false);
  Filters::FilterWriter fw(mem);
  for (double v : {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h}) fw.WriteDouble(v), fw.WriteUChar(' ');
  fw.WriteDouble(m.m_v);
  fw.Flush();
  const std::string numbers(reinterpret_cast<const char*>(mem.GetBufferStart()), mem.Count());
  // Compared up to the first line end: the opening q and the matrix share one line, ahead of any
  // element.
  EXPECT_EQ(text.substr(0, text.find('\r')), " q " + numbers + " cm");
}

TEST(ElementWriterTest, QueuedChangesAreWrittenWithTheNextElement) {
  DocWriter w;
  Element* first = w.builder.CreateRect(0, 0, 1, 1);
  first->GetGState()->Concat(2, 0, 0, 2, 0, 0);
  first->GetGState()->SetLineWidth(3);
  // Queued changes are held back and not written, so the next queued element adds to them.
  w.writer.QueueGStateChanges(first);
  Element* second = w.builder.CreateRect(0, 0, 1, 1);
  second->GetGState()->Concat(1, 0, 0, 1, 5, 5);
  w.writer.QueueGStateChanges(second);
  // Nothing is written until an element comes; its transform is the two
  // queued ones together.
  Element* third = w.builder.CreateRect(0, 0, 1, 1);
  w.writer.WriteElement(third);
  // The shift of 5 is made inside the scale of 2 and so becomes 10 in the joined matrix. The width
  // of 3 from the first queued element is kept as well.
  EXPECT_EQ(w.Finish(), "2 0 0 2 10 10 cm\r3 w\r0 0 1 1 re\rn\r");
}

TEST(ElementWriterTest, StateWrittenAheadIsNotWrittenAgain) {
  DocWriter w;
  Element* e = w.builder.CreateRect(0, 0, 1, 1);
  e->GetGState()->Concat(1, 0, 0, 1, 7, 8);
  // Puts the transform in force ahead of the element. Were WriteElement to write it again, the two
  // cm operators would add up to a shift of 14 and 16.
  w.writer.WriteGStateChanges(e);
  w.writer.WriteElement(e);
  EXPECT_EQ(w.Finish(), "1 0 0 1 7 8 cm\r0 0 1 1 re\rn\r");
}

TEST(ElementWriterTest, ElementInGroupRestoresTheState) {
  DocWriter w;
  Element* e = w.builder.CreateRect(0, 0, 1, 1);
  e->GetGState()->SetLineWidth(4);
  w.writer.WriteElementInGroup(e);
  Element* next = w.builder.CreateRect(0, 0, 1, 1);
  // With the flags cleared, the width can only be written because its value differs from the one
  // in force.
  next->GetGState()->ClearChangeList();
  w.writer.WriteElement(next);
  // After the group the output is back at width 1, so the second element
  // needs its width again.
  EXPECT_EQ(w.Finish(), "q\r4 w\r0 0 1 1 re\rn\rQ\r4 w\r0 0 1 1 re\rn\r");
}

TEST(ElementWriterTest, DefaultStateIsTakenAsInForce) {
  DocWriter w;
  GStateImpl in_force;
  in_force.SetLineWidth(4);
  // Tells the writer that width 4 already applies where this content will be used. Setting the
  // same width on the element then needs no w operator.
  w.writer.SetDefaultGState(&in_force);
  Element* e = w.builder.CreateRect(0, 0, 1, 1);
  e->GetGState()->SetLineWidth(4);
  w.writer.WriteElement(e);
  EXPECT_EQ(w.Finish(), "0 0 1 1 re\rn\r");
}

TEST(ElementWriterTest, SubstitutionListGetsEveryCodeOnce) {
  // The list starts with the entry for code 0, which is 2^32. This checks that what is already
  // there is kept and not repeated.
  auto d = MakePage({"BT /F1 10 Tf (bab) Tj ET"}, "<< /Font << /F1 10 0 R >> >>",
                    {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /_Subst [4294967296] >>"}});
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ElementWriter writer;
  writer.Begin(*d.doc, false);
  while (Element* e = reader.Next()) writer.WriteElement(e);
  writer.End();
  SDF::Obj* subst = d.doc->GetObj(10)->Resolve()->FindObj("_Subst");
  std::vector<double> got;
  for (UInt32 i = 0; i < subst->Size(); ++i) got.push_back(subst->GetAt(i)->GetNumber());
  // One-byte codes are stored as 2^32 + code * 2^24.
  const double one = 4294967296.0, shift = 16777216.0;
  // The text "bab" uses b first and twice, yet the list gains one entry for each letter and stays
  // in ascending order. For 'a', code 97, the entry is 4294967296 + 97 * 16777216 = 5922357248.
  EXPECT_EQ(got, (std::vector<double>{one, one + 'a' * shift, one + 'b' * shift}));
}

// Text written as the continuation of the text element before it, as an
// element or as bare codes, gives the bytes WriteElement gives and lists
// its codes with the font's used codes; where the promise cannot hold
// (another element between) or the codes are not a composite font's, the
// writer falls back to writing the element whole.
TEST(ElementWriterTest, TextInTheSameStateWritesWhatWriteElementWrites) {
  struct Step {
    const char* text;
    double adjustment;
    // Whether the run gets the fixed matrix used below, a shift to 72, 700.
    bool matrix;
    bool mark_before;  // a marked-content point between this run and the one before
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"strings and adjustments", {{"a", 0, false, false}, {"b", 0, false, false}, {"c", -120, false, false},
                                   {"d", 35.5, false, false}}},
      {"a matrix on a later run", {{"a", 0, false, false}, {"b", -10, true, false}, {"c", 0, false, false}}},
      {"an element between", {{"a", 0, false, false}, {"b", -10, false, true}, {"c", 12, false, false}}},
      {"new codes in the later runs", {{"a", 0, false, false}, {"xy", -3, false, false}, {"za", 0, true, false}}},
  };
  const char* const fonts[] = {
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /_Subst [] >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [11 0 R] /_Subst [] >>",
  };
  const char* const descendant =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /DW 500 /CIDToGIDMap /Identity >>";
  for (int composite = 0; composite < 2; ++composite) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.name) + (composite ? ", composite font" : ", simple font"));
      // Codes: one byte per character, or two in the composite font.
      auto codes = [&](const char* text) {
        std::string out;
        for (const char* p = text; *p; ++p) {
          // The composite font reads two bytes as one code, high byte first, so "xy" becomes 00 78
          // 00 79. The length is therefore passed along, as the bytes contain zeros.
          if (composite) out += '\0';
          out += *p;
        }
        return out;
      };
      std::string out[3];
      std::vector<double> used[3];
      int bare = 0;
      // Mode 0 writes all runs with WriteElement and is the reference. Mode 1 hands later runs
      // over as elements in the same state, and mode 2 offers them as bare codes first.
      for (int mode = 0; mode < 3; ++mode) {
        // A new document for each mode, so the font's list of used codes starts empty and the
        // three lists can be compared.
        auto d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, fonts[composite]}, {11, descendant}});
        ElementWriter writer;
        // The marked-content points come from a builder of their own, so making one does not
        // disturb the text being built.
        ElementBuilder builder, marks;
        writer.Begin(*d.doc, false);
        Element* begin = builder.CreateTextBegin(Font(d.doc->GetObj(10)), 10);
        begin->GetGState()->SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        begin->GetGState()->SetFillColor(ColorPt(0.5, 0.25, 0));
        writer.WriteElement(begin);
        bool first = true;
        for (const Step& step : k.steps) {
          if (step.mark_before) writer.WriteElement(marks.CreateMarkedContentPoint("P"));
          const std::string bytes = codes(step.text);
          const Matrix2D matrix(1, 0, 0, 1, 72, 700);
          // The first run never takes this way, as there is no text element before it to continue.
          // When the call answers false, the run is written as an element below, so the refused
          // call must not have written any of it.
          if (mode == 2 && !first &&
              writer.WriteTextStringInSameState(reinterpret_cast<const Byte*>(bytes.data()),
                                                static_cast<UInt32>(bytes.size()), step.adjustment,
                                                step.matrix ? &matrix : nullptr)) {
            ++bare;
            first = false;
            continue;
          }
          Element* e = builder.CreateTextRun(reinterpret_cast<const Byte*>(bytes.data()),
                                             static_cast<UInt32>(bytes.size()));
          // A matrix takes precedence over an adjustment. In the second case run "b" has both; the
          // bare call above gets both values and must still give the same bytes.
          if (step.matrix) e->SetTextMatrix(matrix);
          else if (step.adjustment != 0) e->SetPosAdjustment(step.adjustment);
          // The three-way agreement covers refusals too: after a marked-content point this call
          // has to give the output of a plain WriteElement.
          if (mode != 0 && !first) writer.WriteTextInSameState(e);
          else writer.WriteElement(e);
          first = false;
        }
        writer.WriteElement(builder.CreateTextEnd());
        out[mode] = StreamText(writer.End());
        SDF::Obj* subst = d.doc->GetObj(10)->Resolve()->FindObj("_Subst");
        for (UInt32 i = 0; i < subst->Size(); ++i) used[mode].push_back(subst->GetAt(i)->GetNumber());
      }
      EXPECT_EQ(out[1], out[0]);
      EXPECT_EQ(out[2], out[0]);
      EXPECT_EQ(used[1], used[0]);
      EXPECT_EQ(used[2], used[0]);
      std::string all;
      for (const Step& step : k.steps) all += step.text;
      std::sort(all.begin(), all.end());
      // Leaves each character once. For the runs "a", "xy" and "za" the joined text "axyza"
      // shrinks to four characters, so four codes must be listed.
      all.erase(std::unique(all.begin(), all.end()), all.end());
      EXPECT_EQ(used[0].size(), all.size());
      // Bare codes are taken in a composite font only, and never after an
      // element of another kind.
      int expected = 0;
      // Counting starts at the second run, because the first is always an element. The case with a
      // mark before its second run expects 1 of its three runs as bare codes, and the simple font
      // expects 0.
      for (size_t i = 1; composite && i < k.steps.size(); ++i) expected += k.steps[i].mark_before ? 0 : 1;
      EXPECT_EQ(bare, expected);
    }
  }
}

TEST(ElementWriterTest, PageBeginWithoutAPageThrows) {
  ElementWriter writer;
  // A default-made page stands for no page object. Begin must refuse it at once with the library's
  // own exception type.
  EXPECT_THROW(writer.Begin(Page()), Common::Exception);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
