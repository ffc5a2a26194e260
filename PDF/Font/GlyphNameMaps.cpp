/*
 * Builds two lookup maps on demand from constant tables and keeps them in one shared object, whose
 * mutex guards building and clearing. The getters return references that are used after the lock
 * is released, so no caller may still be reading a map when ClearGlyphNameMaps empties it.
 */
#include "PDF/Font/GlyphNameMaps.h"

#include <mutex>

#include "PDF/Font/FontTables.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

struct Maps {
  std::mutex mutex;
  // Separate flags let each map be built without the other.
  bool mac_built = false;
  bool unicode_built = false;
  MacRomanCodeMap mac;
  GlyphNameMap unicode;
};

Maps& TheMaps() {
  static Maps maps;
  return maps;
}

}  // namespace

const MacRomanCodeMap& GetMacRomanNameToCodeMap() {
  Maps& m = TheMaps();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.mac_built) {
    m.mac.clear();
    // emplace keeps an existing key, so ascending order makes the lowest code win.
    for (UInt32 code = 0; code < 256; ++code)
      if (const char* name = kMacRomanEncoding[code]) m.mac.emplace(name, static_cast<UInt8>(code));
    m.mac_built = true;
  }
  return m.mac;
}

const GlyphNameMap& GetGlyphListCodeToNameMap() {
  Maps& m = TheMaps();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!m.unicode_built) {
    m.unicode.clear();
    for (UInt32 i = 0; i < kAdobeGlyphListCount; ++i)
      m.unicode.emplace(kAdobeGlyphList[i].values[0], kAdobeGlyphList[i].Name());
    m.unicode_built = true;
  }
  return m.unicode;
}

void ClearGlyphNameMaps() {
  Maps& m = TheMaps();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.mac.clear();
  m.unicode.clear();
  m.mac_built = false;
  m.unicode_built = false;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
