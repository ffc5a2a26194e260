/*
 * Serializes the OpenType tables, each in its constructor: the bytes are written big-endian into a
 * local vector that is then handed to Own, except for the CFF table, which points at bytes built
 * elsewhere. The metric tables read the same FontFacts, so glyph counts, widths and vertical
 * extents agree between them. Field order is the file format itself, so a field added, dropped or
 * resized shifts those after it. TableChecksum and TruncateToInteger also serve the code that
 * assembles the font.
 */
#include "TType/OpenTypeTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Common/Exception.h"

namespace zel {
namespace CFF {

namespace {
constexpr const char* kCopyright = "Copyright - Unknown";
constexpr const char* kSubfamily = "Regular";
// The string storage starts here: 6 + 12 * 12 = 150. It has to follow the record count written in
// Table_name.
constexpr UInt32 kNameHeaderSize = 150;  // 6 bytes, then 12 records of 12
// Limit for a cmap with one format 4 subtable, including 12 bytes of header and encoding record.
// It keeps the subtable at 65524 bytes or less, within its 16-bit length field.
constexpr UInt32 kMaxFormat4Table = 65536;

// Keeps the two's complement low half, so -200 becomes 0xFF38, and a value outside 16 bits wraps:
// 70000 becomes 4464.
UInt16 Low16(Int64 v) noexcept { return static_cast<UInt16>(static_cast<UInt64>(v) & 0xFFFF); }
}  // namespace

// Adds big-endian 32-bit words with wraparound and treats missing bytes of the last word as zero,
// which matches the zero padding in the file. The bytes 00 00 00 01 02 give 1 + 0x02000000 =
// 0x02000001.
UInt32 TableChecksum(const Byte* data, UInt64 length) noexcept {
  UInt32 sum = 0;
  for (UInt64 i = 0; i < length; i += 4) {
    UInt32 word = 0;
    for (UInt64 k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? data[i + k] : 0);
    sum += word;
  }
  return sum;
}

// Drops the fraction toward zero, so -12.7 gives -12. Converting a NaN or out-of-range double to
// an integer is undefined in C++, so NaN becomes 0 and large values stop at 4.0e18, which Int64
// can hold.
Int64 TruncateToInteger(double v) noexcept {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 4.0e18;
  if (v > kLimit) return static_cast<Int64>(kLimit);
  if (v < -kLimit) return static_cast<Int64>(-kLimit);
  return static_cast<Int64>(std::trunc(v));
}

// The data is borrowed and has to stay valid until the table is copied into the file. Null data
// makes an empty table whatever length says.
OpenTypeCreator::Table_cff::Table_cff(const Byte* data, UInt32 length) : Table(MakeTag("CFF ")) {
  m_data = data;
  m_length = data != nullptr ? length : 0;
}

OpenTypeCreator::Table_head::Table_head(const FontFacts& facts) : Table(MakeTag("head")) {
  std::vector<Byte> b;
  BigEndianWriter w(b);
  w.U16(1);
  w.U16(0);
  w.U32(0x00010000);  // fontRevision
  // Lies 8 bytes into the table (2 + 2 + 4), and Table_head::kCheckSumAdjustmentOffset has to
  // agree with that. Zero is required here, as both the table checksum and the file checksum are
  // taken before the patch.
  w.U32(0);           // checkSumAdjustment, set once the file is complete
  w.U32(0x5F0F3CF5);
  w.U16(0x0003);  // baseline and left side bearing at 0
  w.U16(facts.units_per_em);
  for (int i = 0; i < 4; ++i) w.U32(0);  // created, modified
  for (int i = 0; i < 4; ++i) w.U16(Low16(TruncateToInteger(facts.bbox[i])));
  w.U16(0);  // macStyle
  w.U16(3);  // lowestRecPPEM
  w.U16(2);  // fontDirectionHint
  w.U16(0);  // indexToLocFormat
  w.U16(0);  // glyphDataFormat
  Own(std::move(b));
}

OpenTypeCreator::Table_hhea::Table_hhea(const FontFacts& facts) : Table(MakeTag("hhea")) {
  UInt16 max_advance = 0;
  // Widths are stored signed but compared unsigned: an advance of 40000 is held as -25536 and
  // would otherwise lose to any positive width.
  for (Int16 width : *facts.widths) max_advance = std::max(max_advance, static_cast<UInt16>(width));
  std::vector<Byte> b;
  BigEndianWriter w(b);
  w.U32(0x00010000);
  w.U16(Low16(facts.ascent));
  w.U16(Low16(facts.descent));
  w.U16(0);  // lineGap
  w.U16(max_advance);
  w.U16(0);  // minLeftSideBearing
  w.U16(0);  // minRightSideBearing
  w.U16(0);  // xMaxExtent
  w.U16(1);  // caretSlopeRise
  w.U16(0);  // caretSlopeRun
  w.U16(0);  // caretOffset
  for (int i = 0; i < 4; ++i) w.U16(0);
  w.U16(0);  // metricDataFormat
  // numberOfHMetrics equals the glyph count, so Table_hmtx has to write a full record for each
  // glyph, with no trailing list of bare side bearings.
  w.U16(static_cast<UInt32>(facts.widths->size()));
  Own(std::move(b));
}

OpenTypeCreator::Table_maxp::Table_maxp(const FontFacts& facts) : Table(MakeTag("maxp")) {
  std::vector<Byte> b;
  BigEndianWriter w(b);
  // Version 0.5, the form for CFF outlines, ends after the glyph count.
  w.U32(0x00005000);
  w.U16(static_cast<UInt32>(facts.widths->size()));
  Own(std::move(b));
}

// Needs at least one mapped character, since it reads both ends of the map; BuildFont returns
// early when the map is empty.
OpenTypeCreator::Table_os2::Table_os2(const FontFacts& facts) : Table(MakeTag("OS/2")) {
  const auto& widths = *facts.widths;
  // The 16-bit character range fields hold 0xFFFF for codes past it.
  const UInt16 first_code = static_cast<UInt16>(std::min<UInt32>(facts.cmap->begin()->first, 0xFFFF));
  const UInt16 last_code = static_cast<UInt16>(std::min<UInt32>(facts.cmap->rbegin()->first, 0xFFFF));
  const bool supplementary = facts.cmap->rbegin()->first > 0xFFFF;
  std::vector<Byte> b;
  BigEndianWriter w(b);
  w.U16(2);  // version
  w.U16(static_cast<UInt16>(widths.size() > 1 ? widths[1] : 0));  // xAvgCharWidth
  w.U16(400);  // usWeightClass
  w.U16(5);    // usWidthClass
  w.U16(0);    // fsType
  w.U16(650);  // subscript
  w.U16(600);
  w.U16(0);
  w.U16(75);
  w.U16(650);  // superscript
  w.U16(600);
  w.U16(0);
  w.U16(350);
  w.U16(50);   // yStrikeoutSize
  w.U16(249);  // yStrikeoutPosition
  w.U16(0);    // sFamilyClass
  // The fourth byte is the PANOSE proportion, where 9 means monospaced. It follows the same flag
  // as isFixedPitch in the post table.
  const Byte panose[10] = {2, 0, 5, static_cast<Byte>(facts.fixed_pitch ? 9 : 0), 8, 0, 0, 9, 0, 3};
  w.Bytes(panose, sizeof(panose));
  w.U32(0x00000003);  // ulUnicodeRange1: Basic Latin, Latin-1 Supplement
  // Bit 57 of the whole range set is bit 57 - 32 = 25 of this second word.
  w.U32(supplementary ? 1u << 25 : 0);  // ulUnicodeRange2, bit 57: non-plane 0
  w.U32(0);
  w.U32(0);
  w.Bytes("3579", 4);  // achVendID
  w.U16(0);            // fsSelection
  w.U16(first_code);
  w.U16(last_code);
  w.U16(Low16(facts.ascent));   // sTypoAscender
  w.U16(Low16(facts.descent));  // sTypoDescender
  w.U16(200);                   // sTypoLineGap
  w.U16(Low16(facts.ascent));   // usWinAscent
  // usWinDescent counts downward as positive, unlike sTypoDescender, so a descent of -200 is
  // written as 200.
  w.U16(Low16(-facts.descent));  // usWinDescent
  w.U32(0x00000001);  // ulCodePageRange1: Latin 1
  w.U32(0);
  w.U16(416);  // sxHeight
  w.U16(676);  // sCapHeight
  w.U16(0);    // usDefaultChar
  w.U16(first_code);  // usBreakChar
  w.U16(0);           // usMaxContext
  Own(std::move(b));
}

// Writes six strings twice, first as single bytes for Macintosh, then as 16-bit units for Windows.
// With family "Generic7" and full name "Generic7-Regular" the strings take 19 + 8 + 7 + 3 * 16 =
// 82 bytes, so the Windows copies start at offset 82 and the storage holds 3 * 82 = 246 bytes.
// Records have to be sorted by platform and then by name ID, which the two loops and the ascending
// name_ids provide.
OpenTypeCreator::Table_name::Table_name(const std::string& full_name,
                                        const std::string& family_name)
    : Table(MakeTag("name")) {
  const std::string strings[6] = {kCopyright, family_name, kSubfamily,
                                  full_name,  full_name,   full_name};
  const UInt16 name_ids[6] = {0, 1, 2, 3, 4, 6};
  UInt64 mac_size = 0;
  for (const std::string& s : strings) mac_size += s.size();
  // Record offsets and lengths are 16-bit.
  ZEL_VERIFY(mac_size * 3 <= 0xFFFF, "Font name is too long");

  std::vector<Byte> b;
  BigEndianWriter w(b);
  w.U16(0);   // format
  w.U16(12);  // count
  w.U16(kNameHeaderSize);
  UInt32 offset = 0;
  for (int i = 0; i < 6; ++i) {  // Macintosh Roman, English
    w.U16(1);
    w.U16(0);
    w.U16(0);
    w.U16(name_ids[i]);
    w.U16(static_cast<UInt32>(strings[i].size()));
    w.U16(offset);
    offset += static_cast<UInt32>(strings[i].size());
  }
  for (int i = 0; i < 6; ++i) {  // Windows Unicode BMP, US English
    w.U16(3);
    w.U16(1);
    w.U16(0x0409);
    w.U16(name_ids[i]);
    w.U16(static_cast<UInt32>(2 * strings[i].size()));
    w.U16(offset);
    offset += static_cast<UInt32>(2 * strings[i].size());
  }
  for (const std::string& s : strings) w.Bytes(s.data(), s.size());
  // The cast to Byte stops a signed char from being sign-extended: 0xE9 becomes 0x00E9, not
  // 0xFFE9.
  for (const std::string& s : strings)
    for (char ch : s) w.U16(static_cast<Byte>(ch));
  Own(std::move(b));
}

namespace {

// One format 12 group per run of consecutive codes with consecutive glyphs.
void WriteFormat12(BigEndianWriter& w, const std::map<UInt32, UInt16>& cmap) {
  struct Group {
    UInt32 start, end, glyph;
  };
  std::vector<Group> groups;
  for (const auto& [code, glyph] : cmap) {
    if (!groups.empty()) {
      Group& g = groups.back();
      if (code == g.end + 1 && glyph == g.glyph + (code - g.start)) {
        g.end = code;
        continue;
      }
    }
    groups.push_back(Group{code, code, glyph});
  }
  w.U16(12);
  w.U16(0);  // reserved
  w.U32(static_cast<UInt32>(16 + 12 * groups.size()));
  w.U32(0);  // language
  w.U32(static_cast<UInt32>(groups.size()));
  for (const Group& g : groups) {
    w.U32(g.start);
    w.U32(g.end);
    w.U32(g.glyph);
  }
}

}  // namespace

// Splits the BMP codes into runs of consecutive codes, lists their glyphs in one array, and then
// decides from the resulting size and the highest code which subtables to write.
OpenTypeCreator::Table_cmap::Table_cmap(const std::map<UInt32, UInt16>& full) : Table(MakeTag("cmap")) {
  // Format 4 carries the codes of the Basic Multilingual Plane only.
  std::map<UInt16, UInt16> cmap;
  for (const auto& [code, glyph] : full)
    if (code <= 0xFFFF) cmap.emplace(static_cast<UInt16>(code), glyph);
  const bool supplementary = !full.empty() && full.rbegin()->first > 0xFFFF;

  std::vector<std::shared_ptr<Seg>> segs;
  for (const auto& [code, glyph] : cmap) {
    if (!segs.empty() && code == segs.back()->end_code + 1)
      segs.back()->end_code = code;
    else
      segs.push_back(std::make_shared<Seg>(Seg{code, code, 0}));
  }
  // The closing segment 0xFFFF..0xFFFF stands apart from the others.
  if (!segs.empty()) {
    // A run that starts at 0xFFFF is dropped, and a longer run ending there is cut to 0xFFFE, so
    // that 0xFFFF is covered once.
    if (segs.back()->start_code == 0xFFFF)
      segs.pop_back();
    else if (segs.back()->end_code == 0xFFFF)
      segs.back()->end_code = 0xFFFE;
  }
  // emplace does not overwrite, so a font that maps 0xFFFF keeps its glyph there; otherwise the
  // closing segment leads to glyph 0.
  cmap.emplace(0xFFFF, 0);
  segs.push_back(std::make_shared<Seg>(Seg{0xFFFF, 0xFFFF, 0}));

  const UInt64 seg_count = segs.size();
  std::vector<UInt16> glyph_ids;
  for (UInt64 n = 0; n < seg_count; ++n) {
    Seg& s = *segs[n];
    // Byte distance from this segment's own idRangeOffset slot to its first glyph entry: the slots
    // left in that array plus the glyphs already listed. With codes 65-66 and the closing segment,
    // the offsets are (2 - 0 + 0) * 2 = 4 and (2 - 1 + 2) * 2 = 6.
    s.id_range_offset = static_cast<UInt16>((seg_count - n + glyph_ids.size()) * 2);
    // The counter is 32-bit because a 16-bit one would wrap after 0xFFFF and the closing segment's
    // loop would not end.
    for (UInt32 c = s.start_code; c <= s.end_code; ++c) glyph_ids.push_back(cmap[static_cast<UInt16>(c)]);
  }
  const UInt64 j = glyph_ids.size();
  // In 16-bit words: 8 fixed ones including reservedPad, four arrays of seg_count and j glyphs.
  // Two segments and three glyphs give 2 * (3 + 8 + 8) = 38 bytes.
  const UInt64 format4_length = 2 * (j + 4 * seg_count + 8);

  // Format 12 goes under the full-repertoire encoding (3, 10): font
  // sanitizers find no usable subtable in a format 12 under (3, 1). Codes
  // past U+FFFF need it; the format 4 subtable then stays beside it for the
  // readers that look at (3, 1) only.
  const bool format4 = format4_length + 12 <= kMaxFormat4Table;
  // Format 12 also steps in when format 4 would be too large, so at least one subtable is present.
  const bool format12 = !format4 || supplementary;
  const UInt32 subtables = (format4 ? 1 : 0) + (format12 ? 1 : 0);
  std::vector<Byte> b;
  BigEndianWriter w(b);
  w.U16(0);  // version
  w.U16(subtables);
  const UInt32 first_offset = 4 + 8 * subtables;
  if (format4) {
    w.U16(3);  // Windows
    w.U16(1);  // Unicode BMP
    w.U32(first_offset);
  }
  if (format12) {
    w.U16(3);   // Windows
    w.U16(10);  // Unicode full repertoire
    w.U32(static_cast<UInt32>(first_offset + (format4 ? format4_length : 0)));
  }
  if (format4) {
    // Finds the largest power of two not above seg_count. Five segments give power 4 and selector
    // 2, so searchRange is 8 and rangeShift 10 - 8 = 2.
    UInt32 power = 1, selector = 0;
    while (power * 2 <= seg_count) {
      power *= 2;
      ++selector;
    }
    w.U16(4);
    w.U16(static_cast<UInt32>(format4_length));
    w.U16(0);  // language
    w.U16(static_cast<UInt32>(seg_count * 2));
    w.U16(power * 2);
    w.U16(selector);
    w.U16(static_cast<UInt32>(seg_count * 2 - power * 2));
    for (const auto& s : segs) w.U16(s->end_code);
    w.U16(0);  // reservedPad
    for (const auto& s : segs) w.U16(s->start_code);
    // With a zero delta the entries of the glyph array are final glyph indexes.
    for (UInt64 n = 0; n < seg_count; ++n) w.U16(0);  // idDelta
    for (const auto& s : segs) w.U16(s->id_range_offset);
    for (UInt16 g : glyph_ids) w.U16(g);
  }
  if (format12) {
    if (supplementary) {
      WriteFormat12(w, full);
    } else {
      // The BMP-only map as format 4 would have it, closing entry included.
      std::map<UInt32, UInt16> wide(cmap.begin(), cmap.end());
      WriteFormat12(w, wide);
    }
  }
  Own(std::move(b));
}

OpenTypeCreator::Table_post::Table_post(const FontFacts& facts) : Table(MakeTag("post")) {
  std::vector<Byte> b;
  BigEndianWriter w(b);
  // Version 3.0 carries no glyph names, so the table ends after the fixed header.
  w.U32(0x00030000);
  w.U32(0);  // italicAngle
  w.U16(0);  // underlinePosition
  w.U16(0);  // underlineThickness
  w.U32(facts.fixed_pitch ? 1 : 0);
  for (int i = 0; i < 4; ++i) w.U32(0);
  Own(std::move(b));
}

// Writes four bytes per glyph, advance and then a zero left side bearing, in glyph order with
// glyph 0 included.
OpenTypeCreator::Table_hmtx::Table_hmtx(const FontFacts& facts) : Table(MakeTag("hmtx")) {
  std::vector<Byte> b;
  b.reserve(facts.widths->size() * 4);
  BigEndianWriter w(b);
  for (Int16 width : *facts.widths) {
    w.U16(static_cast<UInt16>(width));
    w.U16(0);
  }
  Own(std::move(b));
}

}  // namespace CFF
}  // namespace zel
