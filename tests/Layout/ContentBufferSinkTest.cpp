// Recording content-handler calls as packed element lists and replaying them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ContentStream/NestableContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"
#include "Layout/Util/TextRecords.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using test::RecordingContentHandler;

// Records only path calls, and keeps the default Rect.
class PathLog : public NullContentStream {
 public:
  void MoveRelative(Int32 dx, Int32 dy) override { log.push_back("M" + std::to_string(dx) + "," + std::to_string(dy)); }
  void LineRelative(Int32 dx, Int32 dy) override { log.push_back("L" + std::to_string(dx) + "," + std::to_string(dy)); }
  void ClosePath() override { log.push_back("Z"); }
  std::vector<std::string> log;
};

// The default Rect breaks into relative calls on the same handler: move to the corner, four sides,
// close, move back. The last move of (-x, -y) leaves the pen where it began, so a rectangle does
// not shift what follows it. Sides of length 0 still go out, which keeps the count at seven.
TEST(ContentHandlerTest, DefaultRectIsSevenCallsEvenWhenEmpty) {
  struct Case {
    Int32 x, y, w, h;
    std::vector<std::string> calls;
  } cases[] = {
      {10, 20, 30, 40, {"M10,20", "L30,0", "L0,40", "L-30,0", "L0,-40", "Z", "M-10,-20"}},
      {1, 2, 0, 5, {"M1,2", "L0,0", "L0,5", "L0,0", "L0,-5", "Z", "M-1,-2"}},
      {0, 0, 7, 0, {"M0,0", "L7,0", "L0,0", "L-7,0", "L0,0", "Z", "M0,0"}},
  };
  for (const Case& c : cases) {
    PathLog log;
    log.Rect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(log.log, c.calls);
  }
}

// While no target is set, GetTarget gives the shared null stream and not a null pointer. Drawing
// calls raise the count; the five notifications below leave it at 2.
TEST(ContentHandlerTest, PassThroughWithoutTargetCountsButLeavesNotificationsUncounted) {
  PassThroughContentHandler pass;
  EXPECT_EQ(pass.GetTarget(), &NullContentStream::Shared());
  pass.MoveRelative(1, 2);
  pass.SetFillColor(0xFF00FF00u);
  EXPECT_EQ(pass.GetCallCount(), 2u);
  pass.OnFlush();
  pass.OnRegion(3, RectRecord{0, 0, 1, 1});
  pass.OnInternalData(InternalDataRecord{1, 2, 0});
  pass.OnObstructingElements(nullptr, ElementListView{});
  pass.OnFootnoteReference(nullptr, 4);
  EXPECT_EQ(pass.GetCallCount(), 2u);

  // The count runs on across SetTarget, so LineRelative makes it 3. The two earlier calls are not
  // passed on late, and OnFlush reaches the target although it is not counted.
  RecordingContentHandler out;
  pass.SetTarget(&out);
  pass.LineRelative(5, 6);
  pass.OnFlush();
  EXPECT_EQ(out.Calls(), (std::vector<std::string>{"LineRelative(5,6)", "OnFlush()"}));
  EXPECT_EQ(pass.GetCallCount(), 3u);
}

// Runs the call on a fresh sink, so a row's count owes nothing to the row before it.
UInt32 Count(const std::function<void(ContentBufferSink&)>& call) {
  ContentBufferSink sink;
  call(sink);
  return sink.GetElementCount();
}

// An element is 8 bytes. A record starts with a header element, and a text payload is rounded up
// to whole elements, so 9 bytes need 1 + 2 = 3. Three 4-byte dashes also need 1 + 2 = 3. Whoever
// changes a record's layout has to change its count here.
TEST(ContentBufferSinkTest, RecordSizes) {
  const Int32 dashes[3] = {10, 20, 30};
  Gradient two;
  two.stops.PushBack(GradientStop{0, 0xFF000000u});
  two.stops.PushBack(GradientStop{1, 0xFFFFFFFFu});
  Gradient three = two;
  three.stops.PushBack(GradientStop{0.5, 0xFF808080u});
  // A stop pairs a location with a colour and takes two elements, so a third stop raises the size
  // from 7 to 9. A single stop needs the same 7 as two, because room for two is the minimum.
  Gradient one;
  one.stops.PushBack(GradientStop{0, 0xFF112233u});
  const GlyphEntry glyph{};
  // Link text costs more room than the text of a signal: against the 3 elements of an empty link,
  // 4 bytes add one element and 5 bytes add two.
  struct Case {
    const char* what;
    std::function<void(ContentBufferSink&)> call;
    UInt32 elements;
  } cases[] = {
      {"move and close", [](ContentBufferSink& s) { s.MoveRelative(3, 4); s.ClosePath(); }, 3},
      {"text of 0 bytes", [](ContentBufferSink& s) { s.OnTextSignal(TextView("", 0)); }, 1},
      {"text of 8 bytes", [](ContentBufferSink& s) { s.OnTextSignal(TextView("12345678", 8)); }, 2},
      {"text of 9 bytes", [](ContentBufferSink& s) { s.OnTextSignal(TextView("123456789", 9)); }, 3},
      {"dash of 3", [&](ContentBufferSink& s) { s.SetDashPattern(DashPattern{dashes, 3}); }, 3},
      {"link, empty", [](ContentBufferSink& s) { s.AddLink(LinkRecord{}); }, 3},
      {"link, 4 bytes", [](ContentBufferSink& s) { s.AddLink(LinkRecord{1, 2, TextView("abcd", 4)}); }, 4},
      {"link, 5 bytes", [](ContentBufferSink& s) { s.AddLink(LinkRecord{1, 2, TextView("abcde", 5)}); }, 5},
      {"gradient, 1 stop", [&](ContentBufferSink& s) { s.SetFillGradient(one); }, 7},
      {"gradient, 2 stops", [&](ContentBufferSink& s) { s.SetFillGradient(two); }, 7},
      {"gradient, 3 stops", [&](ContentBufferSink& s) { s.SetStrokeGradient(three); }, 9},
      {"one glyph, copied", [&](ContentBufferSink& s) { s.ShowGlyphs(GlyphRunView{&glyph, 1}); }, 6},
      {"text state, 9 bytes", [](ContentBufferSink& s) {
         TextStateRecord t;
         t.text = TextView("123456789", 9);
         s.SetTextState(t);
       }, 8},
      {"transform, 8-byte name", [](ContentBufferSink& s) {
         // The six doubles take 6 elements and the 8-byte name takes 1, which with the header
         // makes 8.
         const double m[6] = {1, 0, 0, 1, 0, 0};
         s.BeginTransform(TextView("abcdefgh", 8), m);
       }, 8},
      {"text pair", [](ContentBufferSink& s) { s.OnTextPair(TextView("a", 1), TextView("123456789", 9)); }, 5},
      {"named rect", [](ContentBufferSink& s) { s.OnNamedRect(TextView("clip", 4), 1, 2, 3, 4); }, 5},
      {"flush", [](ContentBufferSink& s) { s.OnFlush(); }, 0},
  };
  // The flush row expects 0 elements: a flush leaves no record, so a replay of the list cannot
  // bring it back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Count(c.call), c.elements);
  }
}

TEST(ContentBufferSinkTest, RecordFieldsAndPadding) {
  ContentBufferSink sink;
  sink.MoveRelative(3, 4);
  sink.Rect(1, 2, 3, 4);
  sink.OnTextSignal(TextView("123456789", 9));
  const Int32 dashes[3] = {10, 20, 30};
  sink.SetDashPattern(DashPattern{dashes, 3});
  // The records lie at 0..1, 2..4, 5..7 and 8..10, and the indexes used below depend on this order
  // of calls.
  ASSERT_EQ(sink.GetElementCount(), 2u + 3u + 3u + 3u);
  EXPECT_EQ(sink.GetElement(0).ElementType(), eMoveRelative);
  EXPECT_EQ(sink.GetElement(0).HeaderInt(), 0);
  EXPECT_EQ(sink.GetElement(1).I0(), 3);
  EXPECT_EQ(sink.GetElement(1).I1(), 4);
  EXPECT_EQ(sink.GetElement(2).HeaderInt(), 7);  // the Rect constant
  // The ninth character falls into a second element by itself. The seven bytes behind it must be
  // 0, so that the stored bytes do not depend on what the memory held before.
  const uStreamContent& tail = sink.GetElement(7);
  EXPECT_EQ(tail.Bytes()[0], '9');
  for (int i = 1; i < 8; ++i) EXPECT_EQ(tail.Bytes()[i], 0);
  // Three dashes fill one and a half elements: 30 sits in the first half of the last one, and the
  // odd half is zeroed.
  EXPECT_EQ(sink.GetElement(10).I0(), 30);
  EXPECT_EQ(sink.GetElement(10).I1(), 0);
}

// Every call of a script, once straight into a recorder and once through a
// sink's replay, gives the same log.
TEST(ContentBufferSinkTest, ReplayGivesBackTheCallsRecorded) {
  using Script = std::function<void(iContentHandler&)>;
  const double matrix[6] = {1, 0.5, -0.5, 1, 10, 20};
  const Int32 dashes[3] = {4, 2, 1};
  // The scripts take the handler interface, so the same function can drive the recorder and the
  // sink. They cover path calls, graphics state, and page structure with notifications. OnFlush is
  // left out because it is not recorded and the two logs would differ.
  const Script scripts[] = {
      [](iContentHandler& h) {
        h.MoveRelative(1, 2);
        h.LineRelative(-3, 4);
        h.CurveRelative(CurveRecord{1, 2, 3, 4, 5, 6});
        h.QuadCurveRelative(QuadCurveRecord{7, 8, 9, 10});
        h.ArcRelative(ArcRecord{5, 6, 7, 8, 0.25, 3});
        h.Rect(1, 1, 10, 10);
        h.ClosePath();
      },
      [&](iContentHandler& h) {
        h.SetLineWidth(40);
        h.SetStrokeColor(0xFF102030u);
        h.SetFillColor(0x80FFFFFFu);
        h.SetLineStartCap(1);
        h.SetLineEndCap(3);
        h.SetLineJoin(2);
        h.SetMiterLimit(4.5);
        h.SetDashPattern(DashPattern{dashes, 3});
        h.SetWindingRule(2);
        h.SetBlendMode(5);
      },
      [&](iContentHandler& h) {
        h.BeginDocument();
        h.BeginPage(800, 1200);
        h.OnTextSignal(TextView("{{URL}}", 7));
        h.BeginStructure(TextView("<<P:1:x>>", 9));
        h.EndStructure(TextView("<<P:1:x>>", 9));
        h.OnBoundingBox(1, 2, 3, 4, 8);
        h.OnRefPosition(-7);
        h.OnTrace(TextView("trace", 5));
        h.OnTextPair(TextView("left", 4), TextView("right side", 10));
        h.BeginTransform(TextView("page_content_transform", 22), matrix);
        h.EndTransform(TextView("page_content_transform", 22));
        h.PopClip(TextView("c", 1));
        h.OnNamedRect(TextView("named", 5), 1, 2, 3, 4);
        h.OnRegion(0x40F, RectRecord{1, 2, 3, 4});
        h.OnInternalData(InternalDataRecord{11, 22, 1});
        h.OnFootnoteReference(nullptr, 9);
        h.PushOffset(true, 2.5);
        h.PopOffset(false, 2.5);
        h.EndPage();
        h.EndDocument();
      },
  };
  for (size_t i = 0; i < std::size(scripts); ++i) {
    SCOPED_TRACE(i);
    // The direct run supplies the expected log, so covering another call takes one more line in a
    // script and no expected text.
    RecordingContentHandler direct;
    scripts[i](direct);
    ContentBufferSink sink;
    scripts[i](sink);
    RecordingContentHandler replayed;
    ReplayElements(sink.View(), replayed);
    EXPECT_EQ(replayed.Text(), direct.Text());
  }
}

TEST(ContentBufferSinkTest, RecordsComeBackWithTheirContent) {
  ContentBufferSink sink;
  Gradient g;
  g.type = Gradient::kLinear;
  g.start_x = 1;
  g.start_y = 2;
  g.direction_x = 30;
  g.direction_y = 40;
  g.stops.PushBack(GradientStop{0, 0xFF000001u});
  // The stops are given out of order, 0.75 before 0.25, so the checks below can tell that they
  // come back sorted by location.
  g.stops.PushBack(GradientStop{0.75, 0xFF000003u});
  g.stops.PushBack(GradientStop{0.25, 0xFF000002u});
  g.stops.PushBack(GradientStop{1, 0xFF000004u});
  sink.SetFillGradient(g);
  sink.AddLink(LinkRecord{0x1122334455667788ull, 99, TextView("https://x.test/a", 16)});
  TextStateRecord ts;
  ts.flags = 0x8000;
  ts.font_size = 480;
  ts.horizontal_stretch = 0.5;
  ts.fill_color = 0xFFFF0000u;
  ts.text = TextView("style", 5);
  sink.SetTextState(ts);
  GlyphEntry glyphs[2] = {{1, 2, 3, 4, 'A', 0}, {5, 6, 7, 8, 'B', 1}};
  sink.ShowGlyphs(GlyphRunView{glyphs, 2});
  glyphs[0].glyph = 99;  // the recording keeps its own copy
  const Byte png[5] = {1, 2, 3, 4, 5};
  ImageRecord image;
  image.buffer = png;
  image.buffer_size = 5;
  image.width = 400;
  image.height = 300;
  // Crop, turn, opacity, path, three axes, repeats, embedded rotation.
  image.content_flags = 0x1 | 0x2 | 0x10 | 0x40 | 0x100 | 0x200 | 0x400;
  image.left_crop = 0.25f;
  image.opacity = 0.5;
  image.tiles_x = -2;
  image.path = "a.png";
  image.rotation = 30;
  image.rotation_lat = 1.5;
  image.embedded_rotation = 12.5;
  sink.OnImage(image);

  // Keeps what the replay hands over. Texts, glyphs and image bytes are copied within the call,
  // because the records carry them as pointers into storage that the handler does not own.
  struct Capture : NullContentStream {
    Gradient gradient;
    LinkRecord link;
    std::string link_text, state_text;
    TextStateRecord state;
    std::vector<GlyphEntry> glyphs;
    ImageRecord image;
    std::vector<Byte> image_bytes;
    void SetFillGradient(const Gradient& x) override { gradient = x; }
    void AddLink(const LinkRecord& x) override {
      link = x;
      link_text.assign(x.text.data, x.text.length);
    }
    void SetTextState(const TextStateRecord& x) override {
      state = x;
      state_text.assign(x.text.data, x.text.length);
    }
    void ShowGlyphs(const GlyphRunView& run) override {
      // The run carries its glyphs as an untyped pointer, so the cast has to name the same entry
      // type that was recorded.
      const GlyphEntry* e = static_cast<const GlyphEntry*>(run.glyphs);
      glyphs.assign(e, e + run.count);
    }
    void OnImage(const ImageRecord& x) override {
      image = x;
      image_bytes.assign(x.buffer, x.buffer + x.buffer_size);
    }
  } capture;
  ReplayElements(sink.View(), capture);
  // This has to be fatal: with fewer stops the lines below would read past the end of the list.
  ASSERT_EQ(capture.gradient.stops.size(), 4u);
  EXPECT_EQ(capture.gradient.stops[1].color, 0xFF000002u);  // sorted by position
  EXPECT_EQ(capture.gradient.stops[2].location, 0.75);
  EXPECT_EQ(capture.gradient.stops[3].color, 0xFF000004u);
  EXPECT_EQ(capture.gradient.direction_y, 40);
  EXPECT_EQ(capture.link.first, 0x1122334455667788ull);
  EXPECT_EQ(capture.link_text, "https://x.test/a");
  EXPECT_EQ(capture.state.flags, 0x8000);
  EXPECT_EQ(capture.state.font_size, 480);
  EXPECT_EQ(capture.state.horizontal_stretch, 0.5);
  EXPECT_EQ(capture.state_text, "style");
  ASSERT_EQ(capture.glyphs.size(), 2u);
  // Still the 3 from the first entry's initializer, although the caller's array was set to 99
  // after the recording.
  EXPECT_EQ(capture.glyphs[0].glyph, 3);
  EXPECT_EQ(capture.glyphs[1].code, UInt32('B'));
  EXPECT_EQ(capture.image.width, 400);
  EXPECT_EQ(capture.image.left_crop, 0.25f);
  EXPECT_EQ(capture.image.Opacity(), 0.5);
  EXPECT_EQ(capture.image.tiles_x, -2);
  EXPECT_EQ(capture.image.path, "a.png");
  EXPECT_EQ(capture.image.rotation, 30);
  EXPECT_EQ(capture.image.rotation_lat, 1.5);
  // An angle that was never set comes back as 0 beside the two that were.
  EXPECT_EQ(capture.image.rotation_lon, 0);
  EXPECT_EQ(capture.image.embedded_rotation, 12.5);
  // The flags come back as given; the bytes kept inside leave no mark.
  EXPECT_EQ(capture.image.content_flags, image.content_flags);
  EXPECT_EQ(capture.image_bytes, (std::vector<Byte>{1, 2, 3, 4, 5}));
  EXPECT_NE(capture.image.buffer, png);  // the recording's copy
}

TEST(ContentBufferSinkTest, TransformNamesAreTrimmedOfPadding) {
  const double m[6] = {1, 0, 0, 1, 0, 0};
  for (const char* name : {"abcdefgh", "abcdefghi", ""}) {
    SCOPED_TRACE(name);
    ContentBufferSink sink;
    sink.BeginTransform(TextView(name, static_cast<UInt32>(std::strlen(name))), m);
    // The header holds the name's length in elements, (length + 7) / 8: 8 bytes give 1, 9 give 2
    // and the empty name gives 0. It does not hold the exact byte count, so the replay has to drop
    // the zero padding, which is 7 bytes for the name of 9.
    EXPECT_EQ(sink.GetElement(0).HeaderInt(), static_cast<Int32>((std::strlen(name) + 7) / 8));
    RecordingContentHandler out;
    ReplayElements(sink.View(), out);
    EXPECT_EQ(out.Calls()[0], std::string("BeginTransform(\"") + name + "\",1,0,0,1,0,0)");
  }
}

TEST(ContentBufferSinkTest, SetFontKeepsTheRequestAndTheObject) {
  ContentBufferSink sink;
  FontDescription font;
  font.request.SetFamilyName("DejaVu Sans");
  font.request.SetWeightClass(FontSupport::FontRequest::kWeightBold);
  const Int32 metrics[3] = {800, -200, 0};
  int object = 0;
  sink.SetFont(font, metrics, &object);
  // The request is stored in serialized form and the header carries its size. The object travels
  // as a bare address, so whoever uses it after a replay depends on the caller having kept it
  // alive.
  EXPECT_EQ(static_cast<UInt32>(sink.GetElement(0).HeaderInt()), font.request.SerializedSize());
  struct Capture : NullContentStream {
    std::string family;
    bool bold = false;
    Int32 ascent = 0, descent = 0;
    const void* object = nullptr;
    void SetFont(const FontDescription& f, const Int32 (&m)[3], const void* o) override {
      // The name is built from pointer and size, which needs no terminator, and is copied so that
      // it can be checked after the replay.
      family = std::string(f.request.GetFamilyName().Data(), f.request.GetFamilyName().size());
      bold = f.request.IsBold();
      ascent = m[0];
      descent = m[1];
      object = o;
    }
  } capture;
  ReplayElements(sink.View(), capture);
  EXPECT_EQ(capture.family, "DejaVu Sans");
  EXPECT_TRUE(capture.bold);
  EXPECT_EQ(capture.ascent, 800);
  EXPECT_EQ(capture.descent, -200);
  EXPECT_EQ(capture.object, &object);
}

TEST(ContentBufferSinkTest, ListOperations) {
  ContentBufferSink page;
  page.BeginPage(100, 100);
  page.MoveRelative(1, 1);
  page.AddLink(LinkRecord{});
  ContentBufferSink clip_path;
  clip_path.Rect(0, 0, 5, 5);
  // The clip path goes into the page as one nested record. Its Rect must not turn up in the logs
  // below, since neither the basic nor the path replay descends into it.
  page.PushClipPath(clip_path.View());
  page.SetFillColor(0xFF000000u);
  page.PopClip(TextView("x", 1));
  page.EndPage();

  RecordingContentHandler basic;
  // The basic replay passes the move and the colour and drops the page, link and clip records. The
  // path replay drops the colour as well.
  ReplayBasicElements(page.View(), basic);
  EXPECT_EQ(basic.Calls(), (std::vector<std::string>{"MoveRelative(1,1)", "SetFillColor(0xFF000000)"}));
  RecordingContentHandler path;
  ReplayPathElements(page.View(), path);
  EXPECT_EQ(path.Calls(), (std::vector<std::string>{"MoveRelative(1,1)"}));

  ContentBufferSink copy;
  // An empty view, null pointer included, is accepted and adds nothing.
  copy.AddElements(ElementListView{});
  EXPECT_EQ(copy.GetElementCount(), 0u);
  copy.AddElements(page.View());
  ASSERT_EQ(copy.GetElementCount(), page.GetElementCount());
  // AddElements copies the records byte for byte. The count is widened to size_t before the
  // multiplication, so the byte size cannot wrap in 32 bits.
  EXPECT_EQ(std::memcmp(copy.View().elements, page.View().elements, size_t{page.GetElementCount()} * 8), 0);

  // The sink's own AddBasicElements records again, dropping other kinds.
  ContentBufferSink basic_only;
  basic_only.AddBasicElements(page.View());
  // Two elements for MoveRelative and two for SetFillColor.
  EXPECT_EQ(basic_only.GetElementCount(), 4u);
}

// A header has the kind in its low 32 bits and an integer in its high 32. The last row announces
// 100 bytes of text, which need 13 elements, and supplies one. The move row has a header and no
// payload at all.
TEST(ContentBufferSinkTest, DispatchRefusesBadRecords) {
  struct Case {
    const char* what;
    std::vector<UInt64> els;
    const char* message;
  } cases[] = {
      {"kind 0", {0}, "op != eInvalidElement"},
      {"kind 41", {41}, "op < eNumElementTypes && op != eInvalidElement"},
      {"nested buffer", {39}, "false && \"Nested buffers should never reach this place!\""},
      {"runs past the end", {UInt64{eMoveRelative}}, "index == els.size()"},
      {"text longer than the list", {UInt64{eTextSignal} | (UInt64{100} << 32), 0}, "index == els.size()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingContentHandler out;
    try {
      ReplayElements(ElementListView{c.els.data(), static_cast<UInt32>(c.els.size())}, out);
      ADD_FAILURE() << "no exception";
    } catch (const LayoutAssertException& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
    }
    // The record is checked before the handler is called, so a refused one leaves no output
    // behind.
    EXPECT_TRUE(out.Calls().empty());
  }
  // Kind 0 fails the basic and path dispatchers too.
  const UInt64 zero = 0;
  RecordingContentHandler out;
  EXPECT_THROW(ReplayBasicElements(ElementListView{&zero, 1}, out), LayoutAssertException);
  EXPECT_THROW(ReplayPathElements(ElementListView{&zero, 1}, out), LayoutAssertException);
}

TEST(ContentBufferSinkTest, LinkDescriptionAndInternalDataChecks) {
  // A record of the wrong kind is refused, and so is one of the right kind whose header value is
  // 2.
  uStreamContent rec[3] = {};
  rec[0].SetPair(eMoveRelative, 0);
  EXPECT_THROW(LinkDescription(rec), LayoutAssertException);
  rec[0].SetPair(eLink, 2);
  EXPECT_THROW(LinkDescription(rec), LayoutAssertException);
  // The first argument must lie in 0..2; 3 and -1 are the nearest values outside, and 2 is the
  // upper end that still passes.
  EXPECT_THROW(MakeInternalData(3, 0, 0), LayoutAssertException);
  EXPECT_THROW(MakeInternalData(-1, 0, 0), LayoutAssertException);
  EXPECT_EQ(MakeInternalData(2, 5, 6).second, 6u);
}

TEST(ContentBufferSinkTest, FindNextReplacement) {
  ContentBufferSink sink;
  sink.MoveRelative(1, 1);                                 // 0..1
  sink.OnInternalData(InternalDataRecord{0, 0, 1});        // 2..4: not a marker
  sink.OnInternalData(InternalDataRecord{7, UInt64{5} << 32, 2});  // 5..7: the marker
  sink.ClosePath();                                        // 8
  const ElementListView all = sink.View();
  // The marker is internal data whose last field is 2, and the list is split there. The first part
  // is the 5 elements ahead of it. The rest starts at the marker's last element, 5 + 2 = 7, so a
  // caller reads the marker's value first and then goes on with what follows.
  auto [before, rest] = FindNextReplacement(all);
  EXPECT_EQ(before.count, 5u);
  EXPECT_EQ(before.elements, all.elements);
  EXPECT_EQ(rest.elements, all.elements + 7);
  EXPECT_EQ(rest.count, 2u);
  // The 5 was shifted into the high half of its 64-bit field, and U1 reads that half.
  EXPECT_EQ(ElementsOf(rest)[0].U1(), 5u);

  ContentBufferSink first;
  first.OnInternalData(InternalDataRecord{0, 0, 2});
  // With the marker at the very front, the first part is empty but its pointer is set. With no
  // marker, as in the last case, the pointer is null and the rest is the whole list. A caller has
  // to test the pointer, not the count, to tell the two apart.
  auto [b2, r2] = FindNextReplacement(first.View());
  EXPECT_EQ(b2.count, 0u);
  EXPECT_EQ(b2.elements, first.View().elements);
  EXPECT_EQ(r2.count, 1u);

  ContentBufferSink none;
  none.OnInternalData(InternalDataRecord{0, 0, 0});
  auto [b3, r3] = FindNextReplacement(none.View());
  EXPECT_EQ(b3.elements, nullptr);
  EXPECT_EQ(b3.count, 0u);
  EXPECT_EQ(r3.count, 3u);
}

TEST(ContentBufferSinkTest, AppendingByteStream) {
  ContentBufferSink sink;
  sink.MoveRelative(0, 0);
  ElementStream& stream = sink.SavedStream(false);
  AppendingByteStream bytes(stream);
  EXPECT_EQ(bytes.Reserve(0).data, nullptr);
  // Each reservation is filled before the next is made, so the test does not rely on a pointer
  // outliving a later Reserve.
  std::memset(bytes.Reserve(24).data, 'a', 24);
  std::memset(bytes.Reserve(9).data, 'b', 9);
  BufferSpan last = bytes.Reserve(16);
  std::memset(last.data, 'c', 16);
  // The bytes go behind the 2 elements of the move and occupy whole elements: 24 + 9 + 16 = 49
  // bytes take 7.
  EXPECT_EQ(stream.size(), 2u + 7u);
  EXPECT_EQ(bytes.BytesWritten(), 49u);
  EXPECT_EQ(bytes.Written().size(), 49u);
  // Reservations follow one another with no alignment between them: the 9 bytes of 'b' fill 24..32
  // and 'c' starts at 33.
  EXPECT_EQ(bytes.Written()[24], 'b');
  EXPECT_EQ(bytes.Written()[33], 'c');
  // Taking back more than was written stops at 0 bytes and leaves the move's 2 elements in place.
  bytes.Unwrite(100);
  EXPECT_EQ(bytes.BytesWritten(), 0u);
  EXPECT_EQ(stream.size(), 2u);
  bytes.Reserve(3);
  bytes.Reset();
  EXPECT_EQ(stream.size(), 2u);
}

TEST(ContentBufferSinkTest, SwapExchangesPlainSinksAndRefusesANestableOne) {
  ContentBufferSink a, b;
  a.MoveRelative(1, 1);
  b.ClosePath();
  b.ClosePath();
  b.ClosePath();
  a.swap(b);
  EXPECT_EQ(a.GetElementCount(), 3u);
  EXPECT_EQ(b.GetElementCount(), 2u);
  NestableContentBufferSink n;
  n.ClosePath();
  // The refusal holds in both directions and comes before anything is exchanged, as the unchanged
  // counts below show.
  EXPECT_THROW(a.swap(n), LayoutAssertException);
  EXPECT_THROW(n.swap(a), LayoutAssertException);
  EXPECT_EQ(a.GetElementCount(), 3u);
  EXPECT_EQ(n.GetElementCount(), 1u);
  EXPECT_EQ(n.SavedStream(true).size(), 1u);
  const NestableContentBufferSink& cn = n;
  EXPECT_THROW(cn.SavedStream(false), LayoutAssertException);
  // Two nestable sinks do swap with each other, so it is the mix of kinds that is refused.
  NestableContentBufferSink m;
  n.swap(m);
  EXPECT_EQ(m.GetElementCount(), 1u);
}

TEST(ContentBufferSinkTest, NewSinkIsEmpty) {
  ContentBufferSink sink;
  EXPECT_EQ(sink.GetElementCount(), 0u);
  // Room for the first elements is set aside at construction, yet the view of an empty sink has a
  // null pointer. Code that takes a view must go by its count.
  EXPECT_EQ(sink.View().elements, nullptr);
  EXPECT_EQ(sink.View().count, 0u);
  EXPECT_GE(sink.SavedStream(false).Capacity(), ContentBufferSink::kInitialElements);
}

TEST(ContentBufferSinkTest, ATooLargeRecordLeavesTheStreamAsItWas) {
  ContentBufferSink sink;
  sink.MoveRelative(1, 2);
  // The null pointer shows that the size is refused before any glyph is read. With an entry size
  // that is a multiple of 4, this count gives a multiple of 2^32 bytes, which would wrap to 0 in
  // 32-bit arithmetic.
  GlyphRunView huge{nullptr, 0x40000000u};
  EXPECT_THROW(sink.ShowGlyphs(huge), StorageCapacityException);
  // These elements come to 0xFFFFF000 bytes, a size that still fits in 32 bits and is refused all
  // the same.
  ElementListView big{nullptr, 0x1FFFFE00u};
  EXPECT_THROW(sink.PushClipPath(big), StorageCapacityException);
  // The count is still that of the move alone, so neither refused record left a header behind.
  EXPECT_EQ(sink.GetElementCount(), 2u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
