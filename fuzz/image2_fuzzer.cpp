// Fuzzes the image sample filters with their masks; parameter bytes: width,
// height, bits per component, colour space, filter, mask kind, mask size.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "Filters/Image2CMYK.h"
#include "Filters/Image2CMYKA.h"
#include "Filters/Image2DeviceN.h"
#include "Filters/Image2RGB.h"
#include "Filters/Image2RGBA.h"

namespace {

using namespace zel;

// Gray, RGB or CMYK converted byte-wise, or an indexed space over gray.
class FuzzSpace : public PDF::iImage2ColorConverter {
 public:
  // A hival of -1 marks a space without a palette; an indexed space passes 0 to 255.
  FuzzSpace(UInt32 comps, Int32 hival, bool per_pixel)
      : m_comps(comps), m_hival(hival), m_per_pixel(per_pixel) {}
  UInt32 GetComponentNum() const override { return m_comps; }
  Int32 GetPaletteHighVal() const override { return m_hival; }
  void GetPaletteRGB(UInt32 i, Byte* rgb) const override { rgb[0] = rgb[1] = rgb[2] = Byte(i); }
  UInt32 GetPaletteBaseComponentNum() const override { return 1; }
  void GetPaletteBaseColor(UInt32 i, Byte* c) const override { c[0] = Byte(i); }
  bool ConvertsRows() const override { return !m_per_pixel; }
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override {
    // Absent channels repeat the first one: one component gives (g, g, g), two give (a, b, a).
    // With four, the last is dropped.
    out.Set(in[0], in[m_comps > 1 ? 1 : 0], in[m_comps > 2 ? 2 : 0], 0);
  }
  void Convert2RGB(const Byte* in, UInt32 n, Byte* out) const override {
    // n counts bytes, not pixels, and a trailing partial pixel is left unconverted: with 3
    // components and n = 7, two pixels are written and the seventh byte is ignored.
    for (UInt32 i = 0; i + m_comps <= n; i += m_comps, out += 3)
      for (UInt32 c = 0; c < 3; ++c) out[c] = in[i + (c < m_comps ? c : 0)];
  }

 private:
  UInt32 m_comps;
  Int32 m_hival;
  bool m_per_pixel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params p(data, size);
  const UInt32 width = 1 + p.Byte();
  const UInt32 height = 1 + p.Byte() % 64;
  const UInt32 bpcs[] = {1, 2, 4, 8, 16};
  const UInt32 bpc = bpcs[p.Byte() % 5];
  // 0 is gray, 1 RGB, 2 CMYK, 3 indexed over gray, and 4 a two-component space that declines row
  // conversion.
  const uint8_t space = p.Byte() % 5;
  const UInt32 comps = space == 1 ? 3 : space == 2 ? 4 : space == 4 ? 2 : 1;
  // The palette limit takes a byte only for the indexed space, so there every later parameter sits
  // one byte further on in the input.
  const Int32 hival = space == 3 ? p.Byte() : -1;
  const uint8_t filter = p.Byte() % 5;
  const uint8_t mask_kind = p.Byte() % 3;
  // Mask size and depth are drawn independently of the image's, so the two grids seldom match.
  const UInt32 mask_width = 1 + p.Byte(), mask_height = 1 + p.Byte() % 32;
  const UInt32 mask_bpc = bpcs[p.Byte() % 5];
  auto cs = std::make_shared<FuzzSpace>(comps, hival, space == 4);

  // The mask, when there is one, reads the same bytes as the image.
  auto mask = [&]() {
    if (mask_kind == 1) {
      std::vector<double> key;
      // Two bounds per component, so RGB takes six bytes. They are used as they come: a pair may
      // be reversed, or lie above the largest sample, such as 200 at 1 bit.
      for (UInt32 c = 0; c < 2 * comps; ++c) key.push_back(p.Byte());
      return PDF::Image2Mask::ColorKey(key);
    }
    if (mask_kind == 2)
      return PDF::Image2Mask::Soft(
          std::make_unique<fuzz::PieceSource>(p.Rest(), p.RestSize(), 7), mask_width,
          mask_height, mask_bpc);
    return PDF::Image2Mask();
  };
  // Only the library's own exception type is absorbed; another type would leave the entry point
  // and count as a crash.
  try {
    Filters::Filter::Ptr f;
    auto src = fuzz::SourceOf(p);
    switch (filter) {
      case 0:
        f = std::make_unique<PDF::Image2RGB>(width, height, bpc, comps, false, cs,
                                             std::vector<double>{}, std::move(src));
        break;
      case 1:
        // The argument order does not matter here, since mask() reads p and never touches src.
        // Filters 0 and 2 never call it, though their mask parameters are still consumed.
        f = std::make_unique<PDF::Image2RGBA>(width, height, bpc, comps, false, cs,
                                              std::vector<double>{}, std::move(src), mask(),
                                              true, false);
        break;
      case 2:
        f = std::make_unique<PDF::Image2CMYK>(width, height, bpc, comps, false, cs,
                                              std::vector<double>{}, std::move(src));
        break;
      case 3:
        f = std::make_unique<PDF::Image2CMYKA>(width, height, bpc, comps, false, cs,
                                               std::vector<double>{}, std::move(src), mask(),
                                               true);
        break;
      default:
        f = std::make_unique<PDF::Image2DeviceN>(width, height, bpc, comps, false, cs,
                                                 std::vector<double>{}, std::move(src), mask());
    }
    // Pulls the output through the chosen filter, inside the try because decoding can throw as
    // well as construction.
    fuzz::Drain(*f);
  } catch (const Common::Exception&) {
    // Refused set-ups and data ending inside a DeviceN image.
  }
  return 0;
}
