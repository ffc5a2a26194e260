#include "SDF/CacheInvalidator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Common/RecursiveSharedMutex.h"
#include "SDF/DependencyVisitor.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

// Records are ordered by the address of their object as an Obj, so that a
// dependency (an Obj pointer) finds them without being followed.
bool ChangeRecord::operator<(const ChangeRecord& other) const noexcept {
  std::less<const Obj*> less;
  if (obj != other.obj) return less(obj, other.obj);
  return std::less<const Obj*>()(cause, other.cause);
}

bool ChangeRecordOrder::operator()(const ChangeRecord& a, const Obj* b) const noexcept {
  return std::less<const Obj*>()(a.obj, b);
}

bool ChangeRecordOrder::operator()(const Obj* a, const ChangeRecord& b) const noexcept {
  return std::less<const Obj*>()(a, b.obj);
}

SDFDocImpl* GetDocImplOf(const Obj* obj) {
  if (!obj) return nullptr;
  const Indirect* owner = obj->IsIndirect() ? static_cast<const Indirect*>(obj) : obj->GetOwnerIndirect();
  return owner ? owner->GetDocImpl() : nullptr;
}

// ---- identifiers ----

CacheIdentifier::CacheIdentifier(Obj* obj) : mp_obj(obj) {
  if (SDFDocImpl* doc = GetDocImplOf(obj)) doc->GetCacheInvalidator().Register(this);
}

CacheIdentifier::~CacheIdentifier() {
  if (mp_invalidator) mp_invalidator->Unregister(this);
}

bool CacheIdentifier::ShouldIgnore(const ChangeRecord&) const { return false; }
void CacheIdentifier::AddSkippedObjects(Obj*, std::set<Obj*>&) const {}

bool CacheIdentifier::IsInvalid() const {
  if (!mp_obj) return true;
  // Without a document nothing can change behind the identifier's back.
  if (!mp_invalidator) return false;
  return mp_invalidator->CheckInvalid(*this);
}

std::set<Obj*> CacheIdentifier::GetDependencies() const { return Dependencies(); }

const std::set<Obj*>& CacheIdentifier::Dependencies() const {
  if (m_dependencies.empty() && mp_obj) {
    std::set<Obj*> found;
    DependencyVisitor visitor(found, this);
    mp_obj->Accept(visitor);
    m_dependencies.swap(found);
  }
  return m_dependencies;
}

namespace {
// True for a dictionary or stream whose Type is the name `type`.
bool HasType(Obj* obj, const char* type) {
  if (!obj->IsDict() && !obj->IsStream()) return false;
  Obj* value = obj->FindObj(Name("Type"));
  return value && value->IsName() && std::strcmp(value->GetName(), type) == 0;
}
}  // namespace

void SkipPagesCacheIdentifier::AddSkippedObjects(Obj* obj, std::set<Obj*>& skip) const {
  if (obj->IsIndirect() && obj->IsFree()) return;
  if (HasType(obj, "Page")) {
    skip.insert(obj);
  } else if (HasType(obj, "Catalog")) {
    for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
      if (it->second && std::strcmp(it->first->GetName(), "Pages") != 0) skip.insert(it->second);
    }
  }
}

bool DummyObjectIdentifier::ShouldIgnore(const ChangeRecord&) const { return true; }

// ---- states ----

CacheInvalidator::InvalidationState::InvalidationState(CacheInvalidator* owner) : mp_invalidator(owner) {
  if (mp_invalidator) mp_invalidator->m_live_states.insert(this);
}

CacheInvalidator::InvalidationState::~InvalidationState() {
  // States are released under the invalidator's mutex (or after teardown,
  // when the link is already cleared).
  if (mp_invalidator) mp_invalidator->m_live_states.erase(this);
}

// ---- invalidator ----

CacheInvalidator::CacheInvalidator() { m_current = std::make_shared<InvalidationState>(this); }

CacheInvalidator::~CacheInvalidator() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (InvalidationState* state : m_live_states) state->mp_invalidator = nullptr;
  m_live_states.clear();
  m_current.reset();
  // Identifiers that outlive the document must not call back into it.
  for (auto& [id, state] : m_identifiers) {
    auto* mutable_id = const_cast<CacheIdentifier*>(id);
    mutable_id->mp_invalidator = nullptr;
    mutable_id->mp_obj = nullptr;
  }
  m_identifiers.clear();
  m_identifier_count.store(0, std::memory_order_release);
  m_registrations.clear();
}

CacheInvalidator::StatePtr CacheInvalidator::GetCurrentStateLocked() {
  if (!m_current->m_changes.empty()) m_current = std::make_shared<InvalidationState>(this);
  return m_current;
}

void CacheInvalidator::Register(CacheIdentifier* id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  id->mp_invalidator = this;
  m_identifiers[id] = GetCurrentStateLocked();
  m_identifier_count.store(m_identifiers.size(), std::memory_order_release);
  if (id->mp_obj) m_registrations.emplace(id->mp_obj, id);
}

void CacheInvalidator::Unregister(CacheIdentifier* id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (id->mp_obj) m_registrations.erase({id->mp_obj, id});
  m_identifiers.erase(id);
  m_identifier_count.store(m_identifiers.size(), std::memory_order_release);
  id->mp_invalidator = nullptr;
}

void CacheInvalidator::ObjectChanged(Indirect* obj, Obj* cause) {
  if (!obj) return;
  m_change_count.fetch_add(1, std::memory_order_relaxed);
  if (m_identifier_count.load(std::memory_order_acquire) == 0) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_identifiers.empty()) return;
  for (InvalidationState* state : m_live_states) state->m_changes.insert({obj, cause});
}

void CacheInvalidator::ObjectReleased(Obj* obj) {
  if (!obj) return;
  if (obj->IsIndirect()) {
    // The object counts as changed, so results that depend on it go stale.
    // It does not re-enter the table's modified set: it is being destroyed
    // or unloaded, and the set must not keep a pointer to a dead entry.
    auto* ind = static_cast<Indirect*>(obj);
    ind->SetFlags(ind->GetFlags() | Indirect::kDirty | Indirect::kChanged);
    ObjectChanged(ind, nullptr);
  }
  std::vector<CacheIdentifier*> released;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_release_count;
    auto first = m_registrations.lower_bound({obj, nullptr});
    auto last = first;
    while (last != m_registrations.end() && last->first == obj) {
      released.push_back(last->second);
      ++last;
    }
    if (first == m_registrations.begin() && last == m_registrations.end()) {
      m_registrations.clear();
    } else {
      m_registrations.erase(first, last);
    }
  }
  for (auto it = released.rbegin(); it != released.rend(); ++it) {
    (*it)->mp_obj = nullptr;
    Unregister(*it);
  }
}

bool CacheInvalidator::CheckInvalid(const CacheIdentifier& id) {
  SDFDocImpl* doc = GetDocImplOf(id.mp_obj);
  std::unique_ptr<Common::RecursiveSharedMutex, void (*)(Common::RecursiveSharedMutex*)> read_lock(
      nullptr, [](Common::RecursiveSharedMutex* m) { m->unlock_shared(); });
  try {
    if (doc) {
      Common::RecursiveSharedMutex& doc_lock = doc->GetDocLock();
      doc_lock.lock_shared();
      read_lock.reset(&doc_lock);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    auto found = m_identifiers.find(&id);
    if (found == m_identifiers.end()) return true;
    // Held only while the mutex is, since releasing a state changes the
    // set of live states.
    StatePtr state = found->second;
    if (!id.HasDependencies()) {
      // Only a change that is not ignored is worth the dependency walk. A
      // record with a cause adds nothing once the whole object changed.
      bool any = false;
      Indirect* whole = nullptr;
      for (const ChangeRecord& change : state->m_changes) {
        if (change.cause == nullptr) {
          whole = change.obj;
        } else if (change.obj == whole) {
          continue;
        }
        if (!id.ShouldIgnore(change)) {
          any = true;
          break;
        }
      }
      if (!any) {
        state.reset();
        found->second = GetCurrentStateLocked();
        return false;
      }
      // The graph walk loads objects, so it runs without the mutex; the
      // state stays alive through the identifier's map entry or this handle.
      lock.unlock();
      try {
        id.Dependencies();
      } catch (...) {
        lock.lock();
        state.reset();
        throw;
      }
      lock.lock();
      found = m_identifiers.find(&id);
      if (found == m_identifiers.end()) {
        state.reset();
        return true;
      }
    }
    // Each dependency is looked up among the changes (those recorded during
    // the walk too), under the mutex, so a confirmed state has been read
    // whole.
    const bool hit = AnyDependencyChanged(id, state->m_changes);
    if (!hit && found->second == state) found->second = GetCurrentStateLocked();
    state.reset();
    return hit;
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, "SDF/CacheInvalidator", "IsInvalid", e.what());
    return true;
  }
}

namespace {
using ChangeSet = std::set<ChangeRecord, ChangeRecordOrder>;

// True when the records [first, last) of one object hold a change the
// identifier does not ignore. A record with a cause adds nothing once the
// whole object changed (that record sorts first).
bool ObjectChangeCounts(const CacheIdentifier& id, ChangeSet::const_iterator first, ChangeSet::const_iterator last) {
  if (first == last) return false;
  if (first->cause == nullptr) return !id.ShouldIgnore(*first);
  for (auto it = first; it != last; ++it)
    if (!id.ShouldIgnore(*it)) return true;
  return false;
}
}  // namespace

bool CacheInvalidator::AnyDependencyChanged(const CacheIdentifier& id, const ChangeSet& changes) {
  const std::set<Obj*>& deps = id.m_dependencies;
  if (changes.size() <= deps.size()) {
    // Few changes: walk them, one object's records at a time.
    for (auto it = changes.begin(); it != changes.end();) {
      const Obj* obj = it->obj;
      auto next = changes.upper_bound(obj);
      if (deps.count(const_cast<Obj*>(obj)) != 0 && ObjectChangeCounts(id, it, next)) return true;
      it = next;
    }
    return false;
  }
  for (Obj* dep : deps) {
    auto [first, last] = changes.equal_range(static_cast<const Obj*>(dep));
    if (ObjectChangeCounts(id, first, last)) return true;
  }
  return false;
}

UInt64 CacheInvalidator::GetChangeCount() const {
  return m_change_count.load(std::memory_order_relaxed);
}

UInt64 CacheInvalidator::GetReleaseCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_release_count;
}

UInt32 CacheInvalidator::GetLiveStateCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<UInt32>(m_live_states.size());
}

bool CacheInvalidator::IsWatching() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return !m_identifiers.empty() || !m_registrations.empty();
}

UInt32 CacheInvalidator::GetRegisteredCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<UInt32>(m_identifiers.size());
}

}  // namespace SDF
}  // namespace zel
