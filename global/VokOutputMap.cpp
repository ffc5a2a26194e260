#include "global/VokOutputMap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"
#include "global/VokPrefs.h"

namespace zel {
namespace {

std::size_t Slot(UInt16 code) { return code == kVokSplitMark ? 0 : code; }

}  // namespace

VOKOutputMap* vokOutputMapCreate() {
  VOKOutputMap* map = static_cast<VOKOutputMap*>(vokMalloc(sizeof(VOKOutputMap), "VOKOutputMap"));
  if (map) std::memset(map, 0, sizeof *map);
  return map;
}

UInt32 vokOutputMapSet(VOKOutputMap* map, UInt16 code, cistr text) {
  if (!map) return 0;
  istr copy = nullptr;
  if (text && !(copy = istrdup(text))) return vokGetError();
  std::free(map->replacements[Slot(code)]);
  map->replacements[Slot(code)] = copy;
  return 0;
}

UInt32 vokOutputMapApply(const VOKOutputMap* map, QZChars* out, const QZChars* in, VokOutputFallback fallback,
                         void* user) {
  if (!out || !in) return 0;
  UInt64 written = 0;
  for (UInt64 i = 0; i < in->count; ++i) {
    if (written == out->capacity) {
      VOK_SET_ERROR(kVokErrNoRoom, "Output mapping ran out of space");
      return kVokErrNoRoom;
    }
    const QZCharRecord& rec = in->chars[i];
    cistr replacement = map ? map->replacements[Slot(rec.value)] : nullptr;
    istr asked = nullptr;
    if (!replacement && fallback) replacement = asked = fallback(rec.value, user);
    if (replacement) {
      for (const UInt16* u = replacement; *u && written < out->capacity; ++u) {
        out->chars[written] = rec;
        out->chars[written].value = *u;
        ++written;
      }
    } else if (fallback) {
      out->chars[written++] = rec;
    }
    std::free(asked);
  }
  out->count = written;
  return 0;
}

Int32 vokOutputMapFind(const VOKOutputMap* map, cistr text) {
  if (!map || !text) return -1;
  for (UInt32 code = 0; code < 65536; ++code) {
    cistr r = map->replacements[code];
    if (r && r[0] == text[0] && istrcmp(r, text) == 0) return static_cast<Int32>(code);
  }
  return -1;
}

Int32 vokOutputMapGet(const VOKOutputMap* map, UInt16 code, istr buffer, std::size_t size) {
  cistr r = map ? map->replacements[Slot(code)] : nullptr;
  if (!r) return -1;
  if (!buffer || size == 0) return 0;
  std::size_t n = 0;
  for (; n + 1 < size && r[n]; ++n) buffer[n] = r[n];
  buffer[n] = 0;
  return static_cast<Int32>(n);
}

void vokOutputMapFree(VOKOutputMap* map) {
  if (map) {
    for (istr& r : map->replacements) std::free(r);
    std::free(map);
  }
  vokCloseOutputEncoding();
}

void vokOutputMapToPrefs(const VOKOutputMap* map, VOKPrefs* prefs) {
  if (!map || !prefs) return;
  static const char kSection[] = "CHAR MAP";
  for (UInt32 code = 0; code < 65536; ++code) {
    cistr r = map->replacements[code];
    if (!r) continue;
    char key[16];
    if (vokIsAlnum(code))
      std::snprintf(key, sizeof key, "'%c'", static_cast<char>(code & 0xFF));
    else
      std::snprintf(key, sizeof key, "%03o", static_cast<unsigned>(code));
    vokPrefsSetIstr(prefs, kSection, key, r);
  }
  istr start = istrFromC(map->escape_start);
  if (start && vokPrefsSet(prefs, kSection, "Dbl Byte Esc Start", start)) std::free(start);
  istr end = istrFromC(map->escape_end);
  if (end && vokPrefsSet(prefs, kSection, "Dbl Byte Esc End", end)) std::free(end);
  vokPrefsSetString(prefs, kSection, "Dbl Byte Format", (map->flags & 0x08) ? "dec" : "hex");
  vokPrefsSetBool(prefs, kSection, "UTF-8 Output", (map->flags & 0x10) != 0);
  vokPrefsSetString(prefs, kSection, "Encoding", map->encoding);
}

}  // namespace zel
