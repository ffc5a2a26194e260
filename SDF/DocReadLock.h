// A scoped shared hold on a document's lock: readers of one document may
// run together while a writer waits for all of them.
#pragma once

namespace zel {
namespace SDF {

class SDFDocImpl;

class DocReadLock {
 public:
  // Takes the document's lock shared (made first when missing); a null
  // document holds nothing.
  explicit DocReadLock(SDFDocImpl* doc);
  ~DocReadLock();
  DocReadLock(const DocReadLock&) = delete;
  DocReadLock& operator=(const DocReadLock&) = delete;

  bool IsHeld() const noexcept { return m_held; }
  // Releases the hold early; nothing when not held.
  void Unlock();

 private:
  SDFDocImpl* mp_doc;
  bool m_held = false;
};

}  // namespace SDF
}  // namespace zel
