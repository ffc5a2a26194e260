// Objects that announce events (sources) and objects that want to hear of
// them (handlers), linked many to many. Each side lists its partners, so
// whichever of the two is destroyed first leaves the other's list.
//
// Each list has its own mutex, and the two sides of a link are updated one
// after the other, never under both mutexes at once; another thread may see
// a link that one side already lists and the other not yet. Partners are
// not owned.
//
// A source delivers under its own mutex, so a handler's OnEvent must not
// link or unlink with that source. A handler that may receive events from
// another thread while it is destroyed should call UnlinkAll first in its
// own destructor, before its members go.
#pragma once

#include <vector>

#include <boost/thread/mutex.hpp>

#include "Common/AlignedBufferStorage.h"
#include "Common/StringRef.h"

namespace zel {

class iEventHandler;

class iEventSource {
 public:
  iEventSource();
  iEventSource(const iEventSource&) = delete;
  iEventSource& operator=(const iEventSource&) = delete;
  // Leaves every handler's list.
  virtual ~iEventSource();

  // Links this source and `handler` (once, however often it is called).
  void AddHandler(iEventHandler* handler);
  // Unlinks them; nothing happens when they are not linked.
  void RemoveHandler(iEventHandler* handler);

  // Calls OnEvent on every handler in link order, under this source's
  // mutex; returns how many handlers acted on the event.
  UInt32 SendEvent(StringRef event);

  UInt32 HandlerCount() const;
  bool HasHandler(const iEventHandler* handler) const;
  // A copy of the list, in link order.
  std::vector<iEventHandler*> GetHandlers() const;

 protected:
  void UnlinkAll() noexcept;

 private:
  friend class iEventHandler;

  mutable boost::mutex m_mutex;
  AlignedBufferStorage<iEventHandler*> m_handlers;
};

class iEventHandler {
 public:
  iEventHandler();
  iEventHandler(const iEventHandler&) = delete;
  iEventHandler& operator=(const iEventHandler&) = delete;
  // Leaves every source's list.
  virtual ~iEventHandler();

  // One event; true when the handler acted on it.
  virtual bool OnEvent(StringRef event) = 0;

  // The same links seen from the handler's side.
  void AddSource(iEventSource* source);
  void RemoveSource(iEventSource* source);

  UInt32 SourceCount() const;
  bool HasSource(const iEventSource* source) const;
  std::vector<iEventSource*> GetSources() const;

 protected:
  void UnlinkAll() noexcept;

 private:
  mutable boost::mutex m_mutex;
  AlignedBufferStorage<iEventSource*> m_sources;
};

}  // namespace zel
