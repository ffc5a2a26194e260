// The face lookup of a FreeType library and its caches: request to font
// data, font data to open faces, font bytes, and the recent faces.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FileDataProvider.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace zel::FT {

using FontSupport::FontData;
using FontSupport::FontRequest;

namespace {

// Paths of a provider that holds its fonts in memory name only its own
// fonts: another such provider may answer other bytes for the same path.
// Their bytes are read back from the provider rather than kept by path.
bool PathNamesSharedBytes(const FontData& data) {
  // Font data without a provider counts as shared, so its bytes may be cached by path.
  const std::shared_ptr<Filters::iDataProvider> provider = data.GetProvider();
  return !provider || !provider->IsInMemory();
}

}  // namespace

// The returned pointer refers into m_requests, so it is good only while the caller holds the cache
// mutex and the entry is neither erased nor reassigned.
const FreeTypeLibrary::RequestAnswer* FreeTypeLibrary::LookupAnswer(const FontRequest& request) {
  auto it = m_requests.find(request);
  if (it == m_requests.end()) return nullptr;
  if (!it->second.data.GetPath().empty() && it->second.data.ProviderExpired()) {
    // The face list goes first because its key is read from the request entry that the next line
    // destroys.
    m_faces.erase(it->second.data);
    m_requests.erase(it);
    return nullptr;
  }
  return &it->second;
}

const FontData* FreeTypeLibrary::LookupRequest(const FontRequest& request) {
  const RequestAnswer* answer = LookupAnswer(request);
  return answer != nullptr ? &answer->data : nullptr;
}

// Goes from request to font data to face list, and may drop an expired answer on the way. Null
// means there is no list at all, which differs from a list that is empty.
std::vector<std::weak_ptr<FreeTypeFace>>* FreeTypeLibrary::FaceListForRequest(
    const FontRequest& request) {
  const FontData* data = LookupRequest(request);
  if (data == nullptr) return nullptr;
  auto it = m_faces.find(*data);
  return it == m_faces.end() ? nullptr : &it->second.faces;
}

FreeTypeLibrary::FacePtr FreeTypeLibrary::FindFace(std::vector<std::weak_ptr<FreeTypeFace>>& faces,
                                                   UInt64 size_key, const FaceVariation& variation) {
  faces.erase(std::remove_if(faces.begin(), faces.end(),
                             [](const std::weak_ptr<FreeTypeFace>& w) { return w.expired(); }),
              faces.end());
  for (const std::weak_ptr<FreeTypeFace>& w : faces) {
    // A face can lose its last owner on another thread after the pruning above, so the result of
    // lock() still has to be tested.
    FacePtr face = w.lock();
    if (face && face->MatchesSizeKey(size_key) && face->GetVariation() == variation) return face;
  }
  return FacePtr();
}

FreeTypeLibrary::FacePtr FreeTypeLibrary::FindEquivalentFace(const FontRequest& request,
                                                             UInt64 size_key, const FaceVariation* wanted) {
  const auto bounds = request.GetCacheBounds();
  auto it = m_requests.lower_bound(bounds.first);
  // Both ends use lower_bound, so the scan covers the half-open key range from the first bound up
  // to, but not including, the second.
  const auto end = m_requests.lower_bound(bounds.second);
  for (; it != end; ++it) {
    auto entry = m_faces.find(it->second.data);
    if (entry == m_faces.end() || !entry->second.coverage.Covers(request.GetCoverage())) continue;
    // Without a wanted variation, each recorded answer is tried with the variation stored beside
    // it.
    if (wanted != nullptr && !(it->second.variation == *wanted)) continue;
    if (FacePtr face = FindFace(entry->second.faces, size_key, it->second.variation)) return face;
  }
  return FacePtr();
}

// Records what a face can answer, under the cache mutex. GetFace calls it with keep set for a new
// face, and with keep clear for one already listed, so that a face does not appear twice in its
// list.
void FreeTypeLibrary::RegisterFace(const FontRequest& request, const FacePtr& face, bool keep) {
  const FontData& d = face->GetFontData();
  if (d.GetPath().empty()) {
    // Data without a path can only be identified by the request, so its bytes go under the request
    // key, which GetCachedFontBytes tries second. No request or face entry is made.
    if (auto bytes = face->GetDataOwner()) m_font_bytes.Put(request.GetKey().View(), bytes);
    return;
  }
  // A face of a provider that holds its fonts in memory belongs to that
  // provider's owner (a document's embedded or packed fonts): answering a
  // bare request with it would hand one document's font to every other
  // caller that asks for the same name. Such faces are found again by their
  // data, through their own provider.
  if (request.IsCacheable() && PathNamesSharedBytes(d))
    m_requests.insert_or_assign(request, RequestAnswer{d, face->GetVariation()});
  FaceEntry& entry = m_faces[d];
  if (keep) entry.faces.push_back(face);
  // The first non-empty coverage and remapping stay with the font data; later faces do not replace
  // them.
  if (entry.coverage.Empty()) entry.coverage = face->GetCoverage();
  if (const RemapRecord* remap = face->GetRemap(); remap && entry.remap.entries.empty()) {
    entry.remap = *remap;
  }
  // A face that reports no data owner leaves the byte cache alone.
  if (auto bytes = face->GetDataOwner(); bytes && PathNamesSharedBytes(d)) m_font_bytes.Put(d.GetPath(), bytes);
}

std::vector<FreeTypeLibrary::FacePtr> FreeTypeLibrary::TouchRecentFace(const FacePtr& face) {
  std::vector<FacePtr> dropped;
  auto it = std::find(m_recent.begin(), m_recent.end(), face);
  if (it != m_recent.end()) {
    // The reference is moved out before the erase, which would otherwise destroy the slot it lives
    // in.
    FacePtr keep = std::move(*it);
    m_recent.erase(it);
    m_recent.push_front(std::move(keep));
    return dropped;
  }
  // Makes room before the insertion: with eight faces held, one is taken from the back, leaving
  // seven, and the new face makes eight again.
  while (m_recent.size() > kRecentFaces - 1) {
    dropped.push_back(std::move(m_recent.back()));
    m_recent.pop_back();
  }
  m_recent.push_front(face);
  return dropped;
}

FreeTypeLibrary::BytesPtr FreeTypeLibrary::GetCachedFontBytes(const FontData& data,
                                                              const FontRequest& request) {
  // A provider that keeps its fonts in memory is never answered from this cache, not even by
  // request key.
  if (!PathNamesSharedBytes(data)) return BytesPtr();
  if (BytesPtr bytes = m_font_bytes.Find(data.GetPath())) return bytes;
  return m_font_bytes.Find(request.GetKey().View());
}

FreeTypeLibrary::BytesPtr FreeTypeLibrary::GetFontBytes(const FontData& data,
                                                        const FontRequest& request) {
  if (BytesPtr bytes = GetCachedFontBytes(data, request)) return bytes;
  // Freshly loaded bytes are not cached here; RegisterFace stores them once a face is open on
  // them.
  return LoadFontBytes(data);
}

// Empty when the data has no path, no provider or no stream, and also when the stream holds no
// bytes. Other failures are thrown.
FreeTypeLibrary::BytesPtr FreeTypeLibrary::LoadFontBytes(const FontData& data) {
  if (data.GetPath().empty()) return BytesPtr();
  const std::shared_ptr<Filters::iDataProvider> provider = data.GetProvider();
  if (!provider) return BytesPtr();
  std::unique_ptr<Filters::Filter> filter = provider->GetDataForPath(data.GetPath());
  if (!filter) return BytesPtr();
  Filters::FilterReader reader(*filter);
  std::vector<Byte> all;
  constexpr size_t kChunk = 131584;
  // A source that tells its size is read straight into a buffer of that
  // size: a system font of several megabytes was otherwise copied at every
  // growth of the vector and once more at the end. A source that turns out
  // shorter or longer continues below.
  UInt64 expected = 0;
  try {
    expected = filter->GetTotalSize();
  } catch (const std::exception&) {
    // A source that cannot tell its size is read by the growing loop below.
    expected = 0;
  }
  if (expected > 0 && expected + kChunk <= kMaxBufferBytes) {
    auto buffer = std::make_shared<AlignedBuffer>();
    buffer->Allocate(static_cast<UInt32>(expected));
    size_t got = 0;
    while (got < expected) {
      const size_t n = reader.Read(buffer->Data() + got, static_cast<size_t>(expected) - got);
      if (n == 0) break;
      got += n;
    }
    Byte extra = 0;
    // The announced size is trusted only if one more read returns nothing.
    if (got == expected && reader.Read(&extra, 1) == 0) return buffer;
    all.assign(buffer->Data(), buffer->Data() + got);
    // The probe has already consumed this byte, so it must be kept. With 1000 bytes announced and
    // 1200 present, 1000 are copied, this is byte 1001, and the loop reads the other 199. If only
    // 600 arrive, those are copied and the loop ends on its first empty read.
    if (got == expected) all.push_back(extra);
  }
  for (;;) {
    const size_t old = all.size();
    // Checked before growing, so the vector never exceeds the largest buffer and its final size
    // can be handed to Allocate.
    ZEL_VERIFY(old + kChunk <= kMaxBufferBytes, "Font file is too large");
    all.resize(old + kChunk);
    const size_t got = reader.Read(all.data() + old, kChunk);
    all.resize(old + got);
    if (got == 0) break;
  }
  if (all.empty()) return BytesPtr();
  auto buffer = std::make_shared<AlignedBuffer>();
  buffer->Allocate(static_cast<UInt32>(all.size()));
  std::memcpy(buffer->Data(), all.data(), all.size());
  return buffer;
}

FreeTypeLibrary::MappedFontFile::~MappedFontFile() {
  // Runs when the last shared owner lets go. A default-constructed object has no mapping to
  // release.
  if (data != nullptr) ::munmap(const_cast<Byte*>(data), size);
}

std::shared_ptr<const FreeTypeLibrary::MappedFontFile> FreeTypeLibrary::MapFontFile(const FontData& data) {
  const std::string path = data.GetPath().ToStdString();
  if (path.empty()) return nullptr;
  // Another provider may serve other bytes for the same name.
  const std::shared_ptr<Filters::iDataProvider> provider = data.GetProvider();
  if (!provider) return nullptr;
  const Filters::iDataProvider& held = *provider;
  // An exact type test: a class derived from FileDataProvider may read differently, so it does not
  // qualify either.
  if (typeid(held) != typeid(FileDataProvider)) return nullptr;
  auto known = m_mapped_files.find(path);
  if (known != m_mapped_files.end()) {
    // The map holds weak references, so this fails once every user of the mapping is gone, and the
    // file is then mapped anew.
    if (auto mapped = known->second.lock()) return mapped;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* at = MAP_FAILED;
  UInt32 size = 0;
  // Directories, devices and pipes are refused, and so are empty files, for which mmap would fail.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<UInt64>(st.st_size) <= kMaxBufferBytes) {
    size = static_cast<UInt32>(st.st_size);
    // The mapping stays valid after the descriptor is closed, so the descriptor is closed next
    // whether or not this succeeds.
    at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (at == MAP_FAILED) return nullptr;
  auto mapped = std::make_shared<MappedFontFile>();
  mapped->data = static_cast<const Byte*>(at);
  mapped->size = size;
  // Entries of unmapped files go when the next file is mapped.
  for (auto it = m_mapped_files.begin(); it != m_mapped_files.end();) {
    // Erasing invalidates the iterator, so the walk continues from the one that erase returns.
    it = it->second.expired() ? m_mapped_files.erase(it) : std::next(it);
  }
  m_mapped_files[path] = mapped;
  return mapped;
}

void FreeTypeLibrary::ForgetFaces(const FontRequest& request, UInt64 size_key) {
  std::vector<FacePtr> released;  // faces die after the cache lock is let go
  {
    auto lock = LockCaches();
    // The face list is reached through the request entry, so this must come before that entry is
    // erased below.
    if (auto* faces = FaceListForRequest(request)) {
      auto keep_end = std::remove_if(faces->begin(), faces->end(),
                                     [&](const std::weak_ptr<FreeTypeFace>& w) {
                                       FacePtr f = w.lock();
                                       if (!f) return true;
                                       const bool match = f->MatchesSizeKey(size_key);
                                       // Matching faces are moved out rather than released inside
                                       // the predicate, which runs under the cache lock. Faces of
                                       // other sizes stay listed for their font data.
                                       if (match) released.push_back(std::move(f));
                                       return match;
                                     });
      faces->erase(keep_end, faces->end());
    }
    m_requests.erase(request);
  }
}

FreeTypeLibrary::FacePtr FreeTypeLibrary::GetFace(const FontRequest& request, UInt64 size_key) {
  // Empty font data makes the full lookup take the data and the variation from the request's
  // recorded answer.
  return GetFace(FontData(), request, size_key, BytesPtr(), nullptr);
}

// Lookup and opening run under one hold of the cache mutex, so two threads asking for the same
// face do not both open it. Both locals declared ahead of the block outlive the lock, so a
// rejected or displaced face is released after unlocking.
FreeTypeLibrary::FacePtr FreeTypeLibrary::GetFace(const FontData& data_in, const FontRequest& request,
                                                  UInt64 size_key, BytesPtr bytes,
                                                  const RemapRecord* remap, const FaceVariation* variation_in) {
  FacePtr face;
  std::vector<FacePtr> dropped;
  {
    auto lock = LockCaches();
    FontData data(data_in);
    FaceVariation variation = variation_in != nullptr ? *variation_in : FaceVariation();
    if (data.GetPath().empty()) {
      if (const RequestAnswer* cached = LookupAnswer(request)) {
        data = cached->data;
        // A variation given by the caller takes precedence over the recorded one.
        if (variation_in == nullptr) variation = cached->variation;
      }
    }
    if (request.ReusesCachedFamily()) {
      if (FacePtr found = FindEquivalentFace(request, size_key, variation_in)) return found;
    }
    auto entry = m_faces.find(data);
    if (entry != m_faces.end()) {
      // Coverage already known for this font data settles the question without opening the font
      // again.
      if (!entry->second.coverage.Covers(request.GetCoverage())) return FacePtr();
      if (FacePtr found = FindFace(entry->second.faces, size_key, variation)) {
        // Ties this request to the font data as well, so that the next lookup finds it directly.
        RegisterFace(request, found, false);
        return found;
      }
    }
    try {
      // The key packs two 32-bit values, with the first in the low half: 0x0000006000000C00 splits
      // into 3072 and 96.
      const FreeTypeFace::SizeAndResolution size_res{static_cast<UInt32>(size_key),
                                                     static_cast<UInt32>(size_key >> 32)};
      std::shared_ptr<const MappedFontFile> mapped;
      // Sources are tried from cheapest to dearest: the caller's bytes, cached bytes, a mapping of
      // the file, and last a full read into memory.
      if (!bytes) {
        bytes = GetCachedFontBytes(data, request);
        if (!bytes) mapped = MapFontFile(data);
        if (!bytes && !mapped) bytes = LoadFontBytes(data);
        if (!bytes && !mapped) return FacePtr();
      }
      if (mapped) {
        const Byte* at = mapped->data;
        const UInt32 size = mapped->size;
        face = std::make_shared<FreeTypeFace>(this, std::move(mapped), at, size, data, size_res);
      } else {
        face = std::make_shared<FreeTypeFace>(this, bytes, data, size_res);
      }
      // Must happen before RegisterFace, which records the variation that the face reports.
      if (!variation.Empty()) face->ApplyVariation(variation);
      if (remap != nullptr) {
        face->SetRemap(remap->entries, remap->name);
      } else if (variation.Empty() && entry != m_faces.end()) {
        // Known coverage is reused only for a face without variation and without a remapping of
        // its own.
        face->SetCoverage(entry->second.coverage);
      }
      if (!face->CoversAll(request.GetCoverage())) {
        // Moving the face out leaves the pointer empty, so the method returns nothing, and the
        // face is never registered.
        dropped.push_back(std::move(face));
      } else {
        RegisterFace(request, face, true);
      }
    } catch (const std::exception&) {
      // Unreadable or broken font data answers nothing.
      return FacePtr();
    }
  }
  if (!face) return FacePtr();
  {
    auto lock = LockCaches();
    // The faces pushed off the list are held in dropped until the method returns, past the end of
    // this lock.
    dropped = TouchRecentFace(face);
  }
  return face;
}

}  // namespace zel::FT
