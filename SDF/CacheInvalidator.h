// Cache identifiers and the per-document recorder of changes.
//
// A result computed from part of a document's object graph (a display list,
// the page-number index, a placeholder) keeps a CacheIdentifier naming the
// object it was computed from. The document's CacheInvalidator records every
// change of an indirect object in "states" shared by the identifiers that
// were confirmed at the same moment; IsInvalid then intersects the changed
// objects with the identifier's dependencies (the indirect objects reachable
// from its object), so a change costs one insertion per live state and an
// unrelated change costs no graph walk. Once the dependencies are known, the
// check looks each of them up among the changes instead, so it costs the
// size of what the result depends on rather than of what changed.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;
class Indirect;
class SDFDocImpl;
class CacheInvalidator;

// One recorded change: the indirect object marked modified and the value
// inside it that changed (null when the whole object counts as changed).
struct ChangeRecord {
  Indirect* obj = nullptr;
  Obj* cause = nullptr;
  bool operator<(const ChangeRecord& other) const noexcept;
};

// Orders records by object, then cause, and finds the records of one object
// from a plain object pointer (never followed: it may name a dead object).
struct ChangeRecordOrder {
  using is_transparent = void;
  bool operator()(const ChangeRecord& a, const ChangeRecord& b) const noexcept { return a < b; }
  bool operator()(const ChangeRecord& a, const Obj* b) const noexcept;
  bool operator()(const Obj* a, const ChangeRecord& b) const noexcept;
};

// The key of a cached result computed from the graph below one object.
class CacheIdentifier {
 public:
  // Registers with the invalidator of the object's document (an object
  // without a document is never told about changes).
  explicit CacheIdentifier(Obj* obj);
  virtual ~CacheIdentifier();
  CacheIdentifier(const CacheIdentifier&) = delete;
  CacheIdentifier& operator=(const CacheIdentifier&) = delete;

  // True for changes that never matter to this identifier.
  virtual bool ShouldIgnore(const ChangeRecord& change) const;
  // Adds to `skip` the objects below `obj` that the dependency walk must not
  // enter.
  virtual void AddSkippedObjects(Obj* obj, std::set<Obj*>& skip) const;

  // True when the cached result must be rebuilt. A true answer sticks until
  // the identifier is registered anew.
  bool IsInvalid() const;
  // The indirect objects the result depends on, computed on first need.
  std::set<Obj*> GetDependencies() const;
  // True once the dependencies have been computed (and are not empty).
  bool HasDependencies() const noexcept { return !m_dependencies.empty(); }

  Obj* GetObj() const noexcept { return mp_obj; }
  CacheInvalidator* GetInvalidator() const noexcept { return mp_invalidator; }

 private:
  friend class CacheInvalidator;
  // The dependencies without a copy, computed on first need.
  const std::set<Obj*>& Dependencies() const;
  Obj* mp_obj;
  CacheInvalidator* mp_invalidator = nullptr;
  mutable std::set<Obj*> m_dependencies;
};

// Identifies results that depend on the page tree but not on the pages: the
// walk stops at page objects and, from the catalog, follows only "Pages".
class SkipPagesCacheIdentifier : public CacheIdentifier {
 public:
  using CacheIdentifier::CacheIdentifier;
  void AddSkippedObjects(Obj* obj, std::set<Obj*>& skip) const override;
};

// Watches the table's stand-by object: every change is ignored; it turns
// invalid only when its object is released.
class DummyObjectIdentifier : public CacheIdentifier {
 public:
  using CacheIdentifier::CacheIdentifier;
  bool ShouldIgnore(const ChangeRecord& change) const override;
};

class CacheInvalidator {
 public:
  // The changes recorded since a group of identifiers was last confirmed.
  struct InvalidationState {
    explicit InvalidationState(CacheInvalidator* owner);
    ~InvalidationState();
    InvalidationState(const InvalidationState&) = delete;
    InvalidationState& operator=(const InvalidationState&) = delete;
    std::set<ChangeRecord, ChangeRecordOrder> m_changes;
    CacheInvalidator* mp_invalidator;
  };
  using StatePtr = std::shared_ptr<InvalidationState>;

  CacheInvalidator();
  virtual ~CacheInvalidator();
  CacheInvalidator(const CacheInvalidator&) = delete;
  CacheInvalidator& operator=(const CacheInvalidator&) = delete;

  // Gives the identifier the current state and records (object, identifier).
  void Register(CacheIdentifier* id);
  // Forgets the identifier and releases its state.
  void Unregister(CacheIdentifier* id);
  // An indirect object was marked modified; `cause` is the value that changed.
  virtual void ObjectChanged(Indirect* obj, Obj* cause);
  // An object (indirect, or a loaded target) is going away: every identifier
  // registered for it is invalidated and forgotten.
  virtual void ObjectReleased(Obj* obj);

  // Counters of the calls above.
  UInt64 GetChangeCount() const;
  UInt64 GetReleaseCount() const;
  // True while an identifier is registered: releases must then be told.
  bool IsWatching() const;
  // Sizes of the bookkeeping, for tests and diagnostics.
  UInt32 GetLiveStateCount() const;
  UInt32 GetRegisteredCount() const;

 private:
  friend class CacheIdentifier;
  // The current state; a new empty one first when it has recorded changes.
  // The caller holds m_mutex.
  StatePtr GetCurrentStateLocked();
  bool CheckInvalid(const CacheIdentifier& id);
  // True when a change in `changes` that the identifier does not ignore
  // touches one of its known dependencies. The caller holds m_mutex.
  static bool AnyDependencyChanged(const CacheIdentifier& id,
                                   const std::set<ChangeRecord, ChangeRecordOrder>& changes);

  mutable std::mutex m_mutex;
  std::map<const CacheIdentifier*, StatePtr> m_identifiers;
  std::set<std::pair<Obj*, CacheIdentifier*>> m_registrations;
  std::set<InvalidationState*> m_live_states;
  StatePtr m_current;
  // Changes are counted and, while no identifier is registered, recorded
  // nowhere: the common case (a scratch document) takes no lock.
  std::atomic<UInt64> m_change_count{0};
  std::atomic<std::size_t> m_identifier_count{0};
  UInt64 m_release_count = 0;
};

// The document implementation an object belongs to, or null.
SDFDocImpl* GetDocImplOf(const Obj* obj);

}  // namespace SDF
}  // namespace zel
