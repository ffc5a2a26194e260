/*
 * Keeps up to 256 replacement texts in the global record, one for each byte code, and expands
 * engine text through them. qzUnicodeTablesInit decodes the built-in hexadecimal strings into heap
 * strings that the slots then own, until the next fill or qzUnicodeTablesFree releases them.
 * qzCharsToUnicode and qzUnicodeTableFind only read the slots, so with empty slots text passes
 * through unchanged and a search gives -1. The font and glyph name helpers at the end work without
 * the global record.
 */
#include "qzd/QZUnicodeTables.h"

#include <cstdlib>
#include <cstring>

#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "global/Istr.h"
#include "global/VokError.h"
#include "global/VokUtil.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZGlyphTables.h"

namespace zel {
namespace {

struct Slot {
  Byte code;
  const char* hex;  // four hexadecimal digits per unit
};

// A code that is not listed, such as 65 or 159, keeps a null slot, and qzCharsToUnicode copies its
// character as it is.
constexpr Slot kSingleByte[] = {
    {24, "02D8"},  {25, "02C7"},  {26, "02C6"},  {27, "02D9"},  {28, "02DD"},  {29, "02DB"},  {30, "02DA"},
    {31, "007E"},  {128, "2022"}, {129, "2020"}, {130, "2021"}, {131, "2026"}, {132, "2014"}, {133, "2013"},
    {134, "0192"}, {135, "2044"}, {136, "2039"}, {137, "203A"}, {138, "2212"}, {139, "2030"}, {140, "201E"},
    {141, "201C"}, {142, "201D"}, {143, "2018"}, {144, "2019"}, {145, "201A"}, {146, "2122"}, {147, "FB01"},
    {148, "FB02"}, {149, "0141"}, {150, "0152"}, {151, "0160"}, {152, "0178"}, {153, "017D"}, {154, "0131"},
    {155, "0142"}, {156, "0153"}, {157, "0161"}, {158, "017E"}, {160, "20AC"},
};

}  // namespace

UInt32 qzUnicodeTablesInit() {
  QZGlobal* g = qzdGetGlobal();
  if (!g) return kVokErrNotFound;
  // Texts of an earlier fill are freed, not dropped.
  for (istr& slot : g->unicode_tables) {
    std::free(slot);
    slot = nullptr;
  }
  // Clearing first means that the check after the loop sees only errors recorded during this fill.
  vokClearError();
  for (const Slot& s : kSingleByte) {
    UInt16 units[8];
    std::size_t n = 0;
    // Four digits make one unit: "2022" gives 2 << 12 | 0 << 8 | 2 << 4 | 2, which is 0x2022. The
    // limit of 7 units leaves the last of the 8 places for the terminating zero.
    for (const char* p = s.hex; p[0] && p[1] && p[2] && p[3] && n < 7; p += 4) {
      units[n++] = static_cast<UInt16>(vokHexValue(p[0]) << 12 | vokHexValue(p[1]) << 8 | vokHexValue(p[2]) << 4 |
                                       vokHexValue(p[3]));
    }
    units[n] = 0;
    g->unicode_tables[s.code] = istrdup(units);
  }
  const UInt32 e = vokGetError();
  return e ? e : vokClearError();
}

void qzUnicodeTablesFree() {
  QZGlobal* g = qzdGetGlobal();
  if (!g) return;
  for (istr& slot : g->unicode_tables) {
    std::free(slot);
    slot = nullptr;
  }
}

QZChars* qzCharsToUnicode(const QZChars* in) {
  if (!in) return nullptr;
  QZGlobal* g = qzdGetGlobal();
  QZChars* out = qzCharsCreate(nullptr, in->count);
  if (!out) return nullptr;
  UInt64 written = 0;
  // Run before every write, this doubles a full string, so a capacity of 2 becomes 4, and 0
  // becomes 1. It replaces out through the reference; on failure out is still the old string,
  // which the caller then frees.
  auto room = [&]() -> bool {
    if (written < out->capacity) return true;
    QZChars* bigger = qzCharsCreate(nullptr, out->capacity ? out->capacity * 2 : 1);
    if (!bigger) return false;
    qzCharsCopyRecords(bigger->chars, out->chars, written);
    qzCharsFree(out);
    out = bigger;
    return true;
  };
  for (UInt64 i = 0; i < in->count; ++i) {
    const QZCharRecord& rec = in->chars[i];
    cistr slot = g && rec.value <= 255 ? g->unicode_tables[rec.value] : nullptr;
    if (slot) {
      for (const UInt16* u = slot; *u; ++u) {
        if (!room()) {
          qzCharsFree(out);
          return nullptr;
        }
        // Each unit of an expansion starts as a full copy of the source record, so whatever else
        // the record carries is repeated and only value and raw change.
        out->chars[written] = rec;
        out->chars[written].value = *u;
        out->chars[written].raw = *u;
        ++written;
      }
    } else {
      if (!room()) {
        qzCharsFree(out);
        return nullptr;
      }
      out->chars[written++] = rec;
    }
  }
  out->count = written;
  return out;
}

Int32 qzUnicodeTableFind(UInt16 value) {
  QZGlobal* g = qzdGetGlobal();
  if (!g) return -1;
  for (Int32 code = 0; code < 256; ++code) {
    cistr slot = g->unicode_tables[code];
    if (slot && slot[0] == value) return code;
  }
  return -1;
}

bool qzFontIsIdentityEncoded(SDF::Obj* font_dict) {
  if (!font_dict) return false;
  try {
    SDF::Obj* enc = font_dict->FindObj("Encoding");
    // The match is case-sensitive and covers both Identity-H and Identity-V. An Encoding that is
    // not a name gives false, as does an exception during the lookup.
    return enc && enc->IsName() && std::strstr(enc->GetName(), "Identity") != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

// Keywords are tested independently, so overlapping words add up: "SemiBold" gives 0x100000 |
// 0x200 = 0x100200, and "UltraBlack" gives 0x204000 because it also contains "black".
UInt32 qzFontNameStyleFlags(const char* name) {
  struct Keyword {
    const char* word;
    UInt32 flag;
  };
  static const Keyword kKeywords[] = {
      {"ultrablack", 0x200000}, {"heavy", 0x400000}, {"semi", 0x100000}, {"mono", 0x1},
      {"serif", 0x2},           {"condensed", 0x10}, {"narrow", 0x10},   {"italic", 0x40},
      {"obliq", 0x40},          {"wide", 0x100},     {"extended", 0x100}, {"extra", 0x80000},
      {"bold", 0x200},          {"thin", 0x400},     {"light", 0x800},   {"medium", 0x1000},
      {"black", 0x4000},
  };
  if (!name) return 0;
  UInt32 flags = 0;
  for (const Keyword& k : kKeywords)
    if (vokStristr(name, k.word)) flags |= k.flag;
  return flags;
}

const char* qzGlyphNameByIndex(UInt32 index) { return index < kQZGlyphNameCount ? kQZGlyphNames[index] : nullptr; }

// The table is searched from the start, so the earliest entry wins where several share a value.
Int32 qzGlyphListFindUnicode(UInt32 value) {
  const UInt16 v = static_cast<UInt16>(value);
  for (const QZGlyphListEntry& e : kQZGlyphList)
    if (e.unicode == v) return e.name;
  return -1;
}

}  // namespace zel
