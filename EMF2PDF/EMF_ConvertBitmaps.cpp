// Bitmap records, pattern tiles and embedded PDF pages.
#include <algorithm>
#include <cmath>

#include "EMF2PDF/DibToBmp.h"
#include "EMF2PDF/EMF_ConvertBase.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementWriter.h"
#include "PDF/GState.h"
#include "PDF/Image/Image.h"
#include "PDF/Page.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFLinarDoc.h"

namespace zel {
namespace EMF {

namespace {
// Turns the bitmap records of a metafile into images, stencils and brush fills in the PDF content.
// A blit handler reads its fields at fixed record offsets, gets an image from ImageFromDIB, which
// checks the byte ranges first, and hands it with a placement matrix to PlaceImage; a blit without
// a source bitmap can end in FillQuadWithBrush instead. StretchBlt, StretchDIBits and
// SetDIBitsToDevice share StretchBltHelper. Placement and brushes come from the current device
// context, so the result depends on the records played before. A blit handler's true result means
// the record was dealt with, even if nothing was drawn.
constexpr UInt32 kNop = 0x00AA0029, kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086,
                 kSrcInvert = 0x00660046, kBlackness = 0x00000042, kWhiteness = 0x00FF0062,
                 kPatCopy = 0x00F00021, kPatInvert = 0x005A0049, kStencil = 0x00B8074A;

// The result goes to SetBlendMode. Codes without a case of their own, SRCCOPY among them, get 1,
// normal blending, so the source simply covers what lies below.
Int32 Rop3Blend(UInt32 rop) {
  switch (rop) {
    case kSrcInvert: return 4;
    case kSrcAnd: return 2;
    case kSrcPaint: return 3;
    default: return 1;
  }
}

// PDF number syntax has no form for infinity or NaN, so a matrix entry that degenerate mapping
// extents have spoiled is written as 0.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
}  // namespace

// Null means there is no image to draw: an offset below 8, a range outside the record, or a bitmap
// the import refuses. Callers have to test for it before placing.
SDF::Obj* EMF_ConvertBase::ImageFromDIB(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                        UInt64 cb_bits, UInt32 usage) {
  // Offsets inside a record start after its type and size.
  if (off_bmi < 8 || off_bits < 8) return nullptr;
  // The ranges are checked before the raw pointers below are formed from the offsets, since a
  // pointer no longer carries the record's bounds.
  if (!r.Has(off_bmi, cb_bmi) || !r.Has(off_bits, cb_bits)) return nullptr;
  try {
    // The converter passes itself as the image's bitmap converter, the role BitmapToBmp fills, so
    // that colour usage 1 can reach the metafile palette.
    PDF::Image img(*this, m_doc, r.Data() + off_bmi, cb_bmi, r.Data() + off_bits, cb_bits, usage);
    return img.GetSDFObj();
  } catch (const Common::Exception&) {
    // A bad bitmap costs only this picture; the exception does not leave the record handler.
    return nullptr;
  }
}

// Both pointers must lie in the same buffer, because they are compared and subtracted. The bits
// may come before or after the header. With the header at byte 100 (40 bytes) and the bits at 160
// (200 bytes), the span runs from 100 to 360 and the offsets become 0 and 60.
std::vector<Byte> EMF_ConvertBase::BitmapToBmp(const Byte* header, UInt64 header_size, const Byte* bits,
                                               UInt64 bits_size, UInt32, UInt32 usage) {
  // One reader over the span holding both, as the record holds them.
  const Byte* lo = std::min(header, bits);
  const Byte* hi = std::max(header + header_size, bits + bits_size);
  const RecordReader span(lo, static_cast<UInt64>(hi - lo));
  return DibToBmp(span, static_cast<UInt64>(header - lo), header_size, static_cast<UInt64>(bits - lo), bits_size,
                  usage == 1 ? &m_palette : nullptr);
}

// The image fills the unit square, which the matrix maps to the page. The group around it confines
// the opacity and blend mode to this one element, so later elements do not inherit them.
void EMF_ConvertBase::PlaceImage(SDF::Obj* image, const Matrix2D& m, double alpha, Int32 blend) {
  Matrix2D mm(Finite(m.m_a), Finite(m.m_b), Finite(m.m_c), Finite(m.m_d), Finite(m.m_h), Finite(m.m_v));
  m_writer.WriteElement(m_builder.CreateGroupBegin());
  PDF::Element* e = m_builder.CreateFormWithMatrix(image, mm);
  e->GetGState()->SetFillAlpha(alpha);
  e->GetGState()->SetBlendMode(blend);
  m_writer.WritePlacedElement(e);
  m_writer.WriteElement(m_builder.CreateGroupEnd());
}

// The unit square's origin goes to the corner at y + cy, the lower edge where logical y runs
// downwards. For x 10, y 20, cx 30, cy 40 that is logical (10, 60), with the size projected from
// (30, 40). The off-diagonal entries are 0, so the image stays parallel to the page axes; absolute
// sizes keep a negative extent from mirroring it.
Matrix2D EMF_ConvertBase::RectPlacement(double x, double y, double cx, double cy) const {
  const Common::Point c = TransformPoint(x, y + cy);
  double w, h;
  ProjectLength(std::fabs(cx), std::fabs(cy), w, h);
  return Matrix2D(w, 0, 0, h, c.x, c.y);
}

// Each corner is transformed by itself, so the quad follows a rotated or sheared world transform,
// unlike RectPlacement.
bool EMF_ConvertBase::FillQuadWithBrush(double x, double y, double cx, double cy, UInt32 rop) {
  const Common::Point p1 = TransformPoint(x, y + cy), p2 = TransformPoint(x + cx, y + cy),
                      p3 = TransformPoint(x + cx, y), p4 = TransformPoint(x, y);
  EMF_Path p;
  p.MoveTo(p1.x, p1.y), p.LineTo(p2.x, p2.y), p.LineTo(p3.x, p3.y), p.LineTo(p4.x, p4.y), p.Close();
  EMF_DeviceContext& dc = m_dc.back();
  PDF::Element* e = MakePathElement(p);
  if (rop == kBlackness || rop == kWhiteness || rop == kPatInvert) {
    // The stock brush is put into the device context only for ApplyBrush, which takes its paint
    // from there. The brush, blend mode and raster mode must be restored afterwards, or the
    // records that follow would paint with them.
    const UInt32 saved_brush = dc.m_brush;
    const Int32 saved_blend = dc.m_blend_mode, saved_rop2 = dc.m_rop2;
    // Offsets 0 and 4 from the first stock brush follow GDI's stock order, white first and black
    // fifth. PATINVERT shares the black one with BLACKNESS.
    dc.m_brush = m_first_brush + (rop == kWhiteness ? 0 : 4);
    dc.m_blend_mode = 1;
    dc.m_rop2 = 13;
    ApplyBrush(e);
    dc.m_brush = saved_brush, dc.m_blend_mode = saved_blend, dc.m_rop2 = saved_rop2;
  } else if (rop == 0x00A000C9 || rop == kPatCopy) {
    ApplyBrush(e);
  } else {
    // Remaining codes paint with the selected brush in normal blending and with the black pen
    // applied; pen and blend mode are swapped in and put back in the same way.
    const UInt32 saved_pen = dc.m_pen;
    const Int32 saved_blend = dc.m_blend_mode;
    dc.m_pen = m_black_pen;
    dc.m_blend_mode = 1;
    ApplyPen(e);
    ApplyBrush(e);
    dc.m_pen = saved_pen, dc.m_blend_mode = saved_blend;
  }
  Write(e);
  return true;
}

bool EMF_ConvertBase::BitBlt(const RecordReader& r) {
  if (!m_dc.back().m_visible) return true;
  const Int32 x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  const UInt32 rop = r.U32(40);
  // This operation leaves the destination as it is, so there is nothing to write.
  if (rop == kNop) return true;
  const UInt32 usage = r.U32(80);
  const UInt64 off_bmi = r.U32(84), cb_bmi = r.U32(88), off_bits = r.U32(92), cb_bits = r.U32(96);
  // A bits size of 0 marks a blit without a source, which goes on to the brush fill below. A
  // source that cannot be decoded is dropped instead of being replaced by a fill.
  if (cb_bits != 0) {
    SDF::Obj* img = ImageFromDIB(r, off_bmi, cb_bmi, off_bits, cb_bits, usage);
    if (img) PlaceImage(img, RectPlacement(x, y, cx, cy), 1, Rop3Blend(rop));
    return true;
  }
  // The mask idiom is tried first because it may cover the following records as well; the plain
  // fill is the fallback when it declines.
  if (rop == kPatInvert && ConvertPatInvertMask(r)) return true;
  return FillQuadWithBrush(x, y, cx, cy, rop);
}

bool EMF_ConvertBase::StretchBltHelper(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                       UInt64 cb_bits, Int32 cx_src, Int32 cy_src, Int32 x_dest, Int32 y_dest,
                                       Int32 cx_dest, Int32 cy_dest, UInt32 usage, UInt32 rop, double alpha) {
  // Without a bitmap the brush fills the destination only if the source size is 0 x 0 or equals
  // the destination size. A 50 x 50 source stretched to 100 x 100 draws nothing.
  if (off_bmi == 0 || off_bits == 0) {
    if ((cx_src == 0 && cy_src == 0) || (cx_src == cx_dest && cy_src == cy_dest))
      return FillQuadWithBrush(x_dest, y_dest, cx_dest, cy_dest, rop);
    return true;
  }
  DibInfo d;
  if (!ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d)) return true;  // unusable bitmap: skipped
  // The horizontal scale follows the source width, so a width of 0 gives no usable placement.
  if (cx_src == 0) return true;
  const Matrix2D m = StretchPlacement(d.width, cx_src, cy_src, x_dest, y_dest, cx_dest, cy_dest);
  // A one-bit source under this operation is a stencil: its shape is painted in the selected
  // brush's colour and its own colour table is not used.
  if (rop == kStencil && d.bit_count == 1) {
    Int32 w = 0, h = 0;
    const std::vector<Byte> px = ExpandMonochromeRows(r, off_bmi, cb_bmi, off_bits, cb_bits, w, h);
    if (px.empty()) return true;
    SDF::Obj* mask = PDF::Image::CreateMaskFromBitmap(m_doc, px.data(), nullptr, 0, w, h);
    m_writer.WriteElement(m_builder.CreateGroupBegin());
    PDF::Element* e = m_builder.CreateFormWithMatrix(mask, m);
    e->GetGState()->SetFillAlpha(alpha);
    const UInt32 b = m_dc.back().m_brush;
    ColorPt c(0, 0, 0);
    // Slot 0 or a slot beyond the object table leaves the black default. Only the plain colour is
    // read, so a brush's pattern plays no part here.
    if (b != 0 && b < m_objects.size()) c = m_objects[b].m_brush_color;
    e->GetGState()->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    e->GetGState()->SetFillColor(c);
    m_writer.WritePlacedElement(e);
    m_writer.WriteElement(m_builder.CreateGroupEnd());
    return true;
  }
  SDF::Obj* img = ImageFromDIB(r, off_bmi, cb_bmi, off_bits, cb_bits, usage);
  // Here an undecodable bitmap gives false. StretchBlt and StretchDIBits pass that on;
  // SetDIBitsToDevice ignores it.
  if (!img) return false;
  PlaceImage(img, m, alpha, Rop3Blend(rop));
  return true;
}

bool EMF_ConvertBase::StretchBlt(const RecordReader& r) {
  if (!m_dc.back().m_visible) return true;
  if (r.U32(40) == kNop) return true;
  return StretchBltHelper(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.I32(100), r.I32(104), r.I32(24),
                          r.I32(28), r.I32(32), r.I32(36), 0, r.U32(40), 1);
}

bool EMF_ConvertBase::StretchDIBits(const RecordReader& r) {
  if (!m_dc.back().m_visible) return true;
  const UInt32 rop = r.U32(68);
  if (rop == kNop) return true;
  // AND, OR and XOR blits are often one step of a masked picture spread over several records. The
  // idioms are therefore tried before the bitmap is drawn by itself; when one declines, control
  // falls through to the ordinary stretch.
  if (rop == kSrcAnd || rop == kSrcPaint) {
    DibInfo d;
    // One-bit masks, and masks in black and white at a greater depth.
    if (ReadDibInfo(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), d) && ConvertOneBitMask(r)) return true;
  } else if (rop == kSrcInvert && m_dc.back().m_rop2 == 13 && ConvertImageAndVectorMask(r)) {
    return true;
  }
  return StretchBltHelper(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.I32(40), r.I32(44), r.I32(24),
                          r.I32(28), r.I32(72), r.I32(76), r.U32(64), rop, 1);
}

bool EMF_ConvertBase::SetDIBitsToDevice(const RecordReader& r) {
  if (!m_dc.back().m_visible) return true;
  const Int32 cx = r.I32(40), cy = r.I32(44);
  // This has to be tested here: source and destination sizes are equal below, so StretchBltHelper
  // would take a missing bitmap as a request for a brush fill.
  if (r.U32(48) == 0 || r.U32(56) == 0) return true;
  // Passing cx and cy for both sizes asks for no stretching.
  StretchBltHelper(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), cx, cy, r.I32(24), r.I32(28), cx, cy,
                   r.U32(64), kSrcCopy, 1);
  return true;
}

bool EMF_ConvertBase::AlphaBlend(const RecordReader& r) {
  const Int32 x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  // These are the last two bytes of the blend function at offset 40: the constant alpha and the
  // alpha format, where 1 means the pixels carry their own alpha.
  const Byte constant_alpha = r.U8(42), format = r.U8(43);
  const UInt32 usage = r.U32(80);
  const UInt64 off_bmi = r.U32(84), cb_bmi = r.U32(88), off_bits = r.U32(92), cb_bits = r.U32(96);
  DibInfo d;
  if (off_bmi < 8 || off_bits < 8 || !ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d)) return true;
  SDF::Obj* img = nullptr;
  // Only uncompressed 32-bit pixels without palette indices have a usable alpha byte; other
  // bitmaps take the ordinary import.
  if (format == 1 && d.bit_count == 32 && d.compression == 0 && usage != 1) {
    // Per-pixel alpha: the colour samples and a soft mask of the alpha.
    const UInt64 w = d.width, h = std::llabs(d.height);
    std::vector<Byte> rgb(w * h * 3), alpha(w * h);
    // Asking for all rows at once lets the bounded reader check the whole block, so the loops can
    // use plain pointer arithmetic.
    const Byte* bits = r.Ptr(off_bits, d.stride * h);
    for (UInt64 row = 0; row < h; ++row) {
      // A positive height means the rows are stored bottom-up, while PDF images start at the top.
      // With 3 rows, output row 0 reads stored row 2.
      const UInt64 src = d.height > 0 ? h - 1 - row : row;
      for (UInt64 col = 0; col < w; ++col) {
        const Byte* p = bits + src * d.stride + col * 4;
        const UInt64 o = row * w + col;
        // The source colours are premultiplied by their alpha.
        const unsigned a = p[3];
        // A PDF soft mask applies the alpha itself, so premultiplied colours would be darkened
        // twice. For c 64 and a 128 this gives (16320 + 64) / 128 = 128. The cap handles a colour
        // larger than its alpha, and alpha 0 skips the division.
        auto un = [a](Byte c) { return a ? static_cast<Byte>(std::min(255u, (c * 255u + a / 2) / a)) : c; };
        // Stored pixels are in blue, green, red, alpha order; the image wants red first.
        rgb[o * 3] = un(p[2]), rgb[o * 3 + 1] = un(p[1]), rgb[o * 3 + 2] = un(p[0]);
        alpha[o] = p[3];
      }
    }
    // Lossless, as the bitmap import stores bitmaps.
    SDF::Array flate(1);
    SDF::PushBackName(&flate, "Flate", 5);
    PDF::Image im(m_doc, rgb.data(), rgb.size(), static_cast<Int32>(w), static_cast<Int32>(h), 8,
                  PDF::ColorSpace::CreateDeviceRGB(), &flate);
    PDF::Image sm(m_doc, alpha.data(), alpha.size(), static_cast<Int32>(w), static_cast<Int32>(h), 8,
                  PDF::ColorSpace::CreateDeviceGray(), &flate);
    im.SetSoftMask(sm);
    img = im.GetSDFObj();
  } else {
    img = ImageFromDIB(r, off_bmi, cb_bmi, off_bits, cb_bits, usage);
  }
  if (!img) return true;
  // Normal blending with the constant alpha, or the per-pixel alpha above
  // (where pixels of alpha 0 stay transparent). A light-dependent blend
  // would change the picture's colours against the backdrop.
  PlaceImage(img, RectPlacement(x, y, cx, cy), format == 1 ? 1.0 : constant_alpha / 255.0, 1);
  return true;
}

bool EMF_ConvertBase::TransparentBlt(const RecordReader& r) {
  if (!m_dc.back().m_visible) return true;
  const Int32 x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  const UInt32 key = r.U32(40);
  const UInt64 off_bmi = r.U32(84), cb_bmi = r.U32(88), off_bits = r.U32(92), cb_bits = r.U32(96);
  SDF::Obj* img = ImageFromDIB(r, off_bmi, cb_bmi, off_bits, cb_bits, r.U32(80));
  if (!img) return true;
  // The transparent colour becomes a colour-key mask when the image's
  // samples are RGB at 8 bits.
  PDF::Image im(img);
  if (!im.IsImageMask() && im.GetBitsPerComponent() == 8 && im.GetComponentNum() == 3) {
    SDF::Obj* arr = SDF::PutArray(img, "Mask");
    // A colour-key mask holds a minimum and maximum per component; writing the same value twice
    // makes only the exact colour transparent. The key has red in its low byte, so 0x00FF8000
    // gives 0 0 128 128 255 255.
    for (int k = 0; k < 3; ++k) {
      const double v = (key >> (8 * k)) & 0xFF;
      SDF::PushBackNumber(arr, v);
      SDF::PushBackNumber(arr, v);
    }
  }
  PlaceImage(img, RectPlacement(x, y, cx, cy), 1, 1);
  return true;
}

bool EMF_ConvertBase::MaskBlt(const RecordReader& r) {
  const UInt32 rop = r.U32(40);
  if (rop == kNop) return true;
  const Int32 x = r.I32(24), y = r.I32(28), cx = r.I32(32), cy = r.I32(36);
  SDF::Obj* img = ImageFromDIB(r, r.U32(84), r.U32(88), r.U32(92), r.U32(96), r.U32(80));
  if (!img) return true;
  const UInt64 off_bmi_m = r.U32(112), cb_bmi_m = r.U32(116), off_bits_m = r.U32(120), cb_bits_m = r.U32(124);
  // Without a mask bitmap the whole source is drawn.
  if (off_bmi_m != 0) {
    Int32 w = 0, h = 0;
    const std::vector<Byte> px = ExpandMonochromeRows(r, off_bmi_m, cb_bmi_m, off_bits_m, cb_bits_m, w, h);
    if (!px.empty()) {
      // Mask bits of 1 take the foreground operation (the low 24 bits), 0
      // bits the background one: under a foreground SRCCOPY the source shows
      // where the bits are 1, otherwise where they are 0. A mask header
      // with biSizeImage 0 (legal for uncompressed bits) still masks.
      std::vector<Byte> bits = px;
      // The top byte holds the background operation and must be masked off before comparing:
      // 0xAACC0020 has SRCCOPY in front, so its bits stay as they are. Otherwise each bit is
      // flipped, 0x0F becoming 0xF0.
      if ((rop & 0x00FFFFFF) != kSrcCopy)
        for (Byte& b : bits) b = static_cast<Byte>(~b);
      SDF::Obj* mask = PDF::Image::CreateMaskFromBitmap(m_doc, bits.data(), nullptr, 2, w, h);
      PDF::Image im(img), sm(mask);
      // A stencil mask cannot carry a soft mask in PDF, so such a source is placed unmasked.
      if (!im.IsImageMask()) im.SetSoftMask(sm);
    }
  }
  PlaceImage(img, RectPlacement(x, y, cx, cy), 1, 1);
  return true;
}

bool EMF_ConvertBase::PlgBlt(const RecordReader& r) {
  if (!m_dc.back().m_visible) return true;
  SDF::Obj* img = ImageFromDIB(r, r.U32(96), r.U32(100), r.U32(104), r.U32(108), r.U32(92));
  if (!img) return true;
  // Transforming the three corners separately carries rotation and shear into the matrix; the
  // fourth corner follows as p1 + p2 - p0.
  const Common::Point p0 = TransformPoint(r.I32(24), r.I32(28)), p1 = TransformPoint(r.I32(32), r.I32(36)),
                      p2 = TransformPoint(r.I32(40), r.I32(44));
  // The image's top-left corner on the first point, its top-right on the
  // second and its bottom-left on the third: unit (0, 1) is its top row, so
  // the unit square's origin goes to the third point.
  PlaceImage(img, Matrix2D(p1.x - p0.x, p1.y - p0.y, p0.x - p2.x, p0.y - p2.y, p2.x, p2.y), 1, 1);
  return true;
}

// Builds a tiling pattern whose cell is the bitmap at one unit per pixel. An unusable bitmap gives
// an empty pattern colour.
PDF::PatternColor EMF_ConvertBase::CreateDIBPatternTiling(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi,
                                                          UInt64 off_bits, UInt64 cb_bits, UInt32 usage, bool mono) {
  DibInfo d;
  if (!ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d)) return {};
  SDF::Obj* img = nullptr;
  if (mono) {
    // One-bit patterns are stencils: their 0 bits take the brush colour.
    Int32 w = 0, h = 0;
    const std::vector<Byte> px = ExpandMonochromeRows(r, off_bmi, cb_bmi, off_bits, cb_bits, w, h);
    if (px.empty()) return {};
    img = PDF::Image::CreateMaskFromBitmap(m_doc, px.data(), nullptr, 0, w, h);
  } else {
    img = ImageFromDIB(r, off_bmi, cb_bmi, off_bits, cb_bits, usage);
  }
  if (!img) return {};
  const double w = d.width, h = std::llabs(d.height);
  PDF::ElementWriter writer;
  PDF::ElementBuilder builder;
  writer.Begin(m_doc, true);
  writer.WritePlacedElement(builder.CreateFormWithMatrix(img, Matrix2D(w, 0, 0, h, 0, 0)));
  SDF::Obj* pat = writer.End();
  SDF::PutName(pat, "Type", "Pattern");
  SDF::PutNumber(pat, "PatternType", 1);
  // Type 2 is an uncoloured pattern: the stencil holds only shape and takes its colour when
  // painted. Type 1 carries the bitmap's own colours.
  SDF::PutNumber(pat, "PaintType", mono ? 2 : 1);
  SDF::PutNumber(pat, "TilingType", 1);
  SDF::PutRect(pat, "BBox", 0, 0, w, h);
  // One bitmap pixel is 100 x the pattern-origin factor x 8 device units.
  const double k = 800 * m_settings.pattern_origin_factor * m_scale_x;
  SDF::PutMatrix(pat, "Matrix", Matrix2D(Finite(k), 0, 0, Finite(-800 * m_settings.pattern_origin_factor * m_scale_y), 0, 0));
  // Steps equal to the cell size make the tiles meet without gaps or overlap.
  SDF::PutNumber(pat, "XStep", w);
  SDF::PutNumber(pat, "YStep", h);
  return PDF::PatternColor(pat, -1);
}

// A GDI comment carrying a one-page PDF document: the page becomes a form
// scaled into the target box. Any failure leaves the comment unplaced.
bool EMF_ConvertBase::PlaceEmbeddedPDFComment(const RecordReader& r) {
  try {
    const UInt64 n = r.U32(8);
    // The payload length is at offset 8 and the payload at 12.
    if (!r.Has(12, n) || n < 8) return false;
    const Byte* data = r.Ptr(12, n);
    const UInt64 probe = std::min<UInt64>(n, 60);
    // The value of probe stands for "not found"; a real match starts at least 3 bytes before it.
    // Only the first 60 bytes are searched, so a short prefix before the PDF header is tolerated.
    UInt64 start = probe;
    for (UInt64 i = 0; i + 3 <= probe; ++i)
      if (data[i] == 'P' && data[i + 1] == 'D' && data[i + 2] == 'F') {
        start = i;
        break;
      }
    if (start == probe) return false;
    // The search finds the letters without the percent sign that opens a PDF header, so the start
    // steps back over it.
    if (start > 0 && data[start - 1] == '%') --start;
    // This reference keeps the source document alive while its page is being turned into a form.
    RefCountedPtr<SDF::SDFLinarDoc> held = SDF::SDFLinarDoc::OpenMemory(data + start, n - start);
    SDF::SDFDoc& src = *held;
    SDF::Obj* root = src.GetRoot();
    SDF::Obj* pages = root ? root->Resolve()->FindObj("Pages") : nullptr;
    SDF::Obj* count = pages ? pages->Resolve()->FindObj("Count") : nullptr;
    SDF::Obj* kids = pages ? pages->Resolve()->FindObj("Kids") : nullptr;
    if (!count || !count->IsNumber() || count->GetNumber() != 1 || !kids || !kids->IsArray() || kids->Size() != 1)
      return false;
    const PDF::Page page(kids->GetAt(0));
    // The form maps the page's visible box, turned by its rotation, onto
    // (0, 0)-(w, h).
    const double w = page.GetPageWidth(PDF::Page::e_crop), h = page.GetPageHeight(PDF::Page::e_crop);
    // Written as a negation so that NaN is refused along with 0 and negative sizes; both values
    // are divisors below.
    if (!(w > 0) || !(h > 0)) return false;
    PDF::ElementBuilder b;
    // The form is made in the target document by a separate builder. Nothing has been written to
    // the page so far, so the refusals above leave its content untouched.
    SDF::Obj* form = b.CreateForm(page, m_doc)->GetXObject();
    if (!form) return false;
    m_writer.WriteElement(m_builder.CreateGroupBegin());
    m_writer.WritePlacedElement(m_builder.CreateFormWithMatrix(
        form, Matrix2D(m_target_w / w, 0, 0, m_target_h / h, 0, 0)));
    m_writer.WriteElement(m_builder.CreateGroupEnd());
    return true;
  } catch (const Common::Exception&) {
    return false;
  }
}

}  // namespace EMF
}  // namespace zel
