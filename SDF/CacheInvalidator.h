// The per-document recorder of changes to indirect objects, which cached
// results ask whether they are stale. This is the part objects call; the
// identifiers and states that use the records build on it.
#pragma once

#include <mutex>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;
class Indirect;

// The key of a cached result computed from the graph below one object.
class CacheIdentifier {
 public:
  explicit CacheIdentifier(Obj* obj) noexcept : mp_obj(obj) {}
  virtual ~CacheIdentifier();
  // True when the cached result must be rebuilt.
  virtual bool IsInvalid() const { return mp_obj == nullptr; }
  Obj* GetObj() const noexcept { return mp_obj; }
  // The watched object went away.
  void Invalidate() noexcept { mp_obj = nullptr; }

 protected:
  Obj* mp_obj;
};

// Watches the table's stand-by object: every change is ignored; it turns
// invalid only when its object is released.
class DummyObjectIdentifier : public CacheIdentifier {
 public:
  using CacheIdentifier::CacheIdentifier;
};

class CacheInvalidator {
 public:
  CacheInvalidator() = default;
  virtual ~CacheInvalidator();
  CacheInvalidator(const CacheInvalidator&) = delete;
  CacheInvalidator& operator=(const CacheInvalidator&) = delete;

  // An indirect object was marked modified; `cause` is the value that changed.
  virtual void ObjectChanged(Indirect* obj, Obj* cause);
  // An object (indirect, or a loaded target) is going away.
  virtual void ObjectReleased(Obj* obj);

  // Counters of the calls above.
  UInt64 GetChangeCount() const;
  UInt64 GetReleaseCount() const;

 protected:
  mutable std::mutex m_mutex;
  UInt64 m_change_count = 0;
  UInt64 m_release_count = 0;
};

}  // namespace SDF
}  // namespace zel
