/*
 * Builds a FreeType library on a malloc-backed memory record, tears it down in the reverse order,
 * and manages the process-wide instance and the web font provider attached to a library. Opening
 * and closing faces and swapping the web provider happen under the lock that LockFreeType picks,
 * while the cache folder and the local index root are guarded by the cache mutex. A web provider
 * is made from the registered hooks, either on first request or when a local font index is found.
 */
#include "FontSupport/FreeTypeLibrary.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_DRIVER_H

#include "Common/FilePath.h"
#include "Common/WorkerVar.h"
#include "Filters/StdFile.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/iWebFontProvider.h"

namespace zel {

namespace FontSupport {

namespace {

// A function-local static is built on first use, so hooks can be registered from another file's
// static initialiser.
std::mutex& HooksMutex() {
  static std::mutex m;
  return m;
}
WebFontHooks& Hooks() {
  static WebFontHooks hooks;
  return hooks;
}

}  // namespace

void SetWebFontHooks(const WebFontHooks& hooks) noexcept {
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks() = hooks;
}

// Returns a copy, so callers run the hooks without holding this mutex.
WebFontHooks GetWebFontHooks() noexcept {
  std::lock_guard<std::mutex> lock(HooksMutex());
  return Hooks();
}

}  // namespace FontSupport

namespace FT {

namespace {

void* AllocateHook(FT_Memory, long size) { return std::malloc(static_cast<size_t>(size)); }
void FreeHook(FT_Memory, void* block) { std::free(block); }
// FreeType passes the current size before the new one; realloc has no need of the current size.
void* ReallocHook(FT_Memory, long, long new_size, void* block) {
  return std::realloc(block, static_cast<size_t>(new_size));
}

std::mutex& InstanceMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<FreeTypeLibrary>& InstanceSlot() {
  static std::shared_ptr<FreeTypeLibrary> instance;
  return instance;
}

}  // namespace

std::recursive_mutex& GetFreeTypeMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

FreeTypeLibrary::FreeTypeLibrary(const UString& cache_folder, void* task_runner)
    : m_cache_folder(cache_folder), m_task_runner(task_runner) {
  // FreeType keeps this pointer for the whole life of the library, so the record must be freed
  // only after FT_Done_Library, and through the same allocator.
  m_memory = static_cast<FT_MemoryRec_*>(m_allocator.Allocate(sizeof(FT_MemoryRec_)));
  ZEL_VERIFY_T(Common::BadAllocException, m_memory != nullptr, "Bad Allocation");
  m_memory->user = &m_allocator;
  m_memory->alloc = &AllocateHook;
  m_memory->free = &FreeHook;
  m_memory->realloc = &ReallocHook;
  const int error = FT_New_Library(m_memory, &m_library);
  if (error != 0) {
    // The destructor does not run when the constructor throws, so the record is released here.
    m_allocator.Free(m_memory);
    throw FreeTypeException("Freetype Library Inititialization Failed: ",
                            "FontSupport/FreeTypeLibrary", 99, error);
  }
  // FT_New_Library registers no modules, so without this call no font format could be opened. It
  // must also precede the property call below, which needs the cff module to be present.
  FT_Add_Default_Modules(m_library);
  FT_Bool no_darkening = 1;
  FT_Property_Set(m_library, "cff", "no-stem-darkening", &no_darkening);
  m_cached_provider = std::make_unique<FontSupport::CachedFontProvider>(this);
}

FreeTypeLibrary::~FreeTypeLibrary() {
  // The recent faces are strong references, so they are dropped while the library handle is still
  // valid.
  m_requests.clear();
  m_recent.clear();
  m_web_provider.reset();
  m_faces.clear();
  if (m_library != nullptr) FT_Done_Library(m_library);
  m_library = nullptr;
  if (m_memory != nullptr) m_allocator.Free(m_memory);
  m_memory = nullptr;
}

// The caller gets its own reference, so a library in use stays alive when the instance is replaced
// or released.
std::shared_ptr<FreeTypeLibrary> FreeTypeLibrary::GetInstance() {
  std::lock_guard<std::mutex> lock(InstanceMutex());
  return InstanceSlot();
}

void FreeTypeLibrary::CreateInstance(const UString& cache_folder, void* task_runner) {
  // Built before the lock is taken; if construction throws, the current instance stays in place.
  // The previous one is destroyed when this method returns, with the mutex already free.
  auto fresh = std::make_shared<FreeTypeLibrary>(cache_folder, task_runner);
  std::shared_ptr<FreeTypeLibrary> old;
  {
    std::lock_guard<std::mutex> lock(InstanceMutex());
    old = std::move(InstanceSlot());
    InstanceSlot() = std::move(fresh);
  }
}

void FreeTypeLibrary::ReleaseInstance() {
  std::shared_ptr<FreeTypeLibrary> old;
  {
    std::lock_guard<std::mutex> lock(InstanceMutex());
    old = std::move(InstanceSlot());
  }
}

// Both candidate mutexes are recursive, so a thread that already holds this lock can call OpenFace
// or DoneFace.
std::unique_lock<std::recursive_mutex> FreeTypeLibrary::LockFreeType() {
  return std::unique_lock<std::recursive_mutex>(m_freetype_mutex ? *m_freetype_mutex
                                                                 : m_own_face_mutex);
}

// FreeType reads from the caller's memory without copying it, so the bytes must stay valid and
// unchanged until the face is closed. The result is FreeType's error code, 0 on success.
int FreeTypeLibrary::OpenFace(const Byte* data, UInt32 size, long face_id, FT_FaceRec_** face) {
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = data;
  args.memory_size = static_cast<FT_Long>(size);
  auto lock = LockFreeType();
  return FT_Open_Face(m_library, &args, face_id, face);
}

void FreeTypeLibrary::DoneFace(FT_FaceRec_*& face) {
  if (face == nullptr) return;
  auto lock = LockFreeType();
  FT_Done_Face(face);
  face = nullptr;
}

UString FreeTypeLibrary::GetFontCacheFolder() const {
  std::lock_guard<std::mutex> lock(m_cache_mutex);
  return m_cache_folder;
}

void FreeTypeLibrary::SetFontCacheFolder(const UString& folder) {
  bool same = false;
  {
    std::lock_guard<std::mutex> lock(m_cache_mutex);
    same = m_cache_folder == folder;
    m_cache_folder = folder;
  }
  // Setting the same folder keeps the provider. A different folder discards it, and the next
  // GetWebFontProvider call makes one with the new folder.
  if (same) return;
  std::shared_ptr<FontSupport::iWebFontProvider> old;
  {
    auto lock = LockFreeType();
    old = std::move(m_web_provider);
  }
}

std::shared_ptr<FontSupport::iWebFontProvider> FreeTypeLibrary::MakeWebFontProvider() {
  const FontSupport::WebFontHooks hooks = FontSupport::GetWebFontHooks();
  if (hooks.create == nullptr) return nullptr;
  const std::string folder = GetFontCacheFolder().ConvertToUtf8();
  return hooks.create(*m_cached_provider, StringRef(folder), m_task_runner);
}

std::shared_ptr<FontSupport::iWebFontProvider> FreeTypeLibrary::GetWebFontProvider() {
  auto lock = LockFreeType();
  // While no create hook is registered the slot stays empty, so a later call tries again.
  if (!m_web_provider) m_web_provider = MakeWebFontProvider();
  return m_web_provider;
}

bool FreeTypeLibrary::HasWebFonts() {
  std::shared_ptr<FontSupport::iWebFontProvider> provider;
  {
    auto lock = LockFreeType();
    // Only the pointer is copied under the lock; HasFonts runs after it is released, and no
    // provider is created just to ask.
    provider = m_web_provider;
  }
  return provider && provider->HasFonts();
}

UString FreeTypeLibrary::GetLocalFontIndexRoot() const {
  std::lock_guard<std::mutex> lock(m_cache_mutex);
  return m_local_index_root;
}

bool FreeTypeLibrary::UseLocalFontIndex(std::span<const UString> folders) {
  auto lock = LockFreeType();
  const FontSupport::WebFontHooks hooks = FontSupport::GetWebFontHooks();
  // Both refusals leave the current provider and the recorded index root untouched.
  if (m_web_provider && StringRef(m_web_provider->GetRootURL()).StartsWith("file:")) return false;
  if (hooks.downloads_allowed != nullptr && hooks.downloads_allowed()) return false;
  std::string root;
  for (const UString& folder : folders) {
    std::string path = folder.ConvertToUtf8();
    // The folder "/fonts" becomes "/fonts/fonts.json", while a path that already ends in
    // "fonts.json" is used as given.
    if (!StringRef(path).EndsWith("fonts.json")) {
      if (!path.empty() && path.back() != '/') path += '/';
      path += "fonts.json";
    }
    try {
      AlignedBuffer bytes;
      if (!Filters::TryFileIntoBuffer(path.c_str(), bytes) || bytes.Size() == 0) continue;
      const Common::WorkerVar index = Common::WorkerVar::FromJson(
          StringRef(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
      if (index.GetKind() != Common::WorkerVar::kDict) continue;
      // The hook rejects an index by throwing; as with a file that cannot be parsed, the search
      // then moves on to the next folder.
      if (hooks.check_font_index != nullptr) hooks.check_font_index(index);
    } catch (const std::exception&) {
      continue;
    }
    const size_t slash = path.rfind('/');
    root = "file://" + (slash == std::string::npos ? std::string() : path.substr(0, slash)) + "/";
    break;
  }
  {
    std::lock_guard<std::mutex> cache_lock(m_cache_mutex);
    // Written even when no folder answered, which clears a root recorded by an earlier call.
    m_local_index_root = UString(StringRef(root));
  }
  if (root.empty()) return false;
  std::shared_ptr<FontSupport::iWebFontProvider> fresh = MakeWebFontProvider();
  if (!fresh) return false;
  fresh->SetRootURL(StringRef(root));
  std::shared_ptr<FontSupport::iWebFontProvider> old = std::move(m_web_provider);
  m_web_provider = std::move(fresh);
  return true;
}

}  // namespace FT
}  // namespace zel
