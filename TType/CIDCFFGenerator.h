// Writes a CID-keyed CFF font (ROS Vornial-Identity-0) for rebuilt PDF
// fonts: glyphs are added one by one as outlines, then WriteCIDCFF lays out
// the table with a format 0 charset of CIDs, one font DICT chosen by a
// format 3 FDSelect and the fixed Private DICT of the name-keyed writer.
// Charstring numbers may be rounded to a 1/N grid; 16.16 fixed numbers are
// truncated. Every INDEX uses 4-byte offsets.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "TType/CFFEncoding.h"

namespace zel {
namespace CFF {

class CIDCFFGenerator {
 public:
  static constexpr UInt32 kMaxLayoutPasses = 5;

  CIDCFFGenerator();

  // Adds one glyph: the outline (1 move, 2 line, 3 cubic, 4 quadratic,
  // 6 close; x then y per point, y growing downward) and its advance, all in
  // the font's 1000-unit space. The bounding box grows by the points.
  void AddGlyph(std::span<const Byte> ops, std::span<const double> coords, double width);

  // Lays the font out; null (length untouched) when offsets do not settle.
  // `cids` lists the CID of every glyph after glyph 0, ascending.
  const Byte* WriteCIDCFF(const char* full_name, const char* family_name, const std::vector<UInt16>& cids,
                          UInt32& length);

  // Operand encoders (appended to the current output).
  void WriteType2Int(Int32 v);
  void WriteType2Num(double x);
  void WriteDictInt(Int32 v);
  void WriteDictNum(double x);

  void SetScale(double s) noexcept { m_scale = s; }
  double GetScale() const noexcept { return m_scale; }
  void SetRounding(UInt32 divisor, UInt32 on) noexcept {
    m_round_divisor = divisor;
    m_rounding = on;
  }
  UInt32 GetRoundingDivisor() const noexcept { return m_round_divisor; }
  UInt32 GetRounding() const noexcept { return m_rounding; }
  // Replaces the vertical extent of the box (used for a kept ascent/descent).
  void SetVerticalBox(double bottom, double top) noexcept {
    m_box[1] = bottom;
    m_box[3] = top;
  }
  UInt32 GetGlyphCount() const noexcept { return m_glyph_count; }
  // The bytes last written to the output (for tests of the encoders).
  std::vector<Byte>& Output() noexcept { return *mp_out; }
  void UseScratchOutput() noexcept { mp_out = &m_scratch; }

 private:
  void Byte1(Byte b) { mp_out->push_back(b); }
  void U16(UInt32 v);
  void U32(UInt32 v);
  double Grid(double x) const;
  void ResetBox();
  UInt64 LayoutPass(const std::string& full, const std::vector<UInt16>& cids);
  UInt16 AddString(const std::string& s);

  double m_scale = 1;
  double m_box[4];
  UInt32 m_round_divisor = 0;
  UInt32 m_rounding = 0;
  UInt32 m_glyph_count = 0;
  std::vector<Byte> m_charstrings;
  std::vector<UInt32> m_end_offsets;
  StringTable m_strings;
  std::vector<Byte> m_output;
  std::vector<Byte> m_scratch;
  std::vector<Byte>* mp_out = &m_output;
  UInt64 m_topdict_patch = 0, m_topdict_len = 0;
  UInt64 m_fd_patch = 0, m_fd_len = 0;
  UInt64 m_charset = 0, m_charstrings_off = 0, m_fdarray = 0, m_fdselect = 0;
  UInt64 m_private = 0, m_private_size = 0;
};

}  // namespace CFF
}  // namespace zel
