// The output update for CMYK pages and outputs and for pages with plates:
// a CMYKA page (paper values 255 - ink, premultiplied, then alpha) onto
// gray, BGRA or CMYKA outputs, a BGRA page onto CMYKA, and any page whose
// separation plates colour the composited pixels. Colours cross between
// RGB and CMYK through the device colour spaces.
#include <algorithm>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/RasterOutput.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

namespace {

// Rounds x * y / 255 without a division, for x and y within 0..255: Mul(255, 128) has t = 32768,
// and (32768 + 128) >> 8 = 128. Multiplying by 255 gives the other operand back unchanged, which
// the shortcuts for full alpha below rely on.
inline UInt32 Mul(UInt32 x, UInt32 y) noexcept {
  const UInt32 t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}
// Alpha left when one layer covers another: 128 over 128 gives 256 - 64 = 192. Either operand at 0
// returns the other.
inline UInt32 Union(UInt32 a, UInt32 c) noexcept { return a + c - Mul(a, c); }
// Un-premultiplied, clamped to a byte.
inline UInt32 Unpre(UInt32 x, UInt32 a) noexcept { return a == 0 ? 0 : std::min<UInt32>(255, x * 255 / a); }
// The ink sums below can leave 0..255 in either direction, and a bare cast to Byte would wrap them
// round.
inline UInt32 Pos(Int32 v) noexcept { return v < 0 ? 0 : v > 255 ? 255 : static_cast<UInt32>(v); }
// A null flag pointer counts as not set, so callers may pass either, both or neither.
inline bool Stopped(const Byte* cancel, const Byte* abort) noexcept {
  return (cancel && *cancel) || (abort && *abort);
}

// Holds both device spaces so that they are created once per update and not once per pixel.
struct Converter {
  ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
  // inks C, M, Y, K -> B, G, R
  void ToBgr(const UInt32* ink, Byte* bgr) const {
    // The casts keep the low byte only, so inks must already lie within 0..255 when they come in.
    const Byte in[4] = {static_cast<Byte>(ink[0]), static_cast<Byte>(ink[1]), static_cast<Byte>(ink[2]),
                        static_cast<Byte>(ink[3])};
    Byte out[3];
    cmyk.Convert2RGB(in, out);
    bgr[0] = out[2], bgr[1] = out[1], bgr[2] = out[0];
  }
  // B, G, R -> inks
  void ToInks(const Byte* bgr, UInt32* ink) const {
    const Byte in[3] = {bgr[2], bgr[1], bgr[0]};
    Byte out[4];
    rgb.Convert2CMYK(in, out);
    for (int i = 0; i < 4; ++i) ink[i] = out[i];
  }
};

// The paper bytes B, G, R under pixel (column, row).
inline void PaperAt(const Paper& paper, Int32 column, Int32 row, UInt32* p) noexcept {
  // White has no branch of its own: it reads the colour fields, which default to 255.
  if (paper.mode == kPaperCheckerboard) {
    p[0] = p[1] = p[2] = CheckerGray(column, row, paper.ox, paper.oy);
  } else {
    p[0] = paper.b, p[1] = paper.g, p[2] = paper.r;
  }
}

// The plates' RGB over B, G, R.
inline void ApplyRgbPlates(SeparationPlates* plates, UInt64 index, UInt32 alpha, Byte* bgr) {
  Byte pc[5];
  // Plate bytes come in R, G, B order and multiply the colour, so 255 leaves a channel as it is
  // and 0 blackens it. Callers apply this before any un-premultiply.
  if (plates == nullptr || !plates->GetPlateColor(pc, index, alpha)) return;
  bgr[0] = static_cast<Byte>(Mul(bgr[0], pc[2]));
  bgr[1] = static_cast<Byte>(Mul(bgr[1], pc[1]));
  bgr[2] = static_cast<Byte>(Mul(bgr[2], pc[0]));
}

// The weights add up to 255, so white stays 255 and a premultiplied colour gives a premultiplied
// gray.
inline UInt32 Gray(const Byte* bgr) noexcept { return Mul(bgr[2], 76) + Mul(bgr[1], 150) + Mul(bgr[0], 29); }

}  // namespace

// Rejects unusable arguments, hands plain cases to BlendPageToOutput, then works pixel by pixel
// with one branch for each pairing of page and output kind. Of an output pixel only the alpha is
// read: where it is not zero the page is laid over the paper colour, not over the colour already
// stored there.
Int32 BlendPageWithPlates(Byte* out, Int32 out_width, Int32 out_height, Int32 out_stride, Int32 out_kind,
                          const Paper& paper, const Byte* page, Int32 page_width, Int32 page_height, Int32 page_kind,
                          bool composite, bool unpremultiply, const Byte* cancel, const Byte* abort,
                          SeparationPlates* plates, bool page_format) {
  if (!out || !page || out == page || out_height == 0 || out_stride == 0) return 0;
  if (out_width != page_width || out_height != page_height || out_width <= 0) return 0;
  if (page_kind != 4 && page_kind != 5) return 0;
  if (out_kind != 2 && out_kind != 4 && out_kind != 5) return 0;
  // Plates without data are dropped here, which lets the test below choose the plain routine.
  if (plates != nullptr) {
    const bool any = plates->PreparePlates(out_kind == 5 ? 4 : SeparationPlate::kModeRGB);
    if (!any) plates = nullptr;
  }
  if (page_kind == 4 && out_kind != 5 && plates == nullptr)
    return BlendPageToOutput(out, out_width, out_height, out_stride, out_kind, paper, page, page_width, page_height,
                             composite, unpremultiply, cancel, abort);
  if (!composite && out_kind == 2) return 1;  // gray without compositing writes nothing

  const Converter conv;
  UInt32 q[4] = {0, 0, 0, 0};  // the paper's inks
  if (paper.mode == kPaperColor) {
    const Byte bgr[3] = {paper.b, paper.g, paper.r};
    conv.ToInks(bgr, q);
  }
  // CMYKA rows are padded to a multiple of 4: a width of 3 takes 15 bytes, stored as 16.
  const Int64 page_stride = page_kind == 4 ? Int64{page_width} * 4 : (Int64{page_width} * 5 + 3) & ~Int64{3};
  const auto out_row = [&](Int32 y) {
    // With a negative stride the top row is the last one in memory: for 3 rows and a stride of
    // -100, row 0 starts at out + 200.
    return out_stride > 0 ? out + Int64{y} * out_stride : out + Int64{out_height - 1 - y} * -Int64{out_stride};
  };
  // A CMYKA page into a CMYKA output composites only without un-premultiply.
  const bool comp = composite && !(page_kind == 5 && out_kind == 5 && unpremultiply);

  for (Int32 y = 0; y < page_height; ++y) {
    // Stopping early still returns 1, so the result does not tell a cancelled update from a
    // finished one.
    if (Stopped(cancel, abort)) break;
    const Byte* s = page + y * page_stride;
    Byte* d = out_row(y);
    for (Int32 x = 0; x < page_width; ++x, s += page_kind, d += out_kind) {
      // Counted from the top of the page whatever the sign of the output stride, and in 64 bits so
      // that large pages do not overflow.
      const UInt64 index = UInt64(y) * UInt64(page_width) + UInt64(x);
      const UInt32 a = s[page_kind - 1];
      const UInt32 c_alpha = d[out_kind - 1];
      // Without compositing a transparent page pixel clears the output. With it the output pixel
      // is kept, except that CMYKA onto CMYKA sets the four inks to the paper's and leaves the
      // alpha byte alone.
      if (a == 0) {
        if (!comp) {
          for (Int32 i = 0; i < out_kind; ++i) d[i] = 0;
        } else if (out_kind == 5 && page_kind == 5) {
          for (int i = 0; i < 4; ++i) d[i] = static_cast<Byte>(paper.mode == kPaperColor ? q[i] : 0);
        }
        continue;
      }
      UInt32 p[3];
      PaperAt(paper, x, y, p);
      // The shortcut gives what Union would: 255 + c - Mul(255, c) is 255.
      const UInt32 union_alpha = c_alpha == 255 || a == 255 ? 255 : Union(a, c_alpha);

      if (page_kind == 4) {
        // BGRA page onto CMYKA (the other BGRA cases are the plain routines
        // with plates).
        Byte bgr[3] = {s[0], s[1], s[2]};
        // Paper shows through only where the output already has some alpha; onto an empty pixel
        // the page colour goes premultiplied and without paper. With s = 64, a = 128 and white
        // paper the sum is 64 + 127 = 191.
        const bool over = comp && c_alpha != 0;
        if (over)
          for (int i = 0; i < 3; ++i) bgr[i] = static_cast<Byte>(std::min<UInt32>(255, s[i] + Mul(p[i], 255 - a)));
        const UInt32 alpha = comp ? union_alpha : a;
        // Only reached with plates that have data; without them this pairing was handed on before
        // the loop.
        if (out_kind != 5) {
          ApplyRgbPlates(plates, index, alpha, bgr);
          if (out_kind == 4) {
            for (int i = 0; i < 3; ++i) d[i] = static_cast<Byte>(unpremultiply && alpha < 255 ? Unpre(bgr[i], alpha) : bgr[i]);
            d[3] = static_cast<Byte>(alpha);
          } else {
            const UInt32 g = Gray(bgr);
            d[0] = static_cast<Byte>(unpremultiply && alpha < 255 ? Unpre(g, alpha) : std::min<UInt32>(255, g));
            d[1] = static_cast<Byte>(alpha);
          }
          continue;
        }
        ApplyRgbPlates(plates, index, alpha, bgr);
        UInt32 ink[4];
        conv.ToInks(bgr, ink);
        UInt32 out_alpha = a;
        if (comp) out_alpha = (c_alpha != 255 && a != 255) ? union_alpha : 255;
        for (int i = 0; i < 4; ++i) {
          // Keeps 255 - ink from exceeding the alpha, as a premultiplied value must: at alpha 100
          // every ink is at least 155.
          if (out_alpha != 255) ink[i] = std::max(ink[i], 255 - out_alpha);
          if (!comp && page_format) {
            UInt32 v = 255 - ink[i];
            if (unpremultiply && out_alpha != 255) v = Unpre(v, out_alpha);
            d[i] = static_cast<Byte>(v);
            continue;
          }
          // Un-premultiply works on paper values, so the ink is inverted before and after: ink 191
          // at alpha 128 is 64, becomes 127, and is stored as ink 128.
          if (unpremultiply && out_alpha != 255) ink[i] = 255 - Unpre(255 - ink[i], out_alpha);
          d[i] = static_cast<Byte>(ink[i]);
        }
        d[4] = static_cast<Byte>(out_alpha);
        continue;
      }

      // A CMYKA page.
      UInt32 c[4] = {s[0], s[1], s[2], s[3]};
      if (out_kind == 5) {
        Byte pc[5];
        // On an opaque pixel the plate amount simply comes off the paper value: 200 less 50 leaves
        // 150.
        if (plates != nullptr && plates->GetPlateColor(pc, index, a))
          for (int i = 0; i < 4; ++i) c[i] = Pos(static_cast<Int32>(c[i]) + (255 - static_cast<Int32>(a)) - pc[i]);
        if (!comp) {
          for (int i = 0; i < 4; ++i) d[i] = static_cast<Byte>(unpremultiply ? 255 - Unpre(c[i], a) : c[i]);
          d[4] = static_cast<Byte>(a);
          continue;
        }
        for (int i = 0; i < 4; ++i) {
          // Signed, because rounding and dense page values can take the difference below zero
          // before Pos clamps it.
          Int32 ink;
          if (c_alpha == 0) ink = 255 - static_cast<Int32>(c[i]);
          else if (paper.mode == kPaperColor)
            ink = 255 - static_cast<Int32>(c[i]) - static_cast<Int32>(Mul(255 - q[i], 255 - a));
          else ink = static_cast<Int32>(a) - static_cast<Int32>(c[i]);
          // White is the colour formula with q = 0 shortened: for c = 64 and a = 128 both 255 - 64
          // - 127 and a - c give 64. The checkerboard takes the white branch here.
          d[i] = static_cast<Byte>(Pos(ink));
        }
        d[4] = static_cast<Byte>(union_alpha);
        continue;
      }
      // CMYKA onto BGRA or gray.
      UInt32 ink[4];
      Byte bgr[3];
      UInt32 alpha = a;
      if (!comp || c_alpha == 0) {
        // The conversion takes full-strength inks, so the page's alpha is divided out first and
        // multiplied back into the B, G, R result.
        for (int i = 0; i < 4; ++i) ink[i] = a == 255 ? 255 - c[i] : Pos(255 - static_cast<Int32>(Unpre(c[i], a)));
        conv.ToBgr(ink, bgr);
        if (a != 255)
          for (int i = 0; i < 3; ++i) bgr[i] = static_cast<Byte>(Mul(bgr[i], a));
        if (comp) alpha = union_alpha;
      } else {
        for (int i = 0; i < 4; ++i) {
          const Int32 ci = static_cast<Int32>(c[i]);
          if (paper.mode == kPaperColor) ink[i] = Pos(255 - ci - static_cast<Int32>(Mul(255 - q[i], 255 - a)));
          else if (paper.mode == kPaperCheckerboard) ink[i] = Pos(255 - ci - static_cast<Int32>(Mul(255 - a, p[0])));
          else ink[i] = Pos(static_cast<Int32>(a) - ci);
        }
        conv.ToBgr(ink, bgr);
        alpha = union_alpha;
      }
      // Must follow the choice of alpha, which is passed to the plates, and precede the division
      // by it.
      ApplyRgbPlates(plates, index, alpha, bgr);
      if (out_kind == 4) {
        for (int i = 0; i < 3; ++i)
          d[i] = static_cast<Byte>(unpremultiply && alpha < 255 ? Unpre(bgr[i], alpha) : bgr[i]);
        d[3] = static_cast<Byte>(alpha);
      } else {
        const UInt32 g = Gray(bgr);
        d[0] = static_cast<Byte>(unpremultiply && alpha < 255 ? Unpre(g, alpha) : std::min<UInt32>(255, g));
        d[1] = static_cast<Byte>(alpha);
      }
    }
  }
  return 1;
}

// Each row is loaded by the stream, changed in its buffer, flushed, and only then replaced by the
// next. As above, the file's own colour is never blended in: its alpha only decides whether the
// paper lies beneath the page pixel.
void PutCMYKAOnBGRABlendRow(iRGBAPixRowIterator& stream, const Byte* page, Int32 page_height, const Paper& paper,
                            bool unpremultiply, const Byte* cancel, const Byte* abort, SeparationPlates* plates) {
  const Converter conv;
  if (!conv.rgb.IsValid())
    throw Common::Exception("mp_impl", 227, "ColorSpace", "Convert2CMYK", "NULL ColorSpace");
  // The paper's inks (white: none); the checkerboard's are taken per pixel.
  UInt32 q[4] = {0, 0, 0, 0};
  if (paper.mode != kPaperCheckerboard) {
    const Byte bgr[3] = {paper.b, paper.g, paper.r};
    conv.ToInks(bgr, q);
  }
  if (!stream.Begin())
    throw Common::Exception("dest.Begin()", 698, "RenderPage", "PutCMYKAOnBGRABlendRow",
                            "Unable to initialize file for raster output");
  UInt32 w = 0;
  stream.GetRow(w);
  const Int64 page_stride = (Int64{w} * 5 + 3) & ~Int64{3};
  if (plates != nullptr && !plates->PreparePlates(SeparationPlate::kModeRGB)) plates = nullptr;
  // Ends at the shorter of page and file, without an error when they differ.
  for (Int32 y = 0; y < page_height && !stream.IsEnd(); ++y) {
    const Byte* s = page + y * page_stride;
    UInt32 row_width = 0;
    Byte* d = stream.GetMutableRow(row_width);  // R, G, B, A as the file holds them
    if (row_width != w) break;
    for (UInt32 x = 0; x < w; ++x, s += 5, d += 4) {
      const UInt32 a = s[4];
      // Skipping the pixel leaves the file's bytes to be written back unchanged.
      if (a == 0) continue;
      const UInt32 c_alpha = d[3];
      UInt32 ink[4];
      bool marked = false;
      if (c_alpha != 0) {
        UInt32 qi[4] = {q[0], q[1], q[2], q[3]};
        if (paper.mode == kPaperCheckerboard) {
          const UInt32 g = CheckerGray(static_cast<Int32>(x), y, paper.ox, paper.oy);
          // The gray becomes an equal amount of all four inks: 204 gives 51 each.
          qi[0] = qi[1] = qi[2] = qi[3] = 255 - g;
        }
        for (int i = 0; i < 4; ++i)
          ink[i] = Pos(255 - static_cast<Int32>(s[i]) - static_cast<Int32>(Mul(255 - qi[i], 255 - a)));
      } else {
        // Marks a translucent page pixel on an empty file pixel: its inks are un-premultiplied for
        // the conversion and the result is premultiplied again below.
        marked = a != 255;
        for (int i = 0; i < 4; ++i) ink[i] = 255 - (marked ? Unpre(s[i], a) : s[i]);
      }
      Byte bgr[3];
      conv.ToBgr(ink, bgr);
      if (marked)
        for (int i = 0; i < 3; ++i) bgr[i] = static_cast<Byte>(Mul(bgr[i], a));
      const UInt32 alpha = c_alpha == 255 || a == 255 ? 255 : Union(a, c_alpha);
      ApplyRgbPlates(plates, UInt64(y) * w + x, alpha, bgr);
      // The file alpha is 0 for a marked pixel, so alpha equals a here and this undoes the
      // multiplication after the plates have been applied.
      if (marked && unpremultiply && alpha < 255)
        for (int i = 0; i < 3; ++i) bgr[i] = static_cast<Byte>(Unpre(bgr[i], alpha));
      d[0] = bgr[2], d[1] = bgr[1], d[2] = bgr[0];
      d[3] = static_cast<Byte>(alpha);
    }
    // Tested after the row is computed but before it is written, so a stop discards this row and
    // the file keeps its earlier content there.
    if (Stopped(cancel, abort)) break;
    stream.FlushRow();
    // Must come after FlushRow, since loading the next row moves the stream off the one just
    // changed.
    stream.Next();
  }
}

}  // namespace PDF
}  // namespace zel
