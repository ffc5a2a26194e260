// The faces a pagination has made current: each stays alive (a shared
// owner is kept) until the context goes away or is reset. A small
// open-addressing set with triangular probing remembers which it holds.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

class AddressSet {
 public:
  static constexpr UInt64 kEmpty = ~UInt64{0};

  bool Contains(UInt64 key) const noexcept;
  // Adds the key (the empty marker is never added); answers whether it
  // was new.
  bool Insert(UInt64 key);
  void Clear() noexcept {
    m_keys.clear();
    m_count = 0;
  }
  UInt32 Count() const noexcept { return m_count; }
  UInt32 BucketCount() const noexcept { return static_cast<UInt32>(m_keys.size()); }

 private:
  size_t Find(UInt64 key) const noexcept;  // the key's bucket or the first empty one
  void Grow(UInt32 requested);

  std::vector<UInt64> m_keys;
  UInt32 m_count = 0;
};

class UsedFaces {
 public:
  // Keeps the face alive for the rest of the run; a face already held is
  // not added again. None does nothing.
  void Use(std::shared_ptr<const void> face);
  // The same for a typed face; a face already held costs one look-up and
  // no owner copy.
  template <class T>
  void Use(const std::shared_ptr<T>& face) {
    if (face && !m_set.Contains(reinterpret_cast<UInt64>(face.get()))) Use(std::shared_ptr<const void>(face));
  }
  void Clear() noexcept {
    m_faces.clear();
    m_set.Clear();
  }
  size_t Count() const noexcept { return m_faces.size(); }

 private:
  std::vector<std::shared_ptr<const void>> m_faces;
  AddressSet m_set;
};

}  // namespace Layout
}  // namespace zel
