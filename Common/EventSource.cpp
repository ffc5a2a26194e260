#include "Common/EventSource.h"

#include <exception>
#include <mutex>

namespace zel {

namespace {

// Index of `p` in the list (the last entry is tried first), or the count.
template <typename T>
UInt32 IndexOf(const AlignedBufferStorage<T*>& list, const T* p) noexcept {
  const UInt32 n = list.Size();
  const T* const* items = list.Data();
  if (n != 0 && items[n - 1] == p) return n - 1;
  for (UInt32 i = 0; i < n; ++i)
    if (items[i] == p) return i;
  return n;
}

// Appends `p` under `mutex` unless listed; true when it was appended.
template <typename T>
bool LinkLocal(boost::mutex& mutex, AlignedBufferStorage<T*>& list, T* p) {
  std::lock_guard<boost::mutex> guard(mutex);
  if (IndexOf(list, p) != list.Size()) return false;
  list.PushBack(p);
  return true;
}

// Removes the first entry equal to `p` under `mutex`, keeping the order of
// the others; true when one was removed.
template <typename T>
bool UnlinkLocal(boost::mutex& mutex, AlignedBufferStorage<T*>& list, const T* p) {
  std::lock_guard<boost::mutex> guard(mutex);
  const UInt32 n = list.Size();
  T** items = list.Data();
  UInt32 i = 0;
  while (i < n && items[i] != p) ++i;
  if (i == n) return false;
  for (; i + 1 < n; ++i) items[i] = items[i + 1];
  list.SetCount(n - 1);
  return true;
}

template <typename T>
std::vector<T*> CopyList(boost::mutex& mutex, const AlignedBufferStorage<T*>& list) {
  std::lock_guard<boost::mutex> guard(mutex);
  return std::vector<T*>(list.Data(), list.Data() + list.Size());
}

// Takes the last partner off the list, without the owner's mutex: the
// owner is being destroyed and no other thread uses it any more.
template <typename T>
T* TakeLast(AlignedBufferStorage<T*>& list) noexcept {
  T* p = list.Data()[list.Size() - 1];
  list.SetCount(list.Size() - 1);
  return p;
}

}  // namespace

iEventSource::iEventSource() = default;

iEventSource::~iEventSource() { UnlinkAll(); }

void iEventSource::UnlinkAll() noexcept {
  while (m_handlers.Size() != 0) {
    iEventHandler* h = TakeLast(m_handlers);
    try {
      h->RemoveSource(this);
    } catch (const std::exception&) {
      // The partner may keep a stale entry; nothing better can be done here.
    }
  }
}

void iEventSource::AddHandler(iEventHandler* handler) {
  if (handler == nullptr) return;
  if (LinkLocal(m_mutex, m_handlers, handler)) handler->AddSource(this);
}

void iEventSource::RemoveHandler(iEventHandler* handler) {
  if (handler == nullptr) return;
  if (UnlinkLocal(m_mutex, m_handlers, handler)) handler->RemoveSource(this);
}

UInt32 iEventSource::SendEvent(StringRef event) {
  std::lock_guard<boost::mutex> guard(m_mutex);
  UInt32 acted = 0;
  // Index by index: the list cannot change while the mutex is held.
  for (UInt32 i = 0; i < m_handlers.Size(); ++i)
    if (m_handlers.Data()[i]->OnEvent(event)) ++acted;
  return acted;
}

UInt32 iEventSource::HandlerCount() const {
  std::lock_guard<boost::mutex> guard(m_mutex);
  return m_handlers.Size();
}

bool iEventSource::HasHandler(const iEventHandler* handler) const {
  std::lock_guard<boost::mutex> guard(m_mutex);
  return IndexOf(m_handlers, handler) != m_handlers.Size();
}

std::vector<iEventHandler*> iEventSource::GetHandlers() const {
  return CopyList(m_mutex, m_handlers);
}

iEventHandler::iEventHandler() = default;

iEventHandler::~iEventHandler() { UnlinkAll(); }

void iEventHandler::UnlinkAll() noexcept {
  while (m_sources.Size() != 0) {
    iEventSource* s = TakeLast(m_sources);
    try {
      s->RemoveHandler(this);
    } catch (const std::exception&) {
      // As for sources: a failed unlink leaves only a stale entry behind.
    }
  }
}

void iEventHandler::AddSource(iEventSource* source) {
  if (source == nullptr) return;
  LinkLocal(m_mutex, m_sources, source);
  // Always passed on: the source side ends the exchange once it lists us.
  source->AddHandler(this);
}

void iEventHandler::RemoveSource(iEventSource* source) {
  if (source == nullptr) return;
  if (UnlinkLocal(m_mutex, m_sources, source)) source->RemoveHandler(this);
}

UInt32 iEventHandler::SourceCount() const {
  std::lock_guard<boost::mutex> guard(m_mutex);
  return m_sources.Size();
}

bool iEventHandler::HasSource(const iEventSource* source) const {
  std::lock_guard<boost::mutex> guard(m_mutex);
  return IndexOf(m_sources, source) != m_sources.Size();
}

std::vector<iEventSource*> iEventHandler::GetSources() const {
  return CopyList(m_mutex, m_sources);
}

}  // namespace zel
