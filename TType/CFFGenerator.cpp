/*
 * Encodes glyph outlines as Type 2 charstrings and wraps the finished charstrings in a CFF table.
 * WriteCharString sends its bytes to the writer in m_writer, so one must be set first, and
 * AddGlyphEnd must follow for the glyph to be counted. WriteCFF then repeats LayoutPass, because
 * the Top DICT holds offsets whose own encoded length shifts what they point at; a pass writes the
 * offsets measured by the pass before it. LayoutPass aims m_writer at a local writer over
 * m_output, and WriteCFF puts the owner's writer back.
 */
#include "TType/CFFGenerator.h"

#include <cmath>
#include <limits>

#include "Common/Exception.h"
#include "TType/CFFEncoding.h"
#include "TType/OutlineSimplifier.h"

namespace zel {
namespace CFF {

namespace {
constexpr const char* kSource = "TType/CFFGenerator";

// Type 2 and DICT operators.
constexpr Byte kRMoveTo = 21;
constexpr Byte kRLineTo = 5;
constexpr Byte kRRCurveTo = 8;
constexpr Byte kEndChar = 14;
constexpr Byte kEscape = 12;
constexpr Byte kFixedPrefix = 255;
constexpr Byte kFontBBox = 5;
constexpr Byte kFontMatrix = 7;  // after the escape
constexpr Byte kCharset = 15;
constexpr Byte kCharStrings = 17;
constexpr Byte kPrivate = 18;

// Offsets in the DICTs are 32-bit signed integers.
constexpr UInt64 kMaxTableSize = 0x7FFFFFFF;

// Gives the encoded size of a DICT integer before it is written, for the offset guess of the first
// layout pass: 107 takes one byte, 108 two, 1132 three and 40000 five.
UInt32 DictIntLength(Int64 v) noexcept {
  if (v >= -107 && v <= 107) return 1;
  if (v >= -1131 && v <= 1131) return 2;
  if (v >= -32768 && v <= 32767) return 3;
  return 5;
}

// Quadratic segments become the cubic curves they are, so that every
// operator the encoder sees is a move, a line or a cubic.
bool ElevateQuadratics(std::span<const Byte> ops, std::span<const double> coords,
                       std::vector<Byte>& out_ops, std::vector<double>& out_coords) {
  // Without a quadratic the outputs stay empty and the caller keeps its own spans, which spares a
  // copy.
  bool any = false;
  for (Byte op : ops) any = any || op == kOpQuadTo;
  if (!any) return false;
  out_ops.reserve(ops.size());
  // A quadratic grows from four coordinates to six, so half as much again is the upper bound.
  out_coords.reserve(coords.size() + coords.size() / 2);
  double cx = 0, cy = 0;
  UInt64 c = 0;
  for (Byte op : ops) {
    const UInt32 need = CoordinatesOf(op);
    const double* p = coords.data() + c;
    if (op == kOpQuadTo) {
      out_ops.push_back(kOpCubicTo);
      // Each cubic control point lies two thirds of the way from an end point to the quadratic
      // control point. From (0,0) with control (30,60) and end (90,0) they are (20,40) and
      // (50,40).
      const double c1x = (cx + 2.0 * p[0]) / 3.0, c1y = (cy + 2.0 * p[1]) / 3.0;
      const double c2x = (2.0 * p[0] + p[2]) / 3.0, c2y = (2.0 * p[1] + p[3]) / 3.0;
      out_coords.insert(out_coords.end(), {c1x, c1y, c2x, c2y, p[2], p[3]});
    } else {
      out_ops.push_back(op);
      out_coords.insert(out_coords.end(), p, p + need);
    }
    // The last pair is the end point, where the next segment starts; an operator without
    // coordinates leaves it as it was.
    if (need != 0) {
      cx = p[need - 2];
      cy = p[need - 1];
    }
    c += need;
  }
  return true;
}
}  // namespace

CFFGenerator::CFFGenerator()
    : m_charstrings(kCharStringsCapacity, false), m_output(kOutputCapacity, false) {}

// Past 16 bits the value becomes arithmetic for the charstring interpreter: 100000 goes out as 97
// 1024 mul 672 add.
void CFFGenerator::WriteType2Int(Int32 v) {
  PutType2Int(v, [this](Byte b) { WriteByte(b); });
}

void CFFGenerator::WriteType2Num(double num) {
  if (std::isnan(num))
    throw Common::Exception("!Math::IsNotANumber(num)", __LINE__, kSource, "WriteType2Num",
                            "Unexpected NaN in CFF data");
  // The floor leaves a fraction from 0 up to 1 for negative numbers too: -40000.25 splits into
  // -40001 and 0.75. Infinities stay infinite and fail the range test below.
  const double f = std::floor(num);
  if (!FitsInt32(f))
    throw Common::Exception("std::isfinite(num) && |num| < 2^31", __LINE__, kSource,
                            "WriteType2Num", "Number out of range in CFF data");
  const Int32 i = static_cast<Int32>(f);
  if (num == f) {
    WriteType2Int(i);
  } else if (num >= -32768.0 && num < 32768.0) {
    // 16.16 fixed point, rounded half away from zero.
    Int64 fixed = std::llround(num * 65536.0);
    // Just under 32768 the product can round to 2147483648, whose bits would read back as -32768.
    fixed = std::min<Int64>(fixed, std::numeric_limits<Int32>::max());
    const UInt32 bits = static_cast<UInt32>(fixed);
    WriteByte(kFixedPrefix);
    WriteU32(bits);
  } else {
    // 40000.5 goes out as 40000, 0.5 and add. The remainder is below 1, so the recursion ends
    // after one level.
    WriteType2Int(i);
    WriteType2Num(num - f);
    PutType2Add([this](Byte b) { WriteByte(b); });
  }
}

void CFFGenerator::WriteDictInt(Int32 v) {
  PutDictInt(v, [this](Byte b) { WriteByte(b); });
}

void CFFGenerator::WriteDictNum(double x) {
  PutDictNum(x, [this](Byte b) { WriteByte(b); });
}

UInt16 CFFGenerator::AddString(const std::string& s) { return m_strings.Add(s); }

UInt64 CFFGenerator::Tell() {
  m_writer->Flush();
  return m_writer->Count();
}

// Must be called in glyph order, once per charstring: entry g closes glyph g and also fixes where
// glyph g + 1 starts.
void CFFGenerator::AddGlyphEnd(UInt32 end_offset) {
  m_end_offsets.push_back(end_offset);
  ++m_glyph_count;
}

// SIDs handed out earlier lose their meaning here. m_output is left alone, because WriteCFF calls
// this just before it returns a pointer into that buffer.
void CFFGenerator::ResetGlyphs() {
  m_end_offsets.clear();
  m_charstrings.ResetBuffer();
  m_strings.Clear();
  m_glyph_count = 0;
}

void CFFGenerator::WriteU16(UInt32 v) {
  PutU16(v, [this](Byte b) { WriteByte(b); });
}

void CFFGenerator::WriteU32(UInt32 v) {
  PutU32(v, [this](Byte b) { WriteByte(b); });
}

// Writes four bytes whatever m_offset_size holds, so that field has to stay 4.
void CFFGenerator::WriteOffset(UInt64 v) { WriteU32(static_cast<UInt32>(v)); }

void CFFGenerator::WriteEncodedOutline(std::span<const Byte> ops, std::span<const double> coords,
                                       const std::vector<bool>* dropped) {
  // The last point written, in outline coordinates. A dropped operator does not move it, so the
  // next delta spans the gap.
  double x0 = 0, y0 = 0;
  bool after_curve = false;
  UInt64 c = 0;
  for (UInt64 pos = 0; pos < ops.size(); ++pos) {
    const Byte op = ops[pos];
    const UInt32 need = CoordinatesOf(op);
    const double* q = coords.data() + c;
    // Advances before the skip below, since a dropped operator still owns its coordinates.
    c += need;
    if (need == 0 || (dropped != nullptr && (*dropped)[pos])) continue;
    // Deltas are taken between the rounded points, so rounding errors do
    // not add up along a contour. NaN and infinities pass unchanged and are
    // refused by the number writer.
    double rounded[6];
    const double* p = q;
    if (m_round_coords) {
      // For x at 10.4 and then 20.8 the deltas become 10 and 11, ending at 21; rounding the step
      // of 10.4 by itself would end at 20.
      for (UInt32 k = 0; k < need && k < 6; ++k) rounded[k] = std::round(q[k]);
      p = rounded;
    }
    switch (op) {
      case kOpMoveTo:
        WriteType2Num(p[0] - x0);
        // Outline y grows downward and font y upward, hence the sign: going from y 700 to 650
        // writes 50.
        WriteType2Num(-(p[1] - y0));
        WriteByte(kRMoveTo);
        x0 = p[0];
        y0 = p[1];
        after_curve = false;
        break;
      case kOpLineTo:
        // A zero-length line only matters right after a curve.
        if (p[0] != x0 || p[1] != y0 || after_curve) {
          WriteType2Num(p[0] - x0);
          WriteType2Num(-(p[1] - y0));
          WriteByte(kRLineTo);
          x0 = p[0];
          y0 = p[1];
          // One zero-length line after a curve is enough; a second one at the same point is
          // skipped.
          after_curve = false;
        }
        break;
      case kOpCubicTo:
        WriteType2Num(p[0] - x0);
        WriteType2Num(-(p[1] - y0));
        WriteType2Num(p[2] - p[0]);
        WriteType2Num(-(p[3] - p[1]));
        WriteType2Num(p[4] - p[2]);
        WriteType2Num(-(p[5] - p[3]));
        WriteByte(kRRCurveTo);
        x0 = p[4];
        y0 = p[5];
        after_curve = true;
        break;
      default: break;
    }
  }
}

void CFFGenerator::WriteCharString(std::span<const Byte> ops, std::span<const double> coords,
                                   double width) {
  ZEL_VERIFY(m_writer != nullptr, "No charstring writer");
  // Counted before anything is written, because the loops further on read coordinates without a
  // bounds check.
  UInt64 need = 0;
  for (Byte op : ops) need += CoordinatesOf(op);
  ZEL_VERIFY(need <= coords.size(), "Glyph outline has fewer coordinates than its operators need");

  std::vector<Byte> cubic_ops;
  std::vector<double> cubic_coords;
  const UInt64 op_count = ops.size();
  if (ElevateQuadratics(ops, coords, cubic_ops, cubic_coords)) {
    // The spans now point into the two local vectors, which therefore live outside this block.
    ops = cubic_ops;
    coords = cubic_coords;
  }

  // Type 2 takes an extra operand before the first move or endchar as the width, relative to
  // nominalWidthX. The fixed Private DICT leaves that at its default of 0, so the full width is
  // written.
  WriteType2Num(width);
  if (OutlineSimplifier::NeedsSimplifying(op_count, m_op_limit)) {
    OutlineSimplifier simplifier(ops, coords);
    simplifier.Run(m_op_limit);
    WriteEncodedOutline(simplifier.Ops(), simplifier.Coords(), &simplifier.Dropped());
  } else {
    WriteEncodedOutline(ops, coords, nullptr);
  }
  WriteByte(kEndChar);
}

UInt64 CFFGenerator::LayoutPass(const std::string& full_name, const double* bbox,
                                const double* matrix, bool first_pass) {
  m_output.ResetBuffer();
  Filters::FilterWriter writer(m_output);
  m_writer = &writer;

  // Header: version 1.0, header size 4, offset size 4.
  WriteByte(1);
  WriteByte(0);
  WriteByte(4);
  WriteByte(m_offset_size);

  const std::string names[] = {full_name};
  PutStringIndex(names, [this](Byte b) { WriteByte(b); });

  // Top DICT INDEX with its end offset patched once the layout settles.
  WriteU16(1);
  WriteByte(m_offset_size);
  WriteOffset(1);
  m_topdict_patch_pos = Tell();
  // Four bytes whatever the value, so filling in the end offset later moves nothing.
  WriteOffset(0);
  const UInt64 dict_start = Tell();
  if (bbox != nullptr) {
    for (int i = 0; i < 4; ++i) WriteDictNum(bbox[i]);
    WriteByte(kFontBBox);
  }
  if (matrix != nullptr) {
    for (int i = 0; i < 6; ++i) WriteDictNum(matrix[i]);
    WriteByte(kEscape);
    WriteByte(kFontMatrix);
  }
  // Still 0 in the first pass, which takes one byte; the real offset may take up to five and push
  // everything after it along.
  WriteDictInt(static_cast<Int32>(m_charset_offset));
  WriteByte(kCharset);
  WriteDictInt(static_cast<Int32>(m_charstrings_offset));
  WriteByte(kCharStrings);
  WriteDictInt(static_cast<Int32>(m_private_size));
  UInt64 private_offset = m_private_offset;
  if (first_pass) {
    const UInt64 pos = Tell();
    // Guesses the first byte after the Top DICT: at position 1000 the operand takes two bytes and
    // the operator one, giving 1003. Later passes use the measured offset.
    private_offset = pos + DictIntLength(static_cast<Int64>(pos)) + 1;
  }
  WriteDictInt(static_cast<Int32>(private_offset));
  WriteByte(kPrivate);
  m_topdict_length = Tell() - dict_start;

  PutStringIndex(m_strings.Strings(), [this](Byte b) { WriteByte(b); });
  WriteU16(0);  // empty Global Subr INDEX

  // charset: glyph g has SID g.
  m_charset_offset = Tell();
  WriteByte(2);
  if (m_glyph_count >= 2) {
    // One range starting at SID 1, followed by the number of glyphs after its first. Glyph 0 is
    // implied, so five glyphs write 1 and 3.
    WriteU16(1);
    WriteU16(m_glyph_count - 2);
  }

  m_charstrings_offset = Tell();
  WriteU16(m_glyph_count);
  if (m_glyph_count > 0) {
    WriteByte(m_offset_size);
    WriteOffset(1);
    // INDEX offsets count from 1 while the recorded ends count from 0: charstrings of 10 and 15
    // bytes have ends 10 and 25 and offsets 1, 11 and 26.
    for (UInt32 end : m_end_offsets) WriteOffset(static_cast<UInt64>(end) + 1);
    writer.WriteBuffer(m_charstrings.GetBufferStart(), m_charstrings.Count());
  }

  m_private_offset = Tell();
  PutFixedPrivateDict([this](Byte b) { WriteByte(b); });
  m_private_size = Tell() - m_private_offset;
  // These two bytes follow the Private DICT and are not counted in m_private_size.
  WriteByte(0);
  WriteByte(0);

  const UInt64 total = Tell();
  m_writer = nullptr;
  return total;
}

const Byte* CFFGenerator::WriteCFF(const char* full_name, const char* family_name,
                                   const double* bbox, const double* matrix, UInt32& length) {
  ZEL_VERIFY(m_glyph_count <= kMaxGlyphs, "CFF fonts hold at most 65535 glyphs");
  ZEL_VERIFY(m_end_offsets.size() == m_glyph_count, "Glyph count does not match the charstrings");
  ZEL_VERIFY(m_charstrings.Count() + 4ull * m_glyph_count < kMaxTableSize - 0x10000,
             "CFF data is too large");
  const std::string full = full_name ? full_name : "";
  const std::string family = family_name ? family_name : "";
  // Every string has to be in the list before the first pass, so that the String INDEX keeps one
  // length throughout.
  AddString(full);
  AddString(family);
  AddString("Adobe");
  AddString("Identity");
  if (m_glyph_count > 390) {
    // Names for the glyphs past the standard strings; the list must reach
    // the SID of the last glyph even when a generated name was taken.
    const UInt64 wanted = 4 + (m_glyph_count - 390);
    const std::vector<std::string>& strings = m_strings.Strings();
    for (UInt32 k = 0; strings.size() < wanted && kFirstCustomSID + strings.size() <= 0xFFFF; ++k) {
      // The first byte starts at 1 and a zero second byte is left out, so no name contains a NUL:
      // k = 0 gives the single byte 1, k = 257 the bytes 2 and 1.
      std::string name(1, static_cast<char>(k / 256 + 1));
      if (k % 256 != 0) name.push_back(static_cast<char>(k % 256));
      AddString(name);
    }
  }

  Filters::FilterWriter* saved_writer = m_writer;
  m_charset_offset = m_charstrings_offset = m_private_offset = m_private_size = 0;
  UInt64 previous = 0;
  bool settled = false;
  for (UInt32 pass = 0; pass < kMaxLayoutPasses && !settled; ++pass) {
    const UInt64 total = LayoutPass(full, bbox, matrix, pass == 0);
    // Between passes just the Top DICT can change length. An equal total thus means that nothing
    // moved, and the offsets written in this pass, measured in the last one, are right.
    settled = pass > 0 && total == previous;
    previous = total;
  }
  m_writer = saved_writer;
  if (!settled) return nullptr;

  Byte* data = m_output.GetBufferStart();
  // INDEX end offsets are one past the length: a Top DICT of 60 bytes stores 61. The patch waits
  // until here because the length is final only once the passes agree.
  const UInt32 end = static_cast<UInt32>(m_topdict_length + 1);
  for (int i = 0; i < 4; ++i)
    data[m_topdict_patch_pos + i] = static_cast<Byte>(end >> (24 - 8 * i));
  length = static_cast<UInt32>(m_output.Count());
  ResetGlyphs();
  return data;
}

}  // namespace CFF
}  // namespace zel
