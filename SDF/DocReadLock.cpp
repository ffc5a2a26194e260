/*
 * Holds a document's lock shared from construction until the first Unlock or the destructor, with
 * m_held preventing a second release.
 */
#include "SDF/DocReadLock.h"

#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

DocReadLock::DocReadLock(SDFDocImpl* doc) : mp_doc(doc) {
  if (!mp_doc) return;
  mp_doc->GetDocLock().lock_shared();
  m_held = true;
}

DocReadLock::~DocReadLock() { Unlock(); }

void DocReadLock::Unlock() {
  if (!m_held) return;
  mp_doc->GetDocLock().unlock_shared();
  m_held = false;
}

}  // namespace SDF
}  // namespace zel
