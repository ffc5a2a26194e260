// The small shared services beside the annotation code: the annotation-pass
// guard, colours from number arrays, XMP dates and the first name value.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "PDF/Annots/AppearanceWalk.h"
#include "PDF/ColorSpace.h"
#include "PDF/DestinationFit.h"
#include "PDF/FlattenBookkeeping.h"
#include "PDF/ImageLevels.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

TEST(AnnotSharedTest, PassGuardTurnsTheSwitchOffOnEveryExit) {
  std::vector<bool> calls;
  { AnnotPassGuard guard([&](bool on) { calls.push_back(on); }); }
  EXPECT_EQ(calls, std::vector<bool>{false});
  calls.clear();
  try {
    AnnotPassGuard guard([&](bool on) { calls.push_back(on); });
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(calls, std::vector<bool>{false});
}

// A walk leaves each nested form with the form's own box taken off the
// box list again; a nested form with its parent's box records none, and
// its exit leaves the parent's box in place.
TEST(AnnotSharedTest, FormExitTakesTheFormsBoxesOff) {
  const struct {
    const char* inner_bbox;
    std::vector<Int32> boxes_after;  // the box list when the walk is done
  } cases[] = {
      {"[0 0 5 5]", {0, 0, 800, 800}},    // its own box: removed on exit
      {"[0 0 20 20]", {0, 0, 800, 800}},  // the parent's box: nothing recorded, nothing removed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner_bbox);
    test::OnePageDoc d = test::MakePage(
        {"0 0 1 1 re f"}, "<<>>",
        {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /In 11 0 R >> >>",
                               "/In Do /In Do 0 0 1 1 re f")},
         {11, test::StreamBody(std::string("/Type /XObject /Subtype /Form /BBox ") + c.inner_bbox, "0 0 2 2 re f")}});
    ElementReader reader;
    Annots::AppearanceWalker walker;
    Annots::AppearanceRecorder rec;
    EXPECT_EQ(walker.Walk(d.doc->GetObj(10), reader, Common::Matrix2D(), Common::Matrix2D(), rec), 1);
    EXPECT_EQ(walker.Boxes(), c.boxes_after);
    EXPECT_EQ(std::count(rec.Bytes().begin(), rec.Bytes().end(), 'P'), 3);  // both inner forms were walked
  }
  // The guard alone: no box recorded leaves the list as it is; each counted
  // box goes; the open form goes either way.
  test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"});
  SDF::Obj* form = reinterpret_cast<SDF::Obj*>(0x10);
  for (const Int32 counted : {0, 2}) {
    SCOPED_TRACE(counted);
    ElementReader reader;
    reader.Begin(d.page);
    std::vector<SDF::Obj*> open = {form, form};
    std::vector<Int32> boxes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    {
      FormExitGuard exit(reader, open, boxes);
      for (Int32 i = 0; i < counted; ++i) exit.AddBox();
    }
    EXPECT_EQ(open.size(), 1u);
    EXPECT_EQ(boxes.size(), counted ? 4u : 12u);
  }
}

TEST(AnnotSharedTest, ColourFromArray) {
  test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"}, "<<>>",
                                      {{10, "[0.1 0.2 0.3]"}, {11, "[0.5]"}, {12, "[0.1 (x) 0.3]"}, {13, "5"}});
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  ColorPt c(0.9, 0.9, 0.9, 0.9);
  EXPECT_FALSE(ReadColorFromArray(d.doc->GetObj(13), &rgb, c));
  EXPECT_EQ(c.Get(0), 0.9);
  EXPECT_TRUE(ReadColorFromArray(d.doc->GetObj(10), &rgb, c));
  EXPECT_EQ(c.Get(2), 0.3);
  // A size that does not fit the space: zeros, the numbers unread.
  c = ColorPt(0.9, 0.9, 0.9, 0.9);
  EXPECT_TRUE(ReadColorFromArray(d.doc->GetObj(11), &rgb, c));
  EXPECT_EQ(c.Get(0), 0);
  EXPECT_EQ(c.Get(2), 0);
  // Without a space every number is read; a non-number fails.
  EXPECT_TRUE(ReadColorFromArray(d.doc->GetObj(11), nullptr, c));
  EXPECT_EQ(c.Get(0), 0.5);
  EXPECT_THROW(ReadColorFromArray(d.doc->GetObj(12), &rgb, c), Common::Exception);
}

TEST(AnnotSharedTest, DatesAsXmpRecords) {
  const struct {
    char ut;
    Byte hour, minute;
    Int32 sign, out_hour, out_minute;
  } cases[] = {
      {'+', 2, 30, 1, 2, 30}, {'-', 5, 0, -1, 5, 0}, {'Z', 5, 10, 0, 0, 0},
      {'+', 0, 0, 0, 0, 0},   {'+', 30, 99, 1, 23, 59},
  };
  for (const auto& c : cases) {
    Date d;
    d.year = 2024, d.month = 2, d.day = 29, d.hour = 23, d.minute = 59, d.second = 58;
    d.ut = c.ut, d.ut_hour = c.hour, d.ut_minutes = c.minute;
    XmpDateTime x;
    DateToXMPDateTime(d, x);
    EXPECT_EQ(x.year, 2024);
    EXPECT_EQ(x.second, 58);
    EXPECT_EQ(x.tz_sign, c.sign);
    EXPECT_EQ(x.tz_hour, c.out_hour);
    EXPECT_EQ(x.tz_minute, c.out_minute);
    EXPECT_EQ(x.nanosecond, 0);
  }
}

TEST(AnnotSharedTest, FirstNameValue) {
  test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"}, "<<>>",
                                      {{10, "<< /A 1 /B /Second /C /Third >>"},
                                       {11, "<< /A 1 /B 12 0 R /C /Third >>"},
                                       {12, "/Referred"},
                                       {13, "<< /A 1 >>"}});
  SDF::Obj* v = FirstNameValue(d.doc->GetObj(10));
  ASSERT_TRUE(v);
  EXPECT_STREQ(v->GetName(), "Second");
  SDF::Obj* r = FirstNameValue(d.doc->GetObj(11));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsIndirect());
  EXPECT_STREQ(r->Resolve()->GetName(), "Referred");
  EXPECT_EQ(FirstNameValue(d.doc->GetObj(13)), nullptr);
  EXPECT_EQ(FirstNameValue(nullptr), nullptr);
}

TEST(AnnotSharedTest, Utf16BigEndianBytes) {
  const UInt16 units[] = {0x0041, 0xD83D, 0xDE00, 0x00FF};
  std::vector<UInt8> out = {7};
  AppendUTF16BE(units, 4, out);
  EXPECT_EQ(out, (std::vector<UInt8>{7, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0xFF}));
  AppendUTF16BE(units, 0, out);
  EXPECT_EQ(out.size(), 9u);
}

TEST(AnnotSharedTest, ReductionLevels) {
  // The image drawn at its own size, and a quarter of it (scale 0.25 per sample).
  const Common::Matrix2D full(1000, 0, 0, 1000, 0, 0), quarter(250, 0, 0, 250, 0, 0);
  const struct {
    UInt32 w, h;
    Int32 c, bits;
    const Common::Matrix2D* m;
    bool budget;
    Int32 lo, hi;
  } cases[] = {
      {10, 10, 1, 8, &full, false, 0, 0},           // 160 bytes: no levels
      {1000, 1000, 3, 8, &full, false, 0, 1},       // at its size: at most one level down
      {1000, 1000, 3, 8, &quarter, false, 0, 3},
      {1000, 1000, 3, 8, &full, true, 0, 5},        // 3 MB fits the budget
      {20000, 20000, 4, 8, &full, true, 2, 9},      // 1.6 GB: a quarter per side
      {65536, 65536, 4, 8, &full, true, 4, 8},      // R·H wraps in 32 bits; bands too big lower the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.budget ? " budget" : ""));
    ImageLevelInfo image;
    image.width = c.w, image.height = c.h, image.components = c.c, image.bits = c.bits;
    const auto levels = MaxReductionLevels(image, *c.m, c.budget);
    EXPECT_EQ(levels.first, c.lo);
    EXPECT_EQ(levels.second, c.hi);
  }
  // The range is never more than one level wide, and follows the scale.
  ImageLevelInfo image;
  image.width = image.height = 4000, image.components = 3;
  for (double size : {4000.0, 2000.0, 1000.0, 100.0, 10.0, 1.0}) {
    const auto r = ReductionLevelRange(image, Common::Matrix2D(size, 0, 0, size, 0, 0));
    EXPECT_LE(r.second - r.first, 1) << size;
    EXPECT_LE(r.first, r.second) << size;
  }
  EXPECT_LT(ReductionLevelRange(image, Common::Matrix2D(4000, 0, 0, 4000, 0, 0)).first,
            ReductionLevelRange(image, Common::Matrix2D(100, 0, 0, 100, 0, 0)).first);
  // Levels outside the held ones clear the ready flag.
  image.levels_ready = true;
  UpdateImageLevels(false, image, Common::Matrix2D(4000, 0, 0, 4000, 0, 0));
  EXPECT_FALSE(image.levels_ready);
  image.levels_ready = true;
  UpdateImageLevels(false, image, Common::Matrix2D(4000, 0, 0, 4000, 0, 0));
  EXPECT_TRUE(image.levels_ready);
}

TEST(AnnotSharedTest, BandHeights) {
  const Common::Matrix2D m(100, 0, 0, 100, 0, 0);
  EXPECT_EQ(BandHeight(1000, 100, 0, 0, m, 128), 64u);  // doubled from 1 to the device target
  EXPECT_EQ(BandHeight(0, 100, 0, 0, m, 128), 100u);           // no measure: the whole image
  EXPECT_EQ(BandHeight(1000, 100, 0, 1000, m, 128), 100u);     // one part: the whole image
  const UInt32 banded = BandHeight(Int64{1} << 32, 100000, 2, 0, m, 128);
  EXPECT_GE(banded, 4u);
  EXPECT_EQ(banded % 4, 0u);  // whole rows of the level
  EXPECT_LE((Int64{1} << 32) / 100000 * 2 * Int64{banded}, kBandByteLimit);
}

TEST(AnnotSharedTest, MarkObjectUsed) {
  SDF::Obj* a = reinterpret_cast<SDF::Obj*>(0x10);
  SDF::Obj* b = reinterpret_cast<SDF::Obj*>(0x20);
  ObjectUseSets sets;
  sets.pending_removal = {a, b};
  sets.used_earlier = {a};
  MarkObjectUsed(sets, a);
  MarkObjectUsed(sets, a);
  EXPECT_EQ(sets.pending_removal, std::set<const SDF::Obj*>{b});
  EXPECT_EQ(sets.used_on_page, std::set<const SDF::Obj*>{a});
  EXPECT_TRUE(sets.used_earlier.empty());
}

TEST(AnnotSharedTest, MergeChainedBoxes) {
  ChainedBoxContext ctx;
  ctx.entries[2] = {Common::Rect(10, 10, 20, 20), 2};
  ctx.entries[3] = {Common::Rect(-5, 0, 1, 1), 3};
  ctx.entries[4] = {Common::Rect(0, 0, 1, 100), 4};
  ctx.dependents[1] = {2, 3};
  ctx.dependents[3] = {4, 1};  // a cycle back to the first entry
  MergeChainedBoxes(ctx, 1, {Common::Rect(0, 0, 5, 5), 1});
  EXPECT_TRUE(ctx.union_set);
  EXPECT_EQ(ctx.union_extra, 1);
  EXPECT_EQ(ctx.union_box.x1, -5);
  EXPECT_EQ(ctx.union_box.y2, 100);
  EXPECT_EQ(ctx.union_box.x2, 20);
  for (const auto& [id, deps] : ctx.dependents) EXPECT_TRUE(deps.empty()) << id;
  // An empty union takes the first entry's box and extra value.
  ChainedBoxContext empty;
  MergeChainedBoxes(empty, 7, {Common::Rect(1, 2, 3, 4), 9});
  EXPECT_EQ(empty.union_box.x1, 1);
  EXPECT_EQ(empty.union_extra, 9);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
