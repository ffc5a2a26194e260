// Box backgrounds as content-handler calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowOutput/BoxBackground.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/Util/TextRecords.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// Records the image's size and repeats besides the calls.
struct Recorder : test::RecordingContentHandler {
  // The base call keeps the call list complete; the extra row holds the placement, which the text
  // "OnImage()" does not show.
  void OnImage(const ImageRecord& r) override {
    test::RecordingContentHandler::OnImage(r);
    images.push_back({r.width, r.height, r.tiles_x, r.tiles_y});
  }
  // Each clip's path, replayed element by element.
  void PushNamedClip(TextView name, ElementListView path) override {
    // The base's call text does not spell out the path, so it is replayed into a fresh recorder.
    // That gives calls which can be compared with those of an outline drawn directly.
    test::RecordingContentHandler::PushNamedClip(name, path);
    test::RecordingContentHandler replayed;
    ReplayPathElements(path, replayed);
    clip_paths.push_back(replayed.Calls());
  }
  std::vector<std::array<Int32, 4>> images;
  std::vector<std::vector<std::string>> clip_paths;
};

// A 40 x 20 picture drawn once is stretched to the box's 100 x 30. Tiled, it keeps its size and is
// repeated 100/40 + 1 = 3 times across and 30/20 + 1 = 2 times down, in integer division, under a
// clip that cuts off the excess. The picture sits between two opposite moves, and a gradient
// follows the fill colour.
TEST(BoxBackgroundTest, CallsInOrder) {
  Gradient g;
  g.stops.PushBack(GradientStop{0, 0xFF000000u});
  ImageRecord image;
  image.width = 40;
  image.height = 20;
  struct Case {
    const char* what;
    const Gradient* gradient;
    // The requested 2 tiles end up as 3 x 2: a number above one switches tiling on, and the real
    // counts come from the sizes. A width of 0 gives nothing to divide by, so that picture falls
    // back to being stretched once.
    Int32 tiles, width, height;
    bool with_image;
    std::vector<std::string> calls;
    // Width, height, tiles across and tiles down as OnImage received them; left empty where no
    // image is drawn.
    std::array<Int32, 4> placed;
  } cases[] = {
      {"colour only", nullptr, 1, 40, 20, false,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF112233)", "Rect(0,0,100,30)"}, {}},
      {"gradient", &g, 1, 40, 20, false,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF112233)", "SetFillGradient()", "Rect(0,0,100,30)"}, {}},
      {"image once", nullptr, 1, 40, 20, true,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF112233)", "Rect(0,0,100,30)", "MoveRelative(0,0)",
        "OnImage()", "MoveRelative(0,0)"},
       {100, 30, 1, 1}},
      {"image tiled", nullptr, 2, 40, 20, true,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF112233)", "Rect(0,0,100,30)",
        "PushNamedClip(\"bg_pattern_clip\",3)", "MoveRelative(0,0)", "OnImage()", "MoveRelative(0,0)",
        "PopClip(\"bg_pattern_clip\")"},
       {40, 20, 3, 2}},
      {"zero-size image asked to tile is drawn once", nullptr, 4, 0, 20, true,
       {"SetStrokeColor(0x00000000)", "SetFillColor(0xFF112233)", "Rect(0,0,100,30)", "MoveRelative(0,0)",
        "OnImage()", "MoveRelative(0,0)"},
       {100, 30, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageRecord img = image;
    img.tiles_x = c.tiles;
    img.width = c.width;
    img.height = c.height;
    Recorder out;
    DrawBoxBackground(PaddingX4(0, 0, 100, 30), BoxBackground{0xFF112233u, c.gradient, c.with_image ? &img : nullptr},
                      out);
    EXPECT_EQ(out.Calls(), c.calls);
    if (c.with_image) {
      // Stops the test here, because the next line indexes the first image.
      ASSERT_EQ(out.images.size(), 1u);
      EXPECT_EQ(out.images[0], c.placed);
    }
  }
}

// The outline follows the corner ratio; bad ratios give the rectangle and
// a ratio above a half cannot turn the sides inside out.
TEST(BoxBackgroundTest, OutlineByCornerRatio) {
  // NaN compares false with everything, so a plain test for ratio <= 0 would let it through; it
  // has to end as the rectangle, like 0 and -1.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The radius is the ratio times the shorter side: 0.1 * 30 = 3, leaving straight parts of 100 -
  // 6 = 94 and 30 - 6 = 24. Ratio 5 is held at 0.5, so the radius is 15, the long sides keep 70
  // and the short ones shrink to 0. The moves after ClosePath undo the first two, so the current
  // point ends where it began.
  struct Case {
    double ratio;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"Rect(0,0,100,30)"}},
      {-1, {"Rect(0,0,100,30)"}},
      {nan, {"Rect(0,0,100,30)"}},
      {0.1,
       {"MoveRelative(0,0)", "MoveRelative(3,0)", "LineRelative(94,0)", "ArcRelative(3,3,3,3,0,4)",
        "LineRelative(0,24)", "ArcRelative(3,3,-3,3,0,4)", "LineRelative(-94,0)", "ArcRelative(3,3,-3,-3,0,4)",
        "LineRelative(0,-24)", "ArcRelative(3,3,3,-3,0,4)", "ClosePath()", "MoveRelative(-3,0)", "MoveRelative(0,0)"}},
      {5,
       {"MoveRelative(0,0)", "MoveRelative(15,0)", "LineRelative(70,0)", "ArcRelative(15,15,15,15,0,4)",
        "LineRelative(0,0)", "ArcRelative(15,15,-15,15,0,4)", "LineRelative(-70,0)", "ArcRelative(15,15,-15,-15,0,4)",
        "LineRelative(0,0)", "ArcRelative(15,15,15,-15,0,4)", "ClosePath()", "MoveRelative(-15,0)",
        "MoveRelative(0,0)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    Recorder out;
    EmitBoxOutline(PaddingX4(0, 0, 100, 30), c.ratio, out);
    EXPECT_EQ(out.Calls(), c.calls);
  }
}

// A box with rounded corners keeps its picture inside the rounded outline:
// drawn once or tiled, the picture sits in a clip whose path is the same
// outline as the colour's, arcs and all.
TEST(BoxBackgroundTest, RoundedBoxesClipTheirPictureToTheOutline) {
  const PaddingX4 box(5, 7, 95, 23);  // 100 x 30
  test::RecordingContentHandler outline;
  EmitBoxOutline(box, 0.1, outline);
  struct Case {
    const char* what;
    double ratio;
    Int32 tiles;
    // Only the square box with a single picture goes without a clip, since the stretched picture
    // fits the rectangle exactly.
    bool clipped;
  } cases[] = {
      {"square, once", 0, 1, false},
      {"square, tiled", 0, 3, true},
      {"rounded, once", 0.1, 1, true},
      {"rounded, tiled", 0.1, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageRecord image;
    image.width = 40;
    image.height = 20;
    image.tiles_x = c.tiles;
    Recorder out;
    DrawBoxBackground(box, BoxBackground{0xFF112233u, nullptr, &image, c.ratio}, out);
    const std::vector<std::string>& calls = out.Calls();
    // Gives the index of the call, or calls.size() when it is absent, which is what the assertion
    // below rules out.
    const auto at = [&calls](const std::string& call) {
      return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto image_at = at("OnImage()");
    ASSERT_LT(image_at, static_cast<std::ptrdiff_t>(calls.size()));
    if (!c.clipped) {
      EXPECT_TRUE(out.clip_paths.empty());
      continue;
    }
    ASSERT_EQ(out.clip_paths.size(), 1u);
    // The clip opens before the picture and closes after it, as the last call.
    const auto push = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& s) { return s.rfind("PushNamedClip(", 0) == 0; });
    EXPECT_LT(push - calls.begin(), image_at);
    EXPECT_EQ(calls.back(), "PopClip(\"bg_pattern_clip\")");
    // The reference outline was made with ratio 0.1, so the square tiled case needs its own
    // rectangle: corner (-5,-7), size 5 + 95 by 7 + 23.
    if (c.ratio == 0) EXPECT_EQ(out.clip_paths[0], (std::vector<std::string>{"Rect(-5,-7,100,30)"}));
    else EXPECT_EQ(out.clip_paths[0], outline.Calls());
  }
}

TEST(BoxBackgroundTest, TheCurrentPointComesBack) {
  ImageRecord image;
  image.width = 10;
  image.height = 10;
  image.tiles_x = 3;
  Recorder out;
  // The box is 25 x 37, so 10 x 10 tiles come to 25/10 + 1 = 3 across and 37/10 + 1 = 4 down. The
  // move to the corner before the picture is undone after it; otherwise whatever is drawn next
  // would be shifted.
  DrawBoxBackground(PaddingX4(5, 7, 20, 30), BoxBackground{0xFF000000u, nullptr, &image}, out);
  EXPECT_EQ(out.Calls()[3], "PushNamedClip(\"bg_pattern_clip\",3)");
  EXPECT_EQ(out.Calls()[4], "MoveRelative(-5,-7)");
  EXPECT_EQ(out.Calls()[6], "MoveRelative(5,7)");
  ASSERT_EQ(out.images.size(), 1u);
  EXPECT_EQ(out.images[0], (std::array<Int32, 4>{10, 10, 3, 4}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
