// Boxes of a flow document laid out into PDF draw their backgrounds under
// their content: the colour, rounded by the corner ratio, and the picture,
// stretched over the box or tiled inside it. pdftoppm renders the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "Common/TextHelpers.h"
#include "Filters/URIDataProvider.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/ImageSource.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "tests/Image/ImportTestSupport.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

struct Box {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;  // the non-white pixels' bounds
};

Box Bounds(const testing_support::GrayPicture& page) {
  Box b;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.At(x, y) < 250) {
        if (b.x0 < 0 || x < b.x0) b.x0 = x;
        if (b.y0 < 0) b.y0 = y;
        if (x > b.x1) b.x1 = x;
        b.y1 = y;
      }
  return b;
}

TEST(BoxDecorationPdfTest, BackgroundsAreDrawnRoundedAndWithTheirPictures) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null && command -v qpdf > /dev/null") != 0)
    GTEST_SKIP() << "pdftoppm or qpdf missing";
  // A 2 x 2 black picture (grey PNG), 50 x 25 points as one copy.
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  struct Case {
    const char* name;
    double arc;
    bool picture;
    Int32 tiles;
    int centre_below;  // the grey the box's centre is darker than
    bool corner_white;
    bool gradient = false;
  } cases[] = {
      {"square colour", 0, false, 1, 200, false},
      {"rounded colour", 0.25, false, 1, 200, true},
      {"picture stretched", 0, true, 1, 30, false},
      {"picture tiled", 0, true, 3, 30, false},
      {"rounded, picture stretched", 0.25, true, 1, 30, true},
      {"rounded, picture tiled", 0.25, true, 3, 30, true},
      {"rounded gradient", 0.25, false, 1, 100, true, true},
  };
  // Black to dark grey across the box.
  Gradient dark;
  dark.type = Gradient::kLinear;
  dark.direction_x = 8000;
  dark.stops.PushBack(GradientStop{0, 0xFF000000u});
  dark.stops.PushBack(GradientStop{1, 0xFF404040u});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleFlowDocument doc;
    SimpleBox* box = doc.GetCurrentSection()->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
    ASSERT_NE(box, nullptr);
    box->SetWidth(200);
    box->SetHeight(100);
    box->SetBackgroundColor(0xFF808080u);
    if (c.arc != 0) box->EnsureBorder().SetRelativeArcSize(c.arc);
    ImageRecord picture;
    picture.buffer = black.data();
    picture.buffer_size = static_cast<UInt32>(black.size());
    picture.width = 2000;  // 50 points
    picture.height = 1000;
    picture.tiles_x = c.tiles;
    picture.tiles_y = c.tiles;
    if (c.picture) box->SetBackgroundImage(&picture);
    if (c.gradient) box->EnsureBorder().SetBackgroundGradient(&dark);

    testing_support::TempDir dir;
    const std::string pdf = dir.File("box.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    ASSERT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
    const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
    ASSERT_GT(page.width, 0);
    const Box b = Bounds(page);
    ASSERT_GE(b.x0, 0) << "nothing drawn";
    EXPECT_NEAR(b.x1 - b.x0 + 1, 200, 2);
    EXPECT_NEAR(b.y1 - b.y0 + 1, 100, 2);
    EXPECT_LT(page.At((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2), c.centre_below);
    // One point in from the corner: inside a square box, outside a box
    // whose corners are rounded by 25 points.
    const int corner = page.At(b.x0 + 1, b.y0 + 1);
    if (c.corner_white) EXPECT_GE(corner, 250);
    else EXPECT_LT(corner, 250);
  }
}

// The content stream of the first page, one operator a line (qpdf's
// normalised form).
std::vector<std::string> FirstPageContentLines(const std::string& pdf) {
  const std::string qdf =
      testing_support::CommandOutput("qpdf --qdf --object-streams=disable '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> lines;
  const size_t page = qdf.find("%% Contents for page 1");
  if (page == std::string::npos) return lines;
  const size_t begin = qdf.find("stream\n", page);
  const size_t end = qdf.find("\nendstream", begin);
  if (begin == std::string::npos || end == std::string::npos) return lines;
  std::istringstream in(qdf.substr(begin + 7, end - begin - 7));
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    lines.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
  }
  return lines;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// In the PDF, the picture of a rounded box is drawn inside a saved clip of
// the rounded outline: q, the path with its four corner curves, W n, then
// the picture, and the clip's Q after it; saves and restores pair up.
TEST(BoxDecorationPdfTest, ARoundedBoxClipsItsPictureInTheContentStream) {
  if (testing_support::RunCommand("command -v qpdf > /dev/null") != 0) GTEST_SKIP() << "qpdf missing";
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  for (const Int32 tiles : {1, 3}) {
    SCOPED_TRACE(tiles);
    SimpleFlowDocument doc;
    SimpleBox* box = doc.GetCurrentSection()->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
    ASSERT_NE(box, nullptr);
    box->SetWidth(200);
    box->SetHeight(100);
    box->SetBackgroundColor(0xFF808080u);
    box->EnsureBorder().SetRelativeArcSize(0.25);
    ImageRecord picture;
    picture.buffer = black.data();
    picture.buffer_size = static_cast<UInt32>(black.size());
    picture.width = 2000;
    picture.height = 1000;
    picture.tiles_x = tiles;
    picture.tiles_y = tiles;
    box->SetBackgroundImage(&picture);
    testing_support::TempDir dir;
    const std::string pdf = dir.File("box.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    const std::vector<std::string> lines = FirstPageContentLines(pdf);
    ASSERT_FALSE(lines.empty());

    int depth = 0, clip_depth = -1, curves = 0, images = 0;
    bool in_path = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (l == "q") {
        ++depth;
        in_path = false;
        curves = 0;
      } else if (l == "Q") {
        ASSERT_GT(depth, 0) << "a Q without its q, line " << i;
        if (depth == clip_depth) clip_depth = -1;
        --depth;
      } else if (EndsWith(l, " m") || EndsWith(l, " l")) {
        in_path = true;
      } else if (EndsWith(l, " c")) {
        if (in_path) ++curves;
      } else if ((l == "W" || l == "W*") && i + 1 < lines.size() && lines[i + 1] == "n") {
        if (curves == 4 && clip_depth < 0) clip_depth = depth;
        in_path = false;
      } else if (EndsWith(l, " Do")) {
        EXPECT_GT(clip_depth, 0) << "the picture is drawn outside the rounded clip, line " << i;
        EXPECT_GE(depth, clip_depth);
        ++images;
      } else if (EndsWith(l, " f") || EndsWith(l, " f*")) {
        in_path = false;
        curves = 0;
      }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(clip_depth, -1) << "the clip is never restored";
    EXPECT_EQ(images, tiles == 1 ? 1 : 5 * 5);  // 200 / 50 + 1 by 100 / 25 + 1
  }
}

// A framed box in the PDF: its ground under its text, its clip (from its
// clipping insets) saved around the text alone, its edges stroked over the
// text after the clip is restored.
TEST(BoxDecorationPdfTest, ABoxDrawsGroundClipTextAndEdgesInOrder) {
  if (testing_support::RunCommand("command -v qpdf > /dev/null") != 0) GTEST_SKIP() << "qpdf missing";
  SimpleFlowDocument doc;
  SimpleBox* box = doc.GetCurrentSection()->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(box, nullptr);
  box->SetWidth(200);
  box->SetHeight(100);
  box->SetBackgroundColor(0xFF808080u);
  iBoxBorder& border = box->EnsureBorder();
  border.SetAllThickness(80).SetAllColor(0xFF0000FFu);
  const PaddingX4 insets(0, 0, 0, 0);
  border.SetClipping(&insets);
  const std::string words = "inside";
  const StringRef ref(words.data(), static_cast<UInt32>(words.size()));
  AddParagraph(*box, kInsertAtPosition, PositionRef(-1))->AppendDefaultStyledRun(&ref);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("box.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const std::vector<std::string> lines = FirstPageContentLines(pdf);
  const auto find = [&lines](size_t from, auto&& pred) {
    for (size_t i = from; i < lines.size(); ++i)
      if (pred(lines[i], i)) return i;
    return lines.size();
  };
  const size_t ground = find(0, [](const std::string& l, size_t) { return l == "f" || l == "f*"; });
  const size_t clip = find(ground, [&lines](const std::string& l, size_t i) {
    return (l == "W" || l == "W*") && i + 1 < lines.size() && lines[i + 1] == "n";
  });
  const size_t text = find(clip, [](const std::string& l, size_t) { return l == "BT"; });
  const size_t text_end = find(text, [](const std::string& l, size_t) { return l == "ET"; });
  ASSERT_LT(text_end, lines.size()) << "ground, clip and text not in that order";
  // The save depth at the clip, and the restore that ends it.
  int depth = 0;
  for (size_t i = 0; i < clip; ++i) depth += lines[i] == "q" ? 1 : (lines[i] == "Q" ? -1 : 0);
  size_t restore = lines.size();
  for (size_t i = clip, d = static_cast<size_t>(depth); i < lines.size(); ++i) {
    if (lines[i] == "q") ++d;
    if (lines[i] == "Q" && d-- == static_cast<size_t>(depth)) {
      restore = i;
      break;
    }
  }
  EXPECT_GT(depth, 0);
  EXPECT_GT(restore, text_end) << "the clip ends before the text";
  const size_t edges = find(text_end, [](const std::string& l, size_t) { return l == "S"; });
  EXPECT_LT(restore, edges) << "the edges are clipped, or not stroked after the text";
  EXPECT_LT(edges, lines.size());
}

TEST(BoxDecorationPdfTest, FlowedImagesAreDrawnAtTheirLaidOutSize) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "pdftoppm missing";
  // A black picture laid out at 60 x 30 points covers 60 x 30 pixels at
  // 72 dpi, not half of that.
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  SimpleFlowDocument doc;
  SimpleImage* image = doc.GetCurrentSection()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
  ASSERT_NE(image, nullptr);
  image->SetWidth(60);
  image->SetHeight(30);
  image->SetDataRecord(black.data(), static_cast<UInt32>(black.size()));
  testing_support::TempDir dir;
  const std::string pdf = dir.File("image.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
  ASSERT_GT(page.width, 0);
  const Box b = Bounds(page);
  ASSERT_GE(b.x0, 0) << "nothing drawn";
  EXPECT_NEAR(b.x1 - b.x0 + 1, 60, 2);
  EXPECT_NEAR(b.y1 - b.y0 + 1, 30, 2);
}

// Serves fixed bytes for one name and counts what it is asked.
class OneNameProvider : public Filters::iDataProvider {
 public:
  OneNameProvider(std::string name, testing_support::Bytes bytes) : m_name(std::move(name)), m_bytes(std::move(bytes)) {}
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override {
    ++asked;
    if (path != StringRef(m_name)) return nullptr;
    return MakeBufferFilter(StringRef(reinterpret_cast<const char*>(m_bytes.data()), static_cast<UInt32>(m_bytes.size())));
  }
  Int32 GetPageNumber(StringRef path) const override { return path == StringRef(m_name) ? page : -1; }
  int asked = 0;
  Int32 page = -1;

 private:
  std::string m_name;
  testing_support::Bytes m_bytes;
};

// An uncompressed grey TIFF of 1 x 1 pixel pages, one per value.
testing_support::Bytes GreyTiffPages(const std::vector<Byte>& values) {
  testing_support::Bytes out = {'I', 'I', 42, 0};
  auto put16 = [&](UInt32 v) {
    out.push_back(static_cast<Byte>(v & 0xFF));
    out.push_back(static_cast<Byte>((v >> 8) & 0xFF));
  };
  auto put32 = [&](UInt32 v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  constexpr UInt32 kEntries = 9, kIfd = 2 + kEntries * 12 + 4, kPage = kIfd + 2;  // the pixel, padded
  put32(8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const UInt32 at = 8 + static_cast<UInt32>(i) * kPage;
    const struct {
      UInt32 tag, type, value;
    } entries[kEntries] = {{256, 3, 1},       {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                           {273, 4, at + kIfd}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
    put16(kEntries);
    for (const auto& e : entries) {
      put16(e.tag);
      put16(e.type);
      put32(1);
      put32(e.value);
    }
    put32(i + 1 < values.size() ? at + kPage : 0);
    out.push_back(values[i]);
    out.push_back(0);
  }
  return out;
}

TEST(BoxDecorationPdfTest, ImagesWithoutBytesAreReadThroughTheirDataProvider) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "pdftoppm missing";
  // An image element that holds no bytes names them: its data provider
  // gives them for its name (a template's data URI, a reader's folder), and
  // without a provider the name is a file the writer is not given a folder
  // for. Each image is laid out twice: the bytes are read once.
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  testing_support::TempDir dir;
  {
    std::ofstream out(dir.File("black.png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(black.data()), static_cast<std::streamsize>(black.size()));
  }
  BoundedFolderProvider folder(dir.Path());
  OneNameProvider own("picture", black);
  const std::string data_uri = "data:image/png;base64," + EncodeBase64(black.data(), black.size());
  struct Case {
    const char* what;
    Filters::iDataProvider* provider;
    std::string name;
    bool drawn;
  } const kCases[] = {
      {"own provider", &own, "picture", true},
      {"own provider, unknown name", &own, "other", false},
      {"folder provider", &folder, "black.png", true},
      {"folder provider, name outside", &folder, dir.File("black.png"), false},
      {"data URI", URIDataProvider::Global().get(), data_uri, true},
      {"malformed data URI", URIDataProvider::Global().get(), "data:image/png;base64,@@", false},
      {"a file name, no provider", nullptr, dir.File("black.png"), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    own.asked = 0;
    SimpleFlowDocument doc;
    for (int i = 0; i < 2; ++i) {
      SimpleImage* image = doc.GetCurrentSection()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
      ASSERT_NE(image, nullptr);
      image->SetWidth(60).SetHeight(30).SetName(StringRef(c.name)).SetDataProvider(c.provider);
    }
    const std::string pdf = dir.File("provided.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
    ASSERT_GT(page.width, 0);
    const Box b = Bounds(page);
    if (!c.drawn) {
      EXPECT_LT(b.x0, 0) << "drawn";
      continue;
    }
    ASSERT_GE(b.x0, 0) << "nothing drawn";
    EXPECT_NEAR(b.x1 - b.x0 + 1, 60, 2);
    EXPECT_NEAR(b.y1 - b.y0 + 1, 60, 2);  // the two images, one below the other
    if (c.provider == &own) {
      EXPECT_EQ(own.asked, 1);
    }
  }
}

// A provider may name one page of a file of several: the writer takes that
// page of a multi-page image, the first when it names none.
TEST(BoxDecorationPdfTest, AProviderChoosesThePageOfAMultiPageImage) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "pdftoppm missing";
  testing_support::TempDir dir;
  OneNameProvider pages("pages.tif", GreyTiffPages({255, 0}));  // white, then black
  struct Case {
    Int32 page;
    bool drawn;  // the black page
  } const kCases[] = {{-1, false}, {0, false}, {1, true}, {7, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    pages.page = c.page;
    SimpleFlowDocument doc;
    SimpleImage* image = doc.GetCurrentSection()->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
    ASSERT_NE(image, nullptr);
    image->SetWidth(40).SetHeight(20).SetName("pages.tif").SetDataProvider(&pages);
    const std::string pdf = dir.File("pages.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
    ASSERT_GT(page.width, 0);
    const Box b = Bounds(page);
    if (!c.drawn) {
      EXPECT_LT(b.x0, 0) << "the black page was drawn";
      continue;
    }
    ASSERT_GE(b.x0, 0) << "nothing drawn";
    EXPECT_NEAR(b.x1 - b.x0 + 1, 40, 2);
  }
}

TEST(BoxDecorationPdfTest, ParagraphBordersFrameTheirLinesBetweenTheIndents) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null && command -v qpdf > /dev/null") != 0)
    GTEST_SKIP() << "pdftoppm or qpdf missing";
  // A framed paragraph of three lines on a light grey ground, indented by
  // 36 pt at its start and 18 pt at its end, above a paragraph of the same
  // text and no frame.
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle framed = styles.CreateParagraphStyle();
  iParagraphStyle& fs = *styles.GetParagraphStyle(framed.index);
  fs.SetStartIndent(36).SetEndIndent(18);
  fs.GetBordersForEdit().SetAllThickness(80).SetAllColor(0xFF000000u).SetBackground(0xFFC0C0C0u);
  const std::string text = "alpha\nbeta\ngamma";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  SimpleParagraph* first = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  first->ParagraphStyleLink() = framed;
  first->AppendDefaultStyledRun(&ref);
  AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1))->AppendDefaultStyledRun(&ref);

  testing_support::TempDir dir;
  const std::string pdf = dir.File("framed.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  ASSERT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(testing_support::SplitWords(testing_support::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null")),
            (std::vector<std::string>{"alpha", "beta", "gamma", "alpha", "beta", "gamma"}));
  const testing_support::GrayPicture page = testing_support::RenderFirstPageGray(pdf, dir.File("p"));
  ASSERT_GT(page.width, 0);
  // The grey ground, found by its longest row of grey and the column of
  // grey near its right end (clear of the text's anti-aliased edges).
  auto grey = [&](int x, int y) { return std::abs(page.At(x, y) - 192) <= 4; };
  Box ground;
  int longest = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width;) {
      int end = x;
      while (end < page.width && grey(end, y)) ++end;
      if (end - x > longest) longest = end - x, ground.x0 = x, ground.x1 = end - 1, ground.y0 = ground.y1 = y;
      x = end + 1;
    }
  ASSERT_GT(longest, 100) << "no ground drawn";
  const int probe = ground.x1 - 4;
  while (ground.y0 > 0 && grey(probe, ground.y0 - 1)) --ground.y0;
  while (ground.y1 + 1 < page.height && grey(probe, ground.y1 + 1)) ++ground.y1;
  const Box all = Bounds(page);
  // The frame starts 36 pt in from the column's left and ends 18 pt short
  // of its right; the edges (2 pt, centred on the frame's outline) are
  // black around the ground.
  // The unframed text starts at the column's left (the page's margins are
  // equal); the ground lies 1 pt inside the frame's outline.
  const int column_left = all.x0;
  EXPECT_NEAR(ground.x0, column_left + 36 + 1, 3);
  EXPECT_NEAR(ground.x1, page.width - column_left - 18 - 1, 3);
  EXPECT_LT(page.At(ground.x0 - 1, (ground.y0 + ground.y1) / 2), 60);
  EXPECT_LT(page.At(ground.x1 + 1, (ground.y0 + ground.y1) / 2), 60);
  EXPECT_LT(page.At((ground.x0 + ground.x1) / 2, ground.y0 - 1), 60);
  EXPECT_LT(page.At((ground.x0 + ground.x1) / 2, ground.y1 + 1), 60);
  // Three lines tall (at least 3 x 11 pt), and the text below the frame
  // lies on white: nothing right of its words is drawn.
  EXPECT_GT(ground.y1 - ground.y0, 30);
  for (int y = ground.y1 + 4; y < all.y1; ++y)
    for (int x = column_left + 120; x < ground.x1; ++x) ASSERT_GE(page.At(x, y), 250) << x << "," << y;
}

TEST(BoxDecorationPdfTest, AParagraphBorderFramesEachPageOfItsParagraph) {
  if (testing_support::RunCommand("command -v pdftoppm > /dev/null && command -v qpdf > /dev/null") != 0)
    GTEST_SKIP() << "pdftoppm or qpdf missing";
  // A framed paragraph of 90 lines goes on over a page break: each page
  // draws the frame's ground around its own lines, down to the last.
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle framed = styles.CreateParagraphStyle();
  styles.GetParagraphStyle(framed.index)->GetBordersForEdit().SetAllThickness(40).SetAllColor(0xFF000000u).SetBackground(
      0xFFC0C0C0u);
  std::string text;
  for (int i = 0; i < 90; ++i) text += (i ? "\nline " : "line ") + std::to_string(i);
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  p->ParagraphStyleLink() = framed;
  p->AppendDefaultStyledRun(&ref);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("long.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 2);
  ASSERT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -gray -r 72 '" + pdf + "' '" + dir.File("p") + "'"), 0);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const testing_support::GrayPicture page = testing_support::ReadPgm(dir.File("p") + "-" + std::to_string(n) + ".pgm");
    ASSERT_GT(page.width, 0);
    // The ground's column near the right edge of the frame: from the top
    // of the page's first line to the bottom of its last.
    const Box all = Bounds(page);
    const int probe = all.x1 - 4;
    int top = -1, bottom = -1;
    for (int y = 0; y < page.height; ++y)
      if (std::abs(page.At(probe, y) - 192) <= 4) {
        if (top < 0) top = y;
        bottom = y;
      }
    ASSERT_GE(top, 0) << "no ground on this page";
    EXPECT_NEAR(top, all.y0 + 1, 2);
    EXPECT_NEAR(bottom, all.y1 - 1, 2);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
