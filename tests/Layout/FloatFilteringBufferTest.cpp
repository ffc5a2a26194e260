/*
 * Checks the buffer that records drawing calls while floats are placed, and the manager that owns
 * one such buffer per depth along with the page's floats. Drawing goes into a buffer, which tracks
 * the current point, named regions, transforms and layer segments, and the tests replay what it
 * stored into a recording handler to compare the calls as strings. Float placement goes through
 * the manager, whose raster, quadtrees and rectangle lists are then queried for free spans and
 * hits. Order matters in most of this: the page is reset before floats are registered, and buffers
 * are retired before they are replayed. The tests share no state, as those that need a manager
 * build their own.
 */
#include "Layout/FlowOutput/FloatFilteringBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowOutput/FloatManagerServices.h"
#include "tests/Layout/RasterRows.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using test_support::RasterRows;

using Calls = std::vector<std::string>;

// Turns the buffer's stored elements back into calls, one string each, in recorded order. It reads
// the plain recording, so nothing is sorted by layer as it is when retired buffers are replayed.
Calls Replayed(const FloatFilteringBuffer& buffer) {
  test::RecordingContentHandler out;
  ReplayElements(buffer.Recorded().View(), out);
  return out.Calls();
}

// The low bits of the flags pick the region and two higher bits flatten it. With the point at
// (100,200), flags 0x400 | 5 put x at the point with width 0 but still move y to 200 + 20 = 220;
// 0x800 does the same for y and height, and 0xC00 leaves an empty rectangle at the point itself.
TEST(FloatFilteringBuffer, RecordsRegionsByTheirFlags) {
  FloatManagerServices manager(nullptr, false);
  FloatFilteringBuffer& b = manager.RootBuffer();
  b.MoveRelative(100, 200);
  static const struct {
    Int32 flags;
    RectRecord rect;
    UInt32 index;
    RectRecord expected;
  } kCases[] = {
      {5, {10, 20, 30, 40}, 5, {110, 220, 30, 40}},
      {0x400 | 5, {10, 20, 30, 40}, 5, {100, 220, 0, 40}},
      {0x800 | 6, {10, 20, 30, 40}, 6, {110, 200, 30, 0}},
      {0xC00 | 18, {1, 2, 3, 4}, 18, {100, 200, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    b.OnRegion(c.flags, c.rect);
    const RectRecord& r = b.Region(c.index);
    EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.w, r.h}),
              (std::vector<Int32>{c.expected.x, c.expected.y, c.expected.w, c.expected.h}));
  }
  // Index 1 and indexes past 18 are never recorded; nothing is forwarded.
  b.OnRegion(1, RectRecord{9, 9, 9, 9});
  // Only the replay and region 1 are checked afterwards, so for these indexes the test asks no
  // more than that the call is harmless and records nothing.
  b.OnRegion(19, RectRecord{9, 9, 9, 9});
  b.OnRegion(0x7FFF, RectRecord{9, 9, 9, 9});
  b.OnRegion(-1, RectRecord{9, 9, 9, 9});
  EXPECT_EQ(b.Region(1).w, 0);
  EXPECT_EQ(Replayed(b), (Calls{"MoveRelative(100,200)"}));
}

// Position-reference kinds map to regions; the alternate (vertical) form
// takes the top and bottom margins for the leading and trailing ones.
TEST(FloatFilteringBuffer, PositionKindsMapToRegions) {
  // The two columns differ only for kinds 8 and 9, which give 11 and 12 plain but 13 and 14
  // alternate. Kinds below 0 or above 13 fall back to region 0, which kind 0 also gives.
  static const struct {
    Int32 kind;
    Int32 plain, alternate;
  } kCases[] = {
      {0, 0, 0},   {1, 2, 2},   {2, 3, 3},   {3, 4, 4},   {4, 5, 5},   {5, 6, 6},     {6, 6, 6},    {7, 7, 7},
      {8, 11, 13}, {9, 12, 14}, {10, 9, 9},  {11, 10, 10}, {12, 15, 15}, {13, 16, 16}, {14, 0, 0}, {-1, 0, 0},
      {1000, 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RegionForPositionKind(c.kind, false), c.plain) << c.kind;
    EXPECT_EQ(RegionForPositionKind(c.kind, true), c.alternate) << c.kind;
    // One call for both axes: the horizontal kind plain, the vertical one
    // alternate.
    EXPECT_EQ(RegionsForPositionKinds(c.kind, c.kind), (std::pair<Int32, Int32>{c.plain, c.alternate})) << c.kind;
  }
  // Different kinds on the two axes show that they are not swapped: horizontal 8 gives 11 from the
  // plain form, vertical 9 gives 14 from the alternate one.
  EXPECT_EQ(RegionsForPositionKinds(8, 9), (std::pair<Int32, Int32>{11, 14}));
}

// A box announced as the frame of reference sets the page, cell, column,
// content, band and paragraph regions to the box and empties the margins at
// the current point; the line and parent box are left alone. The reference
// rectangle reads the root buffer's regions.
TEST(FloatFilteringBuffer, BoxRegionsAndReferenceRectangles) {
  FloatManagerServices manager(nullptr, false);
  FloatFilteringBuffer& root = manager.RootBuffer();
  // Set before the move, while the point is still the origin, so these are stored exactly as
  // given. Regions 6 and 15 must survive the announcement, while 11 must be overwritten by it.
  root.OnRegion(6, RectRecord{1, 2, 3, 4});
  root.OnRegion(15, RectRecord{5, 6, 7, 8});
  root.OnRegion(11, RectRecord{9, 9, 9, 9});
  root.MoveRelative(100, 200);
  // The box is relative to the current point, so its corner lands at (100 + 10, 200 + 20) = (110,
  // 220) in the regions below.
  AnnounceBoxRegions(root, RectRecord{10, 20, 300, 400});
  static const struct {
    UInt32 index;
    RectRecord r;
  } kRegions[] = {
      {2, {110, 220, 300, 400}},  {16, {110, 220, 300, 400}}, {5, {110, 220, 300, 400}},
      {3, {110, 220, 300, 400}},  {4, {110, 220, 300, 400}},  {7, {110, 220, 300, 400}},
      {11, {100, 200, 0, 0}},     {12, {100, 200, 0, 0}},     {13, {100, 200, 0, 0}},
      {14, {100, 200, 0, 0}},     {9, {100, 200, 0, 0}},      {10, {100, 200, 0, 0}},
      {6, {1, 2, 3, 4}},          {15, {5, 6, 7, 8}},         {0, {0, 0, 0, 0}},
  };
  for (const auto& c : kRegions) {
    const RectRecord& r = root.Region(c.index);
    EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.w, r.h}), (std::vector<Int32>{c.r.x, c.r.y, c.r.w, c.r.h})) << c.index;
  }
  // x and w across, y and h down; the margins by axis.
  root.OnRegion(12, RectRecord{900, -200, 50, 60});   // right margin: (1000, 0, 50, 60)
  root.OnRegion(14, RectRecord{-100, 800, 70, 80});   // bottom margin: (0, 1000, 70, 80)
  // Each axis goes through its own kind. For {5, 12}, horizontal kind 5 is region 6 and gives x =
  // 1, w = 3, while vertical kind 12 is region 15 and gives y = 6, h = 8. For {9, 9}, the
  // horizontal side reads region 12 and the vertical side region 14.
  static const struct {
    Int32 horizontal, vertical;
    RectRecord r;
  } kRects[] = {
      {1, 1, {110, 220, 300, 400}},
      {5, 12, {1, 6, 3, 8}},
      {9, 9, {1000, 1000, 50, 80}},
      {12, 5, {5, 2, 7, 4}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : kRects) {
    const RectRecord r = ReferenceRect(manager, c.horizontal, c.vertical);
    EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.w, r.h}), (std::vector<Int32>{c.r.x, c.r.y, c.r.w, c.r.h}))
        << c.horizontal << " / " << c.vertical;
  }
  // The rectangle is the root buffer's, not that of a deeper one.
  manager.RaiseDepth();
  // Region 2 is given width 1 at depth 1 only, so a lookup in the buffer of the current depth
  // would return 1 instead of the root's 300.
  manager.FilteringBufferForDepth().OnRegion(2, RectRecord{0, 0, 1, 1});
  EXPECT_EQ(ReferenceRect(manager, 1, 1).w, 300);
  // The frame form announces at a given point without moving or recording.
  root.AnnounceFrameRegions(-50, -60, 70, 80);
  // The margins are emptied at the given point itself, without adding the buffer's own (100,200),
  // and the buffer's point stays where it was.
  EXPECT_EQ(root.Region(13).x, -50);
  EXPECT_EQ(root.Region(13).y, -60);
  EXPECT_EQ(root.Region(3).w, 70);
  EXPECT_EQ(root.X(), 100);
  EXPECT_EQ(root.Y(), 200);
  EXPECT_EQ(Replayed(root), (Calls{"MoveRelative(100,200)"}));
}

// The region indexes are looked up in the root buffer, even though the call arrives at a deeper
// one. The result is then made relative to the deeper buffer's current point, because the clip is
// recorded there.
TEST(FloatFilteringBuffer, NamedRectanglesBecomeClipsFromTheRootRegions) {
  FloatManagerServices manager(nullptr, false);
  FloatFilteringBuffer& root = manager.RootBuffer();
  // The negative width here and the negative height below reach the clip as their absolute values,
  // 300 and 80. The corner is not shifted to make up for the sign.
  root.OnRegion(2, RectRecord{10, 20, -300, 400});
  root.OnRegion(3, RectRecord{50, 60, 70, -80});
  manager.RaiseDepth();
  FloatFilteringBuffer& inner = manager.FilteringBufferForDepth();
  inner.MoveRelative(5, 5);
  inner.OnNamedRect(TextView("clip", 4), 2, 3, 2, 3);
  // An index past the table reads an empty region.
  inner.OnNamedRect(TextView("odd", 3), 40, 3, 99, 3);
  test::RecordingContentHandler out;
  const ElementListView all = inner.Recorded().View();
  ReplayElements(all, out);
  EXPECT_EQ(out.Calls(), (Calls{"MoveRelative(5,5)", "PushNamedClip(\"clip\",3)", "PushNamedClip(\"odd\",3)"}));
  // The clip list is one Rect element: (x, y) = (R2.x - 5, R3.y - 5), |w|, |h|.
  const auto* e = reinterpret_cast<const uStreamContent*>(all.elements);
  UInt32 i = 0;
  // DispatchElement returns how many stream slots the element took, so adding it to the index
  // steps to the next element whatever its size. The null stream swallows the move, leaving the
  // index on the clip.
  i += DispatchElement(e + i, NullContentStream::Shared());  // the move
  ASSERT_EQ(e[i].ElementType(), eNamedClip);
  test::RecordingContentHandler clip_out;
  // The recording handler reports a clip only by name and number, so this override replays the
  // clip's path into a second handler to expose its contents. It does so inside the callback,
  // while the path view is known to be usable.
  struct ClipReader : test::RecordingContentHandler {
    test::RecordingContentHandler* sink;
    void PushNamedClip(TextView, ElementListView path) override { ReplayElements(path, *sink); }
  } reader;
  // The pointer has no initial value and must be set before the dispatch, since the override
  // dereferences it.
  reader.sink = &clip_out;
  DispatchElement(e + i, reader);
  EXPECT_EQ(clip_out.Calls(), (Calls{"Rect(5,55,300,80)"}));
}

// Opening a table structure saves region 16 and closing the one with the same name puts it back.
// The values go 1, 2, 3 on the way in, then 2 and 1 on the way out, so an inner table cannot leave
// its own region behind for the outer one.
TEST(FloatFilteringBuffer, TableRegionsNestAndRestoreInReverse) {
  FloatManagerServices manager(nullptr, false);
  FloatFilteringBuffer& b = manager.RootBuffer();
  b.OnRegion(16, RectRecord{1, 1, 1, 1});
  b.BeginStructure(TextView("<<Table::1>>", 12));
  b.OnRegion(16, RectRecord{2, 2, 2, 2});
  b.BeginStructure(TextView("<<Table::2>>", 12));
  b.OnRegion(16, RectRecord{3, 3, 3, 3});
  b.EndStructure(TextView("<<Table::2>>", 12));
  EXPECT_EQ(b.Region(16).x, 2);
  b.EndStructure(TextView("<<Table::1>>", 12));
  EXPECT_EQ(b.Region(16).x, 1);
  b.EndStructure(TextView("<<Table::0>>", 12));  // unmatched: region kept
  EXPECT_EQ(b.Region(16).x, 1);
  // Each matched end has removed its saved entry, and the unmatched one has added none.
  EXPECT_EQ(b.SavedTableRegionCount(), 0u);
}

// A push with a new key ends the running segment and starts another, and the pop that returns to
// the old key does so again. Here that cuts one recording into three segments with keys 0, 2 and
// 0.
TEST(FloatFilteringBuffer, LayerSegmentsSplitTheRecording) {
  FloatManagerServices manager(nullptr, false);
  FloatFilteringBuffer& b = manager.RootBuffer();
  b.MoveRelative(30, 40);
  b.LineRelative(1, 0);
  // The element count before the push is the index at which the new segment must begin; the count
  // after the last pop plays the same part for the third segment.
  const UInt32 at_push = b.Recorded().GetElementCount();
  b.PushOffset(false, 2.0);
  b.LineRelative(2, 0);
  // A push with the current key adds a frame and no segment.
  b.PushOffset(false, 2.0);
  // Frames count the pushes, not the key changes, so that every pop has a frame to remove. The
  // first pop therefore closes no segment, as the key stays 2.
  EXPECT_EQ(b.Frames().size(), 2u);
  b.PopOffset(false, 2.0);
  EXPECT_EQ(b.Frames().size(), 1u);
  b.PopOffset(false, 2.0);
  const UInt32 at_pop = b.Recorded().GetElementCount();
  b.LineRelative(3, 0);
  // The pop returns the point to where the push found it. The length 2 drawn in between does not
  // count, so x is 30 + 1 + 3 = 34 and not 36.
  EXPECT_EQ(b.X(), 34);
  EXPECT_EQ(b.Y(), 40);

  ASSERT_EQ(b.Segments().size(), 3u);
  EXPECT_EQ(b.Segments()[0].key, 0.0);
  EXPECT_EQ(b.Segments()[1].key, 2.0);
  EXPECT_EQ(b.Segments()[1].first_element, Int32(at_push));
  EXPECT_EQ(b.Segments()[2].key, 0.0);
  EXPECT_EQ(b.Segments()[2].first_element, Int32(at_pop));

  std::vector<FloatFilteringBuffer::CollectedSegment> segments;
  b.CollectSegments(segments);
  ASSERT_EQ(segments.size(), 3u);
  test::RecordingContentHandler middle;
  // A collected segment is a pointer to its first element and an element count, which together
  // make a view that can be replayed alone.
  ReplayElements(ElementListView{&segments[1].first->m_raw, UInt32(segments[1].count)}, middle);
  ASSERT_FALSE(middle.Calls().empty());
  EXPECT_EQ(middle.Calls().front(), "BeginTransform(\"DLT\",1,0,0,1,0,0)");
  EXPECT_EQ(middle.Calls().back(), "EndTransform(\"DLT\")");
  // The segment is self-contained: it opens a layer transform, moves from the origin to the point
  // held at the push, (31,40), and takes that move back before closing. Without this it could not
  // be replayed apart from its neighbours, since the moves before it would be missing.
  EXPECT_EQ(middle.Calls(), (Calls{"BeginTransform(\"DLT\",1,0,0,1,0,0)", "MoveRelative(31,40)", "LineRelative(2,0)",
                                   "MoveRelative(-31,-40)", "EndTransform(\"DLT\")"}));

  // After a reset one empty segment remains.
  b.Reset();
  segments.clear();
  b.CollectSegments(segments);
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].count, 0);
}

// A transform given relative to the current point is stored as a matrix about the page origin. For
// a scale of 2 at x = 10 the offset is 10 - 2 * 10 = -10, which keeps the point itself fixed.
TEST(FloatFilteringBuffer, TransformsAreMirroredAroundTheCurrentPoint) {
  FloatManagerServices manager(nullptr, false);
  FloatFilteringBuffer& b = manager.RootBuffer();
  b.MoveRelative(10, 0);
  const double scale[6] = {2, 0, 0, 2, 0, 0};
  b.BeginTransform(TextView("s", 1), scale);
  ASSERT_EQ(b.Transforms().Entries().size(), 1u);
  const Common::Matrix2D& m = b.Transforms().Entries().back().matrix;
  // Scaling about (10, 0): x' = 2x - 10.
  EXPECT_EQ((std::vector<double>{m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v}), (std::vector<double>{2, 0, 0, 2, -10, 0}));
  EXPECT_EQ(b.Transforms().Entries().back().name, "s");
  // A nested transform acts first, then the enclosing one: x' = 2(x + 5) - 10.
  const double shift[6] = {1, 0, 0, 1, 5, 0};
  b.BeginTransform(TextView("t", 1), shift);
  const Common::Matrix2D& both = b.Transforms().Entries().back().matrix;
  // The offset cancels out: 2(x + 5) - 10 = 2x. Composing in the other order would give 2x - 10 +
  // 5, an offset of -5, so this value pins down the order.
  EXPECT_EQ((std::vector<double>{both.m_a, both.m_h, both.m_v}), (std::vector<double>{2, 0, 0}));
  b.EndTransform(TextView("t", 1));
  b.EndTransform(TextView("s", 1));
  EXPECT_TRUE(b.Transforms().Entries().empty());
  b.EndTransform(TextView("s", 1));  // unmatched: forwarded, nothing popped
}

// While filtering is on, a box goes through three outcomes here: dropped when empty, recorded when
// it is free of floats, and recorded between two markers when it hits one.
TEST(FloatFilteringBuffer, BoundingBoxesAreCheckedAgainstFloats) {
  FloatManagerServices manager(nullptr, false);
  manager.ResetForPage(10000, 10000);
  FloatFilteringBuffer& b = manager.RootBuffer();
  // An empty box is dropped while filtering.
  b.OnBoundingBox(0, 0, 0, 10, 1);
  EXPECT_EQ(b.Recorded().GetElementCount(), 0u);
  // No floats yet: recorded and added to the placed boxes.
  b.OnBoundingBox(100, 100, 10, 10, 1);
  // The union reaches back to the page origin, so a box covering 100 to 110 on both axes gives 0
  // to 110 and not the box alone.
  EXPECT_EQ(manager.PlacedUnion(), (IntRect{0, 0, 110, 110}));
  EXPECT_EQ(manager.PendingPlacedBoxes(), 1u);

  ContentBufferSink content;
  content.Rect(0, 0, 1000, 1000);
  // The float covers 2000 to 3000 on both axes, so the next box, 2500 to 2600, lies wholly inside
  // it.
  manager.RegisterFloat(7, content.View(), 2000, 2000, 0, FloatInsets{}, 0, 0);
  b.OnBoundingBox(2500, 2500, 100, 100, 1);
  EXPECT_NE(manager.StateFlags() & FloatManagerServices::kColliding, 0u);
  const Calls calls = Replayed(b);
  // The first call is the earlier box that met no float. The colliding box is still recorded
  // unchanged, with one internal data call before it and a different one after it.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], "OnInternalData(4971874093597951233,40,1)");
  EXPECT_EQ(calls[2], "OnBoundingBox(2500,2500,100,100,1)");
  EXPECT_EQ(calls[3], "OnInternalData(1233094341683429679,40,1)");

  // Filtering off: every box is forwarded, even an empty one.
  manager.SetFilteringOn(false);
  b.OnBoundingBox(0, 0, 0, 0, 1);
  // Exactly one call is added: the empty box passes, and no markers come with it.
  EXPECT_EQ(Replayed(b).size(), 5u);
}

// A float whose answer is fixed in advance. It notes the manager's depth at the time of the call,
// which is how the test sees that placement runs one level down.
struct FakeFloat : iFloatingContentInserter {
  // The identifier and the answer have no initial values, so a test must set them before handing
  // the float over. A negative identifier stands for a float without one.
  Int32 id;
  bool place;
  UInt32 depth_seen = 0;
  bool PositionFloat(FloatManagerServices& manager, ElementListView) override {
    depth_seen = manager.Depth();
    return place;
  }
  Int32 FloatId() const override { return id; }
};

TEST(FloatFilteringBuffer, FloatContentIsPlacedOneDepthDeeper) {
  FloatManagerServices manager(nullptr, false);
  FakeFloat placed;
  placed.id = 4;
  placed.place = true;
  FakeFloat refused;
  refused.id = 5;
  refused.place = false;
  FakeFloat anonymous;
  anonymous.id = -1;
  anonymous.place = true;
  // All three are offered from depth 0, and each call must return there before the next, or the
  // later floats would sink deeper and deeper.
  for (FakeFloat* f : {&placed, &refused, &anonymous}) manager.RootBuffer().OnObstructingElements(f, {});
  manager.RootBuffer().OnObstructingElements(nullptr, {});
  EXPECT_EQ(placed.depth_seen, 1u);
  EXPECT_EQ(manager.Depth(), 0u);
  // Only 4 is noted: 5 was refused, and the float with identifier -1 was placed but has nothing to
  // note. The null inserter is passed over.
  EXPECT_EQ(manager.PlacedInPass(), (std::vector<Int32>{4}));
  EXPECT_EQ(manager.RootBuffer().Recorded().GetElementCount(), 0u);
  // A placement that fails leaves the depth where it was.
  struct Failing : FakeFloat {
    bool PositionFloat(FloatManagerServices&, ElementListView) override { throw std::runtime_error("no room"); }
  } failing;
  failing.id = 6;
  // The exception reaches the caller instead of being taken as a refusal, and the raised depth is
  // undone on the way out.
  EXPECT_THROW(manager.RootBuffer().OnObstructingElements(&failing, {}), std::runtime_error);
  EXPECT_EQ(manager.Depth(), 0u);
}

// Depth buffers are kept when the depth is lowered, so going down and up again reuses them. Depth
// 0 has no entry among them, because it maps to the root buffer.
TEST(FloatManagerServices, BuffersPerDepthAndRetiring) {
  FloatManagerServices manager(nullptr, false);
  for (int i = 0; i < 3; ++i) manager.RaiseDepth();
  FloatFilteringBuffer& third = manager.FilteringBufferForDepth();
  EXPECT_EQ(manager.DepthBufferCount(), 3u);
  manager.LowerDepth();
  manager.LowerDepth();
  FloatFilteringBuffer& first = manager.FilteringBufferForDepth();
  EXPECT_EQ(manager.DepthBufferCount(), 3u);
  EXPECT_NE(&first, &third);
  manager.LowerDepth();
  EXPECT_EQ(&manager.FilteringBufferForDepth(), &manager.RootBuffer());

  // The old root moves into the retired list, which keeps it alive, so its address cannot be
  // reused by the new root and comparing pointers is sound.
  const FloatFilteringBuffer* old_root = &manager.RootBuffer();
  manager.NotePlacedFloat(9);
  manager.RetireBuffers();
  EXPECT_NE(&manager.RootBuffer(), old_root);
  EXPECT_EQ(manager.DepthBufferCount(), 0u);
  // The root comes first, followed by the three depth buffers, which makes four.
  EXPECT_EQ(manager.RetiredBuffers().size(), 4u);
  EXPECT_EQ(manager.RetiredBuffers()[0].get(), old_root);
  EXPECT_TRUE(manager.CommittedIds().Contains(9));
  EXPECT_TRUE(manager.PlacedInPass().empty());
}

// The floats placed in a pass wait on the page state's attempt id stack:
// a rebuild of the layers in between starts the page state again but
// keeps them, and retiring the buffers commits them into its placed-float
// id set, which the next page keeps.
TEST(FloatManagerServices, ThePassesFloatsOutlastARebuildUntilTheyAreCommitted) {
  FloatManagerServices manager(nullptr, false);
  EXPECT_EQ(manager.CommittedIds().Capacity(), 1024u);
  manager.NotePlacedFloat(4);
  manager.NotePlacedFloat(12);
  manager.RebuildFloatLayers();
  // The identifiers are still those of an unfinished pass: kept in order through the rebuild, but
  // not yet found among the committed ones.
  EXPECT_EQ(manager.PlacedInPass(), (std::vector<Int32>{4, 12}));
  EXPECT_FALSE(manager.CommittedIds().Contains(4));
  manager.RetireBuffers();
  EXPECT_TRUE(manager.PlacedInPass().empty());
  EXPECT_TRUE(manager.PageState().AttemptIds().empty());
  // Both accessors return the same object, so there is no second set to keep in step.
  EXPECT_EQ(&manager.CommittedIds(), &manager.PageState().PlacedIds());
  manager.ResetForPage(12240, 15840);
  EXPECT_TRUE(manager.CommittedIds().Contains(4));
  EXPECT_TRUE(manager.CommittedIds().Contains(12));
  EXPECT_EQ(manager.CommittedIds().Count(), 2u);
}

// A line is given as a box, and the answer is the list of horizontal stretches left free on its
// rows. An empty list means that no float restricts the line, which is different from a line with
// no room.
TEST(FloatManagerServices, FreeSpansBesideFloats) {
  // A 600 x 800 pt page; lines 10 pt high at y = 100 pt.
  const Int32 page_w = 24000, page_h = 32000;
  ContentBufferSink box;
  box.Rect(0, 0, 4000, 4000);  // a 100 pt square
  // Insets reach outward from an origin: left and top are subtracted, right and bottom are added.
  // With the origin at 0, a top of -4000 puts the upper edge at y = 4000, inside the floats' rows
  // 2000 to 6000.
  const FloatInsets line{0, -4000, 24000, 4400};  // x 0..24000, y 4000..4400
  // A span is a start and a width. In the middle case the float covers 10000 to 14000, which
  // leaves 0 to 10000 and 14000 to 24000. A float of the whole width gives a single span of width
  // 0: the line is restricted and nothing fits.
  static const struct {
    const char* name;
    std::vector<Int32> float_x;  // one float per entry, at y = 2000
    UInt32 flags;
    std::vector<FreeSpan> spans;
  } kCases[] = {
      {"no float", {}, 0, {}},
      {"left", {0}, 0, {{4000, 20000}}},
      {"right", {20000}, 0, {{0, 20000}}},
      {"both", {0, 20000}, 0, {{4000, 16000}}},
      {"middle", {10000}, 0, {{0, 10000}, {14000, 10000}}},
      {"whole width", {10000}, FloatManagerServices::kFloatWholeWidth, {{0, 0}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FloatManagerServices manager(nullptr, false);
    manager.ResetForPage(page_w, page_h);
    Int32 id = 1;
    for (Int32 x : c.float_x) manager.RegisterFloat(id++, box.View(), x, 2000, 0, FloatInsets{}, c.flags, 0);
    const FreeSpanRange r = manager.FreeSpans(line);
    std::vector<std::pair<Int32, Int32>> got, want;
    for (const FreeSpan& s : r) got.push_back({s.start, s.width});
    for (const FreeSpan& s : c.spans) want.push_back({s.start, s.width});
    EXPECT_EQ(got, want);
    // A line below every float is free again.
    EXPECT_TRUE(manager.LineFreeSpans(0, 10000, line).empty());
    // The hit test takes the box around the line's origin.
    EXPECT_EQ(manager.InsetsHitFloats(line), !c.float_x.empty());
    // With the origin lowered by 6000 the line covers y = 10000 to 10400, past the floats' lower
    // edge at 6000.
    EXPECT_FALSE(manager.InsetsHitFloats(line, 0, 6000));
    // A registered float is found by its identifier.
    if (!c.float_x.empty()) {
      ASSERT_NE(manager.FindFloat(1), nullptr);
      EXPECT_EQ(manager.FindFloat(1)->occupied, (IntRect{c.float_x[0], 2000, 4000, 4000}));
    }
  }
}

// The right margin of 400 extends the 4000 wide float to x = 4400, and both the free span and the
// raster test must honour it.
TEST(FloatManagerServices, MarginsWidenTheOccupiedArea) {
  FloatManagerServices manager(nullptr, false);
  manager.ResetForPage(24000, 32000);
  ContentBufferSink box;
  box.Rect(0, 0, 4000, 4000);
  manager.RegisterFloat(1, box.View(), 0, 2000, 0, FloatInsets{0, 0, 400, 0}, 0, 0);
  const FreeSpanRange r = manager.FreeSpans(FloatInsets{0, -4000, 24000, 4400});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r.begin()->start, 4400);
  EXPECT_TRUE(manager.HasFloatRasterIntersection(IntRect{4300, 4000, 50, 50}));
  // The right edge is exclusive: a box starting at 4300 meets the margin, while one starting
  // exactly at 4400 only touches it and counts as free.
  EXPECT_FALSE(manager.HasFloatRasterIntersection(IntRect{4400, 4000, 50, 50}));
  EXPECT_THROW(manager.HasFloatRasterIntersection(IntRect{0, 0, -1, 5}), LayoutAssertException);
}

// A snapshot carries the raster rows and one rectangle list per quadtree, so it can rebuild the
// hit tests in another manager without the float records themselves.
TEST(FloatManagerServices, SavedStateMergesBackTheSameRows) {
  FloatManagerServices manager(nullptr, false);
  manager.ResetForPage(24000, 32000);
  ContentBufferSink box;
  box.Rect(0, 0, 4000, 4000);
  manager.RegisterFloat(1, box.View(), 0, 2000, 0, FloatInsets{}, FloatManagerServices::kFloatPageSpanning, 0);
  manager.RegisterFloat(2, box.View(), 16000, 12000, 0, FloatInsets{100, 100, 100, 100}, 0, 0);
  FloatStateSnapshot saved;
  manager.SaveFloatState(saved);
  EXPECT_EQ(saved.raster.RowCount(), manager.Raster().RowCount());
  // Lists follow the quadtrees 1 to 5 in order.
  EXPECT_FALSE(saved.rects[0].empty());
  EXPECT_FALSE(saved.rects[1].empty());
  EXPECT_FALSE(saved.rects[2].empty());
  EXPECT_TRUE(saved.rects[3].empty());
  const auto before = RasterRows(manager.Raster());

  FloatManagerServices other(nullptr, false);
  other.ResetForPage(24000, 32000);
  // The fresh manager has no floats of its own, so everything it answers below can only have come
  // from the snapshot.
  other.MergeFloatStates(&saved, nullptr);
  EXPECT_EQ(RasterRows(other.Raster()), before);
  EXPECT_NE(other.StateFlags() & FloatManagerServices::kPostRebuildWanted, 0u);
  EXPECT_TRUE(other.QuadTree(FloatManagerServices::kAllFloats).Intersects(IntRect{16000, 12000, 10, 10}));
  EXPECT_TRUE(other.QuadTree(FloatManagerServices::kPageSpanningFloats).Intersects(IntRect{0, 2000, 10, 10}));
  EXPECT_EQ(other.RectList(FloatManagerServices::kAllFloats).size(), saved.rects[0].size());

  // Into a manager that holds a float of its own, the saved lists are
  // added to its indexes beside its own float and the raster becomes the
  // saved one.
  FloatManagerServices held(nullptr, false);
  held.ResetForPage(24000, 32000);
  held.RegisterFloat(3, box.View(), 8000, 20000, 0, FloatInsets{}, 0, 0);
  held.RebuildFloatLayers();
  // Counted after the rebuild and just before the merge, so the growth checked below is due to the
  // merge alone.
  const size_t own = held.RectList(FloatManagerServices::kAllFloats).size();
  held.MergeFloatStates(&saved, nullptr);
  EXPECT_EQ(RasterRows(held.Raster()), before);
  EXPECT_EQ(held.RectList(FloatManagerServices::kAllFloats).size(), own + saved.rects[0].size());
  EXPECT_TRUE(held.QuadTree(FloatManagerServices::kAllFloats).Intersects(IntRect{8000, 20000, 10, 10}));
  EXPECT_TRUE(held.QuadTree(FloatManagerServices::kAllFloats).Intersects(IntRect{16000, 12000, 10, 10}));

  // Merging two snapshots unites their rasters; none leaves it unchanged.
  FloatManagerServices both(nullptr, false);
  both.ResetForPage(24000, 32000);
  // The same snapshot on both sides must give the same rows again, because a union with itself
  // adds nothing.
  both.MergeFloatStates(&saved, &saved);
  EXPECT_EQ(RasterRows(both.Raster()), before);
  both.MergeFloatStates(nullptr, nullptr);
  EXPECT_EQ(RasterRows(both.Raster()), before);
}

TEST(FloatManagerServices, RebuildEntersActiveFloatsAgain) {
  FloatManagerServices manager(nullptr, false);
  manager.ResetForPage(24000, 32000);
  ContentBufferSink box;
  box.Rect(0, 0, 4000, 4000);
  manager.RegisterFloat(1, box.View(), 0, 0, 0, FloatInsets{}, 0, 0);
  manager.RegisterFloat(2, box.View(), 10000, 0, 0, FloatInsets{}, 0, 0);
  // Clearing the flag directly leaves the raster and indexes untouched, so they still contain the
  // second float until a rebuild runs.
  manager.Floats()[1].flags &= ~FloatManagerServices::kFloatActive;
  manager.AddStateFlags(FloatManagerServices::kRebuildWanted);
  // The query itself carries out the wanted rebuild before it answers, so a caller needs no
  // explicit rebuild call. The flag is cleared afterwards, which keeps later queries from
  // repeating the work.
  EXPECT_TRUE(manager.BoxHitsFloatLayer(IntRect{10, 10, 10, 10}));
  EXPECT_FALSE(manager.BoxHitsFloatLayer(IntRect{10010, 10, 10, 10}));
  EXPECT_EQ(manager.StateFlags() & FloatManagerServices::kRebuildWanted, 0u);
  EXPECT_FALSE(manager.HasFloatRasterIntersection(IntRect{10010, 10, 10, 10}));
}

// Extreme sizes, positions and insets must be survived without running out of memory or
// overflowing. Several calls have no expected result beyond returning.
TEST(FloatManagerServices, BoundsHostileInput) {
  FloatManagerServices manager(nullptr, false);
  // Absurd page sizes give a bounded raster.
  manager.ResetForPage(0x7FFFFFFF, 0x7FFFFFFF);
  EXPECT_LE(manager.RasterWidth(), FloatManagerServices::kMaxRasterSide);
  ContentBufferSink box;
  box.Rect(0, 0, 0x7FFFFFF0, 0x7FFFFFF0);
  // Position plus size is far past the 32-bit range here, as 0x7FFFFFF0 is added to itself, and
  // the insets stretch the area further.
  manager.RegisterFloat(1, box.View(), 0x7FFFFFF0, 0x7FFFFFF0, 0, FloatInsets{-5, 0x7FFFFFFF, 0x7FFFFFFF, 3}, 0, 0);
  manager.FreeSpans(FloatInsets{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF});
  // A negative page size gives a raster of width 0; registering a float on it is still allowed and
  // leaves no free spans to report.
  manager.ResetForPage(-5, -5);
  EXPECT_EQ(manager.RasterWidth(), 0);
  manager.RegisterFloat(2, box.View(), 0, 0, 0, FloatInsets{}, 0, 0);
  EXPECT_TRUE(manager.FreeSpans(FloatInsets{0, 0, 100, 100}).empty());
  // An abort byte already set stops the raster combination early.
  AbortByte abort{1};
  manager.ResetForPage(24000, 32000);
  manager.SetAbortByte(&abort);
  ContentBufferSink tall;
  tall.Rect(0, 0, 1000, 20000);
  manager.RegisterFloat(3, tall.View(), 0, 0, 0, FloatInsets{}, 0, 0);
  // The float is 20000 units tall, yet at most one row exists, because the abort byte is looked at
  // while the rows are being combined.
  EXPECT_LE(manager.Raster().RowCount(), 1u);
}

// What a retired buffer writes: its rectangles where they land, the
// transforms it opens, and whether it ends back where it started.
Calls Landed(const Calls& calls) {
  Calls out;
  Int32 x = 0, y = 0;
  for (const std::string& c : calls) {
    // sscanf returns how many numbers it filled in, so a full match of 2 or 4 identifies the call.
    // Moves only add to the running point and are not listed.
    Int32 a = 0, b = 0, w = 0, h = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &a, &b) == 2) {
      x += a, y += b;
    } else if (std::sscanf(c.c_str(), "Rect(%d,%d,%d,%d)", &a, &b, &w, &h) == 4) {
      // A rectangle is named by its width and its position, so MoveRelative(10,0) followed by
      // Rect(0,0,3,3) reads "3@10,0". Open transforms are listed but not applied to the position.
      out.push_back(std::to_string(w) + "@" + std::to_string(x + a) + "," + std::to_string(y + b));
    } else {
      out.push_back(c);
    }
  }
  if (x != 0 || y != 0) out.push_back("ends away from the origin");
  return out;
}

TEST(FloatManagerServices, RetiredBuffersReplayTheirSegmentsInKeyOrder) {
  // The same drawing at the identity and under a scaling: the segments
  // come out by key (equal keys in order), each at its place; a layer
  // transform is written only when it carries something.
  struct Case {
    const char* name;
    bool scaled;
    Calls want;
  };
  // Key 0 holds the rectangles 1 and 9, drawn before and after the pushes, so the order is -3, 0,
  // 0, 2, 5. Keeping equal keys in order matters in the scaled case: "t" opens in the first of
  // those two segments and closes in the second. The other layers lie outside "t" after sorting,
  // so each carries the scale in its own layer transform, written about the origin with offset
  // -10.
  const Case cases[] = {
      {"identity", false, {"3@10,0", "1@10,0", "9@10,0", "2@10,0", "5@10,0"}},
      {"scaled",
       true,
       {"BeginTransform(\"DLT\",2,0,0,2,-10,0)", "3@10,0", "EndTransform(\"DLT\")", "BeginTransform(\"t\",2,0,0,2,0,0)",
        "1@10,0", "9@10,0", "EndTransform(\"t\")", "BeginTransform(\"DLT\",2,0,0,2,-10,0)", "2@10,0",
        "EndTransform(\"DLT\")", "BeginTransform(\"DLT\",2,0,0,2,-10,0)", "5@10,0", "EndTransform(\"DLT\")"}},
  };
  for (const Case& c : cases) {
    FloatManagerServices manager(nullptr, false);
    FloatFilteringBuffer& b = manager.RootBuffer();
    const double scale[6] = {2, 0, 0, 2, 0, 0};
    b.MoveRelative(10, 0);
    if (c.scaled) b.BeginTransform(TextView("t", 1), scale);
    b.Rect(0, 0, 1, 1);
    // Drawn in an order that is neither rising nor falling, so neither the recorded order nor its
    // reverse would pass. Each size is the key without its sign, which lets the output be matched
    // to its layer.
    const double keys[] = {5.0, -3.0, 2.0};
    const Int32 sizes[] = {5, 3, 2};
    for (int i = 0; i < 3; ++i) {
      b.PushOffset(false, keys[i]);
      b.Rect(0, 0, sizes[i], sizes[i]);
      b.PopOffset(false, keys[i]);
    }
    b.Rect(0, 0, 9, 9);
    if (c.scaled) b.EndTransform(TextView("t", 1));
    // Replay reads the retired buffers, so the root must be retired first. The replay then empties
    // the list, and a second one would have nothing to write.
    manager.RetireBuffers();
    test::RecordingContentHandler out;
    manager.ReplayRetiredBuffers(out);
    EXPECT_EQ(Landed(out.Calls()), c.want) << c.name;
    EXPECT_TRUE(manager.RetiredBuffers().empty()) << c.name;
  }
}

// Restoring takes a snapshot and the number of floats to keep from the front of the list. It must
// leave the same raster and hit tests as a rebuild from those floats would.
TEST(FloatManagerServices, RestoringSavedLayersStandsForARebuild) {
  ContentBufferSink box;
  box.Rect(0, 0, 4000, 4000);
  FloatManagerServices manager(nullptr, false);
  manager.ResetForPage(24000, 32000);
  manager.RegisterFloat(1, box.View(), 0, 2000, 0, FloatInsets{}, FloatManagerServices::kFloatPageSpanning, 0);
  manager.RegisterFloat(2, box.View(), 16000, 12000, 0, FloatInsets{100, 100, 100, 100}, 0, 0);
  const auto two = RasterRows(manager.Raster());
  FloatStateSnapshot saved;
  // Never taken: nothing to put back.
  EXPECT_FALSE(manager.RestoreFloatState(saved, 2));
  manager.SaveFloatState(saved);
  manager.RegisterFloat(3, box.View(), 8000, 20000, 0, FloatInsets{}, FloatManagerServices::kFloatWholeWidth, 0);
  // Makes sure that the third float really changed the raster; otherwise the comparison after the
  // restore would prove nothing.
  ASSERT_NE(RasterRows(manager.Raster()), two);
  // More floats than there are cannot be kept.
  EXPECT_FALSE(manager.RestoreFloatState(saved, 4));
  // A refused restore changes nothing, so all three floats are still there.
  EXPECT_EQ(manager.Floats().size(), 3u);

  // Two is the number of floats registered when the snapshot was taken, so the kept records and
  // the restored layers describe the same floats.
  ASSERT_TRUE(manager.RestoreFloatState(saved, 2));
  EXPECT_EQ(manager.Floats().size(), 2u);
  EXPECT_EQ(manager.FindFloat(3), nullptr);
  EXPECT_EQ(RasterRows(manager.Raster()), two);
  EXPECT_TRUE(manager.BoxHitsFloatLayer(IntRect{16000, 12000, 10, 10}));
  EXPECT_FALSE(manager.BoxHitsFloatLayer(IntRect{8000, 20000, 10, 10}));
  EXPECT_FALSE(manager.HasFloatRasterIntersection(IntRect{8000, 20000, 10, 10}));
  EXPECT_TRUE(manager.QuadTree(FloatManagerServices::kPageSpanningFloats).Intersects(IntRect{0, 2000, 10, 10}));
  EXPECT_FALSE(manager.QuadTree(FloatManagerServices::kWholeWidthFloats).Intersects(IntRect{8000, 20000, 10, 10}));
  // A later rebuild comes from the kept records alone and agrees.
  manager.RebuildFloatLayers();
  EXPECT_EQ(RasterRows(manager.Raster()), two);
  // The rebuild enters the floats into the quadtrees and leaves no restored rectangle list behind.
  EXPECT_TRUE(manager.RectList(FloatManagerServices::kAllFloats).empty());
  // Back to no floats at all.
  FloatStateSnapshot none;
  FloatManagerServices empty(nullptr, false);
  empty.ResetForPage(24000, 32000);
  // A snapshot of a page without floats still counts as taken, unlike one that was never filled,
  // so restoring it succeeds.
  empty.SaveFloatState(none);
  ASSERT_TRUE(manager.RestoreFloatState(none, 0));
  EXPECT_TRUE(manager.Floats().empty());
  EXPECT_EQ(manager.StateFlags() & FloatManagerServices::kHasFloats, 0u);
  EXPECT_TRUE(manager.Raster().IsEmpty());
}

// A snapshot that covers an outlined float is refused even though the count of 1 is valid. The
// refusal comes before any float is dropped, so both records remain.
TEST(FloatManagerServices, OutlinedFloatsAreNotRestoredFromSavedLayers) {
  ContentBufferSink box;
  box.Rect(0, 0, 4000, 4000);
  FloatManagerServices manager(nullptr, false);
  manager.ResetForPage(24000, 32000);
  manager.RegisterFloat(1, box.View(), 0, 0, 0, FloatInsets{}, FloatManagerServices::kFloatOutlined, 0);
  FloatStateSnapshot saved;
  manager.SaveFloatState(saved);
  manager.RegisterFloat(2, box.View(), 10000, 0, 0, FloatInsets{}, 0, 0);
  EXPECT_FALSE(manager.RestoreFloatState(saved, 1));
  EXPECT_EQ(manager.Floats().size(), 2u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
