// A laid-out box fits what its content draws: sizing modes that scale or
// shrink the content to the room inside its padding, and the box's content
// transformation, aligned in that room. Checked on the fitting matrix
// itself and on the drawing the engine's pages make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "Layout/FlowDocument/Template/SimpleTemplateNode.h"
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/Util/LaidOutBoxGeometry.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;

TEST(BoxContentFit, MatrixScalesShrinksAndAligns) {
  struct Case {
    const char* name;
    UInt8 mode_h, mode_v, align_h, align_v;
    Common::Matrix2D matrix;
    IntRect content;
    double expected[6];  // a, b, c, d, h, v
  };
  const Common::Matrix2D identity;
  const Case cases[] = {
      {"scaled up to the room", 2, 2, 1, 1, identity, {0, 0, 100, 50}, {2, 0, 0, 2, 10, 20}},
      {"scaled down to the room", 2, 2, 1, 1, identity, {0, 0, 400, 400}, {0.5, 0, 0, 0.25, 10, 20}},
      {"smaller content is not shrunk, only centred", 3, 3, 2, 2, identity, {0, 0, 100, 50}, {1, 0, 0, 1, 60, 45}},
      {"larger content shrunk to the end", 3, 3, 3, 3, identity, {20, 30, 400, 200}, {0.5, 0, 0, 0.5, 0, 5}},
      {"mode 4 shrinks its axis only", 4, 1, 1, 1, identity, {0, 0, 400, 400}, {0.5, 0, 0, 1, 10, 20}},
      {"transformation scale, centred", 1, 1, 2, 2, Common::Matrix2D(1, 0, 0, 0.5, 0, 0), {0, 0, 100, 100},
       {1, 0, 0, 0.5, 60, 45}},
      {"quarter turn at the start", 1, 1, 1, 1, Common::Matrix2D(0, 1, -1, 0, 0, 0), {0, 0, 100, 50},
       {0, 1, -1, 0, 60, 20}},
      {"no alignment keeps the matrix's own move", 2, 2, 6, 6, Common::Matrix2D(1, 0, 0, 1, 5, 7), {0, 0, 100, 50},
       {2, 0, 0, 2, 5, 7}},
      {"nothing drawn across: no scale", 2, 2, 1, 1, identity, {0, 0, 0, 50}, {1, 0, 0, 2, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentFitSettings fit;
    fit.mode[0] = c.mode_h;
    fit.mode[1] = c.mode_v;
    fit.align[0] = c.align_h;
    fit.align[1] = c.align_v;
    fit.room_x = 10;
    fit.room_y = 20;
    fit.room_width = 200;
    fit.room_height = 100;
    fit.matrix = c.matrix;
    const Common::Matrix2D m = ContentFitMatrix(fit, c.content.x, c.content.y, c.content.width, c.content.height);
    const double got[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << "coefficient " << i;
  }
  // A room of no width leaves that axis unscaled.
  ContentFitSettings flat;
  flat.mode[0] = flat.mode[1] = 2;
  flat.room_height = 100;
  const Common::Matrix2D m = ContentFitMatrix(flat, 0, 0, 50, 50);
  EXPECT_DOUBLE_EQ(m.m_a, 1);
  EXPECT_DOUBLE_EQ(m.m_d, 2);
}

// The page's drawing measured as it lands: paths, images and glyph
// origins under the transformations opened around them; laid-out area
// marks are left out, so only what is painted counts.
class DrawnBounds final : public BBoxFindingStream {
 public:
  void OnBoundingBox(Int32, Int32, Int32, Int32, Int32) override {}
  void ShowGlyphs(const GlyphRunView&) override {}
  IntRect Bounds() const { return IntRect{GetBox().x, GetBox().y, GetBox().w, GetBox().h}; }
};

std::string Text(const IntRect& r) {
  return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height) + ")";
}

constexpr Int32 kLeft = 2880, kTop = 2880;

TEST(BoxContentFit, PagesDrawFittedContent) {
  // A box of 100 x 50 pt holding one box with a painted background, in the
  // flow and as the content of a float standing at the column's top left:
  // both fit their content alike.
  struct Case {
    const char* name;
    UInt8 mode;  // on both axes
    UInt8 justification_v;
    double child_w, child_h;
    int transform;  // 0 none, 1 half size, 2 a quarter turn (alignments at the start)
    IntRect drawn;
  };
  const Case cases[] = {
      {"a plain box draws its content as placed", 1, 1, 50, 20, 0, {kLeft, kTop, 2000, 800}},
      {"scaled up to the box", 2, 1, 50, 20, 0, {kLeft, kTop, 4000, 2000}},
      {"scaled to the box, taller than it", 2, 1, 50, 100, 0, {kLeft, kTop, 4000, 2000}},
      {"smaller content is not shrunk", 3, 1, 50, 20, 0, {kLeft, kTop, 2000, 800}},
      {"smaller content stays centred", 3, 2, 50, 20, 0, {kLeft, kTop + 600, 2000, 800}},
      {"taller content is shrunk into the box", 3, 1, 50, 100, 0, {kLeft, kTop, 2000, 2000}},
      {"mode 4 shrinks too", 4, 1, 50, 100, 0, {kLeft, kTop, 2000, 2000}},
      {"transformation at half size, centred", 1, 1, 50, 20, 1, {kLeft + 1500, kTop + 800, 1000, 400}},
      {"a quarter turn at the start", 1, 1, 50, 20, 2, {kLeft, kTop, 800, 2000}},
  };
  for (const bool in_float : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (in_float ? ", in a float" : ", in the flow"));
      FlowDoc t;
      iContentNode* parent = t.Body();
      if (in_float) {
        SimpleFloatingBox* f =
            FlowDoc::ColumnFloat(t.Body()->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1)));
        f->SetHorizontalAlignment(1);
        parent = f;
      }
      SimpleBox* box = FlowDoc::Box(parent, 100, 50);
      box->SetHorizontalScalability(c.mode);
      box->SetVerticalScalability(c.mode);
      box->SetVerticalJustification(c.justification_v);
      if (c.transform == 1) box->GetOrCreateTransformation().Scale(0.5, 0.5);
      if (c.transform == 2) {
        box->GetOrCreateTransformation().Rotate(90).SetHorizontalCenterAlignment(1).SetVerticalCenterAlignment(1);
      }
      FlowDoc::Box(box, c.child_w, c.child_h)->SetBackgroundColor(0xFF336699);
      DrawnBounds h;
      auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
      ASSERT_EQ(flow_test::PaginateAll(*p), 1);
      EXPECT_EQ(Text(h.Bounds()), Text(c.drawn));
    }
}

TEST(BoxContentFit, ALaidOutSizeWithScalingBytesScalesThePicture) {
  // A list label's picture box is given a smaller laid-out size and the
  // scaling bytes 2, 2: its 40 x 20 pt picture is drawn at that size.
  FlowDoc t;
  SimpleBox* source = FlowDoc::Box(t.Body(), 40, 20);
  FlowDoc::Box(source, 40, 20)->SetBackgroundColor(0xFF000000);
  DrawnBounds h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  auto* box = dynamic_cast<MutableBox*>(source->CreateMutable(nullptr, &p->Context()));
  ASSERT_NE(box, nullptr);
  box->SetLaidOutSize(400, 200);
  box->SetScalingBytes(2, 2);
  PageContentBuffer out;
  PlacementRecord record = flow_test::AreaAt(out, kLeft, kTop, 18720, 20000);
  ASSERT_EQ(flow_test::PlaceDirect(*box, record), flow_test::Reported::kWhole);
  out.Replay(h);
  EXPECT_EQ(Text(h.Bounds()), Text(IntRect{kLeft, kTop, 400, 200}));
}

TEST(BoxContentFit, TransformationThatAffectsTheResultSetsAGrowingBoxsHeight) {
  // A box growing to its content, holding a box 50 x 20 pt turned a
  // quarter: with the transformation affecting its result it is as tall as
  // the turned content, else as its content was laid out.
  for (const bool affects : {false, true}) {
    SCOPED_TRACE(affects);
    FlowDoc t;
    SimpleBox* box = FlowDoc::Box(t.Body(), 100, 10);
    box->SetVerticalScalability(MutableBox::kBoxExpandToContents);
    box->GetOrCreateTransformation().Rotate(90).SetAffectsResultBox(affects);
    FlowDoc::Box(box, 50, 20);
    FlowDoc::Box(t.Body(), 0, 10);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto boxes = flow_test::Boxes(flow_test::Pages(h).at(0), 1);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].h, affects ? 2000 : 800);
    EXPECT_EQ(boxes[2].y, kTop + (affects ? 2000 : 800));
  }
}

TEST(BoxContentFit, TemplateQrCodeFillsAWideBox) {
  // A QR code of a template tag in a box 100 x 50 pt: the code is drawn
  // square at the box's width and its box's transformation makes it as
  // tall as the box.
  SimpleFlowDocument doc;
  SimpleParagraph* paragraph = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const StyleHandle style = doc.GetStyleManager()->CreateTextStyle();
  auto* node = AddTemplateNode(*paragraph, StringRef("tag"), style);
  AddTextRun(*node, StringRef("{{tag}}"), style, kInsertAtPosition, PositionRef(-1));
  Template::TemplateOptions options;
  FillContext context;
  context.path.Push(doc.GetCurrentSection());
  context.path.Push(paragraph);
  context.path.Push(node);
  context.options = &options;
  node->Fill(Common::WorkerVar::FromJson(StringRef(R"({"qr_code":"hello","width":100,"height":50})")), context);
  DrawnBounds h;
  auto p = doc.CreatePagination(*doc.GetPaginationDescription(), h, nullptr);
  ASSERT_GE(flow_test::PaginateAll(*p), 1);
  const IntRect drawn = h.Bounds();
  EXPECT_EQ(drawn.width, 4000);
  EXPECT_EQ(drawn.height, 2000);
  EXPECT_EQ(drawn.x, kLeft);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
