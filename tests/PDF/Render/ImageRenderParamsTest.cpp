// The image renderer of a page render: its flags and what they set in the
// slice-renderer factory, the quality mode its reader learns, its buffer
// pool; the per-image parameters (record flags, colour space, transfer)
// and the renderer kind they lead to; and, on whole pages, the "black
// images" option, None-colorant images and the state's transfer function.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/TimingStats.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ParallelImageRenderer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

// The side of the test page both in points and in pixels: the matrix (1, 0, 0, -1, 0, kSize) used
// below maps one point to one pixel and turns y over, so that page y 0 is the bottom row of the
// buffer.
constexpr Int32 kSize = 20;

// A reader that only records the modes it is told.
class ModeReader final : public IElementReader {
 public:
  // Kept in the order of the calls. Tests compare the whole list where the number of calls matters
  // and only back() where just the latest mode does.
  std::vector<Int32> modes;
  Element* Next() override { return nullptr; }
  Element* Current() override { return nullptr; }
  void FormBegin() override {}
  void SoftMaskBegin(bool) override {}
  void PatternBegin(GState*, bool, bool) override {}
  void Type3FontBegin(UInt32, double, double, SDF::Obj*) override {}
  void FormBeginAsGroup() override {}
  bool End() override { return true; }
  bool IsFormEmpty() override { return true; }
  void SetMode(Int32 mode) override { modes.push_back(mode); }
  Matrix2D GetElementBaseMatrix(GState*, bool) override { return Matrix2D(); }
  GState* CurrentGState() override { return nullptr; }
};

// The two factory bits have opposite senses: high quality is set when the renderer's flag is set,
// while smoothing-off is set when the renderer's smoothing flag is clear.
constexpr Int32 kFactoryHighQuality = ImageSliceRendererFactory::kHighQualityResampling;
constexpr Int32 kFactorySmoothingOff = ImageSliceRendererFactory::kSmoothingOff;

TEST(ParallelImageRenderer, FlagsSetTheFactoryBitsAndTheQualityMode) {
  PageRenderContext ctx;
  ParallelImageRenderer r(ctx);
  EXPECT_STREQ(r.GetName(), "Parallel Image Renderer");
  EXPECT_EQ(r.GetParallelRenderer(), &r);
  EXPECT_EQ(r.Flags(), ImageRendererFlags::kSmoothing);
  ModeReader target;
  // Attaching a reader is itself expected to tell it the current mode. With smoothing alone that
  // is 1, and it arrives before any flag has been changed.
  r.SetElementReader(&target);
  ASSERT_EQ(target.modes, std::vector<Int32>{1});

  r.SetFlag(ImageRendererFlags::kHighQuality, true);
  EXPECT_EQ(r.Flags(), ImageRendererFlags::kHighQuality | ImageRendererFlags::kSmoothing);
  EXPECT_TRUE(r.Factory().Flags() & kFactoryHighQuality);
  EXPECT_FALSE(r.Factory().Flags() & kFactorySmoothingOff);
  EXPECT_TRUE(r.Factory().Flags() & ImageSliceRendererFactory::kSimpleAllowed);
  EXPECT_EQ(target.modes.back(), 2);

  r.SetFlag(ImageRendererFlags::kSmoothing, false);
  EXPECT_TRUE(r.Factory().Flags() & kFactorySmoothingOff);
  // Clearing high quality must leave the smoothing-off bit from the step before as it is: each
  // flag has to change its own factory bit only, while the reader's mode falls back from 2 to 1.
  r.SetFlag(ImageRendererFlags::kHighQuality, false);
  EXPECT_FALSE(r.Factory().Flags() & kFactoryHighQuality);
  EXPECT_TRUE(r.Factory().Flags() & kFactorySmoothingOff);
  EXPECT_EQ(target.modes.back(), 1);
  r.SetFlag(ImageRendererFlags::kSmoothing, true);
  EXPECT_FALSE(r.Factory().Flags() & kFactorySmoothingOff);
}

// The threads option is what the pipeline asks for; the processor decides
// how many it gets (never more than two).
TEST(ParallelImageRenderer, ThreadCountFollowsTheProcessor) {
  // The expected count comes from PipelineThreadCount, not from a fixed number, so the test holds
  // on machines with any number of cores. The bound of two is checked on its own.
  const struct {
    const char* option;
    UInt32 requested;
  } kCases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"8", 8}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.option);
    PageRenderContext ctx;
    // The option has to be in the context before the renderer is built, because the constructor
    // takes the context's switches. A later change would need Sync.
    ASSERT_TRUE(ctx.SetRasterizerOption("threads", c.option));
    ParallelImageRenderer r(ctx);
    EXPECT_EQ(r.ThreadCount(), Common::PipelineThreadCount(c.requested));
    EXPECT_LE(r.ThreadCount(), 2u);
  }
}

TEST(ParallelImageRenderer, TakesTheContextsSwitches) {
  PageRenderContext ctx;
  ctx.image_smoothing = false;
  ASSERT_TRUE(ctx.SetRasterizerOption("black images", "true"));
  ASSERT_TRUE(ctx.SetRasterizerOption("parallel render", "true"));
  ParallelImageRenderer r(ctx);
  EXPECT_FALSE(r.Smoothing());
  EXPECT_TRUE(r.Factory().Flags() & kFactorySmoothingOff);
  EXPECT_TRUE(r.ConstantImages());
  // No thread count is requested here. With "parallel render" on, exactly one thread is expected,
  // whatever the processor offers.
  EXPECT_EQ(r.ThreadCount(), 1u);

  // Later changes reach it through Sync, the reader as its target.
  ModeReader reader;
  // The test does not set image_smoothing back to true, so this option alone has to bring
  // smoothing back after Sync, and the high-quality bit with it.
  ctx.image_smoothing_option = true;
  ASSERT_TRUE(ctx.SetRasterizerOption("black images", "false"));
  // With no reader in the context, the Sync below has none to pass on. The ModeReader is attached
  // afterwards and must therefore hold a single entry, the high-quality mode 2.
  ctx.reader = nullptr;
  r.Sync(ctx);
  EXPECT_TRUE(r.Smoothing());
  EXPECT_TRUE(r.Factory().Flags() & kFactoryHighQuality);
  EXPECT_FALSE(r.ConstantImages());
  r.SetElementReader(&reader);
  EXPECT_EQ(reader.modes, std::vector<Int32>{2});
}

TEST(ParallelImageRenderer, PoolLendsUntilTheOutermostImageEnds) {
  PageRenderContext ctx;
  ParallelImageRenderer r(ctx);
  Byte* outer = nullptr;
  {
    // Buffers are lent per scope and carry no release call of their own. Only the end of the
    // outermost scope returns them, so a pointer such as outer must not be used past it.
    ParallelImageRenderer::ImageScope image(r);
    outer = r.AcquireZeroed(100000);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer[99999], 0);
    // A mark in the buffer: had the nested image been given the same storage, zeroing it would
    // have wiped the 7 that is checked inside the inner scope.
    outer[0] = 7;
    {
      // An image drawn inside another leaves the outer buffer lent.
      ParallelImageRenderer::ImageScope inner(r);
      Byte* b = r.AcquireZeroed(100000);
      EXPECT_NE(b, outer);
      EXPECT_EQ(outer[0], 7);
    }
    // The inner scope has ended, yet both buffers still count as lent, its own included, because
    // an outer image is still being drawn.
    EXPECT_EQ(r.Pool().InUseCount(), 2u);
  }
  EXPECT_EQ(r.Pool().InUseCount(), 0u);
  EXPECT_GE(r.PoolBytes(), 200000u);  // small buffers stay for the next image
  {
    ParallelImageRenderer::ImageScope next(r);
    // The pool may hand out the storage that held the 7 above, so byte 0 shows that a reused
    // buffer is zeroed again and not only a new one.
    EXPECT_EQ(r.AcquireZeroed(100000)[0], 0);
    // Together with the 100000 bytes just lent, this request takes the pool past kKeptPoolBytes,
    // so the end of the scope has to free the storage and not keep it.
    ASSERT_NE(r.AcquireZeroed(ParallelImageRenderer::kKeptPoolBytes), nullptr);
  }
  // A huge image's storage does not stay.
  EXPECT_EQ(r.PoolBytes(), 0u);
  EXPECT_EQ(r.AcquireZeroed(0), nullptr);
  // Taken outside any scope, this buffer stays lent until something resets the pool.
  // ReleaseUnusedBuffers must pass over it, while ResetBuffers takes it back even though it is
  // lent, which leaves earlier pointers dead.
  ASSERT_NE(r.AcquireZeroed(100000), nullptr);
  r.ReleaseUnusedBuffers();
  EXPECT_EQ(r.Pool().InUseCount(), 1u);
  r.ResetBuffers();
  EXPECT_EQ(r.Pool().InUseCount(), 0u);
  // The pool may keep its buffer entries after a reset. What matters is that none of them still
  // holds storage.
  for (UInt32 i = 0; i < r.Pool().BufferCount(); ++i) EXPECT_EQ(r.Pool().GetBuffer(i).Size(), 0u);
}

// Sample bytes (string literals would stop at a zero byte).
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// An exponential function with exponent 1 running from 1 down to 0, so y = 1 - x. As a transfer
// function it turns the sample 0x40 (64) into 255 - 64 = 191, which is 0xBF, the value the tests
// below expect.
const std::string kGrayTint = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";

// Gives dictionary entries without the enclosing brackets, so callers can append more, such as
// /SMask or /Decode. The size is fixed at 2 x 2 and each row starts on a new byte: the data is 12
// bytes for 8-bit RGB, 4 for 8-bit gray and 2 for 1-bit gray.
std::string ImageDict(const std::string& cs, int bpc = 8) {
  return "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace " + cs + " /BitsPerComponent " +
         std::to_string(bpc);
}

// The resources of the pages below: /Im1 is object 10, /GS1 inverts
// through a transfer function, /GS2 names the identity, /GS3 inverts red
// only.
std::string Resources() {
  // /GS3 lists one function per colour component, red first. /Fm1 refers to object 11, which most
  // pages do not supply, so content may draw /Fm1 only when the test passes that object.
  return "<< /XObject << /Im1 10 0 R /Fm1 11 0 R >> /ExtGState << /GS1 << /TR " + kGrayTint +
         " >> /GS2 << /TR /Identity >> /GS3 << /TR [" + kGrayTint + " /Identity /Identity /Identity] >> >> >>";
}

// The renderer kind of the first image of `content` drawn upright, with a
// spot plate on the page when `spot`.
Int32 KindOfFirstImage(const std::string& content, const std::string& image, bool spot) {
  const test::OnePageDoc d = test::MakePage({content}, Resources(), {{10, image}});
  std::vector<Byte> pixels(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  ctx.overprint_active = spot;
  // A failure here is only recorded and the function runs on: the fatal ASSERT macros return
  // without a value and so cannot be used in a function that returns one.
  EXPECT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  if (spot) {
    auto plate = std::make_unique<SeparationPlate>();
    plate->name = "Gold";
    ctx.plates.Add(std::move(plate));
  }
  ElementReader reader;
  reader.Begin(d.page);
  // Stays -1 when the content yields no image element, so a page that was not read as intended
  // does not pass for a chosen renderer.
  Int32 kind = -1;
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_image) continue;
    ImageRenderParams params = PrepareImageRenderParams(ctx, *e);
    // The corners as x, y pairs round a 10 x 10 square. The test sets the placement and the
    // channel count itself, so that between cases only the record, its colour space, the transfer
    // and the plates can change the kind. The copy relies on corners holding eight doubles.
    const double upright[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    std::memcpy(params.choice.corners, upright, sizeof upright);
    params.choice.image_channels = 4;
    kind = GetRenderType(params.choice);
    break;
  }
  reader.End();
  return kind;
}

// The scaled renderers serve samples that need no real conversion, which includes an identity
// transfer and a palette over DeviceGray. An inverting transfer on gray, or CalGray, leads to the
// generic renderer. Spot plates move a colour image to the plate renderer but leave a stencil mask
// with the mask renderer.
TEST(ImageRenderParams, RecordFlagsColourSpaceAndTransferChooseTheKind) {
  const std::string gray = StreamBody(ImageDict("/DeviceGray"), "\x40\x40\x40\x40");
  const std::string rgb = StreamBody(ImageDict("/DeviceRGB"), std::string(12, '\x40'));
  const std::string cal_gray = StreamBody(ImageDict("[/CalGray << /WhitePoint [0.95 1 1.09] /Gamma 2.2 >>]"),
                                          "\x40\x40\x40\x40");
  // Samples holding zero go through Bytes, since a literal would end at the first zero byte. The
  // 0x40 data above has none and can stay a literal.
  const std::string indexed_gray = StreamBody(ImageDict("[/Indexed /DeviceGray 1 <00FF>]"), Bytes({0, 1, 1, 0}));
  const std::string stencil =
      StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true", "\x40\x80");
  const std::string draw = "q 10 0 0 10 0 0 cm /Im1 Do Q";
  const struct {
    const char* name;
    std::string content, image;
    bool spot;
    Int32 kind;
  } cases[] = {
      {"gray", draw, gray, false, kScaledBGRA},
      {"gray with a transfer function", "/GS1 gs " + draw, gray, false, kGenericRenderer},
      {"gray with the identity transfer", "/GS2 gs " + draw, gray, false, kScaledBGRA},
      {"RGB with a transfer function (only gray takes it)", "/GS1 gs " + draw, rgb, false, kScaledBGRA},
      {"CalGray: a real gray conversion", draw, cal_gray, false, kGenericRenderer},
      {"Indexed over DeviceGray", draw, indexed_gray, false, kScaledBGRA},
      {"RGB on a page with spot plates", draw, rgb, true, kGenericPlates},
      {"stencil mask", draw, stencil, false, kScaledMask},
      {"stencil mask on a page with spot plates", draw, stencil, true, kScaledMask},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KindOfFirstImage(c.content, c.image, c.spot), c.kind);
  }
}

// A 20 x 20 page at 72 dpi over white drawn with `options`.
std::vector<Byte> DrawPage(const std::string& content, const std::map<int, std::string>& objects,
                           const std::map<std::string, std::string>& options = {}) {
  const test::OnePageDoc d = test::MakePage({content}, Resources(), objects);
  // All 255 is opaque white paper. The context draws straight into this buffer, so the pixels are
  // read from it once RenderAll is done.
  std::vector<Byte> pixels(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  // Options are set before Initialize and RenderAll. One that the context refuses fails the test
  // and is not passed over in silence.
  for (const auto& [name, value] : options) EXPECT_TRUE(ctx.SetRasterizerOption(name, value));
  EXPECT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader reader;
  reader.Begin(d.page);
  ctx.RenderAll(reader);
  reader.End();
  return pixels;
}

// B, G, R of page point (x + 0.5, y + 0.5), y up.
std::vector<int> BGR(const std::vector<Byte>& pixels, int x, int y) {
  // The buffer's first row is the top of the page, hence the flip. Point (4, 10) is in row 20 - 1
  // - 10 = 9, at byte (9 * 20 + 4) * 4 = 736. The alpha byte is left out of the result.
  const Byte* p = pixels.data() + (static_cast<size_t>(kSize - 1 - y) * kSize + x) * 4;
  return {p[0], p[1], p[2]};
}

// The renderer draws an element where the matrix it is given places it
// (the element's CTM applied first); a failing image is reported once
// through the context's callback and the call still succeeds.
TEST(ParallelImageRenderer, RenderImageDrawsWithTheMatrixItIsGiven) {
  const std::string black = StreamBody(ImageDict("/DeviceGray"), std::string(4, '\0'));
  // Wider than any row the renderer takes: it throws.
  const std::string broken =
      StreamBody("/Type /XObject /Subtype /Image /Width 20000000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 std::string(4, '\0'));
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing" : "drawn");
    const test::OnePageDoc d =
        test::MakePage({"q 5 0 0 5 0 0 cm /Im1 Do Q"}, Resources(), {{10, fails ? broken : black}});
    std::vector<Byte> pixels(kSize * kSize * 4, 255);
    PageRenderContext ctx;
    std::vector<std::string> errors;
    // A lambda without captures converts to a plain function pointer, so the list of errors has to
    // travel through the callback's data argument.
    ctx.SetErrorCallback([](const char* text, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(text); },
                         &errors);
    ASSERT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                               Common::Rect(0, 0, kSize, kSize), nullptr));
    // RenderAll is not used here. The test makes the image renderer itself and hands it the
    // elements one by one, each with a matrix of its own.
    ctx.CreateImageRenderer();
    ElementReader reader;
    reader.Begin(d.page);
    while (Element* e = reader.Next())
      if (e->GetType() == Element::e_image)
        // Moved 10 right and 10 up from where the context would draw it.
        EXPECT_TRUE(ctx.image_renderer->RenderImage(Common::Matrix2D(1, 0, 0, -1, 10, kSize - 10), *e));
    reader.End();
    const std::vector<int> white = {255, 255, 255}, ink = {0, 0, 0};
    // The 5 x 5 image at the origin should now cover 10 to 15 in both directions. Point (2, 2) is
    // where the context's own matrix would have put it, (12, 12) is inside the moved image and
    // (16, 16) just beyond its corner.
    EXPECT_EQ(BGR(pixels, 2, 2), white);
    EXPECT_EQ(BGR(pixels, 12, 12), fails ? white : ink);
    EXPECT_EQ(BGR(pixels, 16, 16), white);
    EXPECT_EQ(errors.size(), fails ? 1u : 0u);
  }
}

const std::vector<int> kWhiteBGR = {255, 255, 255};
const std::vector<int> kBlackBGR = {0, 0, 0};

TEST(ImageRender, BlackImagesOptionPaintsImagesBlackThroughTheirMasks) {
  // A red image over the left half; its soft mask (of another size) hides
  // its top half. The stencil mask paints green where its samples are 0.
  const std::string red_samples = Bytes({255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0});
  const std::string red = StreamBody(ImageDict("/DeviceRGB"), red_samples);
  // The mask is object 12 because /Im1 and /Fm1 already take 10 and 11. At 1 x 2 samples it
  // differs in size from the 2 x 2 image it masks.
  const std::string masked = StreamBody(ImageDict("/DeviceRGB") + " /SMask 12 0 R", red_samples);
  const std::string smask = StreamBody(
      "/Type /XObject /Subtype /Image /Width 1 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({0, 255}));
  const std::string stencil = StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true", Bytes({0}));
  const std::string group = StreamBody(
      "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Group << /S /Transparency >> /Resources " + Resources(),
      "q 10 0 0 20 0 0 cm /Im1 Do Q");
  const std::map<std::string, std::string> black = {{"black images", "true"}};
  const std::string left = "q 10 0 0 20 0 0 cm /Im1 Do Q";
  const std::string stencil_right = "0 1 0 rg q 10 0 0 20 10 0 cm /Im1 Do Q";

  // The control without the option: the image is red, which reads 0, 0, 255 in B, G, R order.
  EXPECT_EQ(BGR(DrawPage(left, {{10, red}}), 4, 10), (std::vector<int>{0, 0, 255}));
  const std::vector<Byte> plain = DrawPage(left, {{10, red}}, black);
  // Points (0, 0) and (9, 19) are opposite corner pixels of the image, so the black must reach its
  // edges, while x = 15 lies outside it and stays paper.
  EXPECT_EQ(BGR(plain, 0, 0), kBlackBGR);
  EXPECT_EQ(BGR(plain, 9, 19), kBlackBGR);
  EXPECT_EQ(BGR(plain, 15, 10), kWhiteBGR);

  const std::vector<Byte> through_mask = DrawPage(left, {{10, masked}, {12, smask}}, black);
  // Image data runs from the top row down. The mask's first sample, 0, hides y from 10 to 20 and
  // its second, 255, shows y from 0 to 10, so y = 2 is black and y = 17 is paper.
  EXPECT_EQ(BGR(through_mask, 4, 2), kBlackBGR);
  EXPECT_EQ(BGR(through_mask, 4, 17), kWhiteBGR);

  // A stencil mask has no colours of its own and keeps the current fill colour, green, even with
  // the option on.
  EXPECT_EQ(BGR(DrawPage(stencil_right, {{10, stencil}}, black), 15, 10), (std::vector<int>{0, 255, 0}));
  // Images inside a transparency group take the page's option.
  EXPECT_EQ(BGR(DrawPage("/Fm1 Do", {{10, red}, {11, group}}, black), 4, 10), kBlackBGR);
}

TEST(ImageRender, ImagesOfNoneColorantsPaintNothing) {
  // Full tint gives red, so an image whose None colorant was wrongly painted would show on the
  // white page. The Gold case proves that the same tint does paint under another name.
  const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>";
  // Two colorants need a function of two inputs. It drops both and returns red. A type 4 function
  // is a stream and so has to be an indirect object, here number 12.
  const std::string tint2 = StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ pop pop 1 0 0 }");
  const struct {
    const char* name;
    std::string cs;
    int components;
    bool paints;
  } cases[] = {
      {"Separation None", "[/Separation /None /DeviceRGB " + tint + "]", 1, false},
      {"DeviceN None None", "[/DeviceN [/None /None] /DeviceRGB 12 0 R]", 2, false},
      {"Separation Gold", "[/Separation /Gold /DeviceRGB " + tint + "]", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One 0xFF byte for each component of the 2 x 2 = 4 pixels, which is full tint for every
    // colorant.
    const std::string image = StreamBody(ImageDict(c.cs), std::string(4 * c.components, '\xFF'));
    const std::vector<Byte> page = DrawPage("q 20 0 0 20 0 0 cm /Im1 Do Q", {{10, image}, {12, tint2}});
    EXPECT_EQ(BGR(page, 10, 10) != kWhiteBGR, c.paints);
  }
}

TEST(ImageRender, TransferFunctionOfTheStateChangesGrayImages) {
  const std::string gray = StreamBody(ImageDict("/DeviceGray"), "\x40\x40\x40\x40");
  const std::string rgb = StreamBody(ImageDict("/DeviceRGB"), std::string(12, '\x40'));
  const std::string draw = "q 20 0 0 20 0 0 cm /Im1 Do Q";
  const struct {
    const char* name;
    std::string content, image;
    std::vector<int> bgr;
  } cases[] = {
      {"gray", draw, gray, {0x40, 0x40, 0x40}},
      {"gray, inverted", "/GS1 gs " + draw, gray, {0xBF, 0xBF, 0xBF}},
      {"gray, identity", "/GS2 gs " + draw, gray, {0x40, 0x40, 0x40}},
      {"gray, red inverted", "/GS3 gs " + draw, gray, {0x40, 0x40, 0xBF}},
      {"RGB keeps its samples", "/GS1 gs " + draw, rgb, {0x40, 0x40, 0x40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Byte> page = DrawPage(c.content, {{10, c.image}});
    const std::vector<int> got = BGR(page, 10, 10);
    // One level of tolerance leaves room for rounding in the function and in the drawing. The
    // inverted and plain values, 191 and 64, are far enough apart that it cannot hide a wrong
    // transfer.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.bgr[k], 1) << "channel " << k;
  }
}

// The record of the first image element of `content`, described without
// its samples (as the page's records are).
struct FirstImageRecord {
  FirstImageRecord(const std::string& content, const std::string& image)
      : doc(test::MakePage({content}, Resources(), {{10, image}})) {
    // The loop leaves at the first image without asking for another element, and End waits for the
    // destructor, so the page is still open while a test uses the record. Content without an image
    // leaves record null.
    reader.Begin(doc.page);
    while (Element* e = reader.Next())
      if (e->GetType() == Element::e_image || e->GetType() == Element::e_inline_image) {
        record = std::make_unique<CachedImage>(*e, 3, true, false, false);
        break;
      }
  }
  ~FirstImageRecord() { reader.End(); }
  // The order of the members matters: they are destroyed in reverse, so the record goes first,
  // then the reader, and last the document they were read from.
  test::OnePageDoc doc;
  ElementReader reader;
  std::unique_ptr<CachedImage> record;
};

// `rows` (width 2, one row, `step` bytes a pixel) decoded unreduced with
// `table` and the record.
std::vector<Byte> DecodeWithRecord(CachedImage* record, std::vector<Byte> rows, Int32 step,
                                   const Byte* table = nullptr) {
  // One row of two pixels: a step of 4 is BGRA with opaque alpha, a step of 1 a single gray, mask
  // or index byte. The record may be null, and then only the table, if there is one, is applied.
  ImageReduceSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.in_step = step;
  spec.table = table;
  spec.opaque = step == 4;
  spec.record = record;
  // The filter reads from the memory of rows, which is why rows is a parameter taken by value: it
  // lives until the decode is over.
  Filters::ExtBufInputFilter f(rows.data(), rows.size());
  ReducedImage out;
  std::string error;
  EXPECT_TRUE(DecodeImageLevel(f, spec, out, &error));
  EXPECT_EQ(error, "");
  return std::vector<Byte>(out.Data(), out.Data() + out.Size());
}

TEST(ImagePipelineRecord, TheDecodeTakesTheTransferAndTheValueTableFromTheRecord) {
  const std::string gray = StreamBody(ImageDict("/DeviceGray"), "\x40\x40\x40\x40");
  const std::string gray1 = StreamBody(ImageDict("/DeviceGray", 1), Bytes({0x40, 0x80}));
  const std::string gray1_reversed =
      StreamBody(ImageDict("/DeviceGray", 1) + " /Decode [1 0]", Bytes({0x40, 0x80}));
  const std::string stencil =
      StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true", Bytes({0x40, 0x80}));
  const std::string stencil_reversed = StreamBody(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true /Decode [1 0]", Bytes({0x40, 0x80}));
  const std::string rgb = StreamBody(ImageDict("/DeviceRGB"), std::string(12, '\x40'));
  const std::string draw = "q 10 0 0 10 0 0 cm /Im1 Do Q";
  // Maps each byte to itself, so every change in the output comes from the record. One-bit gray
  // shows it: rows {0, 1} stay {0, 1} through this table alone, but become {0, 255} with the
  // record.
  Byte identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<Byte>(i);
  // In the BGRA cases the fourth byte is alpha and must survive: {0, 10, 200, 255} inverts to
  // {255, 245, 55, 255}. A stencil decodes to coverage, so its painting sample 0 gives 255. For
  // one-bit gray under the inverting transfer, sample 0 is first gray 0 and then 255, the same
  // result as a reversed decode.
  const struct {
    const char* name;
    std::string content, image;
    Int32 step;
    std::vector<Byte> rows;
    bool with_table;  // the caller gives the identity table
    std::vector<Byte> want;
  } cases[] = {
      {"gray, inverting transfer: BGRA rows mapped", "/GS1 gs " + draw, gray, 4, {0x40, 0x40, 0x40, 255, 0, 10, 200, 255},
       false, {0xBF, 0xBF, 0xBF, 255, 255, 245, 55, 255}},
      {"gray, inverting transfer: the gray table remapped", "/GS1 gs " + draw, gray, 1, {0x40, 0x00}, true, {0xBF, 0xFF}},
      {"gray, red-only transfer: red mapped", "/GS3 gs " + draw, gray, 4, {0x40, 0x40, 0x40, 255, 0, 0, 0, 255}, false,
       {0x40, 0x40, 0xBF, 255, 0, 0, 255, 255}},
      {"gray, identity transfer: nothing mapped", "/GS2 gs " + draw, gray, 4, {0x40, 0x40, 0x40, 255, 0, 0, 0, 255},
       false, {0x40, 0x40, 0x40, 255, 0, 0, 0, 255}},
      {"RGB takes no transfer", "/GS1 gs " + draw, rgb, 4, {0x40, 0x40, 0x40, 255, 0, 0, 0, 255}, false,
       {0x40, 0x40, 0x40, 255, 0, 0, 0, 255}},
      {"stencil: 0 paints", draw, stencil, 1, {0, 255}, false, {255, 0}},
      {"stencil, reversed decode: 1 paints", draw, stencil_reversed, 1, {0, 255}, false, {0, 255}},
      {"one-bit gray: its two grays", draw, gray1, 1, {0, 1}, true, {0, 255}},
      {"one-bit gray, reversed decode", draw, gray1_reversed, 1, {0, 1}, true, {255, 0}},
      {"one-bit gray under an inverting transfer", "/GS1 gs " + draw, gray1, 1, {0, 1}, true, {255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FirstImageRecord r(c.content, c.image);
    // Has to stop the test here, because DecodeWithRecord accepts null as "no record" and would
    // quietly check the wrong path.
    ASSERT_TRUE(r.record);
    const Byte* table = c.with_table ? identity : nullptr;
    EXPECT_EQ(DecodeWithRecord(r.record.get(), c.rows, c.step, table), c.want);
    // Without the record the rows keep their bytes (through the table).
    EXPECT_EQ(DecodeWithRecord(nullptr, c.rows, c.step, table), c.rows);
  }
}

// One image drawn under an inverting transfer, then without one: the page's
// record of the image serves both, and each takes its own state's transfer.
TEST(ImageRender, OneImageUnderTwoTransfersTakesEachItsOwn) {
  // The q and Q in the content confine /GS1 to one of the two draws. Both orders are tried: if the
  // first draw's transfer stuck to the shared record, the second image would repeat its gray, 0xBF
  // twice or 0x40 twice.
  const std::string gray = StreamBody(ImageDict("/DeviceGray"), "\x40\x40\x40\x40");
  const struct {
    const char* name;
    std::string content;
    int left, right;
  } cases[] = {
      {"inverted first", "q /GS1 gs 10 0 0 20 0 0 cm /Im1 Do Q q 10 0 0 20 10 0 cm /Im1 Do Q", 0xBF, 0x40},
      {"inverted second", "q 10 0 0 20 0 0 cm /Im1 Do Q q /GS1 gs 10 0 0 20 10 0 cm /Im1 Do Q", 0x40, 0xBF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Byte> page = DrawPage(c.content, {{10, gray}});
    // Gray has equal channels, so green alone is enough. Point x = 4 lies in the image over the
    // left half and x = 15 in the one over the right half.
    EXPECT_NEAR(BGR(page, 4, 10)[1], c.left, 1);
    EXPECT_NEAR(BGR(page, 15, 10)[1], c.right, 1);
  }
}

}  // namespace
