// Render geometry of the page-to-image front: device matrices by resolution
// and by pixel size, the render buffer, BMP output and encoder hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/IElementReader.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::PDF;

namespace {

using testing_support::ThrownMessage;

// A document whose object 3 is a page with the given entries, and whose
// objects 10 on are `extra`.
struct Doc {
  // Declared ahead of `doc`, so it is destroyed after the document that was constructed over its
  // data pointer and size.
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  // Makes a new Page over object 3, the number MakeDoc gives the page, on each call.
  Page page() const { return Page(doc->GetObj(3)); }
  SDF::Obj* obj(UInt32 n) const { return doc->GetObj(n); }
};

// Pastes `page_entries` into the page dictionary after /Type, /Parent and an empty /Resources, so
// the caller passes plain key and value text without the brackets. The strings of `extra` become
// objects 10, 11 and so on, which leaves 4 to 9 unused.
Doc MakeDoc(const std::string& page_entries, const std::vector<std::string>& extra = {}) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /Resources << >> " + page_entries + " >>");
  for (std::size_t i = 0; i < extra.size(); ++i) b.Object(static_cast<int>(10 + i), extra[i]);
  Doc d;
  d.bytes = b.FinishClassic("/Root 1 0 R");
  d.doc = std::make_unique<SDF::SDFDoc>(d.bytes.data(), d.bytes.size());
  return d;
}

// A portrait media box with a 400 x 600 crop box away from the origin.
const char* const kBoxes = "/MediaBox [0 0 612 792] /CropBox [10 20 410 620] /TrimBox [50 60 250 360]";

// Mult writes its result back into the arguments it gets, so the by-value parameters serve as
// scratch space and the caller's numbers stay as they were.
Common::Point Map(const Common::Matrix2D& m, double x, double y) {
  m.Mult(x, y);
  return {x, y};
}

void ExpectPoint(const Common::Point& p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-9);
  EXPECT_NEAR(p.y, y, 1e-9);
}

}  // namespace

// A /Rotate of 450 is one full turn plus 90, so 400 x 600 becomes 600 x 400, while 45 is no
// quarter turn and leaves the size alone. kBoxes has no art or bleed box, and both answer with the
// crop box. The trim box runs from 50 to 250 and from 60 to 360, hence 200 x 300.
TEST(PDFDraw, PageMeasuresFollowRotationAndBox) {
  struct Case {
    const char* rotate;
    Int32 kind;
    double width, height;
  } cases[] = {
      {"0", Page::e_crop, 400, 600},     {"90", Page::e_crop, 600, 400},   {"-90", Page::e_crop, 600, 400},
      {"45", Page::e_crop, 400, 600},    {"180", Page::e_crop, 400, 600},  {"450", Page::e_crop, 600, 400},
      {"270", Page::e_media, 792, 612},  {"0", Page::e_trim, 200, 300},    {"90", Page::e_trim, 300, 200},
      {"0", Page::e_art, 400, 600},      {"0", Page::e_bleed, 400, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("/Rotate ") + c.rotate + " kind " + std::to_string(c.kind));
    const Doc d = MakeDoc(std::string(kBoxes) + " /Rotate " + c.rotate);
    EXPECT_EQ(d.page().GetPageWidth(c.kind), c.width);
    EXPECT_EQ(d.page().GetPageHeight(c.kind), c.height);
  }
}

// Points become pixels as size * dpi / 72. For 32 points at 100 dpi that is 44.44, and 45 is
// expected where rounding to the nearest would give 44. The 100.0001 box exceeds 100 pixels by far
// less than a thousandth and stays at 100, and a box of 0.2 points still gets one pixel.
TEST(PDFDraw, OutputSizeByResolutionCountsThePartPixelAtTheEdge) {
  // A part pixel at the far edge is kept, as other renderers keep it;
  // rounding noise of a thousandth is not.
  struct Case {
    const char* box;
    double dpi;
    Int32 width, height;
  } cases[] = {
      {"[0 0 32 32]", 150, 67, 67},     // 66.67
      {"[0 0 32 32]", 100, 45, 45},     // 44.44
      {"[0 0 612 792]", 150, 1275, 1650},
      {"[0 0 612 792]", 72, 612, 792},
      {"[0 0 100.0001 50]", 72, 100, 50},
      {"[0 0 0.2 0.2]", 72, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " at " + std::to_string(c.dpi));
    const Doc d = MakeDoc(std::string("/MediaBox ") + c.box);
    PDFDraw draw(c.dpi);
    // Called for its side effect: the output width and height read below are set while the matrix
    // is worked out, so the getters have to come after it.
    draw.CalcDevMtx(d.page());
    EXPECT_EQ(draw.GetOutputWidth(), c.width);
    EXPECT_EQ(draw.GetOutputHeight(), c.height);
  }
}

TEST(PDFDraw, DeviceMatrixByResolutionPlacesTheBoxForEachRotation) {
  // Where the box's lower-left page corner lands in a bitmap of W x H with
  // the y axis down: the page turns clockwise.
  struct Case {
    const char* rotate;
    // Quarter turns added to the page's own /Rotate. View 1 on an unrotated page gives the same
    // result as /Rotate 90, and /Rotate 90 with view 3 adds up to 360, so the page stands upright
    // again at 400 x 600.
    Int32 view;
    Int32 kind;
    // Scales the box before the sides are swapped: the 200 x 300 trim box at 36 dpi is 100 x 150,
    // and /Rotate 90 turns that into 150 x 100.
    double dpi;
    Int32 width, height;
    double corner_x, corner_y;  // as fractions of W and H
  } cases[] = {
      {"0", 0, Page::e_crop, 72, 400, 600, 0, 1},
      {"90", 0, Page::e_crop, 72, 600, 400, 0, 0},
      {"180", 0, Page::e_crop, 72, 400, 600, 1, 0},
      {"270", 0, Page::e_crop, 72, 600, 400, 1, 1},
      {"0", 1, Page::e_crop, 72, 600, 400, 0, 0},
      {"90", 3, Page::e_crop, 72, 400, 600, 0, 1},
      {"0", 0, Page::e_crop, 144, 800, 1200, 0, 1},
      {"90", 0, Page::e_trim, 36, 150, 100, 0, 0},
      {"0", 0, Page::e_media, 72, 612, 792, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("/Rotate ") + c.rotate + " view " + std::to_string(c.view) + " kind " +
                 std::to_string(c.kind) + " dpi " + std::to_string(c.dpi));
    const Doc d = MakeDoc(std::string(kBoxes) + " /Rotate " + c.rotate);
    PDFDraw draw(c.dpi);
    draw.SetPageBox(c.kind);
    draw.SetRotate(c.view);
    const Common::Matrix2D m = draw.CalcDevMtx(d.page());
    EXPECT_EQ(draw.GetOutputWidth(), c.width);
    EXPECT_EQ(draw.GetOutputHeight(), c.height);
    EXPECT_EQ(draw.GetEffectiveDPI(), c.dpi);
    // Still in page space, without rotation. The corner has to be mapped before TransformCorners
    // overwrites the box. It also pins the orientation, which the bounds checked afterwards cannot
    // do, since a turn of 180 degrees fills the same rectangle.
    Common::Rect box = d.page().GetBox(c.kind);
    ExpectPoint(Map(m, box.x1, box.y1), c.corner_x * c.width, c.corner_y * c.height);
    // The whole box fills the bitmap exactly.
    box.TransformCorners(m);
    // The flipped y axis turns the corners round: in the first case y1 = 20 maps to 600 and y2 =
    // 620 maps to 0. Sorting them lets the bounds be compared with 0 and the bitmap size.
    box.Normalize();
    EXPECT_NEAR(box.x1, 0, 1e-9);
    EXPECT_NEAR(box.y1, 0, 1e-9);
    EXPECT_NEAR(box.x2, c.width, 1e-9);
    EXPECT_NEAR(box.y2, c.height, 1e-9);
  }

  // The plain case written out: flip on, no rotation, 72 dpi.
  const Doc d = MakeDoc(kBoxes);
  PDFDraw draw(72);
  // Read as x' = x - 10 and y' = 620 - y, so the crop corner (10, 20) lands at (0, 600) and (410,
  // 620) at (400, 0).
  EXPECT_EQ(draw.CalcDevMtx(d.page()), Common::Matrix2D(1, 0, 0, -1, -10, 620));
  draw.SetFlip(false);
  // Without the flip y' = y - 20, and the lower-left corner of the crop box becomes the origin.
  EXPECT_EQ(draw.CalcDevMtx(d.page()), Common::Matrix2D(1, 0, 0, 1, -10, -20));
}

TEST(PDFDraw, ClipExplicitBoxAndPixelOffset) {
  const Doc d = MakeDoc(kBoxes);
  {
    // Only the clipped part is rendered; its top-left corner is the origin.
    PDFDraw draw(72);
    // The rectangle is in page coordinates. It spans 110 to 210 and 120 to 250, which at 72 dpi is
    // 100 x 130 pixels.
    draw.SetClipRect(Common::Rect(110, 120, 210, 250));
    const Common::Matrix2D m = draw.CalcDevMtx(d.page());
    EXPECT_EQ(draw.GetOutputWidth(), 100);
    EXPECT_EQ(draw.GetOutputHeight(), 130);
    ExpectPoint(Map(m, 110, 250), 0, 0);
    ExpectPoint(Map(m, 210, 120), 100, 130);
    // The offset is subtracted from device positions, so the clip corner that was at (0, 0) moves
    // to (-5, -7). It shows in a matrix calculated after the call, not in `m`.
    draw.SetPixelOffset(5, 7);
    ExpectPoint(Map(draw.CalcDevMtx(d.page()), 110, 250), -5, -7);
  }
  {
    // A box with an area replaces the page box.
    PDFDraw draw(72);
    // Starts at (0, 0), outside the crop box that begins at (10, 20). The full 50 x 40 result
    // shows that the two are not intersected.
    draw.SetExplicitBox(Common::Rect(0, 0, 50, 40));
    const Common::Matrix2D m = draw.CalcDevMtx(d.page());
    EXPECT_EQ(draw.GetOutputWidth(), 50);
    EXPECT_EQ(draw.GetOutputHeight(), 40);
    ExpectPoint(Map(m, 0, 40), 0, 0);
  }
}

// With proportions kept, the smaller of the two scales decides. For 200 x 200 it is min(200/400,
// 200/600) = 1/3, which makes the page 133.33 pixels wide. That is cut to 133, so the x scale is
// 133/400 while y keeps 1/3. Centring leaves (200 - 133) / 2 = 33.5 on the left, and fitting
// shrinks the bitmap to 133 x 200 instead. A side given as 0 follows from the other: 100/400 =
// 0.25 and 0.25 * 600 = 150.
TEST(PDFDraw, DeviceMatrixByPixelSize) {
  // The crop box is 400 x 600 (portrait).
  struct Case {
    const char* what;
    Int32 w, h;
    bool keep, fit;
    Int32 out_w, out_h;
    double sx, sy, left;  // scales and the x where the box starts
  } cases[] = {
      {"centred in a square", 200, 200, true, false, 200, 200, 133.0 / 400, 1.0 / 3, 33.5},
      {"fitted to the page", 200, 200, true, true, 133, 200, 133.0 / 400, 1.0 / 3, 0},
      {"width alone", 100, 0, true, false, 100, 150, 0.25, 0.25, 0},
      {"height alone", 0, 300, true, false, 200, 300, 0.5, 0.5, 0},
      {"stretched", 100, 300, false, false, 100, 300, 0.25, 0.5, 0},
      {"wide target, height decides", 1000, 300, true, false, 1000, 300, 0.5, 0.5, (1000 - 200) / 2.0},
  };
  const Doc d = MakeDoc(kBoxes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PDFDraw draw(72);
    draw.SetImageSize(c.w, c.h, c.keep, c.fit);
    // A pixel size overrides the 72 dpi handed to the constructor. GetDPI then reads -100, and the
    // resolution in effect comes from GetEffectiveDPI once the matrix is calculated.
    EXPECT_EQ(draw.GetDPI(), -100);
    const Common::Matrix2D m = draw.CalcDevMtx(d.page());
    EXPECT_EQ(draw.GetOutputWidth(), c.out_w);
    EXPECT_EQ(draw.GetOutputHeight(), c.out_h);
    EXPECT_NEAR(m.m_a, c.sx, 1e-12);
    EXPECT_NEAR(m.m_d, -c.sy, 1e-12);
    // The larger scale counts when the two differ: the stretched case has 0.25 and 0.5, which
    // gives 36 dpi.
    EXPECT_NEAR(draw.GetEffectiveDPI(), 72 * std::max(c.sx, c.sy), 1e-9);
    // (10, 620) is the top-left corner of the crop box. What is left over vertically is halved as
    // well, and it comes to zero in these cases, for example 200 - 600/3.
    ExpectPoint(Map(m, 10, 620), c.left, (c.out_h - 600 * c.sy) / 2);
  }
}

TEST(PDFDraw, CustomMatrixAndMaximumSize) {
  const Doc d = MakeDoc(kBoxes);
  const Common::Matrix2D custom(1, 0, 0, 1, 3, 4);
  {
    PDFDraw draw(144);
    draw.SetCustomMatrix(custom);
    // By resolution the custom matrix is scaled by 144 / 72 = 2, its translation included: (3, 4)
    // becomes (6, 8). Once a pixel size is set, the matrix below is taken as it stands.
    EXPECT_EQ(draw.CalcDevMtx(d.page()), Common::Matrix2D(2, 0, 0, 2, 6, 8));
    draw.SetImageSize(50, 50);
    EXPECT_EQ(draw.CalcDevMtx(d.page()), custom);
    EXPECT_EQ(draw.GetOutputWidth(), 50);
  }
  {
    PDFDraw draw(72);
    // The limit cuts the bitmap and does not shrink the page: the width drops from 400 to 300, the
    // height of 600 is under its limit, and the matrix keeps scale 1.
    draw.SetMaxOutputSize(300, 1000);
    const Common::Matrix2D m = draw.CalcDevMtx(d.page());
    EXPECT_EQ(draw.GetOutputWidth(), 300);
    EXPECT_EQ(draw.GetOutputHeight(), 600);
    EXPECT_EQ(m, Common::Matrix2D(1, 0, 0, -1, -10, 620));
  }
}

// The constructor accepts these resolutions, and the error comes from CalcDevMtx. At 0.1 dpi the
// 400 x 600 box would measure about 0.56 x 0.83 pixels, which is refused as a size. The output
// width still reads 0 after a failure.
TEST(PDFDraw, DeviceMatrixFailures) {
  const Doc d = MakeDoc(kBoxes);
  struct Case {
    double dpi;
    const char* message;
  } cases[] = {{0, "DPI must be larger than 0."}, {-5, "DPI must be larger than 0."}, {0.1, "Bad image dimensions"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    PDFDraw draw(c.dpi);
    EXPECT_EQ(ThrownMessage([&] { draw.CalcDevMtx(d.page()); }), c.message);
    EXPECT_EQ(draw.GetOutputWidth(), 0);
  }
  PDFDraw draw(72);
  // A default-constructed Page stands for no page and is refused even though the resolution is
  // valid.
  EXPECT_EQ(ThrownMessage([&] { draw.CalcDevMtx(Page()); }), "Page was not specified.");
}

TEST(PDFDraw, RenderBufferIsReusedWhileTheSizeStays) {
  PDFDraw draw(72);
  // With no size set yet there is nothing to allocate, and the answer is null without an
  // exception.
  EXPECT_EQ(draw.AllocBuffer(), nullptr);
  draw.SetNeededBufferSize(1000);
  Byte* first = draw.AllocBuffer();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
  first[999] = 7;  // the whole size is usable
  EXPECT_EQ(draw.AllocBuffer(), first);
  EXPECT_EQ(draw.GetBufferCapacity(), 1000u);
  // A smaller need also replaces the buffer, since the capacity follows the request exactly and
  // does not stay at 1000. `first` must not be used from here on.
  draw.SetNeededBufferSize(64);
  ASSERT_NE(draw.AllocBuffer(), nullptr);
  EXPECT_EQ(draw.GetBufferCapacity(), 64u);
#if !defined(__SANITIZE_ADDRESS__)
  // More than any machine has: the buffer is left empty.
  draw.SetNeededBufferSize(UInt64(1) << 62);
  // AddressSanitizer by default ends the process on a request this large where a plain allocation
  // fails, hence the guard. The failure also gives up the 64-byte buffer: pointer and capacity are
  // both reset.
  EXPECT_EQ(ThrownMessage([&] { draw.AllocBuffer(); }), "unable to allocate render buffer");
  EXPECT_EQ(draw.GetBuffer(), nullptr);
  EXPECT_EQ(draw.GetBufferCapacity(), 0u);
#endif
}

TEST(PDFDraw, WriteBMPIsBottomUpBgrWithPaddedRows) {
  struct Case {
    const char* what;
    Int32 mode, width;
    // The grey case supplies 20 bytes, 16 for the first row and 4 for the second, so the writer
    // may read no further than the pixels of the last row.
    std::vector<Byte> rows;  // two rows, 16 bytes apart
    // A written row is padded to a multiple of 4 bytes. Five RGB pixels take 15 bytes and get one
    // zero, while four grey pixels are tripled to 12 bytes and need none.
    std::vector<Byte> pixels;  // the BMP's rows as written: last source row first
  } cases[] = {
      {"RGB, width 5",
       0,
       5,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 0},
       {23, 22, 21, 26, 25, 24, 29, 28, 27, 32, 31, 30, 35, 34, 33, 0,
        3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 0}},
      {"grey, width 4", 1, 4, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6},
       {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Filters::MemoryFilter out(64, false);
    {
      Filters::FilterWriter w(&out);
      // Height comes before width in the arguments, and 16 is the distance between source rows.
      PDFDraw::WriteBMP(w, c.rows.data(), 2, c.width, 16, c.mode);
      w.Flush();
    }
    const Byte* b = out.GetBufferStart();
    const std::vector<Byte> file(b, b + out.Count());
    // Assembles little-endian fields byte by byte, so the check does not depend on the byte order
    // of the machine. The cast comes before the shift because a promoted signed int could overflow
    // at 24 bits.
    auto u32 = [&](std::size_t at) { return UInt32(file[at]) | UInt32(file[at + 1]) << 8 | UInt32(file[at + 2]) << 16 | UInt32(file[at + 3]) << 24; };
    auto u16 = [&](std::size_t at) { return UInt32(file[at]) | UInt32(file[at + 1]) << 8; };
    // 54 bytes are the 14-byte file header and the 40-byte info header. With width 5 the whole
    // file is 54 + 32 = 86 bytes.
    ASSERT_EQ(file.size(), 54 + c.pixels.size());
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), static_cast<UInt32>(c.width));
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    // Compression, image size, resolution and colour counts are written as zero, which the format
    // allows for uncompressed 24-bit images.
    EXPECT_EQ(std::vector<Byte>(file.begin() + 30, file.begin() + 54), std::vector<Byte>(24, 0));
    EXPECT_EQ(std::vector<Byte>(file.begin() + 54, file.end()), c.pixels);
  }
  // Sizes past the 32-bit fields of the header are refused before writing.
  Filters::MemoryFilter out(64, false);
  Filters::FilterWriter w(&out);
  // One pixel is enough, because both calls below throw before they read any.
  const Byte row[3] = {};
  EXPECT_EQ(ThrownMessage([&] { PDFDraw::WriteBMP(w, row, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0); }), "Image too large for BMP");
  EXPECT_EQ(ThrownMessage([&] { PDFDraw::WriteBMP(w, row, -1, 1, 0, 0); }), "Bad image dimensions");
}

// Quality is truncated and held between 10 and 100: 5 becomes 10 and 55.7 becomes 55. A tile side
// loses its sign and is rounded to the nearest whole number, so -50.6 gives 51. If the second side
// is absent or no number, it copies the first, but a bad first side stays 0. Hints that are no
// dictionary leave the default quality of 80.
TEST(PDFDraw, EncoderHints) {
  struct Case {
    const char* hints;
    Int32 quality;
    UInt32 tile_w, tile_h;
  } cases[] = {
      {"<< /Quality 5 >>", 10, 0, 0},
      {"<< /Quality 400 >>", 100, 0, 0},
      {"<< /Quality 55.7 /TileSize 256 >>", 55, 256, 256},
      {"<< /Quality /High /TileSize [256] >>", 80, 256, 256},
      {"<< /TileSize [100 -50.6] >>", 80, 100, 51},
      {"<< /TileSize [/X 20] >>", 80, 0, 20},
      {"<< /TileSize [12.4 /Y] >>", 80, 12, 12},
      {"<< /TileSize -7.5 >>", 80, 8, 8},
      {"<< /TileSize [] >>", 80, 0, 0},
      {"<< /TileSize /Big >>", 80, 0, 0},
      {"[/Quality 20]", 80, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hints);
    const Doc d = MakeDoc("/MediaBox [0 0 10 10]", {c.hints});
    EXPECT_EQ(PDFDraw::GetQualityHint(d.obj(10), 80), c.quality);
    // Both sides travel in one 64-bit value with the height in the upper half: 100 x 51 is 51 <<
    // 32 | 100.
    EXPECT_EQ(PDFDraw::GetTileSizeHint(d.obj(10)), UInt64(c.tile_h) << 32 | c.tile_w);
  }
  EXPECT_EQ(PDFDraw::GetQualityHint(nullptr, 75), 75);
  EXPECT_EQ(PDFDraw::GetTileSizeHint(nullptr), 0u);
}

// The reader a draw walks pages with: the content-stream reader with
// caching off (except for the length of an export), the cached reader with
// it on; either gives the same pixels.
TEST(PDFDraw, ReaderKindFollowsCachingAndExports) {
  {
    // The first argument being true turns caching off.
    PDFDraw off(true, 72);
    EXPECT_TRUE(off.IsCachingOff());
    EXPECT_FALSE(off.IsHybridReaderInUse());
    IPDFElementReader* before = &off.GetReader();
    {
      // Switches to the cached reader for the length of this scope and puts a plain one back when
      // it ends.
      PDFDraw::ExportReaderGuard guard(off);
      EXPECT_TRUE(off.IsHybridReaderInUse());
      {
        // A nested export keeps the reader of the outer one.
        IPDFElementReader* outer = &off.GetReader();
        PDFDraw::ExportReaderGuard inner(off);
        EXPECT_EQ(&off.GetReader(), outer);
      }
      // The end of the inner guard must not bring the plain reader back while the outer export is
      // still running.
      EXPECT_TRUE(off.IsHybridReaderInUse());
    }
    EXPECT_FALSE(off.IsHybridReaderInUse());
    (void)before;  // replaced by a new reader of the same kind
  }
  {
    PDFDraw on(false, 72);
    EXPECT_TRUE(on.IsHybridReaderInUse());
    IPDFElementReader* reader = &on.GetReader();
    {
      // With caching on the right reader is already in place, so the guard leaves the same object
      // there during the export and after it.
      PDFDraw::ExportReaderGuard guard(on);
      EXPECT_EQ(&on.GetReader(), reader);
    }
    EXPECT_EQ(&on.GetReader(), reader);
    EXPECT_TRUE(on.IsHybridReaderInUse());
  }
  // The default draw reads as with caching off.
  PDFDraw plain(72);
  EXPECT_TRUE(plain.IsCachingOff());
  EXPECT_FALSE(plain.IsHybridReaderInUse());
}

TEST(PDFDraw, CachedAndPlainReadersDrawTheSamePixels) {
  // /Length counts the data alone, without the line break before endstream.
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Contents 10 0 R "
              "/Resources << /XObject << /F 11 0 R >> >> >>");
  b.Object(10, stream("", "1 0 0 rg 2 2 20 20 re f q 0.5 0 0 0.5 20 5 cm /F Do Q 0 0 1 RG 5 w 0 25 m 40 25 l S"));
  b.Object(11, stream("/Type /XObject /Subtype /Form /BBox [0 0 30 30]", "0 1 0 rg 0 0 30 30 re f"));
  Doc d;
  d.bytes = b.FinishClassic("/Root 1 0 R");
  d.doc = std::make_unique<SDF::SDFDoc>(d.bytes.data(), d.bytes.size());
  std::vector<Byte> pixels[2];
  for (int i = 0; i < 2; ++i) {
    // Index 0 draws with caching off and index 1 with it on.
    PDFDraw draw(i == 0, 72);
    // Twice: the second draw replays what the first one cached.
    for (int pass = 0; pass < 2; ++pass) {
      draw.DrawPage(d.page(), PDFDraw::e_bgra);
      const Byte* p = draw.GetBuffer();
      ASSERT_NE(p, nullptr);
      // 40 x 30 pixels of 4 bytes are 4800 bytes. They are copied out because the next pass draws
      // into the same PDFDraw and may reuse its buffer.
      std::vector<Byte> got(p, p + 40 * 30 * 4);
      if (pass == 1) EXPECT_EQ(got, pixels[i]);
      pixels[i] = std::move(got);
    }
  }
  EXPECT_EQ(pixels[0], pixels[1]);
  // Not a blank page: the red square is there.
  EXPECT_GT(std::count(pixels[0].begin(), pixels[0].end(), Byte{255}), 400);
}
