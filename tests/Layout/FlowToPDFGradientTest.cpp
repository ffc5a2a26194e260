// Gradient paint through the PDF content writer: shading patterns laid out
// from the current point, soft masks for transparent stops, and the
// rendered result.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/GradientPaint.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace PDF {
namespace {

// Draws gradients on a 100 pt square page and checks the outcome in the PDF objects, through qpdf
// and in rendered pixels. Render passes a fresh FlowToPDFStream to a test's script, saves the
// document, runs qpdf and pdftoppm on the file and collects the results in a Rendered. Script
// coordinates run 40 to the point, so 4000 spans the page. The last test skips all this and calls
// CreateGradientPattern directly for geometry and stop positions.
std::string Content(const Page& page) {
  SDF::Obj* c = page.GetSDFObj()->FindObj("Contents")->Resolve();
  // When the page has an array of streams, only the last one is returned.
  if (c->IsArray()) c = c->GetAt(c->Size() - 1)->Resolve();
  Filters::Filter::Ptr f = c->GetDecodedStream();
  std::string out;
  Filters::FilterReader r(*f);
  Byte buf[4096];
  for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

// Two stops at the ends of a horizontal run of dx units. Colours are ARGB, so 0xFFFF0000 is opaque
// red.
Layout::Gradient Linear(UInt32 from, UInt32 to, Int32 dx) {
  Layout::Gradient g;
  g.type = Layout::Gradient::kLinear;
  g.direction_x = dx;
  g.stops.push_back(Layout::GradientStop{0.0, from});
  g.stops.push_back(Layout::GradientStop{1.0, to});
  return g;
}

// Resolving first lets the array be direct or indirect. The entry must exist, since a null pointer
// is not handled.
std::vector<double> Numbers(SDF::Obj* a) {
  std::vector<double> v;
  for (UInt32 i = 0; i < a->Resolve()->Size(); ++i) v.push_back(a->Resolve()->GetAt(i)->GetNumber());
  return v;
}

struct Rendered {
  // Stays -1 if the qpdf command did not exit normally.
  int qpdf = -1;
  // Left empty when rendering fails or the picture has another size, so tests assert on it before
  // reading pixels.
  std::vector<Byte> rgb;  // 100 x 100 pixels at 72 dpi
  std::string content;
  // Points into the document, so the caller has to hold its own reference to doc while using it.
  SDF::Obj* resources = nullptr;
};

// A 100 x 100 pt page drawn by `script`, checked and rendered by poppler.
Rendered Render(RefCountedPtr<SDF::SDFDoc> doc, const std::function<void(FlowToPDFStream&)>& script) {
  PDFDoc pdf(doc);
  {
    // The inner scope destroys the writer before the page is read and saved, so whatever it does
    // on destruction is already in the document.
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(4000, 4000);
    script(out);
    out.EndPage();
  }
  Rendered r;
  r.content = Content(pdf.GetPage(1));
  r.resources = pdf.GetPage(1).GetSDFObj()->FindObj("Resources")->Resolve();
  testing_support::TempDir dir;
  const std::string file = dir.File("g.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  const int rc = std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str());
  // A shell that cannot find qpdf exits with 127, so a missing tool fails the tests' check for 0
  // too.
  r.qpdf = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  if (std::system(("pdftoppm -r 72 -singlefile '" + file + "' '" + dir.File("g") + "' 2>/dev/null").c_str()) == 0) {
    std::ifstream in(dir.File("g.ppm"), std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // One whitespace byte separates the PPM header from the pixels, and >> leaves it unread.
    // Without this every colour byte would be off by one.
    in.get();
    // Pixel relies on rows of exactly 100 pixels, so any other size is dropped.
    if (magic == "P6" && w == 100 && h == 100) {
      r.rgb.resize(100 * 100 * 3);
      in.read(reinterpret_cast<char*>(r.rgb.data()), r.rgb.size());
    }
  }
  return r;
}

// Row 0 is the top of the page, unlike PDF's y axis. Pixel (3, 50) starts at byte (50 * 100 + 3) *
// 3 = 15009. There is no range check.
const Byte* Pixel(const Rendered& r, int x, int y) { return r.rgb.data() + (y * 100 + x) * 3; }

TEST(FlowToPDFGradientTest, LinearFillShadesAcrossThePath) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  const Rendered r = Render(doc, [](FlowToPDFStream& out) {
    out.SetStrokeColor(0);
    out.SetFillGradient(Linear(0xFFFF0000u, 0xFF0000FFu, 4000));
    out.Rect(0, 0, 4000, 4000);
    out.ClosePath();
  });
  EXPECT_NE(r.content.find("/Pattern cs"), std::string::npos) << r.content;
  SDF::Obj* patterns = r.resources->FindObj("Pattern")->Resolve();
  ASSERT_EQ(patterns->Size(), 1u);
  SDF::Obj* pattern = patterns->DictBegin()->second->Resolve();
  EXPECT_EQ(pattern->FindObj("PatternType")->GetNumber(), 2);
  SDF::Obj* shading = pattern->FindObj("Shading")->Resolve();
  EXPECT_EQ(shading->FindObj("ShadingType")->GetNumber(), 2);
  // From the page's top-left corner, where the gradient was set, across.
  EXPECT_EQ(Numbers(shading->FindObj("Coords")), (std::vector<double>{0, 100, 100, 100}));
  SDF::Obj* stitch = shading->FindObj("Function")->Resolve();
  EXPECT_EQ(stitch->FindObj("FunctionType")->GetNumber(), 3);
  // Each of the two stops gives a bound. A stitching function has one more subfunction than
  // bounds, hence 3, and two Encode numbers for each, hence 6.
  EXPECT_EQ(Numbers(stitch->FindObj("Bounds")), (std::vector<double>{0, 1}));
  EXPECT_EQ(stitch->FindObj("Functions")->Resolve()->Size(), 3u);
  EXPECT_EQ(Numbers(stitch->FindObj("Encode")).size(), 6u);
  EXPECT_EQ(r.qpdf, 0);
  ASSERT_FALSE(r.rgb.empty());
  // The samples sit just inside the edges. At x 3 the blend is about 3.5% along, so red is near
  // 246 and blue near 9, which leaves the limits room for renderer differences.
  const Byte* left = Pixel(r, 3, 50);
  const Byte* right = Pixel(r, 96, 50);
  EXPECT_GT(left[0], 220);
  EXPECT_LT(left[2], 40);
  EXPECT_LT(right[0], 40);
  EXPECT_GT(right[2], 220);
}

TEST(FlowToPDFGradientTest, TransparentStopsMaskThePathAndLaterPathsAreUnmasked) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  const Rendered r = Render(doc, [](FlowToPDFStream& out) {
    out.SetStrokeColor(0);
    // Opaque black on the left, fully transparent on the right.
    out.SetFillGradient(Linear(0xFF000000u, 0x00000000u, 4000));
    out.Rect(0, 0, 4000, 2000);
    out.ClosePath();
    out.SetFillColor(0xFF00FF00u);
    // Moves 50 pt down, so the second rectangle fills the lower half of the page and meets the
    // first without overlapping it.
    out.MoveRelative(0, 2000);
    out.Rect(0, 0, 4000, 2000);
    out.ClosePath();
  });
  EXPECT_EQ(r.qpdf, 0);
  SDF::Obj* ext = r.resources->FindObj("ExtGState")->Resolve();
  // The mask and its reset sit in separate graphics state entries, found here in whatever order
  // the dictionary gives them.
  bool luminosity = false, none = false;
  for (auto it = ext->DictBegin(); it != ext->DictEnd(); ++it) {
    SDF::Obj* mask = it->second->Resolve()->FindObj("SMask");
    if (mask == nullptr) continue;
    // A soft mask stays in the graphics state until replaced, so the green path needs an entry
    // that sets it to None.
    if (mask->Resolve()->IsName()) none = std::string(mask->Resolve()->GetName()) == "None";
    if (mask->Resolve()->IsDict()) {
      luminosity = std::string(mask->Resolve()->FindObj("S")->GetName()) == "Luminosity";
      SDF::Obj* group = mask->Resolve()->FindObj("G")->Resolve();
      // The mask covers just the first rectangle: 2000 units are 50 pt, so it reaches from y 50 to
      // the top at 100.
      EXPECT_EQ(Numbers(group->FindObj("BBox")), (std::vector<double>{0, 50, 100, 100}));
    }
  }
  EXPECT_TRUE(luminosity);
  EXPECT_TRUE(none);
  ASSERT_FALSE(r.rgb.empty());
  // Row 25 runs through the middle of the masked rectangle and row 75 through the middle of the
  // green one.
  EXPECT_LT(Pixel(r, 3, 25)[0], 40);   // opaque black
  EXPECT_GT(Pixel(r, 96, 25)[0], 215);  // the white page shows through
  EXPECT_GT(Pixel(r, 96, 75)[1], 220);  // the green path below is not masked
  EXPECT_LT(Pixel(r, 96, 75)[0], 40);
}

TEST(FlowToPDFGradientTest, RadialAndOddStops) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  Layout::Gradient g;
  g.type = Layout::Gradient::kRadial;
  g.start_x = 400;
  g.start_y = 400;
  g.direction_x = 300;
  g.direction_y = 400;
  // Out of order, outside [0, 1] and not a number: bounds still rise.
  for (double t : {0.5, 0.2, 2.0, std::nan("")}) g.stops.push_back(Layout::GradientStop{t, 0xFF808080u});
  SDF::Obj* pattern = CreateGradientPattern(*doc, g, 10, 90, false);
  ASSERT_NE(pattern, nullptr);
  SDF::Obj* shading = pattern->Resolve()->FindObj("Shading")->Resolve();
  EXPECT_EQ(shading->FindObj("ShadingType")->GetNumber(), 3);
  // Centre: (10, 90) moved 400 / 40 = 10 pt right and 10 pt down gives (20, 80). Radius: the
  // direction (300, 400) is 500 long, which is 12.5 pt.
  EXPECT_EQ(Numbers(shading->FindObj("Coords")), (std::vector<double>{20, 80, 0, 20, 80, 12.5}));
  const std::vector<double> bounds = Numbers(shading->FindObj("Function")->Resolve()->FindObj("Bounds"));
  // In stop order, 0.5 stays, 0.2 is raised to the 0.5 before it, 2.0 is cut to 1 and the NaN
  // comes out as 1.
  EXPECT_EQ(bounds, (std::vector<double>{0.5, 0.5, 1, 1}));
  // A gradient without stops yields no pattern, so callers have to expect null.
  Layout::Gradient empty;
  EXPECT_EQ(CreateGradientPattern(*doc, empty, 0, 0, false), nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
