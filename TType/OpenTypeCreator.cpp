/*
 * Collects glyphs and then assembles them into one font file. AddGlyph appends a charstring to the
 * CFF generator and records the glyph's width, character and extent; BuildFont passes these to the
 * table classes, lays the tables out in creation order, writes a directory sorted by tag and
 * patches the file checksum last. A glyph's index is its position in m_widths, so the width list,
 * the character map and the charstring ends have to grow in step. A finished build clears the
 * glyph state for the next font.
 */
#include "TType/OpenTypeCreator.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Rect.h"
#include "TType/OpenTypeTables.h"

namespace zel {
namespace CFF {

namespace {
// Reversed extremes, so that the first point added replaces both ends through min and max.
constexpr double kEmptyBoxMin = 99999999.0;
constexpr double kEmptyBoxMax = -99999999.0;
constexpr UInt32 kDirectoryStart = 12;
constexpr UInt32 kRecordSize = 16;
constexpr UInt32 kChecksumMagic = 0xB1B0AFBA;

UInt64 Align4(UInt64 v) noexcept { return (v + 3) & ~UInt64(3); }
void Put16(Byte* p, UInt32 v) noexcept {
  p[0] = static_cast<Byte>(v >> 8);
  p[1] = static_cast<Byte>(v);
}
void Put32(Byte* p, UInt32 v) noexcept {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}
}  // namespace

OpenTypeCreator::OpenTypeCreator() { ResetGlyphState(); }

OpenTypeCreator::~OpenTypeCreator() = default;

void OpenTypeCreator::ResetGlyphState() noexcept {
  m_cmap.clear();
  m_widths.clear();
  m_bbox[0] = m_bbox[1] = kEmptyBoxMin;
  m_bbox[2] = m_bbox[3] = kEmptyBoxMax;
}

void OpenTypeCreator::AddGlyph(Int32 code, std::span<const Byte> ops,
                               std::span<const double> coords, double width) {
  ZEL_VERIFY(m_widths.size() < kMaxGlyphs, "OpenType fonts hold at most 65535 glyphs");

  std::vector<double> scaled(coords.begin(), coords.end());
  // Only the outline is scaled here; the width arrives in target units.
  if (m_target_units != m_source_units && m_source_units != 0) {
    const double factor = static_cast<double>(m_target_units) / m_source_units;
    for (double& v : scaled) v *= factor;
  }
  if (Common::DefinitelyLess(width, m_min_width)) width = m_min_width;

  // The charstring goes first: when it fails, nothing of the glyph stays.
  Filters::MemoryFilter& buffer = m_cff.CharStrings();
  const UInt64 previous_end = buffer.Count();
  Filters::FilterWriter writer(buffer);
  // The generator writes through this glyph's local writer during the call. The previous one has
  // to be back on both ways out, since the local writer dies with this function.
  Filters::FilterWriter* saved = m_cff.GetWriter();
  m_cff.SetWriter(&writer);
  try {
    m_cff.WriteCharString(ops, scaled, width);
    // The count read below is the glyph's end offset, so buffered bytes must reach the buffer
    // first.
    writer.Flush();
  } catch (...) {
    m_cff.SetWriter(saved);
    buffer.Truncate(previous_end);
    throw;
  }
  m_cff.SetWriter(saved);
  const UInt64 end = buffer.Count();
  if (end > 0xFFFFFFF0u) {
    buffer.Truncate(previous_end);
    ZEL_THROW("CFF charstrings are too large");
  }
  m_cff.AddGlyphEnd(static_cast<UInt32>(end));

  // An empty width list means this is glyph 0. For later glyphs the size before push_back is the
  // index, so the map entry has to come before the width. Code 0x110041 lies past the range and
  // becomes 0x41.
  if (!m_widths.empty())
    m_cmap.emplace(code >= 0 && code <= 0x10FFFF ? static_cast<UInt32>(code) : static_cast<UInt32>(code) & 0xFFFF,
                   static_cast<UInt16>(m_widths.size()));
  m_widths.push_back(static_cast<Int16>(static_cast<UInt16>(TruncateToInteger(width) & 0xFFFF)));

  for (size_t i = 0; i + 1 < scaled.size(); i += 2) {
    // Flips y from downward to upward. The box takes in curve control points as well, so it can be
    // larger than the drawn shape.
    const double x = scaled[i], y = -scaled[i + 1];
    m_bbox[0] = std::min(m_bbox[0], x);
    m_bbox[2] = std::max(m_bbox[2], x);
    m_bbox[1] = std::min(m_bbox[1], y);
    m_bbox[3] = std::max(m_bbox[3], y);
  }
}

bool OpenTypeCreator::IsFixedPitch() const noexcept {
  // Glyph 0 is left out of the comparison, and a font with a single mapped glyph counts as fixed
  // pitch.
  for (size_t i = 2; i < m_widths.size(); ++i)
    if (m_widths[i] != m_widths[1]) return false;
  return true;
}

const Byte* OpenTypeCreator::BuildFont(const char* full_name, const char* family_name,
                                       const double* matrix, UInt32& length) {
  if (m_cmap.empty()) {
    length = 0;
    return nullptr;
  }
  const std::string full = full_name ? full_name : "";
  const std::string family = family_name ? family_name : "";

  UInt32 cff_length = 0;
  const Byte* cff = m_cff.WriteCFF(full.c_str(), family.c_str(), m_bbox, matrix, cff_length);
  // A CFF that did not settle leaves an empty table; its glyphs must not
  // carry over into the next font.
  if (cff == nullptr) m_cff.ResetGlyphs();

  const Int64 y_max = TruncateToInteger(m_bbox[3]);
  // Holds pointers to the map, the widths and the box, so the glyph state may be reset only after
  // the tables are built.
  FontFacts facts{&m_cmap,
                  &m_widths,
                  m_bbox,
                  m_target_units,
                  IsFixedPitch(),
                  y_max > 0 ? y_max : 1,
                  TruncateToInteger(m_bbox[1])};

  // Creation order is file order.
  std::unique_ptr<Table> tables[kTableCount];
  // head has to stay at index 0, where the checksum patch at the end looks for it.
  tables[0] = std::make_unique<Table_head>(facts);
  tables[1] = std::make_unique<Table_hhea>(facts);
  tables[2] = std::make_unique<Table_maxp>(facts);
  tables[3] = std::make_unique<Table_os2>(facts);
  tables[4] = std::make_unique<Table_name>(full, family);
  tables[5] = std::make_unique<Table_cmap>(m_cmap);
  tables[6] = std::make_unique<Table_post>(facts);
  tables[7] = std::make_unique<Table_cff>(cff, cff_length);
  tables[8] = std::make_unique<Table_hmtx>(facts);

  // The directory takes 12 + 16 * 9 = 156 bytes, which is where the first table starts. Later ones
  // start on multiples of 4, and the zero fill below supplies the padding.
  UInt64 offset = kDirectoryStart + kRecordSize * kTableCount;
  for (auto& t : tables) {
    t->m_offset = offset;
    offset = Align4(offset + t->m_length);
  }
  ZEL_VERIFY(offset <= kMaxBufferBytes, "OpenType font is too large");
  m_output.assign(offset, 0);
  Byte* out = m_output.data();

  Put32(out, m_sfnt_version);
  Put16(out + 4, kTableCount);
  // These three values follow from nine tables: 8 * 16 = 128, log2 of 8 = 3 and 9 * 16 - 128 = 16.
  // They have to change along with kTableCount.
  Put16(out + 6, 128);  // searchRange
  Put16(out + 8, 3);    // entrySelector
  Put16(out + 10, 16);  // rangeShift

  Table* sorted[kTableCount];
  for (UInt32 i = 0; i < kTableCount; ++i) sorted[i] = tables[i].get();
  // Only the pointers move, so the offsets given in creation order stay valid. Tags compare as
  // numbers, which puts the upper-case CFF and OS/2 before cmap.
  std::sort(sorted, sorted + kTableCount, [](const Table* a, const Table* b) { return a->m_tag < b->m_tag; });
  for (UInt32 i = 0; i < kTableCount; ++i) {
    const Table& t = *sorted[i];
    Byte* record = out + kDirectoryStart + kRecordSize * i;
    Put32(record, t.m_tag);
    Put32(record + 4, TableChecksum(t.m_data, t.m_length));
    Put32(record + 8, static_cast<UInt32>(t.m_offset));
    Put32(record + 12, static_cast<UInt32>(t.m_length));
    if (t.m_length != 0) std::memcpy(out + t.m_offset, t.m_data, t.m_length);
  }
  // Summed while the adjustment field in head is still zero; once it is filled in, the whole file
  // adds up to the magic number modulo 2^32.
  const UInt32 adjustment = kChecksumMagic - TableChecksum(out, m_output.size());
  Put32(out + tables[0]->m_offset + Table_head::kCheckSumAdjustmentOffset, adjustment);

  ResetGlyphState();
  length = static_cast<UInt32>(m_output.size());
  return out;
}

}  // namespace CFF
}  // namespace zel
