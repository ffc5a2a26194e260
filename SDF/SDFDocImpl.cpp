#include "SDF/SDFDocImpl.h"

#include "SDF/CacheInvalidator.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/SecurityHandler.h"
#include "SDF/SharedResourceCache.h"

namespace zel {
namespace SDF {

SDFDocImpl::SDFDocImpl(SDFDoc* handle)
    : m_xref(this),
      mp_handle(handle),
      m_invalidator(std::make_unique<CacheInvalidator>()),
      m_shared_null(std::make_unique<Null>(true)) {
  m_missing_ref = std::make_unique<Indirect>(this, nullptr, 0, 0, 0, Indirect::e_in_use);
  m_missing_ref->SetRefObjNoBind(m_shared_null.get());
  m_xref.Reserve(256);
}

SDFDocImpl::~SDFDocImpl() {
  // Cached resources refer to objects of the table, so they go first.
  {
    std::lock_guard<std::recursive_mutex> lock(m_resource_mutex);
    m_resource_cache.reset();
  }
  // The table's entries report to the invalidator and lock the object
  // mutex as they go, so they go first.
  m_obj_parser.reset();
  m_xref.Clear();
  m_missing_ref->SetRefObjNoBind(nullptr);
  m_missing_ref->SetDocImpl(nullptr);
  m_missing_ref.reset();
}

Common::RecursiveSharedMutex& SDFDocImpl::GetDocLock() {
  std::lock_guard<std::mutex> lock(m_doc_lock_mutex);
  if (!m_doc_lock) m_doc_lock = std::make_unique<Common::RecursiveSharedMutex>();
  return *m_doc_lock;
}

void SDFDocImpl::ForgetSharedResources(Obj* obj) {
  // Called under the object mutex: the order object mutex, then resource
  // mutex is the one every registry follows.
  std::lock_guard<std::recursive_mutex> lock(m_resource_mutex);
  if (m_resource_cache) m_resource_cache->Forget(obj);
}

SharedResourceCache& SDFDocImpl::GetSharedResourceCache() {
  if (!m_resource_cache) m_resource_cache = std::make_unique<SharedResourceCache>();
  return *m_resource_cache;
}

void SDFDocImpl::SetSecurityHandler(std::unique_ptr<SecurityHandler> handler) {
  m_read_handler = std::move(handler);
}

void SDFDocImpl::SetSavingSecurityHandler(std::unique_ptr<SecurityHandler> handler) {
  m_save_handler = std::move(handler);
}

}  // namespace SDF
}  // namespace zel
