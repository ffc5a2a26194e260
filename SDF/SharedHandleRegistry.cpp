#include "SDF/SharedHandleRegistry.h"

#include "SDF/Objects.h"

namespace zel {
namespace SDF {

void SharedHandle::Release() noexcept {
  if (m_detached || !mp_impl || !mp_registry) return;
  mp_registry->ReleaseHandle(*this);
}

SharedHandleRegistry::SharedHandleRegistry() : mp_private(new Dict()) {}

SharedHandleRegistry::~SharedHandleRegistry() {
  // Handles that outlive the registry are emptied, their implementations
  // deleted once.
  for (auto& [key, entry] : m_entries) {
    for (SharedHandle* h = entry.head; h;) {
      SharedHandle* next = h->mp_next;
      h->mp_impl = nullptr;
      h->mp_registry = nullptr;
      h->mp_prev = h->mp_next = nullptr;
      h = next;
    }
    delete entry.impl;
  }
}

const Obj* SharedHandleRegistry::KeyOf(Obj* obj) { return obj->IsIndirect() ? obj->Resolve(true) : obj; }

void SharedHandleRegistry::Link(const Obj* key, Entry& entry, SharedHandle& handle) {
  handle.mp_impl = entry.impl;
  handle.mp_registry = this;
  handle.mp_key = key;
  if (!entry.impl || handle.m_detached) return;
  handle.mp_prev = nullptr;
  handle.mp_next = entry.head;
  if (entry.head) entry.head->mp_prev = &handle;
  entry.head = &handle;
}

void SharedHandleRegistry::Attach(SharedHandle& handle, Obj* obj) {
  if (!obj || !obj->GetDoc()) return;
  // Loading the object may read the file: done before the lock is taken.
  const Obj* key = KeyOf(obj);
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return;
  it->second.used = true;
  Link(key, it->second, handle);
}

void SharedHandleRegistry::Register(SharedHandle& handle, Obj* obj, std::unique_ptr<SharedResource> impl) {
  if (!obj) return;
  const Obj* key = KeyOf(obj);
  std::lock_guard<std::mutex> lock(m_mutex);
  Entry& entry = m_entries[key];
  entry.used = true;
  if (!entry.impl) entry.impl = impl.release();
  Link(key, entry, handle);
}

SharedResource** SharedHandleRegistry::FindEntry(Obj* obj) {
  if (!obj) return nullptr;
  auto it = m_entries.find(KeyOf(obj));
  if (it == m_entries.end()) return nullptr;
  it->second.used = true;
  return &it->second.impl;
}

std::size_t SharedHandleRegistry::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

void SharedHandleRegistry::ReleaseHandle(SharedHandle& handle) noexcept {
  std::lock_guard<std::mutex> lock(m_mutex);
  SharedResource* impl = handle.mp_impl;
  if (handle.mp_prev) handle.mp_prev->mp_next = handle.mp_next;
  if (handle.mp_next) handle.mp_next->mp_prev = handle.mp_prev;
  const bool last = !handle.mp_prev && !handle.mp_next;
  auto it = m_entries.find(handle.mp_key);
  if (it != m_entries.end() && it->second.impl == impl) {
    if (it->second.head == &handle) it->second.head = handle.mp_next;
    if (last) {
      // The entry must not hand out the implementation that dies here.
      m_entries.erase(it);
      delete impl;
    }
  }
  handle.mp_impl = nullptr;
  handle.mp_prev = handle.mp_next = nullptr;
}

Obj* SharedHandleRegistry::GetCachedFont(const char* key) {
  Obj* fonts = mp_private->FindObj("Font");
  if (!fonts || !fonts->IsDict()) fonts = mp_private->PutNew<Dict>("Font");
  return fonts->FindObj(key);
}

void SharedHandleRegistry::PutCachedFont(const char* key, Obj* font) {
  Obj* fonts = mp_private->FindObj("Font");
  if (!fonts || !fonts->IsDict()) fonts = mp_private->PutNew<Dict>("Font");
  fonts->Put(key, font);
}

SharedHandleRegistry::LockGuard::LockGuard(SharedHandleRegistry* registry) : mp_registry(registry) {
  if (!registry) return;
  {
    std::lock_guard<std::mutex> lock(registry->m_mutex);
    if (!registry->mp_doc_lock) registry->mp_doc_lock = std::make_unique<Common::RecursiveSharedMutex>();
  }
  registry->mp_doc_lock->lock();
  ++registry->m_lock_count;
  m_locked = true;
}

SharedHandleRegistry::LockGuard::~LockGuard() {
  if (!m_locked) return;
  --mp_registry->m_lock_count;
  mp_registry->mp_doc_lock->unlock();
}

}  // namespace SDF
}  // namespace zel
