// A scoped hold of a document's lock, shared for readers or exclusive for
// writers. The document counts its exclusive holders, so the count falls
// back when a guard lets go; an optional target is notified after release.
#pragma once

#include <functional>

namespace zel {
namespace SDF {

class SDFDoc;

class DocLockGuard {
 public:
  // Takes the lock at once (exclusive or shared).
  DocLockGuard(SDFDoc& doc, bool exclusive);
  // Takes the lock exclusively; a null document gives a guard that holds
  // nothing.
  explicit DocLockGuard(SDFDoc* doc);
  ~DocLockGuard();
  DocLockGuard(const DocLockGuard&) = delete;
  DocLockGuard& operator=(const DocLockGuard&) = delete;

  // Releases the hold; nothing when the guard does not hold the lock.
  void Release();
  bool IsLocked() const noexcept { return m_locked; }
  bool IsExclusive() const noexcept { return m_exclusive; }
  // Called after each release while enabled.
  void SetNotification(std::function<void()> target, bool enabled = true);

 private:
  SDFDoc* mp_doc;
  bool m_locked = false;
  bool m_exclusive;
  std::function<void()> m_notify;
  bool m_notify_enabled = false;
};

}  // namespace SDF
}  // namespace zel
