// Header, device-context stack, mapping modes, objects and raster
// operations of the EMF player, checked on small built metafiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "support/MetafileBuilder.h"
#include "support/SoftReports.h"
#include "MetafileTestUtil.h"

namespace zel {
namespace EMF {
namespace {

using test::Count;
using test::Player;
using zel::test::EmfBuilder;

// Builds small metafiles in memory, plays them and checks what the converter is left holding.
// EmfBuilder puts numbered records behind a header, Player runs the bytes through its converter,
// and the tests then read the device context, the object table, the scales or the page content.
// Player settings are filled in before Play, since the converter is made with them. Table-driven
// tests use a new Player for each row, so no graphics state passes from one case to the next. One
// test steps the converter record by record, because it changes the converter between two records.
constexpr uint32_t kBlackPen = 0x80000007, kNullBrush = 0x80000005;

TEST(EMFObjects, AnEntryCopiesByValueAndSurvivesSelfAssignment) {
  EMF_GdiObject pen;
  pen.m_kind = EMF_GdiObject::kPen;
  pen.m_line_cap = 2;
  pen.m_line_join = 1;
  pen.m_line_width = 3.5;
  pen.m_dash = {3, 1, 2};
  pen.m_dash_phase = 0.5;
  pen.m_brush_org[0] = 7;
  EMF_GdiObject slot;
  slot.m_dash.reserve(16);
  // The reserved room for 16 values exceeds the 3 copied in, so a plain vector assignment can
  // reuse this buffer. An assignment that built a copy and swapped it in would change the pointer
  // and fail the check below.
  const double* storage = slot.m_dash.data();
  slot = pen;
  EXPECT_EQ(slot.m_kind, EMF_GdiObject::kPen);
  EXPECT_EQ(slot.m_line_cap, 2);
  EXPECT_EQ(slot.m_line_join, 1);
  EXPECT_EQ(slot.m_line_width, 3.5);
  EXPECT_EQ(slot.m_dash, pen.m_dash);
  EXPECT_EQ(slot.m_dash.data(), storage);  // room enough: overwritten in place
  EXPECT_EQ(slot.m_brush_org[0], 7);
  pen.m_dash[0] = 9;
  EXPECT_EQ(slot.m_dash[0], 3);  // a copy, not a share
  EMF_GdiObject& same = slot;
  // An assignment that cleared m_dash before reading its source would leave the list empty here,
  // as source and target are one object.
  slot = same;
  EXPECT_EQ(slot.m_dash, (std::vector<double>{3, 1, 2}));
  EXPECT_EQ(slot.m_line_width, 3.5);
}

TEST(EMFHeader, FrameInMillimetresMapsOntoTheUnitSquare) {
  EmfBuilder::Header h;
  // The frame is in hundredths of a millimetre: 21000 by 29700 is 210 by 297 mm, exactly the
  // device size given in mm below. The picture therefore covers all 1000 by 1414 pixels, and one
  // pixel is 1/1000 of the unit square across and 1/1414 down.
  h.frame[2] = 21000, h.frame[3] = 29700;
  h.device[0] = 1000, h.device[1] = 1414;
  h.mm[0] = 210, h.mm[1] = 297;
  Player p;
  p.Play(EmfBuilder(h).Finish(false));
  EXPECT_DOUBLE_EQ(p.conv->ScaleX(), 1.0 / 1000);
  EXPECT_DOUBLE_EQ(p.conv->ScaleY(), 1.0 / 1414);
  // Device y runs down and page y runs up, so the middle of the top edge lands at (0.5, 1).
  const Common::Point q = p.conv->TransformPoint(500, 0);
  EXPECT_NEAR(q.x, 0.5, 1e-12);
  EXPECT_NEAR(q.y, 1.0, 1e-12);
}

TEST(EMFHeader, ZeroMillimetreSizeTakesTheBoundsInDeviceUnits) {
  EmfBuilder::Header h;
  // Without a width in millimetres there is no pixel size to convert the frame with. The bounds
  // take over: 100..300 by 100..500 gives a box of 200 by 400, whose far corner (300, 500) becomes
  // the lower right corner (1, 0).
  h.mm[0] = 0;
  h.bounds[0] = 100, h.bounds[1] = 100, h.bounds[2] = 300, h.bounds[3] = 500;
  Player p;
  p.Play(EmfBuilder(h).Finish(false));
  EXPECT_DOUBLE_EQ(p.conv->ScaleX(), 1.0 / 200);
  EXPECT_DOUBLE_EQ(p.conv->ScaleY(), 1.0 / 400);
  const Common::Point q = p.conv->TransformPoint(300, 500);
  EXPECT_NEAR(q.x, 1, 1e-12);
  EXPECT_NEAR(q.y, 0, 1e-12);
}

// The picture fits a target larger than the unit square keeping its
// aspect, centred, or at a fixed resolution; the unit square is filled.
TEST(EMFHeader, FittingIntoTheTarget) {
  // The box is 1000 units square. Keeping the aspect takes the smaller ratio, 612/1000, and halves
  // the spare height: (792 - 612) / 2 = 90. At 144 dpi a unit is 72/144 = 0.5 point, so the box is
  // 500 points wide and the offsets are (612 - 500) / 2 = 56 and (792 - 500) / 2 = 146. Stretching
  // scales each axis by itself and leaves no offset.
  struct Case {
    const char* name;
    double tw, th;
    Int32 resolution;
    bool keep_aspect;
    double sx, sy, ox, oy;
  } cases[] = {
      {"unit square", 1, 1, 0, true, 1.0 / 1000, 1.0 / 1000, 0, 0},
      {"page, aspect kept", 612, 792, 0, true, 0.612, 0.612, 0, 90},
      {"page at 144 dpi", 612, 792, 144, true, 0.5, 0.5, 56, 146},
      {"page stretched", 612, 792, 0, false, 0.612, 0.792, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.settings.target[2] = c.tw, p.settings.target[3] = c.th;
    p.settings.fit_resolution = c.resolution;
    p.settings.keep_aspect = c.keep_aspect;
    p.Play(EmfBuilder().Finish());
    EXPECT_DOUBLE_EQ(p.conv->ScaleX(), c.sx);
    EXPECT_DOUBLE_EQ(p.conv->ScaleY(), c.sy);
    // The box's top-left corner lands at the offsets, y turned over.
    const Common::Point q = p.conv->TransformPoint(0, 0);
    EXPECT_NEAR(q.x, c.ox, 1e-9);
    EXPECT_NEAR(q.y, c.th - c.oy, 1e-9);
  }
}

// The palette the header announces comes from the end-of-file record.
TEST(EMFHeader, PaletteFromTheEndOfFileRecord) {
  // The announced count and the record vary separately. With 0 announced, the two colours in the
  // record are passed over; with 2 announced but no record to read them from, the palette stays
  // empty and nothing throws.
  struct Case {
    const char* name;
    uint32_t announced;
    bool eof;
    std::vector<UInt32> palette;
  } cases[] = {
      {"two entries", 2, true, {0x332211, 0x665544}},
      {"none announced", 0, true, {}},
      {"no end-of-file record", 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b;
    b.Rec(24, {0});
    // The fields start with the entry count and the offset of the first entry from the start of
    // the record: 8 bytes of type and size plus these two fields make 16.
    if (c.eof) b.Rec(14, {2, 16, 0x00332211, 0x00665544, 36});
    std::vector<uint8_t> bytes = b.Finish(false);
    // The header's palette count is a little-endian 32-bit value at byte 68. It is patched in the
    // finished bytes, so it can disagree with the entries actually carried.
    for (int k = 0; k < 4; ++k) bytes[68 + k] = static_cast<uint8_t>(c.announced >> (8 * k));
    Player p;
    p.Play(bytes);
    EXPECT_EQ(p.conv->Palette(), c.palette);
  }
}

TEST(EMFHeader, BadHeadersThrow) {
  struct Case {
    const char* name;
    void (*change)(EmfBuilder::Header&);
    const char* message;
  } cases[] = {
      {"signature", [](EmfBuilder::Header& h) { h.signature = 0x12345678; },
       "EMR_HEADER Signature field is not 0x464D4520 (' FME')"},
      {"version", [](EmfBuilder::Header& h) { h.version = 0x20000; }, "EMR_HEADER Version field is not 0x00010000"},
      {"negative records", [](EmfBuilder::Header& h) { h.records = -1; }, "Malformed emf header"},
      {"handles above 32767", [](EmfBuilder::Header& h) { h.handles = 0x8001; }, "Malformed emf header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder::Header h;
    c.change(h);
    Player p;
    // The exception is caught by hand because its message is compared too. Reaching the line after
    // Play records a failure without leaving the loop, so the remaining headers are still tried.
    try {
      p.Play(EmfBuilder(h).Finish());
      ADD_FAILURE() << "no throw";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), c.message);
    }
  }
}

TEST(EMFHeader, StockObjectsFollowTheHandleSlots) {
  EmfBuilder::Header h;
  // With no handles of its own the file has only slot 0 ahead of the stock objects: pens at 1 to
  // 4, brushes at 5 to 9, the font at 10. Slot 6 is thus the second stock brush, the light grey
  // one.
  h.handles = 0;
  Player p;
  p.Play(EmfBuilder(h).Finish());
  // Slot 0, four pens, five brushes and the default font.
  ASSERT_EQ(p.conv->Objects().size(), 1u + 4 + 5 + 1);
  EXPECT_EQ(p.conv->Objects()[0].m_kind, EMF_GdiObject::kEmpty);
  // The stock pen holds the thin-line width 0.0005 itself, while a thin pen created by a record
  // holds it multiplied by ScaleX, as the pen style test shows.
  EXPECT_DOUBLE_EQ(p.conv->Objects()[1].m_line_width, 0.0005);
  EXPECT_DOUBLE_EQ(p.conv->Objects()[6].m_brush_color.Get(0), 0.75);
  EXPECT_TRUE(p.result);
  EXPECT_EQ(p.conv->GroupDepth(), 0);
  EXPECT_EQ(Count(p.content, "q"), Count(p.content, "Q"));
}

// Save levels still open at the end of the file are reported with the
// conversion's name; balanced ones are not.
TEST(EMFWalk, GroupsLeftOpenAtTheEndAreReported) {
  const std::string kText = "There are beginGroups that have not been closed -- these may be due to clipping paths. ";
  // The report is made once per conversion, not once per level: two open saves still give one. The
  // walk also still succeeds, so an unbalanced file is not a failure.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t reports;
  } cases[] = {
      {"balanced", EmfBuilder().Rec(33, {}).Rec(34, {-1}).Finish(), 0},
      {"one save left open", EmfBuilder().Rec(33, {}).Finish(), 1},
      {"two saves left open", EmfBuilder().Rec(33, {}).Rec(33, {}).Finish(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::SoftReports reports;
    Player p;
    p.settings.name = "pic.emf";
    p.Play(c.bytes);
    EXPECT_TRUE(p.result);
    EXPECT_EQ(reports.Count(kText + "pic.emf"), c.reports);
    // The total is compared as well, so a report with any other text fails the case.
    EXPECT_EQ(reports.Size(), c.reports);
  }
}

TEST(EMFWalk, RecordsBeforeTheHeaderEndTheWalk) {
  zel::test::ByteWriter w;
  // A rectangle record, type 43, of 24 bytes: 8 for type and size, 16 for the box. With no header
  // played there is not even a first device context, so the stack depth stays 0, where a header
  // alone gives 1.
  w.u32(43).u32(24).i32(0).i32(0).i32(10).i32(10);
  Player p;
  p.Play(w.b);
  EXPECT_FALSE(p.result);
  EXPECT_EQ(p.conv->StackDepth(), 0u);
}

TEST(EMFState, RestoreDepths) {
  // The header's level and two saves make a depth of 3. Only negative counts pop, so 1 and 0
  // change nothing, and popping stops at the first level: -5 ends at 1, not below.
  struct Case {
    int32_t n;
    size_t depth_after;
  } cases[] = {{1, 3}, {0, 3}, {-1, 2}, {-2, 1}, {-5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Player p;
    p.Play(EmfBuilder().Rec(33, {}).Rec(33, {}).Rec(34, {c.n}).Finish(false));
    EXPECT_EQ(p.conv->StackDepth(), c.depth_after);
    EXPECT_EQ(p.conv->DC().m_save_level, static_cast<int32_t>(c.depth_after));
  }
}

TEST(EMFState, RestoreBringsBackTheSavedTextColour) {
  Player p;
  // Colours are stored as 0x00BBGGRR, so 0x0000FF is red and 0xFF8000 is full blue with green 128.
  // After the restore the colour must be red again; the second player shows that 0xFF8000 would
  // have read differently.
  p.Play(EmfBuilder().Rec(24, {0x0000FF}).Rec(33, {}).Rec(24, {0xFF8000}).Rec(34, {-1}).Finish(false));
  EXPECT_DOUBLE_EQ(p.conv->DC().m_text_color.Get(0), 1);
  EXPECT_DOUBLE_EQ(p.conv->DC().m_text_color.Get(2), 0);
  Player q;
  q.Play(EmfBuilder().Rec(24, {0xFF8000}).Finish(false));
  EXPECT_DOUBLE_EQ(q.conv->DC().m_text_color.Get(0), 0);
  EXPECT_DOUBLE_EQ(q.conv->DC().m_text_color.Get(1), 128.0 / 255);
  EXPECT_DOUBLE_EQ(q.conv->DC().m_text_color.Get(2), 1);
}

TEST(EMFState, TextAlignFlags) {
  // The record's values are turned into one bit per choice: 1 left, 2 right, 4 centre, 8 top, 0x10
  // bottom, 0x20 baseline. So 6 | 0x18, centre and baseline, gives 4 | 0x20, and a lone 1 gives
  // left and top plus the update flag. The vertical value 0x10 matches no choice and sets no
  // vertical bit. A second value of 0xFFFFFFFF means that no second record is written.
  struct Case {
    uint32_t first, second;
    uint32_t flags;
    bool update;
  } cases[] = {
      {6 | 0x18, 0xFFFFFFFF, 4 | 0x20, false},
      {1, 0xFFFFFFFF, 1 | 8, true},
      {2 | 8, 4, 2 | 0x10 | 8, false},  // 4 keeps the old bits and adds top
      {0x10, 0xFFFFFFFF, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EmfBuilder b;
    b.Rec(22, {c.first});
    if (c.second != 0xFFFFFFFF) b.Rec(22, {c.second});
    Player p;
    p.Play(b.Finish(false));
    EXPECT_EQ(p.conv->DC().m_text_align, c.flags);
    EXPECT_EQ(p.conv->DC().m_update_cp, c.update);
  }
}

TEST(EMFState, StretchModeOutsideOneToFourFailsTheWalk) {
  for (int32_t v : {0, 5}) {
    Player p;
    // The valid 3 comes first so that a refused value can be told from a stored one. The rectangle
    // comes last: neither a rectangle nor a line in the content proves that the walk ended at the
    // bad record.
    p.Play(EmfBuilder().Rec(21, {3}).Rec(21, {v}).Rec(43, {0, 0, 10, 10}).Finish());
    EXPECT_FALSE(p.result);
    EXPECT_EQ(p.conv->DC().m_stretch_mode, 3);
    EXPECT_EQ(Count(p.content, " re") + Count(p.content, " l\r"), 0u) << p.content;
  }
  Player p;
  p.Play(EmfBuilder().Rec(21, {4}).Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(p.conv->DC().m_stretch_mode, 4);
}

TEST(EMFWalk, SkipCounterPassesRecordsOverUncounted) {
  Player p;
  const auto bytes = EmfBuilder().Rec(24, {0xFF}).Rec(24, {0xFF00}).Rec(25, {0xFF}).Finish();
  // The converter is made and stepped here instead of by Play, because the skip count has to be
  // set after the header has been processed and before the next record.
  p.conv = std::make_unique<EMF_ConvertBase>(p.fonts, p.writer, p.doc, p.settings);
  p.writer.Begin(p.doc, false);
  EMFRecordIterator it(bytes.data(), bytes.size());
  EMFRecord rec;
  ASSERT_TRUE(it.Current(rec));
  ASSERT_TRUE(p.conv->ProcessRecord(rec));
  p.conv->SetSkipCount(2);
  for (int i = 0; i < 3; ++i) {
    // The iterator starts on the header, which is already processed, so each turn advances before
    // it reads.
    ASSERT_TRUE(it.Advance());
    ASSERT_TRUE(it.Current(rec));
    EXPECT_TRUE(p.conv->ProcessRecord(rec));
  }
  // The header and the background colour make 2. The skipped records return true like processed
  // ones, but leave the count alone.
  EXPECT_EQ(p.conv->RecordCount(), 2u);
  // Text colour records were skipped; the background one took effect.
  EXPECT_DOUBLE_EQ(p.conv->DC().m_text_color.Get(0), 0);
  EXPECT_DOUBLE_EQ(p.conv->DC().m_bk_color.Get(0), 1);
  EXPECT_DOUBLE_EQ(p.conv->DC().m_bk_color.Get(1), 0);
  p.writer.End();
}

TEST(EMFWalk, UnhandledTypesAreCountedAtTheirIndex) {
  Player p;
  p.settings.count_unhandled = true;
  p.Play(EmfBuilder().Rec(16, {1}).Rec(16, {1}).Rec(65, {}).Finish());
  // The index is the record type less one: type 16 counts at 15 and type 65 at 64. Index 13
  // belongs to the end-of-file record, type 14, which is handled and so stays at 0.
  EXPECT_EQ(p.settings.unhandled[15], 2u);
  EXPECT_EQ(p.settings.unhandled[64], 1u);
  EXPECT_EQ(p.settings.unhandled[13], 0u);
}

// Extents each mapping mode sets for a device of 1000 x 1000 pixels and
// 100 x 100 mm; an unknown mode is stored and fails the record.
TEST(EMFMapping, MapModeExtents) {
  // A metric mode's window is the device size in its own units, cut to a whole number: 100 mm is
  // 3.937 inches, so hundredths of an inch give 393 and twips, 1440 to the inch, give 5669. The
  // negative viewport height makes logical y run up. Isotropic mode starts with the extents of
  // mode 2.
  struct Case {
    int32_t mode;
    double wx, wy, vx, vy;
    bool ok;
  } cases[] = {
      {1, 1, 1, 1, 1, true},           {2, 1000, 1000, 1000, -1000, true}, {3, 10000, 10000, 1000, -1000, true},
      {4, 393, 393, 1000, -1000, true}, {5, 3937, 3937, 1000, -1000, true}, {6, 5669, 5669, 1000, -1000, true},
      {7, 1000, 1000, 1000, -1000, true}, {8, 1, 1, 1, 1, true},          {9, 1, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Player p;
    p.Play(EmfBuilder().Rec(17, {c.mode}).Finish());
    EXPECT_EQ(p.result, c.ok);
    EXPECT_EQ(p.conv->DC().m_map_mode, c.mode);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_window_ext[0], c.wx);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_window_ext[1], c.wy);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_viewport_ext[0], c.vx);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_viewport_ext[1], c.vy);
  }
}

// EMR_SCALEVIEWPORTEXTEX scales in text, isotropic and anisotropic modes
// only, in double arithmetic, and ignores a zero factor.
TEST(EMFMapping, ScaleViewportExtent) {
  // A single zero cancels the whole record: in the second row the valid 1/4 for y is dropped as
  // well, so y stays 100 rather than 25. In the third row 100 * 1 / 1000 is kept as 0.1, where
  // integer division would give 0.
  struct Case {
    const char* name;
    int32_t mode;
    int32_t xn, xd, yn, yd;
    double vx, vy;
  } cases[] = {
      {"anisotropic", 8, 3, 2, 1, 4, 150, 25},
      {"zero factor ignored", 8, 0, 2, 1, 4, 100, 100},
      {"fractions kept in double arithmetic", 8, 1, 1000, 1, 1, 0.1, 100},
      {"metric mode ignores it", 2, 3, 2, 1, 4, 1000, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b;
    b.Rec(17, {c.mode});
    if (c.mode == 8) b.Rec(11, {100, 100});
    Player p;
    p.Play(b.Rec(31, {c.xn, c.xd, c.yn, c.yd}).Finish());
    EXPECT_TRUE(p.result);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_viewport_ext[0], c.vx);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_viewport_ext[1], c.vy);
  }
}

TEST(EMFMapping, AnisotropicAndIsotropicExtents) {
  // Isotropic mode shrinks the longer viewport side until both axes have the same scale, and keeps
  // each sign. A 100 by 100 window in a 200 by -100 viewport gives 100 by -100, so a flipped axis
  // stays flipped.
  struct Case {
    const char* name;
    int32_t mode;
    int32_t wx, wy, vx, vy;
    double want_vx, want_vy;
  } cases[] = {
      {"anisotropic", 8, 1000, 1000, 500, -500, 500, -500},
      {"isotropic wide viewport", 7, 100, 100, 200, 100, 100, 100},
      {"isotropic flipped", 7, 100, 100, 200, -100, 100, -100},
      {"isotropic tall flipped", 7, 100, 100, 100, -200, 100, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(EmfBuilder().Rec(17, {c.mode}).Rec(9, {c.wx, c.wy}).Rec(11, {c.vx, c.vy}).Finish(false));
    EXPECT_DOUBLE_EQ(p.conv->DC().m_viewport_ext[0], c.want_vx);
    EXPECT_DOUBLE_EQ(p.conv->DC().m_viewport_ext[1], c.want_vy);
  }
  // Logical (1000, 1000) lands on device (500, -500) from the origin.
  Player p;
  p.Play(EmfBuilder().Rec(17, {8}).Rec(9, {1000, 1000}).Rec(11, {500, -500}).Finish(false));
  double x = 1000, y = 1000;
  p.conv->DC().m_logical_to_device.Mult(x, y);
  EXPECT_DOUBLE_EQ(x, 500);
  EXPECT_DOUBLE_EQ(y, -500);
}

TEST(EMFMapping, WindowExtentIgnoredInTextModeAndScaled) {
  Player p;
  p.Play(EmfBuilder().Rec(9, {50, 50}).Finish(false));
  EXPECT_DOUBLE_EQ(p.conv->DC().m_window_ext[0], 1);
  // Unlike the viewport, the window extent is scaled in whole numbers and never reaches zero: 10 *
  // 1 / 3 gives 3, and 10 * 1 / 20 would give 0 but is held at 1. A zero factor leaves the 10
  // alone.
  struct Case {
    int32_t num, den;
    double want;
  } cases[] = {{1, 3, 3}, {1, 20, 1}, {0, 3, 10}};
  for (const Case& c : cases) {
    Player q;
    q.Play(EmfBuilder().Rec(17, {8}).Rec(9, {10, 10}).Rec(32, {c.num, c.den, 1, 1}).Finish(false));
    EXPECT_DOUBLE_EQ(q.conv->DC().m_window_ext[0], c.want);
  }
}

TEST(EMFMapping, WorldTransformModifyOrder) {
  auto xform = [](float a, float b, float c, float d, float e, float f) {
    return std::initializer_list<int64_t>{};
  };
  (void)xform;
  // Record fields are written as 32-bit integers, so a float has to go in as its bit pattern; a
  // plain conversion would store the number 2 instead of the float 2.0.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return static_cast<int64_t>(u);
  };
  const int64_t one = bits(1), two = bits(2), zero = bits(0), ten = bits(10);
  // Mode 2 applies the new matrix before the current one, so the origin moves by 10 and is then
  // doubled to 20. Mode 3 applies it afterwards, so the origin is doubled to 0 and then moved to
  // 10.
  struct Case {
    uint32_t mode;
    double moved;
  } cases[] = {{2, 20}, {3, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Player p;
    p.Play(EmfBuilder()
               .Rec(35, {two, zero, zero, two, zero, zero})
               .Rec(36, {one, zero, zero, one, ten, zero, c.mode})
               .Finish(false));
    double x = 0, y = 0;
    p.conv->DC().m_logical_to_device.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, c.moved);
  }
  Player p;
  p.Play(EmfBuilder().Rec(35, {two, zero, zero, two, zero, zero}).Finish(false));
  double lx, ly;
  p.conv->ProjectLength(18, 0, lx, ly);
  // The length passes through the world transform as well as the page scale: 18 doubled is 36
  // units, each ScaleX wide.
  EXPECT_NEAR(lx, 36 * p.conv->ScaleX(), 1e-12);
}

TEST(EMFObjects, SelectionAndDeletion) {
  // Slot 1 pen, slot 2 solid brush.
  const std::initializer_list<int64_t> pen = {1, 0, 3, 0, 0x0000FF};
  const std::initializer_list<int64_t> brush = {2, 0, 0x00FF00, 0};
  // An expected 0 means that nothing is selected. Deleting treats the two kinds differently: a
  // deleted brush is deselected, while a deleted pen leaves its index in the device context.
  // Selecting or deleting slot 0, an empty slot or an index past the table changes nothing. The
  // high bit in kNullBrush marks a stock object number rather than a table slot.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> records;
    uint32_t pen, brush;
  } cases[] = {
      {"select both", {{37, {1}}, {37, {2}}}, 1, 2},
      {"null brush keeps the pen", {{37, {1}}, {37, {2}}, {37, {kNullBrush}}}, 1, 0},
      {"empty slot keeps selection", {{37, {2}}, {37, {5}}}, 0, 2},
      {"deleting the brush clears it", {{37, {2}}, {40, {2}}}, 0, 0},
      {"deleting the pen keeps it", {{37, {1}}, {40, {1}}}, 1, 0},
      {"index 0 and past the table", {{37, {2}}, {40, {0}}, {40, {9}}, {37, {0}}, {37, {0xFFFF}}}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfBuilder b;
    b.Rec(38, pen).Rec(39, brush);
    for (const auto& r : c.records) {
      zel::test::ByteWriter w;
      for (int64_t v : r.second) w.u32(static_cast<uint32_t>(v));
      b.Raw(r.first, w.b);
    }
    Player p;
    p.Play(b.Finish(false));
    EXPECT_EQ(p.conv->DC().m_pen, c.pen);
    EXPECT_EQ(p.conv->DC().m_brush, c.brush);
  }
}

// Stock objects by their numbers: the stock pens and brushes of the table,
// the default font for the stock fonts, and no change for the rest.
TEST(EMFObjects, StockObjectSelection) {
  // After the header: slot 0, handles 1..8, then four pens, five brushes and
  // the default font.
  constexpr uint32_t kPens = 9, kBrushes = 13;
  // The table holds the black pen before the white one, so stock number 7 selects kPens and 6
  // selects kPens + 1. The null brush, 5, and the null pen, 8, select 0 instead of an entry. Own
  // objects are selected first in slots 1, 2 and 3, so an unchanged column shows that the number
  // left that kind alone.
  struct Case {
    uint32_t n;
    uint32_t pen, brush, font;
  } cases[] = {
      {0, 1, kBrushes, 3},     {1, 1, kBrushes + 1, 3}, {2, 1, kBrushes + 2, 3}, {3, 1, kBrushes + 3, 3},
      {4, 1, kBrushes + 4, 3}, {5, 1, 0, 3},            {6, kPens + 1, 2, 3},    {7, kPens, 2, 3},
      {8, 0, 2, 3},            {9, 1, 2, 3},            {10, 1, 2, 0},           {13, 1, 2, 0},
      {15, 1, 2, 3},           {16, 1, 2, 0},           {17, 1, 2, 0},           {18, 1, 2, 3},
      {19, 1, 2, 3},           {20, 1, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Player p;
    p.Play(EmfBuilder()
               .Rec(38, {1, 0, 3, 0, 0x0000FF})
               .Rec(39, {2, 0, 0x00FF00, 0})
               .Raw(82, zel::test::LogFontBody(3, -100, 400, "DejaVu Sans"))
               .Rec(37, {1}).Rec(37, {2}).Rec(37, {3})
               .Rec(37, {0x80000000 + c.n})
               .Finish());
    // The default font is the last entry, at index 18, yet selecting a stock font stores 0 in
    // m_font: 0 stands for the default font there.
    ASSERT_EQ(p.conv->Objects().size(), kBrushes + 5 + 1);
    EXPECT_EQ(p.conv->DC().m_pen, c.pen);
    EXPECT_EQ(p.conv->DC().m_brush, c.brush);
    EXPECT_EQ(p.conv->DC().m_font, c.font);
  }
}

// Deleting a selected font returns text to the default font; a selection
// saved on a lower level of the stack keeps its index.
TEST(EMFObjects, DeletionTouchesOnlyTheCurrentLevel) {
  Player p;
  p.Play(EmfBuilder()
             .Rec(39, {2, 0, 0x00FF00, 0})
             .Raw(82, zel::test::LogFontBody(3, -100, 400, "DejaVu Sans"))
             .Rec(37, {2}).Rec(37, {3})
             .Rec(33, {})
             .Rec(40, {2}).Rec(40, {3})
             .Finish(false));
  EXPECT_EQ(p.conv->DC().m_brush, 0u);
  EXPECT_EQ(p.conv->DC().m_font, 0u);
  EXPECT_EQ(p.conv->Objects()[2].m_kind, EMF_GdiObject::kEmpty);
  EXPECT_EQ(p.conv->Objects()[3].m_kind, EMF_GdiObject::kEmpty);
  Player q;
  q.Play(EmfBuilder()
             .Rec(39, {2, 0, 0x00FF00, 0})
             .Rec(37, {2})
             .Rec(33, {})
             .Rec(40, {2})
             .Rec(34, {-1})
             .Finish(false));
  // The restored level still names slot 2, whose brush was deleted while that level was saved. A
  // selected index therefore does not prove that its slot is filled.
  EXPECT_EQ(q.conv->DC().m_brush, 2u);
}

TEST(EMFObjects, PensFromTheirStyles) {
  // Cap and join are 1 unless the style asks otherwise; the flat and miter bits give 0 and 0. A
  // width of 0 or 1 counts as thin, even for a geometric pen. User dash lengths are kept for the
  // cosmetic pen, and the geometric one gets none.
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<int64_t> fields;
    std::vector<double> dash;
    int32_t cap, join;
    double width_units;  // 0: the thin-line width
  } cases[] = {
      {"dash width 0", 38, {1, 1, 0, 0, 0}, {18, 6}, 1, 1, 0},
      {"geometric flat miter", 95, {1, 0, 0, 0, 0, 0x10000 | 0x200 | 0x2000, 10, 0, 0, 0, 0}, {}, 0, 0, 10},
      {"user style cosmetic", 95, {1, 0, 0, 0, 0, 7, 1, 0, 0, 0, 2, 4, 2}, {4, 2}, 1, 1, 0},
      {"user style geometric", 95, {1, 0, 0, 0, 0, 0x10007, 1, 0, 0, 0, 2, 4, 2}, {}, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zel::test::ByteWriter w;
    for (int64_t v : c.fields) w.u32(static_cast<uint32_t>(v));
    Player p;
    p.Play(EmfBuilder().Raw(c.type, w.b).Finish(false));
    const EMF_GdiObject& o = p.conv->Objects()[1];
    ASSERT_EQ(o.m_kind, EMF_GdiObject::kPen);
    // Dashes scale with the pen: device pixels for thin pens.
    std::vector<double> dash = c.dash;
    // A thin pen is far narrower than a pixel, so its dashes are measured in device pixels instead
    // of pen widths. With ScaleX at 1/1000 the dash of 18 becomes 0.018.
    const double unit = std::max(o.m_line_width, p.conv->ScaleX());
    for (double& d : dash) d *= unit;
    ASSERT_EQ(o.m_dash.size(), dash.size());
    for (size_t i = 0; i < dash.size(); ++i) EXPECT_NEAR(o.m_dash[i], dash[i], 1e-12);
    EXPECT_EQ(o.m_line_cap, c.cap);
    EXPECT_EQ(o.m_line_join, c.join);
    const double want = c.width_units ? c.width_units * p.conv->ScaleX() : 0.0005 * p.conv->ScaleX();
    EXPECT_NEAR(o.m_line_width, want, 1e-12);
  }
  Player p;
  p.Play(EmfBuilder().Rec(38, {1, 5, 1, 0, 0}).Finish(false));
  // A null pen has a kind of its own, so its slot is not mistaken for an empty one.
  EXPECT_EQ(p.conv->Objects()[1].m_kind, EMF_GdiObject::kNullPen);
  // A pen type that is neither cosmetic nor geometric is reported and keeps
  // the width 1.
  testing_support::SoftReports reports;
  Player q;
  q.Play(EmfBuilder().Rec(95, {1, 0, 0, 0, 0, 0x20000, 10, 0, 0, 0, 0}).Finish(false));
  EXPECT_EQ(reports.CountContaining("EMR_EXTCREATEPEN logical style not recognized"), 1u);
  EXPECT_EQ(q.conv->Objects()[1].m_kind, EMF_GdiObject::kPen);
  EXPECT_EQ(q.conv->Objects()[1].m_line_width, 1.0);
}

// The colour a red pen strokes with under each ROP2, and the blend mode.
TEST(EMFRasterOps, Rop2Table) {
  // Operations that use the inverted pen stroke red as its complement, 0 1 1. Those that mask with
  // the page add Multiply and those that merge add Screen, while 11 draws nothing. Number 7
  // strokes in the plain pen colour without a blend mode.
  struct Case {
    int32_t rop2;
    const char* stroke;  // null: nothing stroked
    const char* blend;   // null: no blend mode written
  } cases[] = {
      {1, "0 0 0 RG", nullptr},       {3, "0 1 1 RG", "/Multiply"}, {4, "0 1 1 RG", nullptr},
      {9, "1 0 0 RG", "/Multiply"},   {11, nullptr, nullptr},      {12, "0 1 1 RG", "/Screen"},
      {13, "1 0 0 RG", nullptr},      {15, "1 0 0 RG", "/Screen"}, {16, "1 1 1 RG", nullptr},
      {7, "1 0 0 RG", nullptr},       {99, "1 0 0 RG", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop2);
    Player p;
    p.Play(EmfBuilder()
               .Rec(38, {1, 0, 0, 0, 0x0000FF})
               .Rec(37, {1})
               .Rec(20, {c.rop2})
               .Rec(4, {0, 0, 10, 10, 2, 0, 0, 10, 10})
               .Finish());
    if (c.stroke) {
      EXPECT_NE(p.content.find(c.stroke), std::string::npos) << p.content;
      EXPECT_EQ(Count(p.content, "\rS\r"), 1u) << p.content;
    } else {
      EXPECT_EQ(Count(p.content, "\rS\r"), 0u) << p.content;
    }
    const std::string modes = test::BlendModes(p.stream);
    if (c.blend) {
      // The table writes the mode with a leading slash, which is stepped over before the search.
      EXPECT_NE(modes.find(c.blend + 1), std::string::npos) << modes;
    } else {
      // The capitals M and S stand for Multiply and Screen here, so the check relies on no other
      // mode name containing them.
      EXPECT_EQ(modes.find_first_of("MS"), std::string::npos) << modes;
    }
    if (c.rop2 == 99) {
      // An unknown operation is stored as 13, the plain pen copy, so 99 does not stay in the
      // device context.
      EXPECT_EQ(p.conv->DC().m_rop2, 13);
    }
  }
}

}  // namespace
}  // namespace EMF
}  // namespace zel
