#include "SDF/CacheInvalidator.h"

namespace zel {
namespace SDF {

CacheIdentifier::~CacheIdentifier() = default;
CacheInvalidator::~CacheInvalidator() = default;

void CacheInvalidator::ObjectChanged(Indirect* obj, Obj* cause) {
  if (!obj) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_change_count;
}

void CacheInvalidator::ObjectReleased(Obj* obj) {
  if (!obj) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_release_count;
}

UInt64 CacheInvalidator::GetChangeCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_change_count;
}

UInt64 CacheInvalidator::GetReleaseCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_release_count;
}

}  // namespace SDF
}  // namespace zel
