/*
 * Turns the bytes of a WMF picture into EMF bytes in memory. The constructor finds where the
 * records start; TranslateToEMF then writes a header with placeholder fields, walks the records,
 * and hands each to Bitmap or ConvertWMRToEMR. These bracket what they write with Begin and End,
 * which settle padding and size, and they update state that outlives a record: object slots,
 * window origin and extent, and the box of everything drawn. Header bounds, frame, length and
 * counts depend on the whole walk, so they are patched in last. A record too short for its fields
 * is undone and skipped, while other exceptions reach the caller.
 */
#include "EMF2PDF/WMF2EMF_Converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace EMF {

namespace {

// EMF types of the WMF functions translated one to one.
UInt32 EmfTypeOf(UInt16 f) {
  // Result 0 means no direct counterpart. ConvertWMRToEMR looks every function up but uses the
  // result only in cases whose functions are listed here, so a function added to one of those
  // shared cases needs an entry too.
  switch (f) {
    case 0x0000: return 14;
    case 0x001E: return 33;
    case 0x0102: return 18;
    case 0x0104: return 20;
    case 0x0106: return 19;
    case 0x0107: return 21;
    case 0x0127: return 34;
    case 0x012D: return 37;
    case 0x012E: return 22;
    case 0x01F0: return 40;
    case 0x0201: return 25;
    case 0x0209: return 24;
    case 0x020B: return 10;
    case 0x020C: return 9;
    case 0x020E: return 11;
    case 0x0213: return 54;
    case 0x0214: return 27;
    case 0x0234: return 48;
    case 0x0412: return 31;
    case 0x0416: return 30;
    case 0x0418: return 42;
    case 0x041B: return 43;
    case 0x061C: return 44;
    case 0x0817: return 45;
    case 0x081A: return 47;
    case 0x0830: return 46;
    default: return 0;
  }
}

UInt32 ColorRef(const RecordReader& p, UInt64 at) {
  // Three bytes, red lowest: 10 20 30 in hex gives 0x302010. The fourth byte of the colour is not
  // read, so the top byte of the result is zero.
  return p.U8(at) | (p.U8(at + 1) << 8) | (p.U8(at + 2) << 16);
}

// Colour-table bytes of a DIB header.
UInt64 ColorTableSize(const RecordReader& dib) {
  const UInt32 used = dib.Has(32, 4) ? dib.U32(32) : 0;
  const UInt16 bits = dib.Has(14, 2) ? dib.U16(14) : 0;
  // An explicit colour count wins; otherwise the depth decides: 8 bits give 4 << 8 = 1024 bytes,
  // 24 bits give none. The count comes straight from the input, so the product is taken in 64 bits
  // and callers must compare it with the DIB's size before using it.
  if (used) return static_cast<UInt64>(used) * 4;
  if (bits <= 15) return 4ull << bits;
  return 0;
}

// In the default rounding mode, ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// value must fit in 32 bits.
Int32 RoundEven(double v) { return static_cast<Int32>(std::nearbyint(v)); }

}  // namespace

WMF2EMF_Converter::WMF2EMF_Converter(const Byte* data, UInt64 size) : m_in(data, size) {
  if (!m_in.Has(0, 4)) return;
  const UInt32 first = m_in.U32(0);
  UInt64 at = 4;
  UInt16 header_size;
  // A placeable file has 22 bytes in front of the ordinary header: the bounds from byte 6 and the
  // units per inch at byte 14. Either way, at ends up just past the header's first four bytes, so
  // the records start at byte 40 here and at byte 18 in a plain file.
  if (first == 0x9AC6CDD7u) {
    if (!m_in.Has(4, 22)) return;
    for (int i = 0; i < 4; ++i) m_place_bounds[i] = m_in.I16(6 + 2 * i);
    m_inch = m_in.U16(14);
    at = 22;
    header_size = m_in.U16(at + 2);
    at += 4;
  } else {
    header_size = static_cast<UInt16>(first >> 16);
  }
  // The header must give its own size as 9 words, that is 18 bytes. Every early return leaves
  // before m_valid is set.
  if (header_size != 9) return;
  // version, size, objects, largest record, members
  if (!m_in.Has(at, 14)) return;
  m_records_at = at + 14;
  m_valid = true;
}

size_t WMF2EMF_Converter::Begin(UInt32 type) {
  // The start is kept as an offset, not a pointer, because PBytes may move the buffer before End
  // patches the size.
  const size_t start = OutLength();
  P32(type);
  P32(0);
  return start;
}

void WMF2EMF_Converter::End(size_t start) {
  static const Byte kZeros[4] = {0, 0, 0, 0};
  // EMF records are whole 32-bit words, and EMFRecordIterator stops at one that is not. A body
  // ending at 42 bytes gets 2 zeros and the size 44; one ending at 44 gets none. The padding must
  // come before the size is patched so that it is counted.
  PBytes(kZeros, (4 - (OutLength() - start) % 4) % 4);
  Patch32(start + 4, static_cast<UInt32>(OutLength() - start));
}

void WMF2EMF_Converter::P32(UInt32 v) {
  Byte b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<Byte>(v >> (8 * i));
  PBytes(b, 4);
}
void WMF2EMF_Converter::P16(UInt16 v) {
  const Byte b[2] = {static_cast<Byte>(v), static_cast<Byte>(v >> 8)};
  PBytes(b, 2);
}
void WMF2EMF_Converter::PF(float f) {
  UInt32 u;
  std::memcpy(&u, &f, 4);
  P32(u);
}
void WMF2EMF_Converter::PBytes(const Byte* p, size_t n) {
  while (!m_writer.Write(p, n)) {
    // Full: a larger buffer, writing on from the count written.
    const UInt64 written = m_writer.m_written;
    ZEL_VERIFY(written + n < kMaxBufferBytes, "The translated picture is too large");
    // At least doubling keeps the number of copies low for long pictures, and the second term
    // covers a single write larger than that. Since resize can move the bytes, the writer is set
    // up again on the new block at the old count.
    m_out.resize(static_cast<size_t>(std::max<UInt64>(2 * m_out.size(), written + n + kOutGrowth)));
    m_writer.Init(m_out.data(), m_out.size(), written);
  }
}
void WMF2EMF_Converter::OutResize(size_t n) {
  const size_t length = OutLength();
  if (n <= length) {
    // Shrinking only moves the write position back; the bytes after it stay in the buffer until
    // overwritten. That is why growing below writes real zeros instead of just moving the position
    // forward.
    m_writer.Init(m_out.data(), m_out.size(), n);
    return;
  }
  static const Byte kZeros[64] = {};
  for (size_t left = n - length; left;) {
    const size_t k = std::min(left, sizeof kZeros);
    PBytes(kZeros, k);
    left -= k;
  }
}
void WMF2EMF_Converter::Patch32(size_t at, UInt32 v) {
  // Writes straight into m_out, past the writer, so the four bytes must already have been written.
  // The write position does not move.
  for (int i = 0; i < 4; ++i) m_out[at + i] = static_cast<Byte>(v >> (8 * i));
}

UInt32 WMF2EMF_Converter::AllocateSlot() {
  UInt32 slot;
  if (!m_free_slots.empty()) {
    // WMF gives a new object the lowest free index, and later records refer to objects by that
    // index, so the choice must be the same here. With slots 0, 1 and 2 in use and 1 released, the
    // next object gets slot 1 and handle 2.
    auto it = std::min_element(m_free_slots.begin(), m_free_slots.end());
    slot = *it;
    m_free_slots.erase(it);
  } else {
    slot = static_cast<UInt32>(m_used_slots.size());
  }
  m_used_slots.push_back(slot);
  ++m_handle_count;
  // EMF handle 0 is reserved for the metafile itself, so handles run one above slots.
  return slot + 1;
}

void WMF2EMF_Converter::ReleaseSlot(UInt32 slot) {
  m_free_slots.push_back(slot);
  auto it = std::find(m_used_slots.begin(), m_used_slots.end(), slot);
  if (it != m_used_slots.end()) m_used_slots.erase(it);
}

// The bounds come before the points in the record but are known only after them, so the caller
// reserves 16 bytes at bounds_at and they are patched at the end. The caller also checks that all
// points lie inside the record. With no points the bounds stay zero and the drawn box is left
// alone.
void WMF2EMF_Converter::PutPoints16(const RecordReader& p, UInt64 offset, UInt64 count, size_t bounds_at) {
  Int32 l = 0, t = 0, r = 0, b = 0;
  for (UInt64 i = 0; i < count; ++i) {
    const Int32 x = p.I16(offset + 4 * i), y = Y(p.I16(offset + 4 * i + 2));
    P16(static_cast<UInt16>(x)), P16(static_cast<UInt16>(y));
    if (i == 0) l = r = x, t = b = y;
    else l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  }
  Patch32(bounds_at, l), Patch32(bounds_at + 4, t), Patch32(bounds_at + 8, r), Patch32(bounds_at + 12, b);
  if (count) AddDrawnBounds(l, t, r, b);
}

void WMF2EMF_Converter::AddDrawnBounds(Int32 l, Int32 t, Int32 r, Int32 b) {
  // The first box is taken as it is; merging it with an initial zero box would pull the origin
  // into every picture. Callers pass ordered edges, left not above right and top not above bottom.
  if (!m_bounds_set) {
    m_bounds[0] = l, m_bounds[1] = t, m_bounds[2] = r, m_bounds[3] = b;
    m_bounds_set = true;
    return;
  }
  m_bounds[0] = std::min(m_bounds[0], l), m_bounds[1] = std::min(m_bounds[1], t);
  m_bounds[2] = std::max(m_bounds[2], r), m_bounds[3] = std::max(m_bounds[3], b);
}

std::vector<Byte> WMF2EMF_Converter::TranslateToEMF() {
  // Twice the input, capped at 64 MB, is only a first guess that PBytes enlarges when needed.
  // Counts, bounds and slots are not reset here, so one converter translates one picture.
  m_out.assign(static_cast<size_t>(std::min<UInt64>(m_in.Size() * 2, 1u << 26)) + kOutGrowth, 0);
  m_writer.Init(m_out.data(), m_out.size(), 0);
  const size_t hdr = Begin(1);
  OutResize(hdr + 108);
  Patch32(hdr + 40, 0x464D4520);
  Patch32(hdr + 44, 0x10000);
  Patch32(hdr + 72, 16384), Patch32(hdr + 76, 16384);
  // The reference device is 16384 pixels wide and high; its size in millimetres makes one pixel
  // equal one WMF unit. 1000 units per inch give 16384 / 1000 * 25.4, rounded to 416; the default
  // 1440 gives 289.
  const UInt32 mm = m_inch ? static_cast<UInt32>(RoundEven(16384.0 / m_inch * 25.4)) : 289;
  Patch32(hdr + 80, mm), Patch32(hdr + 84, mm);
  Patch32(hdr + 4, 108);
  ++m_record_count;
  const UInt32 u = m_inch ? m_inch : 1440;
  {
    const size_t s = Begin(11);
    P32(16384), P32(16384);
    End(s);
    ++m_record_count;
  }
  // The records: a size in 16-bit words and a function, then parameters.
  const Byte* const data = m_in.Data();
  Filters::MemByteReader walk;
  walk.Init(data, m_in.Size());
  // Without a usable WMF header the walk starts at the end of the input, so the loop stops at once
  // and the result holds just the header and the viewport record.
  walk.Skip(m_valid ? m_records_at : m_in.Size());
  for (;;) {
    const UInt64 at = walk.Offset();
    UInt32 rd = 0;
    UInt16 function = 0;
    if (walk.Left() < 6) break;
    walk.Read4(&rd);
    walk.Read2(&function);
    // Size and function take 3 words themselves. Stopping below that keeps bytes - 6 from wrapping
    // and makes each pass move forward, so a zero size cannot loop forever.
    if (rd < 3) break;
    // A record that runs past the input is cut at its end.
    const UInt64 bytes = std::min<UInt64>(UInt64(rd) * 2, m_in.Size() - at);
    m_record_cut = bytes < UInt64(rd) * 2;
    const RecordReader params = m_in.Sub(at + 6, bytes - 6);
    walk.Skip(bytes - 6);
    // Output length and record count are noted before the record so that a half-written one can be
    // taken back.
    const size_t mark = OutLength();
    const UInt32 count = m_record_count;
    bool ok = false;
    try {
      ok = function == 0x0940 || function == 0x0922 || function == 0x0B41 || function == 0x0F43
               ? Bitmap(function, params, static_cast<UInt32>(std::min<UInt64>(rd, 0xFFFFFFFFu)))
               : ConvertWMRToEMR(function, params);
    } catch (const Common::Exception& e) {
      // A record too short for its own fields is dropped; the checks of
      // contradicting sizes end the picture.
      if (std::strcmp(e.GetMessage(), "Record too short") != 0) throw;
      // Only the output and the count are restored. Slots, drawn bounds and window state are not,
      // so the translators finish all reads that may throw before they touch those. The text
      // compared above must match the one RecordReader throws.
      OutResize(mark);
      m_record_count = count;
      ok = false;
    }
    if (ok) ++m_record_count;
    if (function == 0x0000) break;
  }

  // Bounds and frame of the header.
  Int32 bl = 0, bt = 0, br = 0, bb = 0;
  bool degenerate = true;
  if (m_bounds_set) {
    // Drawn bounds are collected in logical units; taking off the window origin puts them relative
    // to the picture's corner. A box with no width or no height counts as degenerate and is
    // replaced by the placement box below.
    bl = m_bounds[0] - m_win_org[0], bt = m_bounds[1] - m_win_org[1];
    br = m_bounds[2] - m_win_org[0], bb = m_bounds[3] - m_win_org[1];
    degenerate = bl == br || bt == bb;
  }
  Int32 P[4] = {m_place_bounds[0], m_place_bounds[1], m_place_bounds[2], m_place_bounds[3]};
  // The placement box comes from the placeable header, else from what was drawn, else it is a
  // square of one inch built from the left and bottom edges.
  if (P[2] == P[0] || P[3] == P[1]) {
    if (m_bounds_set) std::copy(m_bounds, m_bounds + 4, P);
    if (P[2] == P[0] || P[3] == P[1]) {
      const Int32 pl = P[0], pb = P[3];
      P[0] = pl, P[1] = pb + static_cast<Int32>(u), P[2] = pl + static_cast<Int32>(u), P[3] = pb;
    }
  }
  const Int32 Q[4] = {P[0] - m_win_org[0], P[1] - m_win_org[1], P[2] - m_win_org[0], P[3] - m_win_org[1]};
  if (degenerate) bl = Q[0], bt = Q[1], br = Q[2], bb = Q[3];
  if (!m_flip_y) {
    // The placement box extends the right or bottom edge only if it reaches less than twice as
    // far. With br = 1000, a placement edge of 1500 is adopted, since 500 < 1000, but 2500 is not.
    // Left and top just take the smaller value.
    if (0 < Q[2] - br && Q[2] - br < br) br = Q[2];
    if (0 < Q[3] - bb && Q[3] - bb < bb) bb = Q[3];
    bl = std::min(bl, Q[0]);
    bt = std::min(bt, Q[1]);
  }
  // Keeps the header bounds from having zero width or height.
  if (br == bl) br = bl + static_cast<Int32>(u);
  if (bb == bt) bb = bt + static_cast<Int32>(u);
  // Micrometres per unit; times 0.1 this is hundredths of a millimetre, the unit of the frame. At
  // 1440 units per inch, a window 1440 wide gives 2540, or 25.4 mm.
  const double k = 25.4 / u * 1000;
  Int32 F[4] = {0, 0, 0, 0};
  const double wx = m_win_ext[0], wy = m_win_ext[1];
  if (wx != 0 && wy != 0) {
    F[2] = RoundEven(wx * k * 0.1);
    if (!m_flip_y) {
      F[3] = RoundEven(wy * k * 0.1);
    } else {
      // The window height is negative here, so the bottom is placed first and the top found by
      // adding that height. With bb = 1440, wy = -1440 and 1440 units per inch, the bottom is 2540
      // and the top 0.
      F[3] = RoundEven(bb * k * 0.1);
      F[1] = F[3] + RoundEven(wy * k * 0.1);
    }
  } else {
    const double W = std::fabs(static_cast<double>(P[2]) - P[0]), H = std::fabs(static_cast<double>(P[3]) - P[1]);
    // With no window extent the box is scaled so that its longer side is 25400 whatever its units:
    // 200 by 100 becomes 25400 by 12700.
    const double s = (W == 0 && H == 0) ? 1 : u / std::max(W, H);
    F[2] = RoundEven(W * k * s), F[3] = RoundEven(H * k * s);
  }
  const Int32 B[4] = {bl, bt, br, bb};
  for (int i = 0; i < 4; ++i) Patch32(hdr + 8 + 4 * i, static_cast<UInt32>(B[i]));
  for (int i = 0; i < 4; ++i) Patch32(hdr + 24 + 4 * i, static_cast<UInt32>(F[i]));
  Patch32(hdr + 48, static_cast<UInt32>(OutLength()));
  Patch32(hdr + 52, m_record_count);
  m_out[hdr + 56] = static_cast<Byte>(m_handle_count), m_out[hdr + 57] = static_cast<Byte>(m_handle_count >> 8);
  m_out.resize(OutLength());
  // The writer lets go of the buffer before it is moved out to the caller. The move is spelled out
  // because returning a member would copy it.
  m_writer.Init();
  return std::move(m_out);
}

bool WMF2EMF_Converter::ConvertWMRToEMR(UInt16 f, const RecordReader& p) {
  // S and U read the i-th parameter word, signed or unsigned, and throw past the record's end. WMF
  // stores call arguments last first, so y comes before x and bottom before left, and the cases
  // reorder them for EMF.
  auto S = [&](int i) { return static_cast<Int32>(p.I16(2 * i)); };
  auto U = [&](int i) { return static_cast<UInt32>(p.U16(2 * i)); };
  const UInt32 type = EmfTypeOf(f);
  switch (f) {
    case 0x0000: {
      const size_t s = Begin(14);
      // The last word of an end record repeats its size: 8 bytes of type and size plus these three
      // words make 20.
      P32(0), P32(16), P32(20);
      End(s);
      return true;
    }
    case 0x001E: End(Begin(33)); return true;
    case 0x0102: case 0x0104: case 0x0106: case 0x012E: case 0x0107: case 0x0234: {
      const UInt32 v = U(0);
      const size_t s = Begin(type);
      P32(v);
      End(s);
      return true;
    }
    case 0x0127: {
      // Read as signed because relative levels are negative; unsigned, -1 would become 65535.
      const Int32 v = S(0);
      const size_t s = Begin(34);
      PI32(v);
      End(s);
      return true;
    }
    case 0x012D: {
      // The WMF index counts from 0 and the EMF handle from 1, matching what AllocateSlot returns.
      const UInt32 v = U(0) + 1;
      const size_t s = Begin(37);
      P32(v);
      End(s);
      return true;
    }
    case 0x01F0: {
      const UInt32 v = U(0);
      const size_t s = Begin(40);
      P32(v + 1);
      End(s);
      ReleaseSlot(v);
      return true;
    }
    case 0x0201: case 0x0209: {
      const UInt32 c = ColorRef(p, 0);
      const size_t s = Begin(type);
      P32(c);
      End(s);
      return true;
    }
    case 0x020B: {
      const Int32 y = S(0), x = S(1);
      m_win_org[0] = static_cast<Int16>(x), m_win_org[1] = static_cast<Int16>(y);
      const size_t s = Begin(10);
      PI32(x), PI32(y);
      End(s);
      return true;
    }
    case 0x020C: {
      const Int32 y = S(0), x = S(1);
      m_win_ext[0] = x, m_win_ext[1] = y;
      m_flip_y = y < 0;
      if (y < 0 && m_bounds_set) {
        // Bounds gathered before the y axis turned must follow it. A top of -100 and bottom of 50
        // mirror to -50 and 100; a box wholly below zero level, 20 to 120, keeps its height and
        // becomes -100 to 0.
        const Int32 t = m_bounds[1], b = m_bounds[3];
        if (t <= 0) m_bounds[1] = -b, m_bounds[3] = -t;
        else m_bounds[1] = -(b - t), m_bounds[3] = 0;
      }
      const size_t s = Begin(9);
      PI32(x), PI32(y);
      End(s);
      return true;
    }
    case 0x020E: {
      const Int32 y = S(0), x = S(1);
      const size_t s = Begin(11);
      PI32(x), PI32(y);
      End(s);
      return true;
    }
    case 0x0214: {
      const Int32 y = Y(S(0)), x = S(1);
      // Kept because the bounds of a following line need its starting point, which the line record
      // does not carry.
      m_moveto[0] = static_cast<Int16>(x), m_moveto[1] = static_cast<Int16>(y);
      const size_t s = Begin(27);
      PI32(x), PI32(y);
      End(s);
      return true;
    }
    case 0x0213: {
      const Int32 y = Y(S(0)), x = S(1);
      const size_t s = Begin(54);
      PI32(x), PI32(y);
      End(s);
      AddDrawnBounds(std::min<Int32>(m_moveto[0], x), std::min<Int32>(m_moveto[1], y),
                     std::max<Int32>(m_moveto[0], x), std::max<Int32>(m_moveto[1], y));
      return true;
    }
    case 0x0412: {
      const Int32 yd = S(0), yn = S(1), xd = S(2), xn = S(3);
      const size_t s = Begin(31);
      PI32(xn), PI32(xd), PI32(yn), PI32(yd);
      End(s);
      return true;
    }
    case 0x0416: case 0x0418: case 0x041B: {
      const Int32 b = Y(S(0)), r = S(1), t = Y(S(2)), l = S(3);
      const size_t s = Begin(type);
      PI32(l), PI32(t), PI32(r), PI32(b);
      End(s);
      // 0x0416 only narrows the clip region and paints nothing, so it must not enlarge the drawn
      // box.
      if (f != 0x0416) AddDrawnBounds(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
      return true;
    }
    case 0x061C: {
      const Int32 ch = S(0), cw = S(1), b = Y(S(2)), r = S(3), t = Y(S(4)), l = S(5);
      const size_t s = Begin(44);
      PI32(l), PI32(t), PI32(r), PI32(b), PI32(cw), PI32(ch);
      End(s);
      AddDrawnBounds(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
      return true;
    }
    case 0x0817: case 0x0830: case 0x081A: {
      const Int32 ye = Y(S(0)), xe = S(1), ys = Y(S(2)), xs = S(3), b = Y(S(4)), r = S(5), t = Y(S(6)), l = S(7);
      const size_t s = Begin(type);
      PI32(l), PI32(t), PI32(r), PI32(b), PI32(xs), PI32(ys), PI32(xe), PI32(ye);
      End(s);
      if (f != 0x081A) AddDrawnBounds(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
      return true;
    }
    case 0x061D: {  // PATBLT as a rectangle
      Int32 h = S(2), w = S(3);
      const Int32 y = S(4), x = S(5);
      // The shorter side is halved: 10 by 40 becomes 5 by 40, and 40 by 10 becomes 40 by 5. Equal
      // sides stay as they are.
      if (w < h) w /= 2;
      if (h < w) h /= 2;
      const size_t s = Begin(43);
      PI32(x), PI32(y + h), PI32(x + w), PI32(y);
      End(s);
      AddDrawnBounds(std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h));
      return true;
    }
    // These objects are not translated but still take a slot; otherwise every later object would
    // get an index lower than the one the WMF records use.
    case 0x00F7: case 0x01F9: case 0x06FF: AllocateSlot(); return true;
    // The value is unused; reading it makes a record without its parameter fail as too short.
    case 0x012C: (void)U(0); return true;
    case 0x0B23: case 0x0D33: {
      // Nothing is drawn: the parameters and the bitmap are passed over.
      // A stretch without its parameters, or either record missing bitmap
      // bytes its size names, ends the picture.
      constexpr UInt64 kStretchBltParams = 20;  // rop and eight words
      if (f == 0x0B23 && p.Size() < kStretchBltParams)
        throw Common::Exception("read != 0", __LINE__, "EMF2PDF/WMF2EMF_Converter", "ConvertWMRToEMR", "Wrong!");
      if (m_record_cut)
        throw Common::Exception("read == size_dib_buffer", __LINE__, "EMF2PDF/WMF2EMF_Converter", "ConvertWMRToEMR",
                                "Wrong!");
      return true;
    }
    case 0x0035: case 0x0037: case 0x0103: case 0x0105: case 0x0108: case 0x012A: case 0x012B: case 0x0139:
    case 0x0149: case 0x020A: case 0x020D: case 0x020F: case 0x0211: case 0x0220: case 0x0228: case 0x0231:
    case 0x0410: case 0x0415: case 0x0419: case 0x041F: case 0x0429: case 0x0436: case 0x0548:
      return true;
    case 0x02FA: {
      const UInt32 style = U(0);
      const Int32 wx = S(1);
      // Byte 6 lies past the style and both words of the pen width. Only the first width word is
      // used, and the second is written as 0.
      const UInt32 c = ColorRef(p, 6);
      const UInt32 h = AllocateSlot();
      const size_t s = Begin(38);
      P32(h), P32(style), PI32(wx), P32(0), P32(c);
      End(s);
      return true;
    }
    case 0x02FC: {
      const UInt32 style = U(0);
      const UInt32 c = ColorRef(p, 2);
      const UInt32 hatch = U(3);
      const UInt32 h = AllocateSlot();
      const size_t s = Begin(39);
      P32(h), P32(style), P32(c), P32(hatch);
      End(s);
      return true;
    }
    case 0x02FB: {
      Int32 v[5];
      for (int i = 0; i < 5; ++i) v[i] = S(i);
      Byte flags[8];
      for (int i = 0; i < 8; ++i) flags[i] = p.U8(10 + i);
      const UInt32 h = AllocateSlot();
      const size_t s = Begin(82);
      P32(h);
      for (Int32 x : v) PI32(x);
      PBytes(flags, 8);
      // Face name: up to 32 bytes widened to UTF-16, in lfFaceName and in
      // the full-name field after it.
      Unicode face[32] = {};
      // Stopping at 31 leaves the last unit zero, so the name is always terminated. Asking Has
      // first accepts a name cut off by the end of the record instead of dropping the font.
      for (UInt64 i = 0; i < 31 && p.Has(18 + i, 1); ++i) {
        const Byte c = p.U8(18 + i);
        if (c == 0) break;
        face[i] = c;
      }
      for (Unicode c : face) P16(c);
      for (Unicode c : face) P16(c);
      // Handle, font fields and both names end at byte 168; the rest of the fixed 332-byte record
      // is filled with zeros.
      OutResize(s + 332);
      End(s);
      return true;
    }
    case 0x0142: {
      const UInt32 usage = U(1);
      // Reading word 1 above proved that 4 bytes exist, so the subtraction cannot wrap.
      const RecordReader dib = p.Sub(4, p.Size() - 4);
      const UInt64 header = dib.U32(0);
      const UInt64 cb_bmi = header + ColorTableSize(dib);
      ZEL_VERIFY(cb_bmi <= dib.Size(), "Wrong!");
      const UInt32 h = AllocateSlot();
      const size_t s = Begin(94);
      // The DIB follows the 32 fixed bytes directly, so its header and colours are at 32 and its
      // pixels at 32 + cb_bmi. A 40-byte header with two colours gives 48 and puts the pixels at
      // 80.
      P32(h), P32(usage), P32(32), P32(static_cast<UInt32>(cb_bmi)), P32(static_cast<UInt32>(32 + cb_bmi)),
          P32(static_cast<UInt32>(dib.Size() - cb_bmi));
      PBytes(dib.Data(), dib.Size());
      End(s);
      return true;
    }
    case 0x0324: case 0x0325: {
      const UInt64 n = p.U16(0);
      const UInt64 rest = p.Size() - 2;
      // For 0x0324 the count must fill the record exactly; a mismatch ends the picture. 0x0325 may
      // have bytes left over and is merely dropped if it has too few.
      if (f == 0x0324)
        ZEL_VERIFY_AT(rest == 4 * n, __LINE__, __FILE__, "ConvertWMRToEMR", "Something is very wrong!");
      ZEL_VERIFY(p.Has(2, 4 * n), "Record too short");
      const size_t s = Begin(f == 0x0324 ? 86 : 87);
      const size_t bounds_at = OutLength();
      P32(0), P32(0), P32(0), P32(0), P32(static_cast<UInt32>(n));
      PutPoints16(p, 2, n, bounds_at);
      End(s);
      return true;
    }
    case 0x0538: {
      const UInt64 n = p.U16(0);
      ZEL_VERIFY(p.Has(2, 2 * n), "Record too short");
      // 64 bits are needed: 65535 polygons of 65535 points would make 4 * c overflow 32 bits and
      // slip past the range check.
      UInt64 c = 0;
      for (UInt64 j = 0; j < n; ++j) c += p.U16(2 + 2 * j);
      const UInt64 pts = 2 + 2 * n;
      ZEL_VERIFY(p.Has(pts, 4 * c), "Record too short");
      const size_t s = Begin(91);
      const size_t bounds_at = OutLength();
      P32(0), P32(0), P32(0), P32(0), P32(static_cast<UInt32>(n)), P32(static_cast<UInt32>(c));
      for (UInt64 j = 0; j < n; ++j) P32(p.U16(2 + 2 * j));
      PutPoints16(p, pts, c, bounds_at);
      End(s);
      return true;
    }
    case 0x0521: {
      const UInt64 n = p.U16(0);
      // The string takes an even number of bytes, and the position comes after it: for n = 5 it
      // fills 6 bytes, with y at byte 8 and x at byte 10.
      const UInt64 padded = (n + 1) & ~1ull;
      ZEL_VERIFY(p.Has(2, padded + 4), "Record too short");
      const Int32 y = p.I16(2 + padded), x = p.I16(4 + padded);
      const size_t s = Begin(108);
      PI32(x), PI32(Y(y)), P32(static_cast<UInt32>(n)), P32(0x300), P32(1);
      PF(1.0f), PF(1.0f);
      PBytes(p.Ptr(2, n), n);
      // 40 + n bytes, padded to whole 32-bit words so that the EMF walk can
      // step over it.
      P32(0);
      End(s);
      return true;
    }
    case 0x0A32: {
      const Int32 y = S(0), x = S(1);
      const UInt64 n = p.U16(4);
      const UInt32 opts = p.U16(6);
      Int32 rect[4] = {0, 0, 0, 0};
      UInt64 at = 8;
      if (opts & 0x2C96) {
        for (int i = 0; i < 4; ++i) rect[i] = p.I16(8 + 2 * i);
        at = 16;
      }
      // The minimum keeps the subtraction from wrapping when the record ends before the text; the
      // check that follows then rejects it.
      const UInt64 rest = p.Size() - std::min<UInt64>(at, p.Size());
      ZEL_VERIFY(p.Has(at, n), "Record too short");
      const size_t s = Begin(84);
      for (Int32 v : rect) PI32(v);
      P32(2), PF(1.0f), PF(1.0f);
      PI32(x), PI32(Y(y)), P32(static_cast<UInt32>(n)), P32(76), P32(opts);
      for (Int32 v : rect) PI32(v);
      // The text starts at 76 and is padded to even length, with any spacing values after it. For
      // n = 5 they would start at 82; if only the 6 text bytes are left, 76 + 6 does not pass 82
      // and the offset becomes 0, meaning none.
      UInt64 off_dx = 76 + ((n + 1) & ~1ull);
      if (76 + rest <= off_dx) off_dx = 0;
      P32(static_cast<UInt32>(off_dx));
      PBytes(p.Ptr(at, rest), rest);
      End(s);
      return true;
    }
    default: return false;
  }
}

std::vector<Byte> WMF2EMF_Converter::DeviceBitmapToDib(const RecordReader& bm) {
  // Type, width, height, bytes per row, planes, bits per pixel, then rows
  // from the top, each padded to 16 bits.
  if (!bm.Has(0, 10)) return {};
  const Int64 w = bm.I16(2), h = bm.I16(4), row_bytes = bm.I16(6);
  const UInt32 planes = bm.U8(8), bpp = bm.U8(9);
  if (w <= 0 || h <= 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32)) return {};
  // Bytes of a row that hold pixels, without padding. Three 24-bit pixels use 9 bytes, a source
  // row pads them to 10 and a DIB row to 12, so the two row lengths must be kept apart.
  const Int64 used = (w * bpp + 7) / 8;
  if (row_bytes < used || !bm.Has(10, static_cast<UInt64>(row_bytes * h))) return {};
  const UInt64 stride = static_cast<UInt64>((w * bpp + 31) / 32 * 4);
  const UInt32 colours = bpp == 1 ? 2 : 0;
  std::vector<Byte> dib(40 + 4 * colours + stride * static_cast<UInt64>(h), 0);
  auto put32 = [&dib](size_t at, UInt32 v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<Byte>(v >> (8 * i));
  };
  put32(0, 40), put32(4, static_cast<UInt32>(w)), put32(8, static_cast<UInt32>(h));
  dib[12] = 1, dib[14] = static_cast<Byte>(bpp);
  put32(20, static_cast<UInt32>(stride * static_cast<UInt64>(h))), put32(32, colours);
  // A one-bit device bitmap draws 0 bits black and 1 bits white.
  if (colours) put32(40, 0), put32(44, 0xFFFFFF);
  Byte* bits = dib.data() + 40 + 4 * colours;
  const Byte* src = bm.Ptr(10, static_cast<UInt64>(row_bytes * h));
  // The positive height written above means a bottom-up DIB, so the first source row goes last.
  // Copying only the used bytes leaves the row padding zero.
  for (Int64 row = 0; row < h; ++row)
    std::memcpy(bits + static_cast<UInt64>(h - 1 - row) * stride, src + row * row_bytes, static_cast<size_t>(used));
  return dib;
}

void WMF2EMF_Converter::WriteDIBRecord(Int32 x, Int32 y, Int32 xs, Int32 ys, Int32 cxs, Int32 cys, UInt32 usage,
                                       UInt32 rop, Int32 cxd, Int32 cyd, const RecordReader& dib) {
  const UInt64 table = ColorTableSize(dib);
  // The offsets below assume a 40-byte header followed by the colours. A DIB too small for both
  // ends the picture, and the check keeps the pixel size from wrapping.
  ZEL_VERIFY(dib.Size() >= 40 + table, "Wrong!");
  const size_t s = Begin(81);
  // A zero target size falls back to the source size, for the bounds only; the record keeps the
  // zero. Bounds include their last pixel: x = 10 with w = 5 covers 10 to 14, and with w = -5
  // covers 4 to 10.
  const Int32 w = cxd != 0 ? cxd : cxs, h = cyd != 0 ? cyd : cys;
  Int32 l = std::min(x, x + w - 1), r = std::max(x, x + w - 1);
  Int32 t = std::min(y, y + h - 1), b = std::max(y, y + h - 1);
  // Negating reverses the order of the edges, so they are swapped back: 5 and 9 become -9 and -5.
  if (m_flip_y) t = -t, b = -b, std::swap(t, b);
  PI32(l), PI32(t), PI32(r), PI32(b);
  PI32(x), PI32(y), PI32(xs), PI32(ys), PI32(cxs), PI32(cys);
  // The fixed part is 80 bytes and the DIB follows it whole, so its pixels start at 80 + 40 +
  // table; 256 colours put them at 1144.
  P32(80), P32(static_cast<UInt32>(40 + table)), P32(static_cast<UInt32>(120 + table)),
      P32(static_cast<UInt32>(dib.Size() - 40 - table));
  P32(usage), P32(rop), PI32(cxd), PI32(cyd);
  PBytes(dib.Data(), dib.Size());
  End(s);
  AddDrawnBounds(l, t, r, b);
}

bool WMF2EMF_Converter::Bitmap(UInt16 f, const RecordReader& p, UInt32 rd_size) {
  auto S = [&](UInt64 i) { return static_cast<Int32>(p.I16(4 + 2 * i)); };
  const UInt32 rop = p.U32(0);
  // The high byte of the function is its count of parameter words. A record of exactly that many
  // plus 3 has no bitmap: for 0x0922 that is 9 + 3 = 12.
  const bool no_bitmap = rd_size == static_cast<UInt32>((f >> 8) + 3);
  switch (f) {
    case 0x0922: {  // BITBLT with a device bitmap
      if (no_bitmap) return true;
      ZEL_VERIFY(p.Has(4, 12), "Wrong!");
      const Int32 ys = S(0), xs = S(1), h = S(2), w = S(3), yd = S(4), xd = S(5);
      // A device bitmap: its rows become a bottom-up DIB, drawn at the
      // blit's width and height.
      const std::vector<Byte> dib = DeviceBitmapToDib(p.Sub(16, p.Size() - 16));
      // Empty means a layout DeviceBitmapToDib does not convert; the blit is then passed over
      // without ending the picture.
      if (dib.empty()) return true;
      WriteDIBRecord(xd, yd, xs, ys, w, h, 0, rop, w, h, RecordReader(dib.data(), dib.size()));
      return true;
    }
    case 0x0940: {
      if (no_bitmap && rop != 0xF00021) return true;
      ZEL_VERIFY(p.Has(4, 12), "Wrong!");
      UInt64 k = 0;
      const Int32 ys = S(k++), xs = S(k++);
      Int32 h = S(k++);
      bool extra = false;
      // The form without a bitmap has an unused word before the height. A zero here with enough
      // words left is taken as that word, and the height is read from the next one, which moves
      // every later field by two bytes.
      if (h == 0 && p.Has(4 + 2 * k + 6, 2)) h = S(k++), extra = true;
      ZEL_VERIFY(p.Has(4 + 2 * k, 6), "Wrong!");
      const Int32 w = S(k++), yd = S(k++), xd = S(k++);
      const UInt64 dib_at = 4 + 2 * k;
      const UInt64 dib_size = p.Size() > dib_at ? p.Size() - dib_at : 0;
      // This operation paints with the brush alone and needs no source, so it becomes a record
      // with an identity transform and zeros for all bitmap fields. Other operations without a
      // bitmap draw nothing.
      if (rop == 0xF00021 && dib_size == 0) {
        const size_t s = Begin(76);
        Int32 l = std::min(xd, xd + w - 1), r = std::max(xd, xd + w - 1);
        Int32 t = std::min(yd, yd + h - 1), b = std::max(yd, yd + h - 1);
        if (m_flip_y) t = -t, b = -b, std::swap(t, b);
        PI32(l), PI32(t), PI32(r), PI32(b);
        PI32(xd), PI32(yd), PI32(w), PI32(h), P32(rop), PI32(xs), PI32(ys);
        PF(1), PF(0), PF(0), PF(1), PF(0), PF(0);
        P32(0), P32(0), P32(0), P32(0), P32(0), P32(0);
        End(s);
        AddDrawnBounds(l, t, r, b);
        return true;
      }
      if (extra || dib_size == 0) return true;
      WriteDIBRecord(xd, yd, xs, ys, w, h, 0, rop, w, h, p.Sub(dib_at, dib_size));
      return true;
    }
    case 0x0B41: case 0x0F43: {
      UInt64 k = 0;
      UInt32 usage = 0;
      // 0x0F43 has a colour-usage word before the coordinates, so they all shift by one word and
      // the DIB starts at byte 22 instead of 20.
      if (f == 0x0F43) usage = p.U16(4), k = 1;
      ZEL_VERIFY(p.Has(4 + 2 * k, 18), "Wrong!");
      const Int32 sh = S(k), sw = S(k + 1), ys = S(k + 2), xs = S(k + 3), dh = S(k + 4), dw = S(k + 5),
                  yd = S(k + 6), xd = S(k + 7);
      const UInt64 dib_at = 4 + 2 * (k + 8);
      if (p.Size() <= dib_at) return true;
      WriteDIBRecord(xd, Y(yd), xs, ys, sw, sh, usage, rop, dw, Y(dh), p.Sub(dib_at, p.Size() - dib_at));
      return true;
    }
    default: return false;
  }
}

}  // namespace EMF
}  // namespace zel
