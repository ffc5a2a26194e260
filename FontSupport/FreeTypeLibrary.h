// One FreeType library handle with what the font support keeps per library:
// which font data answered which request, the faces open on each font data,
// the bytes of font files (within 100 MiB) and the eight faces used most
// recently. One instance is process-wide; others are private to a caller.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/Allocator.h"
#include "Common/SharedObjectCache.h"
#include "Common/UString.h"
#include "FontSupport/CodepointRangeSet.h"
#include "FontSupport/FaceVariation.h"
#include "FontSupport/FontData.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeRemap.h"

struct FT_LibraryRec_;
struct FT_MemoryRec_;
struct FT_FaceRec_;

namespace zel {

namespace Common {
class WorkerVar;
}  // namespace Common

namespace FontSupport {
class CachedFontProvider;
class iWebFontProvider;
}  // namespace FontSupport

namespace FT {

class FreeTypeFace;

// The process-wide mutex that serialises FreeType work on the process-wide
// library. Recursive, so that a holder of FreeTypeLock may open faces.
std::recursive_mutex& GetFreeTypeMutex();

// Scoped lock on the process-wide FreeType mutex.
class FreeTypeLock {
 public:
  FreeTypeLock() : m_lock(GetFreeTypeMutex()) {}
  FreeTypeLock(const FreeTypeLock&) = delete;
  FreeTypeLock& operator=(const FreeTypeLock&) = delete;
  bool OwnsLock() const noexcept { return m_lock.owns_lock(); }

 private:
  std::unique_lock<std::recursive_mutex> m_lock;
};

struct AlignedBufferBytes {
  UInt32 operator()(const AlignedBuffer& b) const noexcept { return b.Size(); }
};

class FreeTypeLibrary {
 public:
  using FacePtr = std::shared_ptr<FreeTypeFace>;
  using BytesPtr = std::shared_ptr<AlignedBuffer>;
  static constexpr UInt64 kFontDataCacheBytes = 104857600;
  static constexpr UInt32 kRecentFaces = 8;

  explicit FreeTypeLibrary(const UString& cache_folder = UString(), void* task_runner = nullptr);
  ~FreeTypeLibrary();
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  // The process-wide instance (may be empty).
  static std::shared_ptr<FreeTypeLibrary> GetInstance();
  static void CreateInstance(const UString& cache_folder, void* task_runner);
  static void ReleaseInstance();

  FT_LibraryRec_* get() const noexcept { return m_library; }
  void SetFreeTypeMutex(std::recursive_mutex* mutex) noexcept { m_freetype_mutex = mutex; }
  bool HasFreeTypeMutex() const noexcept { return m_freetype_mutex != nullptr; }
  FontSupport::CachedFontProvider& GetCachedFontProvider() noexcept { return *m_cached_provider; }

  UString GetFontCacheFolder() const;
  void SetFontCacheFolder(const UString& folder);
  // Created on first use; empty while no web-font support is registered.
  std::shared_ptr<FontSupport::iWebFontProvider> GetWebFontProvider();
  bool HasWebFonts();
  // Looks for "fonts.json" in the folders and serves web fonts from the first
  // folder whose index reads; true when one is used.
  bool UseLocalFontIndex(std::span<const UString> folders);
  UString GetLocalFontIndexRoot() const;

  // Opens and closes FreeType faces under the FreeType mutex (or the
  // library's own lock when it has none): FreeType does not allow faces of
  // one library to be created or destroyed concurrently.
  int OpenFace(const Byte* data, UInt32 size, long face_id, FT_FaceRec_** face);
  void DoneFace(FT_FaceRec_*& face);

  // The full face lookup: cached faces first, else a new face on the font
  // data's bytes (or `bytes` when given). Empty when nothing answers. With a
  // variation, only a face set to that variation answers, and a new face is
  // set to it; without one (and without font data) the variation recorded
  // for the request is used.
  FacePtr GetFace(const FontSupport::FontData& data, const FontSupport::FontRequest& request,
                  UInt64 size_key, BytesPtr bytes, const RemapRecord* remap,
                  const FaceVariation* variation = nullptr);
  FacePtr GetFace(const FontSupport::FontRequest& request, UInt64 size_key);
  // Drops the request's cached entry and its dead faces or faces of the size key.
  void ForgetFaces(const FontSupport::FontRequest& request, UInt64 size_key);

  // Cache operations; the caller holds the cache mutex.
  std::unique_lock<std::mutex> LockCaches() { return std::unique_lock<std::mutex>(m_cache_mutex); }
  const FontSupport::FontData* LookupRequest(const FontSupport::FontRequest& request);
  std::vector<std::weak_ptr<FreeTypeFace>>* FaceListForRequest(const FontSupport::FontRequest& request);
  // A live face of the size key (and of the variation; none means a face
  // without one); dead entries are dropped.
  static FacePtr FindFace(std::vector<std::weak_ptr<FreeTypeFace>>& faces, UInt64 size_key,
                          const FaceVariation& variation = FaceVariation());
  // A live face answered to an equivalent request; with `wanted`, only a
  // face of that variation.
  FacePtr FindEquivalentFace(const FontSupport::FontRequest& request, UInt64 size_key,
                             const FaceVariation* wanted = nullptr);
  void RegisterFace(const FontSupport::FontRequest& request, const FacePtr& face, bool keep);
  // Moves the face to the front of the recent faces; the faces that fall
  // off are handed back so that the caller releases them after unlocking.
  std::vector<FacePtr> TouchRecentFace(const FacePtr& face);
  BytesPtr GetCachedFontBytes(const FontSupport::FontData& data, const FontSupport::FontRequest& request);
  BytesPtr GetFontBytes(const FontSupport::FontData& data, const FontSupport::FontRequest& request);
  static BytesPtr LoadFontBytes(const FontSupport::FontData& data);
  // A font file on disk, mapped read-only: a face on it touches only the
  // pages of the tables and glyphs it reads, where a copy in memory costs
  // every page of the file (several megabytes for a system CJK font).
  struct MappedFontFile {
    const Byte* data = nullptr;
    UInt32 size = 0;
    MappedFontFile() = default;
    MappedFontFile(const MappedFontFile&) = delete;
    MappedFontFile& operator=(const MappedFontFile&) = delete;
    ~MappedFontFile();
  };
  // Maps the font data's file when it is a plain file read through the
  // default file provider, of 1 byte up to the largest buffer; empty
  // otherwise (the caller then reads the bytes). The caller holds the cache
  // mutex: one mapping of a file serves every face open on it.
  std::shared_ptr<const MappedFontFile> MapFontFile(const FontSupport::FontData& data);

  // Inspection for tests and diagnostics; the caller holds the cache mutex.
  UInt32 RecentFaceCount() const noexcept { return static_cast<UInt32>(m_recent.size()); }
  const FacePtr& RecentFace(UInt32 i) const { return m_recent[i]; }
  bool HasFaceEntry(const FontSupport::FontData& data) const { return m_faces.count(data) != 0; }
  UInt32 RequestCount() const noexcept { return static_cast<UInt32>(m_requests.size()); }

 private:
  struct FaceEntry {
    std::vector<std::weak_ptr<FreeTypeFace>> faces;
    FontSupport::CodepointRangeSet coverage;
    RemapRecord remap;
  };

  std::unique_lock<std::recursive_mutex> LockFreeType();
  std::shared_ptr<FontSupport::iWebFontProvider> MakeWebFontProvider();

  // The font data that answered a request, and the variation its face had.
  struct RequestAnswer {
    FontSupport::FontData data;
    FaceVariation variation;
  };
  const RequestAnswer* LookupAnswer(const FontSupport::FontRequest& request);

  std::map<FontSupport::FontRequest, RequestAnswer> m_requests;
  std::map<FontSupport::FontData, FaceEntry> m_faces;
  std::deque<FacePtr> m_recent;
  SharedObjectCache<AlignedBuffer, AlignedBufferBytes> m_font_bytes{kFontDataCacheBytes};
  std::map<std::string, std::weak_ptr<const MappedFontFile>> m_mapped_files;
  std::unique_ptr<FontSupport::CachedFontProvider> m_cached_provider;
  std::shared_ptr<FontSupport::iWebFontProvider> m_web_provider;
  UString m_local_index_root;
  Mallocator m_allocator;
  FT_LibraryRec_* m_library = nullptr;
  FT_MemoryRec_* m_memory = nullptr;
  UString m_cache_folder;
  void* m_task_runner = nullptr;
  std::recursive_mutex* m_freetype_mutex = nullptr;
  std::recursive_mutex m_own_face_mutex;
  mutable std::mutex m_cache_mutex;
};

}  // namespace FT
}  // namespace zel
