/*
 * Builds a CID-keyed CFF table with one font DICT from outlines added glyph by glyph. AddGlyph
 * encodes into m_charstrings, records the end offset and widens m_box; WriteCIDCFF then repeats
 * LayoutPass over that state until the table length repeats, fills in two DICT end offsets and
 * clears the state for the next font. The number writers send their bytes to the vector in mp_out,
 * which AddGlyph and LayoutPass set, so the same helpers serve both charstrings and table.
 */
#include "TType/CIDCFFGenerator.h"

#include <cmath>

#include "Common/Exception.h"
#include "TType/CFFEncoding.h"

namespace zel {
namespace CFF {

namespace {
constexpr const char* kSource = "TType/CIDCFFGenerator";

// Counts doubles, two per point. Operators outside 1 to 4 take none, and AddGlyph writes nothing
// for them.
UInt32 Needs(Byte op) {
  switch (op) {
    case 1:
    case 2: return 2;
    case 3: return 6;
    case 4: return 4;
    default: return 0;
  }
}
}  // namespace

CIDCFFGenerator::CIDCFFGenerator() { ResetBox(); }

void CIDCFFGenerator::ResetBox() {
  // An inside-out box: the first point replaces both corners, and LayoutPass recognises a box no
  // point has touched because its minimum exceeds its maximum.
  m_box[0] = m_box[1] = 99999999;
  m_box[2] = m_box[3] = -99999999;
}

void CIDCFFGenerator::U16(UInt32 v) {
  PutU16(v, [this](Byte b) { Byte1(b); });
}

void CIDCFFGenerator::U32(UInt32 v) {
  PutU32(v, [this](Byte b) { Byte1(b); });
}


void CIDCFFGenerator::WriteType2Int(Int32 v) {
  PutType2Int(v, [this](Byte b) { Byte1(b); });
}

// Snaps to multiples of 1 / m_round_divisor, with 0 in either setting turning it off. A divisor of
// 100 turns 1.237 into 1.24. It acts on the operand being written, which for outlines is a
// difference between points.
double CIDCFFGenerator::Grid(double x) const {
  if (m_rounding == 0 || m_round_divisor == 0) return x;
  return std::nearbyint(x * m_round_divisor) / m_round_divisor;
}

void CIDCFFGenerator::WriteType2Num(double x) {
  if (!std::isfinite(x))
    throw Common::Exception("std::isfinite(num)", __LINE__, kSource, "WriteType2Num", "Unexpected NaN in CFF data");
  x = Grid(x);
  const double f = std::floor(x);
  if (f < -2147483648.0 || f > 2147483647.0)
    throw Common::Exception("|num| < 2^31", __LINE__, kSource, "WriteType2Num", "Number out of range in CFF data");
  const Int32 i = static_cast<Int32>(f);
  if (x == f) {
    WriteType2Int(i);
  } else if (x >= -32768.0 && x < 32768.0) {
    Byte1(255);
    // Truncation drops the rest toward zero, so 0.1 is stored as 6553 / 65536. It also keeps
    // values just under 32768 within 32 bits.
    U32(static_cast<UInt32>(static_cast<Int32>(std::trunc(x * 65536.0))));
  } else {
    WriteType2Int(i);
    // The remainder lies between 0 and 1 and takes one of the short forms, so 40000.5 becomes
    // 40000, 0.5 and add.
    WriteType2Num(x - i);
    PutType2Add([this](Byte b) { Byte1(b); });
  }
}

void CIDCFFGenerator::WriteDictInt(Int32 v) {
  PutDictInt(v, [this](Byte b) { Byte1(b); });
}

void CIDCFFGenerator::WriteDictNum(double x) {
  PutDictNum(x, [this](Byte b) { Byte1(b); });
}

UInt16 CIDCFFGenerator::AddString(const std::string& s) { return m_strings.Add(s); }

void CIDCFFGenerator::AddGlyph(std::span<const Byte> ops, std::span<const double> coords, double width) {
  ZEL_VERIFY(m_glyph_count < 65535, "CFF fonts hold at most 65535 glyphs");
  UInt64 need = 0;
  for (Byte op : ops) need += Needs(op);
  ZEL_VERIFY(need <= coords.size(), "Glyph outline has fewer coordinates than its operators need");
  // Output is redirected for this glyph and restored at the end, so a caller's target survives the
  // call.
  std::vector<Byte>* saved = mp_out;
  mp_out = &m_charstrings;
  WriteType2Num(width);
  double x0 = 0, y0 = 0;
  UInt64 c = 0;
  auto grow = [this](double x, double y) {
    m_box[0] = std::min(m_box[0], x);
    m_box[2] = std::max(m_box[2], x);
    // The box is kept with y growing upward like the font's: a point at y = -700 raises the top to
    // 700.
    m_box[1] = std::min(m_box[1], -y);
    m_box[3] = std::max(m_box[3], -y);
  };
  for (Byte op : ops) {
    const double* p = coords.data() + c;
    c += Needs(op);
    switch (op) {
      case 1:
      case 2:
        WriteType2Num(p[0] - x0);
        WriteType2Num(-(p[1] - y0));
        Byte1(op == 1 ? 21 : 5);
        x0 = p[0], y0 = p[1];
        grow(x0, y0);
        break;
      case 3:
        WriteType2Num(p[0] - x0);
        WriteType2Num(-(p[1] - y0));
        WriteType2Num(p[2] - p[0]);
        WriteType2Num(-(p[3] - p[1]));
        WriteType2Num(p[4] - p[2]);
        WriteType2Num(-(p[5] - p[3]));
        Byte1(8);
        // Control points count too. A cubic stays within the hull of its four points, so the box
        // encloses the curve, though not always tightly.
        for (int k = 0; k < 3; ++k) grow(p[2 * k], p[2 * k + 1]);
        x0 = p[4], y0 = p[5];
        break;
      case 4: {
        // The cubic curve a quadratic segment is.
        const double c1x = (x0 + 2 * p[0]) / 3, c1y = (y0 + 2 * p[1]) / 3;
        const double c2x = (2 * p[0] + p[2]) / 3, c2y = (2 * p[1] + p[3]) / 3;
        // From (0,0) with control (3,3) and end (6,0) the cubic controls are (2,2) and (4,2), and
        // the operands are 2 -2 2 0 2 2.
        WriteType2Num(c1x - x0);
        WriteType2Num(-(c1y - y0));
        WriteType2Num(c2x - c1x);
        WriteType2Num(-(c2y - c1y));
        WriteType2Num(p[2] - c2x);
        WriteType2Num(-(p[3] - c2y));
        Byte1(8);
        grow(p[0], p[1]);
        grow(p[2], p[3]);
        x0 = p[2], y0 = p[3];
        break;
      }
      default: break;
    }
  }
  Byte1(14);
  mp_out = saved;
  // The size after endchar is the end of this glyph and the start of the next.
  m_end_offsets.push_back(static_cast<UInt32>(m_charstrings.size()));
  ++m_glyph_count;
}

UInt64 CIDCFFGenerator::LayoutPass(const std::string& full, const std::vector<UInt16>& cids) {
  m_output.clear();
  mp_out = &m_output;
  Byte1(1), Byte1(0), Byte1(4), Byte1(4);
  // Name INDEX.
  PutStringIndex(std::span<const std::string>(&full, 1), [this](Byte b) { Byte1(b); });
  // Top DICT INDEX.
  U16(1), Byte1(4), U32(1);
  m_topdict_patch = m_output.size();
  U32(0);
  const UInt64 top_start = m_output.size();
  // Registry, ordering and supplement must open the Top DICT, since this operator is what marks
  // the font as CID-keyed.
  WriteDictInt(AddString("Vornial"));
  WriteDictInt(AddString("Identity"));
  WriteDictInt(0);
  Byte1(12), Byte1(30);
  // One more than the highest CID, which requires cids in ascending order: a last entry of 120
  // gives 121.
  WriteDictInt(cids.empty() ? 0 : static_cast<Int32>(cids.back()) + 1);
  Byte1(12), Byte1(34);
  // Works on a copy, so that m_box reaches the next pass unscaled.
  double box[4] = {m_box[0], m_box[1], m_box[2], m_box[3]};
  if (box[0] > box[2] || box[1] > box[3]) box[0] = box[1] = box[2] = box[3] = 0;
  for (double v : box) WriteDictNum(v * m_scale);
  Byte1(5);
  for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0}) WriteDictNum(v);
  Byte1(12), Byte1(7);
  WriteDictInt(static_cast<Int32>(m_charset)), Byte1(15);
  WriteDictInt(static_cast<Int32>(m_charstrings_off)), Byte1(17);
  WriteDictInt(5), Byte1(12), Byte1(31);
  WriteDictInt(static_cast<Int32>(m_fdselect)), Byte1(12), Byte1(37);
  WriteDictInt(static_cast<Int32>(m_fdarray)), Byte1(12), Byte1(36);
  m_topdict_len = m_output.size() - top_start;
  // String INDEX, empty Global Subr INDEX.
  PutStringIndex(m_strings.Strings(), [this](Byte b) { Byte1(b); });
  U16(0);
  m_charset = m_output.size();
  // Format 0 lists one CID per glyph from glyph 1 on, glyph 0 being implied; cids therefore needs
  // one entry fewer than there are glyphs.
  Byte1(0);
  for (UInt16 cid : cids) U16(cid);
  m_fdselect = m_output.size();
  // Format 3 with a single range: glyphs from 0 up to the closing glyph count use font DICT 0.
  Byte1(3), U16(1), U16(0), Byte1(0), U16(m_glyph_count);
  m_charstrings_off = m_output.size();
  U16(m_glyph_count);
  if (m_glyph_count > 0) {
    Byte1(4);
    U32(1);
    for (UInt32 e : m_end_offsets) U32(e + 1);
    m_output.insert(m_output.end(), m_charstrings.begin(), m_charstrings.end());
  }
  m_fdarray = m_output.size();
  U16(1), Byte1(4), U32(1);
  m_fd_patch = m_output.size();
  U32(0);
  const UInt64 fd_start = m_output.size();
  // An identity matrix here leaves the scaling to the 0.001 in the Top DICT; the two are combined.
  for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) WriteDictNum(v);
  Byte1(12), Byte1(7);
  // The String INDEX has already been written above, so this name must be in the list beforehand;
  // WriteCIDCFF adds it before the first pass.
  WriteDictInt(AddString(full)), Byte1(12), Byte1(38);
  // Size and offset come from the previous pass. The Private DICT follows directly, so the length
  // of these operands shifts it.
  WriteDictInt(static_cast<Int32>(m_private_size));
  WriteDictInt(static_cast<Int32>(m_private));
  Byte1(18);
  m_fd_len = m_output.size() - fd_start;
  m_private = m_output.size();
  PutFixedPrivateDict([this](Byte b) { Byte1(b); });
  m_private_size = m_output.size() - m_private;
  Byte1(0), Byte1(0);
  return m_output.size();
}

const Byte* CIDCFFGenerator::WriteCIDCFF(const char* full_name, const char* family_name,
                                         const std::vector<UInt16>& cids, UInt32& length) {
  const std::string full = full_name ? full_name : "";
  AddString(full);
  AddString(family_name ? family_name : "");
  AddString("Vornial");
  AddString("Identity");
  m_charset = m_charstrings_off = m_fdarray = m_fdselect = m_private = m_private_size = 0;
  UInt64 previous = 0;
  bool settled = false;
  for (UInt32 pass = 0; pass < kMaxLayoutPasses && !settled; ++pass) {
    const UInt64 total = LayoutPass(full, cids);
    // Just the Top DICT and the font DICT can change length between passes, as their offsets do; a
    // repeated total is taken as the sign that both have settled.
    settled = pass > 0 && total == previous;
    previous = total;
  }
  // The glyphs and strings are still in place after this return.
  if (!settled) return nullptr;
  auto patch = [this](UInt64 at, UInt64 value) {
    for (int i = 0; i < 4; ++i) m_output[at + i] = static_cast<Byte>(value >> (24 - 8 * i));
  };
  // Both fields are four bytes wide, so filling them in moves nothing. The added 1 is there
  // because INDEX offsets start at 1.
  patch(m_topdict_patch, m_topdict_len + 1);
  patch(m_fd_patch, m_fd_len + 1);
  length = static_cast<UInt32>(m_output.size());
  // m_output is not cleared, since the returned pointer refers to it; the bytes last until the
  // next layout.
  m_end_offsets.clear();
  m_charstrings.clear();
  m_strings.Clear();
  m_glyph_count = 0;
  ResetBox();
  return m_output.data();
}

}  // namespace CFF
}  // namespace zel
