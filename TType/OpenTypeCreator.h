// Builds an OpenType font with CFF outlines in memory from glyphs added one
// at a time: the tables CFF, OS/2, cmap, head, hhea, hmtx, maxp, name and
// post, a table directory sorted by tag, and the checksums.
//
// Glyph 0 comes first and gets no character; every later glyph is reached
// through the character code it was added with. Outlines are in the glyph path
// form (1 move, 2 line, 3 cubic, 4 quadratic, 6 close; two doubles a point,
// y growing downward) in source units; they are scaled to the target units
// per em. Building resets the creator for the next font but keeps its
// settings.
#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "Common/BasicTypes.h"
#include "TType/CFFGenerator.h"

namespace zel {
namespace CFF {

class OpenTypeCreator {
 public:
  // numGlyphs and the cmap's glyph indexes are 16-bit.
  static constexpr UInt32 kMaxGlyphs = 65535;
  static constexpr UInt32 kTableCount = 9;
  static constexpr UInt32 kSfntOTTO = 0x4F54544F;

  class Table;
  class Table_cff;
  class Table_os2;
  class Table_cmap;
  class Table_head;
  class Table_hhea;
  class Table_hmtx;
  class Table_maxp;
  class Table_name;
  class Table_post;

  OpenTypeCreator();
  ~OpenTypeCreator();
  OpenTypeCreator(const OpenTypeCreator&) = delete;
  OpenTypeCreator& operator=(const OpenTypeCreator&) = delete;

  // Adds the next glyph. `code` is its character, U+0000 to U+10FFFF; any
  // other value keeps its low 16 bits (the first glyph's code is ignored,
  // and a character keeps its first glyph); the
  // width is in target units and at least 1. Throws past 65535 glyphs and
  // for a NaN outline or width, leaving the creator as it was.
  void AddGlyph(Int32 code, std::span<const Byte> ops, std::span<const double> coords,
                double width);

  // Writes the font and returns its bytes, owned by the creator until the
  // next build; `length` gets their count. Without any character mapped it
  // returns null with length 0 and changes nothing. A null matrix leaves
  // the CFF FontMatrix out.
  const Byte* BuildFont(const char* full_name, const char* family_name, const double* matrix,
                        UInt32& length);

  void SetSourceUnitsPerEm(UInt16 units) noexcept { m_source_units = units; }
  void SetTargetUnitsPerEm(UInt16 units) noexcept { m_target_units = units; }
  UInt16 GetSourceUnitsPerEm() const noexcept { return m_source_units; }
  UInt16 GetTargetUnitsPerEm() const noexcept { return m_target_units; }
  CFFGenerator& GetCFFGenerator() noexcept { return m_cff; }

  UInt32 GetGlyphCount() const noexcept { return static_cast<UInt32>(m_widths.size()); }
  const std::map<UInt32, UInt16>& GetCMap() const noexcept { return m_cmap; }
  const std::vector<Int16>& GetAdvanceWidths() const noexcept { return m_widths; }
  // xMin, yMin, xMax, yMax with y upward.
  const double* GetBoundingBox() const noexcept { return m_bbox; }
  const std::vector<Byte>& GetOutput() const noexcept { return m_output; }

 private:
  void ResetGlyphState() noexcept;
  bool IsFixedPitch() const noexcept;

  std::map<UInt32, UInt16> m_cmap;
  CFFGenerator m_cff;
  std::vector<Int16> m_widths;
  std::vector<Byte> m_output;
  UInt16 m_source_units = 1000;
  UInt16 m_target_units = 1000;
  double m_bbox[4];
  UInt32 m_sfnt_version = kSfntOTTO;
  double m_min_width = 1.0;
};

}  // namespace CFF
}  // namespace zel
