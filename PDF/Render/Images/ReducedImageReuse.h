// Reduced images kept over several renders of one page: the flattener
// draws a tall background as bands, each a render of its own, and every
// image that reaches into more than one band would otherwise be decoded
// and reduced again for each of them; its analysis render, at another
// scale, decodes the masked images the background then draws again. The
// owner hands a store to the page render context for those renders and
// drops it after the last one.
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "Common/BasicTypes.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ReducedImageReuse {
 public:
  // Reduced pixels of all entries together stay under this many bytes.
  static constexpr UInt64 kDefaultByteLimit = UInt64{256} << 20;

  // An image object drawn at one device size (the lengths of its unit
  // square's edges): the reduction depends on nothing else.
  struct Key {
    const SDF::Obj* image = nullptr;
    double device_width = 0;
    double device_height = 0;
    bool cmyk = false;  // reduced as CMYK inks (for a CMYKA page)
    bool operator<(const Key& o) const noexcept {
      return std::tie(image, device_width, device_height, cmyk) <
             std::tie(o.image, o.device_width, o.device_height, o.cmyk);
    }
  };

  // What a reduction is made of, whatever the device size that led to it:
  // the image object, the samples read (their count after any scaled
  // decoding, and its scale denominator), bytes per sample and whether
  // they are grays, the box factors, and the same of a separate mask.
  struct SourceKey {
    const SDF::Obj* image = nullptr;
    Int64 width = 0, height = 0;
    UInt32 scale = 1;
    Int32 step = 0;
    bool gray = false;
    bool cmyk = false;
    Int64 fx = 1, fy = 1;
    bool has_mask = false;
    Int64 mask_width = 0, mask_height = 0, mask_fx = 1, mask_fy = 1;
    bool operator<(const SourceKey& o) const noexcept {
      return std::tie(image, width, height, scale, step, gray, cmyk, fx, fy, has_mask, mask_width, mask_height, mask_fx,
                      mask_fy) < std::tie(o.image, o.width, o.height, o.scale, o.step, o.gray, o.cmyk, o.fx, o.fy,
                                          o.has_mask, o.mask_width, o.mask_height, o.mask_fx, o.mask_fy);
    }
  };

  // What the image renderer learnt from the source besides the pixels.
  struct Entry {
    ReducedImage image;
    Int64 width = 0, height = 0;  // source samples
    Int64 fx = 1, fy = 1;         // box factors
    bool interpolate = false;
    bool gray = false;
    bool cmyk = false;  // four-byte pixels are opaque CMYK inks
    // A mask of its own size, reduced apart (has_mask false: none).
    bool has_mask = false;
    ReducedImage mask;
    Int64 mask_width = 0, mask_height = 0;
    Int64 mask_fx = 1, mask_fy = 1;
    bool mask_interpolate = false;
    UInt64 Bytes() const noexcept { return image.pixels.size() + mask.pixels.size(); }
  };

  explicit ReducedImageReuse(UInt64 byte_limit = kDefaultByteLimit) noexcept : m_limit(byte_limit) {}
  ReducedImageReuse(const ReducedImageReuse&) = delete;
  ReducedImageReuse& operator=(const ReducedImageReuse&) = delete;

  const Entry* Find(const Key& key) const;
  const Entry* Find(const SourceKey& key) const;
  // Whether an entry of `bytes` would still fit.
  bool HasRoom(UInt64 bytes) const noexcept { return bytes <= m_limit - m_used; }
  // Keeps `entry` (the first one of a key stays); null when it does not fit.
  const Entry* Put(const Key& key, Entry&& entry);
  // The same, found by both keys.
  const Entry* Put(const Key& key, const SourceKey& source, Entry&& entry);
  // Lets `key` find `entry` (one of this store's) too.
  void Alias(const Key& key, const Entry* entry);
  UInt64 Used() const noexcept { return m_used; }
  size_t Size() const noexcept { return m_entries.size(); }

 private:
  UInt64 m_limit;
  UInt64 m_used = 0;
  std::map<Key, std::unique_ptr<Entry>> m_entries;
  // Entries found by a key other than the one that owns them.
  std::map<Key, const Entry*> m_aliases;
  std::map<SourceKey, const Entry*> m_by_source;
};

}  // namespace PDF
}  // namespace zel
