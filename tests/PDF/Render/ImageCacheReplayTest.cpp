// Images of a page read through the display-list cache: the first render
// keeps each image's reduction in the page's image records, a later render
// draws from them without decoding, and draws the same bytes as a render
// without the cache. When the cache has no room the images are decoded
// again.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PDF/Page.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/Images/ImageRenderer.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

// Bytes that vary from sample to sample, so that every reduction differs
// from a flat fill.
std::string Samples(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned v = seed;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1103515245u + 12345u;
    s[i] = static_cast<char>((v >> 16) & 0xFF);
  }
  return s;
}

// A page with images in every way the renderer takes them: an RGB image
// with a soft mask of another size, drawn upright at two sizes (one
// reduction each); a gray image turned 45 degrees; a stencil mask in the
// fill colour; an RGB image turned a quarter; the same gray image inside a
// form.
test::OnePageDoc ImagePage() {
  const std::string content =
      "q 190 0 0 140 5 5 cm /A Do Q "
      "q 30 0 0 22 150 10 cm /A Do Q "
      "q 30 30 -30 30 150 60 cm /B Do Q "
      "0 0 1 rg q 40 0 0 20 140 150 cm /C Do Q "
      "q 0 50 -50 0 80 120 cm /D Do Q "
      "q 1 0 0 1 10 130 cm /F Do Q";
  return test::MakePage(
      {content}, "<< /XObject << /A 10 0 R /B 12 0 R /C 13 0 R /D 14 0 R /F 15 0 R >> >>",
      {{10, StreamBody("/Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8 /SMask 11 0 R",
                       Samples(400 * 300 * 3, 1))},
       {11, StreamBody("/Type /XObject /Subtype /Image /Width 100 /Height 75 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                       Samples(100 * 75, 2))},
       {12, StreamBody("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 8",
                       Samples(16 * 16, 3))},
       {13, StreamBody("/Type /XObject /Subtype /Image /Width 16 /Height 8 /ImageMask true "
                       "/BitsPerComponent 1",
                       Samples(2 * 8, 4))},
       {14, StreamBody("/Type /XObject /Subtype /Image /Width 20 /Height 10 /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8",
                       Samples(20 * 10 * 3, 5))},
       {15, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << /XObject << /B 12 0 R >> >>",
                       "q 50 0 0 40 0 0 cm /B Do Q")}});
}

struct Render {
  std::vector<Byte> pixels;
  UInt64 decoded = 0;
};

Render Draw(PDFDraw& draw, SDF::Obj* page) {
  Render r;
  const UInt64 before = DecodedImageCount();
  draw.DrawPage(Page(page), PDFDraw::e_bgra);
  r.decoded = DecodedImageCount() - before;
  const Byte* p = draw.GetBuffer();
  EXPECT_NE(p, nullptr);
  if (p) r.pixels.assign(p, p + static_cast<size_t>(draw.GetStride()) * 200);
  return r;
}

TEST(ImageCacheReplay, ALaterRenderDrawsTheKeptReductionsWithoutDecoding) {
  test::OnePageDoc plain_doc = ImagePage();
  PDFDraw plain(true, 72);
  const Render want = Draw(plain, plain_doc.page);
  // Six draws (the form's image among them), two with a mask of its own.
  ASSERT_EQ(want.decoded, 8u);
  const Render again = Draw(plain, plain_doc.page);
  EXPECT_EQ(again.decoded, want.decoded);  // without the cache every render decodes

  test::OnePageDoc d = ImagePage();
  PDFDraw cached(false, 72);
  const Render first = Draw(cached, d.page);
  EXPECT_EQ(first.decoded, want.decoded);
  EXPECT_EQ(first.pixels, want.pixels);
  for (int pass = 0; pass < 2; ++pass) {
    const Render later = Draw(cached, d.page);
    EXPECT_EQ(later.decoded, 0u) << "pass " << pass;
    EXPECT_EQ(later.pixels, want.pixels) << "pass " << pass;
  }
}

TEST(ImageCacheReplay, TwoThreadsDrawingTheCachedPageShareItsRecords) {
  // Once the page was drawn (its objects loaded, its list and records
  // made), two renders of it at once, each on a thread of its own, take
  // the same records under their locks, and both draw the bytes of a
  // render without the cache. (Loading a document's objects from two
  // threads at once is not this test's matter.)
  test::OnePageDoc plain_doc = ImagePage();
  PDFDraw plain(true, 72);
  const Render want = Draw(plain, plain_doc.page);

  test::OnePageDoc d = ImagePage();
  {
    PDFDraw first(false, 72);
    EXPECT_EQ(Draw(first, d.page).pixels, want.pixels);
  }
  std::vector<Byte> got[2][2];
  auto run = [&](int t) {
    PDFDraw draw(false, 72);
    for (int pass = 0; pass < 2; ++pass) {
      draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
      const Byte* p = draw.GetBuffer();
      if (p) got[t][pass].assign(p, p + static_cast<size_t>(draw.GetStride()) * 200);
    }
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  for (int t = 0; t < 2; ++t)
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(got[t][pass], want.pixels) << "thread " << t << " pass " << pass;
}

TEST(ImageCacheReplay, ACacheWithoutRoomForTheImagesDecodesThemAgain) {
  // Room for the page's display list (256 KB) and 96 KB more: not for the
  // reduction of the 400 x 300 image drawn large (about 200 x 150 BGRA
  // pixels), which is decoded on every render with its mask; the others
  // are kept. The bytes stay those of a render without the cache.
  test::OnePageDoc plain_doc = ImagePage();
  PDFDraw plain(true, 72);
  const Render want = Draw(plain, plain_doc.page);

  test::OnePageDoc d = ImagePage();
  d.doc->GetImpl().SetDispCacheLimit(262144 + 98304);
  PDFDraw cached(false, 72);
  const Render first = Draw(cached, d.page);
  EXPECT_EQ(first.pixels, want.pixels);
  const Render later = Draw(cached, d.page);
  EXPECT_EQ(later.decoded, 2u);
  EXPECT_EQ(later.pixels, want.pixels);
}

TEST(ImageCacheReplay, ARenderCutShortByAnAbortLeavesTheNextOneWhole) {
  // A render of the cached page aborted at some moment (before, inside or
  // after the decodes: the moments vary), then a whole render of it: the
  // rows a cut decode left in a record are resumed from, and the bytes are
  // those of a render without the cache.
  test::OnePageDoc plain_doc = ImagePage();
  PDFDraw plain(true, 72);
  const Render want = Draw(plain, plain_doc.page);
  for (const int micros : {0, 100, 300, 1000, 3000, 10000}) {
    SCOPED_TRACE(micros);
    test::OnePageDoc d = ImagePage();
    PDFDraw cached(false, 72);
    Byte abort = 0;
    cached.SetAbort(&abort);
    std::thread stopper([&abort, micros] {
      std::this_thread::sleep_for(std::chrono::microseconds(micros));
      __atomic_store_n(&abort, Byte{1}, __ATOMIC_RELEASE);
    });
    cached.DrawPage(Page(d.page), PDFDraw::e_bgra);
    stopper.join();
    abort = 0;
    EXPECT_EQ(Draw(cached, d.page).pixels, want.pixels);
    EXPECT_EQ(Draw(cached, d.page).pixels, want.pixels);
  }
}

}  // namespace
