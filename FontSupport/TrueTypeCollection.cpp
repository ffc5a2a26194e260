/*
 * Cuts one font out of a collection by copying its tables one after another behind a rewritten
 * directory, and picks a character map by a fixed order of preference. Extraction reads through
 * one Reader, whose offsets count from the start of the collection. ExtractTtfFromTtc checks the
 * collection header, walks the font directories in file order, settles the target by index or
 * through FontHasName, and hands its directory to BuildFont. BuildFont measures first, copies
 * second and assigns the result last, so an exception leaves the caller's buffer as it was. The
 * charmap choice shares no state with this.
 */
#include "FontSupport/TrueTypeCollection.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"

namespace zel {
namespace FontSupport {

namespace {

constexpr const char* kFunction = "ExtractTtfFromTtc";
constexpr const char* kCorrupt = "TTC font data is truncated or corrupt.";

// Big-endian reads over the collection with every offset checked against
// its size; a read past the end throws with the failed bound as condition.
class Reader {
 public:
  explicit Reader(std::span<const Byte> data) : m_data(data) {}

  UInt64 Size() const { return m_data.size(); }

  // The length is compared with what remains after the offset instead of being added to it, so a
  // huge value cannot wrap past the check. The order of the tests matters: with offset 20 in 16
  // bytes, size - offset would wrap to a very large number.
  void Require(UInt64 offset, UInt64 length, const char* what) const {
    if (offset > m_data.size() || length > m_data.size() - offset)
      throw Common::Exception(what, __LINE__, __FILE__, kFunction, "%s", kCorrupt);
  }
  UInt16 U16(UInt64 offset, const char* what) const {
    Require(offset, 2, what);
    return static_cast<UInt16>((m_data[offset] << 8) | m_data[offset + 1]);
  }
  UInt32 U32(UInt64 offset, const char* what) const {
    Require(offset, 4, what);
    return (UInt32{m_data[offset]} << 24) | (UInt32{m_data[offset + 1]} << 16) |
           (UInt32{m_data[offset + 2]} << 8) | UInt32{m_data[offset + 3]};
  }
  // Checks nothing itself: Require must have passed for the whole span first, as BuildFont
  // arranges for the directory and the tables.
  const Byte* At(UInt64 offset) const { return m_data.data() + offset; }

 private:
  std::span<const Byte> m_data;
};

struct TableRecord {
  UInt32 tag, checksum, offset, length;
};

// The array of 5 is four characters and the terminator, so a longer literal does not compile. The
// casts to Byte keep a negative char from spreading its sign over the higher bytes.
constexpr UInt32 Tag(const char (&t)[5]) {
  return (UInt32(Byte(t[0])) << 24) | (UInt32(Byte(t[1])) << 16) | (UInt32(Byte(t[2])) << 8) |
         UInt32(Byte(t[3]));
}

// A name record's UTF-16BE text as code points.
std::u32string ReadNameText(const Reader& r, UInt64 at, UInt32 bytes) {
  std::u32string text;
  // Two bytes per unit; an odd last byte is ignored.
  for (UInt32 i = 0; i + 1 < bytes; i += 2) {
    UInt32 u = r.U16(at + i, "name_string_offset + length <= size");
    // A high surrogate is joined with a following low one: D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600. An unpaired surrogate stays in the text as its own value.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes) {
      const UInt32 lo = r.U16(at + i + 2, "name_string_offset + length <= size");
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    text.push_back(static_cast<char32_t>(u));
  }
  return text;
}

bool IsSpaceOrHyphen(char32_t c) { return c == U' ' || c == U'-'; }

bool EndsWithRegular(std::u32string_view s) {
  constexpr std::u32string_view kRegular = U"Regular";
  return s.size() >= kRegular.size() && s.substr(s.size() - kRegular.size()) == kRegular;
}

bool EqualIgnoringSpacesAndHyphens(std::u32string_view a, std::u32string_view b) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && IsSpaceOrHyphen(a[i])) ++i;
    while (j < b.size() && IsSpaceOrHyphen(b[j])) ++j;
    // Separators have just been skipped on both sides, so trailing ones do not count: "Foo-Bar "
    // equals "FooBar". Letter case does count.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
}

bool NameMatches(std::u32string_view text, std::u32string_view name) {
  if (text == name) return true;
  // A font called "Foo Regular" also answers to "Foo", but not the other way round. The suffix
  // stays when the wanted name has it too, and a text that is just "Regular" is not cut down to
  // nothing.
  if (!EndsWithRegular(name) && EndsWithRegular(text) && text.size() > 7) {
    text.remove_suffix(7);
    while (!text.empty() && IsSpaceOrHyphen(text.back())) text.remove_suffix(1);
  }
  return EqualIgnoringSpacesAndHyphens(text, name);
}

// Whether a Windows Unicode unique, full or PostScript name of the font's
// "name" table matches.
bool FontHasName(const Reader& r, UInt64 name_offset, UInt32 name_length,
                 std::u32string_view name) {
  // The table header is three 16-bit fields: format, record count and offset of the string area.
  if (name_length < 6) return false;
  const UInt32 count = r.U16(name_offset + 2, "name_offset + 6 <= size");
  const UInt64 strings = name_offset + r.U16(name_offset + 4, "name_offset + 6 <= size");
  for (UInt32 i = 0; i < count; ++i) {
    const UInt64 rec = name_offset + 6 + UInt64{i} * 12;
    // A count larger than the table can hold ends the search without an exception.
    if (rec + 12 > UInt64{name_offset} + name_length) break;  // records past the table
    const UInt16 platform = r.U16(rec, "name_record + 12 <= size");
    const UInt16 encoding = r.U16(rec + 2, "name_record + 12 <= size");
    const UInt16 name_id = r.U16(rec + 6, "name_record + 12 <= size");
    const UInt16 length = r.U16(rec + 8, "name_record + 12 <= size");
    const UInt16 offset = r.U16(rec + 10, "name_record + 12 <= size");
    // Records are filtered before their string offset is checked, so a bad offset in a record of
    // another platform or kind does not throw.
    if (platform != 3 || (encoding != 1 && encoding != 10)) continue;
    if (name_id != 3 && name_id != 4 && name_id != 6) continue;
    // Strings of more than 64 UTF-16 units are passed over unread.
    if (length / 2 > 64) continue;
    r.Require(strings + offset, length, "name_string_offset + length <= size");
    if (NameMatches(ReadNameText(r, strings + offset, length), name)) return true;
  }
  return false;
}

void WriteU32(Byte* p, UInt32 v) {
  p[0] = Byte(v >> 24);
  p[1] = Byte(v >> 16);
  p[2] = Byte(v >> 8);
  p[3] = Byte(v);
}

// The sum wraps modulo 2^32, as TrueType checksums do. The length must be a multiple of 4, since
// whole words are read: bytes 1, 2, 3 and one zero of padding add 0x01020300.
UInt32 PaddedChecksum(const Byte* p, UInt32 padded_length) {
  UInt32 sum = 0;
  for (UInt32 i = 0; i < padded_length; i += 4)
    sum += (UInt32{p[i]} << 24) | (UInt32{p[i + 1]} << 16) | (UInt32{p[i + 2]} << 8) | p[i + 3];
  return sum;
}

// Two passes over the same records: the first checks every table and adds up the size, the second
// copies into a buffer of exactly that size. Tag and length of a record come over with the copied
// directory; checksum and offset are written anew, because the tables move.
void BuildFont(const Reader& r, UInt64 dir, UInt32 table_count, AlignedBuffer& out) {
  const UInt64 header = 12 + UInt64{table_count} * 16;
  r.Require(dir, header, "directory_offset + 12 + 16 * numTables <= size");
  UInt64 total = header;
  for (UInt32 i = 0; i < table_count; ++i) {
    const UInt64 rec = dir + 12 + UInt64{i} * 16;
    const UInt32 offset = r.U32(rec + 8, "record");
    const UInt32 length = r.U32(rec + 12, "record");
    r.Require(offset, length, "table_offset + table_length <= size");
    // Rounds up to a multiple of 4: 10 becomes 12, 8 stays 8. The sum is kept in 64 bits, so 65535
    // tables of maximum length cannot overflow it before the limit is tested.
    total += (UInt64{length} + 3) & ~UInt64{3};
  }
  if (total > kMaxBufferBytes)
    throw Common::Exception("output_size <= kMaxBufferBytes", __LINE__, __FILE__, kFunction,
                            "%s", kCorrupt);

  AlignedBuffer font;
  font.Allocate(static_cast<UInt32>(total));
  Byte* o = font.Data();
  std::memcpy(o, r.At(dir), static_cast<size_t>(header));
  // The first table follows the directory directly, at 12 + 16 * 10 = 172 for ten tables. Offsets
  // now count from the start of the new font, no longer from that of the collection.
  UInt32 pos = static_cast<UInt32>(header);
  for (UInt32 i = 0; i < table_count; ++i) {
    const UInt64 rec = dir + 12 + UInt64{i} * 16;
    const UInt32 offset = r.U32(rec + 8, "record");
    const UInt32 length = r.U32(rec + 12, "record");
    const UInt32 padded = static_cast<UInt32>((UInt64{length} + 3) & ~UInt64{3});
    std::memcpy(o + pos, r.At(offset), length);
    // The padding must be zeroed before the checksum below, which reads it.
    std::memset(o + pos + length, 0, padded - length);
    Byte* out_rec = o + 12 + i * 16;
    WriteU32(out_rec + 4, PaddedChecksum(o + pos, padded));
    WriteU32(out_rec + 8, pos);
    pos += padded;
  }
  out = std::move(font);
}

}  // namespace

void ExtractTtfFromTtc(std::span<const Byte> collection, AlignedBuffer& out,
                       std::wstring_view face_name, UInt32 face_index) {
  const Reader r(collection);
  const bool has_tag = collection.size() >= 4 && std::memcmp(collection.data(), "ttcf", 4) == 0;
  if (!has_tag)
    throw Common::Exception("tag == 'ttcf'", __LINE__, __FILE__, kFunction,
                            "Font data does not have the TTCF tag.");
  const UInt16 major_version = r.U16(4, "12 <= size");
  const UInt16 minor_version = r.U16(6, "12 <= size");
  if (!((major_version == 1 || major_version == 2) && minor_version == 0))
    throw Common::Exception("(majorVersion == 1 || majorVersion == 2) && minorVersion == 0",
                            __LINE__, __FILE__, kFunction,
                            "TTC font data is in an unsupported version.");
  const UInt32 font_count = r.U32(8, "12 <= size");
  r.Require(12, UInt64{font_count} * 4, "12 + 4 * numFonts <= size");

  // This comes before by_name is set, so a name of just "@" counts as no name and the index
  // decides.
  if (!face_name.empty() && face_name.front() == L'@') face_name.remove_prefix(1);
  std::u32string name;
  for (wchar_t c : face_name) name.push_back(static_cast<char32_t>(c));
  const bool by_name = !name.empty();

  for (UInt32 p = 0; p < font_count; ++p) {
    const bool target_by_index = !by_name && p == face_index;
    // Directory offsets count from the start of the collection. Fonts ahead of the target are read
    // as well, so a damaged directory there throws even if a later font is wanted.
    const UInt64 dir = r.U32(12 + UInt64{p} * 4, "12 + 4 * numFonts <= size");
    const UInt32 version = r.U32(dir, "directory_offset + 12 <= size");
    // Version 0x00010000 passes. "OTTO" reads as 0x4F54544F, whose low half is not zero, so it is
    // reported and skipped; 0x00020000 is skipped without a report.
    if ((version & 0xFFFF) != 0 || (version >> 16) != 1) {
      if ((version & 0xFFFF) != 0)
        Common::OnSoftAssertion("majorVersion = 1 && minorVersion == 0", __LINE__, __FILE__,
                                kFunction, "Unknown font version in TTC file, skipped.");
      // The indexed font was found but cannot be extracted, so `out` is not touched. In a search
      // by name the loop goes on to the next font instead.
      if (target_by_index) return;
      continue;
    }
    const UInt32 table_count = r.U16(dir + 4, "directory_offset + 12 <= size");
    r.Require(dir, 12 + UInt64{table_count} * 16,
              "directory_offset + 12 + 16 * numTables <= size");

    bool target = target_by_index;
    if (by_name) {
      // The search ends at the first matching "name" table; a font without one cannot be chosen by
      // name.
      for (UInt32 i = 0; i < table_count && !target; ++i) {
        const UInt64 rec = dir + 12 + UInt64{i} * 16;
        if (r.U32(rec, "record") != Tag("name")) continue;
        const UInt32 offset = r.U32(rec + 8, "record");
        const UInt32 length = r.U32(rec + 12, "record");
        r.Require(offset, length, "table_offset + table_length <= size");
        target = FontHasName(r, offset, length, name);
      }
    }
    if (target) {
      BuildFont(r, dir, table_count, out);
      return;
    }
  }
  // Reached when the index is not below the font count, when no font matches the name, or when the
  // collection has no fonts.
  throw Common::Exception("foundTargetFont", __LINE__, __FILE__, kFunction,
                          "Error: Did not find desired font in TTC data");
}

std::pair<UInt32, CharmapKind> ChooseCharmap(std::span<const CharmapId> maps) {
  // Kinds in the order of preference after the full Unicode map.
  struct Pref {
    Int32 platform;  // -1 for any
    Int32 encoding;  // -1 for any
    CharmapKind kind;
  };
  // Row order is the preference, and `last` runs parallel to it, so a row can be moved or added
  // without touching the loops.
  static constexpr Pref kPrefs[] = {
      {3, 1, CharmapKind::kUnicodeBmp}, {3, 5, CharmapKind::kWansung},
      {3, 4, CharmapKind::kBig5},       {3, 3, CharmapKind::kPrc},
      {3, 2, CharmapKind::kShiftJis},   {3, 0, CharmapKind::kSymbol},
      {0, -1, CharmapKind::kUnicodePlatform}, {1, 0, CharmapKind::kMacRoman},
  };
  constexpr size_t kCount = sizeof(kPrefs) / sizeof(kPrefs[0]);
  Int64 last[kCount];
  for (auto& l : last) l = -1;
  for (size_t i = 0; i < maps.size(); ++i) {
    const CharmapId m = maps[i];
    // The full Unicode map wins at once, whatever was noted before it.
    if (m.platform == 3 && m.encoding == 10)
      return {static_cast<UInt32>(i), CharmapKind::kUnicodeFull};
    // A later map of the same kind overwrites an earlier one: for (3, 1), (1, 0), (3, 1) the
    // result is index 2.
    for (size_t k = 0; k < kCount; ++k) {
      if (kPrefs[k].platform == m.platform &&
          (kPrefs[k].encoding < 0 || kPrefs[k].encoding == m.encoding))
        last[k] = static_cast<Int64>(i);
    }
  }
  for (size_t k = 0; k < kCount; ++k)
    if (last[k] >= 0) return {static_cast<UInt32>(last[k]), kPrefs[k].kind};
  // Index 0 is also returned for an empty list, so the kind has to be checked before the index is
  // used.
  return {0, CharmapKind::kNone};
}

// The ids are listed in the face's own order, so the returned index fits face->charmaps. A null
// face gives an empty list and thereby kNone.
std::pair<UInt32, CharmapKind> ChooseTrueTypeCharmap(FT_FaceRec_* face) {
  std::vector<CharmapId> ids;
  if (face != nullptr) {
    ids.reserve(static_cast<size_t>(face->num_charmaps));
    for (FT_Int i = 0; i < face->num_charmaps; ++i)
      ids.push_back({face->charmaps[i]->platform_id, face->charmaps[i]->encoding_id});
  }
  return ChooseCharmap(ids);
}

}  // namespace FontSupport
}  // namespace zel
