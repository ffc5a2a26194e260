// Drives the scan converter, the clip stack and the solid fill driver with
// a program read from the input, into a small BGRA or CMYKA page.
//
// Input: a header byte (bit 0: CMYKA, bit 1: aliased, bit 2: even-odd,
// bit 3: overprint simulation), then commands of one byte each with their
// operands: path points (two coordinates of two bytes each, or special
// values: NaN, infinities, +-1e12), close, fills in a colour and alpha,
// clip paths (deferred or at once), clip rectangles, clip bitmaps, save,
// restore, blend modes, boolean combinations of the current path with the
// clip shape, and the clip shape's serialised form read back with an offset.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Render/ClipStack.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/Scanline/ScanlineBoolean.h"

namespace {

using namespace zel;

constexpr UInt32 kSize = 48;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_pos < m_size; }
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  int16_t Word() {
    const uint8_t hi = Byte();
    return static_cast<int16_t>(hi << 8 | Byte());
  }
  // A coordinate in pixels: mostly inside and around the page, sometimes a
  // value no page holds.
  double Coord() {
    const int16_t w = Word();
    switch (w) {
      case 0x7FF0:
        return std::nan("");
      case 0x7FF1:
        return std::numeric_limits<double>::infinity();
      case 0x7FF2:
        return -std::numeric_limits<double>::infinity();
      case 0x7FF3:
        return 1e12;
      case 0x7FF4:
        return -1e12;
      default:
        return w / 256.0;
    }
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

struct Path {
  std::vector<Byte> ops;
  std::vector<double> pts;
  void Clear() {
    ops.clear();
    pts.clear();
  }
  void AddTo(AGG::ScanlineRasterizer& ras) const {
    PDF::AddPathToRasterizer(ops.data(), static_cast<UInt32>(ops.size()), pts.data(),
                             static_cast<UInt32>(pts.size()), ras);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t header = in.Byte();
  const UInt32 channels = (header & 1) ? 4 : 3;
  std::vector<Byte> pixels(kSize * kSize * (channels + 1), 0);
  AGG::RenderingBuffer rbuf(pixels.data(), kSize, kSize, static_cast<Int32>(kSize * (channels + 1)));
  PDF::ClipRenderContext ctx;
  PDF::PlateList plates;
  ctx.Attach(&rbuf, channels);
  ctx.pixf.SetPlateList(&plates);
  ctx.antialias = !(header & 2);
  ctx.pixf.m_overprint_sim = (header & 8) != 0;
  const Int32 rule = (header & 4) ? AGG::RasterizerCore::kEvenOdd : AGG::RasterizerCore::kNonZero;
  const PDF::ColorSpace rgb = PDF::ColorSpace::CreateDeviceRGB();
  const PDF::ColorSpace cmyk = PDF::ColorSpace::CreateDeviceCMYK();
  Path path;
  std::vector<Byte> mask_bits;
  std::vector<Byte> serialised;
  int commands = 0;

  try {
    while (in.More() && ++commands < 2000) {
      const uint8_t cmd = in.Byte();
      switch (cmd % 16) {
        case 0:
        case 1: {  // move-to, line-to
          path.ops.push_back(cmd % 16 == 0 ? 1 : 2);
          path.pts.push_back(in.Coord());
          path.pts.push_back(in.Coord());
          break;
        }
        case 2:
          path.ops.push_back(6);
          break;
        case 3: {  // fill the path
          ctx.ras.Reset();
          ctx.ras.SetFillRule(rule);
          path.AddTo(ctx.ras);
          PDF::FillDescriptor fd;
          const ColorPt c(in.Byte() / 255.0, in.Byte() / 255.0, in.Byte() / 255.0, in.Byte() / 255.0);
          fd.cs = channels == 4 ? &cmyk : &rgb;
          fd.color = &c;
          fd.alpha = in.Byte() / 255.0;
          if (ctx.multi_clip)
            PDF::RenderSolidWithClipMultiClip(ctx, ctx.renderer_multi, ctx.ras, fd);
          else
            PDF::RenderSolidWithClip(ctx, ctx.renderer, ctx.ras, fd);
          path.Clear();
          break;
        }
        case 4: {  // a deferred clip path
          ctx.ras.Reset();
          ctx.ras.SetFillRule(rule);
          ctx.clip.ClipPath(path.ops.data(), static_cast<UInt32>(path.ops.size()), path.pts.data(),
                            static_cast<UInt32>(path.pts.size()), ctx.ras, nullptr);
          path.Clear();
          break;
        }
        case 5: {  // a clip at once
          ctx.ras.Reset();
          ctx.ras.SetFillRule(rule);
          path.AddTo(ctx.ras);
          ctx.clip.ClipRasterizer(ctx.ras, nullptr);
          path.Clear();
          break;
        }
        case 6: {
          const double x1 = in.Coord(), y1 = in.Coord(), x2 = in.Coord(), y2 = in.Coord();
          ctx.clip.ClipRect(ctx.ras, Common::Rect(x1, y1, x2, y2));
          break;
        }
        case 7:
          ctx.clip.Save();
          break;
        case 8:
          ctx.clip.Restore(ctx.ras);
          break;
        case 9: {  // a coverage bitmap clip
          AGG::CoverageBitmapSource mask;
          mask.width = in.Byte() % 32;
          mask.height = in.Byte() % 32;
          mask.x = in.Word();
          mask.y = in.Word();
          mask_bits.assign(size_t{mask.width} * mask.height, 0);
          for (Byte& b : mask_bits) b = in.Byte();
          mask.rows = mask_bits.empty() ? nullptr : mask_bits.data();
          ctx.clip.Save();
          ctx.clip.ResolveDeferredClips();
          ctx.clip.AddClipMask(mask, nullptr, nullptr, ctx.clip.LevelCount() - 1);
          break;
        }
        case 10: {  // the path combined with the clip shape
          ctx.ras.Reset();
          path.AddTo(ctx.ras);
          ctx.clip.ResolveDeferredClips();
          AGG::ScanlineStorage out;
          AGG::SboolCombineShapesToStorage(in.Byte() % 8, ctx.ras, ctx.clip.ClipShape(), out);
          out.CoveredArea();
          path.Clear();
          break;
        }
        case 11: {  // the clip shape's serialised form, moved and read back
          ctx.clip.ResolveDeferredClips();
          ctx.clip.ClipShape().Serialize(serialised);
          if (!serialised.empty() && in.Byte() & 1) serialised[in.Byte() % serialised.size()] ^= in.Byte();
          AGG::ScanlineStorage back;
          AGG::ReadSerializedShape(serialised.data(), static_cast<UInt32>(serialised.size()), in.Byte() - 128,
                                   in.Byte() - 128, 0, 0, kSize - 1, kSize - 1, back);
          ctx.clip.Save();
          ctx.clip.AdoptClipShape(std::move(back), nullptr, ctx.clip.LevelCount() - 1);
          break;
        }
        case 12:
          ctx.pixf.SetBlendCode(in.Byte() % 34);
          break;
        case 13:
          ctx.pixf.m_const_alpha = in.Byte();
          ctx.pixf.m_alpha_in_colour = in.Byte() & 1;
          break;
        case 14: {  // two clip boxes for the multi-clip renderer
          ctx.renderer_multi.ResetClipping();
          const Int32 n = in.Byte() % 4;
          for (Int32 i = 0; i < n; ++i)
            ctx.renderer_multi.AddClipBox(in.Byte() % kSize, in.Byte() % kSize, in.Byte() % kSize, in.Byte() % kSize);
          ctx.multi_clip = n != 0;
          break;
        }
        case 15:
          ctx.clip.RestoreToLevel(in.Byte() % 4, ctx.ras);
          break;
      }
      if (path.ops.size() > 4096) path.Clear();
    }
  } catch (const Common::Exception&) {
  }
  return 0;
}
