#include "SDF/SDFDocImpl.h"

#include <atomic>

#include "SDF/DocHooks.h"
#include "SDF/DocSnapshotSource.h"

#include "SDF/CacheInvalidator.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/PageNumberCache.h"
#include "SDF/Placeholders.h"
#include "SDF/SecurityHandler.h"
#include "SDF/SharedResourceRegistry.h"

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
  // The download layer may keep its state beyond the document.
  try {
    if (m_download && m_download->ReleaseForDocument()) static_cast<void>(m_download.release());
  } catch (...) {
  }
  m_download.reset();
  // The undo history reads the table: it goes before it.
  m_undo.reset();
  // Higher-layer state only borrows objects of the table. The display-list
  // cache stops its parse threads, which read the table, first.
  m_disp_cache.reset();
  m_extension.reset();
  // The table's entries report to the invalidator and lock the object
  // mutex as they go, so they go first.
  m_obj_parser.reset();
  // Resources refer to objects of the table, so they go before it.
  if (m_shared_resources) m_shared_resources->Clear();
  m_shared_resources.reset();
  m_owned_objects.clear();
  m_page_cache.reset();
  // Objects of the table may hold placeholders (a written page naming the
  // default font), so the table goes before the placeholders.
  m_xref.ClearForTeardown();
  m_placeholders.reset();
  m_missing_ref->SetRefObjNoBind(nullptr);
  m_missing_ref->SetDocImpl(nullptr);
  m_missing_ref.reset();
}

Common::RecursiveSharedMutex& SDFDocImpl::GetDocLock() {
  std::lock_guard<std::mutex> lock(m_doc_lock_mutex);
  if (!m_doc_lock) m_doc_lock = std::make_unique<Common::RecursiveSharedMutex>();
  return *m_doc_lock;
}

PageNumberCache& SDFDocImpl::GetPageNumberCache() {
  std::lock_guard<std::mutex> lock(m_page_cache_mutex);
  if (!m_page_cache) m_page_cache = std::make_unique<PageNumberCache>(*this);
  return *m_page_cache;
}

bool SDFDocImpl::FindPageInCache(Obj*& page, UInt32& number) { return GetPageNumberCache().Find(page, number); }

PlaceholderTable& SDFDocImpl::GetPlaceholders() {
  if (!m_placeholders) m_placeholders = std::make_unique<PlaceholderTable>(*this);
  return *m_placeholders;
}

SharedResourceRegistry& SDFDocImpl::GetSharedResources() {
  std::lock_guard<std::recursive_mutex> lock(m_resource_mutex);
  if (!m_shared_resources) {
    m_shared_resources = std::make_unique<SharedResourceRegistry>();
    m_has_shared_resources.store(true, std::memory_order_release);
  }
  return *m_shared_resources;
}

void SDFDocImpl::ForgetSharedResources(Obj* obj) {
  if (!m_has_shared_resources.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> lock(m_resource_mutex);
  if (m_shared_resources) m_shared_resources->Forget(obj);
}

void SDFDocImpl::SetSecurityHandler(std::unique_ptr<SecurityHandler> handler) {
  m_read_handler = std::move(handler);
}

void SDFDocImpl::SetSavingSecurityHandler(std::unique_ptr<SecurityHandler> handler) {
  m_save_handler = std::move(handler);
}

namespace {
std::mutex& DispCacheMutex() {
  static std::mutex m;
  return m;
}
std::atomic<UInt64> g_disp_cache_limit{536870912};
std::atomic<bool> g_disp_cache_on_disk{true};
}  // namespace

DocExtension* SDFDocImpl::GetDispListCache(const std::function<std::unique_ptr<DocExtension>()>& make) {
  std::lock_guard<std::mutex> lock(DispCacheMutex());
  if (!m_disp_cache) m_disp_cache = make();
  return m_disp_cache.get();
}

DocExtension* SDFDocImpl::FindDispListCache() const {
  std::lock_guard<std::mutex> lock(DispCacheMutex());
  return m_disp_cache.get();
}

UInt64 SDFDocImpl::GetDefaultDispCacheLimit() noexcept { return g_disp_cache_limit.load(); }
void SDFDocImpl::SetDefaultDispCacheLimit(UInt64 bytes) noexcept { g_disp_cache_limit = bytes; }
bool SDFDocImpl::GetDefaultDispCacheOnDisk() noexcept { return g_disp_cache_on_disk.load(); }
void SDFDocImpl::SetDefaultDispCacheOnDisk(bool on) noexcept { g_disp_cache_on_disk = on; }

DocExtension& SDFDocImpl::GetExtension(const std::function<std::unique_ptr<DocExtension>()>& make) {
  std::lock_guard<std::mutex> lock(m_extension_mutex);
  if (!m_extension) m_extension = make();
  return *m_extension;
}

}  // namespace SDF
}  // namespace zel
