// The process-wide device colour spaces: DeviceGray, DeviceRGB, DeviceCMYK
// and the bare Pattern space, each built on a name object of no document
// and handed out through non-owning handles, so copies never delete them.
#pragma once

#include <atomic>
#include <memory>

#include "PDF/ColorSpace.h"

namespace zel {
namespace SDF {
class Name;
}

namespace PDF {
namespace Color {

class ColorSpaceImpl;

class DeviceColorSpaceCache {
 public:
  enum Slot : Int32 { e_gray = 0, e_rgb = 1, e_cmyk = 2, e_pattern = 3, e_slots = 4 };

  DeviceColorSpaceCache();
  DeviceColorSpaceCache(const DeviceColorSpaceCache&) = delete;
  DeviceColorSpaceCache& operator=(const DeviceColorSpaceCache&) = delete;
  // Destroys the entries, Pattern first.
  ~DeviceColorSpaceCache();

  const ColorSpace& Get(Slot slot) const noexcept { return m_entries[slot].handle; }

 private:
  struct Entry {
    std::unique_ptr<SDF::Name> name;
    std::unique_ptr<ColorSpaceImpl> impl;
    ColorSpace handle;
  };
  Entry m_entries[e_slots];
};

// The process-wide slot of the cache; the first call (and the first call
// after DestroyDeviceColorSpaceCache) fills it.
std::atomic<DeviceColorSpaceCache*>& GetDeviceColorSpaceCache();
// Library initialisation: fills the slot when it is empty.
void CreateDeviceColorSpaceCacheIfEmpty();
// Library termination: destroys the cache and empties the slot; handles
// obtained before must not be used afterwards.
void DestroyDeviceColorSpaceCache();

}  // namespace Color
}  // namespace PDF
}  // namespace zel
