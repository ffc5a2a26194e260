// Plates and the conversion of PDF colours into colour records, and the
// fill plate preparation of Separation and DeviceN fills.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../ColorTestSupport.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<Byte>;
using test::ColorDoc;

// A page of the given channel count with overprint simulation on.
struct Page {
  Bytes pixels;
  AGG::RenderingBuffer rbuf;
  PixFmt pf;
  PlateList plates;
  explicit Page(UInt32 channels, UInt32 w = 4, UInt32 h = 3)
      : pixels(size_t{w} * h * (channels + 1)), rbuf(pixels.data(), w, h, static_cast<Int32>(w * (channels + 1))),
        pf(&rbuf, channels) {
    pf.SetPlateList(&plates);
    pf.m_overprint_sim = true;
  }
  Bytes Convert(const ColorSpace& cs, const ColorPt& c, double alpha = 1, bool flag = false, Int32 op = 3,
                Int32* written = nullptr) {
    Bytes p(kColorRecordBytes, 0xEE);
    ColorPt scratch;
    const Int32 n = pf.ConvertColor(cs, c, scratch, p.data(), flag, alpha, op, nullptr, nullptr);
    if (written) *written = n;
    return p;
  }
};

// Colour spaces in a document: a Separation, DeviceN spaces and Indexed ones.
struct Spaces {
  ColorDoc doc;
  ColorSpace gold, none, all, cyan_sep, cyan_spot, two_cyan, six, indexed_rgb, indexed_n, all_n, bare_xy, half_xy,
      process_n;
  Spaces() {
    const std::string tint1 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>";
    doc.Object(10, "[/Separation /Gold /DeviceCMYK 30 0 R]");
    doc.Object(11, "[/Separation /None /DeviceCMYK 30 0 R]");
    doc.Object(12, "[/Separation /All /DeviceCMYK 30 0 R]");
    doc.Object(13, "[/Separation /Cyan /DeviceCMYK 30 0 R]");
    doc.Object(14, "[/DeviceN [/Cyan /Spot] /DeviceCMYK 31 0 R << /Colorants << /Spot 33 0 R >> >>]");
    doc.Object(15, "[/DeviceN [/Cyan /Cyan] /DeviceCMYK 31 0 R]");
    doc.Object(16, "[/DeviceN [/A /B /C /D /E /F] /DeviceCMYK 32 0 R << /Colorants << /A 33 0 R /B 33 0 R /C 33 0 R "
               "/D 33 0 R /E 33 0 R /F 33 0 R >> >>]");
    doc.Object(17, "[/Indexed /DeviceRGB 1 <FF000000FF00>]");
    doc.Object(18, "[/Indexed 14 0 R 3 <0000 1010 2020 40FF>]");
    doc.Object(19, "[/DeviceN [/Spot2 /All] /DeviceCMYK 31 0 R << /Colorants << /Spot2 33 0 R >> >>]");
    // Spot colorants that only the tint transform of the whole space describes.
    doc.Object(20, "[/DeviceN [/X /Y] /DeviceCMYK 31 0 R]");
    doc.Object(21, "[/DeviceN [/X /Y] /DeviceCMYK 31 0 R << /Colorants << /X 33 0 R >> >>]");
    doc.Object(22, "[/DeviceN [/Cyan /None /Black] /DeviceCMYK 34 0 R]");
    doc.Object(33, "[/Separation /Spot /DeviceCMYK 30 0 R]");
    doc.Stream(34, "/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop pop pop 0 0 0 0 }");
    doc.Object(30, tint1);
    doc.Stream(31, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ pop pop 0 0 0 0 }");
    doc.Stream(32, "/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
               "{ pop pop pop pop pop pop 0 0 0 0 }");
    doc.Open();
    gold = ColorSpace(doc.Get(10));
    none = ColorSpace(doc.Get(11));
    all = ColorSpace(doc.Get(12));
    cyan_sep = ColorSpace(doc.Get(13));
    cyan_spot = ColorSpace(doc.Get(14));
    two_cyan = ColorSpace(doc.Get(15));
    six = ColorSpace(doc.Get(16));
    indexed_rgb = ColorSpace(doc.Get(17));
    indexed_n = ColorSpace(doc.Get(18));
    all_n = ColorSpace(doc.Get(19));
    bare_xy = ColorSpace(doc.Get(20));
    half_xy = ColorSpace(doc.Get(21));
    process_n = ColorSpace(doc.Get(22));
  }
};

class SeparationPlatesTest : public test::ColorManagementOff {};

TEST_F(SeparationPlatesTest, ProcessColours) {
  Page cmyka(4);
  Bytes p = cmyka.Convert(ColorSpace::CreateDeviceCMYK(), ColorPt(0, 0, 0, 1));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 5), (Bytes{255, 255, 255, 0, 255}));
  EXPECT_EQ(cmyka.pf.m_paint_kind, kPaintNativeCmyk);
  cmyka.Convert(ColorSpace::CreateDeviceCMYK(), ColorPt(0, 0, 0, 1), 1, true, 1);
  EXPECT_EQ(cmyka.pf.m_paint_kind, kPaintConvertedCmyk);

  Page bgra(3);
  p = bgra.Convert(ColorSpace::CreateDeviceRGB(), ColorPt(1, 0, 0), 0.5);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0, 0, 128, 128}));
  EXPECT_EQ(bgra.pf.m_paint_kind, kPaintProcessBgra);
  p = bgra.Convert(ColorSpace::CreateDeviceRGB(), ColorPt(1, 1, 1), 0);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0, 0, 0, 0}));

  Page gray(1);
  p = gray.Convert(ColorSpace::CreateDeviceGray(), ColorPt(0.5));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 2), (Bytes{128, 255}));
  EXPECT_EQ(gray.pf.m_paint_kind, kPaintOther);
}

TEST_F(SeparationPlatesTest, SpotTints) {
  Spaces s;
  Page page(3);
  Int32 n = 0;
  Bytes p = page.Convert(s.gold, ColorPt(0.5), 1, false, 3, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(p[0], 127);  // truncated, not rounded
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(page.pf.m_paint_kind, kPaintSinglePlate);
  EXPECT_EQ(page.pf.m_source_components, 1);
  p = page.Convert(s.none, ColorPt(0.7), 1, false, 3, &n);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  // Without overprint simulation a spot colour converts through its
  // alternate space.
  page.pf.m_overprint_sim = false;
  p = page.Convert(s.gold, ColorPt(1), 1, false, 3, &n);
  EXPECT_EQ(n, 0);
  ColorPt yellow;
  ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 0, 1, 0), yellow);
  EXPECT_EQ(p[0], static_cast<Byte>(std::floor(yellow.Get(2) * 255 + 0.5)));
  EXPECT_EQ(p[1], static_cast<Byte>(std::floor(yellow.Get(1) * 255 + 0.5)));
  EXPECT_EQ(p[3], 255);
  // On a BGRA page a spot space with process colorants is process colour.
  page.pf.m_overprint_sim = true;
  EXPECT_EQ(page.pf.DirectComponentCount(s.cyan_sep), 0);
  Page cmyka(4);
  cmyka.pf.m_overprint_sim = true;
  EXPECT_EQ(cmyka.pf.DirectComponentCount(s.cyan_sep), 1);
  EXPECT_EQ(cmyka.pf.DirectComponentCount(s.six), 6);
  // A DeviceN space whose spot colorants are not all described (in its
  // Colorants dictionary) is known only as a whole through its tint
  // transform: it is painted through the alternate space, not split onto
  // plates. Process colorants and None need no description.
  EXPECT_EQ(cmyka.pf.DirectComponentCount(s.bare_xy), 0);
  EXPECT_EQ(cmyka.pf.DirectComponentCount(s.half_xy), 0);
  EXPECT_EQ(cmyka.pf.DirectComponentCount(s.process_n), 3);
  EXPECT_EQ(page.pf.DirectComponentCount(s.bare_xy), 0);
  Int32 through = -1;
  page.Convert(s.bare_xy, ColorPt(1, 1), 1, false, 3, &through);
  EXPECT_EQ(through, 0);
  // Suspended while a soft mask renders or a knockout result is bound.
  cmyka.pf.m_smask_in_progress = true;
  EXPECT_EQ(cmyka.pf.DirectComponentCount(s.six), 0);
}

// A plan made once for a space gives the records and paint kinds that
// ConvertColor gives colour by colour, on gray, BGRA and CMYKA pages, with
// and without overprint simulation; it refuses Indexed spaces and colours
// painted plate by plate.
TEST_F(SeparationPlatesTest, ProcessPlanMatchesConvertColor) {
  Spaces s;
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB(), cmyk = ColorSpace::CreateDeviceCMYK(),
                   gray = ColorSpace::CreateDeviceGray();
  const ColorPt colours[] = {ColorPt(0, 0, 0, 0),        ColorPt(1, 1, 1, 1),   ColorPt(0.5, 0.25, 0.75, 0.1),
                             ColorPt(0.998, 0.002, 0.5, 0.5), ColorPt(-0.2, 1.3, NAN, 0.3)};
  const ColorSpace* spaces[] = {&rgb, &cmyk, &gray, &s.gold, &s.none, &s.cyan_sep, &s.six, &s.indexed_rgb};
  for (UInt32 channels : {1u, 3u, 4u})
    for (bool sim : {false, true})
      for (const ColorSpace* cs : spaces)
        for (bool flag : {false, true})
          for (double alpha : {1.0, 0.4}) {
            SCOPED_TRACE(testing::Message() << channels << " sim " << sim << " space " << cs->GetType() << " flag "
                                            << flag << " alpha " << alpha);
            Page page(channels);
            page.pf.m_overprint_sim = sim;
            SeparationPlates::ProcessPlan plan;
            const bool planned = page.pf.PlanProcessColor(*cs, flag, alpha, 1, plan);
            const bool direct = cs->GetType() != ColorSpace::e_indexed && page.pf.DirectComponentCount(*cs) >= 1;
            EXPECT_EQ(planned, cs->GetType() != ColorSpace::e_indexed && !direct);
            if (!planned) continue;
            for (const ColorPt& c : colours) {
              page.pf.m_paint_kind = -1;
              const Bytes want = page.Convert(*cs, c, alpha, flag, 1);
              const Int32 want_kind = page.pf.m_paint_kind;
              page.pf.m_paint_kind = -1;
              Bytes got(kColorRecordBytes, 0xEE);
              page.pf.ProcessColorRecord(plan, *cs, c, got.data());
              EXPECT_EQ(got, want);
              EXPECT_EQ(page.pf.m_paint_kind, want_kind);
            }
          }
}

TEST_F(SeparationPlatesTest, PlatesByKindAndName) {
  Page page(4);
  SeparationPlate* c = page.pf.GetPlateByKind(2, ColorSpace::CreateDeviceCMYK(), 5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->name, "Yellow");
  EXPECT_EQ(c->Plane(), nullptr);  // no plane for a plate made by kind
  EXPECT_EQ(page.pf.GetPlateByKind(2, ColorSpace::CreateDeviceCMYK(), 0), c);
  EXPECT_EQ(page.plates.Count(), 1u);

  EXPECT_TRUE(page.pf.m_all_plates_off);
  SeparationPlate* none = page.pf.GetPlateByName("None", ColorSpace(), 0);
  EXPECT_TRUE(page.pf.m_all_plates_off);
  EXPECT_EQ(page.pf.GetPlateByName("None", ColorSpace(), 0), none);
  EXPECT_EQ(page.plates.Count(), 2u);
  SeparationPlate* gold = page.pf.GetPlateByName("Gold", ColorSpace(), 0);
  EXPECT_FALSE(page.pf.m_all_plates_off);
  ASSERT_NE(gold->Plane(), nullptr);
  EXPECT_EQ(gold->width, 4u);
  EXPECT_EQ(gold->height, 3u);
  for (UInt32 i = 0; i < 12; ++i) EXPECT_EQ(gold->Plane()[i], 0);
  EXPECT_EQ(page.pf.m_component_plate, (std::vector<Int32>{0, 0, 1, 1, 2}));
  EXPECT_EQ(page.pf.m_plate_state, (std::vector<Int32>{0, 1, 0}));
}

TEST_F(SeparationPlatesTest, SpotPlatesAreCapped) {
  Page page(3);
  for (int i = 0; i < 10000; ++i) page.pf.GetPlateByName(("Spot" + std::to_string(i)).c_str(), ColorSpace(), 0);
  EXPECT_EQ(page.plates.SpotCount(), PlateList::kMaxSpotPlates);
  EXPECT_EQ(page.pf.GetPlateByName("One more", ColorSpace(), 0), nullptr);
  // A plate that exists is still found.
  EXPECT_NE(page.pf.GetPlateByName("Spot3", ColorSpace(), 0), nullptr);
  // A space that would need a new plate converts through its alternate.
  Spaces s;
  EXPECT_EQ(page.pf.DirectComponentCount(s.gold), 0);
  Int32 n = -1;
  page.Convert(s.gold, ColorPt(1), 1, false, 3, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(SeparationPlatesTest, TooManyTintsNeverOverrunTheRecord) {
  Spaces s;
  Page page(4);
  ColorPt override_tints;
  override_tints.SetColorantNum(40);
  for (Int32 i = 0; i < 40; ++i) override_tints.Set(i, 1.0);
  const Int32 count = 40;
  Bytes p(kColorRecordBytes + 8, 0xEE);
  ColorPt scratch;
  const Int32 n = page.pf.ConvertColor(s.cyan_spot, ColorPt(1, 1), scratch, p.data(), false, 1, 3,
                                       &override_tints, &count);
  EXPECT_EQ(n, 32);
  EXPECT_EQ(p[31], 255);
  EXPECT_EQ(p[32], 255);   // the alpha
  EXPECT_EQ(p[33], 0xEE);  // nothing past the record
  // A DeviceN space of forty colorants is refused by the colour layer.
  ColorDoc doc;
  std::string names;
  for (int i = 0; i < 40; ++i) names += " /C" + std::to_string(i);
  doc.Object(10, "[/DeviceN [" + names + "] /DeviceCMYK 11 0 R]");
  doc.Object(11, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>");
  doc.Open();
  EXPECT_THROW(ColorSpace(doc.Get(10)).GetComponentNum(), Common::Exception);
}

TEST_F(SeparationPlatesTest, FillPlates) {
  Spaces s;
  {  // Indexed over RGB: only the per-plate lists.
    Page page(4);
    page.pf.GetPlateByName("Gold", ColorSpace(), 0);
    ColorPt reordered(9, 9, 9, 9);
    Int32 count = 77;
    page.pf.PrepareFillPlates(s.indexed_rgb, nullptr, nullptr, nullptr, &count);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(page.pf.m_plate_painted, (std::vector<Int32>{0}));
    EXPECT_TRUE(page.pf.m_component_plate.empty());
    EXPECT_FALSE(page.pf.m_all_plates_off);
  }
  for (const UInt32 channels : {3u, 4u}) {
    // A Separation of a process colorant.
    SCOPED_TRACE(channels);
    Page page(channels);
    ColorPt reordered, colour(0.25);
    Int32 count = 0;
    page.pf.PrepareFillPlates(s.cyan_sep, nullptr, &colour, &reordered, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(reordered.Get(0), 0.25);
    ASSERT_EQ(page.plates.Count(), 1u);
    EXPECT_EQ(page.plates[0].channel, 0);
    EXPECT_EQ(page.plates[0].value, channels == 4 ? -1 : 0);
    EXPECT_FALSE(page.pf.m_all_plates_off);
  }
  {  // "None" on a page without plates paints nothing; "All" paints.
    Page page(4);
    Int32 count = 5;
    page.pf.PrepareFillPlates(s.none, nullptr, nullptr, nullptr, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(page.pf.m_all_plates_off);
    page.pf.PrepareFillPlates(s.all, nullptr, nullptr, nullptr, &count);
    EXPECT_FALSE(page.pf.m_all_plates_off);
    EXPECT_TRUE(page.plates[1].is_all);
    EXPECT_EQ(page.pf.m_plate_state.back(), kPlateAll);
  }
  for (const UInt32 channels : {3u, 4u}) {
    // DeviceN of cyan and a spot: reordered (cyan, spot), plates in order.
    SCOPED_TRACE(channels);
    Page page(channels);
    ColorPt reordered, colour(0.3, 0.6);
    Int32 count = 0;
    page.pf.PrepareFillPlates(s.cyan_spot, nullptr, &colour, &reordered, &count);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(reordered.Get(0), 0.3);
    EXPECT_DOUBLE_EQ(reordered.Get(1), 0.6);
    ASSERT_EQ(page.plates.Count(), 2u);
    EXPECT_EQ(page.plates[0].channel, 0);
    EXPECT_EQ(page.plates[0].value, channels == 4 ? -1 : 0);
    EXPECT_EQ(page.plates[1].name, "Spot");
    EXPECT_EQ(page.plates[1].value, 1);
    EXPECT_EQ(page.pf.m_component_plate, (std::vector<Int32>{0, 1}));
  }
  {  // Six spot components: positions 0..5, reordered grown to six.
    Page page(4);
    ColorPt reordered, colour;
    colour.SetColorantNum(6);
    for (Int32 i = 0; i < 6; ++i) colour.Set(i, i / 10.0);
    Int32 count = 0;
    page.pf.PrepareFillPlates(s.six, nullptr, &colour, &reordered, &count);
    EXPECT_EQ(count, 6);
    EXPECT_DOUBLE_EQ(reordered.Get(5), 0.5);
    ASSERT_EQ(page.plates.Count(), 6u);
    EXPECT_EQ(page.plates[5].value, 5);
  }
  {  // Two components named Cyan: the colour space maps the first to the
     // process plate; the second is a spot colorant of that name.
    Page page(4);
    ColorPt reordered, colour(0.2, 0.9);
    Int32 count = 0;
    page.pf.PrepareFillPlates(s.two_cyan, nullptr, &colour, &reordered, &count);
    EXPECT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(reordered.Get(0), 0.2);
    EXPECT_DOUBLE_EQ(reordered.Get(1), 0.9);
    ASSERT_EQ(page.plates.Count(), 2u);
    EXPECT_EQ(page.plates[0].channel, 0);
    EXPECT_EQ(page.plates[1].channel, -1);
  }
  {  // An "All" component: the plate's flag is cleared, its state stays 2.
    Page page(4);
    page.pf.PrepareFillPlates(s.all_n, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(page.plates.Count(), 2u);
    EXPECT_FALSE(page.plates[1].is_all);
    EXPECT_EQ(page.pf.m_plate_state[1], kPlateAll);
  }
  {  // Indexed over DeviceN: index 3 is looked up for the colour 2.6.
    Page page(4);
    ColorPt reordered, colour(2.6);
    Int32 count = 0;
    page.pf.PrepareFillPlates(s.indexed_n, nullptr, &colour, &reordered, &count);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(reordered.Get(0), 0x40 / 255.0, 1e-9);
    EXPECT_NEAR(reordered.Get(1), 1.0, 1e-9);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
