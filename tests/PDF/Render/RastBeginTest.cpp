// The set-up of a page render: format checks and their messages, the
// visible rectangle, the overprint decision, the render components and the
// render path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ColorTestSupport.h"
#include "CMS/CMSBase.h"
#include "PDF/Page.h"
#include "PDF/Render/RastBegin.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "PagePixels.h"

using namespace zel;
using namespace zel::PDF;

namespace {

// The document is opened from the characters in bytes, so the two travel together; bytes is
// declared first and therefore outlives doc on destruction. page() relies on MakeDoc giving the
// page object number 3.
struct Doc {
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  Page page() const { return Page(doc->GetObj(3)); }
};

// Object numbers are fixed: 1 catalog, 2 page tree, 3 page, 4 info. The extra bodies count up from
// 10, so extra[0] is what "10 0 R" in page_entries refers to. An empty info leaves out both object
// 4 and the trailer's /Info entry.
Doc MakeDoc(const std::string& page_entries, const std::string& info = "", const std::vector<std::string>& extra = {}) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + page_entries + " >>");
  if (!info.empty()) b.Object(4, info);
  for (size_t i = 0; i < extra.size(); ++i) b.Object(static_cast<int>(10 + i), extra[i]);
  Doc d;
  d.bytes = b.FinishClassic(info.empty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 4 0 R");
  d.doc = std::make_unique<SDF::SDFDoc>(d.bytes.data(), d.bytes.size());
  return d;
}

const auto Collect = test::CollectErrors;

struct Outcome {
  bool result = false;
  RastSetup setup;
  std::vector<std::string> errors;
  bool overprint = false;
};

// Runs RastBegin on the page and gathers what it returns, fills in and reports. The settings come
// by value, so pointing their error callback at this outcome's list leaves the caller's copy as it
// was.
Outcome Begin(const Doc& d, RastSettings settings, Int32 comps = 4, const Byte* buffer = nullptr, Int32 w = 10,
          Int32 h = 10, const Common::Rect* clip = nullptr) {
  Outcome r;
  settings.error_callback = Collect;
  settings.error_data = &r.errors;
  r.result = RastBegin(settings, d.page(), buffer, w, h, comps, false, clip, nullptr, r.overprint, r.setup);
  return r;
}

// Holds only for exactly one report: a second error fails the check even if the wanted text is
// among them.
bool Contains(const std::vector<std::string>& errors, const std::string& text) {
  return errors.size() == 1 && errors[0].find("Message: " + text) != std::string::npos;
}

TEST(RastBegin, FormatChecksAndTheirMessages) {
  const Doc d = MakeDoc("/Resources << >>");
  const Byte buffer[4] = {};
  Outcome three = Begin(d, {}, 3);
  EXPECT_FALSE(three.result);
  EXPECT_TRUE(Contains(three.errors, "The rasterizer supports only BGRA and CMYKA format."));
  RastSettings post;
  post.post_process_mode = 1;
  Outcome five = Begin(d, post, 5);
  EXPECT_TRUE(Contains(five.errors, "Rasterizer post process modes only supported for BGRA format"));
  // The size check needs a real buffer to fire, hence the four bytes here.
  Outcome zero = Begin(d, {}, 4, buffer, 0, 10);
  EXPECT_TRUE(Contains(zero.errors,
                       "Both the width and the height of the rasterizer's output image have to be greater than zero."));
  // Without a buffer a zero width passes.
  EXPECT_TRUE(Begin(d, {}, 4, nullptr, 0, 10).result);
}

TEST(RastBegin, ClipOutsideThePageEndsQuietly) {
  const Doc d = MakeDoc("/Resources << >>");
  // The media box is 0..100 on both axes: the first rectangle misses it altogether, the second
  // overlaps it in 50..100, which becomes the visible range.
  const Common::Rect away(200, 200, 300, 300), part(50, 50, 150, 150);
  Outcome r = Begin(d, {}, 4, nullptr, 10, 10, &away);
  EXPECT_FALSE(r.result);
  EXPECT_TRUE(r.errors.empty());
  Outcome p = Begin(d, {}, 4, nullptr, 10, 10, &part);
  ASSERT_TRUE(p.result);
  EXPECT_EQ(p.setup.visible.x1, 50);
  EXPECT_EQ(p.setup.visible.x2, 100);
}

// Mode 2 decides from the info dictionary: a PDF/X text in either the version or the conformance
// entry turns overprint on, while empty strings or other keys do not. Mode 1 turns it on with no
// info at all.
TEST(RastBegin, OverprintByMode) {
  RastSettings two;
  two.overprint_mode = 2;
  const struct {
    std::string info;
    bool on;
  } cases[] = {
      {"<< /GTS_PDFXConformance () /GTS_PDFXVersion (PDF/X-1:2001) >>", true},
      {"<< /GTS_PDFXConformance (PDF/X-1a:2001) >>", true},
      {"<< /GTS_PDFXConformance () /GTS_PDFXVersion () >>", false},
      {"<< /Title (x) >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info);
    Outcome r = Begin(MakeDoc("/Resources << >>", c.info), two);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.setup.overprint, c.on);
    // Overprint composes in 5 components and takes the general path.
    EXPECT_EQ(r.setup.render_components, c.on ? 5 : 4);
    EXPECT_EQ(r.setup.render_path, c.on ? 2 : 0);
  }
  RastSettings one;
  one.overprint_mode = 1;
  EXPECT_TRUE(Begin(MakeDoc("/Resources << >>"), one).setup.overprint);
}

// A page group's colour space chooses the blending space only where a
// colour-management engine exists.
class RastBeginWithEngine : public test::ColorManagementOn {};

// Components and path vary separately: the CMYK group changes both, but Multiply keeps 4
// components and changes only the path. The pages have no content stream, so the blend mode is
// found through the resources, even one level down in a form.
TEST_F(RastBeginWithEngine, ComponentsAndRenderPath) {
  const struct {
    const char* name;
    std::string page;
    Int32 components, path;
  } cases[] = {
      {"plain", "/Resources << >>", 4, 0},
      {"CMYK group", "/Group << /S /Transparency /CS /DeviceCMYK >> /Resources << >>", 5, 2},
      {"RGB group", "/Group << /S /Transparency /CS /DeviceRGB >> /Resources << >>", 4, 0},
      {"Normal blend", "/Resources << /ExtGState << /G << /BM /Normal >> >> >>", 4, 0},
      {"Multiply in a form", "/Resources << /XObject << /F 10 0 R >> >>", 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each document carries the form as object 10, but only the last case's resources name it.
    Outcome r = Begin(MakeDoc(c.page, "",
                          {"<< /Type /XObject /Subtype /Form /Resources << /ExtGState << /G << /BM /Multiply >> >> >> "
                           "/Length 0 >>\nstream\n\nendstream"}),
                  {});
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.setup.render_components, c.components);
    EXPECT_EQ(r.setup.render_path, c.path);
  }
  // This has to follow the loop, whose CMYK case needs the engine. The same page that gave 5
  // components there gives 4 now.
  CMS::SetColorManagement(CMS::e_disabled);
  const Outcome r = Begin(MakeDoc(cases[1].page), {});
  ASSERT_TRUE(r.result);
  EXPECT_EQ(r.setup.render_components, 4);
}

}  // namespace
