#include "PDF/GlyphRecordCache.h"

namespace zel {
namespace PDF {

void GlyphRecordCache::StorePrimary(const void* resource, UInt32 code, const GlyphMetricsRecord& record,
                                    double value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_primary[resource][code] = Entry{record, value};
}

void GlyphRecordCache::StoreSecondary(const void* resource, UInt32 code, const GlyphMetricsRecord& record,
                                      double value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_secondary[resource][code] = Entry{record, value};
}

bool GlyphRecordCache::Find(const ResourceMap& map, const void* resource, UInt32 code, GlyphRecordHit& hit) {
  auto by_resource = map.find(resource);
  if (by_resource == map.end()) return false;
  auto by_code = by_resource->second.find(code);
  if (by_code == by_resource->second.end()) return false;
  hit.found = true;
  hit.record = by_code->second.record;
  hit.value = by_code->second.value;
  return true;
}

GlyphRecordHit GlyphRecordCache::Lookup(const void* primary, const void* secondary, UInt32 code) const {
  GlyphRecordHit hit;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (Find(m_primary, primary, code, hit)) {
    hit.primary = true;
    return hit;
  }
  Find(m_secondary, secondary, code, hit);
  return hit;
}

void GlyphRecordCache::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_primary.clear();
  m_secondary.clear();
}

}  // namespace PDF
}  // namespace zel
