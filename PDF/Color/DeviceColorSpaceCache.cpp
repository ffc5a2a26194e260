/*
 * Builds and owns the one shared set of device colour spaces. Readers take the pointer from an
 * atomic slot without locking, while creation and destruction are serialised by a mutex and keep
 * the owner and the slot in step.
 */
#include "PDF/Color/DeviceColorSpaceCache.h"

#include <mutex>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/DeviceCMYK.h"
#include "PDF/Color/DeviceGray.h"
#include "PDF/Color/DeviceRGB.h"
#include "PDF/Color/Pattern.h"
#include "SDF/Name.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

// The owner and a lock-free view of the same cache.
std::unique_ptr<DeviceColorSpaceCache> g_owner;
std::atomic<DeviceColorSpaceCache*> g_cache{nullptr};
std::mutex g_cache_mutex;

}  // namespace

DeviceColorSpaceCache::DeviceColorSpaceCache() {
  static const char* const kNames[e_slots] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern"};
  for (Int32 i = 0; i < e_slots; ++i) {
    // The implementation keeps a raw pointer to the name. Entry declares the name first, so it is
    // destroyed last and outlives both the implementation and the handle.
    Entry& e = m_entries[i];
    e.name = std::make_unique<SDF::Name>(kNames[i]);
    switch (i) {
      case e_gray: e.impl = std::make_unique<DeviceGray>(e.name.get()); break;
      case e_rgb: e.impl = std::make_unique<DeviceRGB>(e.name.get()); break;
      case e_cmyk: e.impl = std::make_unique<DeviceCMYK>(e.name.get()); break;
      default: e.impl = std::make_unique<Pattern>(e.name.get()); break;
    }
    e.handle = ColorSpace::Borrow(e.impl.get());
  }
}

DeviceColorSpaceCache::~DeviceColorSpaceCache() = default;

std::atomic<DeviceColorSpaceCache*>& GetDeviceColorSpaceCache() {
  // The slot itself is returned, not the pointer, so callers load it themselves.
  if (!g_cache.load(std::memory_order_acquire)) CreateDeviceColorSpaceCacheIfEmpty();
  return g_cache;
}

void CreateDeviceColorSpaceCacheIfEmpty() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  // Another thread may have filled the cache between the caller's check and this lock.
  if (g_owner) return;
  g_owner = std::make_unique<DeviceColorSpaceCache>();
  // Stored only after construction, with release order, so an acquiring reader sees complete
  // entries.
  g_cache.store(g_owner.get(), std::memory_order_release);
}

void DestroyDeviceColorSpaceCache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  // The slot is emptied before the cache is freed, so later loads don't find a dead pointer.
  g_cache.store(nullptr);
  g_owner.reset();
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
