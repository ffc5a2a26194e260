// Image pages checked by pixels against pdftoppm: every colour layout and
// depth, Indexed, colour key, soft masks with and without a matte, stencil
// masks, inline images, clipped, rotated and flipped placements. A pixel
// matches when each channel lies within 24 of some pixel of the other
// rendering's 3 × 3 neighbourhood (sample edges may fall one pixel apart).
// Skipped when pdftoppm is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../support/TempDir.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

// One PDF unit is one pixel in both renderings, because pdftoppm runs at 72 dpi. The 200s written
// out in the page contents and in the kept PPM header have to follow this value.
constexpr int kPage = 200;

int RunQuiet(const std::string& cmd) {
  const int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  // A child killed by a signal has no exit code and gives -1. A command the shell cannot find
  // gives 127, so either way the caller sees something other than 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// RGB bytes of a binary PPM, empty when it cannot be read.
std::vector<Byte> ReadPPM(const std::string& path, int& w, int& h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  // The extraction of maxval stops before the single whitespace byte that ends the header. Left
  // unread, that byte would become the first sample and shift every channel by one.
  in.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return {};
  std::vector<Byte> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  // A short read sets the fail bit, so a truncated file gives an empty result instead of a picture
  // with zeros at its end.
  return in ? rgb : std::vector<Byte>{};
}

// Our rendering as RGB rows.
std::vector<Byte> Ours(const test::OnePageDoc& d, std::vector<std::string>& errors) {
  // All four bytes start at 255, which is opaque white paper like the background pdftoppm draws
  // on.
  std::vector<Byte> bgra(kPage * kPage * 4, 255);
  PageRenderContext ctx;
  ctx.SetErrorCallback(test::CollectErrors, &errors);
  // The matrix turns the page upside down, since PDF counts y from the bottom and the buffer from
  // the top: the point (20, 40) lands at x 20, y 200 - 40 = 160. If the set-up fails, the empty
  // result is caught by the size assertion in the test.
  if (!ctx.Initialize(bgra.data(), kPage, kPage, kPage * 4, Common::Matrix2D(1, 0, 0, -1, 0, kPage),
                      Common::Rect(0, 0, kPage, kPage), nullptr))
    return {};
  ElementReader reader;
  reader.Begin(d.page);
  ctx.RenderAll(reader);
  reader.End();
  std::vector<Byte> rgb(kPage * kPage * 3);
  // The buffer holds blue, green, red, alpha; the PPM order is red, green, blue, so bytes 0 and 2
  // change places and alpha is dropped.
  for (int i = 0; i < kPage * kPage; ++i) {
    rgb[i * 3] = bgra[i * 4 + 2];
    rgb[i * 3 + 1] = bgra[i * 4 + 1];
    rgb[i * 3 + 2] = bgra[i * 4];
  }
  return rgb;
}

// Compares one fixed pixel of a with the neighbourhood in b, so swapping a and b asks a different
// question. Both pictures must be kPage x kPage RGB, as nothing here checks their sizes.
bool Near(const std::vector<Byte>& a, int x, int y, const std::vector<Byte>& b) {
  const Byte* p = &a[(static_cast<size_t>(y) * kPage + x) * 3];
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx, v = y + dy;
      // Neighbours outside the page are left out; a corner pixel has four candidates instead of
      // nine.
      if (u < 0 || v < 0 || u >= kPage || v >= kPage) continue;
      const Byte* q = &b[(static_cast<size_t>(v) * kPage + u) * 3];
      // The three channels must agree with the same neighbour; red from one and green from another
      // do not add up to a match.
      if (std::abs(p[0] - q[0]) <= 24 && std::abs(p[1] - q[1]) <= 24 && std::abs(p[2] - q[2]) <= 24) return true;
    }
  return false;
}

// The share of pixels that match in both directions.
double Match(const std::vector<Byte>& a, const std::vector<Byte>& b) {
  int good = 0;
  // One direction is not enough. If b has a lone dark pixel on white that a lacks, the white pixel
  // of a still finds white beside it in b, and only the search from b into a fails.
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x) good += Near(a, x, y, b) && Near(b, x, y, a);
  return static_cast<double>(good) / (kPage * kPage);
}

std::string Bytes(const std::vector<int>& v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// w × h samples of n components at 8 bits: smooth ramps with a bright and
// a dark corner, so that a wrong layout, flip or channel order shows.
std::vector<int> Ramp(int w, int h, int n, int bits = 8) {
  std::vector<int> v;
  // The largest sample value at this depth: 3 for 2 bits, 255 for 8, 65535 for 16.
  const int top = (1 << bits) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) {
        // Each component climbs at its own pace, so exchanged channels show: one step right from
        // the origin gives 37, 74, 111, and one step along y gives 159, 106, 53.
        const int t = ((x * (c + 1) * 37 + y * (3 - c % 3) * 53) % 256);
        // Scales 0..255 to 0..top, rounding down: at 2 bits 159 becomes 159 * 3 / 255 = 1. At 16
        // bits the product stays below 2^24, within an int.
        v.push_back(t * top / 255);
      }
  return v;
}

// Packs samples of `bits` bits, rows padded to whole bytes.
std::string Pack(const std::vector<int>& samples, int per_row, int bits) {
  std::string out;
  int acc = 0, used = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    // 16-bit samples go out high byte first, as PDF reads them, and never need padding.
    if (bits == 16) {
      out.push_back(static_cast<char>(samples[i] >> 8));
      out.push_back(static_cast<char>(samples[i] & 255));
      continue;
    }
    // Earlier samples end up in the higher bits: the 2-bit samples 1, 2, 3, 0 give 01101100, or
    // 0x6C. Depths 1, 2, 4 and 8 divide 8, so `used` reaches exactly 8.
    acc = (acc << bits) | samples[i];
    used += bits;
    if (used == 8) {
      out.push_back(static_cast<char>(acc));
      acc = used = 0;
    }
    // Moves the remaining bits to the top of a last byte. A row of 30 samples at 2 bits has 60
    // bits: seven full bytes, then 4 bits shifted left by 4. A row that ends on a byte boundary
    // has `used` at 0 and adds nothing.
    if ((i + 1) % per_row == 0 && used) {
      out.push_back(static_cast<char>(acc << (8 - used)));
      acc = used = 0;
    }
  }
  return out;
}

std::string Image(const std::string& dict, const std::string& data) {
  return StreamBody("/Type /XObject /Subtype /Image " + dict, data);
}

TEST(ImagePixels, MatchPdftoppm) {
  if (RunQuiet("pdftoppm -v") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  const std::string gray8 = Image("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                  Pack(Ramp(8, 6, 1), 8, 8));
  const std::string rgb8 = Image("/Width 8 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                 Pack(Ramp(8, 6, 3), 24, 8));
  std::vector<int> alpha;
  for (int i = 0; i < 48; ++i) alpha.push_back((i * 53) % 256);
  const std::string soft = Image("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes(alpha));
  // One byte is one row of 8 samples. In a stencil mask a 0 bit paints and a 1 bit leaves the
  // backdrop.
  const std::string stencil = Image("/Width 8 /Height 2 /ImageMask true", Bytes({0x5A, 0xC3}));
  const std::string indexed = "[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF FFFF00>]";
  // A finer checkerboard mask over a flat colour of one sample.
  std::vector<int> checker;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) checker.push_back(((x / 4 + y / 4) % 2) * 255);
  const std::string fine_soft =
      Image("/Width 32 /Height 24 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes(checker));
  std::vector<int> checker_bits;
  // Each byte covers 8 samples, half set and half clear. The first row is F0 0F F0 0F, so its runs
  // are 4, 8, 8, 8 and 4 samples wide.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; x += 8) checker_bits.push_back((x / 8 + y / 4) % 2 ? 0x0F : 0xF0);
  const std::string fine_stencil = Image("/Width 32 /Height 24 /ImageMask true", Bytes(checker_bits));
  // The same mask in 2- and 4-bit samples, odd widths (rows padded), and a
  // ramp of 4-bit levels.
  std::vector<int> checker2, ramp4;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 30; ++x) {
      // The samples are 0 or 3, the ends of the 2-bit range, so the mask is fully clear or fully
      // opaque.
      checker2.push_back(((x / 5 + y / 4) % 2) * 3);
      ramp4.push_back((x + y) % 16);
    }
  const std::string fine_soft2 =
      Image("/Width 30 /Height 24 /ColorSpace /DeviceGray /BitsPerComponent 2", Pack(checker2, 30, 2));
  const std::string ramp_soft4 =
      Image("/Width 30 /Height 24 /ColorSpace /DeviceGray /BitsPerComponent 4", Pack(ramp4, 30, 4));
  // The dictionary names object 11 as its soft mask, so a case that uses this image must also
  // supply object 11.
  const std::string flat = Image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                                 Bytes({200, 40, 40}));
  struct Case {
    const char* name;
    std::string content;
    // Object bodies by number. The page resources below tie Im1 to 10, Im2 to 11 and Fm1 to 12; 11
    // also serves as the mask of object 10.
    std::map<int, std::string> extra;
  };
  // Covers x 20 to 180 and y 40 to 160, so an 8 x 6 image gets 20 x 20 pixels a sample. The half
  // opacity case cuts off the leading "q " to put its gs operator inside the same q and Q.
  const std::string place = "q 160 0 0 120 20 40 cm /Im1 Do Q";
  // Fills painted before an image give its transparent parts a colour to show; the blue one of the
  // soft mask cases covers only the upper half, so the mask is seen over blue and over white. The
  // indexed cases use 2-bit ramp values even at 8 bits, because the palette has only the entries 0
  // to 3. The rotated placements turn a square of about 130.6 units by 30 degrees.
  const Case cases[] = {
      {"gray 8", place, {{10, gray8}}},
      {"gray 1", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 1", Pack(Ramp(8, 6, 1, 1), 8, 1))}}},
      {"gray 2", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 2", Pack(Ramp(8, 6, 1, 2), 8, 2))}}},
      {"gray 4", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 4", Pack(Ramp(8, 6, 1, 4), 8, 4))}}},
      {"rgb 8", place, {{10, rgb8}}},
      {"rgb 16", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                   Pack(Ramp(8, 6, 3, 16), 24, 16))}}},
      {"indexed 8", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace " + indexed + " /BitsPerComponent 8",
                   Pack(Ramp(8, 6, 1, 2), 8, 8))}}},
      {"indexed 2", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace " + indexed + " /BitsPerComponent 2",
                   Pack(Ramp(8, 6, 1, 2), 8, 2))}}},
      {"decode reversed", place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]",
                   Pack(Ramp(8, 6, 3), 24, 8))}}},
      {"colour key", "0 0 1 rg 0 0 200 200 re f " + place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 100]",
                   Pack(Ramp(8, 6, 1), 8, 8))}}},
      {"soft mask", "0 0 1 rg 0 100 200 100 re f " + place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                   Pack(Ramp(8, 6, 3), 24, 8))},
        {11, soft}}},
      {"stencil /Mask", "0 1 0 rg 0 0 100 200 re f " + place,
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 11 0 R",
                   Pack(Ramp(8, 6, 3), 24, 8))},
        {11, stencil}}},
      {"image mask", "1 0 0 rg q 160 0 0 120 20 40 cm /Im2 Do Q", {{11, stencil}}},
      {"soft mask of another size", "0 0 1 rg 0 100 200 100 re f " + place, {{10, flat}, {11, fine_soft}}},
      {"2-bit soft mask of another size", "0 0 1 rg 0 100 200 100 re f " + place, {{10, flat}, {11, fine_soft2}}},
      {"4-bit soft mask of another size", "0 0 1 rg 0 100 200 100 re f " + place, {{10, flat}, {11, ramp_soft4}}},
      {"gray 4, odd width", place,
       {{10, Image("/Width 30 /Height 24 /ColorSpace /DeviceGray /BitsPerComponent 4", Pack(ramp4, 30, 4))}}},
      {"stencil /Mask of another size", place,
       {{10, Image("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask 11 0 R",
                   Bytes({40, 160, 40}))},
        {11, fine_stencil}}},
      {"soft mask of another size, rotated", "q 113.1 65.3 -65.3 113.1 80 10 cm /Im1 Do Q",
       {{10, flat}, {11, fine_soft}}},
      {"inline", "q 160 0 0 120 20 40 cm BI /W 4 /H 2 /CS /RGB /BPC 8 ID " +
                     Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 128, 128, 128, 255, 0, 255, 0,
                            255, 255}) +
                     " EI Q",
       {}},
      {"clipped", "q 100 100 m 190 100 l 100 190 l h 10 100 m 100 10 l 100 100 l h W n " + place + " Q",
       {{10, rgb8}}},
      {"rotated", "q 113.1 65.3 -65.3 113.1 80 10 cm /Im1 Do Q", {{10, rgb8}}},
      {"flipped", "q 160 0 0 -120 20 160 cm /Im1 Do Q", {{10, rgb8}}},
      {"mirrored", "q -160 0 0 120 180 40 cm /Im1 Do Q", {{10, rgb8}}},
      {"half opacity", "0 0 1 rg 0 0 200 200 re f q /GS1 gs " + place.substr(2), {{10, rgb8}}},
      {"in an isolated group", "0 0 1 rg 0 0 200 200 re f q /GS1 gs /Fm1 Do Q",
       {{10, Image("/Width 8 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R",
                   Pack(Ramp(8, 6, 3), 24, 8))},
        {11, soft},
        {12, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true >> "
                        "/Resources << /XObject << /Im1 10 0 R >> >>",
                        "0 1 0 rg 30 30 60 60 re f " + place)}}},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::OnePageDoc d = test::MakePage(
        {c.content}, "<< /XObject << /Im1 10 0 R /Im2 11 0 R /Fm1 12 0 R >> /ExtGState << /GS1 << /ca 0.5 >> >> >>", c.extra);
    const std::string pdf = dir.File("page.pdf"), prefix = dir.File("ref");
    {
      // The inner block closes the file, which flushes it, before pdftoppm opens it.
      std::ofstream out(pdf, std::ios::binary);
      out << d.bytes;
    }
    // -singlefile keeps the page number out of the name, so the output is the prefix plus .ppm.
    // Every case reuses the same names, and stopping on failure here keeps an earlier case's
    // picture from being compared.
    ASSERT_EQ(0, RunQuiet("pdftoppm -r 72 -singlefile '" + pdf + "' '" + prefix + "'"));
    int w = 0, h = 0;
    const std::vector<Byte> ref = ReadPPM(prefix + ".ppm", w, h);
    // Match indexes both pictures by kPage, so the sizes must be settled before it is called.
    ASSERT_EQ(kPage, w);
    ASSERT_EQ(kPage, h);
    std::vector<std::string> errors;
    const std::vector<Byte> ours = Ours(d, errors);
    ASSERT_EQ(ref.size(), ours.size());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Of 40000 pixels at least 39400 must match, which leaves room for 600 differing ones.
    EXPECT_GE(Match(ours, ref), 0.985);
    // ZEL_KEEP_PIXELS=<folder> keeps both renderings as PPM files.
    if (const char* keep = std::getenv("ZEL_KEEP_PIXELS")) {
      std::ofstream o(std::string(keep) + "/" + c.name + ".ppm", std::ios::binary);
      o << "P6 200 200 255\n";
      o.write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
      std::ifstream r(prefix + ".ppm", std::ios::binary);
      std::ofstream o2(std::string(keep) + "/" + c.name + ".ref.ppm", std::ios::binary);
      o2 << r.rdbuf();
    }
  }
}

}  // namespace
