/*
 * Turns character codes into UTF-16 units through a map's records, and finds the code for a given
 * unit. Forward lookups first ask whether the map or one of its parents holds the code, then take
 * the values from the nearest map that does. Reverse lookups have no index to start from: they run
 * the forward lookup over the map's code ranges and keep what they learn in a tree on the map, so
 * later searches can stop early. Both directions therefore write caches into the map even though
 * they only answer questions.
 */
#include "qzd/QZCMap.h"

#include <cstdlib>
#include <cstring>

#include "global/Istr.h"
#include "global/VokError.h"
#include "qzd/QZGlobal.h"

namespace zel {
namespace {

// Both ends of a record are inclusive, and where records overlap the earliest one wins.
const QZCMapRecord* RecordFor(const QZCMap* map, UInt32 code) {
  for (UInt32 i = 0; i < map->record_count; ++i)
    if (map->records[i].low <= code && code <= map->records[i].high) return &map->records[i];
  return nullptr;
}

// The casts hold only while the node is the first member of QZReverseEntry. The keys stored are
// 16-bit values, so the subtraction cannot overflow.
int CompareReverse(const VOKTreeNode* a, const VOKTreeNode* b) {
  return static_cast<int>(reinterpret_cast<const QZReverseEntry*>(a)->key) -
         static_cast<int>(reinterpret_cast<const QZReverseEntry*>(b)->key);
}

// The probe entry lives on the stack with only its key set, which is all that CompareReverse
// reads.
QZReverseEntry* FindReverse(const VOKTree* tree, UInt16 value) {
  if (!tree) return nullptr;
  QZReverseEntry key;
  key.key = value;
  return reinterpret_cast<QZReverseEntry*>(vokTreeFind(&key.node, tree));
}

// Values of this map's own record for the code (not its parents): -1 when
// no record holds it.
int OwnValues(const QZCMap* map, UInt16* out, int room, UInt32 code) {
  const QZCMapRecord* r = RecordFor(map, code);
  if (!r) return -1;
  UInt16 single;
  switch (r->kind) {
    case 2:
      // The values run in step with the codes: with low 0x20 and value 0x41, code 0x22 gives 0x43.
      single = static_cast<UInt16>(code - r->low + r->value);
      break;
    case 3: {
      const UInt64 bytes = r->text ? r->text->length : 0;
      // Two bytes make one unit, high byte first. The count is cut to the room, and an odd last
      // byte is ignored.
      int n = static_cast<int>(bytes / 2 < static_cast<UInt64>(room) ? bytes / 2 : static_cast<UInt64>(room));
      int count = n;
      for (int i = 0; i < n; ++i) {
        out[i] = static_cast<UInt16>(r->text->bytes[2 * i] << 8 | r->text->bytes[2 * i + 1]);
        // Texts of more than three units end at the first control character: units 41, 42, 43, 0
        // (hex) give a count of 3. Shorter texts keep such units.
        if (n > 3 && out[i] < 32) {
          count = i;
          break;
        }
      }
      // A single unit goes on to the 0xFFFD check below; several units, or none, are returned as
      // they are.
      if (count != 1) return count;
      single = out[0];
      break;
    }
    case 1:
      single = r->value;
      break;
    default:
      // Any other kind of record reads as a space.
      if (room >= 1) out[0] = 32;
      return room >= 1 ? 1 : 0;
  }
  if (room < 1) return 0;
  // 0xFFFD is the Unicode replacement character, so the code itself stands in for it.
  out[0] = single == 0xFFFD ? static_cast<UInt16>(code) : single;
  return 1;
}

}  // namespace

// The cache holds 0 for not yet asked, 1 for no and 2 for yes. An answer includes the parents, so
// it goes stale if records or parents change before qzCMapReleaseCaches. Codes above 0xFFFF, or a
// failed allocation, are simply worked out each time.
int qzCMapCovers(QZCMap* map, UInt32 code) {
  if (!map) return 0;
  const bool cacheable = code <= 0xFFFF;
  if (cacheable && !map->cover_cache) {
    map->cover_cache = static_cast<Byte*>(vokMalloc(65536, "cover_cache"));
    if (map->cover_cache) std::memset(map->cover_cache, 0, 65536);
  }
  Byte* state = cacheable && map->cover_cache ? &map->cover_cache[code] : nullptr;
  if (state && *state == 2) return 1;
  if (state && *state == 1) return 0;
  int covered = RecordFor(map, code) ? 1 : 0;
  if (!covered && map->parent) covered = qzCMapCovers(map->parent, code);
  if (state) *state = covered ? 2 : 1;
  return covered;
}

// Returns the number of units written. The nearest map with a record decides: -1 from OwnValues
// moves on to the parent, while 0 ends the walk.
int qzCMapToUnicode(QZCMap* map, const PDF::VokFont* font, UInt16* out, int room, UInt32 code) {
  if (!out || room <= 0) return 0;
  if (map && qzCMapCovers(map, code)) {
    for (const QZCMap* m = map; m; m = m->parent) {
      const int n = OwnValues(m, out, room, code);
      if (n > 0) return n;
      if (n == 0) break;  // a record that yields nothing
    }
  }
  (void)font;
  // A code without values stands for itself. This needs room for two units because a terminating
  // zero is written too, though not counted.
  if (room >= 2) {
    out[0] = static_cast<UInt16>(code);
    out[1] = 0;
    return 1;
  }
  return 0;
}

// Records that the code yields the value. Tree and entries come from the global chain; without it
// nothing is stored, and lookups still work by scanning again.
void revLutSet(VOKTree** reverse, UInt16 value, Int32 code) {
  if (!reverse) return;
  QZGlobal* g = qzdGetGlobal();
  if (!g || !g->chain) return;
  if (!*reverse) {
    VOKTree* tree = static_cast<VOKTree*>(vokChainAllocr(g->chain, 64));
    if (!tree) return;
    vokTreeInit(tree, &CompareReverse, 0);
    *reverse = tree;
  }
  QZReverseEntry* e = FindReverse(*reverse, value);
  if (!e) {
    e = static_cast<QZReverseEntry*>(vokChainAllocr(g->chain, sizeof(QZReverseEntry)));
    if (!e) return;
    std::memset(&e->node, 0, sizeof e->node);
    e->key = value;
    // -2 marks a free slot, which keeps it apart from -1, the stored answer for a value that has
    // no code.
    for (Int32& slot : e->codes) slot = -2;
    vokTreeInsert(&e->node, *reverse);
  }
  // Slots fill from the front, so a used last slot means the entry is full and the new code is
  // dropped.
  if (e->codes[kQZReverseSlots - 1] != -2) {
    qzTrace("revLutSet has too many mappings\n");
    return;
  }
  for (Int32& slot : e->codes)
    if (slot == -2) {
      slot = code;
      break;
    }
}

void revLutSetMap(QZCMap* map, UInt16 value, Int32 code) {
  if (map) revLutSet(&map->reverse, value, code);
}

// Answers the first code recorded for the value, or -1 when neither this map nor its parents has
// one. A null map gives 0.
Int32 qzCMapFromUnicode(QZCMap* map, const PDF::VokFont* font, UInt16 value) {
  if (!map) return 0;
  if (const QZReverseEntry* e = FindReverse(map->reverse, value))
    if (e->codes[0] != -2) return e->codes[0];
  for (UInt32 r = 0; r < map->range_count && r < kQZCMapMaxRanges; ++r) {
    const QZCMapRange range = map->ranges[r];
    if (range.low > 0xFFFF) continue;
    // The high end is file data: codes stop at 16 bits.
    const UInt32 high = range.high > 0xFFFF ? 0xFFFF : range.high;
    // The 32-bit counter lets the loop end after 0xFFFF, where a 16-bit one would wrap to 0.
    for (UInt32 code = range.low; code <= high; ++code) {
      if (!qzCMapCovers(map, code)) continue;
      UInt16 values[9];
      const int n = qzCMapToUnicode(map, font, values, 9, code);
      if (n == 1) {
        // Each single-valued code passed on the way is recorded, not just the one sought.
        revLutSetMap(map, values[0], static_cast<Int32>(code));
        if (values[0] == value) return static_cast<Int32>(code);
      } else if (n > 1) {
        UInt16 units[10];
        std::memcpy(units, values, 2 * static_cast<std::size_t>(n));
        units[n] = 0;
        char text[101];
        istrtoc(text, sizeof text, units);
        // A code that yields several units can still match one composite character: "f" and "i"
        // give "fi", which is 0xFB01. A failed lookup gives -1, which no 16-bit value equals.
        if (qzCompositeCharLookup(text) == value) return static_cast<Int32>(code);
      } else {
        revLutSetMap(map, static_cast<UInt16>(code), static_cast<Int32>(code));
        if (code == value) return static_cast<Int32>(code);
      }
    }
  }
  if (map->parent) {
    const Int32 found = qzCMapFromUnicode(map->parent, font, value);
    if (found != -1) return found;
  }
  // Remembering the miss spares the next search for this value a full scan.
  revLutSetMap(map, value, -1);
  return -1;
}

// Frees only the cover cache, which the next qzCMapCovers call builds again. The reverse tree
// stays, as its memory belongs to the chain.
void qzCMapReleaseCaches(QZCMap* map) {
  if (!map) return;
  std::free(map->cover_cache);
  map->cover_cache = nullptr;
}

namespace {

struct Composite {
  UInt16 value;
  const char* text;
};

// Bytes above 0x7E are Windows code page 1252 characters.
constexpr Composite kComposites[] = {
    {0xE502, ""},         {0xFB00, "ff"},      {0xFB01, "fi"},      {0xFB02, "fl"},      {0xFB05, "ft"},
    {0x0131, "i"},        {0x0132, "IJ"},      {0x0133, "ij"},      {0x013D, "L\x92"},   {0x013E, "l\x92"},
    {0x013F, "L\xB7"},    {0x0140, "l\xB7"},   {0x0141, "L"},       {0x0142, "l"},       {0x0149, "\x92n"},
    {0x0152, "\x8C"},     {0x0153, "\x9C"},    {0x0160, "\x8A"},    {0x0161, "\x9A"},    {0x0178, "\xFF"},
    {0x017D, "Z"},        {0x017E, "\x9E"},    {0x0192, "\x83"},    {0x01A0, "O'"},      {0x01A1, "o'"},
    {0x01AF, "U'"},       {0x01B0, "u'"},      {0x01C4, "DZ"},      {0x01C5, "D\x9E"},   {0x01C6, "d\x9E"},
    {0x01C7, "LJ"},       {0x01C8, "Lj"},      {0x01C9, "lj"},      {0x01CA, "NJ"},      {0x01CA, "NJ"},
    {0x01CB, "Nj"},       {0x01CC, "nj"},      {0x01F1, "DZ"},      {0x01F2, "Dz"},      {0x01F3, "dz"},
    {0x2013, "\x96"},     {0x2014, "\x97"},    {0x2019, "\x92"},    {0x201A, ","},       {0x201C, "\x93"},
    {0x201D, "\x94"},     {0x201E, "\x84"},    {0x2018, "'"},       {0x2020, "\x86"},    {0x2021, "/"},
    {0x2022, "\x95"},     {0x2024, "."},       {0x2025, ".."},      {0x2026, "\x85"},    {0x2027, "\xB7"},
    {0x2030, "\x89"},     {0x2032, "\x92"},    {0x2033, "\x94"},    {0x2034, "\x92\x92\x92"}, {0x2035, "\x91"},
    {0x2036, "\x93"},     {0x2037, "\x91\x91\x91"}, {0x2038, "^"},  {0x2039, "\x8B"},    {0x203A, "\x9B"},
    {0x203C, "!!"},       {0x203D, "?!"},      {0x203E, "-"},       {0x2044, "/"},       {0x2070, "0"},
    {0x2071, "1"},        {0x2072, "2"},       {0x2073, "3"},       {0x2074, "4"},       {0x2075, "5"},
    {0x2076, "6"},        {0x2077, "7"},       {0x2078, "8"},       {0x2079, "9"},       {0x2080, "0"},
    {0x2081, "1"},        {0x2082, "2"},       {0x2083, "3"},       {0x2084, "4"},       {0x2085, "5"},
    {0x2086, "6"},        {0x2087, "7"},       {0x2088, "8"},       {0x2089, "9"},       {0x20AC, "\x80"},
    {0x2100, "a/c"},      {0x2101, "a/s"},     {0x2102, "C"},       {0x2103, "\xB0" "C"}, {0x2105, "c/o"},
    {0x2106, "c/u"},      {0x2109, "\xB0" "F"}, {0x2114, "lb"},     {0x2115, "'N'"},     {0x2116, "No"},
    {0x2117, "(p)"},      {0x2120, "SM"},      {0x2121, "TEL"},     {0x2122, "\x92"},    {0x2153, "1/3"},
    {0x2154, "2/3"},      {0x2155, "1/5"},     {0x2156, "2/5"},     {0x2157, "3/5"},     {0x2158, "4/5"},
    {0x2159, "1/6"},      {0x215A, "5/6"},     {0x215B, "1/8"},     {0x215C, "3/8"},     {0x215D, "5/8"},
    {0x215E, "7/8"},      {0x215F, "1/"},      {0x2160, "I"},       {0x2161, "II"},      {0x2162, "III"},
    {0x2163, "IV"},       {0x2164, "V"},       {0x2165, "VI"},      {0x2166, "VII"},     {0x2167, "VIII"},
    {0x2168, "IX"},       {0x2169, "X"},       {0x216A, "XI"},      {0x216B, "XII"},     {0x2171, "ii"},
    {0x2172, "iii"},      {0x2173, "iv"},      {0x2174, "v"},       {0x2175, "vi"},      {0x2176, "vii"},
    {0x2177, "viii"},     {0x2178, "ix"},      {0x2179, "x"},       {0x217A, "xi"},      {0x217B, "xii"},
    {0x2212, "-"},        {0x02BB, "'"},       {0x02BC, "'"},       {0x02BD, "`"},       {0x02C4, "^"},
};
static_assert(sizeof kComposites / sizeof kComposites[0] == 145);

}  // namespace

// The match is exact, and the first entry wins for repeated texts: "DZ" gives 0x01C4, not 0x01F1,
// so the table's order matters.
Int32 qzCompositeCharLookup(const char* text) {
  if (!text) return -1;
  for (const Composite& c : kComposites)
    if (std::strcmp(c.text, text) == 0) return c.value;
  return -1;
}

}  // namespace zel
