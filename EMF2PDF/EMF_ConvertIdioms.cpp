// Raster-operation idioms: sequences of blits that emulate masks and
// translucency with XOR and AND are recognised ahead of the walk and drawn
// as what they mean. The records ahead are read through a copy of the
// walk's cursor; records an idiom wants drawn are played once, in order,
// and the walk then passes over everything the idiom consumed.
#include <algorithm>
#include <cmath>

#include "EMF2PDF/DibToBmp.h"
#include "EMF2PDF/EMF_ConvertBase.h"
#include "PDF/ColorSpace.h"
#include "PDF/Image/Image.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"

namespace zel {
namespace EMF {

namespace {
constexpr UInt32 kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcInvert = 0x00660046,
                 kPatInvert = 0x005A0049, kPatAndDest = 0x00A000C9, kStencil = 0x00B8074A;
// How far a look-ahead walks: bounds the work on files of many blits.
constexpr UInt32 kMaxLookAhead = 4096;

// Records that end a look-ahead: viewport changes, the end of file and
// types outside the table.
bool StopsLookAhead(UInt32 type) noexcept {
  return type < 1 || type > kMaxEMFRecordType || type == 11 || type == 12 || type == 14;
}

bool SameFields(const RecordReader& a, const RecordReader& b, std::initializer_list<UInt64> offsets) {
  for (UInt64 off : offsets)
    if (a.U32(off) != b.U32(off)) return false;
  return true;
}
}  // namespace

bool EMF_ConvertBase::RecordAhead(UInt32 distance, EMFRecord& out) const {
  EMFRecordIterator it = m_walk;
  for (UInt32 i = 0; i < distance; ++i)
    if (!it.Advance()) return false;
  return it.Current(out);
}

UInt32 EMF_ConvertBase::FindFollowingRecord(UInt32 from, UInt32 type, EMFRecord* out) const {
  EMFRecordIterator it = m_walk;
  for (UInt32 i = 0; i < from; ++i)
    if (!it.Advance()) return 0;
  for (UInt32 d = from + 1; d <= from + kMaxLookAhead; ++d) {
    EMFRecord rec;
    if (!it.Advance() || !it.Current(rec)) return 0;
    if (rec.type == type) {
      if (out) *out = rec;
      return d;
    }
    if (StopsLookAhead(rec.type)) return 0;
  }
  return 0;
}

UInt32 EMF_ConvertBase::ProcessFollowingRecords(UInt32 from, UInt32 to, UInt32 stop_type) {
  const UInt64 home = m_walk.Offset();
  EMFRecordIterator it = m_walk;
  UInt32 d = 0;
  for (; d < from; ++d)
    if (!it.Advance()) return d;
  while (d + 1 < to) {
    EMFRecord rec;
    if (!it.Advance() || !it.Current(rec)) break;
    if (rec.type == stop_type || StopsLookAhead(rec.type)) break;
    ++d;
    // A record played here looks ahead from its own place.
    m_walk.SetOffset(it.Offset());
    m_skip = 0;
    try {
      ProcessRecord(rec);
    } catch (...) {
      // As in the walk: a record that throws is skipped.
    }
    // An idiom inside consumed records of its own.
    for (; m_skip > 0 && d + 1 < to; --m_skip, ++d)
      if (!it.Advance()) break;
    m_skip = 0;
  }
  m_walk.SetOffset(home);
  return d;
}

void EMF_ConvertBase::CreateAlphaBrushFromDibPatternBrushPt(const RecordReader& r) {
  const UInt32 ih = r.U32(8);
  const UInt64 off_bmi = r.U32(16), cb_bmi = r.U32(20), off_bits = r.U32(24), cb_bits = r.U32(28);
  ZEL_VERIFY(off_bmi + cb_bmi <= r.Size() && off_bits + cb_bits <= r.Size() && off_bits > 0 && off_bmi > 0 &&
                 cb_bits > 0 && cb_bmi > 0,
             "EMR_CREATEDIBPATTERNBRUSHPT contains out of bounds bitmap records.");
  if (!ValidSlot(ih)) return;
  const UInt32 current = m_dc.back().m_brush;
  EMF_GdiObject entry;
  entry.m_kind = EMF_GdiObject::kSolidBrush;
  entry.m_brush_color = m_objects[current < m_objects.size() ? current : 0].m_brush_color;
  // The share of clear pixels of a one-bit dither is the brush's opacity.
  DibInfo d;
  UInt64 set = 0, total = 1;
  if (ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d) && d.bit_count == 1 && d.compression == 0) {
    const UInt64 w = static_cast<UInt64>(d.width), h = static_cast<UInt64>(std::llabs(d.height));
    const Byte* bits = r.Ptr(off_bits, d.stride * h);
    for (UInt64 row = 0; row < h; ++row)
      for (UInt64 col = 0; col < w; ++col) set += (bits[row * d.stride + col / 8] >> (7 - col % 8)) & 1;
    total = w * h;
    if (d.height < 0) set = 0;
  }
  entry.m_fill_alpha = 1.0 - static_cast<double>(set) / static_cast<double>(total);
  m_objects[ih] = entry;
}

Matrix2D EMF_ConvertBase::StretchPlacement(Int32 width, Int32 cx_src, Int32 cy_src, Int32 x_dest, Int32 y_dest,
                                           Int32 cx_dest, Int32 cy_dest) const {
  double cyd = cy_dest;
  if (m_dc.back().m_logical_to_device.m_d < 0) cyd = -cyd;
  const bool flip = (cyd > 0) != (cy_src > 0);
  const double h0 = flip ? -std::fabs(cyd) : std::fabs(cyd);
  const Common::Point P = TransformPoint(x_dest, y_dest);
  double W, H;
  ProjectLength(std::fabs(static_cast<double>(cx_dest)), std::fabs(cyd), W, H);
  double y0 = ((cy_src > 0) == (h0 > 0)) ? P.y - H : P.y;
  double dd = H;
  if (flip) y0 += H, dd = -H;
  const double a = cx_src != 0 ? static_cast<double>(width) / std::fabs(static_cast<double>(cx_src)) * W : 0;
  return Matrix2D(a, 0, 0, dd, P.x, y0);
}

// An EMR_STRETCHDIBITS with SRCINVERT: an image XORed, then either a mask
// ANDed and the image XORed again (an image with a mask), a path filled
// and the image XORed again (an image clipped to the path), or a pattern
// blit between translucent brushes (a vector mask).
bool EMF_ConvertBase::ConvertImageAndVectorMask(const RecordReader& r) {
  EMFRecord next;
  if (!RecordAhead(1, next) || next.type < 1 || next.type > kMaxEMFRecordType) return false;
  // The closing image S at distance e and a pattern blit B at distance d.
  EMFRecord s_rec, b_rec;
  UInt32 e = 0, d = 0;
  if (next.type == 81) {
    s_rec = next, e = 1;
  } else if (!StopsLookAhead(next.type)) {
    e = FindFollowingRecord(1, 81, &s_rec);
  }
  if (next.type == 76) {
    b_rec = next, d = 1;
  } else if (!StopsLookAhead(next.type)) {
    d = FindFollowingRecord(1, 76, &b_rec);
  }
  // Vector mask: a pattern-and-destination blit at R's place between a
  // translucent brush and the closing image.
  if (e != 0 && d != 0 && d < e && b_rec.bytes.U32(40) == kPatAndDest &&
      b_rec.bytes.I32(44) == r.I32(32) && b_rec.bytes.I32(48) == r.I32(36) && b_rec.bytes.I32(24) == r.I32(24) &&
      b_rec.bytes.I32(28) == r.I32(28) && b_rec.bytes.I32(32) == r.I32(72) && b_rec.bytes.I32(36) == r.I32(76)) {
    EMFRecord brush;
    const UInt32 p = FindFollowingRecord(0, 94, &brush);
    // Without the brush record before B the sequence has no sound start.
    if (p != 0 && p < d) {
      UInt32 done = ProcessFollowingRecords(0, p, 94);
      if (done + 1 != p) {
        m_skip = done;
        return false;
      }
      CreateAlphaBrushFromDibPatternBrushPt(brush.bytes);
      ++m_record_count;
      m_dc.back().m_rop2 = 13;
      done = ProcessFollowingRecords(p, d, 76);
      if (done + 1 != d) {
        m_skip = done;
        return false;
      }
      ++m_record_count;
      const UInt32 b = m_dc.back().m_brush;
      const double alpha = b != 0 && b < m_objects.size() ? m_objects[b].m_fill_alpha : 1.0;
      const bool drawn = StretchBltHelper(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.I32(40), r.I32(44),
                                          r.I32(24), r.I32(28), r.I32(72), r.I32(76), r.U32(64), kSrcCopy, alpha);
      if (drawn) ProcessFollowingRecords(d, e, 81);
      m_skip = drawn ? e : d;
      return drawn;
    }
  }
  if (e == 0) return false;
  const RecordReader& s = s_rec.bytes;
  // Clipped image: a path between two XORs of the same image.
  if (s.U32(68) == kSrcInvert && SameFields(s, r, {32, 36, 40, 44, 24, 28, 72, 76})) {
    DibInfo info;
    if (!ReadDibInfo(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), info) || r.I32(40) == 0) return false;
    SDF::Obj* img = ImageFromDIB(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
    if (!img) return false;
    const Matrix2D m = StretchPlacement(info.width, r.I32(40), r.I32(44), r.I32(24), r.I32(28), r.I32(72), r.I32(76));
    SaveDC();
    BeginPathIfNone();
    EMFRecord fill;
    const UInt32 f = FindFollowingRecord(0, 62, &fill);
    if (f != 0 && f < e) {
      // The fill names the path; it paints nothing here.
      if (ProcessFollowingRecords(0, f, 62) + 1 == f) ProcessFollowingRecords(f, e, 81);
    } else {
      ProcessFollowingRecords(0, e, 81);
      if (m_in_path) TakePath();
    }
    if (m_in_path) TakePath();
    // Whatever happens now, the records up to S were played once.
    m_skip = e;
    if (m_recorded.Empty()) {
      RestoreDC(-1);
      // S is not drawn either: the pair cancels out.
      return true;
    }
    CombineClip(PathToPolygon(m_recorded), 1, 1);
    if (m_dc.back().m_visible) PlaceImage(img, m, 1, 1);
    RestoreDC(-1);
    return true;
  }
  // Image with a mask: SRCAND mask then the image XORed again.
  if (e == 1 && s.U32(68) == kSrcAnd && SameFields(s, r, {24, 28, 72, 76})) {
    EMFRecord t;
    if (!RecordAhead(2, t) || t.type != 81) return false;
    const RecordReader& last = t.bytes;
    if (last.U32(68) != kSrcInvert || !SameFields(last, r, {32, 36, 40, 44, 24, 28, 72, 76})) return false;
    DibInfo md;
    if (!ReadDibInfo(s, s.U32(48), s.U32(52), s.U32(56), s.U32(60), md) || md.bit_count != 1 ||
        std::llabs(md.height) < 2)
      return false;
    Int32 w = 0, h = 0;
    const std::vector<Byte> px = ExpandMonochromeRows(s, s.U32(48), s.U32(52), s.U32(56), s.U32(60), w, h);
    SDF::Obj* img = ImageFromDIB(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), r.U32(64));
    DibInfo info;
    if (px.empty() || !img || !ReadDibInfo(r, r.U32(48), r.U32(52), r.U32(56), r.U32(60), info) || r.I32(40) == 0)
      return false;
    // Mask bits of 1 keep the destination: they are the masked-out samples.
    PDF::Image image(img), mask(PDF::Image::CreateMaskFromBitmap(m_doc, px.data(), nullptr, 0, w, h));
    if (image.IsImageMask()) return false;
    image.SetMask(mask);
    PlaceImage(img, StretchPlacement(info.width, r.I32(40), r.I32(44), r.I32(24), r.I32(28), r.I32(72), r.I32(76)),
               1, 1);
    m_skip = 2;
    return true;
  }
  return false;
}

// A one-bit EMR_STRETCHDIBITS under SRCAND or SRCPAINT followed by an image
// at the same place and size: the image with the bits as its soft mask. A
// deeper mask of grey pixels only gives a soft mask of its levels, white as 1.
bool EMF_ConvertBase::ConvertOneBitMask(const RecordReader& a) {
  EMFRecord q_rec;
  const UInt32 c = FindFollowingRecord(0, 81, &q_rec);
  if (c == 0) return false;
  const RecordReader& q = q_rec.bytes;
  const UInt32 q_rop = q.U32(68);
  if ((q_rop != kSrcPaint && q_rop != kSrcAnd) || !SameFields(q, a, {32, 36, 40, 44, 24, 28, 72, 76})) return false;
  DibInfo ad, qd;
  if (!ReadDibInfo(a, a.U32(48), a.U32(52), a.U32(56), a.U32(60), ad) ||
      !ReadDibInfo(q, q.U32(48), q.U32(52), q.U32(56), q.U32(60), qd))
    return false;
  if (ad.width != qd.width || ad.height != qd.height || ad.height == 1) return false;
  // The mask: one-bit rows, or grey levels of a deeper bitmap.
  Int32 w = 0, h = 0;
  const bool grey = ad.bit_count != 1;
  std::vector<Byte> px =
      !grey ? ExpandMonochromeRows(a, a.U32(48), a.U32(52), a.U32(56), a.U32(60), w, h)
            : a.U32(64) == 1 ? std::vector<Byte>()
                             : DecodeGreyLevels(a, a.U32(48), a.U32(52), a.U32(56), a.U32(60), w, h);
  if (px.empty() || a.I32(40) == 0) return false;
  SDF::Obj* img = ImageFromDIB(q, q.U32(48), q.U32(52), q.U32(56), q.U32(60), q.U32(64));
  if (!img) return false;
  // After SRCPAINT the image shows where the mask bits are 0.
  if (q_rop != kSrcAnd)
    for (Byte& b : px) b = static_cast<Byte>(~b);
  PDF::Image image(img);
  if (image.IsImageMask()) return false;
  if (grey) {
    // Lossless: the levels are the mask.
    SDF::Array flate(1);
    SDF::PushBackName(&flate, "Flate", 5);
    PDF::Image soft(m_doc, px.data(), px.size(), w, h, 8, PDF::ColorSpace::CreateDeviceGray(), &flate);
    image.SetSoftMask(soft);
  } else {
    PDF::Image soft(PDF::Image::CreateMaskFromBitmap(m_doc, px.data(), nullptr, 2, w, h));
    image.SetSoftMask(soft);
  }
  PlaceImage(img, StretchPlacement(ad.width, a.I32(40), a.I32(44), a.I32(24), a.I32(28), a.I32(72), a.I32(76)), 1, 1);
  // The records between play; Q is the image just placed.
  ProcessFollowingRecords(0, c, 81);
  m_skip = c;
  return true;
}

// An EMR_BITBLT with PATINVERT: a pattern XORed, something drawn, the same
// pattern XORed again. With a one-bit SRCAND mask between, the mask's 0 bits
// are painted in the brush colour; with a dither brush between, what is
// drawn between is translucent.
bool EMF_ConvertBase::ConvertPatInvertMask(const RecordReader& r) {
  EMFRecord p_rec;
  const UInt32 b = FindFollowingRecord(0, 76, &p_rec);
  if (b == 0) return false;
  const RecordReader& p = p_rec.bytes;
  EMFRecord q_rec = p_rec;
  UInt32 q_dist = b;
  if (p.U32(40) == kPatAndDest) {
    q_dist = FindFollowingRecord(b, 76, &q_rec);
    if (q_dist == 0) return false;
  }
  const RecordReader& q = q_rec.bytes;
  if (!SameFields(q, r, {44, 48, 24, 28, 32, 36, 40, 8, 12, 16, 20})) return false;
  if (p.U32(40) == kPatInvert) {
    if (b == 1) return false;
    if (b == 2) {
      EMFRecord m_rec;
      if (!RecordAhead(1, m_rec) || m_rec.type != 81) return false;
      const RecordReader& m = m_rec.bytes;
      DibInfo md;
      if (m.U32(68) != kSrcAnd || !ReadDibInfo(m, m.U32(48), m.U32(52), m.U32(56), m.U32(60), md) ||
          md.bit_count != 1)
        return false;
      if (!StretchBltHelper(m, m.U32(48), m.U32(52), m.U32(56), m.U32(60), m.I32(40), m.I32(44), m.I32(24),
                            m.I32(28), m.I32(72), m.I32(76), m.U32(64), kStencil, 1))
        return false;
      m_skip = 2;
      m_record_count += 2;
      return true;
    }
    EMFRecord brush;
    const UInt32 dist = FindFollowingRecord(0, 94, &brush);
    if (dist == 0 || dist >= b) return false;
    UInt32 done = ProcessFollowingRecords(0, dist, 94);
    if (done + 1 != dist) {
      m_skip = done;
      return false;
    }
    CreateAlphaBrushFromDibPatternBrushPt(brush.bytes);
    ++m_record_count;
    m_dc.back().m_rop2 = 13;
    ProcessFollowingRecords(dist, b, 76);
    ++m_record_count;
    m_skip = b;
    return true;
  }
  if (p.U32(40) == kPatAndDest && b > 2) {
    EMFRecord brush;
    const UInt32 dist = FindFollowingRecord(0, 94, &brush);
    if (dist != 0 && dist < b) {
      if (ProcessFollowingRecords(0, dist, 94) + 1 == dist) {
        CreateAlphaBrushFromDibPatternBrushPt(brush.bytes);
        ++m_record_count;
        m_dc.back().m_rop2 = 13;
        ProcessFollowingRecords(dist, b, 76);
      }
    } else {
      ProcessFollowingRecords(0, b, 76);
    }
    // P fills its rectangle with the (translucent) brush.
    bool ok = false;
    {
      const UInt64 home = m_walk.Offset();
      EMFRecordIterator it = m_walk;
      for (UInt32 i = 0; i < b; ++i) it.Advance();
      m_walk.SetOffset(it.Offset());
      try {
        ok = BitBlt(p);
      } catch (...) {
        ok = false;
      }
      m_walk.SetOffset(home);
    }
    ++m_record_count;
    ProcessFollowingRecords(b, q_dist, 76);
    m_skip = q_dist;
    return ok;
  }
  return false;
}

}  // namespace EMF
}  // namespace zel
