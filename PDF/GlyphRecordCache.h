// Glyph records that shadow elements look up by font resource and
// character code: one map for the primary font resources and one for their
// substitutes, both under one mutex.
#pragma once

#include <map>
#include <mutex>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

struct GlyphMetricsRecord {
  double advance_x = 0;
  double advance_y = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct GlyphRecordHit {
  bool found = false;
  // True when the primary map answered.
  bool primary = false;
  GlyphMetricsRecord record;
  double value = 0;
};

class GlyphRecordCache {
 public:
  void StorePrimary(const void* resource, UInt32 code, const GlyphMetricsRecord& record, double value);
  void StoreSecondary(const void* resource, UInt32 code, const GlyphMetricsRecord& record, double value);

  // The primary resource's map first, then the substitute's (an element
  // without a font resource looks it up as null).
  GlyphRecordHit Lookup(const void* primary, const void* secondary, UInt32 code) const;
  void Clear();

 private:
  struct Entry {
    GlyphMetricsRecord record;
    double value = 0;
  };
  using CodeMap = std::map<UInt32, Entry>;
  using ResourceMap = std::map<const void*, CodeMap>;
  static bool Find(const ResourceMap& map, const void* resource, UInt32 code, GlyphRecordHit& hit);

  mutable std::mutex m_mutex;
  ResourceMap m_primary;
  ResourceMap m_secondary;
};

}  // namespace PDF
}  // namespace zel
